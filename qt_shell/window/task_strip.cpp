/*
 * Keeps the state of the running task and mirrors it on the strip's widgets, which may be absent
 * until attach(). A task begins with begin_task() or start_loading(), reports through
 * update_progress(), and ends with end_task() or finish_loading(). The bar and the task label are
 * handled apart: ending a task sets the bar to idle, but the label changes only through
 * show_running() and show_idle().
 */
#include "window/task_strip.h"

#include "verify/verify_worker.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace queldrax {

QString task_kind_text(TaskKind kind) {
    // There is no default case, so a compiler can warn when a new kind is not handled here.
    switch (kind) {
    case TaskKind::Verification:
        return QStringLiteral("verification");
    case TaskKind::Translation:
    case TaskKind::RowTranslation:
        return QStringLiteral("translation");
    case TaskKind::Loading:
    case TaskKind::PlaylistDownload:
    case TaskKind::GuideRead:
    case TaskKind::GuideDownload:
        break;
    }
    return QStringLiteral("loading");
}

QString rate_and_time_left(std::size_t done, std::size_t total, qint64 elapsed_ms) {
    const RunPace pace = run_pace(done, total, elapsed_ms);
    return pace.left.isEmpty() ? pace.rate : pace.rate + QStringLiteral(" | ") + pace.left;
}

// The clock starts at its first call, which therefore gives about 0. The timer is shared so that
// copies of the function count from the same start.
TaskStrip::TaskStrip()
    : task_clock([started = std::make_shared<QElapsedTimer>()] {
          if (!started->isValid())
              started->start();
          return started->elapsed();
      }) {}

void TaskStrip::append_log(const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty() || !shown.task_log)
        return;
    // Plain text, always: append() would take an entry that looks like HTML for markup.
    QScrollBar* scroll = shown.task_log->verticalScrollBar();
    // Taken before the insert, which may move the maximum and make a view at the end look scrolled
    // up.
    const bool at_bottom = scroll->value() == scroll->maximum();
    QTextDocument* document = shown.task_log->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    // An empty document already has one empty paragraph, which the first entry fills.
    if (!document->isEmpty())
        end.insertBlock();
    end.insertText(entry); // each line break starts a further paragraph
    // At a limit of 500, a full log given a three-line entry has 503 paragraphs and loses the
    // first three. The limit must be at least 1, as a document keeps one paragraph.
    while (document->blockCount() > max_task_log_lines) {
        QTextCursor cursor(document->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
        // Removing the first paragraph's text leaves its separator; this deletes it, so the
        // paragraph count falls.
        cursor.deleteChar();
    }
    if (at_bottom)
        scroll->setValue(scroll->maximum());
    if (shown.window)
        shown.window->statusBar()->showMessage(entry, 2500);
}

// The bar's check stands for the caption and percent label too, so the three must be attached
// together.
void TaskStrip::show_task_started(const QString& caption) {
    if (!shown.progress_bar)
        return;
    shown.progress_caption->setText(caption);
    shown.progress_bar->setAccessibleName(caption);
    shown.progress_bar->setValue(0);
    shown.progress_label->setText(QStringLiteral("0%"));
}

void TaskStrip::show_no_task() {
    show_task_started(NO_TASK_CAPTION);
}

void TaskStrip::begin_task(const QString& caption) {
    active_task_percent = 0;
    active_task_name.clear();
    show_task_started(caption);
}

void TaskStrip::start_loading(const QString& scope, const QString& caption) {
    loading_busy = true;
    active_loading_scope = scope.trimmed();
    begin_task(caption);
}

void TaskStrip::finish_loading(bool reset_to_idle) {
    loading_busy = false;
    active_loading_scope.clear();
    active_task_name.clear();
    // This is the kept percent only; the bar itself goes back to 0 in either case.
    active_task_percent = reset_to_idle ? 0 : 100;
    show_no_task();
}

// The percent is clamped, so 137 becomes 100. It is stored before show_running(), which reads it
// for the label. When the kind is no longer busy, the label is left alone.
void TaskStrip::update_progress(int percent, const QString& name, bool own_kind_busy, TaskKind kind,
                                const QString& scope, const QString& rate) {
    active_task_percent = std::clamp(percent, 0, 100);
    active_task_name = name.trimmed();
    if (shown.progress_bar) {
        shown.progress_bar->setValue(active_task_percent);
        shown.progress_label->setText(QStringLiteral("%1%").arg(active_task_percent));
    }
    if (own_kind_busy)
        show_running(kind, scope, rate);
}

void TaskStrip::end_task(int percent) {
    active_task_percent = percent;
    active_task_name.clear();
    show_no_task();
}

// Empty parts are left out with their separators: 40 percent, scope Visible and no rate or item
// give "Task: verification running (40%) | Visible".
QString TaskStrip::running_task_text(TaskKind kind, const QString& scope, const QString& rate) const {
    QString text =
        QStringLiteral("Task: %1 running (%2%)").arg(task_kind_text(kind)).arg(active_task_percent);
    if (!scope.isEmpty())
        text += QStringLiteral(" | ") + scope;
    if (!rate.isEmpty())
        text += QStringLiteral(" | ") + rate;
    if (!active_task_name.isEmpty())
        text += QStringLiteral(" | ") + active_task_name;
    return text;
}

void TaskStrip::show_running(TaskKind kind, const QString& scope, const QString& rate) {
    if (shown.task_label)
        shown.task_label->setText(running_task_text(kind, scope, rate));
}

void TaskStrip::show_idle(bool has_rows) {
    if (shown.task_label)
        shown.task_label->setText(has_rows ? QStringLiteral("Task: idle") : QStringLiteral("Task: no data"));
}

} // namespace queldrax
