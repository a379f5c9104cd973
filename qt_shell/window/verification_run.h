#pragma once

#include "channel.h"
#include "verify/link_probe.h"
#include "verify/verify_worker.h"
#include "window/task_context.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

class QTimer;

namespace queldrax {
class HistoryHolder;
}

namespace queldrax {

// One verification at a time: its state from start to end, the verdicts applied in batches at
// most every half second, the stop, and the choices it starts with (parallel checks, depth),
// which the settings store keeps. The window asks the task gate first and takes the undo level.
class VerificationRun : public QObject {
    Q_OBJECT

public:
    explicit VerificationRun(const TaskContext& context, QObject* parent = nullptr);

    // Whether the next start needs an undo level first: a run started from a finished one's
    // follow-up shares the level taken before it.
    bool needs_snapshot() const { return !verify_snapshot_active; }
    // Starts verifying the records (not empty) on a pool thread.
    // `accounts`: the provider accounts whose links are checked within their connection limits.
    void start(const ChannelList& records, const QString& scope,
               std::vector<ConnectionAccount> accounts = {});
    // A verdict of the running verification: its row changes with the next batch.
    void receive(const VerifyResult& result);
    void apply_pending();
    void finish(const std::shared_ptr<VerifyResults>& results, const QString& scope);
    void fail(const QString& message, const QString& stack_text);
    // Ends the running verification early: the verdicts gathered so far are applied. Gives
    // whether a stop was asked now.
    bool stop();
    void update_progress(int percent, const QString& name);
    // "41 links/s | about 3 min left" of the running verification, else empty.
    QString rate_text() const;
    // The choices, kept in the settings store at once; a run keeps those it started with.
    void set_parallel(int links);
    void set_depth(VerifyDepth depth);

    bool verify_busy = false;
    QString active_verify_scope;
    std::size_t active_verify_total = 0; // links of the running verification
    std::size_t active_verify_done = 0;  // its verdicts so far
    qint64 active_verify_started_ms = 0;
    // Why the run waits, when a provider account's connection is in use elsewhere.
    QString waiting_text;
    // Verdicts that arrived since the last batch, and the timer that applies them.
    VerifyResults pending_verdicts;
    QTimer* verdict_timer = nullptr;
    // Set by "Stop Verification"; a new flag for every run.
    std::shared_ptr<std::atomic_bool> verify_cancel;
    bool verify_snapshot_active = false;
    // Time-outs and trusted certificates of the probe (tests shorten and extend them).
    ProbeOptions verify_probe_options;
    // Links checked at once, in all and per host.
    VerifyConcurrency verify_concurrency;
    // Where the verdicts are recorded (none: nowhere), and the source a run names there.
    HistoryHolder* history = nullptr;
    QString history_source;

Q_SIGNALS:
    // Statuses changed in the workset (a batch of verdicts).
    void verdicts_applied();
    // The run started, failed or changed what the task strip tells.
    void state_changed();
    // The run ended with its verdicts applied, before its log line.
    void ended();
    void failed(const QString& message);

private:
    void end(int percent);

    TaskContext context;
};

} // namespace queldrax
