#include "translation_rules.h"

namespace queldrax {

namespace {

bool has_saved(const Channel& record, std::string_view key) {
    std::string scratch;
    return !trim_text(record.text_view(key, scratch)).empty();
}

} // namespace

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
    out["translated_name_count"] = static_cast<std::int64_t>(names.size());
    out["translated_group_count"] = static_cast<std::int64_t>(groups.size());
    out["name_changes"] = std::move(names);
    out["group_changes"] = std::move(groups);
    return out;
}

std::optional<Refusal> translation_report_refusal(const Json& report) {
    if (report.value("translated_row_count", std::int64_t(0)) != 0)
        return std::nullopt;
    return Refusal{QStringLiteral("No Translations"),
                   QStringLiteral("There are no translated rows to report.")};
}

} // namespace queldrax
