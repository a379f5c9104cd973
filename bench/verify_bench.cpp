// Runs the real verification task over every record of a playlist (no window) and prints one
// "url<TAB>verdict" line per record on standard output, the wall time and rate on standard error.
//   verify_bench [--parallel G] [--per-host H] [--details] PLAYLIST
// G and H default to the program's own defaults (16 and 4); --details adds the reason as a
// third column.
#include "io/load_normalization.h"
#include "verify/verify_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>

using namespace queldrax;

// Exit status is 0 once the task has finished, whatever the verdicts, 1 when loading the playlist
// or the task itself gives an error, and 2 for unusable arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    VerifyConcurrency concurrency;
    bool details = false;
    VerifyDepth depth = VerifyDepth::Link;
    QString playlist;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool usable = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option that needs a value is matched only if another argument follows it. With
        // --parallel as the last argument the chain falls through to its last branch, and the
        // usage text is printed.
        if ((argument == QStringLiteral("--parallel") || argument == QStringLiteral("--per-host")) &&
            i + 1 < arguments.size()) {
            bool whole = false;
            // The ++i consumes the value, so the loop does not take it for the playlist. A bad
            // value such as 65 is still stored, but main then returns before concurrency is used.
            const int value = arguments[++i].toInt(&whole);
            usable = usable && whole && value >= 1 && value <= 64;
            (argument == QStringLiteral("--parallel") ? concurrency.parallel : concurrency.per_host) = value;
        } else if (argument == QStringLiteral("--details")) {
            details = true;
        } else if (argument == QStringLiteral("--depth") && i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            usable = usable && (value == QStringLiteral("link") || value == QStringLiteral("stream"));
            depth = value == QStringLiteral("stream") ? VerifyDepth::Stream : VerifyDepth::Link;
        } else if (playlist.isEmpty() && !argument.startsWith(QStringLiteral("--"))) {
            // Only one playlist is taken: a second plain argument finds this already set and ends
            // in the branch that makes the call unusable.
            playlist = argument;
        } else {
            usable = false;
        }
    }
    if (!usable || playlist.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: verify_bench [--parallel G] [--per-host H] [--depth link|stream] [--details] PLAYLIST\n");
        return 2;
    }
    NormalizedLoad loaded = read_and_prepare_channels(playlist);
    if (!loaded.error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error.message));
        return 1;
    }
    const ChannelList& records = loaded.records;
    ProbeOptions options;
    options.depth = depth;
    QElapsedTimer timer;
    timer.start();
    auto* signal_object = new VerifyWorkerSignals;
    int status = 0;
    // With app as the context, the lambda runs on the main thread inside exec(), although the
    // worker runs on a pool thread. The locals it captures therefore need no lock.
    QObject::connect(signal_object, &VerifyWorkerSignals::finished, &app,
                     [&](const std::shared_ptr<VerifyResults>& results, const QString&) {
                         for (const VerifyResult& result : *results) {
                             // A result holds its record weakly, so the lock can give null. The
                             // line is then printed with an empty link, which keeps one line per
                             // result.
                             const ChannelPtr record = result.record.lock();
                             std::printf("%s\t%s", record ? record->text("url").c_str() : "",
                                         qPrintable(to_qstring(status_text(result.verdict))));
                             if (details)
                                 std::printf("\t%s", result.detail.toUtf8().constData());
                             std::printf("\n");
                         }
                         QCoreApplication::quit();
                     });
    QObject::connect(signal_object, &VerifyWorkerSignals::error, &app,
                     [&](const QString& message, const QString&) {
                         std::fprintf(stderr, "verification failed: %s\n", qPrintable(message));
                         // quit() makes exec() return 0, so the failure leaves the lambda through
                         // status instead.
                         status = 1;
                         QCoreApplication::quit();
                     });
    QThreadPool::globalInstance()->start(
        new VerifyWorker(records, QStringLiteral("Visible"), signal_object, options, concurrency));
    QCoreApplication::exec();
    // Read after exec() has returned, so the time includes printing the verdicts. 2000 links in 40
    // s give 50.0 links/s.
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%zu links, parallel %d, per host %d, wall time %.2f s, %.1f links/s\n",
                 records.size(), concurrency.parallel, concurrency.per_host, seconds,
                 records.size() / seconds);
    return status;
}
