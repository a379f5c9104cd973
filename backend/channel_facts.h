#pragma once

#include "classification.h"

#include <string>

namespace queldrax {

// What the grid asks of a record again and again while it paints, filters and sorts: computed
// once per version of the record and kept on it.
struct ChannelFacts {
    ContentType type = ContentType::Live;
    StatusBucket bucket = StatusBucket::Unverified;
    std::string domain;
    // Name, group, url, status, content type and domain joined by single spaces, lower-cased.
    std::string search_text;
    // Length of the name, group and url part at the start of search_text.
    std::size_t name_group_url_length = 0;

    std::string_view name_group_url() const {
        return std::string_view(search_text).substr(0, name_group_url_length);
    }
};

const ChannelFacts& channel_facts(const Channel& record);

} // namespace queldrax
