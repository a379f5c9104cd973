// Times translation against a loopback service that answers in 5 ms: translate_bench [ROWS] [DISTINCT].
// Translates the names of ROWS records (default 10,000) holding DISTINCT different names (default
// 500) and prints the requests made and the wall time; then the time the GUI thread spends applying
// the results of a task over 100,000 records.
#include "bench_support.h"
#include "loopback_server.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>

using namespace queldrax;

namespace {

ChannelList make_rows(int count, int distinct) {
    ChannelList rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Json object = Json::object();
        object["name"] = "Canal Noticias " + std::to_string(i % distinct);
        object["url"] = "http://bench.test/" + std::to_string(i);
        object["group"] = "Noticias";
        object["status"] = "Working";
        rows.push_back(Channel::create(std::move(object)));
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    isolate_bench_environment();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int distinct = argc > 2 ? std::atoi(argv[2]) : 500;
    if (count <= 0 || distinct <= 0) {
        std::fprintf(stderr, "usage: translate_bench [ROWS] [DISTINCT]\n");
        return 2;
    }
    testing::LoopbackServer service;
    service.set_translation_delay(5);
    MainWindow window;
    window.set_dialogs(std::make_unique<BenchDialogs>());
    window.translation_options.service_url = service.url(QString());
    window.translation_target = QStringLiteral("en");
    window.model->set_channels({}, make_rows(count, distinct));
    window.refresh_view_state();

    QElapsedTimer timer;
    timer.start();
    window.translate_all_names();
    while (window.translate_busy)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("translated %d rows with %d distinct names: %d requests in %.3f s\n", count, distinct,
                service.requests_starting(QStringLiteral("GET /translate_a/single")), seconds(timer));

    // Applying the results of a task over 100,000 records, as the finished signal does.
    window.model->set_channels({}, make_rows(100000, distinct));
    window.refresh_view_state();
    auto results = std::make_shared<TranslateResults>();
    results->reserve(window.model->channels().size());
    for (const ChannelPtr& record : window.model->channels()) {
        const QString source = to_qstring(record->text("name"));
        results->push_back({record, QStringLiteral("name"), source, QStringLiteral("en:") + source});
    }
    window.translate_busy = true;
    timer.restart();
    window.finish_translate_task(results, QStringLiteral("name"), QStringLiteral("Bench Names"),
                                 QStringLiteral("en"));
    settle();
    std::printf("applying 100000 results on the GUI thread: %.3f s\n", seconds(timer));
    QThreadPool::globalInstance()->waitForDone();
    // The window is not closed: its close handler would write settings.
    return 0;
}
