// Parses a hostile HLS media playlist of the largest size a check reads (one long key address and
// many one-letter segment lines) and prints the parse time and the memory the parse added at its
// peak, beside the playlist's own size. One key size a run, since the peak only grows:
//   hls_bench [KEY_KIB]      (default: 16)
#include "stream_check.h"

#include "peak_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

using namespace queldrax;

namespace {

std::string hostile_playlist(std::size_t key_bytes) {
    std::string list =
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/" + std::string(key_bytes, 'k') + "\"\n";
    while (list.size() + 2 <= static_cast<std::size_t>(StreamCheck::PLAYLIST_BYTES))
        list += "s\n";
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const std::size_t key_bytes = arguments.value(0, QStringLiteral("16")).toULongLong() * 1024;
    const std::string list = hostile_playlist(key_bytes);
    const double before = peak_mb();
    QElapsedTimer timer;
    timer.start();
    const HlsPlaylist parsed = parse_hls_playlist(list);
    const double parse_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double added = peak_mb() - before;
    std::printf("key %zu KiB: playlist %.0f KiB, %zu segments, parsed in %.1f ms, peak +%.1f MB\n",
                key_bytes / 1024, static_cast<double>(list.size()) / 1024.0, parsed.segments.size(), parse_ms,
                added);
    return 0;
}
