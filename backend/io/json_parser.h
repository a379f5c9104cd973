#pragma once

#include "text_rules.h"

#include <string>
#include <string_view>

namespace queldrax {

struct JsonParse {
    Json value;
    std::size_t error_offset = std::string_view::npos; // where the text stops being JSON
    std::string reason;
    bool ok() const { return error_offset == std::string_view::npos; }
};

// Reads JSON text into a value exactly as the JSON library's own parser does (the same values,
// number kinds and duplicate-key rule: the last value in the first key's place), several times
// faster on the large files sessions are. The text must be valid UTF-8 and nested no deeper
// than the caller allows: the parser recurses once per level.
JsonParse parse_json_value(std::string_view text);

} // namespace queldrax
