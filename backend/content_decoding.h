#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

namespace queldrax {

// A body sent with "Content-Encoding: gzip" or "deflate" (zlib-wrapped, or raw as some servers
// send it), decoded to at most `max_bytes`: decoded bytes are what count, so a bomb stops at the
// bound. `complete`: the whole compressed stream was decoded within it. Nothing for another
// encoding, or for data that is not of the one named.
struct DecodedBody {
    QByteArray bytes;
    bool complete = false;
};
std::optional<DecodedBody> decode_content(std::string_view body, std::string_view encoding, qint64 max_bytes);

} // namespace queldrax
