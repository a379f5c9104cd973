#pragma once

#include "refusal.h"
#include "window/task_strip.h"

#include <optional>

namespace queldrax {

class GuideHolder;
class PlaylistDownload;
class TranslationRun;
class VerificationRun;

// What runs in the background right now.
struct TaskActivity {
    bool loading = false;           // a playlist, download or guide read on the task strip
    bool playlist_download = false; // Load Playlist Link's download
    bool guide_read = false;
    bool guide_download = false;
    bool verification = false;
    bool translation = false;     // a scope's translation task
    bool row_translation = false; // one row's request
};

// Whether a task of that kind may start while those run: nothing, or the box that refuses it.
// One table for every task; the kinds differ on purpose (a playlist read waits only for a
// download or the guide, a row's translation only for another row's).
std::optional<Refusal> task_refusal(TaskKind kind, const TaskActivity& running);

// The one answer to "may this task start now?", from the window's runs and its download.
class TaskGate {
public:
    TaskGate(const TaskStrip& strip, const VerificationRun& verification, const TranslationRun& translation,
             const GuideHolder& guide, PlaylistDownload* const& playlist_download);

    TaskActivity running() const;
    std::optional<Refusal> may_start(TaskKind kind) const { return task_refusal(kind, running()); }

private:
    const TaskStrip& strip;
    const VerificationRun& verification;
    const TranslationRun& translation;
    const GuideHolder& guide;
    PlaylistDownload* const& playlist_download;
};

} // namespace queldrax
