// HLS playlists and the stream check of one link: the playlist parse holds what it read, and a
// check whose every answer comes from the fuzzer's bytes ends within its bounds with a reason.
#include "fuzz_check.h"
#include "stream_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace queldrax;

namespace {

// The input as answers: each starts with a byte for its status and how it ends, and a length.
class Answers {
public:
    explicit Answers(std::string_view input) : rest(input) {}

    StreamCheck::Answer next(const StreamCheck::Request& request) {
        StreamCheck::Answer answer;
        if (rest.size() < 3) {
            answer.failure = QStringLiteral("connection refused");
            return answer;
        }
        const auto kind = static_cast<unsigned char>(rest[0]);
        const std::size_t length =
            (std::size_t(static_cast<unsigned char>(rest[1])) << 8) | static_cast<unsigned char>(rest[2]);
        rest.remove_prefix(3);
        const std::string_view body = rest.substr(0, length);
        rest.remove_prefix(body.size());
        static constexpr int STATUSES[] = {200, 206, 404, 403, 500, 302};
        if (kind % 8 == 7) {
            answer.failure = QStringLiteral("time-out waiting for data");
            return answer;
        }
        answer.status = STATUSES[kind % 6];
        // Some answers come from elsewhere, as a redirect leaves them.
        answer.url = (kind & 0x40) ? QUrl(QStringLiteral("http://other.test/dir/list.m3u8")) : request.url;
        const auto most = static_cast<std::size_t>(request.max_bytes);
        answer.body = QByteArray(body.data(), static_cast<qsizetype>(std::min(most, body.size())));
        answer.complete = body.size() <= most && !(kind & 0x80);
        return answer;
    }

private:
    std::string_view rest;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const HlsPlaylist playlist = parse_hls_playlist(input);
    for (const HlsSegment& segment : playlist.segments) {
        FUZZ_CHECK(std::size_t(segment.uri_at) + segment.uri_size <= playlist.texts.size());
        FUZZ_CHECK(!playlist.uri(segment).empty());
        FUZZ_CHECK(segment.key < static_cast<std::int32_t>(playlist.keys.size()));
        FUZZ_CHECK(segment.range < static_cast<std::int32_t>(playlist.ranges.size()));
        FUZZ_CHECK(segment.key < 0 || segment.encrypted);
    }
    FUZZ_CHECK(playlist.texts.size() <= input.size());
    FUZZ_CHECK(variants_to_try(playlist).size() <= 3);

    Answers answers(input);
    StreamCheck check{QUrl(QStringLiteral("http://h.test/live/index.m3u8"))};
    int requests = 0;
    while (const auto request = check.next()) {
        FUZZ_CHECK(++requests <= StreamCheck::LINK_REQUESTS);
        FUZZ_CHECK(request->max_bytes > 0 && request->max_bytes <= StreamCheck::PLAYLIST_BYTES);
        check.answer(answers.next(*request));
    }
    FUZZ_CHECK(check.done());
    FUZZ_CHECK(check.bytes_read() <= StreamCheck::LINK_BYTES);
    const StreamCheck::Outcome& outcome = check.result();
    if (outcome.unknown)
        FUZZ_CHECK(!outcome.plays && !outcome.reason.isEmpty());
    else
        FUZZ_CHECK(
            outcome.reason.startsWith(outcome.plays ? QStringLiteral("plays: ") : QStringLiteral("dead: ")));
    FUZZ_CHECK(outcome.plays == outcome.stream_info.is_object());
    if (outcome.plays)
        FUZZ_CHECK(!stream_info_text(outcome.stream_info).empty());
    return 0;
}
