// Times the folder and merge paths against Load File, and one show and one keep verb, on the
// offscreen window: import_bench PLAYLIST MERGE_PLAYLIST. The playlist is also split into ten
// files at entry boundaries, and Load Folder reads those.
#include "bench_support.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace queldrax;

namespace {

// The playlist in `parts` files, cut only where an entry begins.
bool split_playlist(const QString& path, const QString& folder, int parts) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    QList<qsizetype> starts;
    // The match begins at the line break, so at + 1 is the "#" itself and the line break stays
    // with the part before it. An entry at the very start of the file is not found, which costs
    // nothing: the first part begins there anyway.
    for (qsizetype at = text.indexOf("\n#EXTINF"); at >= 0; at = text.indexOf("\n#EXTINF", at + 1))
        starts << at + 1;
    qsizetype begin = 0;
    for (int part = 1; part <= parts; ++part) {
        qsizetype end = text.size();
        // Parts are cut by number of entries, not by bytes. With 95 entries and 10 parts, the
        // first ends at starts[9], the second at starts[19] and the ninth at starts[85]; the last
        // takes the rest. Without entries the first part holds the whole text and the others are
        // empty.
        if (part < parts && !starts.isEmpty())
            end = starts[starts.size() * part / parts];
        // The number is padded to two digits, so that sorting by name keeps part02 before part10.
        QFile out(QDir(folder).filePath(QStringLiteral("part%1.m3u").arg(part, 2, 10, QLatin1Char('0'))));
        if (!out.open(QIODevice::WriteOnly) || out.write(text.mid(begin, end - begin)) != end - begin)
            return false;
        begin = end;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    isolate_bench_environment();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_bench PLAYLIST MERGE_PLAYLIST\n");
        return 2;
    }
    const QString playlist = QString::fromLocal8Bit(argv[1]);
    const QString merge = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir folder;
    if (!split_playlist(playlist, folder.path(), 10)) {
        std::fprintf(stderr, "cannot split %s\n", argv[1]);
        return 1;
    }
    MainWindow window;
    auto owned = std::make_unique<BenchDialogs>();
    // The window owns the dialogs from the next line on; this pointer stays behind so that each
    // command can be given its path.
    BenchDialogs* dialogs = owned.get();
    window.set_dialogs(std::move(owned));
    window.show();
    settle();

    // Each load replaces a workset of the same size, so both pay for freeing the old one; the
    // medians of three alternating runs are compared.
    QElapsedTimer timer;
    // Sets the path the dialogs answer with, then runs the command. The queued events are settled
    // before the clock is read, so their work counts as well.
    const auto timed = [&](const QString& path, void (MainWindow::*command)()) {
        dialogs->path = path;
        timer.restart();
        (window.*command)();
        settle();
        return seconds(timer);
    };
    timed(playlist, &MainWindow::load_file); // warm-up
    std::vector<double> loads;
    std::vector<double> folder_loads;
    for (int run = 0; run < 3; ++run) {
        loads.push_back(timed(playlist, &MainWindow::load_file));
        folder_loads.push_back(timed(folder.path(), &MainWindow::load_folder));
    }
    std::sort(loads.begin(), loads.end());
    std::sort(folder_loads.begin(), folder_loads.end());
    // The middle one of three sorted times: 1.4, 0.9 and 1.0 give 1.0, so one slow run does not
    // move the figure.
    const double load = loads[1];
    const double folder_load = folder_loads[1];
    std::printf("load file: %d rows, median %.3f s\n", window.model->rowCount(), load);
    std::printf("load folder (10 files): %d rows, median %.3f s (%.2fx load file)\n",
                window.model->rowCount(), folder_load, folder_load / load);

    // Merge File of the second playlist into the first, against Load File of both together.
    const QString together = QDir(folder.path()).filePath(QStringLiteral("together.m3u"));
    {
        // The block closes all three files, so the joined text is fully written before it is
        // loaded. It lies in the folder Load Folder has read, and so is made only after those
        // runs.
        QFile first(playlist);
        QFile second(merge);
        QFile out(together);
        // The line break between the two keeps the last line of the first playlist from running
        // into the first line of the second.
        if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
            !out.open(QIODevice::WriteOnly) || out.write(first.readAll() + '\n' + second.readAll()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(together));
            return 1;
        }
    }
    std::vector<double> merges;
    std::vector<double> totals;
    for (int run = 0; run < 3; ++run) {
        totals.push_back(timed(together, &MainWindow::load_file));
        const int rows = window.model->rowCount();
        // Puts the first playlist back before the merge, which adds to whatever the window holds.
        // This time is not recorded.
        timed(playlist, &MainWindow::load_file);
        merges.push_back(timed(merge, &MainWindow::merge_file));
        // A different row count is reported but does not stop the run; it tells that the two times
        // compare unequal work.
        if (window.model->rowCount() != rows)
            std::fprintf(stderr, "merged %d rows, the files together hold %d\n", window.model->rowCount(),
                         rows);
    }
    std::sort(merges.begin(), merges.end());
    std::sort(totals.begin(), totals.end());
    std::printf("merge file: %d rows in all, median %.3f s (%.2fx load file of the merged total, %.3f s)\n",
                window.model->rowCount(), merges[1], merges[1] / totals[1], totals[1]);

    // A row from the middle of the view supplies the domain for both commands below.
    window.set_active_proxy_row(window.proxy->rowCount() / 2);
    timer.restart();
    window.show_selected_domain_only();
    settle();
    std::printf("show selected domain: %d rows visible, %.3f s\n", window.proxy->rowCount(), seconds(timer));

    timer.restart();
    // Show narrows only the view, hence the proxy's count above; keep changes the workset itself,
    // hence the model's count below.
    window.keep_selected_domain_only();
    settle();
    std::printf("keep selected domain: %d rows kept, %.3f s\n", window.model->rowCount(), seconds(timer));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    // std::_Exit runs no destructors and may drop buffered output, so the flush has to come first.
    std::fflush(stdout);
    std::_Exit(0);
}
