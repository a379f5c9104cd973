#pragma once

#include "channel.h"
#include "io/playlist_reader.h"
#include "playlist_header.h"

#include <QString>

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

// Prepares elements one at a time, so that a reader can hand over each record while it is still
// in the cache; with marking on, the fresh records are marked in place, which is the same as
// marking copies nobody else holds.
class ChannelPreparer {
public:
    explicit ChannelPreparer(bool mark) : mark_bad_urls(mark) {}
    void reserve(std::size_t count) { result.records.reserve(count); }
    void add(Json value);
    // The records prepared so far, in order.
    const ChannelList& records() const { return result.records; }
    NormalizedChannels take() { return std::move(result); }

private:
    bool mark_bad_urls;
    NormalizedChannels result;
};

struct NormalizedLoad : NormalizedChannels {
    ReadError error; // the read or parse error, if any
    OptionalHeader header;
};

// Reading, preparation and marking of one playlist file in a single pass: what every load of a
// file hands to the model, with the counts for its log lines.
NormalizedLoad read_and_prepare_channels(const QString& path);

// Preparation and marking in one pass, for the load paths: the marking works on the fresh
// records in place, which is the same as marking copies nobody else holds.
NormalizedChannels prepare_and_mark_loaded_channels(JsonList values);

} // namespace queldrax
