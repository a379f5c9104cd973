#pragma once

#include <QString>

#include <cstddef>
#include <functional>

class QLabel;
class QMainWindow;
class QProgressBar;
class QTextEdit;

namespace queldrax {

// The background tasks: what the task gate answers for, and (the first three) what the task strip
// reports on. Downloads and the guide's reads show on the strip as loading.
enum class TaskKind {
    Loading,
    Verification,
    Translation,
    PlaylistDownload,
    GuideRead,
    GuideDownload,
    RowTranslation
};
// The kind's word on the task strip.
QString task_kind_text(TaskKind kind);
// "41 links/s | about 3 min left" once ten links are done, else empty.
QString rate_and_time_left(std::size_t done, std::size_t total, qint64 elapsed_ms);

// The task strip (what runs, the progress bar with its caption and percent) and the bounded task
// log, with the state that the loads, downloads and guide reads share while one of them runs.
class TaskStrip {
public:
    struct Widgets {
        QLabel* task_label = nullptr;
        QProgressBar* progress_bar = nullptr;
        QLabel* progress_label = nullptr;
        QLabel* progress_caption = nullptr;
        QTextEdit* task_log = nullptr;
        QMainWindow* window = nullptr; // its status bar shows each log line for a moment
    };
    static inline const QString NO_TASK_CAPTION = QStringLiteral("Idle");

    TaskStrip();
    // The widgets, once the window has built them; nothing is shown before.
    void attach(const Widgets& widgets) { shown = widgets; }

    // One plain-text paragraph per entry (line breaks start further ones), the oldest dropped past
    // max_task_log_lines; the view follows the end only when it was there.
    void append_log(const QString& text);
    // The bar follows a task that starts now, or none: empty, with the idle caption.
    void show_task_started(const QString& caption);
    void show_no_task();
    // A task starts: no percent, no current item yet, and the caption on the bar.
    void begin_task(const QString& caption);
    // A load, download or guide read begins or ends; `caption` names it on the bar.
    void start_loading(const QString& scope, const QString& caption);
    void finish_loading(bool reset_to_idle);
    // The bar and percent at `percent`, the task's current item, and the task label while the
    // kind's task runs (`rate` added when not empty).
    void update_progress(int percent, const QString& name, bool own_kind_busy, TaskKind kind,
                         const QString& scope, const QString& rate = {});
    // The running load, download or guide read at `percent`, with its current item.
    void update_loading(int percent, const QString& name) {
        update_progress(percent, name, loading_busy, TaskKind::Loading, active_loading_scope);
    }
    // A task ended: the percent the strip keeps and no current item.
    void end_task(int percent);
    // "Task: verification running (40%) | Visible | 41 links/s | BBC One".
    QString running_task_text(TaskKind kind, const QString& scope, const QString& rate = {}) const;
    void show_running(TaskKind kind, const QString& scope, const QString& rate = {});
    void show_idle(bool has_rows);

    bool loading_busy = false;
    QString active_loading_scope;
    int active_task_percent = 0;
    QString active_task_name;
    int max_task_log_lines = 500;
    // Milliseconds on a steady clock, for rates and time left (tests set their own).
    std::function<qint64()> task_clock;

private:
    Widgets shown;
};

} // namespace queldrax
