#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QAbstractSocket;

namespace queldrax {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP/1.1 request on its own connection, driven by the calling thread's event loop. Our own
// client rather than Qt Network's: it sees every byte arrive, so each wait for data is bounded on
// its own, and it sends exactly the headers it is given.
struct HttpRequest {
    QUrl url;
    bool head = true;       // HEAD, else GET
    bool keep_body = false; // read a final 2xx answer's body (else the GET ends at the head)
    qint64 max_body = 0;    // a kept body over this fails the exchange, unless cut_body
    bool cut_body = false;  // a kept body ends at max_body: the answer holds its first bytes
    int body_ms = 0;        // a kept body not complete this long after the head fails (0: no bound)
    QByteArray user_agent;  // never empty
    QByteArray referrer;    // empty: no Referer
    HttpHeaders headers;    // more headers, sent as they are
    QByteArray range;       // empty: no Range ("bytes=0-99")
    // "Accept-Encoding: gzip, deflate" instead of "identity"; the body comes as it is sent (see
    // HttpAnswer::content_encoding).
    bool accept_compressed = false;
    // When set, a kept body goes here piece by piece instead of into the answer; false (a
    // failed write) ends the exchange.
    std::function<bool(const char* data, qsizetype size)> body_sink;
};

struct HttpLimits {
    int wait_ms = 5000;                   // connecting, and each wait for data
    int head_ms = 60000;                  // the whole head, from the connection attempt
    qsizetype max_head = 64 * 1024;       // status line and headers
    qint64 max_discard = qint64(1) << 20; // a redirect's body is read this far, then dropped
    int discard_ms = 2000;                // and no longer than this after its head
    // A body cut short leaves the server writing: the answer is handed over this long after the
    // connection is closed, so that the next request to that server does not find it still open.
    int cut_linger_ms = 50;
};

struct HttpAnswer {
    bool ok = false; // a well-formed head arrived (and the body, when one was kept)
    int status = 0;
    QUrl url;
    QByteArray location; // "Location", else "URI"
    QByteArray retry_after;
    QByteArray content_encoding;   // as sent, "" for none
    QList<QByteArray> set_cookies; // every Set-Cookie value
    QByteArray body;
    qint64 content_length = -1; // the body's announced length, when the head gave one
    bool body_complete = true;  // false: a cut body, ended at the request's max_body
    QString failure;            // why not ok, as the verification log shows it
    bool received_bytes = false;
};

bool is_redirect_status(int status);

class HttpExchange : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(HttpExchange*)>;

    HttpExchange(HttpRequest request, const HttpLimits& limits, const QSslConfiguration& tls, Done done,
                 QObject* parent = nullptr);
    ~HttpExchange() override;

    // Starts connecting; `done` is called once, from this thread's event loop, unless aborted first.
    void start();
    // Closes the connection and never calls `done`.
    void abort();

    const HttpAnswer& answer() const { return result; }

private:
    enum class Phase { Idle, Connecting, Handshake, Head, Body, Finished };
    enum class Framing { None, Length, Chunked, UntilClose };

    void connected();
    void send_request();
    void bytes_arrived();
    void socket_failed();
    void end_of_stream();
    void idle_check();
    bool scan_head();                    // false: finished or failed
    bool parse_head(qsizetype head_end); // true: read on
    void start_body();
    bool take_body(const char* data, qsizetype size); // false: finished or failed
    bool take_chunked(const char* data, qsizetype size);
    bool take_bytes(const char* data, qsizetype size); // kept, or counted and dropped
    void fail(const QString& why);
    void succeed();
    void finish();
    // Stops the timers and drops the connection; `done` is not called.
    void close_connection();
    QString tls_failure() const;

    HttpRequest request;
    HttpLimits limits;
    QSslConfiguration tls;
    Done done;
    HttpAnswer result;

    QAbstractSocket* socket = nullptr;
    bool secure = false;
    bool absolute_form = false; // plain http through an HTTP proxy
    QByteArray proxy_authorization;
    Phase phase = Phase::Idle;
    QByteArray head_buffer;
    qsizetype scan_from = 0;
    Framing framing = Framing::None;
    bool discarding = false;
    qint64 remaining = 0; // Length: bytes left; Chunked: bytes left of the current chunk
    qint64 taken = 0;     // body bytes seen
    enum class ChunkState { Size, Data, DataEnd } chunk_state = ChunkState::Size;
    QByteArray chunk_line;
    QList<QSslError> ssl_errors;

    QTimer idle_timer;
    QTimer head_timer;
    QTimer body_timer; // the whole body's bound
    QTimer linger_timer;
    QElapsedTimer activity;
};

} // namespace queldrax
