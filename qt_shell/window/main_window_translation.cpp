// Translation of names and groups: the target, single rows at once, scopes as a background task,
// the chains that end in a package, and the saved originals (show, restore, report).
#include "window/main_window.h"

#include "command_plans.h"
#include "settings_table.h"
#include "translation_rules.h"

#include <QLabel>
#include <QProgressBar>
#include <QThreadPool>

#include <unordered_set>

namespace queldrax {

namespace {

// The group is trimmed before the test, so a group made only of blanks counts as no group.
bool has_group(const ChannelPtr& record) {
    return !trimmed(record->text("group")).empty();
}

// Keeps the order of the input and passes on the same record pointers. The result may be empty;
// start_translate_task and run_translation_chain both test for that.
ChannelList with_group(const ChannelList& rows) {
    ChannelList out;
    for (const ChannelPtr& record : rows)
        if (has_group(record))
            out.push_back(record);
    return out;
}

} // namespace

// ---- Target ---------------------------------------------------------------------------------

void MainWindow::set_translation_target() {
    // No value leaves the target as it was. An entry that is empty or blank still goes on, and
    // becomes "en" in set_translation_target_value.
    const std::optional<QString> entered = dialogs->text_input(
        QStringLiteral("Set Translate Target"), QStringLiteral("Target language code"), translation_target);
    if (entered)
        set_translation_target_value(*entered, QString());
}

void MainWindow::set_translation_target_value(const QString& target, const QString& label) {
    translate_run.set_target(target);
    const QString suffix = label.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(label);
    append_task_log(QStringLiteral("Translation target set to %1%2.").arg(translation_target, suffix));
}

void MainWindow::translate_to_english() {
    set_translation_target_value(QStringLiteral("en"), QStringLiteral("English"));
}
void MainWindow::translate_to_spanish() {
    set_translation_target_value(QStringLiteral("es"), QStringLiteral("Spanish"));
}
void MainWindow::translate_to_german() {
    set_translation_target_value(QStringLiteral("de"), QStringLiteral("German"));
}
void MainWindow::translate_to_french() {
    set_translation_target_value(QStringLiteral("fr"), QStringLiteral("French"));
}

// ---- Single rows ----------------------------------------------------------------------------

void MainWindow::translate_row_field(Channel& channel, const QString& field_name) {
    // Translates in the calling thread and returns once the result is written. It takes no
    // snapshot, tests no busy flag and refreshes nothing, so a caller that needs these must do
    // them itself.
    const std::string field = to_std(field_name);
    const QString source = to_qstring(channel.text(field)).trimmed();
    const QString translation = translate_text_value(source, translation_target, translation_options);
    write_translation(channel, field, to_std(source), to_std(translation));
}

void MainWindow::translate_selected_field(Channel* record, const QString& field_name) {
    if (refused(task_gate.may_start(TaskKind::RowTranslation)))
        return;
    if (const ChannelPtr held = model->held(record))
        translate_run.translate_one(held, field_name);
}

void MainWindow::apply_selected_translation(const RecordHandle& handle, const QString& field_name,
                                            const QString& source, const QString& translation,
                                            const QString& target) {
    // Matched by identity, and only while the row still holds the text that was translated.
    const ChannelPtr record = handle.lock();
    const std::string field = to_std(field_name);
    // Three cases drop the answer: the record is gone, it still exists but has no row in the
    // model, or its text was edited meanwhile. If "Noticias" was sent and the row now reads
    // "Noticias 24", the translation of the old text is not written.
    if (!record || model->row_of(record.get()) < 0 || to_qstring(record->text(field)).trimmed() != source)
        return;
    // An unchanged text alone is not enough to stop. With source and translation both "Sport 1"
    // and translated_name empty, the write goes ahead; once translated_name holds "Sport 1", the
    // same request ends here. An empty source with an empty translation and no stored one ends
    // here too.
    if (translation == source && to_qstring(record->text("translated_" + field)) == translation)
        return; // the row holds this translation already, or has nothing to translate
    // Taken after the early returns, so a dropped answer leaves no snapshot, and before the
    // change, so the snapshot holds the old text.
    snapshot_current_workset();
    model->change_record(record.get(), WorksetChange::Texts, [&](Channel& own) {
        write_translation(own, field, to_std(source), to_std(translation));
    });
    refresh_view_state(true);
    append_task_log(QStringLiteral("Translated selected %1 to %2.").arg(field_name, target));
}

void MainWindow::translate_selected_name() {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    translate_selected_field(record, QStringLiteral("name"));
}

// Unlike the name command, this shows no box of its own: selected_group handles the refusal and
// returns an empty text, which only has to end the command.
void MainWindow::translate_selected_group() {
    if (selected_group().isEmpty())
        return; // refused with its own box
    translate_selected_field(current_channel(), QStringLiteral("group"));
}

// ---- Scopes as a task -----------------------------------------------------------------------

void MainWindow::start_translate_task(const ChannelList& rows, const QString& field_name,
                                      const QString& scope_label, std::function<void()> followup) {
    // A refusal touches no other task's state: a running chain keeps its next step.
    if (refused(task_gate.may_start(TaskKind::Translation)))
        return;
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"),
                             QStringLiteral("There are no rows available to translate."));
        return;
    }
    if (translate_run.needs_snapshot())
        snapshot_current_workset();
    translate_run.start(rows, field_name, scope_label, std::move(followup));
}

void MainWindow::finish_translate_task(const std::shared_ptr<TranslateResults>& results,
                                       const QString& field_name, const QString& scope_label,
                                       const QString& target_lang) {
    translate_run.finish(results, field_name, scope_label, target_lang);
}

void MainWindow::handle_translate_failure(const QString& scope_label, const QString& message,
                                          const QString& stack_text) {
    translate_run.fail(scope_label, message, stack_text);
}

void MainWindow::translate_checked_names() {
    start_translate_task(model->checked_channels(), QStringLiteral("name"), QStringLiteral("Checked Names"));
}
void MainWindow::translate_visible_names() {
    start_translate_task(visible_channels(), QStringLiteral("name"), QStringLiteral("Visible Names"));
}
void MainWindow::translate_all_names() {
    start_translate_task(model->channels(), QStringLiteral("name"), QStringLiteral("All Names"));
}
void MainWindow::translate_checked_groups() {
    start_translate_task(with_group(model->checked_channels()), QStringLiteral("group"),
                         QStringLiteral("Checked Groups"));
}
void MainWindow::translate_visible_groups() {
    start_translate_task(with_group(visible_channels()), QStringLiteral("group"),
                         QStringLiteral("Visible Groups"));
}
void MainWindow::translate_all_groups() {
    start_translate_task(with_group(model->channels()), QStringLiteral("group"),
                         QStringLiteral("All Groups"));
}

// ---- Chains ---------------------------------------------------------------------------------

void MainWindow::run_translation_chain(bool visible, bool names, bool groups) {
    const ChannelList scope = visible ? visible_channels() : model->checked_channels();
    const ChannelList rows = names ? scope : with_group(scope);
    if (rows.empty()) {
        if (visible)
            dialogs->information(QStringLiteral("No Visible Rows"),
                                 names ? QStringLiteral("There are no visible rows to translate.")
                                       : QStringLiteral("There are no visible groups to translate."));
        else if (names)
            dialogs->information(QStringLiteral("No Checked Rows"),
                                 QStringLiteral("Check one or more rows first."));
        else
            dialogs->information(QStringLiteral("No Checked Groups"),
                                 QStringLiteral("There are no checked groups to translate."));
        return;
    }
    const QString prefix = visible ? QStringLiteral("Visible") : QStringLiteral("Checked");
    const std::function<void()> package = [this, visible] {
        if (visible)
            export_current_view_package();
        else
            export_checked_package();
    };
    // The group step collects its rows anew once the names are in.
    const std::function<void()> group_step = [this, visible, prefix, package] {
        const ChannelList group_rows = with_group(visible ? visible_channels() : model->checked_channels());
        if (group_rows.empty()) {
            package();
            return;
        }
        start_translate_task(group_rows, QStringLiteral("group"),
                             prefix + QStringLiteral(" Groups Then Package"), package);
    };
    if (names)
        start_translate_task(rows, QStringLiteral("name"), prefix + QStringLiteral(" Names Then Package"),
                             groups ? group_step : package);
    else
        start_translate_task(rows, QStringLiteral("group"), prefix + QStringLiteral(" Groups Then Package"),
                             package);
}

// The arguments here and in the five methods below are visible, names and groups, in that order.
void MainWindow::translate_visible_names_then_package() {
    run_translation_chain(true, true, false);
}
void MainWindow::translate_visible_groups_then_package() {
    run_translation_chain(true, false, true);
}
void MainWindow::translate_visible_all_then_package() {
    run_translation_chain(true, true, true);
}
void MainWindow::translate_checked_names_then_package() {
    run_translation_chain(false, true, false);
}
void MainWindow::translate_checked_groups_then_package() {
    run_translation_chain(false, false, true);
}
void MainWindow::translate_checked_all_then_package() {
    run_translation_chain(false, true, true);
}

// ---- Saved originals ------------------------------------------------------------------------

ChannelList MainWindow::translated_rows() const {
    // The namespace is spelled out because the plain name would find this member instead of the
    // free function.
    return queldrax::translated_rows(model->channels());
}

Json MainWindow::build_translation_report_payload() const {
    // Passes the target that is set now, even if the rows were translated under an earlier one.
    return queldrax::build_translation_report_payload(model->channels(), translation_target);
}

void MainWindow::show_translated_rows() {
    const ChannelList rows = translated_rows();
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Translated Rows"),
                             QStringLiteral("There are no translated rows to show."));
        return;
    }
    const QString all = QStringLiteral("All");
    set_filter_bar_quietly(QString(), all, all, all); // the adult filter stays as it is
    // The checks come from the predicate, while the list above serves the empty test and the
    // logged count. The two must select the same records for the number in the log to be right.
    model->set_checks(is_row_translated);
    refresh_view_state();
    update_stats();
    append_task_log(QStringLiteral("Showing translated rows: %1 marked.").arg(rows.size()));
}

// Shared end of the restore commands: one snapshot covers the whole batch, so all its rows go back
// together. The snapshot, the refresh and the log line do not depend on the number of rows, so
// tests with a message belong in the callers, before this call.
void MainWindow::restore_rows(const ChannelList& rows, const std::vector<std::string_view>& fields,
                              const QString& log_line) {
    snapshot_current_workset();
    model->change_records(rows, WorksetChange::Texts, [&fields](Channel& record) {
        for (std::string_view field : fields)
            restore_row_field(record, field);
    });
    refresh_view_state(true);
    append_task_log(log_line);
}

void MainWindow::restore_selected_field(std::string_view field) {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // Chooses only the wording; any field other than "name" gets the group texts. The field itself
    // is passed on unchanged.
    const bool name = field == "name";
    // Tested before restore_rows, so a row with nothing to restore gets a box and leaves no
    // snapshot.
    if (!has_saved_original(*record, field)) {
        dialogs->information(name ? QStringLiteral("No Original Name") : QStringLiteral("No Original Group"),
                             name ? QStringLiteral("The selected row has no saved original name.")
                                  : QStringLiteral("The selected row has no saved original group."));
        return;
    }
    ChannelList rows;
    if (ChannelPtr own = model->held(record))
        rows.push_back(std::move(own));
    restore_rows(rows, {field},
                 name ? QStringLiteral("Restored selected original name.")
                      : QStringLiteral("Restored selected original group."));
}

void MainWindow::restore_checked_field(std::string_view field) {
    const bool name = field == "name";
    ChannelList rows;
    // Checked rows without a saved original are left out. With ten rows checked and three
    // originals saved, three are restored and the log says 3; the box appears only when none has
    // one.
    for (const ChannelPtr& record : model->checked_channels())
        if (has_saved_original(*record, field))
            rows.push_back(record);
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             name ? QStringLiteral("No checked rows have saved original names.")
                                  : QStringLiteral("No checked rows have saved original groups."));
        return;
    }
    restore_rows(rows, {field},
                 QStringLiteral("Restored original %1 for %2 checked row(s).")
                     .arg(name ? QStringLiteral("names") : QStringLiteral("groups"))
                     .arg(rows.size()));
}

void MainWindow::restore_selected_name() {
    restore_selected_field("name");
}
void MainWindow::restore_checked_names() {
    restore_checked_field("name");
}
void MainWindow::restore_selected_group() {
    restore_selected_field("group");
}
void MainWindow::restore_checked_groups() {
    restore_checked_field("group");
}

void MainWindow::restore_all_translations() {
    const ChannelList rows = translated_rows();
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Translations"),
                             QStringLiteral("There are no translated rows to restore."));
        return;
    }
    // Both fields are requested for each row, without the has_saved_original test of the
    // single-field commands. What happens to a field that has no saved original is left to
    // restore_row_field.
    restore_rows(rows, {"name", "group"},
                 QStringLiteral("Restored original translated fields for %1 row(s).").arg(rows.size()));
}

void MainWindow::export_translation_report() {
    run_report_plan(plan_report(view_state(), ReportKind::Translation));
}

} // namespace queldrax
