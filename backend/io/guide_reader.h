#pragma once

#include "guide.h"
#include "io/playlist_reader.h"

#include <QIODevice>
#include <QString>

namespace queldrax {

struct GuideReadLimits {
    qint64 max_xml_bytes = qint64(4) << 30;   // decompressed
    qsizetype max_text = 4096;                // bytes of a title or description kept
    qsizetype max_token = qsizetype(1) << 20; // characters of one text that stop the guide
};

struct GuideReadCounts {
    std::size_t channels = 0;           // <channel> elements read
    std::size_t programmes = 0;         // programmes kept
    std::size_t past = 0;               // programmes that ended before the bound, left out
    std::size_t over = 0;               // programmes past the guide's limit, left out
    std::size_t skipped_attributes = 0; // attributes past the 64 an element keeps, left out
};

// Reads an XMLTV guide, plain or gzip-compressed (told by its first bytes), into `guide`, as a
// stream: channels with their display names and icon, programmes with their channel, times, title
// and first description. Programmes that end before `skip_before` (seconds since the epoch) are
// left out. A document that declares entities, malformed XML (the message names the line and
// column), a text longer than the limit, more XML than the limit, and compressed data that ends
// early are errors; what was read before the error is still in `guide` and is to be discarded.
// With a control, the bytes of the file read are its progress and a stop ends the read.
ReadError read_guide(QIODevice& device, const QString& name, Guide& guide, qint64 skip_before,
                     GuideReadCounts* counts = nullptr, ReadControl* control = nullptr,
                     const GuideReadLimits& limits = {});
ReadError read_guide_file(const QString& path, Guide& guide, qint64 skip_before,
                          GuideReadCounts* counts = nullptr, ReadControl* control = nullptr,
                          const GuideReadLimits& limits = {});

// The start of yesterday in the local time zone, for `now`: older programmes are not kept.
qint64 guide_skip_bound(const QDateTime& now);

} // namespace queldrax
