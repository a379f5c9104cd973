#pragma once

#include "text_rules.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace queldrax {

// A place in a text: line and column counted from 1, the column in code points.
struct TextPosition {
    int line = 1;
    int column = 1;
    // Moves past `part`, the text that follows this position.
    void advance(std::string_view part);
};

struct JsonParse {
    Json value;
    std::size_t error_offset = std::string_view::npos; // where the text stops being JSON
    TextPosition error_position;                       // the same as a line and column
    // False when the text before the failure had been given back (a releasing parse): its line
    // and column are to be counted in the text's source.
    bool position_known = true;
    std::string reason;
    bool elements_handed = false; // the value was an array whose elements went to a sink
    bool ok() const { return error_offset == std::string_view::npos; }
};

// Nesting deeper than this is refused before anything recursive walks the value.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

// What the JSON parser would miss or cannot survive: a NUL byte, which it takes for the end of
// the text, and nesting too deep to walk safely. No fault: offset npos.
struct JsonTextFault {
    std::size_t offset = std::string_view::npos;
    std::string reason;
};
JsonTextFault check_json_text(std::string_view text);

// Reads JSON text into a value exactly as the JSON library's own parser does (the same values,
// number kinds and duplicate-key rule: the last value in the first key's place), several times
// faster on the large files sessions are. The text must be valid UTF-8 and nested no deeper
// than the caller allows: the parser recurses once per level.
JsonParse parse_json_value(std::string_view text);
// The same, handing the memory of the text it has passed back to the system as it goes, so that
// a large text and its value are not held in full side by side. The text is unusable afterwards
// (it reads as zeros in places); only its storage is left to free. A set `stop` ends the parse
// soon, as a failure with the reason "stopped".
JsonParse parse_json_value_releasing(std::string& text, const std::atomic<bool>* stop = nullptr);

// The same, except that when the value is an array each element goes to `element` as soon as it
// is read, so a large list is never held whole twice; the array comes back empty then
// (`elements_handed`). Any other value comes back whole. On a failure the elements handed over
// are to be discarded.
using JsonElementSink = std::function<void(Json)>;
JsonParse parse_json_elements_releasing(std::string& text, const JsonElementSink& element,
                                        const std::atomic<bool>* stop = nullptr);

} // namespace queldrax
