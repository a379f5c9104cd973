// Reads and prepares one playlist file the way a load does, and prints entries, time and peak memory.
#include "io/load_normalization.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace queldrax;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_bench FILE\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const NormalizedLoad normalized = read_and_prepare_channels(QString::fromLocal8Bit(argv[1]));
    if (!normalized.error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(normalized.error.message));
        return 1;
    }
    const qint64 total_ms = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("entries %zu skipped %d flagged %d\n", normalized.records.size(), normalized.skipped,
                normalized.flagged);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    // User time is the parsing; system time is mostly the kernel clearing fresh pages.
    std::printf("user %.3f s, system %.3f s\n", seconds(usage.ru_utime), seconds(usage.ru_stime));
    std::printf("read+prepare+mark %.3f s, peak memory %.1f MB\n", total_ms / 1000.0,
                usage.ru_maxrss / 1024.0);
    return 0;
}
