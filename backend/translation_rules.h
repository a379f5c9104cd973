#pragma once

#include "channel.h"
#include "refusal.h"

#include <QString>

#include <optional>
#include <string_view>

namespace queldrax {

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
