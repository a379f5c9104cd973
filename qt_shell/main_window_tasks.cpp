// The task strip and the bounded task log.
#include "main_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace queldrax {

void MainWindow::append_task_log(const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return;
    task_log->append(entry);
    QTextDocument* document = task_log->document();
    // Text with line breaks can add several blocks at once, so the oldest are dropped in a loop,
    // not just one per entry.
    while (document->blockCount() > max_task_log_lines) {
        QTextCursor cursor(document->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
        // In the first block the selection covers the text but not the break after it. Deleting
        // that break is what lowers the block count; without it the loop would not end.
        cursor.deleteChar();
    }
    statusBar()->showMessage(entry, 2500);
}

// Empty parts take their separator with them: kind "loading" at 40 with scope "A" and no name
// gives "Task: loading running (40%) | A".
QString MainWindow::running_task_text(const QString& kind, const QString& scope) const {
    QString text = QStringLiteral("Task: %1 running (%2%)").arg(kind).arg(active_task_percent);
    if (!scope.isEmpty())
        text += QStringLiteral(" | ") + scope;
    if (!active_task_name.isEmpty())
        text += QStringLiteral(" | ") + active_task_name;
    return text;
}

void MainWindow::update_progress(int percent, const QString& name, bool own_kind_busy, const QString& kind,
                                 const QString& scope) {
    // Percentage and name are stored first because running_task_text() reads them from the
    // members. A percent of 130 is kept as 100.
    active_task_percent = std::clamp(percent, 0, 100);
    active_task_name = name.trimmed();
    progress_bar->setValue(active_task_percent);
    progress_label->setText(QStringLiteral("%1%").arg(active_task_percent));
    // A report that comes in while its kind is not busy still moves the bar but leaves the task
    // label alone.
    if (own_kind_busy)
        task_label->setText(running_task_text(kind, scope));
}

void MainWindow::start_loading_progress(const QString& scope_label) {
    loading_busy = true;
    active_loading_scope = scope_label.trimmed();
    active_task_percent = 0;
    active_task_name.clear();
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
    update_stats();
}

// Slots run by the event processing can change this window's state, so callers should not assume
// it is the same after the call.
void MainWindow::update_loading_progress(int percent, const QString& name) {
    update_progress(percent, name, loading_busy, QStringLiteral("loading"), active_loading_scope);
    // The load runs on this thread: let the window repaint and queued signals through.
    QApplication::processEvents();
}

void MainWindow::finish_loading_progress(bool reset_to_idle) {
    loading_busy = false;
    active_loading_scope.clear();
    active_task_name.clear();
    // Without a reset the bar stays full, to show a completed load.
    active_task_percent = reset_to_idle ? 0 : 100;
    progress_bar->setValue(active_task_percent);
    progress_label->setText(QStringLiteral("%1%").arg(active_task_percent));
    update_stats();
}

// Loading, verification and translation share one bar, percentage and name, so the latest report
// is the one shown.
void MainWindow::update_verify_progress(int percent, const QString& name) {
    update_progress(percent, name, verify_busy, QStringLiteral("verification"), active_verify_scope);
}

void MainWindow::update_translate_progress(int percent, const QString& name) {
    update_progress(percent, name, translate_busy, QStringLiteral("translation"), active_translate_scope);
}

} // namespace queldrax
