// Session files: saving the workset or part of it, and loading it back.
#include "window/main_window.h"

#include "link_masking.h"

#include "load/playlist_loader.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>

namespace queldrax {

namespace {

// Writes rows of the workset to a JSON session file and reads such a file back into the window. A
// save goes through plan_session, which picks the rows for the chosen kind and may refuse before a
// file dialog opens. A load replaces the workset only after the file was read without error, and
// the same routine serves a session the user picks and the one recovered from the last close.
// current_path and the playlist header travel both ways: a save writes them, a load overwrites
// them.
const QString JSON_FILTER = QStringLiteral("JSON Files (*.json);;All Files (*.*)");

} // namespace

// Asks for the session file and writes the rows.
void MainWindow::save_session_rows(const SessionPlan& plan) {
    const QString path = dialogs->save_file(plan.title, proposed_path(plan.proposed), JSON_FILTER);
    if (path.isEmpty())
        return;
    // Every record is an object, so none is skipped; check flags are never written.
    if (refused(plan.refusal_after_dialog()))
        return;
    if (!write_output_file(path, [this, &plan](const ChunkSink& sink) {
            write_session(current_path, plan.rows, sink, model->playlist_header);
        }))
        return;
    append_task_log(
        QStringLiteral("%1 wrote %2 rows to %3.").arg(plan.title, QString::number(plan.rows.size()), path));
    statusBar()->showMessage(QStringLiteral("Session saved: %1").arg(path), 4000);
}

namespace {

// The refusal is checked before the dialog, so the user is not asked for a file name when the save
// cannot go ahead.
void save_planned(MainWindow& window, SessionKind kind) {
    const SessionPlan plan = plan_session(window.view_state(), kind);
    if (!window.refused(plan.refusal))
        window.save_session_rows(plan);
}

} // namespace

// Sessions.
void MainWindow::save_session() {
    save_planned(*this, SessionKind::All);
}
void MainWindow::save_checked_session() {
    save_planned(*this, SessionKind::Checked);
}
void MainWindow::save_working_session() {
    save_planned(*this, SessionKind::Working);
}
void MainWindow::save_visible_session() {
    save_planned(*this, SessionKind::Visible);
}

void MainWindow::load_session() {
    const QString path = dialogs->open_file(QStringLiteral("Load Session"), dialog_folder(), JSON_FILTER);
    if (!path.isEmpty())
        load_session_path(path);
}

// "Load Session" after its dialog.
void MainWindow::load_session_path(const QString& path) {
    load_session_file(path, false);
}

// Load Session's reading and showing; a recovered session logs its own line.
void MainWindow::load_session_file(const QString& path, bool recovered) {
    // On the loader's thread, as playlists are: a large session keeps the window painting.
    std::optional<PlaylistLoader::Outcome> read =
        read_playlists({path}, QStringLiteral("Session Load"), false, PlaylistLoader::Source::Session);
    if (!read)
        return; // the window is closing
    const PlaylistLoader::FileOutcome& file = read->files.front();
    if (!file.error.ok()) {
        dialogs->critical(QStringLiteral("Load Session Failed"), file.error.message);
        return;
    }
    // Only a session that could be read replaces the workset, and with it the undo step. It
    // holds a recipe's result already: nothing is applied again.
    stop_recording_for(read->source_path);
    snapshot_before_load();
    current_path = read->source_path;
    model->playlist_header = std::move(read->header);
    if (file.empty > 0)
        append_task_log(QStringLiteral("Skipped %1 empty row(s) during session load.").arg(file.empty));
    log_normalization(file.skipped, file.flagged, QStringLiteral("session load"));
    show_loaded_rows(
        {}, std::move(read->records),
        QStringLiteral("Filters were reset so the loaded session rows are visible."),
        QStringLiteral("Current File: %1").arg(masked_link(current_path.isEmpty() ? path : current_path)));
    if (recovered) {
        append_task_log(
            QStringLiteral("Recovered %1 rows from the last session.").arg(model->channels().size()));
        return;
    }
    append_task_log(
        QStringLiteral("Session loaded %1 rows from %2.").arg(model->channels().size()).arg(path));
    remember_recent(path);
    statusBar()->showMessage(QStringLiteral("Session loaded: %1").arg(path), 4000);
}

} // namespace queldrax
