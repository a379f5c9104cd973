// A provider account read into rows, against the loopback stand-in of an Xtream Codes server:
//   provider_bench [--live N] [--films N] [--series N] [--check-seconds S]
// (50,000, 100,000 and 5,000 by default, 100 categories of each kind) prints the time of fetching
// the account's answers with the program's client and reading nothing, the time of the import
// (the same answers into rows, series not expanded) and what it costs beyond the fetching, and
// the memory the rows hold against the same rows read from an M3U file (as the records count it);
// then the time of expanding every series (ten episodes each) at two connections, and the links
// a check of the account's live rows reaches a minute at limits 1 and 2 with the default pause,
// each run for S seconds (30 by default), with the most connections the stand-in saw at once.
#include "bench_support.h"
#include "io/load_normalization.h"
#include "io/playlist_writer.h"
#include "provider/provider_import.h"
#include "verify/probe_engine.h"
#include "xtream_stand_in.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::XtreamStandIn;

namespace {

Json category_list(int count, const char* prefix) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        Json category = Json::object();
        category["category_id"] = std::to_string(i + 1);
        category["category_name"] = std::string(prefix) + " " + std::to_string(i + 1);
        category["parent_id"] = 0;
        list.push_back(std::move(category));
    }
    return list;
}

Json stream_list(int count, const char* kind) {
    Json list = Json::array();
    const bool live = std::string(kind) == "live";
    const bool series = std::string(kind) == "series";
    for (int i = 0; i < count; ++i) {
        Json stream = Json::object();
        stream["num"] = i + 1;
        stream["name"] = std::string(live     ? "Channel "
                                     : series ? "Show "
                                              : "Film ") +
                         std::to_string(i + 1) + " HD";
        stream[series ? "series_id" : "stream_id"] = std::to_string(100000 + i);
        stream[series ? "cover" : "stream_icon"] = "http://logos.example/" + std::to_string(i) + ".png";
        stream["category_id"] = std::to_string(i % 100 + 1);
        if (live) {
            stream["epg_channel_id"] = i % 3 == 0 ? Json() : Json("ch" + std::to_string(i) + ".example");
            stream["tv_archive"] = i % 10 == 0 ? 1 : 0;
            stream["tv_archive_duration"] = i % 10 == 0 ? "3" : "0";
            stream["direct_source"] = "";
        } else if (!series) {
            stream["container_extension"] = "mkv";
            stream["rating"] = "7.1";
            stream["added"] = "1700000000";
        }
        list.push_back(std::move(stream));
    }
    return list;
}

// Runs `work(done)` until it calls done.
void wait(const std::function<void(const std::function<void()>&)>& work) {
    QEventLoop loop;
    bool finished = false;
    work([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    isolate_bench_environment();
    QCoreApplication app(argc, argv);
    int live = 50000;
    int films = 100000;
    int series = 5000;
    int check_seconds = 30;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const int value = arguments[i + 1].toInt();
        if (arguments[i] == QStringLiteral("--live"))
            live = value;
        else if (arguments[i] == QStringLiteral("--films"))
            films = value;
        else if (arguments[i] == QStringLiteral("--series"))
            series = value;
        else if (arguments[i] == QStringLiteral("--check-seconds"))
            check_seconds = value;
    }
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.answers["get_live_categories"] = category_list(100, "Live");
    stand_in.answers["get_vod_categories"] = category_list(100, "Films");
    stand_in.answers["get_series_categories"] = category_list(100, "Series");
    stand_in.answers["get_live_streams"] = stream_list(live, "live");
    stand_in.answers["get_vod_streams"] = stream_list(films, "vod");
    stand_in.answers["get_series"] = stream_list(series, "series");
    ProviderAddress address = *parse_provider_address(stand_in.address());
    address.user = QStringLiteral("viewer");
    address.password = QStringLiteral("Hunter2");

    // The same answers fetched and read as JSON, nothing built from them.
    QElapsedTimer clock;
    clock.start();
    {
        XtreamClient client(address, "Bench/1");
        for (const char* action : {"", "get_live_categories", "get_live_streams", "get_series_categories",
                                   "get_series", "get_vod_categories", "get_vod_streams"})
            wait([&](const std::function<void()>& done) {
                client.fetch(QString::fromLatin1(action), {}, [&done](Json, QString error) {
                    if (!error.isEmpty())
                        std::fprintf(stderr, "%s\n", qPrintable(error));
                    done();
                });
            });
    }
    const qint64 fetch_ms = clock.elapsed();

    const double before_mb = resident_mb();
    clock.restart();
    ProviderChoice choice;
    choice.kinds = {ProviderKind::Live, ProviderKind::Films, ProviderKind::Series};
    choice.expand_series = false;
    ChannelList rows;
    wait([&](const std::function<void()>& done) {
        auto* import = new ProviderImport(address, "Bench/1", choice);
        QObject::connect(import, &ProviderImport::finished, [&, import](const QString& error) {
            if (!error.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(error));
            rows = import->take_rows();
            import->deleteLater();
            done();
        });
        import->start();
    });
    const qint64 import_ms = clock.elapsed();
    const double import_mb = resident_mb() - before_mb;

    // The same rows from an M3U file.
    QTemporaryDir folder;
    const QString m3u = folder.filePath(QStringLiteral("account.m3u"));
    {
        QFile file(m3u);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const std::string text = export_channels_to_m3u(rows, nullptr);
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    const std::size_t imported = rows.size();
    const double imported_bytes_mb = static_cast<double>(estimate_records_bytes(rows)) / (1024.0 * 1024.0);
    NormalizedLoad loaded = read_and_prepare_channels(m3u);
    const double m3u_bytes_mb =
        static_cast<double>(estimate_records_bytes(loaded.records)) / (1024.0 * 1024.0);
    std::printf(
        "%d live, %d films, %d series: fetching the answers %lld ms; the import %lld ms (%lld ms beyond "
        "fetching), %zu rows\n",
        live, films, series, static_cast<long long>(fetch_ms), static_cast<long long>(import_ms),
        static_cast<long long>(import_ms - fetch_ms), imported);
    std::printf(
        "memory: the import grew the process by %.0f MB; its rows hold %.0f MB, the same rows read from an "
        "M3U %.0f MB (%zu rows; ratio %.2f)\n",
        import_mb, imported_bytes_mb, m3u_bytes_mb, loaded.records.size(),
        m3u_bytes_mb > 0 ? imported_bytes_mb / m3u_bytes_mb : 0.0);

    // Every series into its episodes, two requests at once.
    stand_in.user_info["max_connections"] = "2";
    for (int i = 0; i < series; ++i) {
        Json episodes = Json::array();
        for (int e = 1; e <= 10; ++e)
            episodes.push_back({{"id", std::to_string(500000 + i * 10 + e)},
                                {"episode_num", e},
                                {"title", "Part " + std::to_string(e)},
                                {"container_extension", "mkv"}});
        stand_in.series_info[std::to_string(100000 + i)] = Json{{"episodes", Json{{"1", episodes}}}};
    }
    choice.kinds = {ProviderKind::Series};
    choice.expand_series = true;
    clock.restart();
    std::size_t episodes_read = 0;
    wait([&](const std::function<void()>& done) {
        auto* import = new ProviderImport(address, "Bench/1", choice);
        QObject::connect(import, &ProviderImport::finished, [&, import](const QString& error) {
            if (!error.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(error));
            episodes_read = import->take_rows().size();
            import->deleteLater();
            done();
        });
        import->start();
    });
    std::printf("expanding %d series at 2 connections: %lld ms, %zu episode rows\n", series,
                static_cast<long long>(clock.elapsed()), episodes_read);

    // A check of the account's live rows at its limit, with the window's default pause.
    std::vector<ProbeTarget> targets;
    for (const ChannelPtr& record : rows)
        if (record->text("xtream_type") == "live") {
            ProbeTarget target;
            target.link = QString::fromStdString(record->text("url"));
            targets.push_back(target);
        }
    stand_in.stream_hold_ms = 60000; // a stream goes on until the client closes it
    for (const int limit : {1, 2}) {
        stand_in.user_info["max_connections"] = std::to_string(limit);
        ProbeOptions options;
        options.accounts.push_back(account_connections(address, limit, 2000, "Bench/1"));
        auto cancel = std::make_shared<std::atomic_bool>(false);
        QTimer::singleShot(check_seconds * 1000, [cancel] { cancel->store(true); });
        std::size_t checked = 0;
        std::size_t working = 0;
        const int peak_before = stand_in.peak_streams();
        clock.restart();
        ProbeEngine engine(options, 16, 4);
        engine.run(
            targets, {},
            [&](std::size_t, ProbeVerdict verdict) {
                ++checked;
                working += verdict.status == Status::Working ? 1 : 0;
            },
            cancel.get());
        const double minutes = static_cast<double>(clock.elapsed()) / 60000.0;
        std::printf("check at limit %d (2 s pause): %.1f links a minute (%zu in %.0f s, %zu working); the "
                    "stand-in's peak %d connection(s), %d refused\n",
                    limit, static_cast<double>(checked) / minutes, checked, minutes * 60.0, working,
                    std::max(peak_before, stand_in.peak_streams()), stand_in.refused_streams());
    }
    return 0;
}
