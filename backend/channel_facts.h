#pragma once

#include "classification.h"

#include <array>
#include <memory>
#include <string>

namespace queldrax {

// What the grid asks of a record again and again while it paints, filters and sorts: computed
// once per version of the record and kept on it, in one block with its search text.
struct ChannelFacts {
    // The grid's texts: name and group as stored, status as stored or "Unverified" without the key.
    // Views into the record's own values (or into `converted` for values that are not text), valid
    // as long as the facts are, since every write to the record renews them.
    std::string_view name;
    std::string_view group;
    std::string_view status;
    // Name, group, url, status, content type and domain joined by single spaces, lower-cased.
    std::string_view search_text;
    // The domain (lower-cased already), the end of search_text.
    std::string_view domain;
    // Text forms of name, group and status when they are stored as other values; rarely needed.
    std::unique_ptr<std::array<std::string, 3>> converted;
    ContentType type = ContentType::Live;
    StatusBucket bucket = StatusBucket::Unverified;
    // Whether name, group or url hold one of the adult patterns.
    bool looks_adult = false;
};

const ChannelFacts& channel_facts(const Channel& record);

// The patterns that mark a row as adult content, lower-case, in their order.
extern const std::string_view ADULT_PATTERNS[11];

} // namespace queldrax
