// Row files, playlists, reports, packages and the bad-URL quarantine.
#include "window/main_window.h"

#include "command_plans.h"
#include "duplicate_analysis.h"
#include "io/file_writer.h"
#include "io/json_writer.h"
#include "io/playlist_writer.h"
#include "workset_views.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace queldrax {

namespace {

// Qt splits this text at the double semicolons into separate filter entries, each with its
// patterns in parentheses. The constant serves row files, reports and the quarantine file alike,
// so a change here shows in all of those dialogs.
const QString JSON_FILTER = QStringLiteral("JSON Files (*.json);;All Files (*.*)");
// The M3U8 entry comes first to agree with the proposed playlist names, which end in .m3u8.
const QString PLAYLIST_FILTER =
    QStringLiteral("M3U8 Playlist (*.m3u8);;M3U Playlist (*.m3u);;All Files (*.*)");

// Converts to a standard string and back so that the program's own lower_text does the work
// instead of QString::toLower. It lets one label serve as a dialog title and inside a sentence:
// "Visible Rows" gives "There are no visible rows to export."
QString lowered(const QString& text) {
    return to_qstring(lower_text(to_std(text)));
}

// For display only. absoluteFilePath needs no existing file, so this also works for a path that is
// still to be written, and toNativeSeparators turns slashes into backslashes on Windows and
// changes nothing elsewhere. Path comparisons below use absoluteFilePath directly.
QString native_path(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

Refusal nothing_to_export(const QString& text) {
    return {QStringLiteral("Nothing to Export"), text};
}

} // namespace

// ---- State, writing and builders -------------------------------------------------------------

ViewState MainWindow::view_state() const {
    // Collects in one value what the plan functions need to know, so that they work from their
    // argument and do not reach into the window. The export commands call this anew each time they
    // run, so a plan reflects the rows, filters and selection at the moment the command was
    // started.
    ViewState view;
    view.workset = model->channels();
    view.visible = visible_channels();
    view.current = current_channel();
    view.current_path = current_path;
    view.header = model->playlist_header;
    view.filters = grid_view.bar().texts;
    view.translation_target = translation_target;
    view.worked_lately = history_holder.worked_lately();
    return view;
}

// Adds a clause on the rows that count as kept because they worked lately, and leaves the line as
// it is when there are none. Otherwise the closing full stop is cut, the clause follows after a
// semicolon and a new full stop ends the line: "Wrote 5 rows." becomes "Wrote 5 rows; ...". A line
// without a full stop is not shortened.
QString MainWindow::with_kept_recent(const QString& line, const ChannelList& rows) const {
    const std::size_t kept = count_kept_recent(rows, history_holder.worked_lately());
    if (kept == 0)
        return line;
    return (line.endsWith(QLatin1Char('.')) ? line.chopped(1) : line) + QStringLiteral("; ") +
           kept_recent_text(kept, history_holder.keep_days()) + QLatin1Char('.');
}

// The lambda captures the view, not a copy of the text, so the caller's buffer has to live until
// this call returns. A temporary such as the result of to_json_text does, since it lasts until the
// end of the full expression that contains the call.
bool MainWindow::write_output_file(const QString& path, std::string_view bytes) {
    return write_output_file(path, [bytes](const ChunkSink& sink) { sink(bytes); });
}

// The one place where a failed write is reported: the error goes to the task log and into a
// warning box. Callers therefore just return on false, and a message of their own would tell the
// user twice. On success nothing is shown here, so the log line and any completion box are up to
// the caller.
bool MainWindow::write_output_file(const QString& path,
                                   const std::function<void(const ChunkSink&)>& produce) {
    const WriteResult written = write_file_atomically(path, produce);
    if (written.ok())
        return true;
    append_task_log(written.error);
    dialogs->warning(QStringLiteral("Write Failed"), written.error);
    return false;
}

// Shows the box when there is one; gives whether the command must stop.
bool MainWindow::refused(const std::optional<Refusal>& refusal) {
    if (refusal)
        dialogs->information(refusal->title, refusal->text);
    return refusal.has_value();
}

// A file name in the folder the dialogs start in, as the save dialogs propose it.
QString MainWindow::proposed_path(const QString& file_name) const {
    // Only joins the folder and the name, and creates nothing. QDir::filePath returns an absolute
    // name unchanged, so callers should pass a bare file name if the dialog is to start in the
    // usual folder.
    return QDir(dialog_folder()).filePath(file_name);
}

// Rows and documents of the exports.
ChannelList MainWindow::build_ready_rows() {
    // The qualification is needed: inside the class the plain name finds this member first and
    // lookup stops there, so the free function would not be considered. The same holds for
    // build_ready_report_payload below.
    return queldrax::build_ready_rows(model->channels(), history_holder.worked_lately());
}

Json MainWindow::build_ready_report_payload() const {
    return queldrax::build_ready_report_payload(view_state());
}

// ---- Row files -------------------------------------------------------------------------------

void MainWindow::export_rows(const ChannelList& rows, const QString& label) {
    // Tested before the dialog opens, so the user is not asked for a path when there is nothing to
    // write. Callers may pass an empty list and leave the message to this function.
    if (rows.empty()) {
        dialogs->information(QStringLiteral("Nothing to Export"),
                             QStringLiteral("There are no %1 to export.").arg(lowered(label)));
        return;
    }
    const QString path = dialogs->save_file(QStringLiteral("Export %1").arg(label),
                                            proposed_path(row_file_name(label)), JSON_FILTER);
    // An empty path means that the dialog was cancelled. As in the other exports, the command then
    // ends without a message or a log line.
    if (path.isEmpty())
        return;
    // The records are written without their check flags; every record is an object, so none is
    // ever skipped as invalid.
    if (!write_output_file(path, [&rows](const ChunkSink& sink) { write_row_file(rows, sink); }))
        return;
    dialogs->information(QStringLiteral("Export Complete"),
                         QStringLiteral("Exported %1 rows.").arg(rows.size()));
}

// Writes the row file and, for playable rows, the playlist into a folder the user picks.
void MainWindow::export_rows_to_folder(const ChannelList& rows, const QString& label,
                                       const QString& base_stem, bool ready) {
    if (rows.empty()) {
        dialogs->information(QStringLiteral("Nothing to Export"),
                             QStringLiteral("There are no %1 to export.").arg(lowered(label)));
        return;
    }
    const QString folder =
        dialogs->existing_directory(QStringLiteral("Export %1 Folder").arg(label), dialog_folder());
    if (folder.isEmpty())
        return;
    // Worked out before anything is written, because it decides whether there will be a playlist
    // at all and later supplies the numbers for the log line.
    const PlaylistRows share = playlist_rows(rows, true);
    QStringList written;
    const QString row_name = base_stem + QStringLiteral(".json");
    // The row file comes first and a failure ends the export before the playlist is tried. If only
    // the playlist fails, the row file stays in the folder, but neither the log line nor the
    // completion box appears.
    if (!write_output_file(QDir(folder).filePath(row_name),
                           [&rows](const ChunkSink& sink) { write_row_file(rows, sink); }))
        return;
    written << row_name;
    // Rows can all be missing from the playlist share. Then no playlist is written, and the list
    // of written names holds the row file alone.
    if (!share.rows.empty()) {
        const QString playlist_name = base_stem + QStringLiteral(".m3u8");
        if (!write_output_file(QDir(folder).filePath(playlist_name), [this, &share](const ChunkSink& sink) {
                write_channels_m3u(share.rows, model->playlist_header, sink);
            }))
            return;
        written << playlist_name;
    }
    const QString shown = QDir::toNativeSeparators(folder);
    // All four texts go into a single arg call, which fills the places in one pass. With chained
    // calls, a "%1" inside the label or the folder name would be taken for a place to fill by the
    // next call.
    QString line = QStringLiteral("%1 folder export wrote %2 row(s) to %3 (%4).")
                       .arg(label, QString::number(rows.size()), shown, written.join(QStringLiteral(", ")));
    // The row file holds every row; the playlist says what it left out.
    if (!share.rows.empty() && share.rows.size() < rows.size())
        line = line.chopped(1) + QStringLiteral("; the playlist holds %1 of them: %2.")
                                     .arg(QString::number(share.rows.size()), left_out_text(share));
    // Both additions work by cutting the last full stop and appending, so they can follow one
    // another. With 10 rows of which 7 are in the playlist, the line first gains "; the playlist
    // holds 7 of them: ...", and for ready rows the clause on kept rows comes after that. With all
    // 10 in the playlist the first addition is left out.
    append_task_log(ready ? with_kept_recent(line, rows) : line);
    dialogs->information(QStringLiteral("Export Complete"),
                         QStringLiteral("Exported %1 rows to %2.").arg(rows.size()).arg(shown));
}

// Row files and playlists.
void MainWindow::export_visible() {
    export_rows(visible_channels(), QStringLiteral("Visible Rows"));
}

void MainWindow::export_checked() {
    export_rows(model->checked_channels(), QStringLiteral("Checked Rows"));
}

void MainWindow::export_bad_url_rows() {
    export_rows(bad_url_rows(model->channels()), QStringLiteral("Bad URL Rows"));
}

void MainWindow::export_duplicate_rows() {
    const ChannelList rows = duplicate_rows();
    // export_rows would also stop on an empty list, but with its general message. Testing here
    // gives the duplicates their own title and text.
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Duplicates"),
                             QStringLiteral("No duplicate rows were found."));
        return;
    }
    export_rows(rows, QStringLiteral("Duplicate Rows"));
}

void MainWindow::export_current_row() {
    Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // The selection is a bare pointer, while export_rows takes a list of ChannelPtr, so the loop
    // looks up the model's own entry for that record. It compares addresses, not contents, so of
    // two rows with equal fields the selected one is exported. If no entry matches, nothing is
    // exported.
    for (const ChannelPtr& own : model->channels())
        if (own.get() == record) {
            export_rows({own}, QStringLiteral("Selected Row"));
            return;
        }
}

void MainWindow::export_focus_row_file(FocusKind kind) {
    const FocusRows slice = focus_rows_of_current(kind);
    // An empty key means there is no group, domain, name or extension to work on, and the command
    // ends with no message from here. A key with an empty row list still goes on to export_rows,
    // which reports it.
    if (slice.key.isEmpty())
        return;
    export_rows(slice.rows, focus_row_file_label(kind, slice.key));
}

void MainWindow::export_selected_group_rows() {
    export_focus_row_file(FocusKind::Group);
}
void MainWindow::export_selected_domain_rows() {
    export_focus_row_file(FocusKind::Domain);
}
void MainWindow::export_selected_name_rows() {
    export_focus_row_file(FocusKind::Name);
}
void MainWindow::export_selected_extension_rows() {
    export_focus_row_file(FocusKind::Extension);
}

void MainWindow::export_visible_folder() {
    // The stem has no suffix, because export_rows_to_folder makes both names from it:
    // queldrax_visible_rows.json and, if there are playable rows, queldrax_visible_rows.m3u8.
    export_rows_to_folder(visible_channels(), QStringLiteral("Visible Rows"),
                          QStringLiteral("queldrax_visible_rows"));
}

void MainWindow::export_checked_folder() {
    export_rows_to_folder(model->checked_channels(), QStringLiteral("Checked Rows"),
                          QStringLiteral("queldrax_checked_rows"));
}

void MainWindow::export_ready_folder() {
    // The final true marks the rows as ready rows, which makes the log line mention those kept
    // because they worked lately. The visible and checked exports leave it out.
    export_rows_to_folder(build_ready_rows(), QStringLiteral("Ready Rows"),
                          QStringLiteral("queldrax_ready_rows"), true);
}

// ---- Playlists -------------------------------------------------------------------------------

bool MainWindow::export_playlist(const PlaylistRows& share, const PlaylistExport& texts) {
    // The result is true only when a playlist was written and logged. No rows, a cancelled dialog
    // and a failed write all give false, and the first and last of these have already been
    // reported by then.
    if (share.rows.empty()) {
        dialogs->information(texts.empty.title, texts.empty.text);
        return false;
    }
    const QString path = dialogs->save_file(texts.title, proposed_path(texts.proposed), PLAYLIST_FILTER);
    if (path.isEmpty())
        return false;
    if (!write_output_file(path, [this, &share](const ChunkSink& sink) {
            write_channels_m3u(share.rows, model->playlist_header, sink);
        }))
        return false;
    // Ready exports build their own line and ignore success_line, so export_ready_m3u can leave
    // that field empty. For the others the count is filled in first and the path last, so a "%1"
    // in the path is not replaced by a later call.
    append_task_log(texts.ready ? with_kept_recent(ready_export_line(share.rows, path), share.rows)
                                : with_left_out(texts.success_line.arg(share.rows.size()).arg(path), share));
    return true;
}

// Adult rows of the workset that Hide Adult keeps out of the visible rows.
std::size_t MainWindow::hidden_adult_rows() const {
    // Counts every adult row of the workset, whatever the other filters do: with 40 adult rows and
    // the grid narrowed to one group, the result is still 40. With Hide Adult off it is 0, since
    // the filter then holds none back.
    return proxy->filter().hide_adult() ? static_cast<std::size_t>(model->tally().adult) : 0;
}

void MainWindow::export_visible_m3u() {
    // Passes false where the checked and focus playlists pass true, and its empty text accordingly
    // says nothing of valid external URLs. The flag and the text should be changed together.
    PlaylistRows share = playlist_rows(visible_channels(), false);
    share.hidden_adult = hidden_adult_rows();
    const PlaylistExport texts{nothing_to_export(QStringLiteral("No visible rows to export.")),
                               QStringLiteral("Export Visible M3U"), QStringLiteral("queldrax_visible.m3u8"),
                               QStringLiteral("Visible M3U export wrote %1 rows to %2.")};
    // Among the playlist commands only this one adds a completion box, so only here is the result
    // used. The others leave the success to the task log.
    if (export_playlist(share, texts))
        dialogs->information(
            QStringLiteral("Export Complete"),
            with_left_out(QStringLiteral("Exported %1 visible rows.").arg(share.rows.size()), share));
}

void MainWindow::export_checked_m3u() {
    export_playlist(playlist_rows(model->checked_channels(), true),
                    {nothing_to_export(QStringLiteral(
                         "No checked rows with valid external URLs are available for M3U export.")),
                     QStringLiteral("Export Checked M3U"), QStringLiteral("queldrax_checked.m3u8"),
                     QStringLiteral("Checked M3U export wrote %1 rows to %2.")});
}

void MainWindow::export_ready_m3u() {
    PlaylistRows share;
    // The ready rows are taken as they are, without a pass through playlist_rows, so the share
    // carries no counts of rows left out. That fits the ready branch of export_playlist, which
    // does not ask for them.
    share.rows = build_ready_rows();
    export_playlist(
        share, {{QStringLiteral("Nothing Ready to Export"),
                 QStringLiteral("No working rows with valid external URLs are available for ready export.")},
                QStringLiteral("Ready Export M3U"),
                QStringLiteral("queldrax_ready_export.m3u8"),
                {},
                true});
}

void MainWindow::export_focus_playlist(FocusKind kind) {
    const FocusRows slice = focus_rows_of_current(kind);
    if (slice.key.isEmpty())
        return;
    // The three tables are indexed by the numeric value of the kind, so their order must be that
    // of Group, Domain and Name in FocusKind, starting at 0. They have no entry for Extension, and
    // the callers below pass only the three kinds covered. A new kind needs an entry in each table
    // before it is passed here.
    static const QString nouns[] = {QStringLiteral("group"), QStringLiteral("domain"),
                                    QStringLiteral("name")};
    static const QString empty_texts[] = {
        QStringLiteral("No rows in the selected group have valid external URLs for M3U export."),
        QStringLiteral("No rows in the selected domain have valid external URLs for M3U export."),
        QStringLiteral("No rows with the selected name have valid external URLs for M3U export.")};
    static const QString titles[] = {QStringLiteral("Export Selected Group M3U"),
                                     QStringLiteral("Export Selected Domain M3U"),
                                     QStringLiteral("Export Selected Name M3U")};
    const auto at = static_cast<std::size_t>(kind);
    // The success line is filled in two stages. This arg call puts the noun in and writes "%1" and
    // "%2" back as text, giving "Selected group M3U export wrote %1 rows to %2.", and
    // export_playlist later fills in the count and the path. The three values must stay in one
    // call, because a chained call would fill the places just put back.
    export_playlist(playlist_rows(slice.rows, true),
                    {nothing_to_export(empty_texts[at]), titles[at], focus_playlist_name(kind, slice.key),
                     QStringLiteral("Selected %1 M3U export wrote %2 rows to %3.")
                         .arg(nouns[at], QStringLiteral("%1"), QStringLiteral("%2"))});
}

void MainWindow::export_selected_group_m3u() {
    export_focus_playlist(FocusKind::Group);
}
void MainWindow::export_selected_domain_m3u() {
    export_focus_playlist(FocusKind::Domain);
}
void MainWindow::export_selected_name_m3u() {
    export_focus_playlist(FocusKind::Name);
}

// ---- Reports ---------------------------------------------------------------------------------

void MainWindow::run_report_plan(const ReportPlan& plan) {
    // The refusal is tested before any other field of the plan is used, so a refused plan opens no
    // dialog. The reports end with a log line and no completion box.
    if (refused(plan.refusal))
        return;
    const QString path = dialogs->save_file(plan.title, proposed_path(plan.proposed), JSON_FILTER);
    if (path.isEmpty())
        return;
    if (!write_output_file(path, to_json_text(plan.document)))
        return;
    append_task_log(QStringLiteral("%1 wrote summary data to %2.").arg(plan.log_name, path));
}

// Reports.
void MainWindow::export_checked_report() {
    // Each report command differs only in the kind it asks for. The plan brings the title, the
    // proposed name and the document, and run_report_plan does the asking, writing and logging.
    run_report_plan(plan_report(view_state(), ReportKind::Checked));
}
void MainWindow::export_source_quality_report() {
    run_report_plan(plan_report(view_state(), ReportKind::SourceQuality));
}
void MainWindow::export_focus_snapshot() {
    run_report_plan(plan_report(view_state(), ReportKind::FocusSnapshot));
}
void MainWindow::export_current_view_audit() {
    run_report_plan(plan_report(view_state(), ReportKind::CurrentViewAudit));
}
void MainWindow::export_domain_report() {
    run_report_plan(plan_report(view_state(), ReportKind::Domain));
}
void MainWindow::export_ready_report() {
    run_report_plan(plan_report(view_state(), ReportKind::Ready));
}

// Per link its summary, per run its counts, from the history file.
void MainWindow::export_history_report() {
    Json document;
    // Read once and captured by value, so the whole report is worked out against a single moment.
    const qint64 now = history_holder.clock();
    // The document is filled inside the callback and stays null when the store is not readable,
    // which the test below relies on to tell that case from a finished report.
    const bool read = history_holder.read([&document, now](HistoryStore& store) {
        if (store.readable())
            document = history_report(store, now);
    });
    // Three cases share one message: the history could not be read, the store was not readable, or
    // it holds no links. The order of the tests matters, because link_count may be looked up only
    // once the document is known not to be null.
    if (!read || document.is_null() || document["link_count"].get<std::size_t>() == 0) {
        dialogs->information(
            QStringLiteral("No History"),
            QStringLiteral("No checks are recorded in %1 yet.").arg(history_holder.file_path()));
        return;
    }
    const QString path =
        dialogs->save_file(QStringLiteral("History Report"),
                           proposed_path(QStringLiteral("queldrax_history_report.json")), JSON_FILTER);
    if (path.isEmpty())
        return;
    if (!write_output_file(path, to_json_text(document)))
        return;
    append_task_log(QStringLiteral("History Report wrote %1 links and %2 runs to %3.")
                        .arg(document["link_count"].get<std::size_t>())
                        .arg(document["run_count"].get<std::size_t>())
                        .arg(path));
}

void MainWindow::export_scheme_report(const QString& scheme) {
    run_report_plan(plan_report(view_state(), scheme_report_kind(scheme)));
}

// ---- Packages --------------------------------------------------------------------------------

void MainWindow::run_package_plan(const PackagePlan& plan) {
    // Runs each kind of package through the same steps: refusal, base path, list of files,
    // question about existing files, writing, log. No file is written before the question is
    // settled, so a cancel up to that point leaves the folder as it was.
    if (refused(plan.refusal))
        return;
    const QString base =
        dialogs->save_file(plan.title, proposed_path(plan.proposed), QStringLiteral("All Files (*.*)"));
    if (base.isEmpty())
        return;
    // The chosen path serves as a base: the folder and the stem of the file names are both derived
    // from it, so the files of one package stand together and share a stem. The list of files can
    // be made only now, since plan.files needs the stem.
    const QDir folder(package_folder(base));
    std::vector<PlannedFile> files = plan.files(package_stem(base));
    // With a guide loaded, the package carries the guide of its rows.
    const std::shared_ptr<const Guide> held = guide;
    // held is a second shared pointer to the guide, so the same guide is counted here and written
    // below even if the window's own pointer is replaced while a dialog is open. It is tested for
    // null before it is dereferenced. A guide with no channel for these rows adds no file.
    const bool with_guide = held && guide_channels_for_rows(*held, plan.rows) > 0;
    // Must stay the last entry. The log line for the guide takes written.last(), and the focus and
    // ready lines take entries 0 and 1 as the rows and the report, which a guide further up would
    // shift.
    if (with_guide)
        files.push_back(produced_file(
            package_stem(base) + QStringLiteral("_guide.xml"),
            [held, rows = plan.rows](const ChunkSink& sink) { write_guide_for_rows(*held, rows, sink); }));
    // The dialog asked about the base path alone: the package's other files that exist are
    // named before anything is replaced.
    QStringList existing;
    // The guide is already in the list, so it is checked as well. The base path itself is left out
    // because the save dialog has asked about it, and both sides are compared in absolute form so
    // that two spellings of the same path, one relative and one absolute, still match.
    for (const PlannedFile& file : files) {
        const QFileInfo target(folder.filePath(file.name));
        if (target.exists() && target.absoluteFilePath() != QFileInfo(base).absoluteFilePath())
            existing << native_path(target.filePath());
    }
    // One question covers all the files found. No is the default, and any answer other than Yes
    // ends the command with nothing replaced.
    if (!existing.isEmpty() &&
        dialogs->question(QStringLiteral("Replace Files"),
                          QStringLiteral("These files exist and will be replaced: %1")
                              .arg(existing.join(QStringLiteral(", "))),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QStringList written;
    // Files are written in the order of the plan, and that order carries over to the list of
    // written paths. The first failure ends the command: files written before it remain, and no
    // log line claims a finished package.
    for (const PlannedFile& file : files) {
        const QString path = folder.filePath(file.name);
        if (!write_output_file(path, [&file](const ChunkSink& sink) { file.write_to(sink); }))
            return;
        written << native_path(path);
    }
    if (with_guide)
        append_task_log(
            QStringLiteral("%1 wrote the guide of its rows to %2.").arg(plan.title, written.last()));
    // Focus and ready packages return after a line of their own, and only the visible workset goes
    // on to the general line below. Leaving out a default lets compilers that check enum switches
    // warn when a new shape is added. value() gives an empty text for a missing entry, where at()
    // would require it to exist.
    switch (plan.shape) {
    case PackageShape::Focus:
        append_task_log(with_left_out(
            QStringLiteral("%1 wrote %2 rows to %3 and report data to %4.")
                .arg(plan.title, QString::number(plan.count), written.value(0), written.value(1)),
            plan.left_out));
        return;
    case PackageShape::Ready:
        // The count fills %1 first, then the two paths go in together at %2 and %3, so a "%3"
        // inside the first path is not taken for a place to fill.
        append_task_log(
            with_kept_recent(QStringLiteral("Ready package wrote %1 rows to %2 and report data to %3.")
                                 .arg(plan.count)
                                 .arg(written.value(0), written.value(1)),
                             plan.rows));
        return;
    case PackageShape::VisibleWorkset:
        break;
    }
    // Lists each file of the package by its full path, the guide included if there is one.
    append_task_log(QStringLiteral("%1 wrote: %2.").arg(plan.title, written.join(QStringLiteral(", "))));
}

// The package engines.
void MainWindow::export_focus_package(const ChannelList& rows, const QString& label,
                                      const QString& dialog_title) {
    // Takes the rows from the caller instead of a view_state(), so the caller decides what goes
    // into the package. An empty list is also passed on, which leaves any refusal to the plan.
    run_package_plan(plan_focus_package(rows, label, dialog_title, model->playlist_header));
}

// Packages and the bad-URL quarantine.
void MainWindow::export_checked_package() {
    run_package_plan(plan_package(view_state(), PackageKind::Checked));
}

void MainWindow::export_scheme_package(const QString& scheme) {
    run_package_plan(plan_package(view_state(), scheme_package_kind(scheme)));
}

void MainWindow::export_selected_group_package() {
    run_package_plan(plan_package(view_state(), PackageKind::SelectedGroup));
}
void MainWindow::export_selected_domain_package() {
    run_package_plan(plan_package(view_state(), PackageKind::SelectedDomain));
}
void MainWindow::export_selected_name_package() {
    run_package_plan(plan_package(view_state(), PackageKind::SelectedName));
}
void MainWindow::export_selected_extension_package() {
    run_package_plan(plan_package(view_state(), PackageKind::SelectedExtension));
}
void MainWindow::export_cleanup_snapshot_package() {
    run_package_plan(plan_package(view_state(), PackageKind::CleanupSnapshot));
}
void MainWindow::export_current_view_package() {
    run_package_plan(plan_package(view_state(), PackageKind::CurrentView));
}
void MainWindow::export_quarantine_then_package() {
    // Only writes files: run_package_plan does not change the workset. Removing the bad rows from
    // the grid is done by quarantine_bad_url_rows below.
    run_package_plan(plan_package(view_state(), PackageKind::QuarantineThen));
}
void MainWindow::export_ready_package() {
    run_package_plan(plan_package(view_state(), PackageKind::Ready));
}

void MainWindow::quarantine_bad_url_rows() {
    // The plan splits the rows into bad and kept before the dialog opens, and both the file and
    // the new workset come from this one split, so the rows written are the ones left out of the
    // workset.
    const QuarantinePlan plan = plan_bad_url_quarantine(view_state());
    if (refused(plan.refusal))
        return;
    const QString path = dialogs->save_file(plan.title, proposed_path(plan.proposed), JSON_FILTER);
    if (path.isEmpty())
        return;
    // The rows leave the workset only once their file is safely written.
    if (!write_output_file(path, [&plan](const ChunkSink& sink) { write_row_file(plan.rows.bad, sink); }))
        return;
    // The snapshot has to come before the replacement, since afterwards the current workset is
    // already the reduced one. The statistics follow last so that they count the rows that remain.
    snapshot_current_workset();
    replace_workset(plan.rows.kept);
    update_stats();
    append_task_log(QStringLiteral("Quarantined %1 bad URL rows to %2.").arg(plan.rows.bad.size()).arg(path));
}

} // namespace queldrax
