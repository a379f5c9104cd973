/*
 * Turns a Json value into indented, pure-ASCII text by appending to one output string. write_value
 * recurses through objects and arrays, with depth carrying the indentation, and hands keys and
 * string values to write_string, which copies printable ASCII and escapes the rest. A value writes
 * no indentation before its first line and no line break after its last, so whoever calls places
 * it. Both public functions are thin entries to write_value.
 */
#include "io/json_writer.h"

#include <algorithm>

namespace queldrax {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
    out.append("\\u");
    out.push_back(HEX[(unit >> 12) & 0xF]);
    out.push_back(HEX[(unit >> 8) & 0xF]);
    out.push_back(HEX[(unit >> 4) & 0xF]);
    out.push_back(HEX[unit & 0xF]);
}

bool is_plain(unsigned char b) {
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
}

void write_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        // Runs of printable ASCII go out in one piece.
        std::size_t end = pos;
        while (end < text.size() && is_plain(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > pos) {
            out.append(text.data() + pos, end - pos);
            pos = end;
            continue;
        }
        // This call moves pos past the decoded character, which is what carries the loop forward
        // here.
        const char32_t c = next_code_point(text, pos); // invalid bytes come out as U+FFFD
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c > 0xFFFF) {
                const char32_t v = c - 0x10000;
                append_u_escape(out, 0xD800 + (v >> 10));
                append_u_escape(out, 0xDC00 + (v & 0x3FF));
            } else {
                append_u_escape(out, c);
            }
        }
    }
    out.push_back('"');
}

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write_value(std::string& out, const Json& value, int depth, std::string_view skipped_key = {}) {
    switch (value.type()) {
    case Json::value_t::object: {
        const auto& object = value.get_ref<const Json::object_t&>();
        // Whether the key is really present must be known before the brace is written: {"a": 1}
        // without "a" has to come out as {}, not as an opened block with nothing in it. An empty
        // skipped_key leaves nothing out.
        const bool skips = !skipped_key.empty() &&
                           std::any_of(object.begin(), object.end(),
                                       [&](const auto& member) { return member.first == skipped_key; });
        if (object.size() == (skips ? 1U : 0U)) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        bool first = true;
        for (const auto& [key, member] : object) {
            if (skips && key == skipped_key)
                continue;
            if (!first)
                out.append(",\n");
            // Cleared only once a member is written, so skipping the first member leaves no
            // leading comma.
            first = false;
            indent(out, depth + 1);
            write_string(out, key);
            out.append(": ");
            // skipped_key is not passed down, so a nested member of the same name is kept.
            write_value(out, member, depth + 1);
        }
        out.push_back('\n');
        indent(out, depth);
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out.append(",\n");
            first = false;
            indent(out, depth + 1);
            write_value(out, element, depth + 1);
        }
        out.push_back('\n');
        indent(out, depth);
        out.push_back(']');
        return;
    }
    case Json::value_t::string:
        write_string(out, value.get_ref<const std::string&>());
        return;
    default:
        // null, booleans and numbers: their plain JSON spelling
        out.append(value.dump());
        return;
    }
}

} // namespace

std::string to_json_text(const Json& value) {
    std::string out;
    write_value(out, value, 0);
    return out;
}

// With depth 1, members are indented by four spaces and the closing brace by two, while the
// opening brace lands wherever `out` ends.
void append_json_text(std::string& out, const Json& value, int depth, std::string_view skipped_key) {
    write_value(out, value, depth, skipped_key);
}

} // namespace queldrax
