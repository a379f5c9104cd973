#pragma once

#include "classification.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace queldrax {

// How far verification looks: whether a link answers, or whether what it serves plays.
enum class VerifyDepth : std::uint8_t { Link, Stream };

// A provider account's connections: at most `limit` of its links at once, each holding one
// connection from its first request to its verdict, whatever host a redirect leads to; a pause
// after each before the next starts; its User-Agent on every request; one GET instead of HEAD
// then GET, since a second request may count as a second device.
struct ConnectionAccount {
    QStringList hosts; // "host:port" of its links, lower case; empty: every http(s) link
    int limit = 1;
    int pause_ms = 2000;
    QByteArray user_agent; // empty: each link's own
    // Connections the account spends elsewhere meanwhile (the player's): taken from the limit.
    std::shared_ptr<const std::atomic_int> held_elsewhere;
};

// Whether the address is one of the account's links.
bool account_owns(const ConnectionAccount& account, const QUrl& url);

struct ProbeOptions {
    VerifyDepth depth = VerifyDepth::Link;
    // The whole stream check of one link, after its link answered.
    int stream_check_ms = 20000;
    // Bounds connecting and every wait for data, not an attempt as a whole.
    int timeout_ms = 5000;
    // A response head still incomplete this long after its connection attempt fails it.
    int head_limit_ms = 60000;
    // A redirect's body is read no longer than this after its head; then the redirect is followed.
    int redirect_body_ms = 2000;
    // The wait before repeating an attempt answered 429 or 503: without a readable Retry-After,
    // and at most.
    int retry_default_ms = 2000;
    int retry_max_ms = 10000;
    // Trusted in addition to the system's roots (tests use a CA made at test time).
    QList<QSslCertificate> extra_ca_certificates;
    // Set at shutdown: a waiting attempt gives up within a tenth of a second.
    std::shared_ptr<const std::atomic_bool> stop;
    // The provider accounts whose links are checked within their connection limits.
    std::vector<ConnectionAccount> accounts;
};

struct ProbeTarget;
struct ProbeVerdict;

// The program's HTTP client, one link at a time: checks stream links the way the verification
// reaches the servers (HEAD, then GET, each with our own redirect handling) and fetches small
// documents the same way. Blocks, running a local event loop on the calling thread.
class LinkProbe {
public:
    explicit LinkProbe(ProbeOptions options = {});

    // The verdict for a link as stored.
    Status probe_status(const QString& link);
    // The verdict with its reason, for a link and what its entry asks the request to carry.
    ProbeVerdict probe(const ProbeTarget& target);

    // One attempt on a link that passed the plausibility test; true on a final 2xx (or, for file
    // links, a file that opens).
    bool attempt(const QString& link, bool use_get);

    // A GET of an http or https address with the same headers, waits, redirects and checks; the
    // body of a final 2xx answer, or nothing on any failure, a body over `max_bytes` or not
    // complete `body_ms` after its head (0: no such bound) included.
    std::optional<QByteArray> fetch(const QUrl& url, qint64 max_bytes, int body_ms = 0);

private:
    ProbeOptions options;
};

} // namespace queldrax
