#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace queldrax {

// Hands links to programs outside: the desktop's handler, then a web browser. Owned by the
// window like its dialogs, so tests put a recorder in its place and never start a program.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the desktop took the link.
    virtual bool open_with_desktop(const QUrl& url) = 0;

    enum class BrowserResult { Started, NoBrowser, Failed };
    // Called once, at once or later from the event loop; `error` says why when Failed.
    using BrowserDone = std::function<void(BrowserResult result, const QString& error)>;
    // The user's web browser. A program that cannot start, or that ends with an error soon after
    // it started (a launcher that finds no browser), is a failure; one that runs on has started.
    virtual void open_in_browser(const QUrl& url, BrowserDone done) = 0;
};

// QDesktopServices, then the browser named by $BROWSER or the system's default browser command.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open_with_desktop(const QUrl& url) override;
    void open_in_browser(const QUrl& url, BrowserDone done) override;
};

// Starts `program` with `arguments` as a process of its own, which goes on after this one ends,
// and reports through `done`, from the event loop, how it went within `watch_ms`: 0 when it
// still runs then or ended well, its exit status when it ended with an error (127: it could not
// be started), -1 when no process could be made.
void launch_watched(const QString& program, const QStringList& arguments, int watch_ms,
                    std::function<void(int status)> done);

} // namespace queldrax
