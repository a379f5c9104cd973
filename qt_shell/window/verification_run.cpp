/*
 * Runs one link check on the thread pool and brings its verdicts into the workset's model.
 * Starting resets the counters, wires the worker's signals and hands the worker to the pool;
 * verdicts then gather in a list that a timer empties into the model in batches. Finishing and
 * failing both flush that list, close the history run and reset the state. Stopping only raises a
 * flag handed to the worker, so the run stays busy until one of those two arrives.
 */
#include "window/verification_run.h"

#include "grid/channel_table_model.h"
#include "settings_table.h"
#include "window/history_holder.h"
#include "window/task_strip.h"

#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace queldrax {

VerificationRun::VerificationRun(const TaskContext& context_, QObject* parent)
    : QObject(parent), context(context_) {
    verify_concurrency = verify_concurrency_from(context.settings);
    // The stored word is matched in any letter case; whatever is not "stream" gives the link
    // depth.
    verify_probe_options.depth =
        settings::verify_depth.read(context.settings).toLower() == QStringLiteral("stream")
            ? VerifyDepth::Stream
            : VerifyDepth::Link;
}

void VerificationRun::start(const ChannelList& records, const QString& scope,
                            std::vector<ConnectionAccount> accounts) {
    verify_snapshot_active = true;
    verify_busy = true;
    active_verify_scope = scope;
    active_verify_total = records.size();
    active_verify_done = 0;
    active_verify_started_ms = context.strip.task_clock();
    pending_verdicts.clear();
    context.strip.begin_task(QStringLiteral("Verifying"));
    Q_EMIT state_changed();
    context.strip.append_log(
        QStringLiteral("Started verification for %1 %2 rows.").arg(records.size()).arg(scope.toLower()));

    auto* signal_object = new VerifyWorkerSignals; // released by the task, on this thread
    // With `this` as receiver, a signal raised on the pool thread is queued to this object's
    // thread, so the handlers change members without a lock.
    connect(signal_object, &VerifyWorkerSignals::log, this,
            [this](const QString& text) { context.strip.append_log(text); });
    connect(signal_object, &VerifyWorkerSignals::progress, this, &VerificationRun::update_progress);
    connect(signal_object, &VerifyWorkerSignals::verdict, this, &VerificationRun::receive);
    connect(signal_object, &VerifyWorkerSignals::same_pictures, this,
            [this](const std::shared_ptr<VerifyResults>& same) {
                apply_pending(); // the verdicts first: their facts are what the flag joins
                context.model.apply_results(*same, WorksetChange::Statuses, write_same_picture);
                context.strip.append_log(
                    QStringLiteral(
                        "%1 rows serve the same picture as more than five other channels of their host.")
                        .arg(same->size()));
            });
    connect(signal_object, &VerifyWorkerSignals::finished, this, &VerificationRun::finish);
    connect(signal_object, &VerifyWorkerSignals::error, this, &VerificationRun::fail);
    // An empty reason means the wait is over. Progress is sent again so that the strip gets the
    // new reason or rate at once; 30 verdicts of 120 links give 25, and a total of 0 gives 0
    // instead of a division by zero.
    connect(signal_object, &VerifyWorkerSignals::waiting, this, [this](const QString& why) {
        waiting_text = why;
        context.strip.append_log(why.isEmpty() ? QStringLiteral("Verification goes on.") : why);
        update_progress(
            active_verify_total == 0 ? 0 : static_cast<int>(active_verify_done * 100 / active_verify_total),
            QString());
    });
    waiting_text.clear();
    if (history)
        history->begin_run(static_cast<qint64>(records.size()), verify_probe_options.depth, history_source);
    // A copy, so that a depth chosen during the run applies to the next one.
    ProbeOptions options = verify_probe_options;
    options.stop = context.task_stop;
    options.accounts = std::move(accounts);
    // A fresh flag for each run: `stop` raises it and nothing lowers it again.
    verify_cancel = std::make_shared<std::atomic_bool>(false);
    context.pool.start(new VerifyWorker(records, scope, signal_object, std::move(options), verify_concurrency,
                                        verify_cancel, context.model.rows_of(records)));
}

bool VerificationRun::stop() {
    // The exchange gives the old value, so a second request during the same run finds true, logs
    // nothing and gives false.
    if (!verify_busy || !verify_cancel || verify_cancel->exchange(true))
        return false;
    context.strip.append_log(QStringLiteral("Stopping verification."));
    return true;
}

void VerificationRun::receive(const VerifyResult& result) {
    // Verdicts that arrive when no run is busy are dropped.
    if (!verify_busy)
        return;
    pending_verdicts.push_back(result);
    ++active_verify_done;
    if (history)
        history->add(result);
    if (!verdict_timer) {
        verdict_timer = new QTimer(this);
        verdict_timer->setSingleShot(true);
        verdict_timer->setInterval(500);
        connect(verdict_timer, &QTimer::timeout, this, &VerificationRun::apply_pending);
    }
    // A running timer is not restarted, or steady verdicts would keep putting the batch off: with
    // verdicts at 0, 200 and 450 ms, all three are applied at about 500 ms.
    if (!verdict_timer->isActive())
        verdict_timer->start();
}

void VerificationRun::apply_pending() {
    // Finish, fail and the same-picture handler call this directly, so a timeout still due is
    // cancelled; the next verdict starts the timer again.
    if (verdict_timer)
        verdict_timer->stop();
    if (pending_verdicts.empty())
        return;
    // Matched by identity: a record that left the workset gets nothing.
    context.model.apply_results(pending_verdicts, WorksetChange::Statuses, write_verdict);
    pending_verdicts.clear();
    Q_EMIT verdicts_applied();
}

void VerificationRun::finish(const std::shared_ptr<VerifyResults>& results, const QString& scope) {
    int working = 0;
    int bad_url = 0;
    int dead = 0;
    // A status other than these three counts in none of them, so the logged numbers may add up to
    // less than the results.
    for (const VerifyResult& result : *results) {
        working += result.verdict == Status::Working ? 1 : 0;
        bad_url += result.verdict == Status::BadUrl ? 1 : 0;
        dead += result.verdict == Status::Dead ? 1 : 0;
    }
    // Every verdict came before this, one by one: the last of them are applied now.
    apply_pending();
    // After the last batch, so that the channels passed on carry the last verdicts.
    if (history)
        history->end_run(context.model.channels());
    // A stopped run shows the share of its links that were probed.
    const std::size_t total = std::max(active_verify_total, results->size());
    // With 30 results of 120 links this shows 25; a run without links shows 100. The state is
    // reset before `ended`, so its receivers find the run no longer busy.
    end(total == 0 ? 100 : static_cast<int>(results->size() * 100 / total));
    Q_EMIT ended();
    context.strip.append_log(
        QStringLiteral("Finished %1 verification. Working: %2 | Bad URL: %3 | Dead: %4")
            .arg(scope.toLower(), QString::number(working), QString::number(bad_url), QString::number(dead)));
}

void VerificationRun::end(int percent) {
    verify_busy = false;
    waiting_text.clear();
    verify_cancel.reset();
    verify_snapshot_active = false;
    active_verify_scope.clear();
    context.strip.end_task(percent);
}

void VerificationRun::fail(const QString& message, const QString& stack_text) {
    apply_pending(); // what arrived stays
    if (history)
        history->end_run(context.model.channels());
    // A failed run emits `failed` but not `ended`.
    end(0);
    Q_EMIT state_changed();
    context.strip.append_log(QStringLiteral("Verification task failed: %1").arg(message));
    if (!stack_text.trimmed().isEmpty())
        context.strip.append_log(stack_text.trimmed());
    Q_EMIT failed(message);
}

void VerificationRun::update_progress(int percent, const QString& name) {
    context.strip.update_progress(percent, name, verify_busy, TaskKind::Verification, active_verify_scope,
                                  rate_text());
}

QString VerificationRun::rate_text() const {
    if (!waiting_text.isEmpty())
        return waiting_text;
    return rate_and_time_left(active_verify_done, active_verify_total,
                              context.strip.task_clock() - active_verify_started_ms);
}

void VerificationRun::set_parallel(int links) {
    // Clamped before it is stored: 0 becomes 1 and 100 becomes 64.
    verify_concurrency.parallel = std::clamp(links, 1, 64);
    settings::verify_parallel.write(context.settings, verify_concurrency.parallel);
}

void VerificationRun::set_depth(VerifyDepth depth) {
    verify_probe_options.depth = depth;
    settings::verify_depth.write(context.settings, depth == VerifyDepth::Stream ? QStringLiteral("stream")
                                                                                : QStringLiteral("link"));
}

} // namespace queldrax
