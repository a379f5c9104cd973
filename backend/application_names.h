#pragma once

namespace queldrax {

// The settings store's organization and application names.
inline constexpr char SETTINGS_ORGANIZATION[] = "QUELDRAX";
inline constexpr char SETTINGS_APPLICATION[] = "ReVidaz";

} // namespace queldrax
