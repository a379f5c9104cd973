/*
 * Turns JSON text into a Json value by recursive descent, and separately pre-checks raw text for
 * NUL bytes and excessive nesting. The three public parse functions go through run_parser, which
 * builds one Parser, runs document() and turns a thrown ParseError into the fields of a JsonParse.
 * The parsing methods share one offset, pos, which moves forward through the text, so a failure
 * can report where it stood. When the caller hands over its string, pages already passed are given
 * back during the parse, which costs the line and column of a later failure. A top-level array can
 * also be streamed element by element to a sink instead of being collected.
 */
#include "io/json_parser.h"

#include "heap_hints.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace queldrax {

namespace {

// Thrown by Parser::fail and caught in run_parser, so it doesn't leave this source file. Other
// exceptions, such as one thrown by the sink, are not caught there and reach the caller.
struct ParseError {
    std::size_t offset;
    std::string reason;
};

// Serves one document: pos, released and objects are never reset. When `owned` is set it must
// point to the same bytes that `input` views, because release addresses are worked out as owned
// plus an offset in the text.
class Parser {
public:
    // With `owned`, the pages of the text behind the parse are given back to the system.
    Parser(std::string_view input, char* owned, const std::atomic<bool>* stop_flag,
           const JsonElementSink* sink)
        : text(input), owned_text(owned), stop(stop_flag), element_sink(sink) {}

    // Where the offset is, counted only now, on a failure: nothing when the text before it was
    // given back already.
    std::optional<TextPosition> position_of(std::size_t offset) const {
        if (released > 0)
            return std::nullopt;
        TextPosition at;
        // The position is that of the first character not yet passed, since only the text before
        // the offset is advanced over.
        at.advance(text.substr(0, offset));
        return at;
    }

    Json document() {
        skip_blanks();
        // Only the outermost array gets the sink. Arrays inside it are reached through
        // parse_value, which calls parse_array without one, so an element arrives complete with
        // its nested arrays filled.
        Json value =
            element_sink && pos < text.size() && text[pos] == '[' ? parse_array(element_sink) : parse_value();
        skip_blanks();
        if (pos != text.size())
            fail("unexpected text after the value");
        return value;
    }

private:
    // The offset reported is wherever pos stands now, so a caller that wants to point at an
    // earlier character must move pos back first.
    [[noreturn]] void fail(std::string reason) const { throw ParseError{pos, std::move(reason)}; }

    void skip_blanks() {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++pos;
        }
    }

    bool consume_word(std::string_view word) {
        // pos is at most text.size() here, so substr cannot throw; near the end it gives a shorter
        // piece that simply doesn't match. What follows the word isn't looked at: for "truex" the
        // word is taken and the caller then fails on the x.
        if (text.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    Json parse_value() {
        if (pos >= text.size())
            fail("unexpected end of input; expected a value");
        switch (text[pos]) {
        case '{':
            return parse_object();
        case '[':
            return parse_array();
        case '"':
            return Json(parse_string());
        case 't':
            if (consume_word("true"))
                return Json(true);
            break;
        case 'f':
            if (consume_word("false"))
                return Json(false);
            break;
        case 'n':
            if (consume_word("null"))
                return Json(nullptr);
            break;
        default:
            if (text[pos] == '-' || (text[pos] >= '0' && text[pos] <= '9'))
                return parse_number();
            break;
        }
        fail("unexpected character; expected a value");
    }

    Json parse_object() {
        ++pos; // '{'
        Json value(Json::value_t::object);
        // Members are only appended or overwritten in place, so a position recorded in the index
        // stays right while the object grows.
        auto& object = value.get_ref<Json::object_t&>();
        // Keys of a large object are found by hash; a repeated key keeps its first place and takes
        // the last value.
        std::unordered_map<std::string, std::size_t> index;
        skip_blanks();
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return value;
        }
        for (;;) {
            skip_blanks();
            // After a comma the loop comes back here and demands a name, so a trailing comma as in
            // {"a":1,} is an error.
            if (pos >= text.size() || text[pos] != '"')
                fail("expected a member name in double quotes");
            std::string key = parse_string();
            skip_blanks();
            if (pos >= text.size() || text[pos] != ':')
                fail("expected ':' after a member name");
            ++pos;
            skip_blanks();
            // The key is already a copy of its own and the value hasn't been started, so nothing
            // still points into the text before pos.
            release_passed_text();
            Json member = parse_value();
            // The size serves as "not found": a smaller number is the place of an earlier member
            // with the same key.
            std::size_t found = object.size();
            if (index.empty()) {
                for (std::size_t i = 0; i < object.size(); ++i)
                    if ((object.begin() + static_cast<std::ptrdiff_t>(i))->first == key) {
                        found = i;
                        break;
                    }
            } else if (const auto hit = index.find(key); hit != index.end()) {
                found = hit->second;
            }
            if (found < object.size()) {
                (object.begin() + static_cast<std::ptrdiff_t>(found))->second = std::move(member);
            } else {
                // This must come before the append: the key is moved from there, and the size
                // before the append is the place the new member will take.
                if (!index.empty())
                    index.emplace(key, object.size());
                object.emplace_back(std::move(key), std::move(member));
                // Up to 16 members are compared one by one, which spares small objects the cost of
                // a hash table. Appending the 17th enters all 17, and from then on the index is
                // non-empty and is kept up member by member.
                if (index.empty() && object.size() > 16)
                    for (std::size_t i = 0; i < object.size(); ++i)
                        index.emplace((object.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
            }
            skip_blanks();
            if (pos >= text.size())
                fail("unexpected end of input; expected ',' or '}'");
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == '}') {
                ++pos;
                advise_heap_growth(); // large documents are many objects
                // The stop flag is read once per 4096 closed objects, to keep the cost off the
                // common path. Empty objects return earlier and aren't counted. A stop leaves
                // through the same failure path as bad syntax, with "stopped" as its reason.
                if (stop && (++objects & 4095) == 0 && stop->load(std::memory_order_relaxed))
                    fail("stopped");
                return value;
            }
            fail("expected ',' or '}'");
        }
    }

    // With a sink, each element goes there as soon as it is read; the array is left empty.
    Json parse_array(const JsonElementSink* sink = nullptr) {
        ++pos; // '['
        Json value(Json::value_t::array);
        auto& array = value.get_ref<Json::array_t&>();
        skip_blanks();
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return value;
        }
        for (;;) {
            skip_blanks();
            // Called between elements, when no token is half read; a release in the middle of a
            // string or number could take away bytes still to be copied.
            release_passed_text();
            if (sink)
                (*sink)(parse_value());
            else
                array.push_back(parse_value());
            skip_blanks();
            if (pos >= text.size())
                fail("unexpected end of input; expected ',' or ']'");
            if (text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text[pos] == ']') {
                ++pos;
                return value;
            }
            fail("expected ',' or ']'");
        }
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop can index without a bounds test.
        if (pos + 4 > text.size())
            fail("incomplete \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("\\u must be followed by four hexadecimal digits");
        }
        return value;
    }

    // Copies runs of ordinary bytes in one append and stops only at a quote, a backslash or a
    // control character. Bytes of 0x80 and above are copied as they are, without a check that they
    // form valid UTF-8.
    std::string parse_string() {
        ++pos; // opening quote
        std::string out;
        for (;;) {
            const std::size_t start = pos;
            while (pos < text.size()) {
                // The unsigned cast matters: where char is signed, UTF-8 bytes above 0x7F would be
                // negative and would pass for control characters.
                const auto c = static_cast<unsigned char>(text[pos]);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++pos;
            }
            out.append(text.data() + start, pos - start);
            if (pos >= text.size())
                fail("unexpected end of input inside a string");
            const char c = text[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c != '\\')
                fail("control characters must be escaped inside a string");
            ++pos;
            if (pos >= text.size())
                fail("unexpected end of input inside a string");
            switch (text[pos++]) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                char32_t code = hex4();
                if (code >= 0xDC00 && code <= 0xDFFF)
                    fail("a low surrogate must follow a high surrogate");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (text.substr(pos, 2) != "\\u")
                        fail("a high surrogate must be followed by a low surrogate");
                    pos += 2;
                    const char32_t low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a high surrogate must be followed by a low surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                // The switch already stepped past the character, so go back to make the error
                // point at it.
                --pos;
                fail("invalid escape in a string");
            }
        }
    }

    // Walks the JSON grammar first and converts afterwards, since from_chars alone would not
    // enforce all of that grammar. Integers become int64 when negative and uint64 otherwise;
    // anything with a fraction or exponent becomes a double.
    Json parse_number() {
        const std::size_t start = pos;
        const auto digit = [this] { return pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; };
        const bool negative = text[pos] == '-';
        if (negative)
            ++pos;
        if (!digit())
            fail("a number needs a digit");
        // A leading zero stands alone. In "012" the number ends after the 0, and the caller then
        // fails on the 1.
        if (text[pos] == '0')
            ++pos;
        else
            while (digit())
                ++pos;
        bool integral = true;
        if (pos < text.size() && text[pos] == '.') {
            integral = false;
            ++pos;
            if (!digit())
                fail("a digit must follow the decimal point");
            while (digit())
                ++pos;
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            integral = false;
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
                ++pos;
            if (!digit())
                fail("a digit must follow the exponent mark");
            while (digit())
                ++pos;
        }
        const char* first = text.data() + start;
        const char* last = text.data() + pos;
        // An integer that doesn't fit falls through to the double below: 18446744073709551615
        // stays a uint64, while 18446744073709551616 becomes a floating-point value.
        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                if (const auto [end, ec] = std::from_chars(first, last, value);
                    ec == std::errc() && end == last)
                    return Json(value);
            } else {
                std::uint64_t value = 0;
                if (const auto [end, ec] = std::from_chars(first, last, value);
                    ec == std::errc() && end == last)
                    return Json(value);
            }
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last)
            return Json(value);
        // Out of range: the library's own reading decides (underflow is a small number, overflow
        // an error).
        try {
            return Json::parse(first, last);
        } catch (const Json::exception&) {
            // Put the error at the start of the number rather than after its last digit.
            pos = start;
            fail("number overflow parsing '" + std::string(first, last) + "'");
        }
    }

    // Nothing before `pos` is read again. The lines of a failure are not counted on the way: the
    // caller finds them in the file, on the rare failure after a release.
    void release_passed_text() {
        constexpr std::size_t STEP = std::size_t(16) << 20;
        constexpr std::uintptr_t BLOCK = std::uintptr_t(2) << 20; // a huge page, a multiple of any page
        // Waiting for 16 MiB of progress keeps the system calls few. Text that isn't owned is
        // never released, so its failures keep their line and column.
        if (!owned_text || pos - released < STEP)
            return;
        released = pos;
        const auto base = reinterpret_cast<std::uintptr_t>(owned_text);
        // Rounded up, so that the first block starts inside the string and memory before it is
        // left alone; the end is rounded down for the same reason at pos. With the text at 5 MiB
        // and pos at 16 MiB, release_from becomes 6 MiB and end 20 MiB, so 14 MiB are given back
        // and the next release starts at 20 MiB.
        if (release_from == 0)
            release_from = (base + BLOCK - 1) & ~(BLOCK - 1);
        const std::uintptr_t end = (base + pos) & ~(BLOCK - 1);
        if (end > release_from) {
            release_pages(reinterpret_cast<void*>(release_from), end - release_from);
            release_from = end;
        }
    }

    std::string_view text;
    std::size_t pos = 0;
    char* owned_text;
    const std::atomic<bool>* stop;
    const JsonElementSink* element_sink;
    std::size_t objects = 0;
    // The value of pos at the last release; above zero it also tells position_of that the text can
    // no longer be counted.
    std::size_t released = 0;
    // Address where the next release starts, on a 2 MiB boundary; zero until the first one.
    std::uintptr_t release_from = 0;
};

} // namespace

namespace {

JsonParse run_parser(std::string_view text, char* owned, const std::atomic<bool>* stop,
                     const JsonElementSink* sink = nullptr) {
    JsonParse result;
    Parser parser(text, owned, stop, sink);
    try {
        result.value = parser.document();
        // A sink with a document that isn't an array receives nothing: the whole value is in
        // result.value and this stays false. After a failure the flag isn't set, though the sink
        // may already have received elements.
        result.elements_handed = sink && result.value.is_array();
    } catch (const ParseError& error) {
        result.value = Json();
        result.error_offset = error.offset;
        if (const std::optional<TextPosition> at = parser.position_of(error.offset))
            result.error_position = *at;
        else
            result.position_known = false;
        result.reason = error.reason;
    }
    return result;
}

// How often `byte` occurs, eight bytes at a time.
std::size_t count_byte(std::string_view text, char byte) {
    constexpr std::uint64_t ONES = 0x0101010101010101;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t pattern = ONES * static_cast<unsigned char>(byte);
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        word ^= pattern; // a zero byte where `byte` was
        // Adding 0x7F to the low seven bits of a byte sets its top bit unless they are all zero,
        // and can't carry into the next byte, as 0x7F + 0x7F is 0xFE. Or-ing the word covers bytes
        // with only the top bit set. One bit is left per byte that differs, so eight bytes with
        // three line breaks give 5 and add 8 - 5 = 3.
        const std::uint64_t nonzero = (((word & LOW7) + LOW7) | word) & ~LOW7;
        count += 8 - static_cast<std::size_t>(std::popcount(nonzero));
    }
    for (; i < text.size(); ++i)
        count += text[i] == byte;
    return count;
}

} // namespace

// Moves the position over `part`, continuing from where it stood, so a text can be passed in
// pieces. Columns count code points: UTF-8 continuation bytes (10xxxxxx) add nothing. "ab\ncé"
// adds one line and gives column 3, although é takes two bytes.
void TextPosition::advance(std::string_view part) {
    const auto lead_bytes = [](std::string_view bytes) {
        int count = 0;
        for (const char c : bytes)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    };
    const std::size_t last_break = part.rfind('\n');
    if (last_break == std::string_view::npos) {
        column += lead_bytes(part);
        return;
    }
    line += static_cast<int>(count_byte(part.substr(0, last_break + 1), '\n'));
    column = 1 + lead_bytes(part.substr(last_break + 1));
}

// Leaves the text untouched, so a failure comes with its line and column.
JsonParse parse_json_value(std::string_view text) {
    return run_parser(text, nullptr, nullptr);
}

// The string can't be used for its content afterwards, since passed pages may have been given
// back. Texts under 16 MiB never reach a release.
JsonParse parse_json_value_releasing(std::string& text, const std::atomic<bool>* stop) {
    return run_parser(text, text.data(), stop);
}

// The sink is called during the parse, in document order, and must stay valid until this returns.
// Elements handed over before a failure are not taken back.
JsonParse parse_json_elements_releasing(std::string& text, const JsonElementSink& element,
                                        const std::atomic<bool>* stop) {
    return run_parser(text, text.data(), stop, &element);
}

// Looks only at nesting and NUL bytes. Brackets aren't matched by kind, and commas, names and
// values are left to the parser.
JsonTextFault check_json_text(std::string_view text) {
    // Strings are most of a large document: each is passed with one search for its closing quote.
    const auto string_end = [text](std::size_t from) {
        for (;;) {
            const std::size_t quote = text.find('"', from);
            if (quote == std::string_view::npos)
                return text.size();
            std::size_t backslashes = 0;
            while (quote - backslashes > from && text[quote - backslashes - 1] == '\\')
                ++backslashes;
            // An even run of backslashes is made of escaped backslashes, so the quote closes the
            // string; an odd run escapes the quote. Thus \\" ends it and \" doesn't.
            if (backslashes % 2 == 0)
                return quote;
            from = quote + 1;
        }
    };
    const std::size_t nul = text.find('\0');
    // The scan stops at the first NUL, so a nesting fault is reported only if it comes before that
    // byte; without a NUL the whole text is scanned.
    const std::string_view scanned = text.substr(0, nul);
    std::size_t depth = 0;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        switch (scanned[i]) {
        case '"':
            i = string_end(i + 1);
            // string_end searches the full text and may land beyond the NUL; the clamp ends the
            // loop on its next step.
            if (i >= scanned.size())
                i = scanned.size();
            break;
        case '[':
        case '{':
            if (++depth > MAX_JSON_DEPTH)
                return {i, "values nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels"};
            break;
        case ']':
        // A stray closing bracket at depth zero is ignored; otherwise the unsigned depth would
        // wrap round to a huge value and a later opening bracket could look too deep.
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    if (nul != std::string_view::npos)
        return {nul, "a NUL byte, which JSON text cannot hold"};
    return {};
}

} // namespace queldrax
