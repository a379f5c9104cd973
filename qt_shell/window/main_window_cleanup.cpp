// Checks, marks, removals, the one-level undo and the row editor.
#include "window/main_window.h"

#include "channel_facts.h"
#include "duplicate_analysis.h"
#include "io/load_normalization.h"
#include "io/playlist_writer.h"
#include "recipe.h"
#include "workset_rules.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace queldrax {

namespace {

std::string text_of(const QLineEdit* field) {
    return to_std(field->text());
}

// The rule is captured by value, so the predicate stays valid after this call has returned.
std::function<bool(const Channel&)> by_rule(CheckRule rule) {
    return [rule](const Channel& record) { return check_rule_holds(record, rule); };
}

} // namespace

// ---- Undo ----------------------------------------------------------------------------------

WorksetState MainWindow::current_workset_state() const {
    // The newest level lends the rows that did not change since; the model knows which chunks
    // of rows its operations touched after that level was taken.
    const WorksetState* newest = undo.newest();
    return {WorksetSnapshot(model->channels(), newest ? &newest->rows : nullptr,
                            newest ? model->touched_since(newest->rows.serial()) : nullptr),
            model->playlist_header,
            current_path,
            path_label->text(),
            recipe_holder.recorded(),
            recipe_holder.recording_file()};
}

// Used for undo and redo alike. The state is taken by value, so its path and header can be moved
// out of it. The recipe is put back only if the state has one and the recording still goes to the
// same file; a recording since pointed at another file is left as it is.
void MainWindow::show_workset_state(WorksetState state) {
    // A load replaced the source too: it comes back with its rows.
    current_path = std::move(state.path);
    path_label->setText(state.path_text);
    model->restore_snapshot(state.rows, std::move(state.header));
    refresh_view_state(false);
    // The recipe being recorded goes back with the rows: an undone step's rules leave the file.
    if (state.recipe && state.recipe_path == recipe_holder.recording_file())
        if (const QString failure = recipe_holder.restore(state.recipe); !failure.isEmpty()) {
            // The rows are already back at this point, so a failed write is reported in the log
            // and in a dialog and does not cancel the restore.
            append_task_log(QStringLiteral("The recipe was not written back: %1").arg(failure));
            dialogs->warning(QStringLiteral("Recipe Not Written"), failure);
        }
}

// Checks, marks, removals and undo.
// Takes an undo level of the workset as it stands.
void MainWindow::snapshot_current_workset() {
    if (model->channels().empty()) {
        // Nothing to bring back; the levels before stay.
        model->take_released_bytes();
        return;
    }
    // The state is read before the caller changes anything, so this must be called ahead of the
    // change it is meant to undo. The push returns how many older levels it dropped, which the
    // status bar reports for four seconds.
    const int dropped = undo.push(current_workset_state(), model->take_released_bytes(),
                                  estimate_records_bytes(model->channels()));
    // Comes after the push, when the newest level is the one just taken. Its serial is what
    // current_workset_state later hands to touched_since to learn which rows changed.
    model->mark_snapshot(undo.newest()->rows.serial());
    if (dropped > 0)
        statusBar()->showMessage(QStringLiteral("Oldest undo step dropped: %1 steps kept.").arg(undo.size()),
                                 4000);
}

// One level back; then one level forward again.
void MainWindow::restore_previous_workset() {
    // This test also guards the dereference below, which needs a level to be there.
    if (undo.empty()) {
        dialogs->information(QStringLiteral("No Previous Workset"),
                             QStringLiteral("There is no previous workset to restore."));
        return;
    }
    // The present state is handed over in exchange for the older one, which is what lets
    // redo_workset_change come back to it.
    std::optional<WorksetState> state = undo.undo(current_workset_state(), model->take_released_bytes());
    show_workset_state(std::move(*state));
    append_task_log(QStringLiteral("Previous workset restored."));
}

void MainWindow::redo_workset_change() {
    if (undo.redo_size() == 0) {
        dialogs->information(QStringLiteral("Nothing to Redo"),
                             QStringLiteral("There is no undone workset change to redo."));
        return;
    }
    // The exchange runs the other way here: the present state goes in, so the redone step can be
    // undone again.
    std::optional<WorksetState> state = undo.redo(current_workset_state(), model->take_released_bytes());
    show_workset_state(std::move(*state));
    append_task_log(QStringLiteral("Workset change redone."));
}

// Replaces the workset by copies of the kept records and re-selects the first row.
void MainWindow::replace_workset(const ChannelList& kept) {
    // Takes no undo level and records no rule; callers such as remove_duplicates do both
    // beforehand.
    model->set_channels(kept);
    refresh_view_state(false);
}

// ---- Checks --------------------------------------------------------------------------------

int MainWindow::check_rows_by_predicate(const std::function<bool(const Channel&)>& test) {
    // The model applies the test and returns how many rows ended up checked. Like the other check
    // commands here, this takes no undo level, as checks are a selection and not a change to the
    // rows' data.
    const int checked = model->set_checks(test);
    update_stats();
    return checked;
}

// Checks the rows the rule picks (and only those) with a log line.
void MainWindow::check_rows_by_rule(CheckRule rule, const QString& label) {
    const int checked = check_rows_by_predicate(by_rule(rule));
    // Both texts go in at once: 12 rows under the label "live" read "Checked 12 live rows."
    append_task_log(QStringLiteral("Checked %1 %2 rows.").arg(QString::number(checked), label));
}

void MainWindow::check_dead_rows() {
    check_rows_by_rule(CheckRule::DeadOrBadUrl, QStringLiteral("dead or Bad URL"));
}
void MainWindow::check_bad_url_rows() {
    check_rows_by_rule(CheckRule::BadUrl, QStringLiteral("Bad URL"));
}
void MainWindow::check_working_rows() {
    check_rows_by_rule(CheckRule::Working, QStringLiteral("working"));
}
void MainWindow::check_live_rows() {
    check_rows_by_rule(CheckRule::Live, QStringLiteral("live"));
}
void MainWindow::check_vod_rows() {
    check_rows_by_rule(CheckRule::Vod, QStringLiteral("VOD"));
}
void MainWindow::check_series_rows() {
    check_rows_by_rule(CheckRule::Series, QStringLiteral("series"));
}

void MainWindow::invert_checks() {
    // The model returns the number of checked rows after the inversion, not the number of rows
    // that changed.
    const int checked = model->invert_checks();
    update_stats();
    append_task_log(QStringLiteral("Inverted the checks: %1 rows checked.").arg(checked));
}

void MainWindow::toggle_selected_check() {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    model->set_checked(record, !record->checked());
    update_stats();
    // The toggled row is the current one, so the details are refreshed along with the counts.
    update_details();
}

// ---- Marks ---------------------------------------------------------------------------------

void MainWindow::mark_selected_status(Status status) {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // A row that already has the status is left alone before the snapshot, so no undo step is
    // spent on a change that changes nothing.
    if (has_status(*record, status))
        return;
    // The level must be taken before the status is written, or undo would bring back the new
    // status.
    snapshot_current_workset();
    model->set_status(record, status);
    // Rows were changed in place, so true is passed; replace_workset, which swaps the rows and
    // re-selects the first, passes false.
    refresh_view_state(true);
}

void MainWindow::mark_checked_status(Status status) {
    const ChannelList checked = model->checked_channels();
    if (checked.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    // One checked row with a different status is enough to go on, and the status is then written
    // to the whole checked set.
    if (all_have_status(checked, status))
        return;
    snapshot_current_workset();
    model->set_status(checked, status);
    refresh_view_state(true);
}

void MainWindow::mark_checked_working() {
    mark_checked_status(Status::Working);
}

// Sets the status of the given records and logs it under the label.
void MainWindow::mark_rows_status(const ChannelList& rows, Status status, const QString& label) {
    // The label does double duty: it completes this message and opens the log line below.
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"),
                             QStringLiteral("There are no rows available for %1.").arg(lower_text(label)));
        return;
    }
    model->set_status(rows, status);
    refresh_view_state(true);
    // Every text in one pass: a "%2" in a name stays as it is.
    append_task_log(QStringLiteral("%1 marked %2 rows as %3.")
                        .arg(label, QString::number(rows.size()), to_qstring(status_text(status))));
}

// ---- Removals ------------------------------------------------------------------------------

namespace {

// Snapshot, then the workset keeps what the rule keeps, even when that is everything; the log
// says how many rows went ("%1"), and how many dead rows stayed because their link worked lately.
void snapshot_and_keep(MainWindow& window, KeepRule rule, const QString& log_line) {
    // Counted before anything is replaced, since the model's list is shorter afterwards. With 500
    // rows before and 480 kept, the log line gets 20.
    const std::size_t before = window.model->channels().size();
    // The recent history is passed to rows_kept along with the rule, so the decision on a dead row
    // can take into account that its link worked lately.
    const RecentWork lately = window.history_holder.worked_lately();
    const ChannelList kept = rows_kept(window.model->channels(), rule, lately);
    // These two rules drop rows for being dead, so their log line alone may mention the rows
    // spared by the history.
    const bool removes_dead = rule == KeepRule::NotDead || rule == KeepRule::WorkingOnly;
    const QString line = log_line.arg(before - kept.size());
    const QString told = removes_dead ? window.with_kept_recent(line, kept) : line;
    // Checked rows are the user's own choice and go through keep_chosen_rows, as in
    // remove_current_row. The other rules take the snapshot, record a rule and swap the rows in
    // this function.
    if (rule == KeepRule::NotChecked) {
        // The rows the user chose: each recorded by its key.
        window.keep_chosen_rows(kept);
    } else {
        // Decided by a verdict: one rule of its kind, so that a channel that works again comes back.
        window.snapshot_current_workset();
        if (kept.size() != before)
            window.record_list_rule(RecipeAction::Kind::RemoveDeadAfterChecking);
        // Follows the recording: the snapshot holds the recipe without the new rule, so undo takes
        // back the rows and the rule together.
        window.replace_workset(kept);
        window.recipe_step_done();
    }
    window.append_task_log(told);
}

} // namespace

// The current row leaves the workset (one undo step, a log line).
void MainWindow::remove_current_row() {
    // The current row goes whether it is checked or not; the checks play no part here.
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // Position and name are read while the row still exists. The position is one of the view's
    // rows: with 10 shown, removing the last at position 9 leaves 9, and min(9, 8) makes position
    // 8 current.
    const int row = current_proxy_row();
    const QString name = to_qstring(record->text("name"));
    ChannelList kept;
    kept.reserve(model->channels().size());
    // Records are compared by address, so another row with exactly the same texts stays.
    for (const ChannelPtr& own : model->channels())
        if (own.get() != record)
            kept.push_back(own);
    keep_chosen_rows(kept);
    // The row that took its place is the current one, as in a list.
    if (proxy->rowCount() > 0)
        set_active_proxy_row(std::min(row, proxy->rowCount() - 1));
    append_task_log(QStringLiteral("Removed row %1.").arg(name));
}

void MainWindow::remove_dead_rows() {
    snapshot_and_keep(*this, KeepRule::NotDead, QStringLiteral("Removed %1 dead rows."));
}
void MainWindow::remove_bad_url_rows() {
    snapshot_and_keep(*this, KeepRule::NotBadUrl, QStringLiteral("Removed %1 Bad URL rows."));
}
void MainWindow::remove_checked_rows() {
    snapshot_and_keep(*this, KeepRule::NotChecked, QStringLiteral("Removed %1 checked rows."));
}
void MainWindow::keep_working_only() {
    snapshot_and_keep(*this, KeepRule::WorkingOnly,
                      QStringLiteral("Kept working rows only: removed %1 rows."));
}

// Compares sizes first: if as many rows are kept as there were, nothing was a duplicate, and the
// method ends without an undo step.
void MainWindow::remove_duplicates() {
    const ChannelList kept = dedupe_channels(model->channels());
    if (kept.size() == model->channels().size()) {
        dialogs->information(QStringLiteral("No Duplicates Removed"),
                             QStringLiteral("No duplicate rows were found."));
        return;
    }
    // Must be worked out before replace_workset, after which the model's size equals the kept size
    // and the difference would be zero.
    const std::size_t removed = model->channels().size() - kept.size();
    // The order matters: the undo level also carries the recorded recipe, so it has to be taken
    // before the new rule is added. Otherwise undo would bring back the duplicates but leave the
    // rule that removes them.
    snapshot_current_workset();
    record_list_rule(RecipeAction::Kind::RemoveDuplicates);
    replace_workset(kept);
    recipe_step_done();
    append_task_log(QStringLiteral("Removed %1 duplicate rows.").arg(removed));
}

void MainWindow::remove_missing_urls() {
    // No recent history is passed, because having a link does not depend on whether it worked.
    const ChannelList kept = rows_kept(model->channels(), KeepRule::HasUrl);
    if (kept.size() == model->channels().size()) {
        dialogs->information(QStringLiteral("No Missing URLs"),
                             QStringLiteral("Every row already has a URL."));
        return;
    }
    const std::size_t removed = model->channels().size() - kept.size();
    // These rows are removed through keep_chosen_rows, like rows picked by hand, and not through a
    // list rule as the duplicates are.
    keep_chosen_rows(kept);
    append_task_log(QStringLiteral("Removed %1 rows without a URL.").arg(removed));
}

// ---- Row editor and groups -----------------------------------------------------------------

void MainWindow::refresh_after_edit(const ChannelList& edited, const std::function<void(Channel&)>& write) {
    // Takes no undo level and records no edits. Callers snapshot and copy the old rows before this
    // call and pass both sides to record_edits after it.
    model->change_records(edited, WorksetChange::Texts, write);
    refresh_view_state(true);
}

// Row editor and groups.
void MainWindow::load_selected_into_editor() {
    const Channel* record = current_channel();
    if (!record)
        return;
    editor.fill_from(model->held(record), false);
}

// Works in three stages: pair each field's present value with the wanted one, put back the present
// value where the edit does not apply, and write just the fields that still differ. With no
// difference left it ends before the snapshot.
void MainWindow::apply_selected_edit() {
    Channel* record = current_channel();
    if (!record)
        return;
    // Name, group and link: a blank field keeps the row's value. Logo, tvg-id and tvg-name: a
    // field emptied on the row the editor was filled from removes that row's value. The link,
    // logo, tvg-id and tvg-name belong to that row: another row takes its name and group only.
    const bool loaded_here = editor.filled_from().get() == record;
    // Present is what the row holds and wanted is what the editor asks for. The attribute flag
    // sends the value through set_entry_attribute instead of the record's plain texts.
    struct Field {
        std::string key;
        std::string present;
        std::string wanted;
        bool attribute;
    };
    // The loop below relies on this order: name, group and url are 0 to 2, where a blank keeps the
    // value, and everything from url on belongs to the row the editor was filled from. A new field
    // must be placed with both limits in mind. Typed text is trimmed, so spaces alone count as
    // blank.
    std::vector<Field> fields = {
        {"name", record->text("name"), std::string(trim_text(text_of(name_edit))), false},
        {"group", record->text("group"), std::string(trim_text(text_of(group_edit))), false},
        {"url", record->text("url"), std::string(trim_text(text_of(url_edit))), false},
        {"logo", record->first_text("logo", "tvg-logo"), std::string(trim_text(text_of(logo_edit))), false},
        {"tvg-id", entry_attribute(*record, "tvg-id"), std::string(trim_text(text_of(tvg_id_edit))), true},
        {"tvg-name", entry_attribute(*record, "tvg-name"), std::string(trim_text(text_of(tvg_name_edit))),
         true},
    };
    bool changes = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field& field = fields[i];
        // With the editor filled from this row, a blank url (index 2) takes back its present
        // value, while a blank logo (index 3) stays blank and so counts as a removal. With the
        // editor filled from another row, both are reset to what this row has.
        if ((field.wanted.empty() && i < 3) || (i >= 2 && !loaded_here))
            field.wanted = field.present;
        changes = changes || field.wanted != field.present;
    }
    if (!changes)
        return;
    snapshot_current_workset();
    // Copied before the change, because record_edits below needs the old rows to set against the
    // new ones.
    const ChannelList before = rows_before_edit({model->held(record)});
    // Uses the name the row will have; when the name field was blank, that is its old name, put
    // back by the loop above.
    const QString log_line = QStringLiteral("Edited row %1.").arg(to_qstring(fields[0].wanted));
    // Statuses are announced along with texts because a changed link also resets the row's status.
    model->change_record(record, WorksetChange::Texts | WorksetChange::Statuses, [&fields](Channel& own) {
        for (const Field& field : fields) {
            if (field.wanted == field.present)
                continue;
            if (field.attribute) {
                set_entry_attribute(own, field.key, field.wanted);
            } else if (field.key == "logo") {
                // The logo is read from either of two keys, so the second must go in both cases;
                // left behind, it would bring the old logo back after the field was emptied.
                own.remove("tvg-logo");
                if (field.wanted.empty())
                    own.remove("logo");
                else
                    own.set_text("logo", field.wanted);
            } else {
                own.set_text(field.key, field.wanted);
                // A new link has not been verified: its old verdict and reason go.
                if (field.key == "url")
                    own.set_text("status", std::string(status_text(Status::Unverified)));
            }
        }
    });
    // The record is fetched again from the model, so the recipe gets the row as it stands after
    // the change.
    record_edits(before, {model->held(record)});
    // Applied: the fields show the row as it now is, and follow the current row again.
    editor.fill_from(model->held(record), true);
    refresh_view_state(true);
    append_task_log(log_line);
}

void MainWindow::apply_checked_edit() {
    const ChannelList checked = model->checked_channels();
    if (checked.empty())
        return;
    // The plan is made from the name and group fields alone. Link, logo and the two attributes are
    // never written to the checked rows here.
    std::vector<PlannedEdit> planned = plan_checked_edit(checked, to_std(editor.text_for_checked(name_edit)),
                                                         to_std(editor.text_for_checked(group_edit)));
    // An empty plan means no checked row would change, so no undo step is taken.
    if (planned.empty())
        return;
    snapshot_current_workset();
    // Built in the same order as the plan, because the writer below matches records to planned
    // texts by position alone.
    ChannelList edited;
    for (const PlannedEdit& edit : planned)
        edited.push_back(edit.record);
    const ChannelList before = rows_before_edit(edited);
    // The records are written in the order given, each with its own planned texts.
    auto edit = planned.begin();
    // The iterator is captured by reference and moves on by one per record, so the plan and the
    // edited list must stay equally long and in step: the third record written gets the third
    // plan.
    refresh_after_edit(edited, [&edit](Channel& record) {
        // The planned texts are moved into the record, so the plan must not be read for them
        // afterwards.
        record.set_text("name", std::move(edit->name));
        record.set_text("group", std::move(edit->group));
        ++edit;
    });
    record_edits(before, edited);
    append_task_log(QStringLiteral("Edited %1 checked rows.").arg(edited.size()));
}

// The group comes from the current row and goes to the checked rows. The current row need not be
// checked itself, and is then left as it is.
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
    // If every checked row is already in the group, the method ends before the snapshot and the
    // editor's field stays untouched.
    if (all_in_group(checked, group))
        return;
    snapshot_current_workset();
    // The editor shows the group that was applied, so the field agrees with the rows moved.
    group_edit->setText(to_qstring(group));
    const ChannelList before = rows_before_edit(checked);
    refresh_after_edit(checked, [&group](Channel& target) { target.set_text("group", group); });
    record_edits(before, checked);
    append_task_log(QStringLiteral("Moved %1 checked rows to group %2.")
                        .arg(QString::number(checked.size()), to_qstring(group)));
}

// The same move as apply_selected_group_to_checked, except that the target comes from the editor's
// group field, so no current row is needed.
void MainWindow::move_checked_to_editor_group() {
    const ChannelList checked = model->checked_channels();
    if (checked.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    const std::string group(trim_text(to_std(editor.text_for_checked(group_edit))));
    if (group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("Enter a target group in the editor first."));
        return;
    }
    if (all_in_group(checked, group))
        return;
    snapshot_current_workset();
    // The old rows have to be copied before the write, as record_edits works from both versions.
    const ChannelList before = rows_before_edit(checked);
    refresh_after_edit(checked, [&group](Channel& target) { target.set_text("group", group); });
    record_edits(before, checked);
    append_task_log(QStringLiteral("Moved %1 checked rows to group %2.")
                        .arg(QString::number(checked.size()), to_qstring(group)));
}

// Renames the group on all rows that are in it, whether they are checked, current or neither, and
// not just on the selected row.
void MainWindow::rename_selected_group() {
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // Kept as a copy of its own: the selected record is among those renamed, and the comparison
    // needs the old name until the last row is done.
    const std::string old_group = trimmed(record->text("group"));
    if (old_group.empty()) {
        dialogs->information(QStringLiteral("No Group"),
                             QStringLiteral("The selected row has no group value."));
        return;
    }
    // The new name is asked for here, never taken from a field the user may not see.
    std::size_t members = 0;
    // Counts the members so that the question can say how many rows the rename affects. Names are
    // compared trimmed, so " News " counts as "News".
    for (const ChannelPtr& row : model->channels())
        if (trim_text(channel_facts(*row).group()) == old_group)
            ++members;
    const std::optional<QString> answer =
        dialogs->text_input(QStringLiteral("Rename Group"),
                            QStringLiteral("New name for the group %1 (%2 rows):")
                                .arg(to_qstring(old_group), grouped_count(members)),
                            to_qstring(old_group));
    // No answer means the dialog was cancelled, which ends quietly; an answer that is empty after
    // trimming gets a message instead.
    if (!answer)
        return;
    const std::string new_group(trim_text(to_std(*answer)));
    if (new_group.empty()) {
        dialogs->information(QStringLiteral("No Group Name"), QStringLiteral("Enter a group name."));
        return;
    }
    // Compared after trimming, so adding spaces around the old name changes nothing and takes no
    // undo step.
    if (new_group == old_group)
        return;
    snapshot_current_workset();
    // One rule of the group: the rows a later download puts in it are renamed too.
    if (recipe_keys()) {
        // The rule pairs a matcher for the old group with an action that sets the new one. It is
        // recorded after the snapshot, so undo removes it together with the renaming.
        RecipeRule rule;
        RecipeMatcher matcher;
        matcher.kind = RecipeMatcher::Kind::Group;
        // The matcher stores the old name in lower case, while the new name below keeps the
        // spelling the user typed.
        matcher.group = lower_text(old_group);
        rule.matcher = std::move(matcher);
        rule.action.kind = RecipeAction::Kind::SetGroup;
        rule.action.value = new_group;
        record_recipe_rules({std::move(rule)});
    }
    // The current record is renamed too, so the test reads each record before it changes.
    int renamed = 0;
    // The writer is run over the whole workset, but it touches just the rows whose trimmed group
    // equals the old name.
    refresh_after_edit(model->channels(), [&old_group, &new_group, &renamed](Channel& target) {
        // Declared outside the comparison so that the buffer given to text_view outlives the view
        // being compared.
        std::string scratch;
        if (trim_text(target.text_view("group", scratch)) == old_group) {
            target.set_text("group", new_group);
            ++renamed;
        }
    });
    // Closes the step after the rows are changed, whether or not a rule was recorded above.
    recipe_step_done();
    append_task_log(QStringLiteral("Renamed group %1 to %2 on %3 rows.")
                        .arg(to_qstring(old_group), to_qstring(new_group), QString::number(renamed)));
}

} // namespace queldrax

namespace queldrax {

// ---- One-click fix -------------------------------------------------------------------------

void MainWindow::run_one_click_fix() {
    // The total before any step; the count of missing links below is taken from it.
    const std::size_t starting = model->channels().size();
    if (starting == 0) {
        dialogs->information(QStringLiteral("Nothing to Fix"), QStringLiteral("Load a playlist first."));
        return;
    }
    // Keeps the whole fix to a single undo level, whichever step is the first to change something.
    // At the end it also tells whether anything changed at all.
    bool snapshot_taken = false;
    MarkedChannels marked = mark_obvious_bad_urls(model->channels());
    if (marked.flagged > 0) {
        // The level is taken before the flagged records go into the model, so undo brings back the
        // old statuses as well as the removed rows.
        snapshot_current_workset();
        snapshot_taken = true;
        model->set_channels({}, std::move(marked.records));
    }
    // Read after the flagging, so that the next filter judges the rows by their new status. Each
    // stage works on what the one before left, so a row is counted once: 100 rows, 95 with links,
    // 80 alive and 78 unique give 5 missing, 15 bad and 2 duplicates.
    const ChannelList with_links = rows_kept(model->channels(), KeepRule::HasUrl);
    const std::size_t missing = starting - with_links.size();
    const RecentWork lately = history_holder.worked_lately();
    const ChannelList alive = rows_kept(with_links, KeepRule::NotDead, lately);
    const std::size_t bad = with_links.size() - alive.size();
    // Counted among the rows still kept, before duplicates go, so the number can include rows that
    // the next stage removes.
    const std::size_t kept_recent = count_kept_recent(alive, lately);
    const ChannelList unique = dedupe_channels(alive);
    const std::size_t duplicates = alive.size() - unique.size();
    // Needed when nothing was flagged but rows are about to go; if the flagging took a level
    // already, a second one would split the fix into two undo steps.
    if (!snapshot_taken && (missing > 0 || bad > 0 || duplicates > 0)) {
        snapshot_current_workset();
        snapshot_taken = true;
    }
    // Also entered when links were flagged and no row was dropped. A rule is recorded for dead
    // rows or duplicates only if that stage removed something.
    if (snapshot_taken) {
        if (bad > 0)
            record_list_rule(RecipeAction::Kind::RemoveDeadAfterChecking);
        if (duplicates > 0)
            record_list_rule(RecipeAction::Kind::RemoveDuplicates);
        replace_workset(unique);
        recipe_step_done();
    }
    // The order of the lines matters to the insert below: position 3 lies just after the bad and
    // dead rows, so the kept rows are told beside them. The remaining count is read from the model
    // after the replacement.
    QStringList summary = {
        QStringLiteral("Flagged bad URLs: %1").arg(marked.flagged),
        QStringLiteral("Removed missing URLs: %1").arg(missing),
        QStringLiteral("Removed bad/dead rows: %1").arg(bad),
        QStringLiteral("Removed duplicates: %1").arg(duplicates),
        QStringLiteral("Remaining rows: %1").arg(model->channels().size()),
    };
    // Said only when the history kept some: without it the summary is as it always was.
    if (kept_recent > 0)
        summary.insert(3, QStringLiteral("Kept dead rows that worked recently: %1").arg(kept_recent));
    // Logged in either case, so a run that found nothing leaves its counts in the log too.
    append_task_log(QStringLiteral("One Click Fix completed. ") + summary.join(QStringLiteral(" | ")));
    if (!snapshot_taken)
        dialogs->information(QStringLiteral("One Click Fix"),
                             QStringLiteral("No obvious issues were found.\n\n") +
                                 summary.join(QLatin1Char('\n')));
    else
        dialogs->information(QStringLiteral("One Click Fix Complete"), summary.join(QLatin1Char('\n')));
}

} // namespace queldrax
