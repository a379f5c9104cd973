/*
 * Judges one RTSP link by a small state machine over one TCP connection at a time. Each request
 * goes out through send, which restarts the wait timer; arriving bytes gather in buffer,
 * take_answer cuts them into whole answers or interleaved packets, and answered uses step to
 * choose the next request. A redirect opens a new socket and begins again at OPTIONS, while a
 * first 401 leads to one more try with the link's credentials. Verdicts leave through finish,
 * which calls the callback at most once; abort and the destructor end the check without one.
 */
#include "verify/rtsp_check.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpSocket>

namespace queldrax {

namespace {

// The counter is raised before it is compared, so the tenth redirect is still followed and the
// eleventh ends the check.
constexpr int MAX_REDIRECTS = 10;
// Looked at only while the blank line that ends a head is missing, so that a peer that never sends
// one cannot fill the buffer without end.
constexpr qsizetype MAX_HEAD = 64 * 1024;
// Compared with the announced Content-Length, so an oversized body is refused before it is
// gathered.
constexpr qsizetype MAX_BODY = 256 * 1024;

QByteArray md5_hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// A parameter of a challenge: realm="x", nonce="y".
QByteArray challenge_value(const QByteArray& challenge, const QByteArray& name) {
    // The search runs on a lower-case copy so that names match in any case, while the value is cut
    // from the original, because realm and nonce are hashed exactly as sent. `name` itself must be
    // lower case.
    const QByteArray lower = challenge.toLower();
    qsizetype at = 0;
    const QByteArray key = name + '=';
    while ((at = lower.indexOf(key, at)) >= 0) {
        // The name must begin a parameter: looking for "nonce" must not stop at the tail of
        // "cnonce=".
        if (at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ',') {
            qsizetype from = at + name.size() + 1;
            if (from < challenge.size() && challenge[from] == '"') {
                const qsizetype close = challenge.indexOf('"', from + 1);
                // Without a closing quote the rest of the text is the value.
                return challenge.mid(from + 1, close < 0 ? -1 : close - from - 1);
            }
            const qsizetype comma = challenge.indexOf(',', from);
            return challenge.mid(from, comma < 0 ? -1 : comma - from).trimmed();
        }
        at += name.size();
    }
    return {};
}

// The request's address: without the link's credentials.
QByteArray request_target(const QUrl& url) {
    // The request line and the digest's uri both take this text, so the hash covers the very
    // address the server sees.
    return url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// The codec names of an SDP's media lines: rtpmap names, else the static payload types'.
QString describe_media(const QByteArray& sdp, int* count, QUrl* control_base, QByteArray* first_control) {
    // A media line's codec is known only once its rtpmap lines have been read, so each one is
    // closed when the next "m=" begins or the text ends. A control line before the first media
    // moves the base; one inside the first media names the track to set up.
    QStringList codecs;
    int media = 0;
    QHash<QByteArray, QByteArray> names; // payload type -> encoding, within the media line read
    QByteArray payload;
    bool in_media = false;
    const auto close_media = [&] {
        if (!in_media)
            return;
        QByteArray name = names.value(payload);
        if (name.isEmpty()) {
            // Reached when no rtpmap names the type: 8 gives "PCMA", while 98 is not in the table
            // and gives "payload 98".
            static const QHash<QByteArray, QByteArray> STATIC = {{"0", "PCMU"}, {"3", "GSM"},   {"8", "PCMA"},
                                                                 {"14", "MPA"}, {"26", "JPEG"}, {"32", "MPV"},
                                                                 {"33", "MP2T"}};
            name = STATIC.value(payload, "payload " + payload);
        }
        codecs << QString::fromLatin1(name);
    };
    for (QByteArray line : sdp.split('\n')) {
        // Takes off the carriage return that splitting on the line feed leaves behind.
        line = line.trimmed();
        if (line.startsWith("m=")) {
            close_media();
            in_media = true;
            ++media;
            // Another media line may use the same payload number for a different codec.
            names.clear();
            const QList<QByteArray> fields = line.mid(2).split(' ');
            // Of "video 0 RTP/AVP 96 97" this takes "96", the first payload type listed; the
            // others are not looked at.
            payload = fields.value(3);
        } else if (line.startsWith("a=rtpmap:") && in_media) {
            const QByteArray rest = line.mid(9);
            const qsizetype blank = rest.indexOf(' ');
            // "96 H264/90000" is stored as 96 -> "H264", without the clock rate.
            if (blank > 0)
                names.insert(rest.left(blank), rest.mid(blank + 1).split('/').value(0));
        } else if (line.startsWith("a=control:") && in_media && first_control && first_control->isEmpty() &&
                   media == 1) {
            *first_control = line.mid(10);
        } else if (line.startsWith("a=control:") && !in_media && control_base) {
            const QByteArray base = line.mid(10);
            if (base != "*")
                *control_base = control_base->resolved(QUrl::fromEncoded(base));
        }
    }
    close_media();
    *count = media;
    // Three codecs read "A, B and C"; a single one is returned as it is, and none gives an empty
    // text.
    if (codecs.size() > 1) {
        const QString last = codecs.takeLast();
        return QStringLiteral("%1 and %2").arg(codecs.join(QStringLiteral(", ")), last);
    }
    return codecs.value(0);
}

} // namespace

// `current` starts as a copy of `link`, which the class declares before it and which is therefore
// already set. `link` never changes afterwards, so the credentials stay at hand after a redirect
// has replaced `current`.
RtspCheck::RtspCheck(QUrl given, bool at_stream_depth, int wait_bound_ms, QByteArray agent, Done on_done)
    : link(std::move(given)), current(link), stream_depth(at_stream_depth),
      wait_ms(std::max(100, wait_bound_ms)), user_agent(std::move(agent)), done(std::move(on_done)) {
    wait.setSingleShot(true);
    connect(&wait, &QTimer::timeout, this, [this] {
        finish(Status::Dead, QStringLiteral("rtsp: no answer in %1 s").arg(wait_ms / 1000.0));
    });
}

// The signals are cut before the abort, so none of them reaches an object that is being destroyed.
RtspCheck::~RtspCheck() {
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
}

void RtspCheck::start() {
    connect_to(current);
}

// With `finished` set, a later finish returns at once and the reading loop stops, so the stored
// callback is never called.
void RtspCheck::abort() {
    finished = true;
    wait.stop();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
}

// `current` must already hold this address, because the connected handler sends OPTIONS to
// `current`. The buffer is emptied so that bytes left from the old server are not read as the new
// one's answer.
void RtspCheck::connect_to(const QUrl& url) {
    if (socket) {
        // A redirect is read inside the old connection's own signal: it goes from the event loop.
        socket->disconnect(this);
        socket->abort();
        socket.release()->deleteLater();
    }
    socket = std::make_unique<QTcpSocket>();
    buffer.clear();
    step = Step::Options;
    connect(socket.get(), &QTcpSocket::connected, this, [this] { send("OPTIONS", current); });
    connect(socket.get(), &QTcpSocket::readyRead, this, &RtspCheck::bytes_arrived);
    // A close while the first packet is awaited gets its own wording; other errors carry the
    // socket's text.
    connect(socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError && step == Step::Packet)
            return finish(Status::Dead, QStringLiteral("rtsp: the stream ended before a packet came"));
        finish(Status::Dead, QStringLiteral("rtsp: %1").arg(socket->errorString().toLower()));
    });
    // Bounds the connecting itself; the first request then starts the wait afresh.
    wait.start(wait_ms);
    socket->connectToHost(url.host(), static_cast<quint16>(url.port(554)));
}

// The wait restarts here, so the bound holds for each answer and not for the whole check. `extra`
// must consist of whole header lines, each with its line end, since the blank line that closes the
// request follows directly.
void RtspCheck::send(const QByteArray& method, const QUrl& target, const QByteArray& extra) {
    QByteArray request = method + ' ' + request_target(target) +
                         " RTSP/1.0\r\nCSeq: " + QByteArray::number(++sequence) +
                         "\r\nUser-Agent: " + user_agent + "\r\n";
    // Worked out anew for each request, because the digest covers the method and the address.
    if (!challenge.isEmpty())
        request += "Authorization: " + authorization(method, target) + "\r\n";
    if (!session.isEmpty())
        request += "Session: " + session + "\r\n";
    request += extra + "\r\n";
    wait.start(wait_ms);
    socket->write(request);
}

// Answers the stored challenge with the credentials of the original link. For Digest, one hash
// covers user, realm and password, another the method and address, and the response joins both
// with the nonce.
QByteArray RtspCheck::authorization(const QByteArray& method, const QUrl& target) const {
    const QByteArray user = link.userName(QUrl::FullyDecoded).toUtf8();
    const QByteArray password = link.password(QUrl::FullyDecoded).toUtf8();
    if (challenge.trimmed().toLower().startsWith("basic"))
        return "Basic " + QByteArray(user + ':' + password).toBase64();
    const QByteArray realm = challenge_value(challenge, "realm");
    const QByteArray nonce = challenge_value(challenge, "nonce");
    const QByteArray uri = request_target(target);
    const QByteArray first = md5_hex(user + ':' + realm + ':' + password);
    const QByteArray second = md5_hex(method + ':' + uri);
    QByteArray header = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                        "\", uri=\"" + uri + "\"";
    // When the challenge offers qop "auth", the response also covers a count and a fresh random
    // cnonce; without it the shorter form is used.
    if (challenge_value(challenge, "qop").contains("auth")) {
        const QByteArray cnonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        header += ", qop=auth, nc=00000001, cnonce=\"" + cnonce + "\", response=\"" +
                  md5_hex(first + ':' + nonce + ":00000001:" + cnonce + ":auth:" + second) + "\"";
    } else {
        header += ", response=\"" + md5_hex(first + ':' + nonce + ':' + second) + "\"";
    }
    if (const QByteArray opaque = challenge_value(challenge, "opaque"); !opaque.isEmpty())
        header += ", opaque=\"" + opaque + "\"";
    return header;
}

// One read may bring part of an answer or several at once, so the loop goes on until an incomplete
// piece is left or a verdict has been given.
void RtspCheck::bytes_arrived() {
    buffer += socket->readAll();
    while (!finished && take_answer()) {
    }
}

// Takes one whole piece off the front of the buffer; an incomplete one stays there until more
// bytes come. False is also returned after an unreadable or oversized answer, when finish has
// already run.
bool RtspCheck::take_answer() {
    // Interleaved data: '$', the channel, a 16-bit length, the packet.
    if (buffer.startsWith('$')) {
        if (buffer.size() < 4)
            return false;
        // The casts keep bytes above 127 from turning negative: 0x05 and 0x78 give 5 * 256 + 120 =
        // 1400.
        const int length =
            (static_cast<unsigned char>(buffer[2]) << 8) | static_cast<unsigned char>(buffer[3]);
        if (buffer.size() < 4 + length)
            return false;
        const int channel = static_cast<unsigned char>(buffer[1]);
        // SETUP asked for RTP on channel 0 and its control packets on 1, hence the even channel.
        // An RTP header has at least 12 bytes and begins with version 2 in its top two bits: 0x80
        // >> 6 is 2.
        const bool rtp =
            channel % 2 == 0 && length >= 12 && (static_cast<unsigned char>(buffer[4]) >> 6) == 2;
        buffer.remove(0, 4 + length);
        // Media may overtake the answer to PLAY, so a packet counts in that step too. Packets that
        // do not qualify are dropped.
        if (rtp && (step == Step::Packet || step == Step::Play)) {
            send("TEARDOWN", current);
            socket->flush(); // out before the connection closes: the server ends the session
            finish(Status::Working, QStringLiteral("plays: RTSP, %1").arg(media_text));
        }
        return true;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > MAX_HEAD)
            finish(Status::Dead, QStringLiteral("rtsp: malformed answer"));
        return false;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> status_line = lines.value(0).trimmed().split(' ');
    if (status_line.value(0) != "RTSP/1.0" && status_line.value(0) != "RTSP/2.0") {
        finish(Status::Dead, QStringLiteral("rtsp: malformed answer"));
        return false;
    }
    Answer answer;
    // A status that is not a number becomes 0 and is handled like others outside 200 to 299.
    answer.status = status_line.value(1).toInt();
    answer.reason = QString::fromLatin1(lines.value(0).trimmed().split(' ').mid(2).join(' '));
    // A header given twice keeps its last value, since insert replaces the earlier one.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, an answer without a body.
    const qsizetype length = answer.headers.value("content-length").toLongLong();
    if (length < 0 || length > MAX_BODY) {
        finish(Status::Dead, QStringLiteral("rtsp: answer too large"));
        return false;
    }
    // Nothing has been removed yet, so the head is simply parsed again when more bytes arrive.
    if (buffer.size() < end + 4 + length)
        return false;
    answer.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    answered(answer);
    return true;
}

// Redirects, logins and refusals are dealt with first, whatever the step; only a 2xx answer
// reaches the switch that moves the check on.
void RtspCheck::answered(const Answer& answer) {
    const int status = answer.status;
    const QString said = QStringLiteral("RTSP %1%2")
                             .arg(status)
                             .arg(answer.reason.isEmpty() ? QString() : QLatin1Char(' ') + answer.reason);
    if (status >= 300 && status <= 399 && answer.headers.contains("location")) {
        const QUrl target = current.resolved(QUrl::fromEncoded(answer.headers.value("location")));
        if (target.scheme().compare(QStringLiteral("rtsp"), Qt::CaseInsensitive) != 0 ||
            target.host().isEmpty())
            return finish(Status::Dead, QStringLiteral("rtsp: redirect to an unusable address"));
        if (++redirects > MAX_REDIRECTS)
            return finish(Status::Dead, QStringLiteral("rtsp: too many redirects"));
        current = target;
        connect_to(current);
        return;
    }
    if (status == 401) {
        const bool credentials = !link.userName().isEmpty();
        // A server that asks for a login is there, so a link without credentials is left undecided
        // instead of being called dead.
        if (!credentials)
            return finish(Status::Unverified, QStringLiteral("rtsp: needs a login"));
        // Without this flag, wrong credentials would be sent again and again.
        if (authorized_retry)
            return finish(Status::Dead, QStringLiteral("rtsp: the login was refused"));
        authorized_retry = true;
        challenge = answer.headers.value("www-authenticate");
        if (challenge.isEmpty())
            challenge = "Basic";
        if (step == Step::Options)
            send("OPTIONS", current);
        else
            send("DESCRIBE", current, "Accept: application/sdp\r\n");
        return;
    }
    if (step == Step::Setup && status == 461) {
        // It streams, but over UDP only: nothing this check can receive says it plays or not.
        return finish(Status::Unverified, QStringLiteral("rtsp: RTP over TCP refused (%1)").arg(said));
    }
    // A 3xx without a Location lands here too. At OPTIONS, 404 and 454 are excepted from the
    // second chance and end the check.
    if (status < 200 || status > 299) {
        // An OPTIONS a server does not answer well is not the end: DESCRIBE says more.
        if (step == Step::Options && status != 404 && status != 454) {
            step = Step::Describe;
            send("DESCRIBE", current, "Accept: application/sdp\r\n");
            return;
        }
        return finish(Status::Dead, QStringLiteral("rtsp: ") + said);
    }
    // `step` names the request just answered and is moved on before the next one is sent.
    switch (step) {
    case Step::Options:
        step = Step::Describe;
        send("DESCRIBE", current, "Accept: application/sdp\r\n");
        return;
    case Step::Describe:
        described(answer);
        return;
    case Step::Setup: {
        // "1234;timeout=60" gives "1234", which send then adds to PLAY and TEARDOWN.
        session = answer.headers.value("session").split(';').value(0).trimmed();
        step = Step::Play;
        send("PLAY", current, "Range: npt=0.000-\r\n");
        return;
    }
    case Step::Play:
        step = Step::Packet;
        // No further request follows that would restart the wait, so the first packet gets its own
        // full bound.
        wait.start(wait_ms);
        return;
    case Step::Packet:
        return;
    }
}

void RtspCheck::described(const Answer& answer) {
    int media = 0;
    // The base for the control address is Content-Base if given, else the address asked; a control
    // line at session level may move it further.
    QUrl base = answer.headers.contains("content-base")
                    ? QUrl::fromEncoded(answer.headers.value("content-base"))
                    : current;
    QByteArray control;
    const QString codecs = describe_media(answer.body, &media, &base, &control);
    if (media == 0)
        return finish(Status::Dead, QStringLiteral("rtsp: the description names no media"));
    media_text = QStringLiteral("%1 media, %2").arg(media).arg(codecs);
    if (!stream_depth)
        return finish(Status::Working, QStringLiteral("rtsp: ") + media_text);
    // The first media, its RTP on channels 0 and 1 of this connection.
    QUrl setup = base;
    if (!control.isEmpty() && control != "*") {
        QUrl folder = base;
        // Without the slash, resolving "track1" against "/live" would replace the last part and
        // give "/track1" instead of "/live/track1".
        if (!folder.path().endsWith(QLatin1Char('/')))
            folder.setPath(folder.path() + QLatin1Char('/'));
        setup = control.startsWith("rtsp://") ? QUrl::fromEncoded(control)
                                              : folder.resolved(QUrl::fromEncoded(control));
    }
    step = Step::Setup;
    send("SETUP", setup, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
}

// The signals are cut first, so closing the socket reports no error, and disconnectFromHost still
// lets written bytes such as TEARDOWN go out. `done` is emptied before it is called. When reached
// from bytes_arrived, the loop there reads `finished` after the callback returns, so the callback
// must not delete this object directly.
void RtspCheck::finish(Status status, const QString& reason) {
    if (finished)
        return;
    finished = true;
    wait.stop();
    if (socket) {
        socket->disconnect(this);
        socket->disconnectFromHost();
    }
    if (Done callback = std::exchange(done, nullptr))
        callback(status, reason);
}

} // namespace queldrax
