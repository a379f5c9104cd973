/*
 * Answers RTSP requests from a worker thread, so a test can block on its own thread while a client
 * talks to the server. The outer class is a handle: it starts the thread, has the inner object
 * open its listening socket there, and tears both down in reverse. Received bytes are gathered per
 * connection, cut into requests at the blank line, and answered by path and method. The login and
 * the request counts are shared between the two threads under one mutex.
 */
#pragma once

#include <QCryptographicHash>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace queldrax::testing {

// A small RTSP server on loopback, on a thread of its own: OPTIONS, DESCRIBE (an SDP with an
// H.264 and an AAC media line), SETUP, PLAY (then one interleaved RTP packet) and TEARDOWN, with
// Digest authentication when `user` is set. Paths: /live plays; /gone is 404; /moved redirects
// to /live; /silent never answers its DESCRIBE; /nomedia describes no media; /mute plays without
// a packet; /udponly refuses RTP over TCP.
class RtspResponder {
public:
    // Blocks until listen() has run on the worker thread, so the port is known before url() can be
    // called. The server must be created there because a Qt socket object belongs to the thread
    // that makes it.
    RtspResponder() {
        core = new Core;
        core->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(core, &Core::listen, Qt::BlockingQueuedConnection);
    }
    // Order matters: shut() needs the worker's event loop still running to delete the sockets on
    // their own thread. Once wait() returns nothing else runs there, so core can be deleted from
    // here.
    ~RtspResponder() {
        QMetaObject::invokeMethod(core, &Core::shut, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        delete core;
    }
    QString url(const QString& path, const QString& login = {}) const {
        const QString who = login.isEmpty() ? QString() : login + QLatin1Char('@');
        return QStringLiteral("rtsp://") + who + QStringLiteral("127.0.0.1:") + QString::number(core->port) +
               path;
    }
    // Takes effect from the next request, also on connections already open. An empty user turns
    // authentication off.
    void require_login(const QByteArray& user, const QByteArray& password) {
        QMutexLocker lock(&core->mutex);
        core->user = user;
        core->password = password;
    }
    // Requests seen by method ("DESCRIBE"), and packets sent.
    int requests(const QByteArray& method) const {
        // Requests are counted before the login check, so a DESCRIBE refused with 401 and then
        // repeated with credentials counts as two.
        QMutexLocker lock(&core->mutex);
        return core->counts.value(method);
    }

private:
    class Core : public QObject {
    public:
        void listen() {
            server = new QTcpServer(this);
            connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            // Port 0 lets the system pick a free port, so servers in parallel tests do not
            // collide.
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
        }
        void shut() {
            for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
                socket->abort();
            delete server;
            server = nullptr;
        }
        void read(QTcpSocket* socket) {
            QByteArray& buffer = buffers[socket];
            buffer += socket->readAll();
            qsizetype end;
            // One read may hold several requests or only part of one: each complete head is
            // removed and answered, and an unfinished tail waits for the next readyRead.
            while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                const QList<QByteArray> lines = buffer.left(end).split('\n');
                buffer.remove(0, end + 4);
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                QHash<QByteArray, QByteArray> headers;
                // Splitting at '\n' leaves a '\r' on each line, which trimmed() drops. Names are
                // stored in lower case, so lookups must use lower case too.
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
                }
                answer(socket, first.value(0), first.value(1), headers);
            }
        }
        // Echoes the request's CSeq, by which the client matches answers to requests, and leaves
        // the connection open for the next one.
        void reply(QTcpSocket* socket, const QByteArray& cseq, const QByteArray& status,
                   const QByteArray& extra = {}, const QByteArray& body = {}) {
            socket->write("RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\n" + extra +
                          (body.isEmpty() ? QByteArray()
                                          : "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                          "\r\n" + body);
        }
        void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
                    const QHash<QByteArray, QByteArray>& headers) {
            QByteArray wanted_user;
            QByteArray wanted_password;
            {
                // The login is copied out so that the lock is not held while hashing and writing.
                QMutexLocker lock(&mutex);
                ++counts[method];
                wanted_user = user;
                wanted_password = password;
            }
            const QByteArray cseq = headers.value("cseq");
            const QByteArray path = QUrl::fromEncoded(target).path().toUtf8();
            if (!wanted_user.isEmpty()) {
                // Digest, as cameras ask: the response the client gave must be the right one.
                const QByteArray realm = "camera";
                const QByteArray nonce = "5f1d2e";
                const QByteArray given = headers.value("authorization");
                const QByteArray expected_first =
                    QCryptographicHash::hash(QByteArray(wanted_user + ':' + realm + ':' + wanted_password),
                                             QCryptographicHash::Md5)
                        .toHex();
                const QByteArray expected_second =
                    QCryptographicHash::hash(QByteArray(method + ':' + target), QCryptographicHash::Md5)
                        .toHex();
                // MD5 of "first:nonce:second", where first hashes user:realm:password and second
                // hashes method:target. The target is taken from the request line, so a response
                // computed for DESCRIBE does not pass for SETUP.
                const QByteArray expected =
                    QCryptographicHash::hash(QByteArray(expected_first + ':' + nonce + ':' + expected_second),
                                             QCryptographicHash::Md5)
                        .toHex();
                if (!given.contains(QByteArray("response=\"" + expected + "\""))) {
                    reply(socket, cseq, "401 Unauthorized",
                          "WWW-Authenticate: Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\"\r\n");
                    return;
                }
            }
            // These two paths are decided before the method, so even OPTIONS gets the 404 or the
            // redirect. With a login set, the 401 comes first.
            if (path.startsWith("/gone")) {
                reply(socket, cseq, "404 Not Found");
            } else if (path.startsWith("/moved")) {
                reply(socket, cseq, "302 Moved Temporarily",
                      "Location: rtsp://127.0.0.1:" + QByteArray::number(port) + "/live\r\n");
            } else if (method == "OPTIONS") {
                reply(socket, cseq, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n");
            } else if (method == "DESCRIBE") {
                if (path.startsWith("/silent"))
                    return;
                const QByteArray sdp =
                    path.startsWith("/nomedia")
                        ? QByteArray("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Nothing\r\nt=0 0\r\n")
                        : QByteArray("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Camera\r\nt=0 0\r\na=control:*\r\n"
                                     "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
                                     "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 "
                                     "MPEG4-GENERIC/48000/2\r\na=control:track2\r\n");
                // The trailing slash makes the relative "track1" resolve below the target, as in
                // /live/track1, so the prefix tests on the path still hold for SETUP.
                reply(socket, cseq, "200 OK",
                      "Content-Type: application/sdp\r\nContent-Base: " + target + "/\r\n", sdp);
            } else if (method == "SETUP" && path.startsWith("/udponly")) {
                reply(socket, cseq, "461 Unsupported Transport");
            } else if (method == "SETUP") {
                reply(socket, cseq, "200 OK",
                      "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 12345678;timeout=60\r\n");
            } else if (method == "PLAY") {
                reply(socket, cseq, "200 OK", "Session: 12345678\r\n");
                if (!path.startsWith("/mute")) {
                    // The explicit length keeps the zero bytes, which would otherwise end the
                    // string. The second byte, 0x60, is payload type 96, the video line of the
                    // SDP.
                    QByteArray packet("\x80\x60\x00\x01\x00\x00\x00\x00\x12\x34\x56\x78", 12);
                    packet += QByteArray(20, '\x01');
                    // Interleaved framing: '$', channel 0 as granted in SETUP, then the length as
                    // two bytes, high first. Here 12 + 20 = 32 bytes, so the length is sent as 0
                    // and 32.
                    socket->write(QByteArray("$\x00", 2) + char(packet.size() >> 8) +
                                  char(packet.size() & 0xFF) + packet);
                }
            } else if (method == "TEARDOWN") {
                reply(socket, cseq, "200 OK");
            } else {
                reply(socket, cseq, "405 Method Not Allowed");
            }
        }

        QTcpServer* server = nullptr;
        quint16 port = 0;
        QHash<QTcpSocket*, QByteArray> buffers;
        mutable QMutex mutex;
        QHash<QByteArray, int> counts;
        QByteArray user;
        QByteArray password;
    };

    QThread thread;
    Core* core = nullptr;
};

} // namespace queldrax::testing
