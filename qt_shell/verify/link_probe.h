#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <memory>

namespace queldrax {

struct ProbeOptions {
    // Bounds connecting and every wait for data, not an attempt as a whole.
    int timeout_ms = 5000;
    // Trusted in addition to the system's roots (tests use a CA made at test time).
    QList<QSslCertificate> extra_ca_certificates;
    // Set at shutdown: a waiting attempt gives up within a tenth of a second.
    std::shared_ptr<const std::atomic_bool> stop;
};

// Checks stream links the way the verification reaches the servers: HEAD, then GET, each with
// our own redirect handling. Create and use it on one thread; it runs local event loops there.
class LinkProbe {
public:
    explicit LinkProbe(ProbeOptions options = {});
    ~LinkProbe();

    // "Bad URL", "Unverified", "Working" or "Dead" for a link as stored.
    QString probe_status(const QString& link);

    // One attempt on a link that passed the plausibility test; true on a final 2xx (or, for file
    // links, a file that opens).
    bool attempt(const QString& link, bool use_get);

private:
    bool http_attempt(const QUrl& url, bool use_get);
    bool single_request(const QUrl& url, bool use_get, int& status, QUrl& redirect_target);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace queldrax
