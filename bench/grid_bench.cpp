// Builds the window offscreen, loads a playlist through load_file, and times what a user waits
// for with a big list: the load until the grid is shown, search keystrokes (unsorted, sorted by
// Name, and right after a check-box click), check commands, single-row commands that take the
// undo snapshot, refreshing the view, sorting by a column, one more undo level, and verdicts
// applied in batches as a verification delivers them. Every time includes the events
// the change queues (the grid repaints offscreen).
//   grid_bench [--json] [--load-only] PLAYLIST
// With --json the last line is one JSON object with the worst figure of each kind; --load-only
// ends after the load.
#include "bench_support.h"
#include "window/main_window.h"

#include <QApplication>
#include <QComboBox>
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

    // One more undo level for a command that changes no rows: its time and what it holds.
    for (int level = 0; level < 3; ++level) {
        const std::size_t held_before = window.undo.held_bytes();
        const double resident_before = resident_mb();
        time_ms("undo_level_ms", QStringLiteral("one more undo level (no rows changed)"),
                [&] { window.snapshot_current_workset(); });
        const double held_mb =
            static_cast<double>(window.undo.held_bytes() - held_before) / (1024.0 * 1024.0);
        worst["undo_level_mb"] = std::max(worst["undo_level_mb"], held_mb);
        std::printf("%-22s %-44s %9.1f MB held %7.1f MB resident more\n", "undo_level_mb",
                    "one more undo level (no rows changed)", held_mb, resident_mb() - resident_before);
    }

    // Verdicts as a running verification delivers them: batches of 1,000 rows spread over the
    // workset, with the status filter set, so that rows leave the view as they change.
    window.table->sortByColumn(ChannelTableModel::NameColumn, Qt::AscendingOrder);
    window.status_box->setCurrentText(QStringLiteral("Unverified"));
    settle();
    window.verify_busy = true; // as while a run goes on
    const ChannelList& records = window.model->channels();
    const std::size_t count = records.size();
    const std::size_t stride = std::max<std::size_t>(1, count / 5000);
    std::size_t next = 0;
    for (int batch = 0; batch < 5 && count > 0; ++batch) {
        for (int i = 0; i < 1000; ++i, next += stride) {
            const std::size_t row = next % count;
            VerifyResult result;
            result.record = records[row];
            result.verdict = i % 3 == 0 ? Status::Dead : Status::Working;
            result.detail = QStringLiteral("HTTP 200");
            result.row = static_cast<int>(row);
            window.receive_verdict(result);
        }
        time_ms("live_verdicts_ms", QStringLiteral("1,000 verdicts applied, status filter set"),
                [&] { window.apply_pending_verdicts(); });
    }
    window.verify_busy = false;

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
