#pragma once

#include "stream_check.h"
#include "text_rules.h"
#include "verify/http_exchange.h"
#include "verify/link_probe.h"
#include "verify/media_facts.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace queldrax {

// One link to check, with what its playlist entry asks the request to carry.
struct ProbeTarget {
    QString link;
    QUrl url;              // when valid, used as it is instead of reading the link
    QByteArray user_agent; // empty: the program's own
    QByteArray referrer;   // empty: none
    HttpHeaders headers;   // sent with every request of the link
    enum class Attempts { HeadThenGet, HeadOnly, GetOnly, FetchBody } attempts = Attempts::HeadThenGet;
    qint64 max_body = 0; // FetchBody
    int body_ms = 0;     // FetchBody: the whole body's bound after the head (0: none)
};

struct ProbeVerdict {
    Status status = Status::Dead; // Working, Dead, Bad URL, or Unverified for a link never contacted
    QString detail;   // the reason, e.g. "HTTP 200 after 2 redirects, 0.31 s" or "connection refused"
    QByteArray body;  // FetchBody: the answer's body when Working
    Json stream_info; // at stream depth, for a link that plays: what it serves
    QByteArray media_hash = {}; // of the media bytes that played, to tell channels serving the same
};

// Seconds to wait before repeating an attempt the server asked to slow down: its Retry-After
// (seconds or an HTTP date), at most `max_ms`, `default_ms` when absent or unreadable.
int retry_after_ms(const QByteArray& value, const QDateTime& now, int default_ms, int max_ms);

// "http-user-agent" and "http-referrer" of an entry's "#EXTVLCOPT:" option lines (the last of
// each wins), then the headers of its link's "|" suffix (Kodi's form), whose User-Agent and
// Referer win over the option lines'; values that cannot be a header are ignored, and so are
// the headers the client sends itself (Host, Connection, Accept-Encoding, Range, and the body's
// framing).
struct EntryHttpOptions {
    QByteArray user_agent;
    QByteArray referrer;
    HttpHeaders headers; // the suffix's other headers, in their order
};
EntryHttpOptions entry_http_options(const Json* directives, std::string_view link = {});

// Checks many links at once on the calling thread: at most `parallel` in flight, at most
// `per_host` connections to one host name. Runs a local event loop until every link has its
// verdict, or a flag is set (then the links not finished are left without one).
class ProbeEngine : public QObject {
public:
    using Started = std::function<void(std::size_t index)>;
    using Finished = std::function<void(std::size_t index, ProbeVerdict verdict)>;
    // Said when a provider account's links wait because its connections are used elsewhere (the
    // player's), and again with an empty text when they go on.
    using Waiting = std::function<void(const QString& why)>;

    ProbeEngine(const ProbeOptions& options, int parallel, int per_host);
    ~ProbeEngine() override;

    // `cancel` (may be null) ends the run like the shutdown flag of the options.
    void run(const std::vector<ProbeTarget>& targets, const Started& started, const Finished& finished,
             const std::atomic_bool* cancel = nullptr);

    void set_waiting(Waiting waiting) { on_waiting = std::move(waiting); }

    // The verdict of one link (G = 1).
    static ProbeVerdict probe_one(const ProbeOptions& options, const ProbeTarget& target);

private:
    struct Probe;

    bool flagged() const;
    void dispatch();
    ProbeVerdict immediate_verdict(std::size_t index) const; // links that are never contacted
    void start_probe(std::size_t index, const QString& host);
    void begin_attempt(Probe& probe);
    void request_hop(Probe& probe);
    void send_hop(Probe& probe);
    void hop_done(Probe& probe, HttpExchange* exchange);
    void attempt_failed(Probe& probe, const QString& why);
    void attempt_succeeded(Probe& probe, int status);
    // At stream depth: the check of what a Working link serves, one request at a time, through
    // the same host slots and waits as the link's own attempts.
    // Whether a verification target gets the stream check after its link answers.
    bool stream_depth(const ProbeTarget& target) const;
    void start_stream_check(Probe& probe, int status);
    void stream_answered(Probe& probe, StreamCheck::Answer answer);
    void stream_step(Probe& probe);
    void stream_timed_out(Probe& probe);
    void end_probe(Probe& probe, ProbeVerdict verdict);
    // Its slots given back and the probe put aside for deletion from the event loop.
    void retire(Probe& probe);
    // What a link that plays really holds: read off this thread, its verdict given after.
    void release_network(Probe& probe);
    void read_facts(Probe& probe, ProbeVerdict verdict, const QByteArray& initialization,
                    const QByteArray& media);
    void facts_read(Probe* probe, ProbeVerdict verdict, MediaFacts facts);
    bool take_host_slot(const QString& host);
    void release_host(Probe& probe);
    int host_limit(const QString& host) const;
    // A provider account's connections: how many may open now, whether the link's account is at
    // its limit, a refusal at the limit (the link checked again at the end of the run, once).
    int account_free(int account);
    // The same counting the connections closed within `window_ms` as still open.
    int account_free(int account, qint64 window_ms);
    bool at_account_limit(const Probe& probe);
    void limit_refused(Probe& probe, int status);
    void release_account(Probe& probe);
    void tell_waiting();
    void stop_all();

    ProbeOptions options;
    HttpLimits limits;
    QSslConfiguration tls;
    int parallel = 1;
    int per_host = 1;

    const std::vector<ProbeTarget>* targets = nullptr;
    Started on_started;
    Finished on_finished;
    Waiting on_waiting;
    const std::atomic_bool* cancel_flag = nullptr;
    QEventLoop* loop = nullptr;
    std::size_t unfinished = 0;
    bool stopping = false;
    bool dispatching = false;
    std::vector<QUrl> urls; // of the links that are contacted

    std::deque<std::size_t> immediate;                     // links that are never contacted
    QHash<QString, std::deque<std::size_t>> waiting_start; // by host, in scope order
    std::set<std::pair<std::size_t, QString>> host_heads;  // each host's first waiting link
    QHash<QString, int> hosts_in_use;
    QHash<QString, int> slowed_hosts;               // hosts that asked to slow down: their limit
    QHash<QString, std::deque<Probe*>> waiting_hop; // probes in flight waiting for a host slot
    std::vector<std::unique_ptr<Probe>> running;
    int in_flight = 0;
    // Deleted from the event loop, never inside their own handlers; the timer also starts
    // whatever a freed slot allows.
    std::vector<std::unique_ptr<HttpExchange>> spent;
    std::vector<std::unique_ptr<Probe>> spent_probes;
    QTimer reaper;

    struct AccountSlots {
        int in_use = 0;
        std::deque<qint64> closed; // when its last connections closed, the newest last
        std::size_t waiting = 0;   // links not started
    };
    std::vector<AccountSlots> account_slots;
    std::vector<int> account_of;        // by link: its account, or -1
    std::vector<bool> refused_at_limit; // by link: refused once already
    std::deque<std::size_t> deferred;   // links refused at the limit, checked again at the end
    QElapsedTimer account_clock;
    QTimer account_timer; // the end of the nearest pause
    QString waiting_said;
    struct FactsMailbox;
    std::shared_ptr<FactsMailbox> mailbox;
    std::uint64_t run_serial = 0; // which run a reading of facts belongs to
};

} // namespace queldrax
