/*
 * Carries out one HTTP GET or HEAD request on a socket of its own, directly or through a proxy,
 * and hands the result to a callback that runs once at most. After start(), socket signals and
 * timers drive the phase from Connecting through Handshake (https only) and Head to Body and
 * Finished. Bytes pass from bytes_arrived() to scan_head() and parse_head(), then to take_body(),
 * which undoes the framing and leaves limits and storage to take_bytes(). In these parsing methods
 * false means the exchange has ended and the caller must stop handling bytes.
 */
#include "verify/http_exchange.h"

#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

#include <cstring>

namespace queldrax {

namespace {

// The first proxy of the user's system or environment that can carry this request.
QNetworkProxy proxy_for(const QUrl& url, bool secure) {
    // The list is in order of preference. An entry for a direct connection ends the search, kinds
    // that cannot carry the request are passed over, and with nothing left the connection is
    // direct.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        case QNetworkProxy::HttpCachingProxy:
            // A caching proxy only handles plain requests and cannot tunnel TLS. The break leaves
            // the switch, not the loop, so the next proxy is tried.
            if (!secure)
                return proxy;
            break;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// QUrl gives an IPv6 host without brackets, so they are put back to keep its colons apart from the
// port. The port is named only when it is not the scheme's default: https on 8443 adds ":8443",
// https on 443 adds nothing.
QByteArray host_header(const QUrl& url, bool secure) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port();
    if (port != -1 && port != (secure ? 443 : 80))
        host += ':' + QByteArray::number(port);
    return host;
}

bool equals_ci(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// 300 and 304 are left out on purpose of following: neither counts as a redirect here, even with a
// Location header.
bool is_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only wires up the timers; nothing runs until start(). The result's URL is filled in here so that
// even an early failure names its request.
HttpExchange::HttpExchange(HttpRequest http_request, const HttpLimits& http_limits,
                           const QSslConfiguration& configuration, Done on_done, QObject* parent)
    : QObject(parent), request(std::move(http_request)), limits(http_limits), tls(configuration),
      done(std::move(on_done)) {
    result.url = request.url;
    idle_timer.setSingleShot(true);
    // A coarse timer may fire some percent early or late; idle_check() would have to arm it again
    // after each early one.
    idle_timer.setTimerType(Qt::PreciseTimer);
    connect(&idle_timer, &QTimer::timeout, this, &HttpExchange::idle_check);
    head_timer.setSingleShot(true);
    // Bounds connecting, handshake and headers together, however steadily bytes drip in. The timer
    // is not stopped when the body begins, so the phase check makes a later firing harmless to a
    // body still being read.
    connect(&head_timer, &QTimer::timeout, this, [this] {
        if (phase == Phase::Connecting || phase == Phase::Handshake || phase == Phase::Head)
            fail(QStringLiteral("response head incomplete after %1 s").arg(limits.head_ms / 1000.0));
    });
    linger_timer.setSingleShot(true);
    // Delivers the result of a body cut at its limit, some time after take_bytes() has closed the
    // connection.
    connect(&linger_timer, &QTimer::timeout, this, [this] {
        if (Done callback = std::exchange(done, nullptr))
            callback(this);
    });
    // Each wait is bounded on its own; a body that drips slower than that but steadily still ends.
    body_timer.setSingleShot(true);
    connect(&body_timer, &QTimer::timeout, this, [this] {
        if (phase != Phase::Body)
            return;
        if (discarding)
            succeed(); // the redirect's target is known: the rest is not waited for
        else
            fail(QStringLiteral("response body incomplete after %1 s").arg(request.body_ms / 1000.0));
    });
}

// Disconnects first, because abort() can emit signals that would otherwise reach an object being
// destroyed. The callback is not called.
HttpExchange::~HttpExchange() {
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
}

// Must be called once, after construction. Without a host the callback already runs inside this
// call, before any socket exists.
void HttpExchange::start() {
    secure = request.url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    const QString host = request.url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) {
        phase = Phase::Connecting;
        fail(QStringLiteral("no host in the link"));
        return;
    }
    const quint16 port = static_cast<quint16>(request.url.port(secure ? 443 : 80));
    QNetworkProxy proxy = proxy_for(request.url, secure);
    if (secure) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(tls);
        // Set after the configuration, which brings a verify mode of its own and would overwrite
        // this one.
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl->setPeerVerifyName(request.url.host());
        // The errors are kept only to word the failure later; nothing ignores them, so the
        // handshake still fails.
        connect(ssl, &QSslSocket::sslErrors, this,
                [this](const QList<QSslError>& errors) { ssl_errors = errors; });
        // For https the request waits for encrypted; the connected signal comes earlier and only
        // moves the phase to Handshake.
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::send_request);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    QString connect_host = host;
    quint16 connect_port = port;
    // With an HTTP proxy set on the socket, Qt would open a CONNECT tunnel. For plain http the
    // socket instead connects to the proxy as if it were the server, so the proxy setting is
    // replaced by NoProxy. Https and SOCKS5 keep the setting and let Qt tunnel.
    if (!secure &&
        (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy)) {
        // Plain http goes to the proxy as an ordinary request naming the whole address.
        absolute_form = true;
        connect_host = proxy.hostName();
        connect_port = proxy.port();
        if (!proxy.user().isEmpty())
            proxy_authorization =
                "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64();
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // Set even for a direct connection, since a socket left at its default would take the
    // application-wide proxy.
    socket->setProxy(proxy);
    connect(socket, &QAbstractSocket::connected, this, &HttpExchange::connected);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::bytes_arrived);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socket_failed);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::end_of_stream);

    // Phase and timers are set before connecting, so a signal raised during the connect call finds
    // them ready.
    phase = Phase::Connecting;
    activity.start();
    idle_timer.start(limits.wait_ms);
    head_timer.start(limits.head_ms);
    if (secure)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(connect_host, connect_port);
    else
        socket->connectToHost(connect_host, connect_port);
}

// Ends the exchange without a callback, also while a cut body's result is waiting on the linger
// timer.
void HttpExchange::abort() {
    linger_timer.stop();
    done = nullptr;
    close_connection();
}

// Shared by abort, finish and the cut body. The phase changes first and the signals are
// disconnected before the socket is aborted, so closing cannot come back in through
// end_of_stream() as a failure. The socket object stays, as this may run inside one of its own
// signals.
void HttpExchange::close_connection() {
    phase = Phase::Finished;
    idle_timer.stop();
    head_timer.stop();
    body_timer.stop();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
}

// For a cut body the receive buffer follows the limit within bounds: a limit of 4 KiB gives 16
// KiB, one of 1 MiB gives 256 KiB.
void HttpExchange::connected() {
    if (phase != Phase::Connecting)
        return;
    activity.start();
    // A body read only in part: the kernel holds little more than that, so what leaves the
    // server stays near what is read.
    if (request.cut_body && request.max_body > 0)
        socket->setSocketOption(
            QAbstractSocket::ReceiveBufferSizeSocketOption,
            static_cast<int>(std::clamp<qint64>(request.max_body, 16 * 1024, 256 * 1024)));
    if (secure) {
        phase = Phase::Handshake; // the handshake's answer is one more wait for data
        return;
    }
    send_request();
}

// Called by connected() for plain http and by the encrypted signal for https; the phase check
// keeps the request from being sent twice.
void HttpExchange::send_request() {
    if (phase != Phase::Connecting && phase != Phase::Handshake)
        return;
    QByteArray target;
    // A proxy needs the whole address, a server only path and query. User info and fragment are
    // left out of both forms.
    if (absolute_form) {
        target = request.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        // A URL without a path leaves an empty target or just the query; "?x=1" becomes "/?x=1",
        // as a request target must begin with a slash.
        if (!target.startsWith('/'))
            target.prepend('/');
    }
    QByteArray head;
    head.reserve(256);
    head += request.head ? "HEAD " : "GET ";
    head += target + " HTTP/1.1\r\nHost: " + host_header(request.url, secure) + "\r\n";
    head += "User-Agent: " + request.user_agent + "\r\n";
    head +=
        request.accept_compressed ? "Accept-Encoding: gzip, deflate\r\n" : "Accept-Encoding: identity\r\n";
    // One request per connection: the server closes after its answer, which is also what ends a
    // body sent without a length.
    head += "Connection: close\r\n";
    if (!request.referrer.isEmpty())
        head += "Referer: " + request.referrer + "\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    if (!request.range.isEmpty())
        head += "Range: " + request.range + "\r\n";
    if (!proxy_authorization.isEmpty())
        head += "Proxy-Authorization: " + proxy_authorization + "\r\n";
    head += "\r\n";
    phase = Phase::Head;
    // Restarts the quiet time, so the wait for headers does not include the time spent connecting.
    activity.start();
    socket->write(head);
}

void HttpExchange::bytes_arrived() {
    if (phase == Phase::Finished || !socket)
        return;
    activity.start();
    // Both conditions are tested on each pass, because handling one chunk can finish the exchange
    // while more bytes are still buffered.
    while (socket && phase != Phase::Finished) {
        char chunk[16384];
        const qint64 got = socket->read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        result.received_bytes = true;
        if (phase == Phase::Head) {
            head_buffer.append(chunk, got);
            if (!scan_head())
                return;
        } else if (phase == Phase::Body) {
            if (!take_body(chunk, got))
                return;
        }
    }
}

// Looks for the end of the head in what has arrived so far and returns true when more bytes are
// needed. It loops because an interim answer and the final one can arrive in the same read.
bool HttpExchange::scan_head() {
    while (phase == Phase::Head) {
        // The head ends at an empty line (LF or CRLF line ends).
        qsizetype end = -1;
        for (qsizetype i = scan_from; i < head_buffer.size(); ++i) {
            if (head_buffer[i] != '\n')
                continue;
            if (i + 1 < head_buffer.size() && head_buffer[i + 1] == '\n') {
                end = i + 2;
                break;
            }
            if (i + 2 < head_buffer.size() && head_buffer[i + 1] == '\r' && head_buffer[i + 2] == '\n') {
                end = i + 3;
                break;
            }
        }
        // With the end found, only the head itself is measured, so body bytes that came in the
        // same read do not count against the limit. Without it, the whole buffer is still head.
        if (end < 0 ? head_buffer.size() > limits.max_head : end > limits.max_head) {
            fail(QStringLiteral("response head over %1 KiB").arg(limits.max_head / 1024));
            return false;
        }
        if (end < 0) {
            // The end may be split between reads. If the buffer stops at "\n\r", stepping back two
            // bytes puts the next scan on that "\n", and it matches once the last "\n" arrives.
            scan_from = std::max<qsizetype>(0, head_buffer.size() - 2);
            return true;
        }
        if (!parse_head(end))
            return false;
    }
    return phase != Phase::Finished;
}

// Returns true when reading goes on, either for another head or for the body, and false when the
// exchange has ended. Bytes behind the head are kept in rest, since they have already left the
// socket.
bool HttpExchange::parse_head(qsizetype head_end) {
    const QByteArray head = head_buffer.left(head_end);
    QByteArray rest = head_buffer.mid(head_end);
    head_buffer.clear();
    scan_from = 0;
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray status_line = lines.value(0).trimmed();
    // "HTTP/1.x NNN reason", or "ICY NNN reason" as SHOUTcast radio servers answer (HTTP/1.0).
    const qsizetype code_at =
        status_line.startsWith("HTTP/1.") && status_line.size() > 8 && status_line[8] == ' ' ? 9
        : status_line.startsWith("ICY ")                                                     ? 4
                                                                                             : -1;
    // Three digits must be followed by a space or the line's end: "HTTP/1.1 200" passes without a
    // reason, "HTTP/1.1 2000" does not.
    if (code_at < 0 || status_line.size() < code_at + 3 ||
        !std::isdigit(static_cast<unsigned char>(status_line[code_at])) ||
        !std::isdigit(static_cast<unsigned char>(status_line[code_at + 1])) ||
        !std::isdigit(static_cast<unsigned char>(status_line[code_at + 2])) ||
        (status_line.size() > code_at + 3 && status_line[code_at + 3] != ' ')) {
        fail(QStringLiteral("malformed response"));
        return false;
    }
    const int status = status_line.mid(code_at, 3).toInt();
    // The phase stays Head, so scan_head() goes on with the rest. 101 is a final status, after
    // which no other HTTP answer follows.
    if (status >= 100 && status < 200 && status != 101) {
        head_buffer = rest; // an interim answer; the final one follows
        return true;
    }
    result.status = status;
    QByteArray content_length;
    bool has_length = false;
    bool chunked = false;
    QByteArray uri;
    // Points at the Location or URI value just read, so that a folded line can extend it; other
    // headers leave it null.
    QByteArray* last = nullptr;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if ((line[0] == ' ' || line[0] == '\t') && last) {
            *last += ' ' + line.trimmed(); // a folded continuation
            continue;
        }
        last = nullptr;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // The first Location counts and later ones are ignored, whereas a repeated Content-Length
        // or Content-Encoding replaces the earlier value.
        if (equals_ci(name, "location") && result.location.isEmpty()) {
            result.location = value;
            last = &result.location;
        } else if (equals_ci(name, "uri") && uri.isEmpty()) {
            uri = value;
            last = &uri;
        } else if (equals_ci(name, "retry-after") && result.retry_after.isEmpty()) {
            result.retry_after = value;
        } else if (equals_ci(name, "content-encoding")) {
            result.content_encoding = value;
        } else if (equals_ci(name, "set-cookie") && result.set_cookies.size() < 64) {
            result.set_cookies.append(value);
        } else if (equals_ci(name, "content-length")) {
            content_length = value;
            has_length = true;
        } else if (equals_ci(name, "transfer-encoding")) {
            // Only the last coding frames the message, so "gzip, chunked" counts as chunked.
            chunked = value.toLower().trimmed().endsWith("chunked");
        }
    }
    // The URI header serves only as a stand-by for a missing Location.
    if (result.location.isEmpty())
        result.location = uri;

    const bool redirect = is_redirect_status(status) && !result.location.isEmpty();
    const bool no_body = request.head || status == 204 || status == 304;
    const bool keep = request.keep_body && status >= 200 && status <= 299;
    // No body is wanted, so the exchange ends at the head. A 404 ends here as a success too: ok
    // says that the exchange worked, and the caller must look at the status.
    if (no_body || (!redirect && !keep)) {
        succeed();
        return false;
    }
    // A redirect's body is read and dropped, within a byte and a time limit, before the exchange
    // succeeds.
    discarding = redirect;
    // Chunked framing wins over a Content-Length sent beside it, as HTTP requires.
    if (chunked) {
        framing = Framing::Chunked;
    } else if (has_length) {
        bool number = false;
        remaining = content_length.toLongLong(&number);
        if (!number || remaining < 0) {
            fail(QStringLiteral("malformed response"));
            return false;
        }
        framing = Framing::Length;
        result.content_length = remaining;
    } else {
        framing = Framing::UntilClose;
    }
    phase = Phase::Body;
    // With body_ms at 0 a kept body has no limit on its total time, only the one on each quiet
    // spell.
    if (discarding)
        body_timer.start(limits.discard_ms);
    else if (request.body_ms > 0)
        body_timer.start(request.body_ms);
    // No body byte will come to trigger the end, so an empty body has to end here rather than run
    // into a time-out.
    if (framing == Framing::Length && remaining == 0) {
        succeed();
        return false;
    }
    return rest.isEmpty() || take_body(rest.constData(), rest.size());
}

bool HttpExchange::take_body(const char* data, qsizetype size) {
    if (framing == Framing::Chunked)
        return take_chunked(data, size);
    qsizetype use = size;
    // Bytes past the announced length are not part of the body: with 10 remaining and 16 arrived,
    // 10 are used and the exchange ends.
    if (framing == Framing::Length)
        use = static_cast<qsizetype>(std::min<qint64>(remaining, size));
    if (!take_bytes(data, use))
        return false;
    if (framing == Framing::Length) {
        remaining -= use;
        if (remaining == 0) {
            succeed();
            return false;
        }
    }
    return true;
}

// Takes body bytes already freed of their framing, so the limits count content and not chunk
// headers. The total is raised before the checks; a body of exactly max_body bytes is still within
// the limit.
bool HttpExchange::take_bytes(const char* data, qsizetype size) {
    taken += size;
    if (discarding) {
        if (taken > limits.max_discard) {
            succeed(); // enough has been read; the rest is not waited for
            return false;
        }
        return true;
    }
    if (taken > request.max_body) {
        if (!request.cut_body) {
            fail(QStringLiteral("response over %1 bytes").arg(request.max_body));
            return false;
        }
        // Enough has been read: a live stream never ends, and only its start is looked at.
        result.body.append(data, static_cast<qsizetype>(size - (taken - request.max_body)));
        result.body_complete = false;
        result.ok = true;
        // The connection closes now but the callback waits for the linger timer. With a limit of
        // 1000, 900 bytes taken and 300 more arriving, the first 100 of them have just been kept.
        close_connection();
        linger_timer.start(limits.cut_linger_ms);
        return false;
    }
    // With a sink the bytes go there piece by piece and result.body stays empty; a sink that
    // returns false ends the exchange as a failure.
    if (request.body_sink) {
        if (!request.body_sink(data, size)) {
            fail(QStringLiteral("the body could not be stored"));
            return false;
        }
        return true;
    }
    result.body.append(data, size);
    return true;
}

// The state, the partial size line and the bytes remaining live in members, so a chunk may be
// split between reads at any byte. "5\r\nhello\r\n0\r\n" goes through Size, Data and DataEnd, then
// ends at the size 0.
bool HttpExchange::take_chunked(const char* data, qsizetype size) {
    qsizetype at = 0;
    while (at < size) {
        switch (chunk_state) {
        case ChunkState::Size: {
            const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            const qsizetype end = newline ? newline - data : size;
            chunk_line.append(data + at, end - at);
            at = end;
            // Checked before looking at the newline, so a size line that never ends cannot grow
            // without bound.
            if (chunk_line.size() > 1024) {
                fail(QStringLiteral("malformed response"));
                return false;
            }
            if (!newline)
                return true;
            ++at;
            QByteArray digits = chunk_line.trimmed();
            chunk_line.clear();
            // Chunk extensions are ignored: "1a;x=y" is read as hexadecimal 1a, 26 bytes.
            if (const qsizetype semicolon = digits.indexOf(';'); semicolon >= 0)
                digits.truncate(semicolon);
            bool number = false;
            remaining = digits.trimmed().toLongLong(&number, 16);
            if (!number || remaining < 0) {
                fail(QStringLiteral("malformed response"));
                return false;
            }
            if (remaining == 0) {
                succeed(); // trailers are not waited for
                return false;
            }
            chunk_state = ChunkState::Data;
            break;
        }
        case ChunkState::Data: {
            const qsizetype use = static_cast<qsizetype>(std::min<qint64>(remaining, size - at));
            if (!take_bytes(data + at, use))
                return false;
            at += use;
            remaining -= use;
            if (remaining == 0)
                chunk_state = ChunkState::DataEnd;
            break;
        }
        // Takes one byte per pass, so CR and LF may come in different reads; a bare LF is accepted
        // as well.
        case ChunkState::DataEnd: {
            // The line end after a chunk's data.
            const char c = data[at++];
            if (c == '\n')
                chunk_state = ChunkState::Size;
            else if (c != '\r') {
                fail(QStringLiteral("malformed response"));
                return false;
            }
            break;
        }
        }
    }
    return true;
}

void HttpExchange::socket_failed() {
    if (phase == Phase::Finished || !socket)
        return;
    const QAbstractSocket::SocketError error = socket->error();
    // A close by the server is no error in itself; the phase decides. If the bytes still buffered
    // complete the answer, the phase is Finished and end_of_stream() does nothing.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        bytes_arrived(); // what came before the close still counts
        end_of_stream();
        return;
    }
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(QStringLiteral("connection refused"));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(QStringLiteral("host not found"));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(tls_failure());
        return;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(QStringLiteral("proxy failed: %1").arg(socket->errorString()));
        return;
    default:
        fail(QStringLiteral("network error: %1").arg(socket->errorString()));
        return;
    }
}

// Judges a closed connection by how far the exchange had come. Only a body without announced
// length, or one being discarded, may end this way; a short Content-Length or chunked body is a
// failure.
void HttpExchange::end_of_stream() {
    if (phase == Phase::Finished)
        return;
    switch (phase) {
    case Phase::Body:
        if (framing == Framing::UntilClose || discarding)
            succeed(); // a redirect cut short still names its target
        else
            fail(QStringLiteral("connection closed before the body was complete"));
        return;
    case Phase::Head:
        fail(result.received_bytes ? QStringLiteral("connection closed in the middle of the headers")
                                   : QStringLiteral("connection closed without an answer"));
        return;
    case Phase::Handshake:
        fail(ssl_errors.isEmpty() ? QStringLiteral("connection closed in the TLS handshake") : tls_failure());
        return;
    default:
        fail(QStringLiteral("connection closed while connecting"));
        return;
    }
}

// Reads only restart the activity clock, not the timer, which is armed again here for what is
// left. With a wait of 5000 ms and data last seen at 3000, the check at 5000 finds 2000 quiet and
// waits 3000 more.
void HttpExchange::idle_check() {
    if (phase == Phase::Finished)
        return;
    const qint64 quiet = activity.elapsed();
    if (quiet < limits.wait_ms) {
        idle_timer.start(static_cast<int>(limits.wait_ms - quiet));
        return;
    }
    switch (phase) {
    case Phase::Connecting:
        fail(QStringLiteral("time-out connecting"));
        return;
    case Phase::Handshake:
        fail(QStringLiteral("time-out in the TLS handshake"));
        return;
    case Phase::Head:
        fail(QStringLiteral("time-out waiting for headers"));
        return;
    default:
        fail(QStringLiteral("time-out reading the body"));
        return;
    }
}

// The groups are tried in order and the first match names the failure, so a certificate both
// self-signed and expired is reported as not trusted. An empty list means the handshake failed for
// a reason other than the certificate checks.
QString HttpExchange::tls_failure() const {
    const auto has = [this](std::initializer_list<QSslError::SslError> kinds) {
        for (const QSslError& error : ssl_errors)
            for (QSslError::SslError kind : kinds)
                if (error.error() == kind)
                    return true;
        return false;
    };
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
             QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted,
             QSslError::CertificateRejected, QSslError::InvalidCaCertificate}))
        return QStringLiteral("certificate not trusted");
    if (has({QSslError::CertificateExpired}))
        return QStringLiteral("certificate expired");
    if (has({QSslError::CertificateNotYetValid}))
        return QStringLiteral("certificate not yet valid");
    if (has({QSslError::HostNameMismatch}))
        return QStringLiteral("certificate does not match the host");
    if (has({QSslError::CertificateRevoked}))
        return QStringLiteral("certificate revoked");
    if (!ssl_errors.isEmpty())
        return QStringLiteral("certificate rejected: %1").arg(ssl_errors.first().errorString());
    return QStringLiteral("TLS handshake failed");
}

void HttpExchange::fail(const QString& why) {
    result.ok = false;
    result.failure = why;
    finish();
}

void HttpExchange::succeed() {
    result.ok = true;
    finish();
}

// Closes before calling back, so the callback sees a finished exchange. Taking done out of the
// member first means that no later path can call it again.
void HttpExchange::finish() {
    close_connection();
    if (Done callback = std::exchange(done, nullptr))
        callback(this);
}

} // namespace queldrax
