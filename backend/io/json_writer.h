#pragma once

#include "text_rules.h"

#include <string>

namespace queldrax {

// The one JSON text form of every file: 2-space indentation, one key or element per line,
// pure ASCII with lower-case \uXXXX escapes, keys in insertion order, no final line break.
std::string to_json_text(const Json& value);

} // namespace queldrax
