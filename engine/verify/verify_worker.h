#pragma once

#include "channel.h"
#include "settings_table.h"
#include "verify/http_exchange.h"
#include "verify/link_probe.h"

#include <QList>
#include <QObject>
#include <QRunnable>
#include <QSettings>

#include <atomic>
#include <memory>
#include <vector>

namespace queldrax {

// A record handle: which record a verdict belongs to. Compared with the workset's records on the
// GUI thread; never dereferenced by the task.
using RecordHandle = std::weak_ptr<Channel>;

struct VerifyResult {
    RecordHandle record;
    Status verdict = Status::Dead;
    QString detail;             // why: "HTTP 200 after 2 redirects, 0.31 s", "connection refused", …
    Json stream_info;           // at stream depth, for a link that plays
    int row = -1;               // the record's workset row when the run began, if known
    int elapsed_ms = -1;        // from the probe's start to its verdict
    QString link;               // the link as it was checked, with its header suffix
    QByteArray media_hash = {}; // of the media bytes that played (not kept in the record)
};
using VerifyResults = std::vector<VerifyResult>;

// The task's signals; created on the GUI thread, delivered there through queued connections.
class VerifyWorkerSignals : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // Each verdict as it is reached; `finished` then carries them all again.
    void verdict(const queldrax::VerifyResult& result);
    void finished(const std::shared_ptr<VerifyResults>& results, const QString& scope_label);
    void log(const QString& text);
    void progress(int percent, const QString& name);
    // A provider account's links wait for a connection used elsewhere; empty: they go on.
    void waiting(const QString& why);
    // After the verdicts, before `finished`: the rows whose media bytes more than five channels
    // of one host served alike, each with its stream facts carrying `same_as` (how many).
    void same_pictures(const std::shared_ptr<queldrax::VerifyResults>& results);
    void error(const QString& message, const QString& details);
};

// What a verdict writes into its record: the status, the reason, and the stream facts of a
// link that plays (any other verdict clears them).
void write_verdict(const VerifyResult& result, Channel& record);
// The same media bytes from more than five channels of one host in a run (a slate shown instead
// of the channels, or a simulcast): those results, their facts carrying `same_as`.
VerifyResults same_picture_results(const VerifyResults& results);
// Writes a result of same_picture_results into its record's stream facts.
void write_same_picture(const VerifyResult& result, Channel& record);

// How a run goes: "41 links/s" and "about 2 min left" once ten links are done (empty before;
// nothing left to say once all are done).
struct RunPace {
    QString rate;
    QString left;
};
RunPace run_pace(std::size_t done, std::size_t total, qint64 elapsed_ms);
// A download's: "2.3 MB/s" once a second has passed, and the time left when its size is known.
RunPace transfer_pace(qint64 received, qint64 total, qint64 elapsed_ms);
// A download as the task strip shows it: "12.3 MB | 2.1 MB/s | about 5 s left".
QString transfer_text(qint64 received, qint64 total, qint64 elapsed_ms);
// A download's percent for the bar; 0 while its size is unknown.
int transfer_percent(qint64 received, qint64 total);
// "about 40 s left", "about 3 min left", "about 1 h 5 min left".
QString time_left_text(double seconds_left);

// How long a check of `links` takes at a provider's limit: each connection a link at a time,
// about a second a link (five at stream depth) and the pause after each. "about 14 h at 1
// connection", "about 25 min at 2 connections".
QString check_time_text(std::size_t links, int connections, int pause_ms, VerifyDepth depth);

// How many links one run checks at once: in all, and on one host name.
struct VerifyConcurrency {
    int parallel = settings::verify_parallel.fallback;
    int per_host = settings::verify_per_host.fallback;
};
// The choices the settings store keeps; a value that is not a whole number from 1 to 64 gives the
// default.
VerifyConcurrency verify_concurrency_from(const QSettings& settings);

// Probes the links of a scope on a pool thread, several at once through asynchronous sockets on
// that one thread.
class VerifyWorker : public QRunnable {
public:
    struct Item {
        RecordHandle record;
        QString url;
        QString name;
        QByteArray user_agent; // from the entry's option lines; empty: the program's own
        QByteArray referrer;
        HttpHeaders headers; // from the link's "|" suffix
        int row = -1;        // the record's workset row now, when the caller knows it
        QString whole_link;  // the record's link, trimmed, with its header suffix
    };

    // Copies each record's link, name and request options now, on the calling (GUI) thread;
    // `rows`, when given, holds each record's workset row, which its verdict carries back.
    // `cancel` ends the run early: the verdicts gathered by then are delivered.
    VerifyWorker(const ChannelList& channels, QString scope_label, VerifyWorkerSignals* signal_object,
                 ProbeOptions options = {}, VerifyConcurrency concurrency = {},
                 std::shared_ptr<const std::atomic_bool> cancel = {}, const std::vector<int>& rows = {});

    void run() override;
    // The verdict for one record, alone.
    Status _probe_status(const Item& channel);

private:
    std::vector<Item> items;
    QString scope_label;
    VerifyWorkerSignals* signal_object;
    ProbeOptions options;
    VerifyConcurrency concurrency;
    std::shared_ptr<const std::atomic_bool> cancel;
};

} // namespace queldrax

Q_DECLARE_METATYPE(std::shared_ptr<queldrax::VerifyResults>)
Q_DECLARE_METATYPE(queldrax::VerifyResult)
