#pragma once

#include "channel.h"
#include "classification.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace queldrax {

// An entry attribute of the row as text (tvg-id, tvg-name, …); empty when it has none.
std::string entry_attribute(const Channel& record, std::string_view key);
// Sets or (empty) removes one entry attribute, the entry's other attributes kept.
void set_entry_attribute(Channel& record, const std::string& key, const std::string& value);

// Which rows a removal keeps.
enum class KeepRule {
    NotDead,     // status bucket neither "Dead" nor "Bad URL"
    NotBadUrl,   // status bucket not "Bad URL"
    NotChecked,  // not counted as checked
    WorkingOnly, // status bucket "Working"
    HasUrl,      // url as text, trimmed, not empty
};

// Whether a record's link worked lately, as the verdicts' history tells (empty: no history).
using RecentWork = std::function<bool(const Channel&)>;
// A dead row that stays wherever dead rows leave a list: its Dead came from a verification (it
// carries the verification's reason; a row marked Dead by hand does not) and its link worked
// lately.
bool kept_recent(const Channel& record, const RecentWork& worked_lately);
std::size_t count_kept_recent(const ChannelList& records, const RecentWork& worked_lately);
// "kept 14 that worked in the last 3 days": what a summary adds when such rows stayed.
QString kept_recent_text(std::size_t kept, int days);

// The records the rule keeps, the same objects, in workset order; the rules that remove dead
// rows keep those kept_recent keeps.
ChannelList rows_kept(const ChannelList& records, KeepRule rule, const RecentWork& worked_lately = {});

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
