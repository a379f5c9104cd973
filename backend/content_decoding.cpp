/*
 * Inflates a gzip or deflate body with zlib until the stream ends, the input runs out or the
 * output reaches its bound. decode_content() reads the encoding name without regard to case or
 * outer blanks and picks the window bits. inflate_bounded() then does the work with a zlib stream
 * of its own for each call, so nothing is shared between calls.
 */
#include "content_decoding.h"

#include "text_rules.h"

#include <zlib.h>

#include <algorithm>

namespace queldrax {

namespace {

// Inflates with the given window bits (15 + 32: a zlib or gzip header; -15: raw deflate).
std::optional<DecodedBody> inflate_bounded(std::string_view body, int window_bits, qint64 max_bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK)
        return std::nullopt;
    DecodedBody decoded;
    constexpr qsizetype PIECE = 64 * 1024;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(body.size(), UINT32_MAX));
    bool failed = false;
    while (decoded.bytes.size() < max_bytes) {
        // The last piece shrinks to what the bound leaves: with max_bytes 100000 the pieces are
        // 65536 and then at most 34464 bytes.
        const qsizetype room = std::min<qint64>(PIECE, max_bytes - decoded.bytes.size());
        const qsizetype before = decoded.bytes.size();
        decoded.bytes.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(decoded.bytes.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        decoded.bytes.resize(before + (room - static_cast<qsizetype>(stream.avail_out)));
        if (result == Z_STREAM_END) {
            decoded.complete = true;
            break;
        }
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break; // the input ended (a body cut at its bound): what came out stands
        if (result != Z_OK) {
            // Damage after some output keeps that output, with `complete` false. Damage before the
            // first byte gives nothing, which is what lets decode_content() try raw deflate next.
            failed = decoded.bytes.isEmpty();
            break;
        }
    }
    inflateEnd(&stream);
    if (failed)
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<DecodedBody> decode_content(std::string_view body, std::string_view encoding,
                                          qint64 max_bytes) {
    const std::string name = lower_text(trim_text(encoding));
    if (name == "gzip" || name == "x-gzip")
        return inflate_bounded(body, 15 + 16, max_bytes);
    if (name == "deflate") {
        if (std::optional<DecodedBody> wrapped = inflate_bounded(body, 15, max_bytes))
            return wrapped;
        return inflate_bounded(body, -15, max_bytes);
    }
    return std::nullopt;
}

} // namespace queldrax
