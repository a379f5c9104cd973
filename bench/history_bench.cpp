// The verdicts' history at scale, in a temporary folder (or FILE):
//   history_bench [--links N] [--runs R] [--rows M] [--year] [--file FILE]
// 1. records R runs of N links (R x N checks) in batches of 1,000, as a verification hands them
//    over, and tells how long the writer took and the longest a hand-over kept the caller;
// 2. reads the summaries of the N links, one look-up for all;
// 3. fills the grid's history columns for M rows (the workset is the N links over and over) the
//    way the window does, and tells the longest the window's thread was held meanwhile;
// --year: instead, a year of nightly stream-depth checks of 20,000 links, and the file's size.
#include "bench_support.h"
#include "peak_memory.h"

#include "history/history_recorder.h"
#include "window/history_holder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace queldrax;

namespace {

constexpr qint64 START = 1767225600; // 2026-01-01

QString link_of(int i) {
    return QStringLiteral("http://host%1.example:8080/live/user/pass/%2.ts").arg(i % 97).arg(i);
}

// Records `runs` runs of `links` links; gives the seconds the writer took in all.
double record(HistoryRecorder& recorder, int links, int runs, VerifyDepth depth, bool facts, bool quiet) {
    Json stream = Json::object();
    stream["container"] = "MPEG-TS";
    stream["video"] = "H.264 1920x1080";
    QElapsedTimer clock;
    clock.start();
    qint64 longest_handover_us = 0;
    for (int run = 0; run < runs; ++run) {
        const qint64 at = START + qint64(run) * 86400;
        recorder.begin_run(at, depth, QStringLiteral("http://provider.example/get.php?password=x"), links);
        std::vector<HistoryCheck> batch;
        batch.reserve(1000);
        for (int i = 0; i < links; ++i) {
            const bool works = (i + run) % 10 != 0;
            batch.push_back({link_of(i), at + i / 100, works ? Status::Working : Status::Dead,
                             works ? QStringLiteral("HTTP 200, 0.12 s") : QStringLiteral("HTTP 404"), depth,
                             120, works && facts ? stream : Json()});
            if (batch.size() == 1000 || i + 1 == links) {
                QElapsedTimer handover;
                handover.start();
                recorder.add_checks(std::move(batch));
                longest_handover_us = std::max(longest_handover_us, handover.nsecsElapsed() / 1000);
                batch = {};
                batch.reserve(1000);
            }
        }
        recorder.end_run(at + links / 100 + 1);
        if (!quiet)
            std::fprintf(stderr, "run %d of %d recorded at %.1f s\n", run + 1, runs,
                         clock.elapsed() / 1000.0);
    }
    if (const std::optional<HistoryProblem> problem = recorder.take_problem())
        std::fprintf(stderr, "%s\n", qPrintable(problem->message()));
    std::fprintf(stderr, "longest hand-over of a batch: %lld us\n",
                 static_cast<long long>(longest_handover_us));
    return static_cast<double>(clock.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int links = 100'000;
    int runs = 10;
    int rows = 1'000'000;
    bool year = false;
    QString file;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == QStringLiteral("--links") && has_value)
            links = arguments[++i].toInt();
        else if (argument == QStringLiteral("--runs") && has_value)
            runs = arguments[++i].toInt();
        else if (argument == QStringLiteral("--rows") && has_value)
            rows = arguments[++i].toInt();
        else if (argument == QStringLiteral("--file") && has_value)
            file = arguments[++i];
        else if (argument == QStringLiteral("--year"))
            year = true;
        else {
            std::fprintf(stderr,
                         "usage: history_bench [--links N] [--runs R] [--rows M] [--year] [--file FILE]\n");
            return 2;
        }
    }
    QTemporaryDir folder;
    if (file.isEmpty())
        file = folder.filePath(QStringLiteral("history.sqlite"));

    if (year) {
        HistoryRecorder recorder(file);
        const double seconds = record(recorder, 20'000, 365, VerifyDepth::Stream, true, false);
        recorder.finish(-1);
        const qint64 bytes = QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
        std::printf("year of nightly stream checks of 20,000 links: %.1f s, %.1f MB on disk\n", seconds,
                    static_cast<double>(bytes) / 1e6);
        return 0;
    }

    {
        HistoryRecorder recorder(file);
        const double seconds = record(recorder, links, runs, VerifyDepth::Link, false, true);
        recorder.finish(-1);
        std::printf("recorded %d checks (%d runs of %d links): %.2f s, %.0f checks/s\n", links * runs, runs,
                    links, seconds, static_cast<double>(links) * runs / seconds);
    }
    {
        const auto store = HistoryStore::open(file);
        std::vector<QByteArray> digests;
        digests.reserve(static_cast<std::size_t>(links));
        for (int i = 0; i < links; ++i)
            digests.push_back(store->key().digest(link_of(i)));
        QElapsedTimer clock;
        clock.start();
        const QHash<QByteArray, LinkSummary> found = store->summaries(START + qint64(runs) * 86400, digests);
        std::printf("summaries of %d links: %lld ms (%lld found)\n", links,
                    static_cast<long long>(clock.elapsed()), static_cast<long long>(found.size()));
    }
    {
        ChannelList records;
        records.reserve(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            Json row = Json::object();
            row["name"] = "Channel " + std::to_string(i);
            row["url"] = to_std(link_of(i % links));
            records.push_back(std::make_shared<Channel>(std::move(row)));
        }
        QTemporaryDir config;
        QSettings settings(config.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat);
        HistoryHolder holder(settings);
        holder.set_file(file);
        holder.clock = [runs] { return START + qint64(runs) * 86400; };
        // The window's thread: the longest gap between two ticks of a 1 ms timer while the
        // columns are filled.
        QElapsedTimer clock;
        QElapsedTimer since_tick;
        qint64 longest_gap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest_gap = std::max(longest_gap, since_tick.elapsed());
            since_tick.restart();
        });
        bool done = false;
        QObject::connect(&holder, &HistoryHolder::summaries_changed, [&] {
            done = true;
            QApplication::quit();
        });
        QTimer::singleShot(0, [&] {
            clock.start();
            since_tick.start();
            ticker.start();
            holder.refresh(records);
        });
        QApplication::exec();
        ticker.stop();
        std::size_t known = 0;
        for (const ChannelPtr& record : records)
            known += holder.summary_of(*record) ? 1 : 0;
        std::printf("history columns for %d rows: ready after %lld ms, window thread held at most %lld ms, "
                    "%zu rows known; peak %.0f MB\n",
                    rows, static_cast<long long>(clock.elapsed()), static_cast<long long>(longest_gap), known,
                    peak_mb());
        Q_UNUSED(done);
    }
    return 0;
}
