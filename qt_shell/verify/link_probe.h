#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace queldrax {

struct ProbeOptions {
    // Bounds connecting and every wait for data, not an attempt as a whole.
    int timeout_ms = 5000;
    // Trusted in addition to the system's roots (tests use a CA made at test time).
    QList<QSslCertificate> extra_ca_certificates;
    // Set at shutdown: a waiting attempt gives up within a tenth of a second.
    std::shared_ptr<const std::atomic_bool> stop;
};

// The program's HTTP client: checks stream links the way the verification reaches the servers
// (HEAD, then GET, each with our own redirect handling) and fetches small documents the same way.
// Create and use it on one thread; it runs local event loops there.
class LinkProbe {
public:
    explicit LinkProbe(ProbeOptions options = {});
    ~LinkProbe();

    // "Bad URL", "Unverified", "Working" or "Dead" for a link as stored.
    QString probe_status(const QString& link);

    // One attempt on a link that passed the plausibility test; true on a final 2xx (or, for file
    // links, a file that opens).
    bool attempt(const QString& link, bool use_get);

    // A GET of an http or https address with the same headers, waits, redirects and checks; the
    // body of a final 2xx answer, or nothing on any failure, a body over `max_bytes` included.
    std::optional<QByteArray> fetch(const QUrl& url, qint64 max_bytes);

private:
    enum class Request { Head, GetHeaders, GetBody };
    bool http_attempt(const QUrl& url, Request kind, QByteArray* body = nullptr, qint64 max_bytes = 0);
    bool single_request(const QUrl& url, Request kind, int& status, QUrl& redirect_target, QByteArray* body,
                        qint64 max_bytes);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace queldrax
