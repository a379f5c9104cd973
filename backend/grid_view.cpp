#include "grid_view.h"

#include "text_rules.h"

namespace queldrax {

ChannelFilter GridView::rule() const {
    return ChannelFilter(to_std(bar_.texts.search), to_std(bar_.texts.group), to_std(bar_.texts.type),
                         to_std(bar_.texts.status), hide_adult_.value_or(bar_.hide_adult), condition_);
}

} // namespace queldrax
