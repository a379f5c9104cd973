#pragma once

#include "channel.h"
#include "io/file_writer.h"
#include "playlist_header.h"

#include <string>

namespace queldrax {

// The M3U playlist text, LF line ends, ending with one LF: the header line with the header's
// attributes and lines, when there is one, then one entry per record with a link. Every field is
// kept on its line, so a record never writes more than its own entry.
std::string export_channels_to_m3u(const ChannelList& records, const PlaylistHeader* header = nullptr);
inline std::string export_channels_to_m3u(const ChannelList& records, const OptionalHeader& header) {
    return export_channels_to_m3u(records, header ? &*header : nullptr);
}
// The same text in pieces of about a megabyte: a large list is never held whole as text.
void write_channels_m3u(const ChannelList& records, const PlaylistHeader* header, const ChunkSink& sink);
inline void write_channels_m3u(const ChannelList& records, const OptionalHeader& header,
                               const ChunkSink& sink) {
    write_channels_m3u(records, header ? &*header : nullptr, sink);
}

struct RowCopies {
    ChannelList rows;
    int skipped = 0; // elements that were not objects
};

// Copies of the object elements, the check flag removed unless asked to keep it.
RowCopies build_clean_row_exports(const JsonList& values, bool strip_checked = true);
RowCopies build_clean_row_exports(const ChannelList& records, bool strip_checked = true);

// The stripped copies whose link an outside player can open.
RowCopies build_external_row_exports(const JsonList& values);
RowCopies build_external_row_exports(const ChannelList& records);

} // namespace queldrax
