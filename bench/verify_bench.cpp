// Runs the real verification task over every record of a playlist (no window) and prints one
// "url<TAB>verdict" line per record on standard output, the wall time on standard error.
#include "load_normalization.h"
#include "verify_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>

using namespace queldrax;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: verify_bench PLAYLIST\n");
        return 2;
    }
    NormalizedLoad loaded = read_and_prepare_channels(QString::fromLocal8Bit(argv[1]));
    if (!loaded.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error));
        return 1;
    }
    const ChannelList& records = loaded.records;
    QElapsedTimer timer;
    timer.start();
    auto* signal_object = new VerifyWorkerSignals;
    int status = 0;
    QObject::connect(signal_object, &VerifyWorkerSignals::finished, &app,
                     [&](const std::shared_ptr<VerifyResults>& results, const QString&) {
                         for (const VerifyResult& result : *results) {
                             const ChannelPtr record = result.record.lock();
                             std::printf("%s\t%s\n", record ? record->text("url").c_str() : "",
                                         qPrintable(result.verdict));
                         }
                         QCoreApplication::quit();
                     });
    QObject::connect(signal_object, &VerifyWorkerSignals::error, &app,
                     [&](const QString& message, const QString&) {
                         std::fprintf(stderr, "verification failed: %s\n", qPrintable(message));
                         status = 1;
                         QCoreApplication::quit();
                     });
    QThreadPool::globalInstance()->start(new VerifyWorker(records, QStringLiteral("Visible"), signal_object));
    QCoreApplication::exec();
    std::fprintf(stderr, "%zu links, wall time %.2f s\n", records.size(), timer.nsecsElapsed() / 1e9);
    return status;
}
