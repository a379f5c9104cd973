#pragma once

#include "channel.h"
#include "classification.h"

#include <string>
#include <vector>

namespace queldrax {

// An entry attribute of the row as text (tvg-id, tvg-name, …); empty when it has none.
std::string entry_attribute(const Channel& record, std::string_view key);

// Which rows a removal keeps.
enum class KeepRule {
    NotDead,     // status bucket neither "Dead" nor "Bad URL"
    NotBadUrl,   // status bucket not "Bad URL"
    NotChecked,  // not counted as checked
    WorkingOnly, // status bucket "Working"
    HasUrl,      // url as text, trimmed, not empty
};

// The records the rule keeps, the same objects, in workset order.
ChannelList rows_kept(const ChannelList& records, KeepRule rule);

// Which records a check command checks.
enum class CheckRule { DeadOrBadUrl, BadUrl, Working, Live, Vod, Series };
bool check_rule_holds(const Channel& record, CheckRule rule);

// Whether every record's status, read as text, already equals the word.
bool all_have_status(const ChannelList& records, Status status);

// Whether every record's group, read as text and trimmed, already equals the group.
bool all_in_group(const ChannelList& records, std::string_view group);

struct PlannedEdit {
    ChannelPtr record;
    std::string name;
    std::string group;
};

// The names and groups "Apply Checked" writes: fields trimmed; an empty field leaves that key;
// with several records each name gets its 1-based number among all of them. Only records whose
// name or group would change are planned.
std::vector<PlannedEdit> plan_checked_edit(const ChannelList& checked, std::string_view name_field,
                                           std::string_view group_field);

} // namespace queldrax
