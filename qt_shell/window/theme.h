#pragma once

#include <QString>

namespace queldrax {

// The window's dark look: one style sheet for the main window and everything it parents.
QString brand_style_sheet();

} // namespace queldrax
