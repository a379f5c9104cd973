#pragma once

#include "text_rules.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace queldrax {

// What an "#EXTM3U" line and the lines under it carry for the whole playlist: the programme
// guide addresses, catch-up defaults and the apps' own lines. One value for the workset, written
// again at the top of every playlist made from it.
struct PlaylistHeader {
    std::vector<std::pair<std::string, std::string>> attributes; // in the file's order, one per key
    std::vector<std::string> lines;                              // "#" lines, in the file's order

    // A key met again keeps its first value, except the guide address lists, which are joined.
    void add_attribute(std::string_view key, std::string_view value);
    // From a later header: the attributes whose keys this one lacks (guide lists joined), then
    // the lines it lacks.
    void merge(const PlaylistHeader& later);
    const std::string* attribute(std::string_view key) const;

    // {"attributes": {key: text, ...}, "lines": [text, ...]}
    Json to_json() const;
    // The same shape back; members of other types are passed over. Null for anything but an
    // object.
    static std::optional<PlaylistHeader> from_json(const Json& value);

    bool operator==(const PlaylistHeader&) const = default;
};

using OptionalHeader = std::optional<PlaylistHeader>;

// Headers of several playlists read one after another: the first one met, with what the later
// ones add.
void merge_header(OptionalHeader& into, const OptionalHeader& later);

} // namespace queldrax
