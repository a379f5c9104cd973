/*
 * Builds the request path for a text to translate, reads the service's answer, and keeps the
 * translation state inside the record as "original_" and "translated_" keys beside the field.
 * write_translation sets those keys and restore_row_field clears them. Whether a row counts as
 * translated follows from its saved originals alone, with no separate flag to keep in step. The
 * report is collected from the same keys, and its row count decides whether it is refused.
 */
#include "translation_rules.h"

#include "io/playlist_reader.h"

namespace queldrax {

namespace {

// A saved text made only of blanks counts as not saved. restore_row_field agrees: it does not put
// such a text back.
bool has_saved(const Channel& record, std::string_view key) {
    std::string scratch;
    return !trim_text(record.text_view(key, scratch)).empty();
}

} // namespace

std::string percent_encode_translation_value(std::string_view utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes for each input byte is the worst case, so the string never has to grow
    // inside the loop.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Where char is signed, a byte above 0x7F would be negative and the shift below would give
        // a negative index into HEX.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || c == '_' || c == '.' || c == '-' || c == '~' ||
                          c == '/';
        if (kept) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half first: the two bytes of "é", C3 A9, become "%C3%A9".
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
    return out;
}

std::string translation_request_path(std::string_view text, std::string_view target) {
    // Encoding turns "&" and "=" inside the text into escapes, so the text cannot end the q value
    // early or add a parameter.
    return "/translate_a/single?client=gtx&sl=auto&tl=" +
           percent_encode_translation_value(target.empty() ? std::string_view("en") : target) +
           "&dt=t&q=" + percent_encode_translation_value(text);
}

std::string read_translation_response(std::string body, const std::string& source) {
    const JsonDocument document = parse_json_text(std::move(body), QString(), Utf8Errors::Drop);
    if (!document.ok())
        return source;
    // Each level must be a non-empty array before front() is called, since front() on an empty
    // array is undefined. For [[["Hallo","Hello"]]] the steps reach [["Hallo","Hello"]], then
    // ["Hallo","Hello"], then "Hallo".
    const Json& value = document.value;
    if (!value.is_array() || value.empty())
        return source;
    const Json& segments = value.front();
    if (!segments.is_array() || segments.empty())
        return source;
    const Json& segment = segments.front();
    if (!segment.is_array() || segment.empty() || !segment.front().is_string())
        return source;
    return segment.front().get<std::string>();
}

void write_translation(Channel& record, std::string_view field, const std::string& source,
                       const std::string& translation) {
    // A second call replaces the saved original, so `source` must be the text a later restore
    // should bring back, not an earlier translation.
    record.set_text("original_" + std::string(field), source);
    record.set_text("translated_" + std::string(field), translation);
    record.set_text(field, translation);
}

bool has_saved_original(const Channel& record, std::string_view field) {
    return has_saved(record, "original_" + std::string(field));
}

bool is_row_translated(const Channel& record) {
    return has_saved(record, "original_name") || has_saved(record, "original_group");
}

ChannelList translated_rows(const ChannelList& workset) {
    ChannelList out;
    for (const ChannelPtr& record : workset)
        if (is_row_translated(*record))
            out.push_back(record);
    return out;
}

void restore_row_field(Channel& record, std::string_view field) {
    const std::string original_key = "original_" + std::string(field);
    const std::string translated_key = "translated_" + std::string(field);
    // Copied out before the keys are removed. The restored text is the trimmed one: " News " comes
    // back as "News".
    const std::string original = trimmed(record.text(original_key));
    if (!original.empty())
        record.set_text(field, original);
    record.remove(original_key);
    record.remove(translated_key);
}

Json build_translation_report_payload(const ChannelList& workset, const QString& target_language) {
    Json names = Json::array();
    Json groups = Json::array();
    std::int64_t translated = 0;
    for (const ChannelPtr& record : workset) {
        if (!is_row_translated(*record))
            continue;
        // Counts rows, not changes: a record with both a saved name and a saved group adds one
        // here and one entry to each list.
        ++translated;
        if (has_saved(*record, "original_name")) {
            Json change = Json::object();
            change["current_name"] = record->text("name");
            change["original_name"] = record->text("original_name");
            change["translated_name"] = record->text("translated_name");
            change["group"] = record->text("group");
            change["url"] = record->text("url");
            names.push_back(std::move(change));
        }
        if (has_saved(*record, "original_group")) {
            Json change = Json::object();
            change["name"] = record->text("name");
            change["current_group"] = record->text("group");
            change["original_group"] = record->text("original_group");
            change["translated_group"] = record->text("translated_group");
            change["url"] = record->text("url");
            groups.push_back(std::move(change));
        }
    }
    Json out = Json::object();
    out["target_language"] = to_std(target_language);
    out["translated_row_count"] = translated;
    // The sizes must be read before the arrays are moved into the report below.
    out["translated_name_count"] = static_cast<std::int64_t>(names.size());
    out["translated_group_count"] = static_cast<std::int64_t>(groups.size());
    out["name_changes"] = std::move(names);
    out["group_changes"] = std::move(groups);
    return out;
}

std::optional<Refusal> translation_report_refusal(const Json& report) {
    // A report without the count reads as zero and is refused. value() returns the type of its
    // default, hence the explicit std::int64_t.
    if (report.value("translated_row_count", std::int64_t(0)) != 0)
        return std::nullopt;
    return Refusal{QStringLiteral("No Translations"),
                   QStringLiteral("There are no translated rows to report.")};
}

} // namespace queldrax
