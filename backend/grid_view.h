#pragma once

#include "channel_filter.h"
#include "report_builders.h"

#include <QString>

#include <memory>
#include <optional>

namespace queldrax {

// What the grid shows: the filter bar's rule together with what a view adds that the bar cannot
// show (its own adult rule in place of the box, a condition of its own). The window holds one:
// setting the bar from its widgets or a command starts a new view from the bar alone, a refresh
// keeps what the view added.
class GridView {
public:
    struct Bar {
        FilterTexts texts;
        bool hide_adult = false;
    };

    GridView() = default;
    explicit GridView(Bar bar) : bar_(std::move(bar)) {}

    // The bar as its widgets show it now, the view's additions kept.
    void set_bar(Bar bar) { bar_ = std::move(bar); }
    // Adult rows hidden or shown whatever the box says (the box keeps its tick).
    void set_adult_rule(bool hide) { hide_adult_ = hide; }
    // Rows the bar lets through must also pass this.
    void set_condition(std::shared_ptr<const ViewCondition> condition) { condition_ = std::move(condition); }
    // A status item beyond the four buckets ("Flaky"): when the bar's status names it, the rows
    // it lets through are those its test accepts. A new object for new answers.
    void set_status_item(std::shared_ptr<const ViewCondition> item) { status_item_ = std::move(item); }

    const Bar& bar() const { return bar_; }
    // Whether the grid shows something the bar alone would not.
    bool adds_to_bar() const { return hide_adult_.has_value() || condition_ != nullptr; }
    const std::shared_ptr<const ViewCondition>& condition() const { return condition_; }
    // The rule the grid narrows by.
    ChannelFilter rule() const;

private:
    Bar bar_;
    std::optional<bool> hide_adult_;
    std::shared_ptr<const ViewCondition> condition_;
    std::shared_ptr<const ViewCondition> status_item_;
};

} // namespace queldrax
