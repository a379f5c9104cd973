/*
 * The bar's texts become the grid's filter, but a view's adult rule outranks the box, and a named
 * status item swaps the status for "All" plus its own test.
 */
#include "grid_view.h"

#include "text_rules.h"

namespace queldrax {

ChannelFilter GridView::rule() const {
    const std::string status = to_std(bar_.texts.status);
    const bool item = status_item_ && status == status_item_->name;
    return ChannelFilter(to_std(bar_.texts.search), to_std(bar_.texts.group), to_std(bar_.texts.type),
                         item ? std::string("All") : status, hide_adult_.value_or(bar_.hide_adult),
                         condition_, item ? status_item_ : nullptr);
}

} // namespace queldrax
