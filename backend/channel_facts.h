#pragma once

#include "classification.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace queldrax {

// What the grid asks of a record again and again while it paints, filters and sorts: computed
// once per version of the record and kept on it, in one block with its search text. A million
// of them live at once, so the block holds no views or owners, only pointers and sizes.
struct ChannelFacts {
    // The grid's texts: name and group as stored, status as stored or "Unverified" without the key.
    // They point into the record's own values (or, for values that are not text, at their text
    // form at the end of this block), valid as long as the facts are, since every write to the
    // record renews them.
    std::string_view name() const { return {name_at, name_size}; }
    std::string_view group() const { return {group_at, group_size}; }
    std::string_view status() const { return {status_at, status_size}; }
    // Name, group, url, status, content type and domain joined by single spaces, lower-cased.
    std::string_view search_text() const { return {reinterpret_cast<const char*>(this + 1), search_size}; }
    // The domain (lower-cased already), the end of search_text.
    std::string_view domain() const { return search_text().substr(search_size - domain_size); }

    const char* name_at = nullptr;
    const char* group_at = nullptr;
    const char* status_at = nullptr;
    std::uint32_t name_size = 0;
    std::uint32_t group_size = 0;
    std::uint32_t status_size = 0;
    std::uint32_t search_size = 0;
    std::uint32_t domain_size = 0;
    ContentType type = ContentType::Live;
    Status bucket = Status::Unverified;
    // Whether name, group or url hold one of the adult patterns as a whole word.
    bool looks_adult = false;
};

const ChannelFacts& channel_facts(const Channel& record);

// The patterns that mark a row as adult content, lower-case, in their order.
extern const std::string_view ADULT_PATTERNS[11];
// Whether lower-cased text holds one of them as a whole word: bounded by non-letters or the ends
// of the text, so that "Essex" and "Sussex" are not "sex".
bool contains_adult_word(std::string_view lowered);

// The records' distinct non-blank groups as the grid shows them, in code-point order: views into
// their facts, valid while the records are unchanged.
std::vector<std::string_view> distinct_groups(const ChannelList& records);

} // namespace queldrax
