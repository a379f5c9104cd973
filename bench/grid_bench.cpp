// Builds the window offscreen, loads a playlist through load_file, and times what a user waits
// for with a big list: the load until the grid is shown, search keystrokes (unsorted, sorted by
// Name, and right after a check-box click), check commands, single-row commands that take the
// undo snapshot, refreshing the view, and sorting by a column. Every time includes the events
// the change queues (the grid repaints offscreen).
//   grid_bench [--json] [--load-only] PLAYLIST
// With --json the last line is one JSON object with the worst figure of each kind; --load-only
// ends after the load.
#include "bench_support.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace queldrax;

namespace {

std::map<std::string, double> worst; // milliseconds (peak_mb in MB)

double time_ms(const char* kind, const QString& label, const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    settle();
    const double ms = timer.nsecsElapsed() / 1e6;
    worst[kind] = std::max(worst[kind], ms);
    // The peak so far shows which step raises it.
    std::printf("%-22s %-44s %9.1f ms %7.0f MB peak\n", kind, qPrintable(label), ms, peak_resident_mb());
    std::fflush(stdout);
    return ms;
}

void type_word(MainWindow& window, const QString& word, const QString& when) {
    for (qsizetype length = 1; length <= word.size(); ++length)
        time_ms("keystroke_ms", QStringLiteral("\"%1\" %2").arg(word.left(length), when),
                [&] { window.search_edit->setText(word.left(length)); });
    window.search_edit->clear();
    settle();
}

// A click on the check box of a visible row, as the view makes it.
void click_check(MainWindow& window, int proxy_row) {
    const QModelIndex index = window.proxy->index(proxy_row, ChannelTableModel::CheckColumn);
    const bool checked = window.proxy->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
    window.proxy->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace

int main(int argc, char** argv) {
    isolate_bench_environment();
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool json = arguments.contains(QStringLiteral("--json"));
    const bool load_only = arguments.contains(QStringLiteral("--load-only"));
    QStringList files = arguments;
    files.removeAll(QStringLiteral("--json"));
    files.removeAll(QStringLiteral("--load-only"));
    if (files.size() != 1) {
        std::fprintf(stderr, "usage: grid_bench [--json] [--load-only] PLAYLIST\n");
        return 2;
    }
    MainWindow window;
    window.set_dialogs(std::make_unique<BenchDialogs>(files.first()));
    window.show();
    settle();

    time_ms("load_show_ms", QStringLiteral("Load File and show"), [&] { window.load_file(); });
    std::printf("rows %d\n", window.model->rowCount());
    if (load_only) {
        std::printf("resident %.1f MB, peak %.1f MB\n", resident_mb(), peak_resident_mb());
        std::fflush(stdout);
        std::_Exit(0);
    }

    const QString word = QStringLiteral("news");
    type_word(window, word, QStringLiteral("unsorted"));
    time_ms("first_sort_ms", QStringLiteral("sort by Name (first time)"),
            [&] { window.table->sortByColumn(ChannelTableModel::NameColumn, Qt::AscendingOrder); });
    type_word(window, word, QStringLiteral("sorted by Name"));
    time_ms("refresh_ms", QStringLiteral("refresh_view_state, sorted"),
            [&] { window.refresh_view_state(true); });

    // An undo snapshot alive from here on, as after any cleaning command.
    window.snapshot_current_workset();
    settle();
    time_ms("check_ms", QStringLiteral("check-box click, sorted"), [&] { click_check(window, 3); });
    type_word(window, word, QStringLiteral("after a check click, sorted"));
    window.table->selectRow(5);
    settle();
    time_ms("check_ms", QStringLiteral("Toggle Check, sorted"), [&] { window.toggle_selected_check(); });
    time_ms("check_ms", QStringLiteral("Invert Checks, sorted"), [&] { window.invert_checks(); });
    time_ms("single_row_command_ms", QStringLiteral("Set Dead on the current row, sorted"),
            [&] { window.mark_selected_status(Status::Dead); });
    time_ms("single_row_command_ms", QStringLiteral("Set Working on the current row, sorted"),
            [&] { window.mark_selected_status(Status::Working); });
    time_ms("refresh_ms", QStringLiteral("refresh_view_state, sorted, after commands"),
            [&] { window.refresh_view_state(true); });
    time_ms("first_sort_ms", QStringLiteral("sort by Domain (first time)"),
            [&] { window.table->sortByColumn(ChannelTableModel::DomainColumn, Qt::AscendingOrder); });
    time_ms("check_ms", QStringLiteral("check-box click, sorted by Domain"), [&] { click_check(window, 7); });
    type_word(window, word, QStringLiteral("after a check click, by Domain"));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    worst["peak_mb"] = usage.ru_maxrss / 1024.0;
    std::printf("peak memory %.1f MB\n", worst["peak_mb"]);
    if (json) {
        QJsonObject summary;
        for (const auto& [kind, value] : worst)
            summary.insert(QString::fromStdString(kind), std::round(value * 10) / 10);
        std::printf("%s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
    }
    std::fflush(stdout);
    // A million records are not worth freeing one by one on the way out.
    std::_Exit(0);
}
