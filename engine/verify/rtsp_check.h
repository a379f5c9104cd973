#pragma once

#include "classification.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

namespace queldrax {

// One rtsp:// link asked over TCP: OPTIONS, then DESCRIBE, whose description must name a media
// line; at stream depth also SETUP of its first media (RTP interleaved on the same connection),
// PLAY, and one RTP packet, then TEARDOWN. The link's credentials answer a 401 (Basic or Digest);
// a redirect to another rtsp:// address is followed. Every wait is bounded by `wait_ms`.
class RtspCheck : public QObject {
public:
    using Done = std::function<void(Status status, QString reason)>;
    RtspCheck(QUrl link, bool stream_depth, int wait_ms, QByteArray user_agent, Done done);
    ~RtspCheck() override;

    void start();
    void abort(); // no verdict follows

private:
    enum class Step { Options, Describe, Setup, Play, Packet };
    struct Answer {
        int status = 0;
        QString reason;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    void connect_to(const QUrl& url);
    void send(const QByteArray& method, const QUrl& target, const QByteArray& extra = {});
    void bytes_arrived();
    bool take_answer(); // false: more bytes are needed
    void answered(const Answer& answer);
    void described(const Answer& answer);
    void finish(Status status, const QString& reason);
    QByteArray authorization(const QByteArray& method, const QUrl& target) const;

    QUrl link;
    QUrl current;
    bool stream_depth = false;
    int wait_ms = 5000;
    QByteArray user_agent;
    Done done;
    std::unique_ptr<QTcpSocket> socket;
    QTimer wait;
    QByteArray buffer;
    Step step = Step::Options;
    int sequence = 0;
    int redirects = 0;
    bool authorized_retry = false;
    QByteArray challenge; // the server's WWW-Authenticate
    QByteArray session;
    QString media_text; // "2 media, H264 and MPEG4-GENERIC"
    bool finished = false;
};

} // namespace queldrax
