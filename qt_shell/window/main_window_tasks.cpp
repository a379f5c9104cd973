// Link verification's commands and choices, and the task strip's, which their families carry out.
#include "window/main_window.h"

#include "channel_facts.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>

#include <algorithm>

namespace queldrax {

// Link verification.
void MainWindow::verify_visible_rows() {
    // The scope label also ends up lowercased in the message for an empty selection: "No visible
    // rows to verify."
    start_verify_task(visible_channels(), QStringLiteral("Visible"));
}

void MainWindow::verify_checked_rows() {
    start_verify_task(model->checked_channels(), QStringLiteral("Checked"));
}

// The visible rows whose status counts as Unverified, with the scope "Unverified".
void MainWindow::verify_unverified_rows() {
    // Picked from the visible rows only, so an unverified row hidden by a filter is not checked.
    // The test uses the bucket from channel_facts(), not the row's own status text.
    ChannelList unverified;
    for (const ChannelPtr& record : visible_channels())
        if (channel_facts(*record).bucket == Status::Unverified)
            unverified.push_back(record);
    start_verify_task(unverified, QStringLiteral("Unverified"));
}

// Starts a verification of the records on a pool thread.
void MainWindow::start_verify_task(const ChannelList& records, const QString& scope_label) {
    // Asked before the rows are looked at, so while the gate refuses a verification, that refusal
    // is what the user gets, even for an empty selection.
    if (refused(task_gate.may_start(TaskKind::Verification)))
        return;
    if (records.empty()) {
        dialogs->information(QStringLiteral("Nothing to Verify"),
                             QStringLiteral("No %1 rows to verify.").arg(scope_label.toLower()));
        return;
    }
    // A provider account's rows within its connection limit, after the user saw the time it takes.
    std::optional<std::vector<ConnectionAccount>> accounts = account_rule_for(records);
    // No value means the verification must not start. An empty list of accounts is a different
    // answer and lets it go on.
    if (!accounts)
        return;
    // Asked a second time because account_rule_for() may have waited for the user, and another
    // task can have started while its dialog was open.
    if (refused(task_gate.may_start(TaskKind::Verification)))
        return;
    // The snapshot must come before start(), so that it holds the rows as they were before any
    // verdict changed them.
    if (verify_run.needs_snapshot())
        snapshot_current_workset();
    // Set before start(), so that the run has the source of its rows from its first verdict on.
    verify_run.history_source = current_path;
    verify_run.start(records, scope_label, std::move(*accounts));
}

// The rows whose stream facts carry a fact (a DRM system, a flag): checked, every filter open.
void MainWindow::show_stream_fact_rows(const char* fact, const QString& title, const QString& noun) {
    // A fact counts when its value is present and neither null nor false. With "black", true
    // matches while false, null or a missing key do not; for other types any value matches, even 0
    // or an empty text. Rows without a stream info object never match.
    const auto has_fact = [fact](const Channel& record) {
        const Json* info = record.find(STREAM_INFO_KEY);
        if (!info || !info->is_object())
            return false;
        const Json* value = json_find(*info, fact);
        return value && !value->is_null() && !(value->is_boolean() && !value->get<bool>());
    };
    // Looked up before anything is changed: when no row in the whole workset carries the fact, the
    // filters and the checks stay as the user left them.
    if (std::none_of(model->channels().begin(), model->channels().end(),
                     [&](const ChannelPtr& record) { return has_fact(*record); })) {
        dialogs->information(
            QStringLiteral("No %1").arg(title),
            QStringLiteral("No row's stream check found %1. Verify at the Stream Plays depth "
                           "first.")
                .arg(noun));
        return;
    }
    const QString all = QStringLiteral("All");
    // The search is emptied and the three choices set to "All", so that these do not hide a
    // matching row. It is done quietly because the view is refreshed once below, after the checks
    // are set.
    set_filter_bar_quietly(QString(), all, all, all);
    // Works on the whole model with the same test as the search above, so at least one row is
    // checked by the time this line has run.
    const int checked = model->set_checks(has_fact);
    refresh_view_state();
    update_stats();
    append_task_log(QStringLiteral("Showing %1: %2 checked.").arg(title, QString::number(checked)));
}

void MainWindow::show_drm_streams() {
    // The first argument is a key inside the row's stream info object and must match the stored
    // name exactly. The title and the noun only fill messages: "No DRM Streams" and "No row's
    // stream check found a protected stream."
    show_stream_fact_rows("drm", QStringLiteral("DRM Streams"), QStringLiteral("a protected stream"));
}

void MainWindow::show_quality_below_name() {
    show_stream_fact_rows("below_name", QStringLiteral("Quality Below Name"),
                          QStringLiteral("a picture smaller than its row's name promises"));
}

void MainWindow::show_same_pictures() {
    // The noun completes the sentence "No row's stream check found ...", so it has to read as its
    // object, article included.
    show_stream_fact_rows("same_as", QStringLiteral("Same Picture as Other Channels"),
                          QStringLiteral("the same picture served for more than five channels of a host"));
}

void MainWindow::show_black_pictures() {
    show_stream_fact_rows("black", QStringLiteral("Black Picture"), QStringLiteral("a black picture"));
}

// The verdicts' history: recorded by each verification, read into the grid's columns, the
// Inspector and the Flaky filter.
void MainWindow::wire_history() {
    // The run gets a pointer to the window's own history_holder and the model gets callbacks into
    // it, so both work on one history and neither keeps a copy that could fall behind.
    verify_run.history = &history_holder;
    model->set_history([this](const Channel& record) { return history_holder.summary_of(record); },
                       [this] { return history_holder.clock(); });
    history_holder.follow(*model);
    // A recording's keys stay valid through changes of checks and statuses, which key nothing.
    connect(model, &ChannelTableModel::workset_changed, this, [this](const WorksetChange& change) {
        // Only a change that keeps the workset and leaves the texts alone carries the recording's
        // keys from data_before to data_after. After a replaced workset or an edited text the keys
        // are not carried over, since they may no longer fit the rows.
        if (change.scope != WorksetChange::Scope::Replaced && !change.touches(WorksetChange::Texts))
            recipe_holder.keys_moved_on(change.data_before, change.data_after);
    });
    connect(&history_holder, &HistoryHolder::summaries_changed, this, [this] {
        model->history_changed();
        // Under "Flaky" new summaries can change which rows belong in the list, so the view is
        // shown anew. Under other choices the model's own update and the details are enough.
        if (status_box->currentText() == QStringLiteral("Flaky"))
            show_view(grid_view);
        update_details();
    });
    connect(&history_holder, &HistoryHolder::unavailable, this,
            [this](const QString& message) { append_task_log(message); });
    // A run that does not count is still reported to the user, as a log line; one that counts
    // passes without a word.
    connect(&history_holder, &HistoryHolder::run_ended, this, [this](bool counts) {
        if (!counts)
            append_task_log(QStringLiteral("Run recorded as failed: no host answered."));
    });
}

// The families' reports to the window.
void MainWindow::wire_task_families() {
    // The strip is handed the window's own widgets, so this has to run after they are built.
    strip.attach({task_label, progress_bar, progress_label, progress_caption, task_log, this});
    // Batches of verdicts arrive while the run goes on, so they refresh just the counts and the
    // details. The wider refresh_view_state() is left to the end of the run.
    connect(&verify_run, &VerificationRun::verdicts_applied, this, [this] {
        update_stats();
        update_details();
    });
    connect(&verify_run, &VerificationRun::state_changed, this, &MainWindow::update_stats);
    connect(&verify_run, &VerificationRun::ended, this, [this] { refresh_view_state(true); });
    connect(&verify_run, &VerificationRun::failed, this, [this](const QString& message) {
        dialogs->warning(QStringLiteral("Verification Failed"), message);
    });
    // Translation reports along the same lines as verification, except that its failures bring
    // their own dialog title.
    connect(&translate_run, &TranslationRun::state_changed, this, &MainWindow::update_stats);
    connect(&translate_run, &TranslationRun::ended, this, [this] { refresh_view_state(true); });
    connect(&translate_run, &TranslationRun::failed, this,
            [this](const QString& title, const QString& text) { dialogs->warning(title, text); });
    connect(&translate_run, &TranslationRun::translated, this, &MainWindow::apply_selected_translation);
    connect(&guide_holder, &GuideHolder::state_changed, this, &MainWindow::update_stats);
    connect(&guide_holder, &GuideHolder::guide_changed, this, &MainWindow::update_details);
    connect(&guide_holder, &GuideHolder::failed, this,
            [this](const QString& title, const QString& text) { dialogs->critical(title, text); });
    // The stop action is shared with the playlist download, which enables it in
    // load_playlist_link_url(), so the guide's downloads have to turn it off when they end.
    connect(&guide_holder, &GuideHolder::downloads_ended, this,
            [this] { stop_download_action->setEnabled(false); });
    // Carries the downloaded files, so this is the path that goes on to read the guide;
    // downloads_ended only turns the stop action off.
    connect(&guide_holder, &GuideHolder::downloads_finished, this,
            [this](const QStringList& files, const QStringList& names) {
                stop_download_action->setEnabled(false);
                read_guide_files(files, names, QStringLiteral("Guide"));
            });
}

void MainWindow::create_verification_actions() {
    parallel_checks_group = new QActionGroup(this);
    parallel_checks_group->setExclusive(true);
    // The action whose number equals the current setting is checked. A setting outside this list,
    // such as 6, leaves all of them unchecked.
    for (int links : {1, 2, 4, 8, 16, 32}) {
        auto* action = new QAction(QString::number(links), parallel_checks_group);
        action->setCheckable(true);
        action->setChecked(links == verify_concurrency.parallel);
        // Connected to triggered, which setChecked() does not emit, so set_parallel_checks() can
        // update the checks without calling itself again. The same holds for the other choices
        // here.
        connect(action, &QAction::triggered, this, [this, links] { set_parallel_checks(links); });
        parallel_checks_actions << action;
    }
    check_depth_group = new QActionGroup(this);
    check_depth_group->setExclusive(true);
    link_depth_action = new QAction(QStringLiteral("Link Answers"), check_depth_group);
    link_depth_action->setObjectName(QStringLiteral("link_depth_action"));
    stream_depth_action = new QAction(QStringLiteral("Stream Plays"), check_depth_group);
    stream_depth_action->setObjectName(QStringLiteral("stream_depth_action"));
    // Made checkable before one of them is checked below, since a check mark belongs only to a
    // checkable action.
    for (QAction* action : {link_depth_action, stream_depth_action})
        action->setCheckable(true);
    (verify_probe_options.depth == VerifyDepth::Stream ? stream_depth_action : link_depth_action)
        ->setChecked(true);
    connect(link_depth_action, &QAction::triggered, this, [this] { set_verify_depth(VerifyDepth::Link); });
    // A choice, as the depth's are: held by a group, not a command of the window.
    auto* history_choices = new QActionGroup(this);
    // Not exclusive, because the group holds a single action: in an exclusive group a click could
    // not switch it off again.
    history_choices->setExclusive(false);
    record_history_action = new QAction(QStringLiteral("Record Check History"), history_choices);
    record_history_action->setObjectName(QStringLiteral("record_history_action"));
    record_history_action->setCheckable(true);
    record_history_action->setChecked(history_holder.recording());
    // triggered passes the new checked state, which becomes the `on` argument of
    // set_history_recording().
    connect(record_history_action, &QAction::triggered, this, &MainWindow::set_history_recording);
    keep_recent_group = new QActionGroup(this);
    keep_recent_group->setExclusive(true);
    for (int days : {0, 1, 2, 3, 7, 14, 30}) {
        auto* action =
            new QAction(days == 0 ? QStringLiteral("Off") : QString::number(days), keep_recent_group);
        // The number is kept as data because the label cannot give it back for 0, which reads
        // "Off"; set_keep_recent_days() compares this data.
        action->setData(days);
        action->setCheckable(true);
        action->setChecked(days == history_holder.keep_days());
        connect(action, &QAction::triggered, this, [this, days] { set_keep_recent_days(days); });
        keep_recent_actions << action;
    }
    connect(stream_depth_action, &QAction::triggered, this,
            [this] { set_verify_depth(VerifyDepth::Stream); });
    // Recording edits is a state, shown checked while it lasts: a choice, as the history's is.
    auto* recipe_choices = new QActionGroup(this);
    // Not exclusive for the same reason as the history's group: a lone action has to be able to go
    // off.
    recipe_choices->setExclusive(false);
    record_recipe_action = new QAction(QStringLiteral("Record Edits into Recipe"), recipe_choices);
    record_recipe_action->setObjectName(QStringLiteral("record_recipe_action"));
    record_recipe_action->setCheckable(true);
    connect(record_recipe_action, &QAction::triggered, this, &MainWindow::set_recipe_recording);
}

void MainWindow::set_history_recording(bool on) {
    history_holder.set_recording(on);
    // Keeps the menu in step when the call did not come from the action itself. It does not emit
    // triggered, so the method is not entered twice.
    record_history_action->setChecked(on);
    append_task_log(
        on ? QStringLiteral("Check history recording turned on (%1).").arg(history_holder.file_path())
           : QStringLiteral("Check history recording turned off."));
}

// Another history file, or (empty) the data folder's; a run keeps the file it began in.
void MainWindow::choose_history_file() {
    const std::optional<QString> path =
        dialogs->text_input(QStringLiteral("History File"),
                            QStringLiteral("History file (empty: history.sqlite in the data folder):"),
                            history_holder.chosen_file());
    // Only a cancelled dialog ends here. An empty answer is a valid choice and goes on to
    // set_file().
    if (!path)
        return;
    history_holder.set_file(*path);
    // Logs file_path() after the change, not the typed text, so the log names a real file even
    // when the answer was empty.
    append_task_log(QStringLiteral("History file set to %1.").arg(history_holder.file_path()));
    // The loaded rows still show what the previous file said about them, so their summaries are
    // asked for again from the new one.
    history_holder.refresh(model->channels());
}

void MainWindow::set_keep_recent_days(int days) {
    history_holder.set_keep_days(days);
    // Compared with the value read back from the holder, not with `days`, so the menu shows the
    // setting in effect. The log text below reads it back as well.
    for (QAction* action : keep_recent_actions)
        action->setChecked(action->data().toInt() == history_holder.keep_days());
    append_task_log(history_holder.keep_days() == 0
                        ? QStringLiteral("Dead rows leave lists whatever their history says.")
                        : QStringLiteral("Dead rows whose link worked in the last %1 days are kept.")
                              .arg(history_holder.keep_days()));
}

// How far verification looks (the "Check Depth" choice), kept in the settings store at once;
// a run keeps the depth it started with.
void MainWindow::set_verify_depth(VerifyDepth depth) {
    verify_run.set_depth(depth);
    (depth == VerifyDepth::Stream ? stream_depth_action : link_depth_action)->setChecked(true);
    append_task_log(QStringLiteral("Check depth set to %1.")
                        .arg(depth == VerifyDepth::Stream ? QStringLiteral("Stream Plays")
                                                          : QStringLiteral("Link Answers")));
}

// How many links a verification checks at once (the "Parallel Checks" choice), kept in the
// settings store at once.
void MainWindow::set_parallel_checks(int links) {
    verify_run.set_parallel(links);
    // The labels are plain numbers made by QString::number(), so comparing texts is exact: 8
    // matches "8" and nothing else. The value comes from verify_concurrency, so menu and log show
    // the setting in effect, not the one asked for.
    for (QAction* action : parallel_checks_actions)
        action->setChecked(action->text() == QString::number(verify_concurrency.parallel));
    append_task_log(QStringLiteral("Parallel checks set to %1.").arg(verify_concurrency.parallel));
}

// Ends a running verification early: the verdicts gathered so far are applied.
void MainWindow::stop_verification() {
    verify_run.stop();
}

// A verdict of the running verification: its row changes with the next batch, at most
// every half second.
void MainWindow::receive_verdict(const VerifyResult& result) {
    verify_run.receive(result);
}

void MainWindow::apply_pending_verdicts() {
    // closeEvent() calls this before it closes the history and writes the recovery session, so
    // that waiting verdicts reach both. Moved after those steps, they would be missing.
    verify_run.apply_pending();
}

void MainWindow::finish_verify_task(const std::shared_ptr<VerifyResults>& results,
                                    const QString& scope_label) {
    verify_run.finish(results, scope_label);
}

void MainWindow::handle_verify_failure(const QString& message, const QString& stack_text) {
    verify_run.fail(message, stack_text);
}

void MainWindow::append_task_log(const QString& text) {
    strip.append_log(text);
}

// `caption` names the task on the progress bar: "Loading", "Downloading", "Reading the guide".
void MainWindow::start_loading_progress(const QString& scope_label, const QString& caption) {
    strip.start_loading(scope_label, caption);
    // Comes after the strip has changed, so that the figures are worked out from the new state;
    // finish_loading_progress() keeps the same order.
    update_stats();
}

void MainWindow::update_loading_progress(int percent, const QString& name) {
    strip.update_loading(percent, name);
}

void MainWindow::finish_loading_progress(bool reset_to_idle) {
    // load_playlist_link_url() passes true here when the download failed or was stopped, and false
    // when it succeeded and the file is about to be read.
    strip.finish_loading(reset_to_idle);
    update_stats();
}

void MainWindow::update_verify_progress(int percent, const QString& name) {
    verify_run.update_progress(percent, name);
}

void MainWindow::update_translate_progress(int percent, const QString& name) {
    translate_run.update_progress(percent, name);
}

} // namespace queldrax
