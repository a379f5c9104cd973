// Checks, marks, removals, the one-level undo and the row editor.
#include "window/main_window.h"

#include "duplicate_analysis.h"
#include "io/load_normalization.h"
#include "io/playlist_writer.h"
#include "workset_rules.h"

#include <QLabel>
#include <QLineEdit>

namespace queldrax {

namespace {

std::string text_of(const QLineEdit* field) {
    return to_std(field->text());
}

std::function<bool(const Channel&)> by_rule(CheckRule rule) {
    return [rule](const Channel& record) { return check_rule_holds(record, rule); };
}

} // namespace

// ---- Undo ----------------------------------------------------------------------------------

void MainWindow::snapshot_current_workset() {
    previous_header = model->playlist_header;
    previous_path = current_path;
    previous_path_text = path_label->text();
    if (previous_workset)
        previous_workset->retake(model->channels());
    else
        previous_workset.emplace(model->channels());
}

void MainWindow::restore_previous_workset() {
    if (!previous_workset || previous_workset->empty()) {
        dialogs->information(QStringLiteral("No Previous Workset"),
                             QStringLiteral("There is no previous workset to restore."));
        return;
    }
    // A load replaced the source too: it comes back with its rows.
    current_path = previous_path;
    path_label->setText(previous_path_text);
    // New records each time, so that the snapshot stays as it is for a second restore.
    model->restore_snapshot(*previous_workset, previous_header);
    refresh_view_state(false);
    append_task_log(QStringLiteral("Previous workset restored."));
}

void MainWindow::replace_workset(const ChannelList& kept) {
    model->set_channels(kept);
    refresh_view_state(false);
}

// ---- Checks --------------------------------------------------------------------------------

int MainWindow::check_rows_by_predicate(const std::function<bool(const Channel&)>& test) {
    const int checked = model->set_checks(test);
    update_stats();
    return checked;
}

void MainWindow::check_dead_rows() {
    check_rows_by_predicate(by_rule(CheckRule::DeadOrBadUrl));
}
void MainWindow::check_bad_url_rows() {
    check_rows_by_predicate(by_rule(CheckRule::BadUrl));
}
void MainWindow::check_working_rows() {
    check_rows_by_predicate(by_rule(CheckRule::Working));
}
void MainWindow::check_live_rows() {
    check_rows_by_predicate(by_rule(CheckRule::Live));
}
void MainWindow::check_vod_rows() {
    check_rows_by_predicate(by_rule(CheckRule::Vod));
}
void MainWindow::check_series_rows() {
    check_rows_by_predicate(by_rule(CheckRule::Series));
}

void MainWindow::invert_checks() {
    model->invert_checks();
    update_stats();
}

void MainWindow::toggle_selected_check() {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    model->set_checked(record, !record->checked());
    update_stats();
    update_details();
}

// ---- Marks ---------------------------------------------------------------------------------

void MainWindow::mark_selected_status(Status status) {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    if (has_status(*record, status))
        return;
    snapshot_current_workset();
    model->set_status(record, status);
    refresh_view_state(true);
}

void MainWindow::mark_checked_status(Status status) {
    const ChannelList checked = model->checked_channels();
    if (checked.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    if (all_have_status(checked, status))
        return;
    snapshot_current_workset();
    model->set_status(checked, status);
    refresh_view_state(true);
}

void MainWindow::mark_checked_working() {
    mark_checked_status(Status::Working);
}

void MainWindow::mark_rows_status(const ChannelList& rows, Status status, const QString& label) {
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"),
                             QStringLiteral("There are no rows available for %1.").arg(lower_text(label)));
        return;
    }
    model->set_status(rows, status);
    refresh_view_state(true);
    // Every text in one pass: a "%2" in a name stays as it is.
    append_task_log(QStringLiteral("%1 marked %2 rows as %3.").arg(label, QString::number(rows.size()), to_qstring(status_text(status))));
}

// ---- Removals ------------------------------------------------------------------------------

namespace {

// Snapshot, then the workset keeps what the rule keeps, even when that is everything.
void snapshot_and_keep(MainWindow& window, KeepRule rule) {
    window.snapshot_current_workset();
    window.replace_workset(rows_kept(window.model->channels(), rule));
}

} // namespace

void MainWindow::remove_current_row() {
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    const int row = current_proxy_row();
    const QString name = to_qstring(record->text("name"));
    ChannelList kept;
    kept.reserve(model->channels().size());
    for (const ChannelPtr& own : model->channels())
        if (own.get() != record)
            kept.push_back(own);
    snapshot_current_workset();
    replace_workset(kept);
    // The row that took its place is the current one, as in a list.
    if (proxy->rowCount() > 0)
        set_active_proxy_row(std::min(row, proxy->rowCount() - 1));
    append_task_log(QStringLiteral("Removed row %1.").arg(name));
}

void MainWindow::remove_dead_rows() {
    snapshot_and_keep(*this, KeepRule::NotDead);
}
void MainWindow::remove_bad_url_rows() {
    snapshot_and_keep(*this, KeepRule::NotBadUrl);
}
void MainWindow::remove_checked_rows() {
    snapshot_and_keep(*this, KeepRule::NotChecked);
}
void MainWindow::keep_working_only() {
    snapshot_and_keep(*this, KeepRule::WorkingOnly);
}

void MainWindow::remove_duplicates() {
    const ChannelList kept = dedupe_channels(model->channels());
    if (kept.size() == model->channels().size()) {
        dialogs->information(QStringLiteral("No Duplicates Removed"),
                             QStringLiteral("No duplicate rows were found."));
        return;
    }
    snapshot_current_workset();
    replace_workset(kept);
}

void MainWindow::remove_missing_urls() {
    const ChannelList kept = rows_kept(model->channels(), KeepRule::HasUrl);
    if (kept.size() == model->channels().size()) {
        dialogs->information(QStringLiteral("No Missing URLs"),
                             QStringLiteral("Every row already has a URL."));
        return;
    }
    snapshot_current_workset();
    replace_workset(kept);
}

// ---- Row editor and groups -----------------------------------------------------------------

void MainWindow::refresh_after_edit(const ChannelList& edited, const std::function<void(Channel&)>& write) {
    model->change_records(edited, WorksetChange::Texts, write);
    refresh_view_state(true);
}

void MainWindow::load_selected_into_editor() {
    const Channel* record = current_channel();
    if (!record)
        return;
    name_edit->setText(to_qstring(record->text("name")));
    group_edit->setText(to_qstring(record->text("group")));
}

void MainWindow::apply_selected_edit() {
    Channel* record = current_channel();
    if (!record)
        return;
    const std::string present_name = record->text("name");
    const std::string present_group = record->text("group");
    std::string name(trim_text(text_of(name_edit)));
    std::string group(trim_text(text_of(group_edit)));
    if (name.empty())
        name = present_name;
    if (group.empty())
        group = present_group;
    if (name == present_name && group == present_group)
        return;
    snapshot_current_workset();
    model->change_record(record, WorksetChange::Texts, [&name, &group](Channel& own) {
        own.set_text("name", std::move(name));
        own.set_text("group", std::move(group));
    });
    refresh_view_state(true);
}

void MainWindow::apply_checked_edit() {
    const ChannelList checked = model->checked_channels();
    if (checked.empty())
        return;
    std::vector<PlannedEdit> planned = plan_checked_edit(checked, text_of(name_edit), text_of(group_edit));
    if (planned.empty())
        return;
    snapshot_current_workset();
    ChannelList edited;
    for (const PlannedEdit& edit : planned)
        edited.push_back(edit.record);
    // The records are written in the order given, each with its own planned texts.
    auto edit = planned.begin();
    refresh_after_edit(edited, [&edit](Channel& record) {
        record.set_text("name", std::move(edit->name));
        record.set_text("group", std::move(edit->group));
        ++edit;
    });
}

void MainWindow::apply_selected_group_to_checked() {
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    const ChannelList checked = model->checked_channels();
    if (checked.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    const std::string group = trimmed(record->text("group"));
    if (group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("The selected row has no group value."));
        return;
    }
    if (all_in_group(checked, group))
        return;
    snapshot_current_workset();
    group_edit->setText(to_qstring(group));
    refresh_after_edit(checked, [&group](Channel& target) { target.set_text("group", group); });
}

void MainWindow::move_checked_to_editor_group() {
    const ChannelList checked = model->checked_channels();
    if (checked.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    const std::string group(trim_text(text_of(group_edit)));
    if (group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("Enter a target group in the editor first."));
        return;
    }
    if (all_in_group(checked, group))
        return;
    snapshot_current_workset();
    refresh_after_edit(checked, [&group](Channel& target) { target.set_text("group", group); });
}

void MainWindow::rename_selected_group() {
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    const std::string old_group = trimmed(record->text("group"));
    const std::string new_group(trim_text(text_of(group_edit)));
    if (old_group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("The selected row has no group value."));
        return;
    }
    if (new_group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("Enter the new group name in the editor first."));
        return;
    }
    snapshot_current_workset();
    // The current record is renamed too, so the test reads each record before it changes.
    refresh_after_edit(model->channels(), [&old_group, &new_group](Channel& target) {
        std::string scratch;
        if (trim_text(target.text_view("group", scratch)) == old_group)
            target.set_text("group", new_group);
    });
}

} // namespace queldrax

namespace queldrax {

// ---- One-click fix -------------------------------------------------------------------------

void MainWindow::run_one_click_fix() {
    const std::size_t starting = model->channels().size();
    if (starting == 0) {
        dialogs->information(QStringLiteral("Nothing to Fix"), QStringLiteral("Load a playlist first."));
        return;
    }
    bool snapshot_taken = false;
    MarkedChannels marked = mark_obvious_bad_urls(model->channels());
    if (marked.flagged > 0) {
        snapshot_current_workset();
        snapshot_taken = true;
        model->set_channels({}, std::move(marked.records));
    }
    const ChannelList with_links = rows_kept(model->channels(), KeepRule::HasUrl);
    const std::size_t missing = starting - with_links.size();
    const ChannelList alive = rows_kept(with_links, KeepRule::NotDead);
    const std::size_t bad = with_links.size() - alive.size();
    const ChannelList unique = dedupe_channels(alive);
    const std::size_t duplicates = alive.size() - unique.size();
    if (!snapshot_taken && (missing > 0 || bad > 0 || duplicates > 0)) {
        snapshot_current_workset();
        snapshot_taken = true;
    }
    if (snapshot_taken)
        replace_workset(unique);
    const QStringList summary = {
        QStringLiteral("Flagged bad URLs: %1").arg(marked.flagged),
        QStringLiteral("Removed missing URLs: %1").arg(missing),
        QStringLiteral("Removed bad/dead rows: %1").arg(bad),
        QStringLiteral("Removed duplicates: %1").arg(duplicates),
        QStringLiteral("Remaining rows: %1").arg(model->channels().size()),
    };
    append_task_log(QStringLiteral("One Click Fix completed. ") + summary.join(QStringLiteral(" | ")));
    if (!snapshot_taken)
        dialogs->information(QStringLiteral("One Click Fix"),
                             QStringLiteral("No obvious issues were found.\n\n") +
                                 summary.join(QLatin1Char('\n')));
    else
        dialogs->information(QStringLiteral("One Click Fix Complete"), summary.join(QLatin1Char('\n')));
}

} // namespace queldrax
