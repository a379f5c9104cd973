#include "window/application.h"

#include "cli/command_line.h"
#include "cli/command_run.h"
#include "history/history_recorder.h"
#include "load/guide_loader.h"
#include "window/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace queldrax {

namespace {

// Waits for the pool while the application object still exists: its tasks need their own event
// loops to notice the stop flag, and the application's destructor would wait for them without
// limit while delivering no event at all.
bool background_tasks_ended(std::chrono::milliseconds grace) {
    const bool ended = QThreadPool::globalInstance()->waitForDone(static_cast<int>(grace.count()));
    // The tasks' signal objects are released through the event queue, which no loop runs now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

} // namespace

int run_program(int argc, char** argv, const std::function<void(MainWindow&)>& started) {
    // A command runs without a display: no GUI application is made for it.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (is_command(arguments))
        return run_command(argc, argv);
    int code = 0;
    {
        QApplication app(argc, argv);
        // The data folder (the workset kept at close) is named after them.
        QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
        QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
        // Lets the desktop match the window to the installed entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("queldrax"));
        if (QIcon::hasThemeIcon(QStringLiteral("queldrax")))
            QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("queldrax")));
        {
            MainWindow window;
            window.show();
            const QStringList paths = QCoreApplication::arguments().mid(1);
            // After the window is on screen, so that a failure box has its parent to sit on.
            QTimer::singleShot(0, &window, [&window, paths, &started] {
                window.open_command_line_paths(paths);
                if (started)
                    started(window);
            });
            code = QApplication::exec();
        }
        if (!background_tasks_ended(SHUTDOWN_GRACE) || GuideLoader::reads_left() > 0 ||
            HistoryRecorder::left_running() > 0) {
            // A task stuck where no stop flag reaches (a name lookup, a hung file system)
            // must not keep a closed program alive; the settings are saved by now.
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    return code;
}

} // namespace queldrax
