#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace queldrax::testing {

// An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1 that runs on its own thread, so
// that it answers while the test thread blocks in a probe. Paths choose the behaviour:
//   /ok 200 | /404 | /405head: HEAD 405, GET 200 | /redirect/N: N redirects ending at /ok |
//   /loop: redirects to itself | /uri: 302 with only a "URI" header | /to/URL: 302 to the URL
//   (percent-encoded) | /hang: never answers | /endless: 200 and a body that never ends |
//   /drip: the status line one byte every 4 s, never complete | /files/NAME: the file NAME of
//   the folder given to serve_files, with a content type by its suffix |
//   /translate_a/single?...: a translation service (set_translation_mode) |
//   /slow/MS: /ok after MS ms | /limited/CODE/SECONDS/TAG: CODE (429 or 503) with "Retry-After:
//   SECONDS" ("-": none) the first time, /ok after | /dribble: the status line, then the rest of
//   the head a byte every 60 ms (1.1 s in all) | /dribble-endless: the status line, then header
//   bytes every 100 ms for ever | /silent-after-status: the status line, then nothing |
//   /huge-head: a 70 KiB head at once | /redirect-endless: 302 to /ok with a body that never ends |
//   /405-redirect-drip: HEAD 405, GET 302 to /ok with a body of a byte every 300 ms, never
//   complete | /icy: "ICY 200 OK" and an endless stream, as SHOUTcast radio servers answer |
//   /needs-headers: 200 only with "User-Agent: Foo/1 (TV)", "Referer: http://r/" and "X-Token: abc",
//   else 403 (/needs-headers/redirect: 302 to /needs-headers)
// It listens on one loopback address (127.0.0.1 unless told), which is a host of its own.
class LoopbackServer {
public:
    // One connection as the server saw it: when it was accepted, answered in full and closed (ms
    // of a clock all servers share; -1: not yet) and the path asked.
    struct Connection {
        qint64 opened = 0;
        qint64 answered = -1;
        qint64 closed = -1;
        QByteArray path;
        // Busy until answered: a client may connect again as soon as it has its answer, before
        // this side has seen the close.
        qint64 busy_until() const { return answered >= 0 ? answered : closed; }
    };

    explicit LoopbackServer(const QSslConfiguration& tls = QSslConfiguration(),
                            const QHostAddress& address = QHostAddress::LocalHost) {
        core = new Core(tls, address);
        core->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(core, &Core::listen, Qt::BlockingQueuedConnection);
    }
    ~LoopbackServer() {
        QMetaObject::invokeMethod(core, &Core::shut, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        delete core;
    }
    quint16 port() const { return core->port; }
    void serve_files(const QString& folder) {
        QMutexLocker lock(&core->mutex);
        core->folder = folder;
    }
    QString url(const QString& path) const {
        return QStringLiteral("%1://%2:%3%4")
            .arg(core->tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(core->address.toString())
            .arg(port())
            .arg(path);
    }
    // Requests seen per "METHOD path", and the headers of the last request.
    int requests(const QString& key) const {
        QMutexLocker lock(&core->mutex);
        return core->counts.value(key);
    }
    QHash<QByteArray, QByteArray> last_headers() const {
        QMutexLocker lock(&core->mutex);
        return core->headers;
    }
    // How "/translate_a/single" answers: "normal" gives "{tl}:{q}" as the translation; "[]",
    // "[[]]", "segments" (two of them), "html", "500", "redirect", "hang", "huge" and "drip" (a
    // byte every 200 ms, never complete) the rest.
    void set_translation_mode(const QByteArray& mode) {
        QMutexLocker lock(&core->mutex);
        core->translation_mode = mode;
    }
    // Every translation answer waits this long first (a service's own latency).
    void set_translation_delay(int milliseconds) {
        QMutexLocker lock(&core->mutex);
        core->translation_delay_ms = milliseconds;
    }
    // A test's own answers, asked first: the request's method, path (with its query) and headers
    // give a reply, or none for the server's own paths. Called on the server's thread.
    struct Reply {
        QByteArray status = "200 OK";
        QByteArray extra_headers; // each line ending in "\r\n"
        QByteArray body;
        // A stream instead: the head, then TS packets every 20 ms for this long, then the close;
        // `closed` is called on the server's thread when the connection ends, by either side.
        int stream_ms = 0;
        std::function<void()> closed;
    };
    using Handler = std::function<std::optional<Reply>(const QByteArray& method, const QByteArray& path,
                                                       const QHash<QByteArray, QByteArray>& headers)>;
    void set_handler(Handler handler) {
        QMutexLocker lock(&core->mutex);
        core->handler = std::move(handler);
    }
    // Every connection seen since the last reset.
    QList<Connection> connections() const {
        QMutexLocker lock(&core->mutex);
        return core->seen;
    }
    void reset_connections() {
        QMutexLocker lock(&core->mutex);
        core->seen.clear();
        core->seen_index.clear();
    }
    // The shared clock of Connection times.
    static qint64 now_ms() {
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.elapsed();
    }
    // Requests whose path begins with `prefix`.
    int requests_starting(const QString& prefix) const {
        QMutexLocker lock(&core->mutex);
        int total = 0;
        for (auto it = core->counts.cbegin(); it != core->counts.cend(); ++it)
            if (it.key().startsWith(prefix))
                total += it.value();
        return total;
    }

private:
    class Core : public QObject {
    public:
        Core(const QSslConfiguration& configuration, const QHostAddress& listen_address)
            : tls(!configuration.isNull()), config(configuration), address(listen_address) {}

        void listen() {
            if (tls) {
                auto* ssl = new QSslServer(this);
                ssl->setSslConfiguration(config);
                server = ssl;
            } else {
                server = new QTcpServer(this);
            }
            connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    {
                        QMutexLocker lock(&mutex);
                        seen_index.insert(socket, seen.size());
                        seen.append(Connection{now_ms(), -1, -1, {}});
                    }
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { on_ready(socket); });
                    connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        QMutexLocker lock(&mutex);
                        if (const qsizetype at = seen_index.contains(socket) ? seen_index.take(socket) : -1;
                            at >= 0)
                            seen[at].closed = now_ms();
                        pending.remove(socket);
                        if (const std::function<void()> ended = stream_ends.take(socket))
                            ended();
                        socket->deleteLater();
                    });
                }
            });
            server->listen(address, 0);
            port = server->serverPort();
        }
        void shut() {
            for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
                socket->abort();
            server->close();
            delete server;
            server = nullptr;
        }

        void on_ready(QTcpSocket* socket) {
            QByteArray& buffer = pending[socket];
            buffer += socket->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            buffer.clear();
            const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
            const QByteArray method = request_line.value(0);
            const QByteArray path = request_line.value(1);
            {
                QMutexLocker lock(&mutex);
                ++counts[QString::fromLatin1(method + ' ' + path)];
                if (const qsizetype at = seen_index.value(socket, -1); at >= 0)
                    seen[at].path = path;
                headers.clear();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
                }
            }
            answer(socket, method, path);
        }

        void reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& extra = {},
                   const QByteArray& body = "OK") {
            socket->write("HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n" + extra + "\r\n");
            if (!body.isEmpty())
                socket->write(body);
            socket->disconnectFromHost();
            QMutexLocker lock(&mutex);
            if (const qsizetype at = seen_index.value(socket, -1); at >= 0)
                seen[at].answered = now_ms();
        }

        void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path) {
            Handler own;
            QHash<QByteArray, QByteArray> asked;
            {
                QMutexLocker lock(&mutex);
                own = handler;
                asked = headers;
            }
            if (own)
                if (const std::optional<Reply> given = own(method, path, asked)) {
                    if (given->stream_ms > 0)
                        stream(socket, *given, method == "HEAD");
                    else
                        reply(socket, given->status, given->extra_headers, given->body);
                    return;
                }
            const bool head = method == "HEAD";
            if (path == "/ok") {
                reply(socket, "200 OK", {}, head ? QByteArray() : QByteArray("OK"));
            } else if (path.startsWith("/needs-headers")) {
                bool right = false;
                {
                    QMutexLocker lock(&mutex);
                    right = headers.value("user-agent") == "Foo/1 (TV)" &&
                            headers.value("referer") == "http://r/" && headers.value("x-token") == "abc";
                }
                if (!right)
                    reply(socket, "403 Forbidden");
                else if (path == "/needs-headers/redirect")
                    reply(socket, "302 Found", "Location: /needs-headers\r\n");
                else
                    reply(socket, "200 OK", {}, head ? QByteArray() : QByteArray("OK"));
            } else if (path == "/405head") {
                reply(socket, head ? "405 Method Not Allowed" : "200 OK", {},
                      head ? QByteArray() : QByteArray("OK"));
            } else if (path.startsWith("/redirect/")) {
                const int n = path.mid(10).toInt();
                reply(socket, "302 Found",
                      "Location: " + (n <= 1 ? QByteArray("/ok") : "/redirect/" + QByteArray::number(n - 1)) +
                          "\r\n");
            } else if (path == "/loop") {
                reply(socket, "302 Found", "Location: /loop\r\n");
            } else if (path == "/uri") {
                reply(socket, "302 Found", "URI: /ok\r\n");
            } else if (path.startsWith("/to/")) {
                reply(socket, "307 Temporary Redirect",
                      "Location: " + QByteArray::fromPercentEncoding(path.mid(4)) + "\r\n");
            } else if (path.startsWith("/translate_a/single?")) {
                int delay = 0;
                {
                    QMutexLocker lock(&mutex);
                    delay = translation_delay_ms;
                }
                if (delay > 0)
                    QTimer::singleShot(delay, socket, [this, socket, path] { translate(socket, path); });
                else
                    translate(socket, path);
            } else if (path.startsWith("/slow/")) {
                QTimer::singleShot(path.mid(6).toInt(), socket, [this, socket, head] {
                    reply(socket, "200 OK", {}, head ? QByteArray() : QByteArray("OK"));
                });
            } else if (path.startsWith("/limited/")) {
                const QList<QByteArray> parts = path.mid(9).split('/');
                int seen_before = 0;
                {
                    QMutexLocker lock(&mutex);
                    seen_before = limited_hits[path]++;
                }
                if (seen_before > 0)
                    reply(socket, "200 OK", {}, head ? QByteArray() : QByteArray("OK"));
                else
                    reply(socket, parts.value(0) + " Slow Down",
                          parts.value(1) == "-" ? QByteArray() : "Retry-After: " + parts.value(1) + "\r\n");
            } else if (path == "/dribble" || path == "/dribble-endless") {
                socket->write("HTTP/1.1 200 OK\r\n");
                const bool endless = path == "/dribble-endless";
                auto* timer = new QTimer(socket);
                // Each byte's wait is shorter than the probe's, the whole head much longer.
                auto rest = std::make_shared<QByteArray>("X-Slow: 1234567\r\n\r\n");
                connect(timer, &QTimer::timeout, socket, [socket, timer, rest, endless] {
                    if (endless) {
                        socket->write("x");
                        return;
                    }
                    socket->write(rest->left(1));
                    rest->remove(0, 1);
                    if (rest->isEmpty()) {
                        timer->stop();
                        socket->disconnectFromHost();
                    }
                });
                timer->start(endless ? 100 : 60);
            } else if (path == "/silent-after-status") {
                socket->write("HTTP/1.1 200 OK\r\n");
            } else if (path == "/huge-head") {
                QByteArray head_bytes = "HTTP/1.1 200 OK\r\n";
                for (int i = 0; i < 700; ++i)
                    head_bytes += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(80, 'f') + "\r\n";
                socket->write(head_bytes + "\r\n");
                socket->disconnectFromHost();
            } else if (path == "/redirect-endless") {
                socket->write("HTTP/1.1 302 Found\r\nLocation: /ok\r\nConnection: close\r\n\r\n");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket,
                        [socket] { socket->write(QByteArray(64 * 1024, 'r')); });
                timer->start(1);
            } else if (path == "/405-redirect-drip") {
                if (head) {
                    reply(socket, "405 Method Not Allowed", {}, {});
                    return;
                }
                socket->write("HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 100000\r\n\r\n");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write("r"); });
                timer->start(300);
            } else if (path == "/icy") {
                socket->write("ICY 200 OK\r\nicy-name: Loopback Radio\r\nContent-Type: audio/mpeg\r\n\r\n");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(1024, 'm')); });
                timer->start(20);
            } else if (path == "/hang") {
                // never answers
            } else if (path.startsWith("/files/")) {
                QString served;
                {
                    QMutexLocker lock(&mutex);
                    served = folder;
                }
                // A query (account details, as providers hand links out) does not name the file.
                const QString name =
                    QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(7).split('?').first()));
                QFile file(served + QLatin1Char('/') + name);
                if (served.isEmpty() || name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly)) {
                    reply(socket, "404 Not Found");
                    return;
                }
                QByteArray type = "application/octet-stream";
                if (name.endsWith(QStringLiteral(".m3u8")))
                    type = "application/vnd.apple.mpegurl";
                else if (name.endsWith(QStringLiteral(".ts")))
                    type = "video/mp2t";
                else if (name.endsWith(QStringLiteral(".webm")))
                    type = "video/webm";
                // "Range: bytes=A-B" is honoured unless the query says "norange", as some servers do not.
                QByteArray range;
                {
                    QMutexLocker lock(&mutex);
                    range = headers.value("range");
                }
                if (range.startsWith("bytes=") && !path.contains("norange")) {
                    const QList<QByteArray> ends = range.mid(6).split('-');
                    const qint64 size = file.size();
                    const qint64 from = ends.value(0).toLongLong();
                    const qint64 to =
                        std::min(size - 1, ends.value(1).isEmpty() ? size - 1 : ends.value(1).toLongLong());
                    if (from >= size) {
                        reply(socket, "416 Range Not Satisfiable",
                              "Content-Range: bytes */" + QByteArray::number(size) + "\r\n", {});
                        return;
                    }
                    file.seek(from);
                    reply(socket, "206 Partial Content",
                          "Content-Type: " + type + "\r\nContent-Range: bytes " + QByteArray::number(from) +
                              '-' + QByteArray::number(to) + '/' + QByteArray::number(size) + "\r\n",
                          head ? QByteArray() : file.read(to - from + 1));
                    return;
                }
                reply(socket, "200 OK", "Content-Type: " + type + "\r\n",
                      head ? QByteArray() : file.readAll());
            } else if (path == "/drip") {
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write("H"); });
                timer->start(4000);
            } else if (path == "/endless") {
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: video/mp2t\r\n\r\n");
                if (!head) {
                    auto* timer = new QTimer(socket);
                    connect(timer, &QTimer::timeout, socket,
                            [socket] { socket->write(QByteArray(4096, 'x')); });
                    timer->start(5);
                } else {
                    socket->disconnectFromHost();
                }
            } else {
                reply(socket, "404 Not Found");
            }
        }

        void stream(QTcpSocket* socket, const Reply& given, bool head) {
            if (given.closed)
                stream_ends.insert(socket, given.closed);
            socket->write("HTTP/1.1 " + given.status +
                          "\r\nConnection: close\r\nContent-Type: video/mp2t\r\n" + given.extra_headers +
                          "\r\n");
            {
                QMutexLocker lock(&mutex);
                if (const qsizetype at = seen_index.value(socket, -1); at >= 0)
                    seen[at].answered = now_ms();
            }
            if (head) {
                socket->disconnectFromHost();
                return;
            }
            QByteArray packet(188, '\xff');
            packet[0] = 0x47;
            auto* timer = new QTimer(socket);
            QElapsedTimer running;
            running.start();
            connect(timer, &QTimer::timeout, socket,
                    [socket, timer, packet, running, limit = given.stream_ms] {
                        if (running.elapsed() >= limit) {
                            timer->stop();
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(packet.repeated(7));
                    });
            timer->start(20);
        }

        void translate(QTcpSocket* socket, const QByteArray& path) {
            QByteArray mode;
            {
                QMutexLocker lock(&mutex);
                mode = translation_mode;
            }
            const QUrlQuery query(QUrl::fromEncoded("http://h" + path).query(QUrl::FullyEncoded));
            const QString text = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            const QString target = query.queryItemValue(QStringLiteral("tl"), QUrl::FullyDecoded);
            const auto json = [](const QJsonArray& array) {
                return QJsonDocument(array).toJson(QJsonDocument::Compact);
            };
            const QByteArray type = "Content-Type: application/json; charset=utf-8\r\n";
            if (mode == "[]" || mode == "[[]]") {
                reply(socket, "200 OK", type, mode);
            } else if (mode == "segments") {
                reply(socket, "200 OK", type,
                      json(QJsonArray{QJsonArray{QJsonArray{QStringLiteral("first"), text},
                                                 QJsonArray{QStringLiteral("second"), text}}}));
            } else if (mode == "html") {
                reply(socket, "200 OK", "Content-Type: text/html\r\n", "<html><body>Error</body></html>");
            } else if (mode == "500") {
                reply(socket, "500 Internal Server Error", type,
                      json(QJsonArray{QJsonArray{QJsonArray{QStringLiteral("x")}}}));
            } else if (mode == "redirect") {
                {
                    QMutexLocker lock(&mutex);
                    translation_mode = "normal";
                }
                reply(socket, "302 Found", "Location: " + path + "\r\n");
            } else if (mode == "hang") {
                // never answers
            } else if (mode == "drip") {
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n[");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write("["); });
                connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
                timer->start(200);
            } else if (mode == "huge") {
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[[[\"");
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket,
                        [socket] { socket->write(QByteArray(64 * 1024, 'x')); });
                connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
                timer->start(1);
            } else {
                const QString translation = target + QLatin1Char(':') + text;
                reply(socket, "200 OK", type,
                      json(QJsonArray{QJsonArray{QJsonArray{translation, text}}, QJsonValue(),
                                      QStringLiteral("auto")}));
            }
        }

        const bool tls;
        QSslConfiguration config;
        QHostAddress address;
        QList<Connection> seen;
        QHash<QTcpSocket*, qsizetype> seen_index;
        QHash<QByteArray, int> limited_hits;
        QTcpServer* server = nullptr;
        quint16 port = 0;
        QHash<QTcpSocket*, QByteArray> pending;
        QHash<QTcpSocket*, std::function<void()>> stream_ends; // held streams: told of their close
        mutable QMutex mutex;
        QHash<QString, int> counts;
        QString folder;
        QHash<QByteArray, QByteArray> headers;
        QByteArray translation_mode = "normal";
        int translation_delay_ms = 0;
        Handler handler;
    };

    QThread thread;
    Core* core = nullptr;
};

// A port on 127.0.0.1 that refuses every connection and that no other process can take while this
// lives: bound, never listening. A port merely closed again may be taken by a test running beside.
class RefusedPort {
public:
    RefusedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusedPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    quint16 port() const { return port_; } // 0 when no port could be held

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

} // namespace queldrax::testing
