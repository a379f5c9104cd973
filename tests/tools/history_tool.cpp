// Records runs into a history file from a process of its own, so a test can watch two programs
// write one file at once.
#include "history/history_store.h"

#include <QCoreApplication>
#include <QTextStream>

// Opens the history file at PATH and records RUNS runs of CHECKS link checks each, with TAG in the
// addresses so that two processes writing one file leave rows that can be told apart. The exit
// code is 2 for a wrong argument count, 1 when the store reports a problem and 0 otherwise.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: history_tool PATH RUNS CHECKS TAG\n";
        return 2;
    }
    using namespace queldrax;
    const auto store = HistoryStore::open(args[1]);
    const int runs = args[2].toInt();
    const int per_run = args[3].toInt();
    for (int r = 0; r < runs; ++r) {
        const qint64 run = store->begin_run(1800000000 + r, VerifyDepth::Link, args[4], per_run);
        std::vector<HistoryCheck> checks;
        for (int i = 0; i < per_run; ++i)
            checks.push_back({QStringLiteral("http://%1.example/%2").arg(args[4]).arg(i),
                              1800000000 + r,
                              i % 2 == 0 ? Status::Working : Status::Dead,
                              QStringLiteral("HTTP 200"),
                              VerifyDepth::Link,
                              10,
                              {}});
        // A failed write ends the loop, and the problem kept by the store then decides the printed
        // line and the exit code.
        if (!store->add_checks(run, checks) || !store->end_run(run, 1'800'000'001 + r))
            break;
    }
    QTextStream(stdout) << (store->problem() ? store->problem()->message() : QStringLiteral("recorded"))
                        << '\n';
    return store->problem() ? 1 : 0;
}
