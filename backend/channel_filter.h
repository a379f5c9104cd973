#pragma once

#include "channel_facts.h"
#include "classification.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace queldrax {

// A condition a view adds to the filter bar's rule, which the bar cannot show: its name and its
// test of a record.
struct ViewCondition {
    std::string name;
    std::function<bool(const Channel&)> accepts;
};

// The filter bar's rule: the search text, the group, type and status lists and the adult box, and
// the condition a view may add. "All" (or nothing) in a list lets every record through; a value
// outside the lists matches none.
class ChannelFilter {
public:
    ChannelFilter() = default;
    ChannelFilter(std::string_view search, std::string_view group, std::string_view type,
                  std::string_view status, bool hide_adult,
                  std::shared_ptr<const ViewCondition> condition = nullptr,
                  std::shared_ptr<const ViewCondition> status_condition = nullptr);

    // Inline: the grid asks it of every row at every keystroke.
    bool accepts(const Channel& record) const;
    // Whether this filter can only hide records that `before` showed: the same lists, box and
    // condition, and a search text that holds the earlier one.
    bool narrows(const ChannelFilter& before) const;
    bool operator==(const ChannelFilter& other) const;

    // The search text trimmed and lower-cased, as it is compared.
    const std::string& search() const { return search_; }
    const std::string& group() const { return group_; }
    const std::string& type() const { return type_; }
    const std::string& status() const { return status_; }
    bool hide_adult() const { return hide_adult_; }
    const std::shared_ptr<const ViewCondition>& condition() const { return condition_; }

private:
    // Everything but the search text is the same.
    bool same_lists(const ChannelFilter& other) const;

    std::string search_;
    std::string group_ = "All";
    std::string type_ = "All";
    std::string status_ = "All";
    bool hide_adult_ = false;
    std::shared_ptr<const ViewCondition> condition_; // one condition is one object
    // A status item the buckets do not hold ("Flaky"), told by a test of its own.
    std::shared_ptr<const ViewCondition> status_condition_;
    // The list values as the facts hold them.
    bool by_group = false;
    bool by_type = false;
    bool by_status = false;
    bool matches_none = false; // a type or status outside the lists
    ContentType wanted_type = ContentType::Live;
    Status wanted_bucket = Status::Unverified;
};

inline bool ChannelFilter::accepts(const Channel& record) const {
    if (matches_none)
        return false;
    const ChannelFacts& facts = channel_facts(record);
    if (by_group && facts.group() != group_)
        return false;
    if (by_type && facts.type != wanted_type)
        return false;
    if (by_status && facts.bucket != wanted_bucket)
        return false;
    if (hide_adult_ && facts.looks_adult)
        return false;
    if (!search_.empty() && facts.search_text().find(search_) == std::string::npos)
        return false;
    if (status_condition_ && !status_condition_->accepts(record))
        return false;
    return !condition_ || condition_->accepts(record);
}

} // namespace queldrax
