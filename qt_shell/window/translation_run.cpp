/*
 * Runs translations on the thread pool and brings their results back to this object's thread
 * through signals. A scope's task goes from start() to either finish(), which writes the results
 * into the model and runs the follow-up, or fail(), which drops it. A single row's request has its
 * own busy flag, does not use the strip, and hands its answer out by a signal instead of writing
 * it. Workers get copies of the target and options, so a later change affects only later tasks.
 */
#include "window/translation_run.h"

#include "grid/channel_table_model.h"
#include "settings_table.h"
#include "translation_rules.h"
#include "window/task_strip.h"

#include <QSettings>
#include <QThreadPool>

#include <algorithm>

namespace queldrax {

TranslationRun::TranslationRun(const TaskContext& context_, QObject* parent)
    : QObject(parent), context(context_) {
    translation_target = settings::translation_target.read(context.settings);
    translation_options = translation_options_from(context.settings);
}

// Blank input falls back to "en", so the target set and stored here is never empty.
void TranslationRun::set_target(const QString& target) {
    translation_target = target.trimmed();
    if (translation_target.isEmpty())
        translation_target = QStringLiteral("en");
    settings::translation_target.write(context.settings, translation_target);
}

// Does not check whether a task is already running: a second call would replace the follow-up and
// scope of the first, so the caller must ask beforehand.
void TranslationRun::start(const ChannelList& rows, const QString& field_name, const QString& scope,
                           std::function<void()> followup) {
    translate_followup = std::move(followup);
    translate_snapshot_active = true;
    translate_busy = true;
    active_translate_scope = scope;
    context.strip.begin_task(QStringLiteral("Translating"));
    context.strip.show_running(TaskKind::Translation, scope);

    auto* signal_object = new TranslateWorkerSignals; // released by the task, on this thread
    connect(signal_object, &TranslateWorkerSignals::log, this,
            [this](const QString& text) { context.strip.append_log(text); });
    connect(signal_object, &TranslateWorkerSignals::progress, this, &TranslationRun::update_progress);
    connect(signal_object, &TranslateWorkerSignals::finished, this, &TranslationRun::finish);
    connect(signal_object, &TranslateWorkerSignals::error, this, &TranslationRun::fail);
    TranslationOptions options = translation_options;
    // The stop flag goes into this task's copy of the options. It is shared, so setting it once
    // reaches the tasks already started.
    options.http.stop = context.task_stop;
    context.pool.start(
        new TranslateWorker(rows, field_name, scope, translation_target, signal_object, std::move(options)));
}

// Runs on this object's thread. The order matters: results are applied first, then the busy flag
// is cleared, then listeners are told, and the follow-up comes last so that it may start another
// task.
void TranslationRun::finish(const std::shared_ptr<TranslateResults>& results, const QString& field_name,
                            const QString& scope, const QString& target_lang) {
    const std::string field = to_std(field_name);
    // Counts results whose text differs from their source, so the log may give fewer than were
    // processed.
    const auto changed = std::count_if(results->begin(), results->end(), [](const TranslateResult& result) {
        return result.translation != result.source;
    });
    // Matched by identity: a record that left the workset gets nothing.
    context.model.apply_results(
        *results, WorksetChange::Texts, [&field](const TranslateResult& result, Channel& record) {
            write_translation(record, field, to_std(result.source), to_std(result.translation));
        });
    end(100);
    Q_EMIT ended();
    context.strip.append_log(QStringLiteral("%1 translated %2 %3(s) to %4.")
                                 .arg(scope, QString::number(changed), field_name, target_lang));
    // Taken out before the call because the follow-up may call start(), which stores a new one;
    // clearing the member afterwards would lose that next step. It is set to null since a
    // moved-from function has no specified content.
    const std::function<void()> followup = std::move(translate_followup);
    translate_followup = nullptr;
    if (followup)
        followup();
    // A follow-up that started the chain's next step keeps the chain's undo level.
    if (!translate_busy)
        translate_snapshot_active = false;
}

void TranslationRun::end(int percent) {
    translate_busy = false;
    active_translate_scope.clear();
    context.strip.end_task(percent);
}

// The follow-up is dropped without being called, so a failure ends the whole chain and its undo
// level. The state is reset before the signals, so their listeners find no translation running.
void TranslationRun::fail(const QString& scope, const QString& message, const QString& stack_text) {
    end(0);
    translate_followup = nullptr;
    translate_snapshot_active = false;
    Q_EMIT state_changed();
    context.strip.append_log(QStringLiteral("Translation task failed for %1: %2").arg(scope, message));
    if (!stack_text.trimmed().isEmpty())
        context.strip.append_log(stack_text.trimmed());
    Q_EMIT failed(QStringLiteral("Translation Failed"),
                  QStringLiteral("%1 failed.\n\n%2").arg(scope, message));
}

void TranslationRun::update_progress(int percent, const QString& name) {
    context.strip.update_progress(percent, name, translate_busy, TaskKind::Translation,
                                  active_translate_scope);
}

// The record must not be null. Text and target are copied now, so the answer is reported with the
// values it was made from even if the row or the target changes meanwhile.
void TranslationRun::translate_one(const ChannelPtr& record, const QString& field_name) {
    // One request, off this thread: the window stays usable while the service answers, and the
    // answer applied is the one asked for.
    const QString source = to_qstring(record->text(to_std(field_name))).trimmed();
    const QString target = translation_target;
    single_translation_busy = true;
    auto* relay = new SingleTranslationSignals; // released by the request, on this thread
    connect(relay, &SingleTranslationSignals::done, this,
            [this, handle = RecordHandle(record), field_name, source, target](const QString& translation) {
                // Cleared before the signal, so a listener may start the next row at once.
                single_translation_busy = false;
                Q_EMIT translated(handle, field_name, source, translation, target);
            });
    TranslationOptions options = translation_options;
    options.http.stop = context.task_stop;
    // The pool's function uses only its own copies and the relay, no member of this object.
    context.pool.start([relay, source, target, options = std::move(options)] {
        const QString translation = translate_text_value(source, target, options);
        Q_EMIT relay->done(translation);
        // deleteLater() leaves the deletion to the thread the relay lives in; this code runs on a
        // pool thread.
        relay->deleteLater();
    });
}

} // namespace queldrax
