#pragma once

#include "channel.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace queldrax {

// What media bytes really hold, read by FFmpeg's demuxers and decoders from memory alone: the
// bytes a check fetched (an initialization section and a segment, or a stream's first bytes).
// Only container demuxers run (MPEG-TS, MP4, Matroska/WebM, FLV and the raw audio ones), no
// protocol is open to them and every attempt to open another resource is refused, so FFmpeg
// never connects anywhere; its log goes nowhere.
struct MediaFacts {
    Json video;         // {"codec", "profile", "width", "height", "fps"}, or null
    Json audio;         // {"codec", "channels", "rate"}, or null
    QString problem;    // why the bytes could not be read: "encrypted", "audio only", "not readable: …"
    bool black = false; // the first decoded key frame's picture is flat
};
MediaFacts read_media_facts(const QByteArray& initialization, const QByteArray& media);

// The facts of many streams, read on a small pool of threads of its own: at most `queue` wait;
// `read` is called from one of those threads with each result.
class MediaReaderPool {
public:
    static MediaReaderPool& shared();
    // Starts reading; false when the queue is full (the caller tries again later).
    bool submit(QByteArray initialization, QByteArray media, std::function<void(MediaFacts)> read);

private:
    MediaReaderPool();
    struct Impl;
    Impl* impl;
};

} // namespace queldrax
