#pragma once

#include "verify/http_exchange.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace queldrax {

// Downloads a playlist from an http or https link into a temporary folder of the user's own,
// through the program's HTTP client on this thread's event loop: redirects followed, each wait
// for data bounded, the size bounded, no bound on the whole.
class PlaylistDownload : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 MAX_BYTES = qint64(512) * 1024 * 1024;
    static constexpr int WAIT_MS = 60000;
    static constexpr int MAX_REDIRECTS = 10;

    PlaylistDownload(QUrl link, QList<QSslCertificate> extra_ca, QObject* parent = nullptr);
    ~PlaylistDownload() override;

    // Sent on every request of the download (the program's own when empty); set before start.
    void set_user_agent(const QByteArray& agent) { user_agent = agent; }
    void start();
    // Ends the download; `finished` follows with "stopped".
    void stop();
    // The downloaded file once `finished` said it worked: "playlist.m3u", or "playlist.json"
    // when the body is a JSON document. It goes with this object.
    QString file_path() const { return path; }
    qint64 received() const { return bytes; }
    // The last answer's status and its Retry-After (a 429's wait), once `finished` was sent.
    int status() const { return last_status; }
    const QByteArray& retry_after() const { return last_retry_after; }

Q_SIGNALS:
    // `total` is -1 while the server did not say.
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString& failure);

private:
    void request(const QUrl& url);
    void answered(HttpExchange* exchange);
    void end(bool ok, const QString& failure);

    QUrl link;
    QSslConfiguration tls;
    QTemporaryDir folder;
    QFile file;
    QString path;
    HttpExchange* exchange = nullptr;
    int redirects = 0;
    qint64 bytes = 0;
    qint64 total = -1;
    char first_byte = 0;
    bool done = false;
    QByteArray user_agent;
    int last_status = 0;
    QByteArray last_retry_after;
};

} // namespace queldrax
