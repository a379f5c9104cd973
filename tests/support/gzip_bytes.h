/*
 * Compresses test data in memory with zlib, in one pass and into one buffer.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace queldrax::testing {

// The bytes gzip-compressed, as guide files are served.
inline QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    // 15 is the largest window; adding 16 asks for a gzip wrapper instead of zlib's.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Worst-case size, so the one Z_FINISH call can write everything.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace queldrax::testing
