#pragma once

#include "channel.h"

namespace queldrax {

struct PreparedChannels {
    ChannelList records;
    int skipped = 0; // elements that were not objects
};

struct MarkedChannels {
    ChannelList records;
    int flagged = 0;
};

struct NormalizedChannels {
    ChannelList records;
    int skipped = 0;
    int flagged = 0;
};

// Gives every object element the well-known keys, trimmed and defaulted. The values are taken
// over, so callers that keep their list pass a copy.
PreparedChannels prepare_loaded_channels(JsonList values);

// Copies of the records, those with an implausible non-empty link set to "Bad URL".
MarkedChannels mark_obvious_bad_urls(const ChannelList& records);

// Preparation and marking in one pass, for the load paths: the marking works on the fresh
// records in place, which is the same as marking copies nobody else holds.
NormalizedChannels prepare_and_mark_loaded_channels(JsonList values);

} // namespace queldrax
