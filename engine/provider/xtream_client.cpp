/*
 * Sends one API request at a time and gives its callback either parsed JSON or an error text.
 * fetch() stores the request, send() starts a download for it, and answered() either sets the
 * timer that sends the same request again or hands over the result. The stored action, items and
 * callback must therefore stay as they are until the callback is called, and the next fetch()
 * belongs after that.
 */
#include "provider/xtream_client.h"

#include "io/playlist_reader.h"
#include "load/playlist_download.h"

#include <QFile>

namespace queldrax {

QString action_name(const QString& action) {
    return action.isEmpty() ? QStringLiteral("the account") : action;
}

XtreamClient::XtreamClient(ProviderAddress address, QByteArray user_agent, QList<QSslCertificate> extra_ca,
                           QObject* parent)
    : QObject(parent), account(std::move(address)), agent(std::move(user_agent)), extra(std::move(extra_ca)) {
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &XtreamClient::send);
}

XtreamClient::~XtreamClient() {
    // Deleted here while the members still exist; left to the QObject base as a child, it would
    // outlive them.
    delete download;
}

void XtreamClient::fetch(const QString& wanted, std::vector<std::pair<QString, QString>> more, Done done) {
    action = wanted;
    items = std::move(more);
    pending = std::move(done);
    retries = 0;
    send();
}

void XtreamClient::stop() {
    // Stopped first, or a waiting retry would still send its request later.
    retry.stop();
    if (download) {
        download->stop(); // `answered` follows with "stopped"
        return;
    }
    // No download but a callback means a retry was being waited for, so the callback is called
    // from here.
    if (pending) {
        Done done = std::move(pending);
        pending = nullptr;
        done(Json(), QStringLiteral("stopped"));
    }
}

void XtreamClient::send() {
    download = new PlaylistDownload(account.api_url(action, items), extra, this);
    download->set_user_agent(agent);
    connect(download, &PlaylistDownload::finished, this, &XtreamClient::answered);
    download->start();
}

void XtreamClient::answered(bool ok, const QString& failure) {
    PlaylistDownload* finished = download;
    download = nullptr;
    // This runs inside the download's own signal, so it cannot be deleted at once; status, headers
    // and file stay usable until control is back in the event loop.
    finished->deleteLater(); // its file goes with it, once read
    const QString what = action_name(action);
    // Too many requests: waited for within the bounds, then a failure.
    if (!ok && finished->status() == 429 && retries < MAX_RETRIES) {
        bool number = false;
        const int seconds = QString::fromLatin1(finished->retry_after()).trimmed().toInt(&number);
        // "30" waits 30 seconds if the upper bound allows it, and "0" becomes 1. A missing value
        // or a date is no number, so the wait doubles with each retry: 1, 2, 4.
        const int wait = std::clamp(number ? seconds : 1 << retries, 1, MAX_RETRY_WAIT_S);
        ++retries;
        retry.start(wait * 1000);
        return;
    }
    // Taken out before it is called, because the callback may start the next fetch() on this
    // client, as next_series() does.
    Done done = std::move(pending);
    pending = nullptr;
    if (!done)
        return;
    if (!ok) {
        // Passed on word for word: ProviderImport compares the text to tell a stop from a failure.
        if (failure == QStringLiteral("stopped"))
            return done(Json(), failure);
        if (finished->status() == 429)
            return done(
                Json(),
                QStringLiteral("The server asks to wait before more requests (HTTP 429, %1).").arg(what));
        if (finished->status() == 401 || finished->status() == 403)
            return done(
                Json(),
                QStringLiteral("The server refused the request for %1 (HTTP %2); a User-Agent of a player "
                               "may be needed.")
                    .arg(what)
                    .arg(finished->status()));
        return done(Json(), QStringLiteral("The request for %1 failed: %2.").arg(what, failure));
    }
    if (finished->received() == 0)
        return done(Json(), QStringLiteral("The server sent an empty answer for %1.").arg(what));
    // The download names a body that begins like JSON ".json"; anything else is a page.
    if (!finished->file_path().endsWith(QStringLiteral(".json")))
        return done(Json(),
                    QStringLiteral("The server did not answer %1 as an Xtream Codes server.").arg(what));
    JsonDocument read = read_json_document(finished->file_path(), Utf8Errors::Drop);
    // The temporary file's path means nothing to the user, so the message says "the answer" in its
    // place.
    if (!read.ok())
        return done(
            Json(),
            QStringLiteral("%1: %2").arg(
                what,
                QString(read.error.message).replace(finished->file_path(), QStringLiteral("the answer"))));
    done(std::move(read.value), {});
}

} // namespace queldrax
