/*
 * Checks many links at once on one thread. run sorts the targets into links to contact, queued by
 * host, and links judged on the spot; dispatch starts them by index as far as the total, host and
 * account limits allow. An HTTP probe passes through request_hop, send_hop and hop_done for each
 * redirect and each stream check request, and end_probe delivers its verdict. Finished exchanges
 * and probes are parked until the reaper timer frees them, since their own callbacks may still be
 * running; that timer also dispatches again. Media readings come back from pool threads through a
 * mailbox.
 */
#include "verify/probe_engine.h"

#include "classification.h"
#include "content_decoding.h"
#include "text_rules.h"
#include "url_split.h"
#include "verify/media_facts.h"
#include "verify/rtsp_check.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace queldrax {

namespace {

constexpr int MAX_REDIRECTS = 10;
constexpr int MAX_VISITS = 4;
// A provider may count a connection this long after it closed.
constexpr qint64 RECENT_CLOSE_MS = 2000;
constexpr char DEFAULT_USER_AGENT[] = "QUELDRAX-ReVidaz/1.0";

// Opened and closed again, never read. Without blocking: a named pipe with no writer would hold
// the probe in open() for ever. Gives the reason when it does not open.
QString file_open_failure(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

// The port is not part of the key, so two services on one host share its slots.
QString host_key(const QUrl& url) {
    return url.host().toLower();
}

// The first account whose links the address is, or -1.
int account_of_url(const std::vector<ConnectionAccount>& accounts, const QUrl& url) {
    // The first match wins: an account without hosts claims every http(s) link and hides the
    // accounts after it.
    for (std::size_t at = 0; at < accounts.size(); ++at)
        if (account_owns(accounts[at], url))
            return static_cast<int>(at);
    return -1;
}

QString seconds_text(qint64 milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 2);
}

// A header value from a playlist: printable, one line.
QByteArray header_value(std::string_view text) {
    // Line breaks and other control characters empty the value, and the callers skip empty values.
    // A line break let through would start a header line of its own.
    const std::string_view value = trim_text(text);
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return {};
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

bool account_owns(const ConnectionAccount& account, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return false;
    if (account.hosts.isEmpty())
        return true;
    const int port = url.port(scheme == QStringLiteral("https") ? 443 : 80);
    return account.hosts.contains(host_key(url) + QLatin1Char(':') + QString::number(port));
}

// "3" gives 3000 ms and "120" is cut to max_ms. An empty or unreadable value gives default_ms,
// itself never above max_ms.
int retry_after_ms(const QByteArray& value, const QDateTime& now, int default_ms, int max_ms) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::min(default_ms, max_ms);
    bool digits = true;
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // Nine digits times 1000 fit easily into 64 bits; longer numbers are not parsed at all, as
        // they could overflow.
        if (text.size() > 9)
            return max_ms;
        return static_cast<int>(std::min<qint64>(text.toLongLong() * 1000, max_ms));
    }
    // The HTTP date form, "Tue, 15 Dec 2026 12:00:04 GMT".
    QDateTime when =
        QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // GMT is matched as literal text, so the parsed time carries the local zone. This relabels the
    // same clock time as UTC without shifting it.
    when.setTimeSpec(Qt::UTC);
    if (!when.isValid())
        return std::min(default_ms, max_ms);
    // A date already past gives 0, so the attempt is repeated at once.
    return static_cast<int>(std::clamp<qint64>(now.msecsTo(when), 0, max_ms));
}

// Collects request settings from an entry's directive lines first and its link's header suffix
// second, so on a conflict the link wins. Within each source the later value replaces the earlier
// one.
EntryHttpOptions entry_http_options(const Json* directives, std::string_view link) {
    EntryHttpOptions found;
    const Json no_lines = Json::array();
    // A null or non-array argument becomes an empty list. The named no_lines lets both arms of the
    // conditional be references, so the directives are not copied.
    for (const Json& line : directives && directives->is_array() ? *directives : no_lines) {
        if (!line.is_string())
            continue;
        std::string_view text = trim_text(line.get_ref<const std::string&>());
        constexpr std::string_view prefix = "#extvlcopt:";
        if (!starts_with_ci(text, prefix))
            continue;
        text.remove_prefix(prefix.size());
        // "#EXTVLCOPT:http-user-agent=A/1=b" gives the key "http-user-agent" and the value
        // "A/1=b": only the first equals sign separates.
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string key = lower_text(trim_text(text.substr(0, equals)));
        const QByteArray value = header_value(text.substr(equals + 1));
        if (value.isEmpty())
            continue;
        if (key == "http-user-agent")
            found.user_agent = value;
        else if (key == "http-referrer" || key == "http-referer")
            found.referrer = value;
    }
    for (const LinkHeader& header : link_headers(trim_text(link))) {
        const QByteArray name(header.name.data(), static_cast<qsizetype>(header.name.size()));
        const QByteArray value = header_value(header.value);
        if (value.isEmpty())
            continue;
        const QByteArray lower = name.toLower();
        if (lower == "user-agent")
            found.user_agent = value;
        else if (lower == "referer" || lower == "referrer")
            found.referrer = value;
        else if (lower != "host" && lower != "connection" && lower != "accept-encoding" && lower != "range" &&
                 lower != "content-length" && lower != "transfer-encoding" && lower != "te" &&
                 lower != "proxy-authorization")
            found.headers.append({name, value});
    }
    return found;
}

// The state of one link from its first request to its verdict. Timers and callbacks hold
// references to it, so it must keep its address: it lives behind a unique_ptr, and only that
// pointer moves between the running and spent lists.
struct ProbeEngine::Probe {
    std::size_t index = 0;
    QUrl start;
    bool use_get = false;
    // Allows one repeat after 429 or 503. It is reset when HEAD gives way to GET, so each of the
    // two may be repeated once.
    bool retried = false;
    // Kept across attempts, unlike `retried`, because it only feeds the text of the verdict.
    int retry_status = 0;
    int redirects = 0;
    // How often each address was requested in the current redirect chain; cleared for each attempt
    // and each stream request.
    QHash<QString, int> visits;
    QUrl current;
    QString held_host;          // whose slot it holds
    bool holds_account = false; // one of its account's connections
    bool crowded = false;       // a request went out while the account was at its limit
    std::unique_ptr<HttpExchange> exchange;
    QTimer retry_timer;
    QElapsedTimer clock; // from the first connection attempt
    QString head_failure;
    QByteArray body;
    bool body_complete = true;
    // The stream check, once the link answered at stream depth, and its request under way.
    std::unique_ptr<StreamCheck> stream;
    // Set while a request of the stream check is under way. send_hop shapes the request by it, and
    // it stays set over the redirects of that request.
    std::optional<StreamCheck::Request> fetch;
    QTimer stream_timer;
    QElapsedTimer stream_clock;
    // At stream depth, the cookies the check's answers set, sent on its later requests.
    std::unique_ptr<QNetworkCookieJar> cookies;
    // An rtsp:// link's own check, in place of the HTTP attempts.
    std::unique_ptr<RtspCheck> rtsp;
    // Its connections are done and its slots given back (FFmpeg reads what it fetched).
    bool network_done = false;
    QTimer facts_timer; // a full reading queue: tried again
};

// Where the reading pool hands its results back: the engine while it lives.
struct ProbeEngine::FactsMailbox {
    // Held both while the engine pointer is cleared and while a pool thread uses it, so the engine
    // cannot go away between a reader's test and its call.
    std::mutex mutex;
    ProbeEngine* engine = nullptr;
};

namespace {

// A playlist or manifest by its address, as the link's own GET at stream depth asks for it.
bool playlist_address(const QUrl& url) {
    const QString path = url.path().toLower();
    return path.endsWith(QStringLiteral(".m3u8")) || path.endsWith(QStringLiteral(".m3u")) ||
           path.endsWith(QStringLiteral(".mpd"));
}

} // namespace

ProbeEngine::ProbeEngine(const ProbeOptions& probe_options, int parallel_links, int per_host_links)
    : options(probe_options), parallel(std::max(1, parallel_links)), per_host(std::max(1, per_host_links)),
      mailbox(std::make_shared<FactsMailbox>()) {
    mailbox->engine = this;
    limits.wait_ms = options.timeout_ms;
    limits.head_ms = options.head_limit_ms;
    limits.discard_ms = options.redirect_body_ms;
    // The extra certificates join the system's own, they do not replace them, and a server's
    // certificate is verified either way.
    tls = QSslConfiguration::defaultConfiguration();
    if (!options.extra_ca_certificates.isEmpty())
        tls.addCaCertificates(options.extra_ca_certificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    reaper.setSingleShot(true);
    // When this fires, the handlers that parked the objects have returned, so they can be
    // destroyed. Slots were usually freed in the same moment, hence the dispatch.
    connect(&reaper, &QTimer::timeout, this, [this] {
        spent.clear();
        spent_probes.clear();
        dispatch();
    });
    account_timer.setSingleShot(true);
    // Started by account_free, so that the links of an account go on when its pause has passed,
    // even if nothing else happens.
    connect(&account_timer, &QTimer::timeout, this, [this] { dispatch(); });
}

ProbeEngine::~ProbeEngine() {
    {
        // After this a pool thread finds no engine. A result posted just before is dropped by Qt
        // together with its receiver.
        const std::lock_guard lock(mailbox->mutex);
        mailbox->engine = nullptr;
    }
    stop_all();
}

bool ProbeEngine::flagged() const {
    return (options.stop && options.stop->load()) || (cancel_flag && cancel_flag->load());
}

// Blocks until all targets have their verdicts or a flag stops the run. After a stop some targets
// may never be passed to `finished`, so the caller has to allow for missing verdicts.
void ProbeEngine::run(const std::vector<ProbeTarget>& link_targets, const Started& started,
                      const Finished& finished, const std::atomic_bool* cancel) {
    targets = &link_targets;
    // Media readings carry the number of the run they were started in, so a late one is not
    // mistaken for a result of the run that follows.
    ++run_serial;
    on_started = started;
    on_finished = finished;
    cancel_flag = cancel;
    stopping = false;
    immediate.clear();
    waiting_start.clear();
    host_heads.clear();
    hosts_in_use.clear();
    slowed_hosts.clear();
    waiting_hop.clear();
    in_flight = 0;
    unfinished = link_targets.size();
    urls.assign(link_targets.size(), QUrl());
    account_slots.assign(options.accounts.size(), {});
    account_of.assign(link_targets.size(), -1);
    refused_at_limit.assign(link_targets.size(), false);
    deferred.clear();
    waiting_said.clear();
    account_clock.start();
    for (std::size_t index = 0; index < link_targets.size(); ++index) {
        QUrl url = link_targets[index].url;
        // A ready-made address is taken as it is. Otherwise the link text is parsed, and just for
        // the three schemes that are contacted; the rest keep an invalid address and go to
        // immediate_verdict.
        if (!url.isValid()) {
            const QString link = link_targets[index].link.trimmed();
            const std::string utf8 = to_std(link);
            const auto parts = split_url(utf8);
            if (is_probably_url(std::string_view(utf8)) && !link.startsWith(QStringLiteral("xtream://")) &&
                parts && (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "rtsp"))
                url = QUrl(link, QUrl::TolerantMode);
        }
        const QString scheme = url.scheme().toLower();
        const bool web = scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                         scheme == QStringLiteral("rtsp");
        if (!web || !url.isValid() || url.host().isEmpty()) {
            immediate.push_back(index);
            continue;
        }
        urls[index] = url;
        if (!options.accounts.empty())
            if (const int account = account_of_url(options.accounts, url); account >= 0) {
                account_of[index] = account;
                // Counts the account's links not yet started. start_probe takes it down again, and
                // tell_waiting needs it to know whether a pause holds anything up.
                ++account_slots[static_cast<std::size_t>(account)].waiting;
            }
        std::deque<std::size_t>& queue = waiting_start[host_key(url)];
        // host_heads holds the first waiting index of each host. With links 0 and 2 on host a and
        // 1 on host b it holds (0, a) and (1, b), while the queue of a is 0, 2. dispatch thus
        // looks at one entry a host instead of every link.
        if (queue.empty())
            host_heads.emplace(index, host_key(url));
        queue.push_back(index);
    }

    QEventLoop event_loop;
    loop = &event_loop;
    QTimer flag_check;
    // The stop flags and the player's connection count are plain atomics that signal nothing, so
    // they are polled ten times a second.
    connect(&flag_check, &QTimer::timeout, this, [this] {
        if (flagged()) {
            stop_all();
            if (loop)
                loop->quit();
        } else if (!account_slots.empty()) {
            dispatch(); // a connection the player held may be free again
        }
    });
    flag_check.start(100);
    if (flagged())
        stop_all();
    dispatch();
    // The first dispatch may already have judged all targets. Its quit would come before exec and
    // have no effect, so the loop must not be entered then.
    if (unfinished > 0 && !stopping)
        event_loop.exec(QEventLoop::ExcludeUserInputEvents);
    loop = nullptr;
    stop_all();
    // No handler of a probe is on the stack any more, so the probes and exchanges can be destroyed
    // directly, without the reaper.
    spent.clear();
    spent_probes.clear();
    running.clear();
    targets = nullptr;
}

ProbeVerdict ProbeEngine::probe_one(const ProbeOptions& options, const ProbeTarget& target) {
    ProbeEngine engine(options, 1, 1);
    // This verdict stands when the run is stopped before the link has one of its own.
    ProbeVerdict result{Status::Dead, QStringLiteral("stopped"), {}, {}};
    const std::vector<ProbeTarget> targets{target};
    engine.run(targets, {}, [&result](std::size_t, ProbeVerdict verdict) { result = std::move(verdict); });
    return result;
}

void ProbeEngine::dispatch() {
    if (stopping || dispatching)
        return;
    // Keeps a nested call out: a callback below that spins the event loop could let a timer
    // dispatch again while the queues are being changed.
    dispatching = true;
    // Probes already under way come first when their next host has room.
    std::vector<std::pair<Probe*, QString>> ready;
    for (auto it = waiting_hop.begin(); it != waiting_hop.end();) {
        std::deque<Probe*>& queue = it.value();
        // The slots are taken during the walk but the requests go out afterwards, so nothing a
        // request sets off can change waiting_hop under the iterator.
        while (!queue.empty() && take_host_slot(it.key())) {
            ready.emplace_back(queue.front(), it.key());
            queue.pop_front();
        }
        it = queue.empty() ? waiting_hop.erase(it) : std::next(it);
    }
    for (auto& [probe, host] : ready) {
        probe->held_host = host;
        send_hop(*probe);
    }
    // The links refused at their account's limit are checked again once the others have started.
    if (host_heads.empty() && immediate.empty() && !deferred.empty()) {
        // Only reached when no other link waits to start, so all host queues are empty. Sorting
        // first keeps each queue in index order, which its entry in host_heads relies on.
        std::sort(deferred.begin(), deferred.end());
        for (const std::size_t index : deferred) {
            const QString host = host_key(urls[index]);
            std::deque<std::size_t>& queue = waiting_start[host];
            if (queue.empty())
                host_heads.emplace(index, host);
            queue.push_back(index);
            ++account_slots[static_cast<std::size_t>(account_of[index])].waiting;
        }
        deferred.clear();
    }
    while (!stopping && in_flight < parallel) {
        const std::size_t first_immediate =
            immediate.empty() ? std::numeric_limits<std::size_t>::max() : immediate.front();
        std::size_t chosen = std::numeric_limits<std::size_t>::max();
        QString chosen_host;
        for (const auto& [index, host] : host_heads) {
            // The entries come in index order, so the first one with room is the lowest. With link
            // 3 to be judged on the spot, host heads 1 and 5 and no room for 1, the search stops
            // at 5 and link 3 goes first.
            if (index > first_immediate)
                break;
            // A full account holds back its own links only; the search goes on to other hosts.
            // Asking also starts the timer that dispatches again when the account's pause ends.
            if (account_of[index] >= 0 && account_free(account_of[index]) <= 0)
                continue;
            if (hosts_in_use.value(host) < host_limit(host)) {
                chosen = index;
                chosen_host = host;
                break;
            }
        }
        if (chosen != std::numeric_limits<std::size_t>::max()) {
            std::deque<std::size_t>& queue = waiting_start[chosen_host];
            // The old head leaves the set before the queue moves on, and the next index takes its
            // place. The queue reference must not be used after the remove.
            host_heads.erase({chosen, chosen_host});
            queue.pop_front();
            if (queue.empty())
                waiting_start.remove(chosen_host);
            else
                host_heads.emplace(queue.front(), chosen_host);
            take_host_slot(chosen_host);
            start_probe(chosen, chosen_host);
        } else if (first_immediate != std::numeric_limits<std::size_t>::max()) {
            // Judged right here without a connection, so these links take no place among those in
            // flight.
            immediate.pop_front();
            if (on_started)
                on_started(first_immediate);
            ProbeVerdict verdict = immediate_verdict(first_immediate);
            --unfinished;
            if (on_finished)
                on_finished(first_immediate, std::move(verdict));
        } else {
            break;
        }
    }
    dispatching = false;
    if (!account_slots.empty())
        tell_waiting();
    // Needed when the last open targets were judged on the spot, as end_probe is not called for
    // them.
    if (unfinished == 0 && loop)
        loop->quit();
}

ProbeVerdict ProbeEngine::immediate_verdict(std::size_t index) const {
    const ProbeTarget& target = (*targets)[index];
    const QString link = target.link.trimmed();
    const std::string utf8 = to_std(link);
    // The order of the tests matters: text that is no address is BadUrl, schemes that are never
    // contacted stay Unverified, and only then are files opened.
    if (!is_probably_url(std::string_view(utf8)))
        return {Status::BadUrl,
                link.isEmpty() ? QStringLiteral("empty link") : QStringLiteral("not a stream address"),
                {},
                {}};
    // Never contacted, so nothing is known of them: they stay to be checked.
    if (const auto scheme = uncontacted_scheme(utf8))
        return {Status::Unverified,
                QStringLiteral("%1 links are not probed")
                    .arg(QLatin1String(scheme->data(), static_cast<qsizetype>(scheme->size()))),
                {},
                {}};
    const auto parts = split_url(utf8);
    if (parts && parts->scheme == "file") {
        QUrl url(link);
        // "localhost" names this machine: without it the host would make a network path.
        if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        const QString path = url.isLocalFile() ? url.toLocalFile() : to_qstring(parts->path);
        // Both attempts open the file, as an HTTP link gets its HEAD and its GET.
        QString failure = file_open_failure(path);
        if (!failure.isEmpty() && target.attempts == ProbeTarget::Attempts::HeadThenGet)
            failure = file_open_failure(path);
        if (failure.isEmpty())
            return {Status::Working, QStringLiteral("file opens"), {}, {}};
        return {Status::Dead, QStringLiteral("file does not open: %1").arg(failure), {}, {}};
    }
    // What is left passed the tests above, yet run found no usable web address in it, for instance
    // because the host is empty.
    return {Status::Dead, QStringLiteral("the link cannot be read as an address"), {}, {}};
}

void ProbeEngine::start_probe(std::size_t index, const QString& host) {
    auto owned = std::make_unique<Probe>();
    Probe& probe = *owned;
    running.push_back(std::move(owned));
    ++in_flight;
    probe.index = index;
    probe.start = urls[index];
    probe.held_host = host;
    // Links of an account start with GET, so that a HEAD before it cannot count as a second
    // device.
    probe.use_get = (*targets)[index].attempts == ProbeTarget::Attempts::GetOnly ||
                    (*targets)[index].attempts == ProbeTarget::Attempts::FetchBody || account_of[index] >= 0;
    if (const int account = account_of[index]; account >= 0) {
        AccountSlots& held = account_slots[static_cast<std::size_t>(account)];
        // The link moves from waiting to in use. It keeps this connection over redirects to any
        // host, until release_account.
        ++held.in_use;
        --held.waiting;
        probe.holds_account = true;
    }
    probe.retry_timer.setSingleShot(true);
    // A repeat starts again from the link's own address, not from the redirect that answered 429
    // or 503.
    connect(&probe.retry_timer, &QTimer::timeout, this, [this, &probe] { begin_attempt(probe); });
    if (on_started)
        on_started(index);
    if (probe.start.scheme().compare(QStringLiteral("rtsp"), Qt::CaseInsensitive) == 0) {
        const ProbeTarget& target = (*targets)[index];
        probe.clock.start();
        // RtspCheck is told the depth and does its whole check itself, so its verdict goes
        // straight to end_probe, without the HTTP attempts or StreamCheck.
        probe.rtsp = std::make_unique<RtspCheck>(
            probe.start, options.depth == VerifyDepth::Stream, options.timeout_ms,
            target.user_agent.isEmpty() ? QByteArray(DEFAULT_USER_AGENT) : target.user_agent,
            [this, &probe](Status status, QString reason) {
                if (status == Status::Working)
                    reason += QStringLiteral(", %1 s").arg(seconds_text(probe.clock.elapsed()));
                end_probe(probe, {status, std::move(reason), {}, {}});
            });
        probe.rtsp->start();
        return;
    }
    begin_attempt(probe);
}

// Clears what belongs to one redirect chain. The clock, the HEAD failure and the retry marks stay,
// as they belong to the link.
void ProbeEngine::begin_attempt(Probe& probe) {
    probe.redirects = 0;
    probe.visits.clear();
    probe.current = probe.start;
    request_hop(probe);
}

void ProbeEngine::request_hop(Probe& probe) {
    // Two addresses that redirect to each other end here when the first comes up for the fifth
    // time, after eight redirects, so a small loop is found before MAX_REDIRECTS.
    if (++probe.visits[probe.current.toString()] > MAX_VISITS) {
        attempt_failed(probe, QStringLiteral("redirect loop"));
        return;
    }
    const QString host = host_key(probe.current);
    if (probe.held_host == host) {
        send_hop(probe);
        return;
    }
    // Another host: its own queue, while the probe keeps its place among the links in flight.
    release_host(probe);
    // The old host's slot is already given back here. If probes kept it while queueing, two that
    // cross from host a to b and from b to a could wait for each other for ever.
    if (take_host_slot(host)) {
        probe.held_host = host;
        send_hop(probe);
    } else {
        // dispatch sends it on when a slot is free. The queue holds a bare pointer, so a probe
        // that ends while waiting must be taken out, as stream_timed_out does.
        waiting_hop[host].push_back(&probe);
    }
}

void ProbeEngine::send_hop(Probe& probe) {
    if (!probe.clock.isValid())
        probe.clock.start(); // the clock starts with the first connection attempt, not in a queue
    // A connection that has just closed may still count on the server's side.
    probe.crowded = probe.crowded || at_account_limit(probe);
    const ProbeTarget& target = (*targets)[probe.index];
    HttpRequest request;
    request.url = probe.current;
    request.head = !probe.use_get;
    request.keep_body = target.attempts == ProbeTarget::Attempts::FetchBody;
    request.max_body = target.max_body;
    request.body_ms = target.body_ms;
    // A request of the stream check overrides what the target asked for: it is a GET whose body
    // may be cut at the check's own size.
    if (probe.fetch) {
        request.head = false;
        request.keep_body = true;
        request.cut_body = true;
        request.max_body = probe.fetch->max_bytes;
        request.body_ms = 0; // the check's own bound covers every body
        // The end of a byte range is inclusive: offset 0 and length 100 become "bytes=0-99".
        if (const std::optional<ByteRange>& range = probe.fetch->range)
            request.range = "bytes=" + QByteArray::number(qint64(range->offset)) + '-' +
                            QByteArray::number(qint64(range->offset + range->length - 1));
        request.accept_compressed = probe.fetch->want == StreamCheck::Want::Playlist;
    } else if (stream_depth(target) && probe.use_get) {
        // The GET that may make the link Working reads on: its body is the stream check's first.
        request.keep_body = true;
        request.cut_body = true;
        request.max_body = StreamCheck::MEDIA_BYTES;
        request.accept_compressed = playlist_address(probe.current);
    }
    request.user_agent = target.user_agent.isEmpty() ? QByteArray(DEFAULT_USER_AGENT) : target.user_agent;
    if (const int account = account_of[probe.index]; account >= 0) {
        // A provider's User-Agent goes before the link's own, so the account looks like one device
        // on every request.
        const QByteArray& agent = options.accounts[static_cast<std::size_t>(account)].user_agent;
        if (!agent.isEmpty())
            request.user_agent = agent;
    }
    request.referrer = target.referrer;
    request.headers = target.headers;
    if (probe.cookies) {
        QByteArray cookie;
        // The jar picks the cookies that fit this address, so a redirect to another host does not
        // carry along the cookies of the first one.
        for (const QNetworkCookie& known : probe.cookies->cookiesForUrl(probe.current))
            cookie += (cookie.isEmpty() ? QByteArray() : QByteArray("; ")) +
                      known.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookie.isEmpty())
            request.headers.append({"Cookie", cookie});
    }
    probe.exchange = std::make_unique<HttpExchange>(
        std::move(request), limits, tls, [this, &probe](HttpExchange* done) { hop_done(probe, done); });
    probe.exchange->start();
}

void ProbeEngine::hop_done(Probe& probe, HttpExchange* exchange) {
    // A copy, because the exchange hands out a const reference and the body is moved out of the
    // answer further down.
    HttpAnswer answer = exchange->answer();
    // Called from inside the exchange's own handler: it is deleted later, from the event loop.
    spent.push_back(std::move(probe.exchange));
    reaper.start(0);
    if (!answer.ok) {
        attempt_failed(probe, answer.failure);
        return;
    }
    const int status = answer.status;
    if (stream_depth((*targets)[probe.index]) && !answer.set_cookies.isEmpty()) {
        // One jar a check, dropped with it: the host and path rules decide where each goes.
        if (!probe.cookies)
            probe.cookies = std::make_unique<QNetworkCookieJar>();
        for (const QByteArray& line : answer.set_cookies)
            probe.cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(line), answer.url);
    }
    // A redirect status without a Location is not followed; it falls through and ends as a failed
    // attempt with its status as the reason.
    if (is_redirect_status(status) && !answer.location.isEmpty()) {
        // Tested before counting: ten redirects are followed and the eleventh is refused.
        if (probe.redirects == MAX_REDIRECTS) {
            attempt_failed(probe, QStringLiteral("too many redirects"));
            return;
        }
        const QUrl target = answer.url.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode));
        const QString scheme = target.scheme().toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
            attempt_failed(probe, scheme.isEmpty()
                                      ? QStringLiteral("redirect to an address without a scheme")
                                      : QStringLiteral("redirect to %1 is not followed").arg(scheme));
            return;
        }
        if (!target.isValid() || target.host().isEmpty()) {
            attempt_failed(probe, QStringLiteral("redirect to an unusable address"));
            return;
        }
        ++probe.redirects;
        probe.current = target;
        request_hop(probe);
        return;
    }
    if ((status == 429 || status == 503) && !probe.retried && !probe.stream) {
        // The server asks to slow down: wait as it says, then repeat this attempt once.
        probe.retried = true;
        probe.retry_status = status;
        // The host is held to one connection for the rest of the run. With a single link in flight
        // there is nothing to slow down.
        if (parallel > 1)
            slowed_hosts.insert(host_key(answer.url), 1);
        probe.retry_timer.start(retry_after_ms(answer.retry_after, QDateTime::currentDateTimeUtc(),
                                               options.retry_default_ms, options.retry_max_ms));
        return; // its host slot stays taken while it waits
    }
    if (status >= 200 && status <= 299) {
        probe.body = std::move(answer.body);
        probe.body_complete = answer.body_complete;
        if (!answer.content_encoding.isEmpty() && stream_depth((*targets)[probe.index]) &&
            !probe.body.isEmpty()) {
            // Decoded within the same bound: what is decoded counts.
            const qint64 bound = probe.fetch ? probe.fetch->max_bytes : StreamCheck::MEDIA_BYTES;
            // If decoding gives no result, the body goes on as it was sent and the stream check
            // has to judge it in that form.
            if (std::optional<DecodedBody> decoded = decode_content(
                    std::string_view(probe.body.constData(), static_cast<std::size_t>(probe.body.size())),
                    std::string_view(answer.content_encoding.constData(),
                                     static_cast<std::size_t>(answer.content_encoding.size())),
                    bound)) {
                probe.body = std::move(decoded->bytes);
                probe.body_complete = decoded->complete;
            }
        }
        // During a stream check a good answer belongs to the check; otherwise it settles the
        // link's own attempt.
        if (probe.stream) {
            stream_answered(
                probe,
                {{}, status, answer.url, std::move(probe.body), probe.body_complete, answer.content_length});
            return;
        }
        attempt_succeeded(probe, status);
    } else if ((status == 401 || status == 403 || status == 509) &&
               (probe.crowded || at_account_limit(probe))) {
        // One connection too many for the account, not a dead link.
        limit_refused(probe, status);
    } else {
        attempt_failed(probe, QStringLiteral("HTTP %1").arg(status));
    }
}

void ProbeEngine::attempt_failed(Probe& probe, const QString& why) {
    // While the stream check runs, a failed request is not yet the link's verdict: the check
    // receives it as an answer and decides what follows.
    if (probe.stream) {
        StreamCheck::Answer answer;
        answer.failure = why;
        stream_answered(probe, std::move(answer));
        return;
    }
    // A failed HEAD proves little, since servers may refuse the method, so the GET decides. Its
    // reason is kept for the verdict's text.
    if (!probe.use_get && (*targets)[probe.index].attempts == ProbeTarget::Attempts::HeadThenGet) {
        probe.head_failure = why;
        probe.use_get = true;
        probe.retried = false;
        begin_attempt(probe);
        return;
    }
    QString detail = why;
    // A GET that fails with 404 after a HEAD that failed with 405 reads "HTTP 404 (HEAD: HTTP
    // 405)". Equal reasons are given once.
    if (!probe.head_failure.isEmpty() && probe.head_failure != why)
        detail += QStringLiteral(" (HEAD: %1)").arg(probe.head_failure);
    if (probe.retry_status)
        detail += QStringLiteral(", repeated after HTTP %1").arg(probe.retry_status);
    end_probe(probe, {Status::Dead, detail, {}, {}});
}

void ProbeEngine::attempt_succeeded(Probe& probe, int status) {
    QString detail = QStringLiteral("HTTP %1").arg(status);
    if (probe.redirects == 1)
        detail += QStringLiteral(" after 1 redirect");
    else if (probe.redirects > 1)
        detail += QStringLiteral(" after %1 redirects").arg(probe.redirects);
    if (!probe.head_failure.isEmpty())
        detail += QStringLiteral(" on GET (HEAD: %1)").arg(probe.head_failure);
    if (probe.retry_status)
        detail += QStringLiteral(", repeated after HTTP %1").arg(probe.retry_status);
    detail += QStringLiteral(", %1 s").arg(seconds_text(probe.clock.elapsed()));
    // At stream depth an answering link is not yet Working. The check writes its own reason, so
    // the text built above is dropped.
    if (stream_depth((*targets)[probe.index])) {
        start_stream_check(probe, status);
        return;
    }
    end_probe(probe, {Status::Working, detail, std::move(probe.body), {}});
}

// Single attempts and fetched documents are never stream-checked, even when the options ask for
// stream depth.
bool ProbeEngine::stream_depth(const ProbeTarget& target) const {
    return options.depth == VerifyDepth::Stream && target.attempts == ProbeTarget::Attempts::HeadThenGet;
}

void ProbeEngine::start_stream_check(Probe& probe, int status) {
    probe.stream = std::make_unique<StreamCheck>(probe.start);
    probe.stream_clock.start();
    probe.stream_timer.setSingleShot(true);
    // One timer bounds the whole check, including the time its requests spend waiting for a host
    // slot.
    connect(&probe.stream_timer, &QTimer::timeout, this, [this, &probe] { stream_timed_out(probe); });
    probe.stream_timer.start(options.stream_check_ms);
    // After a HEAD there is no body to hand over, so the check asks for its first one through
    // stream_step.
    if (probe.use_get) {
        // The GET that made the link Working read on: its body answers the check's first request.
        stream_answered(probe, {{}, status, probe.current, std::move(probe.body), probe.body_complete});
        return;
    }
    stream_step(probe);
}

void ProbeEngine::stream_answered(Probe& probe, StreamCheck::Answer answer) {
    // The request is answered, so its limits must not shape a later one; stream_step sets the
    // next.
    probe.fetch.reset();
    probe.stream->answer(answer);
    stream_step(probe);
}

// Each call either sends the check's next request or, when it has none left, turns its outcome
// into the verdict. The round goes on through hop_done or attempt_failed and stream_answered.
void ProbeEngine::stream_step(Probe& probe) {
    if (const std::optional<StreamCheck::Request> next = probe.stream->next()) {
        // Each request follows redirects by the link's own rules and waits for its host's slot.
        probe.fetch = *next;
        probe.redirects = 0;
        probe.visits.clear();
        probe.current = next->url;
        request_hop(probe);
        return;
    }
    probe.stream_timer.stop();
    const StreamCheck::Outcome& outcome = probe.stream->result();
    if (outcome.plays) {
        ProbeVerdict verdict{Status::Working,
                             outcome.reason +
                                 QStringLiteral(", %1 s").arg(seconds_text(probe.stream_clock.elapsed())),
                             {},
                             outcome.stream_info};
        // A stream that plays has its verdict already; the media bytes that were fetched add a
        // hash and FFmpeg's facts. Without such bytes the probe ends here.
        if (!outcome.media.isEmpty()) {
            verdict.media_hash = QCryptographicHash::hash(outcome.media, QCryptographicHash::Sha1);
            read_facts(probe, std::move(verdict), outcome.initialization, outcome.media);
            return;
        }
        end_probe(probe, std::move(verdict));
    } else
        end_probe(probe, {outcome.unknown ? Status::Unverified : Status::Dead, outcome.reason, {}, {}});
}

void ProbeEngine::stream_timed_out(Probe& probe) {
    if (probe.exchange) {
        // An aborted exchange never calls back, so the probe can end without a late hop_done
        // reaching it.
        probe.exchange->abort();
        spent.push_back(std::move(probe.exchange));
    }
    // A probe waiting for a host slot leaves the queue.
    for (auto it = waiting_hop.begin(); it != waiting_hop.end(); ++it)
        std::erase(it.value(), &probe);
    end_probe(probe, {Status::Dead,
                      QStringLiteral("dead: stream check over %1 s").arg(options.stream_check_ms / 1000.0),
                      {},
                      {}});
}

void ProbeEngine::release_network(Probe& probe) {
    // read_facts gives the slots back early and retire comes here again for the same probe. The
    // mark keeps them from being counted down twice.
    if (probe.network_done)
        return;
    probe.network_done = true;
    release_host(probe);
    release_account(probe);
    // Only the place in flight is freed. unfinished stays as it is, so the run waits for the
    // reading while another link may start.
    --in_flight;
    reaper.start(0); // its place goes to the next link
}

void ProbeEngine::read_facts(Probe& probe, ProbeVerdict verdict, const QByteArray& initialization,
                             const QByteArray& media) {
    probe.stream_timer.stop();
    release_network(probe);
    // Shared, so that the callable stays copyable for std::function and the verdict is still at
    // hand for another try when the pool refuses.
    auto pending = std::make_shared<ProbeVerdict>(std::move(verdict));
    Probe* waiting = &probe;
    const bool taken = MediaReaderPool::shared().submit(
        initialization, media, [box = mailbox, waiting, pending, run = run_serial](MediaFacts facts) {
            // Runs on a pool thread, which therefore touches only the mailbox and posts the
            // result. The probe pointer is merely passed on, and it is used on the engine's
            // thread.
            const std::lock_guard lock(box->mutex);
            if (ProbeEngine* engine = box->engine)
                QMetaObject::invokeMethod(
                    engine,
                    [engine, waiting, pending, run, read = std::move(facts)]() mutable {
                        // A probe of a run that has ended is gone.
                        if (run == engine->run_serial)
                            engine->facts_read(waiting, std::move(*pending), std::move(read));
                    },
                    Qt::QueuedConnection);
        });
    if (!taken) {
        // The queue is full: a little later, as long as the probe lives.
        probe.facts_timer.setSingleShot(true);
        probe.facts_timer.disconnect();
        // The old connection was removed first; otherwise every further try would add one more
        // handler to the timer.
        connect(&probe.facts_timer, &QTimer::timeout, this, [this, waiting, pending, initialization, media] {
            read_facts(*waiting, std::move(*pending), initialization, media);
        });
        probe.facts_timer.start(20);
    }
}

void ProbeEngine::facts_read(Probe* probe, ProbeVerdict verdict, MediaFacts facts) {
    // A probe of a run that has ended is gone.
    if (std::none_of(running.begin(), running.end(),
                     [probe](const auto& held) { return held.get() == probe; }))
        return;
    // FFmpeg's facts replace the check's own "video" and "audio", which stay where FFmpeg found
    // nothing. A reading problem is noted under "decode" and does not change the status.
    Json& info = verdict.stream_info;
    if (!info.is_object())
        info = Json::object();
    if (!facts.video.is_null())
        info["video"] = std::move(facts.video);
    if (!facts.audio.is_null())
        info["audio"] = std::move(facts.audio);
    if (facts.black)
        info["black"] = true;
    if (!facts.problem.isEmpty())
        info["decode"] = to_std(facts.problem);
    end_probe(*probe, std::move(verdict));
}

// Takes the probe off the running list but keeps it alive until the reaper runs, as the caller may
// have been reached from one of the probe's own timers or its RtspCheck.
void ProbeEngine::retire(Probe& probe) {
    release_network(probe);
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (it->get() == &probe) {
            spent_probes.push_back(std::move(*it));
            running.erase(it);
            break;
        }
    }
    reaper.start(0);
}

void ProbeEngine::end_probe(Probe& probe, ProbeVerdict verdict) {
    const std::size_t index = probe.index;
    --unfinished;
    // The slots are free and the probe is off the list before `on_finished` runs, so the callback
    // sees the engine in a settled state.
    retire(probe);
    if (on_finished)
        on_finished(index, std::move(verdict));
    if (unfinished == 0 && loop)
        loop->quit();
}

bool ProbeEngine::take_host_slot(const QString& host) {
    int& used = hosts_in_use[host];
    if (used >= host_limit(host))
        return false;
    ++used;
    return true;
}

void ProbeEngine::release_host(Probe& probe) {
    if (probe.held_host.isEmpty())
        return;
    // Entries at zero are removed, so the table holds no more than the hosts in use.
    if (--hosts_in_use[probe.held_host] <= 0)
        hosts_in_use.remove(probe.held_host);
    probe.held_host.clear();
    reaper.start(0); // a slot is free: more can start
}

int ProbeEngine::account_free(int account, qint64 window_ms) {
    const ConnectionAccount& rule = options.accounts[static_cast<std::size_t>(account)];
    AccountSlots& held = account_slots[static_cast<std::size_t>(account)];
    const qint64 now = account_clock.elapsed();
    // Closing times are appended as the clock advances, so the oldest stand in front. They are
    // kept for the longer of the two windows, because at_account_limit may look further back than
    // the pause.
    while (!held.closed.empty() &&
           now - held.closed.front() >= std::max<qint64>(rule.pause_ms, RECENT_CLOSE_MS))
        held.closed.pop_front();
    // The connections closed within the window, the newest last.
    const auto recent =
        std::find_if(held.closed.begin(), held.closed.end(), [&](qint64 at) { return now - at < window_ms; });
    // Only a question about the pause itself sets the timer, for the moment its oldest recent
    // close runs out: with a pause of 2000 ms and a close 500 ms ago, that is in 1500 ms.
    if (window_ms == rule.pause_ms && recent != held.closed.end() && !account_timer.isActive())
        account_timer.start(static_cast<int>(std::max<qint64>(1, rule.pause_ms - (now - *recent))));
    const int elsewhere = rule.held_elsewhere ? std::max(0, rule.held_elsewhere->load()) : 0;
    // With a limit of 2, one connection in use and one closed within the window, 2 - 0 - 1 - 1 =
    // 0: nothing may start. The result can be negative when the player takes connections during
    // the run.
    return rule.limit - elsewhere - held.in_use - static_cast<int>(std::distance(recent, held.closed.end()));
}

int ProbeEngine::account_free(int account) {
    return account_free(account, options.accounts[static_cast<std::size_t>(account)].pause_ms);
}

bool ProbeEngine::at_account_limit(const Probe& probe) {
    // A connection closed a moment ago may still count on the server's side.
    const int account = account_of[probe.index];
    // The probe's own connection counts, so an account with a limit of 1 is at its limit during
    // each of its requests. This only serves to interpret a refusal; starts are held back by the
    // pause alone.
    return account >= 0 && probe.holds_account &&
           account_free(account,
                        std::max<qint64>(options.accounts[static_cast<std::size_t>(account)].pause_ms,
                                         RECENT_CLOSE_MS)) <= 0;
}

void ProbeEngine::limit_refused(Probe& probe, int status) {
    Q_UNUSED(status);
    // A second refusal settles it: the link stays Unverified, because an account at its limit says
    // nothing about the stream.
    if (refused_at_limit[probe.index]) {
        end_probe(probe, {Status::Unverified, to_qstring(PROVIDER_LIMIT_REASON), {}, {}});
        return;
    }
    // Set aside for the end of the run: its slots are free, its verdict still to come.
    refused_at_limit[probe.index] = true;
    probe.retry_timer.stop();
    probe.stream_timer.stop();
    // unfinished is not counted down, which keeps the run going until dispatch queues the link
    // again. It then gets a new probe and starts from the beginning.
    deferred.push_back(probe.index);
    retire(probe);
}

void ProbeEngine::release_account(Probe& probe) {
    if (!probe.holds_account)
        return;
    probe.holds_account = false;
    const int account = account_of[probe.index];
    AccountSlots& held = account_slots[static_cast<std::size_t>(account)];
    --held.in_use;
    // The closing time goes on counting against the limit in account_free until the pause has
    // passed.
    held.closed.push_back(account_clock.elapsed());
}

void ProbeEngine::tell_waiting() {
    QString why;
    for (std::size_t at = 0; at < account_slots.size() && why.isEmpty(); ++at) {
        const ConnectionAccount& rule = options.accounts[at];
        const AccountSlots& held = account_slots[at];
        const int elsewhere = rule.held_elsewhere ? std::max(0, rule.held_elsewhere->load()) : 0;
        // A pause is reported only when the player alone uses up the limit. While one of the
        // account's own links is running, checking still moves on.
        if (held.waiting > 0 && held.in_use == 0 && elsewhere > 0 && elsewhere >= rule.limit)
            why = rule.limit == 1 ? QStringLiteral("Paused: the player uses the account's connection; "
                                                   "checking goes on when it stops.")
                                  : QStringLiteral("Paused: the player uses the account's last free "
                                                   "connection; checking goes on when it stops.");
    }
    // dispatch comes here at least every tenth of a second when there are accounts, so only a
    // change of text is passed on. An empty text means the pause is over.
    if (why == waiting_said)
        return;
    waiting_said = why;
    if (on_waiting)
        on_waiting(why);
}

int ProbeEngine::host_limit(const QString& host) const {
    return std::min(per_host, slowed_hosts.value(host, per_host));
}

void ProbeEngine::stop_all() {
    // Set first, so that no dispatch starts another link while the running ones are being aborted.
    stopping = true;
    for (const auto& probe : running) {
        probe->retry_timer.stop();
        probe->facts_timer.stop();
        if (probe->rtsp)
            probe->rtsp->abort();
        if (probe->exchange)
            probe->exchange->abort();
    }
    waiting_hop.clear();
}

} // namespace queldrax
