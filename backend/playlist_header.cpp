/*
 * Collects the header attributes and lines of one or more playlists and converts them to and from
 * JSON. Attributes read from JSON or merged from a later header go through add_attribute, which
 * keeps one entry per key and joins guide address lists. Insertion order is kept, so what was met
 * first stays first and wins.
 */
#include "playlist_header.h"

#include "channel.h"

#include <algorithm>

namespace queldrax {

namespace {

// Empty items are kept: "a,,b" gives three items and an empty text gives one empty item. The views
// point into the caller's text and last only as long as it does.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

// Adds the addresses of `later` that `list` does not hold yet, comma-separated.
void join_guide_list(std::string& list, std::string_view later) {
    // Copies, not views: appending to the list below may move its buffer and would leave views
    // into it dangling. With "a,b" in the list, joining "b,,c" gives "a,b,c".
    std::vector<std::string> have;
    for (std::string_view item : split_list(list))
        have.emplace_back(item);
    for (std::string_view item : split_list(later)) {
        if (item.empty() || std::find(have.begin(), have.end(), item) != have.end())
            continue;
        if (!list.empty())
            list.push_back(',');
        list.append(item);
        have.emplace_back(item);
    }
}

// The two attributes that list programme guide addresses, comma-separated.
bool is_guide_list_key(std::string_view key) {
    return key == "x-tvg-url" || key == "url-tvg";
}

} // namespace

const std::string* PlaylistHeader::attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes)
        if (name == key)
            return &value;
    return nullptr;
}

void PlaylistHeader::add_attribute(std::string_view key, std::string_view value) {
    for (auto& [name, existing] : attributes) {
        if (name != key)
            continue;
        // The two guide keys remain separate attributes; addresses are joined only under the same
        // key.
        if (is_guide_list_key(key))
            join_guide_list(existing, value);
        return;
    }
    attributes.emplace_back(std::string(key), std::string(value));
}

void PlaylistHeader::merge(const PlaylistHeader& later) {
    for (const auto& [key, value] : later.attributes)
        add_attribute(key, value);
    // Lines are compared as whole texts, so a line differing in a single space is added as another
    // one.
    for (const std::string& line : later.lines)
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
}

Json PlaylistHeader::to_json() const {
    Json out = Json::object();
    Json attributes_object = Json::object();
    for (const auto& [key, value] : attributes)
        attributes_object[key] = value;
    out["attributes"] = std::move(attributes_object);
    Json lines_array = Json::array();
    for (const std::string& line : lines)
        lines_array.push_back(line);
    out["lines"] = std::move(lines_array);
    return out;
}

std::optional<PlaylistHeader> PlaylistHeader::from_json(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    // Missing or mistyped members leave their part empty, so an empty object gives an empty
    // header, not a null one.
    PlaylistHeader header;
    if (const Json* attributes = json_find(value, "attributes"); attributes && attributes->is_object())
        for (const auto& [key, item] : attributes->get_ref<const Json::object_t&>())
            if (item.is_string())
                header.add_attribute(key, item.get_ref<const std::string&>());
    if (const Json* lines = json_find(value, "lines"); lines && lines->is_array())
        for (const Json& line : *lines)
            if (line.is_string())
                header.lines.push_back(line.get_ref<const std::string&>());
    return header;
}

void merge_header(OptionalHeader& into, const OptionalHeader& later) {
    if (!later)
        return;
    // The first header is copied whole; only from the second one on does merging drop repeated
    // lines.
    if (!into)
        into = later;
    else
        into->merge(*later);
}

} // namespace queldrax
