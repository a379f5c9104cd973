// DASH manifests: the reader ends on any input with a manifest or a reason, and what it gives
// holds together; a check whose first answer is the input ends within its bounds.
#include "dash_manifest.h"
#include "fuzz_check.h"
#include "stream_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace queldrax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    const DashRead read =
        read_dash_manifest(input, QUrl(QStringLiteral("http://h.test/live/manifest.mpd")), now);
    FUZZ_CHECK(read.manifest.has_value() == read.error.isEmpty());
    if (read.manifest) {
        FUZZ_CHECK(read.manifest->representation_count ==
                   static_cast<int>(read.manifest->representations.size()));
        for (const DashRepresentation& representation : read.manifest->representations) {
            FUZZ_CHECK(representation.media.has_value());
            if (representation.media->range)
                FUZZ_CHECK(representation.media->range->first <= representation.media->range->second);
        }
    }
    (void)is_dash_manifest(input);

    // The input as the link's whole answer, then every later request refused.
    StreamCheck check{QUrl(QStringLiteral("http://h.test/live/manifest.mpd"))};
    check.set_now(now);
    bool first = true;
    int requests = 0;
    while (const auto request = check.next()) {
        FUZZ_CHECK(++requests <= StreamCheck::LINK_REQUESTS);
        StreamCheck::Answer answer;
        if (first) {
            answer.status = 200;
            answer.url = request->url;
            const auto most = static_cast<std::size_t>(request->max_bytes);
            answer.body = QByteArray(input.data(), static_cast<qsizetype>(std::min(most, input.size())));
            answer.complete = input.size() <= most;
            first = answer.complete;
        } else {
            answer.failure = QStringLiteral("connection refused");
        }
        check.answer(answer);
    }
    FUZZ_CHECK(check.done());
    FUZZ_CHECK(check.bytes_read() <= StreamCheck::LINK_BYTES);
    return 0;
}
