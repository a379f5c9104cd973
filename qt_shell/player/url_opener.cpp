#include "url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace queldrax {

bool DesktopUrlOpener::open_with_desktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UrlOpener::BrowserResult DesktopUrlOpener::open_in_browser(const QUrl& url, QString& error) {
    // The link is one argument of the program, never passed through a shell.
    QStringList candidates = qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    candidates << QStringLiteral("x-www-browser") << QStringLiteral("sensible-browser")
               << QStringLiteral("firefox") << QStringLiteral("chromium");
    for (const QString& candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(candidate.trimmed());
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProgram(program);
        process.setArguments({url.toString(QUrl::FullyEncoded)});
        if (process.startDetached())
            return BrowserResult::Started;
        error = process.errorString();
        return BrowserResult::Failed;
    }
    return BrowserResult::NoBrowser;
}

} // namespace queldrax
