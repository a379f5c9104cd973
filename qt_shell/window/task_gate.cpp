/*
 * Decides whether a background task may start by comparing what runs now with a fixed table.
 * TaskGate collects the running flags afresh at each question, and task_refusal() finds the row
 * for the wanted kind and returns its message if a running task holds it back. Nothing is reserved
 * by asking: the caller has to start the task itself, and its owner's flag then shows in the next
 * answer.
 */
#include "window/task_gate.h"

#include "window/guide_holder.h"
#include "window/translation_run.h"
#include "window/verification_run.h"

#include <array>

namespace queldrax {

namespace {

const QString TASK_RUNNING = QStringLiteral("Task Running");
const QString WAIT_FOR_TASK = QStringLiteral("Wait for the current background task to finish first.");

// Which running tasks hold each kind back, and the box it shows then.
struct GateRule {
    // The flags are filled by position, so the table's columns must follow the order of
    // TaskActivity's members. A new member needs a column here and a term in any_of().
    TaskKind kind;
    TaskActivity held_by;
    QString title;
    QString text;
};

// Rows are looked up by kind, so their order is free. The relation is not symmetric: a running
// download holds back Loading, while Loading also holds back a download, yet a running
// verification holds back a download and not a load.
const std::array<GateRule, 7>& gate_rules() {
    // clang-format off
    //                                    loading  download  guide read  guide dl  verify  translate  row
    static const std::array<GateRule, 7> rules = {{
        {TaskKind::Loading,          {false,   true,     true,       true,     false,  false,     false},
         TASK_RUNNING, QStringLiteral("Wait for the download or the guide's read to finish, or stop it, first.")},
        {TaskKind::PlaylistDownload, {true,    true,     false,      false,    true,   true,      false},
         TASK_RUNNING, WAIT_FOR_TASK},
        {TaskKind::GuideRead,        {true,    true,     true,       false,    true,   true,      false},
         TASK_RUNNING, WAIT_FOR_TASK},
        {TaskKind::GuideDownload,    {true,    true,     true,       true,     true,   true,      false},
         TASK_RUNNING, WAIT_FOR_TASK},
        {TaskKind::Verification,     {false,   false,    true,       true,     true,   true,      false},
         TASK_RUNNING, WAIT_FOR_TASK},
        {TaskKind::Translation,      {false,   false,    true,       true,     true,   true,      false},
         QStringLiteral("Task Busy"), WAIT_FOR_TASK},
        {TaskKind::RowTranslation,   {false,   false,    false,      false,    false,  false,     true},
         TASK_RUNNING, WAIT_FOR_TASK},
    }};
    // clang-format on
    return rules;
}

// One shared flag is enough. For Loading while only a verification runs, held_by.verification is
// false, so the result is false and the load may start.
bool any_of(const TaskActivity& held_by, const TaskActivity& running) {
    return (held_by.loading && running.loading) || (held_by.playlist_download && running.playlist_download) ||
           (held_by.guide_read && running.guide_read) || (held_by.guide_download && running.guide_download) ||
           (held_by.verification && running.verification) || (held_by.translation && running.translation) ||
           (held_by.row_translation && running.row_translation);
}

} // namespace

// The first row of the kind settles the answer, and a kind without a row is not held back.
std::optional<Refusal> task_refusal(TaskKind kind, const TaskActivity& running) {
    for (const GateRule& rule : gate_rules())
        if (rule.kind == kind)
            return any_of(rule.held_by, running) ? std::optional<Refusal>(Refusal{rule.title, rule.text})
                                                 : std::nullopt;
    return std::nullopt;
}

// Keeps references, so all five must outlive the gate. The download is a reference to the owner's
// pointer variable, which lets the gate see it being set and cleared later; a copied pointer would
// stay at its first value.
TaskGate::TaskGate(const TaskStrip& strip_, const VerificationRun& verification_,
                   const TranslationRun& translation_, const GuideHolder& guide_,
                   PlaylistDownload* const& playlist_download_)
    : strip(strip_), verification(verification_), translation(translation_), guide(guide_),
      playlist_download(playlist_download_) {}

TaskActivity TaskGate::running() const {
    TaskActivity running;
    running.loading = strip.loading_busy;
    running.playlist_download = playlist_download != nullptr;
    running.guide_read = guide.active_guide_loader != nullptr;
    running.guide_download = guide.downloading();
    running.verification = verification.verify_busy;
    running.translation = translation.translate_busy;
    running.row_translation = translation.single_translation_busy;
    return running;
}

} // namespace queldrax
