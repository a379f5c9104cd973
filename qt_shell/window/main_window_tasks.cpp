// Link verification, the task strip and the bounded task log.
#include "window/main_window.h"

#include "channel_facts.h"
#include "settings_table.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <unordered_set>

namespace queldrax {

void MainWindow::verify_visible_rows() {
    start_verify_task(visible_channels(), QStringLiteral("Visible"));
}

void MainWindow::verify_checked_rows() {
    start_verify_task(model->checked_channels(), QStringLiteral("Checked"));
}

void MainWindow::verify_unverified_rows() {
    ChannelList unverified;
    for (const ChannelPtr& record : visible_channels())
        if (channel_facts(*record).bucket == Status::Unverified)
            unverified.push_back(record);
    start_verify_task(unverified, QStringLiteral("Unverified"));
}

void MainWindow::start_verify_task(const ChannelList& records, const QString& scope_label) {
    if (verify_busy || translate_busy || guide_busy()) {
        dialogs->information(QStringLiteral("Task Running"),
                             QStringLiteral("Wait for the current background task to finish first."));
        return;
    }
    if (records.empty()) {
        dialogs->information(QStringLiteral("Nothing to Verify"),
                             QStringLiteral("No %1 rows to verify.").arg(scope_label.toLower()));
        return;
    }
    if (!verify_snapshot_active) {
        snapshot_current_workset();
        verify_snapshot_active = true;
    }
    verify_busy = true;
    active_verify_scope = scope_label;
    active_verify_total = records.size();
    active_verify_done = 0;
    active_verify_started_ms = task_clock();
    pending_verdicts.clear();
    active_task_percent = 0;
    active_task_name.clear();
    show_task_started(QStringLiteral("Verifying"));
    update_stats();
    append_task_log(QStringLiteral("Started verification for %1 %2 rows.")
                        .arg(records.size())
                        .arg(scope_label.toLower()));

    auto* signal_object = new VerifyWorkerSignals; // released by the task, on this thread
    connect(signal_object, &VerifyWorkerSignals::log, this, &MainWindow::append_task_log);
    connect(signal_object, &VerifyWorkerSignals::progress, this, &MainWindow::update_verify_progress);
    connect(signal_object, &VerifyWorkerSignals::verdict, this, &MainWindow::receive_verdict);
    connect(signal_object, &VerifyWorkerSignals::finished, this, &MainWindow::finish_verify_task);
    connect(signal_object, &VerifyWorkerSignals::error, this, &MainWindow::handle_verify_failure);
    ProbeOptions options = verify_probe_options;
    options.stop = task_stop;
    verify_cancel = std::make_shared<std::atomic_bool>(false);
    thread_pool->start(new VerifyWorker(records, scope_label, signal_object, std::move(options),
                                        verify_concurrency, verify_cancel, model->rows_of(records)));
}

void MainWindow::create_verification_actions() {
    parallel_checks_group = new QActionGroup(this);
    parallel_checks_group->setExclusive(true);
    for (int links : {1, 2, 4, 8, 16, 32}) {
        auto* action = new QAction(QString::number(links), parallel_checks_group);
        action->setCheckable(true);
        action->setChecked(links == verify_concurrency.parallel);
        connect(action, &QAction::triggered, this, [this, links] { set_parallel_checks(links); });
        parallel_checks_actions << action;
    }
    check_depth_group = new QActionGroup(this);
    check_depth_group->setExclusive(true);
    link_depth_action = new QAction(QStringLiteral("Link Answers"), check_depth_group);
    link_depth_action->setObjectName(QStringLiteral("link_depth_action"));
    stream_depth_action = new QAction(QStringLiteral("Stream Plays"), check_depth_group);
    stream_depth_action->setObjectName(QStringLiteral("stream_depth_action"));
    for (QAction* action : {link_depth_action, stream_depth_action})
        action->setCheckable(true);
    (verify_probe_options.depth == VerifyDepth::Stream ? stream_depth_action : link_depth_action)->setChecked(true);
    connect(link_depth_action, &QAction::triggered, this, [this] { set_verify_depth(VerifyDepth::Link); });
    connect(stream_depth_action, &QAction::triggered, this, [this] { set_verify_depth(VerifyDepth::Stream); });
    stop_verification_action = new QAction(QStringLiteral("Stop Verification"), this);
    connect(stop_verification_action, &QAction::triggered, this, &MainWindow::stop_verification);
}

void MainWindow::set_verify_depth(VerifyDepth depth) {
    verify_probe_options.depth = depth;
    settings::verify_depth.write(settings, depth == VerifyDepth::Stream ? QStringLiteral("stream")
                                                                        : QStringLiteral("link"));
    (depth == VerifyDepth::Stream ? stream_depth_action : link_depth_action)->setChecked(true);
    append_task_log(QStringLiteral("Check depth set to %1.")
                        .arg(depth == VerifyDepth::Stream ? QStringLiteral("Stream Plays")
                                                          : QStringLiteral("Link Answers")));
}

void MainWindow::set_parallel_checks(int links) {
    verify_concurrency.parallel = std::clamp(links, 1, 64);
    settings::verify_parallel.write(settings, verify_concurrency.parallel);
    for (QAction* action : parallel_checks_actions)
        action->setChecked(action->text() == QString::number(verify_concurrency.parallel));
    append_task_log(QStringLiteral("Parallel checks set to %1.").arg(verify_concurrency.parallel));
}

void MainWindow::stop_verification() {
    if (!verify_busy || !verify_cancel || verify_cancel->exchange(true))
        return;
    append_task_log(QStringLiteral("Stopping verification."));
}

void MainWindow::receive_verdict(const VerifyResult& result) {
    if (!verify_busy)
        return;
    pending_verdicts.push_back(result);
    ++active_verify_done;
    if (!verdict_timer) {
        verdict_timer = new QTimer(this);
        verdict_timer->setSingleShot(true);
        verdict_timer->setInterval(500);
        connect(verdict_timer, &QTimer::timeout, this, &MainWindow::apply_pending_verdicts);
    }
    if (!verdict_timer->isActive())
        verdict_timer->start();
}

void MainWindow::apply_pending_verdicts() {
    if (verdict_timer)
        verdict_timer->stop();
    if (pending_verdicts.empty())
        return;
    // Matched by identity: a record that left the workset gets nothing.
    model->apply_results(pending_verdicts, WorksetChange::Statuses, write_verdict);
    pending_verdicts.clear();
    update_stats();
    update_details();
}

void MainWindow::finish_verify_task(const std::shared_ptr<VerifyResults>& results,
                                    const QString& scope_label) {
    int working = 0;
    int bad_url = 0;
    int dead = 0;
    for (const VerifyResult& result : *results) {
        working += result.verdict == Status::Working ? 1 : 0;
        bad_url += result.verdict == Status::BadUrl ? 1 : 0;
        dead += result.verdict == Status::Dead ? 1 : 0;
    }
    // Every verdict came before this, one by one: the last of them are applied now.
    apply_pending_verdicts();
    // A stopped run shows the share of its links that were probed.
    const std::size_t total = std::max(active_verify_total, results->size());
    end_verify_run(total == 0 ? 100 : static_cast<int>(results->size() * 100 / total));
    refresh_view_state(true);
    append_task_log(QStringLiteral("Finished %1 verification. Working: %2 | Bad URL: %3 | Dead: %4")
                        .arg(scope_label.toLower(), QString::number(working), QString::number(bad_url),
                             QString::number(dead)));
}

void MainWindow::end_verify_run(int percent) {
    verify_busy = false;
    verify_cancel.reset();
    verify_snapshot_active = false;
    active_verify_scope.clear();
    active_task_percent = percent;
    active_task_name.clear();
    show_no_task();
}

void MainWindow::handle_verify_failure(const QString& message, const QString& stack_text) {
    apply_pending_verdicts(); // what arrived stays
    end_verify_run(0);
    update_stats();
    append_task_log(QStringLiteral("Verification task failed: %1").arg(message));
    if (!stack_text.trimmed().isEmpty())
        append_task_log(stack_text.trimmed());
    dialogs->warning(QStringLiteral("Verification Failed"), message);
}

void MainWindow::append_task_log(const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return;
    // Plain text, always: append() would take an entry that looks like HTML for markup.
    QScrollBar* scroll = task_log->verticalScrollBar();
    const bool at_bottom = scroll->value() == scroll->maximum();
    QTextDocument* document = task_log->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        end.insertBlock();
    end.insertText(entry); // each line break starts a further paragraph
    while (document->blockCount() > max_task_log_lines) {
        QTextCursor cursor(document->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
        cursor.deleteChar();
    }
    if (at_bottom)
        scroll->setValue(scroll->maximum());
    statusBar()->showMessage(entry, 2500);
}

QString task_kind_text(TaskKind kind) {
    switch (kind) {
    case TaskKind::Loading:
        return QStringLiteral("loading");
    case TaskKind::Verification:
        return QStringLiteral("verification");
    case TaskKind::Translation:
        break;
    }
    return QStringLiteral("translation");
}

QString rate_and_time_left(std::size_t done, std::size_t total, qint64 elapsed_ms) {
    const RunPace pace = run_pace(done, total, elapsed_ms);
    return pace.left.isEmpty() ? pace.rate : pace.rate + QStringLiteral(" | ") + pace.left;
}

QString MainWindow::running_task_text(TaskKind kind, const QString& scope) const {
    QString text = QStringLiteral("Task: %1 running (%2%)").arg(task_kind_text(kind)).arg(active_task_percent);
    if (!scope.isEmpty())
        text += QStringLiteral(" | ") + scope;
    if (kind == TaskKind::Verification)
        if (const QString rate = rate_and_time_left(active_verify_done, active_verify_total,
                                                    task_clock() - active_verify_started_ms);
            !rate.isEmpty())
            text += QStringLiteral(" | ") + rate;
    if (!active_task_name.isEmpty())
        text += QStringLiteral(" | ") + active_task_name;
    return text;
}

void MainWindow::update_progress(int percent, const QString& name, bool own_kind_busy, TaskKind kind,
                                 const QString& scope) {
    active_task_percent = std::clamp(percent, 0, 100);
    active_task_name = name.trimmed();
    progress_bar->setValue(active_task_percent);
    progress_label->setText(QStringLiteral("%1%").arg(active_task_percent));
    if (own_kind_busy)
        task_label->setText(running_task_text(kind, scope));
}

void MainWindow::show_task_started(const QString& caption) {
    progress_caption->setText(caption);
    progress_bar->setAccessibleName(caption);
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
}

void MainWindow::show_no_task() {
    show_task_started(NO_TASK_CAPTION);
}

void MainWindow::start_loading_progress(const QString& scope_label, const QString& caption) {
    loading_busy = true;
    active_loading_scope = scope_label.trimmed();
    active_task_percent = 0;
    active_task_name.clear();
    show_task_started(caption);
    update_stats();
}

void MainWindow::update_loading_progress(int percent, const QString& name) {
    update_progress(percent, name, loading_busy, TaskKind::Loading, active_loading_scope);
}

void MainWindow::finish_loading_progress(bool reset_to_idle) {
    loading_busy = false;
    active_loading_scope.clear();
    active_task_name.clear();
    active_task_percent = reset_to_idle ? 0 : 100;
    show_no_task();
    update_stats();
}

void MainWindow::update_verify_progress(int percent, const QString& name) {
    update_progress(percent, name, verify_busy, TaskKind::Verification, active_verify_scope);
}

void MainWindow::update_translate_progress(int percent, const QString& name) {
    update_progress(percent, name, translate_busy, TaskKind::Translation, active_translate_scope);
}

} // namespace queldrax
