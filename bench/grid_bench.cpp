// Builds the window offscreen, loads a playlist through load_file, and times what a user waits
// for: the load until the grid is shown, search keystrokes, and sorting by two columns.
#include "bench_support.h"
#include "main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include <sys/resource.h>

#include <cstdio>

using namespace queldrax;

int main(int argc, char** argv) {
    isolate_bench_environment();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grid_bench PLAYLIST\n");
        return 2;
    }
    MainWindow window;
    window.set_dialogs(std::make_unique<BenchDialogs>(QString::fromLocal8Bit(argv[1])));
    window.show();
    settle();

    QElapsedTimer timer;
    timer.start();
    window.load_file();
    settle();
    std::printf("rows %d, load and show %.3f s\n", window.model->rowCount(), seconds(timer));

    const QString word = QStringLiteral("news");
    for (qsizetype length = 1; length <= word.size(); ++length) {
        timer.restart();
        window.search_edit->setText(word.left(length));
        settle();
        std::printf("keystroke \"%s\": %.3f s, %d rows visible\n", qPrintable(word.left(length)),
                    seconds(timer), window.proxy->rowCount());
    }
    window.search_edit->clear();
    settle();

    for (const auto& [column, name] : {std::pair{1, "Name"}, std::pair{4, "Domain"}}) {
        timer.restart();
        window.table->sortByColumn(column, Qt::AscendingOrder);
        settle();
        std::printf("sort by %s: %.3f s\n", name, seconds(timer));
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    // A million records are not worth freeing one by one on the way out.
    std::_Exit(0);
}
