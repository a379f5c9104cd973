#pragma once

#include "channel.h"
#include "refusal.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace queldrax {

// The service's default address; a setting names another.
inline constexpr std::string_view DEFAULT_TRANSLATION_SERVICE = "https://translate.googleapis.com";

// The request's path and query for a text into a target language (empty: "en"), each value
// percent-encoded byte by byte with upper-case hexadecimal digits, ASCII letters, digits and
// "_.-~/" left as they are.
std::string translation_request_path(std::string_view text, std::string_view target);
std::string percent_encode_translation_value(std::string_view utf8);

// What a service answered, read the one way: UTF-8 with bad bytes dropped, JSON, an array whose
// first element is the array of segments, whose first element's first element is a text. That
// text, else `source`.
std::string read_translation_response(std::string body, const std::string& source);

// A field's translation written to the record: the saved source, the translation, then the field
// itself ("name" or "group"), in that order.
void write_translation(Channel& record, std::string_view field, const std::string& source,
                       const std::string& translation);

// Whether the record keeps a saved original of "name" or "group" (trimmed, not empty).
bool has_saved_original(const Channel& record, std::string_view field);
// Whether the record keeps a saved original name or group (trimmed, not empty).
bool is_row_translated(const Channel& record);
// The workset's translated records, the same objects, in order.
ChannelList translated_rows(const ChannelList& workset);
// Puts the saved original of "name" or "group" back when there is one, then drops the field's two
// translation keys either way.
void restore_row_field(Channel& record, std::string_view field);

// The translation report: target, counts and the name and group changes, workset order.
Json build_translation_report_payload(const ChannelList& workset, const QString& target_language);
// "No Translations" when the report lists no translated row.
std::optional<Refusal> translation_report_refusal(const Json& report);

} // namespace queldrax
