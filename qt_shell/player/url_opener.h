#pragma once

#include <QString>
#include <QUrl>

namespace queldrax {

// Hands links to programs outside: the desktop's handler, then a web browser. Owned by the
// window like its dialogs, so tests put a recorder in its place and never start a program.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the desktop took the link.
    virtual bool open_with_desktop(const QUrl& url) = 0;

    enum class BrowserResult { Started, NoBrowser, Failed };
    // The user's web browser; `error` is set when it failed with an error.
    virtual BrowserResult open_in_browser(const QUrl& url, QString& error) = 0;
};

// QDesktopServices, then the browser named by $BROWSER or the system's default browser command.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open_with_desktop(const QUrl& url) override;
    BrowserResult open_in_browser(const QUrl& url, QString& error) override;
};

} // namespace queldrax
