#pragma once

#include "channel.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace queldrax {

using KeySet = std::unordered_set<std::string>;

// The records whose (link, name, group) key, trimmed and lower-cased, was not seen before;
// the same objects, in order.
ChannelList dedupe_channels(const ChannelList& records);

// Trimmed, lower-cased links (names) that occur more than once; empty ones are ignored.
KeySet duplicate_url_keys(const ChannelList& records);
KeySet duplicate_name_keys(const ChannelList& records);

struct DomainReportRow {
    std::string domain; // "NO_DOMAIN" for records without one
    int total = 0;
    int checked = 0;
    int working = 0;
    int dead = 0;
    int bad_url = 0;
    int unverified = 0;
    int live = 0;
    int vod = 0;
    int series = 0;

    Json to_json() const;
};

// One row per domain, largest total first, equal totals by domain in code-point order.
std::vector<DomainReportRow> build_domain_report(const ChannelList& records);

} // namespace queldrax
