/*
 * Cleans, compares and lower-cases UTF-8 text held as raw bytes, and turns JSON values and counts
 * into display text. One decoder judges every multi-byte sequence, reporting either its length or
 * how many bad bytes to skip, and validation, repair and code point reading are built on it.
 * Lower-casing follows Unicode, including the two forms of small sigma, while matching stays with
 * ASCII unless the text holds a character that lower-cases into ASCII. Short cuts for plain ASCII
 * come first in several functions, so the slower paths run for the remaining texts. The functions
 * keep no state between calls; views they return point into the caller's storage.
 */
#include "text_rules.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QChar>

#include <cstring>
#include <vector>

namespace queldrax {

namespace {

using u8 = unsigned char;

// Length of the valid sequence at p, or minus the length of its maximal invalid subpart.
int utf8_sequence(const u8* p, const u8* end, char32_t& cp) {
    // The first byte is read unchecked, so p must be before end. The result is never 0, which lets
    // callers loop by advancing its absolute value.
    const u8 b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int need = 0;
    u8 lo = 0x80;
    u8 hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // Only the first continuation byte has a narrowed range: after E0 and F0 it shuts out
        // overlong forms, after ED the surrogates, and after F4 values above U+10FFFF.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        // The bytes accepted so far count as one bad unit, and the offending byte is left for the
        // next call. E2 82 41 fails at i = 2 and gives -2, so the 41 is still read as "A". Running
        // into end is treated the same way.
        if (p + i >= end || p[i] < lo || p[i] > hi)
            return -i;
        // The narrowed range applied to the first continuation byte alone; the later ones may be
        // anything from 80 to BF.
        cp = (cp << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Tests eight bytes at a time for a set high bit. True means all n bytes are ASCII, which it can
// report only when n is a multiple of 8. Otherwise `done` tells where the caller must go on byte
// by byte: 19 ASCII bytes give false with done = 16.
bool all_ascii_words(const u8* p, std::size_t n, std::size_t& done) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // memcpy because p + i need not be aligned for a 64-bit read.
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            break;
    }
    done = i;
    return i == n;
}

// Byte length of a trim-set character starting at p, or 0.
std::size_t space_at(const u8* p, std::size_t n) {
    // The same set as is_trim_space, matched on encoded bytes so that trimming needs no decoding;
    // a change to one must be made in the other. n must be at least 1.
    const u8 b = p[0];
    if (b < 0x80)
        return ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)) ? 1 : 0;
    if (b == 0xC2 && n >= 2)
        return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    if (n < 3)
        return 0;
    if (b == 0xE1)
        return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
    if (b == 0xE2 && p[1] == 0x80)
        return ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) ? 3 : 0;
    if (b == 0xE2 && p[1] == 0x81)
        return p[2] == 0x9F ? 3 : 0;
    if (b == 0xE3)
        return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
    return 0;
}

// Letters and symbols that Unicode counts as cased by property although their category is not
// a cased letter (Other_Lowercase and Other_Uppercase): ª, modifier letters, Roman numerals,
// circled letters and the like.
constexpr std::pair<char32_t, char32_t> OTHER_CASED[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},   {0x02E0, 0x02E4},
    {0x0345, 0x0345},   {0x037A, 0x037A},   {0x10FC, 0x10FC},   {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},
    {0x1D9B, 0x1DBF},   {0x2071, 0x2071},   {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},
    {0x24B6, 0x24E9},   {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F2, 0xA7F4},
    {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},   {0x10780, 0x10780}, {0x10783, 0x10785},
    {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
};

bool is_cased(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Titlecase:
        return true;
    default:
        break;
    }
    // Finds the first range whose end is not below c, then checks that it also starts at or before
    // c. This needs the table sorted and without overlaps. U+2165 lands in 2160–217F and is cased;
    // U+2200 lands on 24B6–24E9, which starts after it, and is not.
    const auto* range =
        std::lower_bound(std::begin(OTHER_CASED), std::end(OTHER_CASED), c,
                         [](const auto& entry, char32_t value) { return entry.second < value; });
    return range != std::end(OTHER_CASED) && range->first <= c;
}

bool is_case_ignorable(char32_t c) {
    // Punctuation that may stand inside a word, such as the apostrophe, full stop and colon. Its
    // categories are not among those tested below, so it has to be named one by one.
    switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return false;
    }
}

// Capital sigma at i ends a word: a cased letter before it and none after it,
// case-ignorable characters skipped on both sides.
// The code point that ends just before `end` in valid UTF-8; moves `end` to its start.
char32_t previous_code_point(std::string_view text, std::size_t& end) {
    // `end` must be above 0. The step back covers at most four bytes, the longest UTF-8 sequence,
    // and at least one, so a caller looping until `end` is 0 finishes.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    std::size_t pos = start;
    const char32_t c = next_code_point(text, pos);
    end = start;
    return c;
}

// The capital sigma at [begin, after) ends a word.
bool is_final_sigma(std::string_view text, std::size_t begin, std::size_t after) {
    std::size_t j = begin;
    bool cased_before = false;
    // Looks back for the nearest character that is not case-ignorable; that one alone decides.
    while (j > 0) {
        const char32_t c = previous_code_point(text, j);
        if (is_case_ignorable(c))
            continue;
        cased_before = is_cased(c);
        break;
    }
    // A sigma standing alone, or after a digit or space, is not final and takes the ordinary small
    // form.
    if (!cased_before)
        return false;
    for (std::size_t k = after; k < text.size();) {
        const char32_t c = next_code_point(text, k);
        if (is_case_ignorable(c))
            continue;
        return !is_cased(c);
    }
    // Nothing but ignorable characters follows, as with a sigma before a closing full stop, so the
    // word ends here.
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The trim set by code point; space_at holds the same set as UTF-8 bytes.
bool is_trim_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The result is a view into the caller's text, so it lives no longer than that text. Text made up
// of blanks alone gives an empty view.
std::string_view trim_text(std::string_view text) {
    const auto* p = reinterpret_cast<const u8*>(text.data());
    // Most texts begin and end with a printable ASCII character: nothing to trim.
    if (!text.empty() && p[0] > 0x20 && p[0] < 0x7F && p[text.size() - 1] > 0x20 && p[text.size() - 1] < 0x7F)
        return text;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const std::size_t n = space_at(p + begin, end - begin);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (p[start] & 0xC0) == 0x80 && end - start < 4)
            --start;
        const std::size_t n = space_at(p + start, end - start);
        // The blank must reach exactly to `end`. With a stray byte 80 after a space, the step back
        // lands on the space, whose length 1 falls short of `end`; trimming stops there instead of
        // dropping the stray byte.
        if (n == 0 || start + n != end)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_ascii(std::string_view text) {
    std::size_t done = 0;
    const auto* p = reinterpret_cast<const u8*>(text.data());
    if (all_ascii_words(p, text.size(), done))
        return true;
    for (std::size_t i = done; i < text.size(); ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

void append_lower_text(std::string& out, std::string_view text) {
    // Remembers where the new text begins, so that what `out` already held is not lower-cased.
    const std::size_t start = out.size();
    if (is_ascii(text)) {
        out.append(text);
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z')
                out[i] = static_cast<char>(out[i] + 32);
        return;
    }
    out.reserve(start + text.size() + 4);
    for (std::size_t pos = 0; pos < text.size();) {
        const char b = text[pos];
        if (static_cast<unsigned char>(b) < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b);
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        const char32_t c = next_code_point(text, pos);
        // This capital lower-cases to two code points, "i" and a combining dot above, which a
        // mapping to a single character cannot give.
        if (c == 0x0130) {
            out.push_back('i');
            append_utf8(out, 0x0307);
        } else if (c == 0x03A3) {
            // The context is taken from the source text, not from `out`, so neighbours are seen
            // before lowering.
            append_utf8(out, is_final_sigma(text, begin, pos) ? 0x03C2 : 0x03C3);
        } else {
            const char32_t lower = QChar::toLower(c);
            // Copying the source bytes also carries invalid UTF-8 through unchanged: it decodes to
            // U+FFFD, which has no lower case, and the original bytes are appended rather than a
            // replacement character.
            if (lower == c)
                out.append(text.substr(begin, pos - begin));
            else
                append_utf8(out, lower);
        }
    }
}

std::string lower_text(std::string_view text) {
    std::string out;
    append_lower_text(out, text);
    return out;
}

std::string trim_lower(std::string_view text) {
    return lower_text(trim_text(text));
}

// Replaces byte for byte, so the length stays the same and CR LF becomes two spaces.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

namespace {

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// U+0130 (C4 B0) and U+212A (E2 84 AA) are the characters outside ASCII that lower-case into it.
bool needs_full_lowering(std::string_view text) {
    // Without this test the ASCII comparisons would miss a match: U+212A lower-cases to a plain
    // "k", and U+0130 to an "i" followed by a combining dot.
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const char c = text[i];
        if (c == '\xC4' && text[i + 1] == '\xB0')
            return true;
        if (c == '\xE2' && i + 2 < n && text[i + 1] == '\x84' && text[i + 2] == '\xAA')
            return true;
    }
    return false;
}

// The caller makes sure that `at` plus the word's length stays within the text. The word must
// already be lower case, since only the text's side is folded; an "A" in it would never match.
// Bytes outside ASCII must be equal.
bool equal_ci_at(std::string_view text, std::size_t at, std::string_view lower_ascii) {
    for (std::size_t i = 0; i < lower_ascii.size(); ++i)
        if (ascii_lower(text[at + i]) != lower_ascii[i])
            return false;
    return true;
}

} // namespace

// Normally folds A to Z alone and leaves other letters as they are, which is enough for matching
// ASCII words. When full lowering is needed, it applies to the whole text, so accented capitals
// change too.
std::string lower_for_matching(std::string_view text) {
    if (needs_full_lowering(text))
        return lower_text(text);
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool contains_ci(std::string_view text, std::string_view needle) {
    if (needs_full_lowering(text))
        return contains(lower_text(text), needle);
    // An empty needle is found in any text, as in contains(), and must be settled before needle[0]
    // is read.
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const char first = needle[0];
    // Comparing the first byte in both its cases rejects most positions without a call to
    // equal_ci_at.
    const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if ((text[i] == first || text[i] == first_upper) && equal_ci_at(text, i, needle))
            return true;
    }
    return false;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (needs_full_lowering(text))
        return lower_text(text).starts_with(prefix);
    return text.size() >= prefix.size() && equal_ci_at(text, 0, prefix);
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
    if (needs_full_lowering(text))
        return lower_text(text).ends_with(suffix);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && equal_ci_at(text, text.size() - suffix.size(), suffix);
}

bool equals_ci(std::string_view text, std::string_view word) {
    if (needs_full_lowering(text))
        return lower_text(text) == word;
    return text.size() == word.size() && equal_ci_at(text, 0, word);
}

// Avoids a copy when the value is a string: the view then points into the JSON value, otherwise
// into `scratch`. It holds only while that owner is alive and unchanged, so reusing `scratch` for
// a second value invalidates the first view. A null pointer gives an empty view.
std::string_view value_text_view(const Json* value, std::string& scratch) {
    if (!value)
        return {};
    if (value->is_string())
        return value->get_ref<const std::string&>();
    scratch = value_text(*value);
    return scratch;
}

// Zero, false, null and empty containers all become empty text, so a caller can treat "no value"
// and "empty value" alike. True becomes "true", and 42 becomes "42".
std::string value_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::boolean:
        return value.get<bool>() ? std::string("true") : std::string();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() == 0 ? std::string() : std::to_string(value.get<std::int64_t>());
    // Kept apart from the signed case because values above the signed 64-bit maximum would not
    // survive being read as std::int64_t.
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() == 0 ? std::string() : std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>() == 0.0 ? std::string() : value.dump();
    case Json::value_t::array:
    case Json::value_t::object:
        // Compact JSON on one line with characters outside ASCII left unescaped. The replace
        // handler puts U+FFFD for invalid UTF-8, where the default handler would throw.
        return value.empty() ? std::string() : value.dump(-1, ' ', false, Json::error_handler_t::replace);
    default:
        return {};
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const u8*>(bytes.data());
    const auto* end = p + bytes.size();
    std::size_t done = 0;
    if (all_ascii_words(p, bytes.size(), done))
        return true;
    // Skipping is sound because the bytes passed over are all ASCII, so p cannot land inside a
    // multi-byte character.
    p += done;
    char32_t cp = 0;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = utf8_sequence(p, end, cp);
        if (n < 0)
            return false;
        p += n;
    }
    return true;
}

std::string sanitize_utf8(std::string_view bytes, InvalidUtf8 mode) {
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* p = reinterpret_cast<const u8*>(bytes.data());
    const auto* end = p + bytes.size();
    char32_t cp = 0;
    while (p < end) {
        const int n = utf8_sequence(p, end, cp);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            p += n;
        } else {
            // One replacement character stands for a whole invalid unit, not for each byte: E2 82
            // 41 becomes U+FFFD and "A". In the other case the unit simply disappears.
            if (mode == InvalidUtf8::Replace)
                append_utf8(out, 0xFFFD);
            p += -n;
        }
    }
    return out;
}

// Compacts in place, without a second buffer: 61 E2 82 62 becomes "ab" and the size drops from 4
// to 2.
void drop_invalid_utf8(std::string& bytes) {
    if (is_valid_utf8(bytes))
        return;
    auto* base = reinterpret_cast<u8*>(bytes.data());
    const u8* p = base;
    const u8* end = base + bytes.size();
    u8* w = base;
    char32_t cp = 0;
    while (p < end) {
        const int n = utf8_sequence(p, end, cp);
        if (n > 0) {
            // The write position never passes the read position, but the two areas may overlap,
            // hence memmove.
            std::memmove(w, p, static_cast<std::size_t>(n));
            w += n;
            p += n;
        } else {
            p += -n;
        }
    }
    bytes.resize(static_cast<std::size_t>(w - base));
}

// `pos` must be below the text's size. It moves by at least one byte even on invalid input, so
// loops over it end. A returned U+FFFD may be an invalid sequence or that very character in the
// text.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto* p = reinterpret_cast<const u8*>(text.data()) + pos;
    const auto* end = reinterpret_cast<const u8*>(text.data()) + text.size();
    char32_t cp = 0;
    const int n = utf8_sequence(p, end, cp);
    if (n < 0) {
        pos += static_cast<std::size_t>(-n);
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(n);
    return cp;
}

// Picks the shortest form and fills it with six bits per continuation byte: U+0307 becomes CC 87.
// Surrogates and values above U+10FFFF are not checked for; passing a real code point is up to the
// caller.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Text without a "%" comes back byte for byte, with no UTF-8 repair. "+" is not turned into a
// space.
std::string percent_decode(std::string_view text) {
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: "%41" gives "A", while "%4" at the end and "%zz" stay as
        // written. Decoded bytes are not looked at again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Repair waits until all bytes are gathered, because one character may be spread over several
    // escapes: "%C3%A9" is valid only as a pair.
    return sanitize_utf8(bytes, InvalidUtf8::Replace);
}

QString grouped_count(std::size_t count) {
    QString digits = QString::number(count);
    // Works from the right so that an inserted comma does not shift the positions still to come:
    // 1234567 gets one at 4, then at 1, giving "1,234,567". Stopping above 0 keeps "123" free of a
    // leading comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

} // namespace queldrax
