#pragma once

#include "text_rules.h"

#include <string>
#include <string_view>

namespace queldrax {

// The one JSON text form of every file: 2-space indentation, one key or element per line,
// pure ASCII with lower-case \uXXXX escapes, keys in insertion order, no final line break.
std::string to_json_text(const Json& value);

// The same form appended to `out` for a value that sits `depth` levels deep in a larger text,
// leaving out the top-level member `skipped_key` of an object: files of records are written
// from the workset's own records, without copies.
void append_json_text(std::string& out, const Json& value, int depth, std::string_view skipped_key = {});

} // namespace queldrax
