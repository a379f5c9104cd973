#include "link_probe.h"

#include "classification.h"
#include "url_split.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace queldrax {

namespace {

constexpr int MAX_REDIRECTS = 10;
constexpr int MAX_VISITS = 4;

// The proxy the user's system or environment names, for this manager alone.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Opened and closed again, never read. Without blocking: a named pipe with no writer would hold
// the probe in open() for ever.
bool file_opens(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

struct LinkProbe::Private {
    ProbeOptions options;
    QNetworkAccessManager manager;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

LinkProbe::LinkProbe(ProbeOptions options) : d(std::make_unique<Private>()) {
    d->options = std::move(options);
    d->manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    d->manager.setProxyFactory(new SystemProxyFactory); // the manager owns it
    d->manager.setCookieJar(nullptr);
    if (!d->options.extra_ca_certificates.isEmpty())
        d->tls.addCaCertificates(d->options.extra_ca_certificates);
    d->tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

LinkProbe::~LinkProbe() = default;

QString LinkProbe::probe_status(const QString& stored_link) {
    const QString link = stored_link.trimmed();
    const std::string utf8 = to_std(link);
    if (!is_probably_url(std::string_view(utf8)))
        return QStringLiteral("Bad URL");
    if (link.startsWith(QStringLiteral("xtream://")))
        return QStringLiteral("Unverified");
    if (attempt(link, false) || attempt(link, true))
        return QStringLiteral("Working");
    return QStringLiteral("Dead");
}

bool LinkProbe::attempt(const QString& link, bool use_get) {
    const std::string utf8 = to_std(link.trimmed());
    const auto parts = split_url(utf8);
    if (!parts)
        return false;
    if (parts->scheme == "file") {
        QUrl url(link.trimmed());
        // "localhost" names this machine: without it the host would make a network path.
        if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        return file_opens(url.isLocalFile() ? url.toLocalFile() : to_qstring(parts->path));
    }
    if (parts->scheme != "http" && parts->scheme != "https")
        return false; // mms, rtp, udp, rtmp and rtsp are out of reach of an HTTP client
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    return url.isValid() && http_attempt(url, use_get ? Request::GetHeaders : Request::Head);
}

std::optional<QByteArray> LinkProbe::fetch(const QUrl& url, qint64 max_bytes) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    QByteArray body;
    if (!http_attempt(url, Request::GetBody, &body, max_bytes))
        return std::nullopt;
    return body;
}

bool LinkProbe::http_attempt(const QUrl& start, Request kind, QByteArray* body, qint64 max_bytes) {
    QHash<QString, int> visits;
    QUrl url = start;
    for (int redirects = 0;; ++redirects) {
        if (++visits[url.toString()] > MAX_VISITS)
            return false;
        int status = 0;
        QUrl target;
        if (!single_request(url, kind, status, target, body, max_bytes))
            return false;
        if (!is_redirect(status) || target.isEmpty())
            return status >= 200 && status <= 299;
        if (redirects == MAX_REDIRECTS)
            return false; // the eleventh redirect
        const QString scheme = target.scheme().toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
            return false; // ftp and other targets fail the attempt
        url = target;
    }
}

bool LinkProbe::single_request(const QUrl& url, Request kind, int& status, QUrl& redirect_target,
                               QByteArray* body, qint64 max_bytes) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The manager has no cache, so every request goes to the network; asking for AlwaysNetwork
    // would add "Cache-Control" and "Pragma" headers.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("User-Agent", "QUELDRAX-ReVidaz/1.0");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Connection", "close");
    request.setSslConfiguration(d->tls);

    QNetworkReply* reply = kind == Request::Head ? d->manager.head(request) : d->manager.get(request);
    QEventLoop loop;
    bool headers_only = false; // our own abort once the headers are in, not a time-out
    bool stopped = false;
    bool too_large = false;
    if (body)
        body->clear();
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (kind == Request::GetBody) {
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [reply, body, max_bytes, &too_large] {
            if (too_large)
                return;
            body->append(reply->readAll());
            if (body->size() > max_bytes) {
                too_large = true; // a service that never stops sending must not hold the caller
                body->clear();
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
    }
    if (kind == Request::GetHeaders) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [reply, &headers_only] {
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || headers_only)
                return;
            headers_only = true; // a stream may never end: its body is not read
            // Queued: Qt may still be reporting an error status from inside this signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    }
    // Bounds connecting and every wait for data: any sign of progress starts the wait again.
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &loop, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, qOverload<>(&QTimer::start));
    idle.start(d->options.timeout_ms);
    QTimer stop_check;
    if (d->options.stop) {
        QObject::connect(&stop_check, &QTimer::timeout, &loop, [this, reply, &stopped] {
            if (d->options.stop->load()) {
                stopped = true;
                reply->abort();
            }
        });
        stop_check.start(100);
    }
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    bool failed = stopped || too_large || (reply->error() != QNetworkReply::NoError && !headers_only) ||
                  !code.isValid();
    if (body && !failed) {
        body->append(reply->readAll());
        failed = body->size() > max_bytes;
    }
    status = code.toInt();
    if (!failed && is_redirect(status)) {
        QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty())
            location = reply->rawHeader("URI");
        if (!location.isEmpty())
            redirect_target =
                reply->url().resolved(QUrl::fromEncoded(location.trimmed(), QUrl::TolerantMode));
    }
    delete reply; // no event loop of this thread may run again to delete it later
    return !failed;
}

} // namespace queldrax
