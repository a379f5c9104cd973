/*
 * Downloads a playlist over http or https into a file in a temporary folder, following redirects
 * itself with one HttpExchange at a time. The body goes to the file block by block through a sink,
 * and answered() then asks for the next address or settles the result. Failures, stops and success
 * all pass through end(), where only the first outcome counts. The file, the byte count and the
 * redirect count are shared by all requests of one download.
 */
#include "load/playlist_download.h"

#include <QDir>
#include <QSslSocket>

namespace queldrax {

namespace {

constexpr char USER_AGENT[] = "QUELDRAX-ReVidaz/1.0";

// Redirect targets pass here too, so a redirect to a file: address is refused.
bool web_scheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

} // namespace

PlaylistDownload::PlaylistDownload(QUrl source, QList<QSslCertificate> extra_ca, QObject* parent)
    : QObject(parent), link(std::move(source)), tls(QSslConfiguration::defaultConfiguration()) {
    // Added to the default certificates, not put in their place.
    if (!extra_ca.isEmpty())
        tls.addCaCertificates(extra_ca);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
}

PlaylistDownload::~PlaylistDownload() {
    // The exchange's callbacks hold `this`, so it must not outlive the download.
    if (exchange) {
        exchange->abort();
        delete exchange;
    }
}

// Can emit `finished` before it returns, for instance on a link of another scheme, so connect
// first.
void PlaylistDownload::start() {
    // The folder is the user's alone (QTemporaryDir makes it so): the list's links carry accounts.
    if (!folder.isValid())
        return end(false, QStringLiteral("no temporary folder: %1").arg(folder.errorString()));
    path = QDir(folder.path()).filePath(QStringLiteral("playlist.m3u"));
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly))
        return end(false, file.errorString());
    request(link);
}

void PlaylistDownload::stop() {
    end(false, QStringLiteral("stopped"));
}

void PlaylistDownload::request(const QUrl& url) {
    if (!web_scheme(url))
        return end(false, QStringLiteral("not an http or https link"));
    HttpRequest ask;
    ask.url = url;
    ask.head = false;
    ask.keep_body = true;
    ask.max_body = MAX_BYTES;
    ask.user_agent = user_agent.isEmpty() ? QByteArray(USER_AGENT) : user_agent;
    ask.body_sink = [this](const char* data, qsizetype size) {
        if (bytes == 0 && size > 0) {
            // Finds the first byte that is neither white space nor part of a UTF-8 byte order
            // mark: EF BB BF 0A 5B gives '['. end() picks the file's name by it.
            for (qsizetype i = 0; i < size && first_byte == 0; ++i)
                if (!QChar::isSpace(static_cast<unsigned char>(data[i])) &&
                    static_cast<unsigned char>(data[i]) != 0xEF &&
                    static_cast<unsigned char>(data[i]) != 0xBB &&
                    static_cast<unsigned char>(data[i]) != 0xBF)
                    first_byte = data[i];
        }
        if (exchange)
            total = exchange->answer().content_length;
        // A short write, as on a full disk, refuses the block.
        if (file.write(data, size) != size)
            return false;
        bytes += size;
        Q_EMIT progress(bytes, total);
        return true;
    };
    HttpLimits limits;
    limits.wait_ms = WAIT_MS;
    limits.head_ms = WAIT_MS;
    // Created without a parent: answered(), end() or the destructor disposes of it.
    exchange = new HttpExchange(std::move(ask), limits, tls,
                                [this](HttpExchange* finished_exchange) { answered(finished_exchange); });
    exchange->start();
}

void PlaylistDownload::answered(HttpExchange* finished_exchange) {
    // Copied, because the exchange is given up next; deleteLater() is used since this runs inside
    // its own callback.
    const HttpAnswer answer = finished_exchange->answer();
    finished_exchange->deleteLater();
    exchange = nullptr;
    if (done)
        return;
    last_status = answer.status;
    last_retry_after = answer.retry_after;
    if (!answer.ok)
        return end(false, answer.failure.isEmpty() ? QStringLiteral("no answer") : answer.failure);
    // A redirect status without a location falls through and fails as, say, "HTTP 302".
    if (is_redirect_status(answer.status) && !answer.location.isEmpty()) {
        // Counted before the test, so exactly MAX_REDIRECTS are followed. A relative target is
        // resolved against the answering address: "b.m3u" from /tv/a.m3u gives /tv/b.m3u.
        if (++redirects > MAX_REDIRECTS)
            return end(false, QStringLiteral("too many redirects"));
        // Nothing of a redirect's body was kept: the file is still empty.
        return request(answer.url.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode)));
    }
    if (answer.status < 200 || answer.status > 299)
        return end(false, QStringLiteral("HTTP %1").arg(answer.status));
    end(true, {});
}

void PlaylistDownload::end(bool ok, const QString& failure) {
    if (done)
        return;
    // Set before the signal, so a stop() called from a slot of `finished` does nothing.
    done = true;
    if (exchange) {
        exchange->abort();
        exchange->deleteLater();
        exchange = nullptr;
    }
    QString why = failure;
    // QFile buffers its writes, so a full disk may show only here and turns success into failure.
    if (ok && !file.flush()) {
        ok = false;
        why = file.errorString();
    }
    file.close();
    if (ok && (first_byte == '[' || first_byte == '{')) {
        // A JSON document is read as one: the reader goes by the name.
        const QString json_path = QDir(folder.path()).filePath(QStringLiteral("playlist.json"));
        // If the rename fails, the download still succeeds under its first name.
        if (QFile::rename(path, json_path))
            path = json_path;
    }
    Q_EMIT finished(ok, why);
}

} // namespace queldrax
