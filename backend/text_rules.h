#pragma once

#include "json_allocator.h"
#include "json_key.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace queldrax {

// Insertion-ordered objects whose keys are shared texts (json_key.h).
template <class Key, class Value, class Less, class Allocator>
using KeyedOrderedMap = nlohmann::ordered_map<
    JsonKey, Value, std::less<>,
    typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<const JsonKey, Value>>>;

// Insertion-ordered objects; small headers come from the block pool.
using Json = nlohmann::basic_json<KeyedOrderedMap, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, JsonAllocator>;
// A growing object moves its members; were a member's move allowed to throw, the vector would copy
// them, and with them a whole array of records behind a session's third member.
static_assert(std::is_nothrow_move_constructible_v<Json::object_t::value_type>);

// All record text is UTF-8 in std::string. Byte order of UTF-8 is code-point order, so plain
// std::string comparison is the sort order every list uses.

// The exact whitespace set that trimming removes.
bool is_trim_space(char32_t c);
std::string_view trim_text(std::string_view text);
inline std::string trimmed(std::string_view text) {
    return std::string(trim_text(text));
}

// Full Unicode lower-casing: U+0130 becomes "i" + U+0307, a word-final capital sigma becomes U+03C2.
std::string lower_text(std::string_view text);
// The same, appended to `out`.
void append_lower_text(std::string& out, std::string_view text);
// Trim, then lower-case: the key form of duplicate detection and most comparisons.
std::string trim_lower(std::string_view text);
// The text as one field of a tab-separated line: tabs and line breaks become blanks.
std::string one_line(std::string text);

bool is_ascii(std::string_view text);
bool contains(std::string_view haystack, std::string_view needle);

// Tests of lower_text(text) against lower-case ASCII needles, without building the lowered text
// in the common case: only U+0130 and U+212A lower-case into ASCII letters, so every other
// non-ASCII character compares the same lowered or not.
// lower_text(text) as far as any comparison with ASCII text can tell: ASCII letters lowered, the
// two characters that lower-case into ASCII mapped, every other character kept.
std::string lower_for_matching(std::string_view text);
bool contains_ci(std::string_view text, std::string_view lower_ascii_needle);
bool starts_with_ci(std::string_view text, std::string_view lower_ascii_prefix);
bool ends_with_ci(std::string_view text, std::string_view lower_ascii_suffix);
bool equals_ci(std::string_view text, std::string_view lower_ascii_word);

// A JSON value read as text: text as it is; null, false, zero and empty containers give empty
// text; other numbers their JSON digits; true "true"; other arrays and objects their compact JSON.
std::string value_text(const Json& value);
// The same text as a view when the value already is text; otherwise built in `scratch`.
std::string_view value_text_view(const Json* value, std::string& scratch);

// UTF-8 decoding. Invalid sequences (by maximal subpart) are dropped or become U+FFFD.
enum class InvalidUtf8 { Drop, Replace };
bool is_valid_utf8(std::string_view bytes);
std::string sanitize_utf8(std::string_view bytes, InvalidUtf8 mode);
// Drops invalid bytes in place; cheap when the text is already valid.
void drop_invalid_utf8(std::string& bytes);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// %XX escapes become bytes, read as UTF-8 with invalid sequences replaced; "+" stays "+".
std::string percent_decode(std::string_view text);

// QString::fromUtf8 drops a leading byte-order mark; record text keeps every character, so each
// leading mark is carried over by hand and the rest decoded after them.
inline QString to_qstring(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    while (text.starts_with(bom)) {
        text.remove_prefix(bom.size());
        ++marks;
    }
    const QString rest = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return marks == 0 ? rest : QString(marks, QChar(0xFEFF)) + rest;
}
inline std::string to_std(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
// lower_text for Qt text: QString::toLower has no final-sigma rule.
inline QString lower_text(const QString& text) {
    return to_qstring(lower_text(std::string_view(to_std(text))));
}
// A count as progress and log lines write it: 1234567 as "1,234,567".
QString grouped_count(std::size_t count);

} // namespace queldrax
