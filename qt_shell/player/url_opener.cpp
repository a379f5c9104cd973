#include "player/url_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace queldrax {

namespace {

constexpr int LAUNCHER_WATCH_MS = 2000;

// The child in the middle: it starts the program, waits a moment for a quick end, writes what it
// saw and leaves; the program, if it still runs, goes on as a process of its own. Only calls that
// are safe after fork() in a program with threads.
[[noreturn]] void run_watcher(const char* path, char* const* argv, int report_fd, int watch_ms) {
    const pid_t program = ::fork();
    if (program == 0) {
        ::setsid();
        ::execv(path, argv);
        ::_exit(127);
    }
    unsigned char status = 0;
    if (program < 0) {
        status = 127;
    } else {
        const timespec step{0, 20 * 1000 * 1000};
        for (int waited = 0; waited < watch_ms; waited += 20) {
            int raw = 0;
            const pid_t ended = ::waitpid(program, &raw, WNOHANG);
            if (ended == program) {
                status = WIFEXITED(raw) ? static_cast<unsigned char>(WEXITSTATUS(raw)) : 255;
                break;
            }
            if (ended < 0 && errno != EINTR)
                break;
            ::nanosleep(&step, nullptr);
        }
    }
    while (::write(report_fd, &status, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// The browser programs tried one after another: a launcher that finds no browser ends at once
// with an error, and the next one is tried.
struct BrowserAttempts : std::enable_shared_from_this<BrowserAttempts> {
    QStringList programs;
    QString argument;
    UrlOpener::BrowserDone done;

    void attempt(qsizetype at) {
        if (at == programs.size()) {
            done(UrlOpener::BrowserResult::NoBrowser, {});
            return;
        }
        launch_watched(programs[at], {argument}, LAUNCHER_WATCH_MS,
                       [self = shared_from_this(), at](int status) {
                           if (status == 0)
                               self->done(UrlOpener::BrowserResult::Started, {});
                           else if (status < 0)
                               self->done(UrlOpener::BrowserResult::Failed,
                                          QStringLiteral("no process could be started"));
                           else
                               self->attempt(at + 1);
                       });
    }
};

} // namespace

void launch_watched(const QString& program, const QStringList& arguments, int watch_ms,
                    std::function<void(int status)> done) {
    // Everything the children need is made before they exist.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        QTimer::singleShot(0, [done = std::move(done)] { done(-1); });
        return;
    }
    const pid_t watcher = ::fork();
    if (watcher == 0)
        run_watcher(path.constData(), argv.data(), fds[1], watch_ms);
    ::close(fds[1]);
    if (watcher < 0) {
        ::close(fds[0]);
        QTimer::singleShot(0, [done = std::move(done)] { done(-1); });
        return;
    }
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, watcher, fd = fds[0], done = std::move(done)] {
                         notifier->setEnabled(false);
                         unsigned char status = 0;
                         ssize_t got = 0;
                         do
                             got = ::read(fd, &status, 1);
                         while (got < 0 && errno == EINTR);
                         ::close(fd);
                         // The watcher leaves as soon as it has written.
                         while (::waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
                         }
                         notifier->deleteLater();
                         done(got == 1 ? static_cast<int>(status) : -1);
                     });
}

bool DesktopUrlOpener::open_with_desktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void DesktopUrlOpener::open_in_browser(const QUrl& url, BrowserDone done) {
    // The link is one argument of the program, never passed through a shell.
    QStringList candidates = qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    candidates << QStringLiteral("x-www-browser") << QStringLiteral("sensible-browser")
               << QStringLiteral("firefox") << QStringLiteral("chromium");
    QStringList programs;
    for (const QString& candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(candidate.trimmed());
        if (!program.isEmpty() && !programs.contains(program))
            programs << program;
    }
    if (programs.isEmpty()) {
        done(BrowserResult::NoBrowser, {});
        return;
    }
    auto attempts = std::make_shared<BrowserAttempts>();
    attempts->programs = programs;
    attempts->argument = url.toString(QUrl::FullyEncoded);
    attempts->done = std::move(done);
    attempts->attempt(0);
}

} // namespace queldrax
