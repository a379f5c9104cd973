// Session files: saving the workset or part of it, and loading it back.
#include "main_window.h"

#include "playlist_reader.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>

namespace queldrax {

namespace {

const QString JSON_FILTER = QStringLiteral("JSON Files (*.json);;All Files (*.*)");

} // namespace

void MainWindow::save_session_rows(const SessionPlan& plan) {
    const QString path = dialogs->save_file(plan.title, proposed_path(plan.proposed), JSON_FILTER);
    if (path.isEmpty())
        return;
    // Every record is an object, so none is skipped; check flags are never written.
    if (refused(plan.refusal_after_dialog()))
        return;
    if (!write_output_file(
            path, [this, &plan](const ChunkSink& sink) {
                write_session(current_path, plan.rows, sink, model->playlist_header);
            }))
        return;
    append_task_log(
        QStringLiteral("%1 wrote %2 rows to %3.").arg(plan.title).arg(plan.rows.size()).arg(path));
    statusBar()->showMessage(QStringLiteral("Session saved: %1").arg(path), 4000);
}

namespace {

void save_planned(MainWindow& window, SessionKind kind) {
    const SessionPlan plan = plan_session(window.view_state(), kind);
    if (!window.refused(plan.refusal))
        window.save_session_rows(plan);
}

} // namespace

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
    const QString path = dialogs->open_file(QStringLiteral("Load Session"), QDir::currentPath(), JSON_FILTER);
    if (!path.isEmpty())
        load_session_path(path);
}

void MainWindow::load_session_path(const QString& path) {
    load_session_file(path, false);
}

void MainWindow::load_session_file(const QString& path, bool recovered) {
    // Here bytes that are not UTF-8 are an error, not dropped.
    JsonDocument document = read_json_document(path, Utf8Errors::Refuse);
    if (!document.ok()) {
        dialogs->critical(QStringLiteral("Load Session Failed"), document.error);
        return;
    }
    UnpackedSession unpacked = unpack_session_payload(std::move(document.value));
    document.value = Json();
    if (!unpacked.ok()) {
        dialogs->critical(QStringLiteral("Load Session Failed"), unpacked.error);
        return;
    }
    current_path = unpacked.source_path;
    model->playlist_header = std::move(unpacked.header);
    ChannelList records = normalize_loaded_channels(std::move(unpacked.rows), QStringLiteral("session load"));
    show_loaded_rows({}, std::move(records),
                     QStringLiteral("Filters were reset so the loaded session rows are visible."),
                     QStringLiteral("Current File: %1").arg(current_path.isEmpty() ? path : current_path));
    if (recovered) {
        append_task_log(
            QStringLiteral("Recovered %1 rows from the last session.").arg(model->channels.size()));
        return;
    }
    append_task_log(QStringLiteral("Session loaded %1 rows from %2.").arg(model->channels.size()).arg(path));
    statusBar()->showMessage(QStringLiteral("Session loaded: %1").arg(path), 4000);
}

} // namespace queldrax
