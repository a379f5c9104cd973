#pragma once

#include "channel.h"
#include "translate/translate_worker.h"
#include "translate/translation_client.h"
#include "window/task_context.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace queldrax {

// Translation as the window runs it: one scope at a time as a background task (with the command
// that follows it, for the chains that end in a package), one row's text at a time off the GUI
// thread, and the target language the settings store keeps. The window asks the task gate first
// and takes the undo level.
class TranslationRun : public QObject {
    Q_OBJECT

public:
    explicit TranslationRun(const TaskContext& context, QObject* parent = nullptr);

    // Whether the next start needs an undo level first: a chain's steps share one.
    bool needs_snapshot() const { return !translate_snapshot_active; }
    // Translates one field of the rows (not empty) on a pool thread; `followup` runs once it has
    // finished.
    void start(const ChannelList& rows, const QString& field_name, const QString& scope,
               std::function<void()> followup);
    void finish(const std::shared_ptr<TranslateResults>& results, const QString& field_name,
                const QString& scope, const QString& target_lang);
    void fail(const QString& scope, const QString& message, const QString& stack_text);
    void update_progress(int percent, const QString& name);
    // One row's field, off this thread; `translated` tells the answer.
    void translate_one(const ChannelPtr& record, const QString& field_name);
    // The target language, trimmed ("en" when empty), kept in the settings store at once.
    void set_target(const QString& target);

    bool translate_busy = false;
    QString active_translate_scope;
    QString translation_target;
    std::function<void()> translate_followup;
    bool single_translation_busy = false; // a single row's request waits for its answer
    bool translate_snapshot_active = false;
    // The service's address (a setting), its waits and trusted certificates.
    TranslationOptions translation_options;

Q_SIGNALS:
    // The run started, failed or changed what the task strip tells.
    void state_changed();
    // A scope's translations are in the workset, before the log line and the follow-up.
    void ended();
    void failed(const QString& title, const QString& text);
    // A single row's answer: applied by the window while the row still holds `source`.
    void translated(const RecordHandle& record, const QString& field_name, const QString& source,
                    const QString& translation, const QString& target);

private:
    void end(int percent);

    TaskContext context;
};

} // namespace queldrax
