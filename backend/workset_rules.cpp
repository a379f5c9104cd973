/*
 * Decides which records a cleanup, a status or type rule, or an edit of checked rows applies to.
 * Most answers rest on the bucket or type that channel_facts gives, and kept_recent can save a
 * dead row when the caller supplies a test for recent work. The results are new lists or planned
 * edits. Only set_entry_attribute changes a record.
 */
#include "workset_rules.h"

#include "channel_facts.h"

#include <algorithm>

namespace queldrax {

std::string entry_attribute(const Channel& record, std::string_view key) {
    const Json* attributes = record.find(M3U_ATTRIBUTES_KEY);
    return attributes && attributes->is_object() ? json_text(*attributes, key) : std::string();
}

void set_entry_attribute(Channel& record, const std::string& key, const std::string& value) {
    const Json* present = record.find(M3U_ATTRIBUTES_KEY);
    // Works on a copy and writes the whole object back. A present value that is no object is
    // replaced by a new one.
    Json attributes = present && present->is_object() ? *present : Json::object();
    if (value.empty())
        attributes.erase(key);
    else
        attributes[key] = value;
    // Erasing the last attribute drops the key itself, so no empty object stays on the record.
    if (attributes.empty())
        record.remove(M3U_ATTRIBUTES_KEY);
    else
        record.set(M3U_ATTRIBUTES_KEY, std::move(attributes));
}

bool kept_recent(const Channel& record, const RecentWork& worked_lately) {
    // Only the Dead bucket qualifies, so a row with a bad URL is not saved by recent work. Without
    // a test nothing is.
    if (!worked_lately || channel_facts(record).bucket != Status::Dead)
        return false;
    std::string scratch;
    // `worked_lately` is asked last, only for dead records that carry a detail text.
    return !trim_text(record.text_view(VERIFY_DETAIL_KEY, scratch)).empty() && worked_lately(record);
}

// For the same list and test, this is the number of rows that rows_kept saves under NotDead or
// WorkingOnly.
std::size_t count_kept_recent(const ChannelList& records, const RecentWork& worked_lately) {
    if (!worked_lately)
        return 0;
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(),
                      [&](const ChannelPtr& record) { return kept_recent(*record, worked_lately); }));
}

QString kept_recent_text(std::size_t kept, int days) {
    // Gives "kept 3 that worked in the last day" for 1 and "kept 3 that worked in the last 7 days"
    // for 7.
    return QStringLiteral("kept %1 that worked in the last %2")
        .arg(kept)
        .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("%1 days").arg(days));
}

ChannelList rows_kept(const ChannelList& records, KeepRule rule, const RecentWork& worked_lately) {
    ChannelList kept;
    kept.reserve(records.size());
    for (const ChannelPtr& record : records) {
        const Status bucket = channel_facts(*record).bucket;
        bool keep = true;
        switch (rule) {
        case KeepRule::NotDead:
            keep = bucket != Status::Dead && bucket != Status::BadUrl;
            break;
        case KeepRule::NotBadUrl:
            keep = bucket != Status::BadUrl;
            break;
        case KeepRule::NotChecked:
            keep = !record->checked();
            break;
        case KeepRule::WorkingOnly:
            keep = bucket == Status::Working;
            break;
        case KeepRule::HasUrl: {
            std::string scratch;
            keep = !trim_text(record->text_view("url", scratch)).empty();
            break;
        }
        }
        // Recent work overrules only these two rules. NotBadUrl keeps dead rows anyway, and the
        // other rules do not judge by status.
        if (!keep && (rule == KeepRule::NotDead || rule == KeepRule::WorkingOnly))
            keep = kept_recent(*record, worked_lately);
        if (keep)
            kept.push_back(record);
    }
    return kept;
}

bool check_rule_holds(const Channel& record, CheckRule rule) {
    const ChannelFacts& facts = channel_facts(record);
    switch (rule) {
    case CheckRule::DeadOrBadUrl:
        return facts.bucket == Status::Dead || facts.bucket == Status::BadUrl;
    case CheckRule::BadUrl:
        return facts.bucket == Status::BadUrl;
    case CheckRule::Working:
        return facts.bucket == Status::Working;
    case CheckRule::Live:
        return facts.type == ContentType::Live;
    case CheckRule::Vod:
        return facts.type == ContentType::Vod;
    case CheckRule::Series:
        return facts.type == ContentType::Series;
    }
    // Reached only by a value outside the listed rules, which then holds for no record.
    return false;
}

// An empty list gives true, as it does in all_in_group, so a caller that needs at least one record
// must test for that itself.
bool all_have_status(const ChannelList& records, Status status) {
    return std::all_of(records.begin(), records.end(),
                       [status](const ChannelPtr& record) { return has_status(*record, status); });
}

bool all_in_group(const ChannelList& records, std::string_view group) {
    return std::all_of(records.begin(), records.end(), [group](const ChannelPtr& record) {
        std::string scratch;
        // Only the record's side is trimmed, so `group` must arrive trimmed. Case counts.
        return trim_text(record->text_view("group", scratch)) == group;
    });
}

std::vector<PlannedEdit> plan_checked_edit(const ChannelList& checked, std::string_view name_field,
                                           std::string_view group_field) {
    const std::string_view name = trim_text(name_field);
    const std::string_view group = trim_text(group_field);
    std::vector<PlannedEdit> planned;
    std::size_t number = 0;
    for (const ChannelPtr& record : checked) {
        // Counts every checked row, even one that needs no edit, so numbers follow the position.
        // With "News" over three rows, a second row already called "News 2" is left out and the
        // third still becomes "News 3".
        ++number;
        const std::string present_name = record->text("name");
        const std::string present_group = record->text("group");
        std::string next_name = present_name;
        std::string next_group = present_group;
        // A blank field means leave this value alone, so name and group can be edited separately.
        if (!name.empty())
            next_name =
                checked.size() == 1 ? std::string(name) : std::string(name) + " " + std::to_string(number);
        if (!group.empty())
            next_group = std::string(group);
        // Compared with the text as stored, so a row whose name differs only by outer blanks is
        // still planned.
        if (next_name != present_name || next_group != present_group)
            planned.push_back({record, std::move(next_name), std::move(next_group)});
    }
    return planned;
}

} // namespace queldrax
