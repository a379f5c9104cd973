// Recipes: the rules of a recipe file replayed on the workset, the user's edits recorded into
// one, a source bound to its recipe and each fresh read of it, what changed since the previous
// download, find and replace, and channel numbers.
#include "window/main_window.h"

#include "io/file_writer.h"
#include "io/playlist_reader.h"
#include "link_masking.h"
#include "window/curation_dialogs.h"
#include "window/input_guard.h"
#include "workset_rules.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFuture>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <unordered_map>
#include <unordered_set>

namespace queldrax {

namespace {

// Work on a large list runs off the window's thread while the window paints and the user's
// input waits; small lists are done at once.
constexpr std::size_t ROWS_DONE_HERE = FindReplaceDialog::ROWS_COUNTED_HERE;

// Puts the chosen rows into the order of the workset, so numbering runs down the list whatever
// order the choice came in. Rows are matched by record address, not by content: for a workset A,
// B, C, D and a choice of D, B the result is B, D. A chosen record that is not in the workset
// drops out.
ChannelList in_workset_order(const ChannelList& workset, const ChannelList& chosen) {
    // Equal sizes are taken as "every row was chosen", which holds while the choice is drawn from
    // the workset without repeats. The set is then never built.
    if (chosen.size() == workset.size())
        return workset;
    std::unordered_set<const Channel*> wanted;
    for (const ChannelPtr& record : chosen)
        wanted.insert(record.get());
    ChannelList out;
    out.reserve(chosen.size());
    for (const ChannelPtr& record : workset)
        if (wanted.contains(record.get()))
            out.push_back(record);
    return out;
}

// The heading line names the four columns of the rows under it. The list kept after a fresh read
// and the report the user saves both come from here, so the two have the same layout.
std::string changes_report(const DownloadComparison& comparison) {
    return "change\tkey\tname\tlink\n" + comparison.tsv();
}

} // namespace

// ---- Work off the window's thread -----------------------------------------------------------

void MainWindow::run_heavy(std::size_t rows, const QString& scope, const QString& caption,
                           const std::function<void()>& work, std::atomic<bool>* stop) {
    // A list of exactly the limit still runs here. On this path there is no progress, no guard and
    // no event loop, and the stop flag is left alone; the caller finds its results filled in just
    // as after the long path.
    if (rows <= ROWS_DONE_HERE) {
        work();
        return;
    }
    // The guard lives until this function returns. The loop below dispatches events, and a command
    // let through in the meantime could change the rows the work is reading.
    const InputGuard guard(stop);
    start_loading_progress(scope, caption);
    update_loading_progress(0, QStringLiteral("%1 rows").arg(grouped_count(rows)));
    QEventLoop loop;
    // A window that closes stops the work that can stop.
    QTimer watch;
    // Ten times a second the window's own stop flag is copied into the caller's. Work started
    // without a stop flag is not interrupted: it runs to its end and the window waits for it.
    connect(&watch, &QTimer::timeout, &loop, [this, stop] {
        if (stop && task_stop->load())
            stop->store(true);
    });
    watch.start(100);
    // The quit is queued, not called from the worker. A direct quit arriving before exec() starts
    // would be lost, while a queued one waits among the events and ends the loop as soon as it
    // runs.
    QFuture<void> running = QtConcurrent::run([&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Work that is already finished needs no loop. If it finishes between this test and exec(),
    // the queued quit still ends the loop.
    if (!running.isFinished())
        loop.exec();
    // The work reads this frame: it ends before the frame does, even when the window closes.
    running.waitForFinished();
    // Tells the progress display whether the run was stopped. Without a stop flag the run counts
    // as completed.
    finish_loading_progress(stop && stop->load());
}

// Work off the window's thread reads the workset's records, which a running verification or
// translation writes: it waits for them.
bool MainWindow::workset_held_busy(std::size_t rows) {
    // Up to the limit, run_heavy does the work on this thread, so there is no second thread
    // reading the records and a background task is no reason to refuse.
    if (rows <= ROWS_DONE_HERE || (!verify_busy && !translate_busy && !single_translation_busy))
        return false;
    return refused(Refusal{QStringLiteral("Task Running"),
                           QStringLiteral("Wait for the current background task to finish first.")});
}

// ---- Applying ------------------------------------------------------------------------------

void MainWindow::apply_recipe_file() {
    if (model->channels().empty()) {
        dialogs->information(QStringLiteral("No Rows"), QStringLiteral("Load a playlist first."));
        return;
    }
    const QString path =
        dialogs->open_file(QStringLiteral("Apply Recipe"), dialog_folder(),
                           QStringLiteral("Recipes (*.recipe.json *.json);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    const RecipeRead read = read_recipe_file(path);
    if (!read.ok()) {
        dialogs->warning(QStringLiteral("Recipe Not Read"),
                         QStringLiteral("Cannot read the recipe \"%1\": %2").arg(path, read.error));
        return;
    }
    // Asked once the file dialog has closed and the recipe is read, so the answer describes the
    // moment the work starts and not the moment the command was chosen.
    if (workset_held_busy(model->channels().size()))
        return;
    RecipeOutcome outcome;
    const ChannelList& rows = model->channels();
    // Taken on the window's thread before the work starts, so the worker reads this local value
    // and does not reach into the history itself.
    const RecentWork lately = history_holder.worked_lately();
    // The lambda holds references to locals and to the model's own list. That works because
    // run_heavy returns only after the work has ended, on both of its paths, so the outcome is
    // complete on the next line.
    run_heavy(rows.size(), QStringLiteral("Apply Recipe"), QStringLiteral("Applying"),
              [&] { outcome = apply_recipe(read.recipe, rows, RecipeStage::AfterRead, lately); });
    const QString summary = outcome.summary(QFileInfo(path).fileName());
    // A recipe in which nothing applied leaves the workset as it is and adds no undo step. The
    // snapshot comes before the replacement because it has to capture the old rows.
    if (outcome.applied > 0) {
        snapshot_current_workset();
        replace_workset(outcome.rows);
    }
    append_task_log(summary);
    for (const QString& line : unmatched_rule_lines(read.recipe, outcome, 20))
        append_task_log(line);
    dialogs->information(QStringLiteral("Recipe Applied"), summary);
}

// ---- Recording -----------------------------------------------------------------------------

void MainWindow::set_recipe_recording(bool on) {
    // The log line is built before stop(), since the file name and the rule count are read from
    // the running recording. The menu action is unchecked even when nothing was being recorded.
    if (!on) {
        if (recipe_holder.recording()) {
            append_task_log(QStringLiteral("Stopped recording edits into %1 (%2 rules).")
                                .arg(recipe_holder.recording_file(),
                                     grouped_count(recipe_holder.recorded()->rules.size())));
            recipe_holder.stop();
        }
        record_recipe_action->setChecked(false);
        return;
    }
    // The bound source's recipe, else a new file.
    QString path = recipe_holder.bound_recipe(current_path);
    if (path.isEmpty()) {
        // Only the last suffix is cut off: "news.tv.m3u" proposes "news.tv.recipe.json". A link or
        // a missing path has no usable file name, so those propose "edits.recipe.json".
        const QString stem = current_path.isEmpty() || is_web_link(current_path)
                                 ? QStringLiteral("edits")
                                 : QFileInfo(current_path).completeBaseName();
        path = dialogs->save_file(QStringLiteral("Record Edits into Recipe"),
                                  QDir(dialog_folder()).filePath(stem + QStringLiteral(".recipe.json")),
                                  QStringLiteral("Recipes (*.recipe.json);;All Files (*.*)"));
    }
    // The action stays unchecked until recording has really begun. Each early return below, from a
    // cancelled dialog to a failed write, therefore leaves the menu showing the true state.
    record_recipe_action->setChecked(false);
    if (path.isEmpty())
        return;
    Recipe existing;
    // Recording into an existing file continues it: its rules are loaded first and handed to the
    // recording. A file that cannot be read ends the attempt here, before the write below could
    // replace its contents.
    if (QFileInfo::exists(path)) {
        RecipeRead read = read_recipe_file(path);
        if (!read.ok()) {
            dialogs->warning(QStringLiteral("Recipe Not Read"),
                             QStringLiteral("Cannot record into \"%1\": %2").arg(path, read.error));
            return;
        }
        existing = std::move(read.recipe);
    }
    // start() has to come before write(), which takes its path and rules from the running
    // recording. That is why a failed write must be followed by stop().
    recipe_holder.start(path, std::move(existing));
    // The file is there from the start, so a failure to write it is known now.
    if (const QString failure = recipe_holder.write(); !failure.isEmpty()) {
        recipe_holder.stop();
        dialogs->warning(QStringLiteral("Recipe Not Written"), failure);
        return;
    }
    record_recipe_action->setChecked(true);
    append_task_log(
        QStringLiteral("Recording edits into %1 (%2 rules so far).")
            .arg(recipe_holder.recording_file(), grouped_count(recipe_holder.recorded()->rules.size())));
}

// Null means that no recording is running, so callers test the pointer and need no separate
// question. The keys are asked for with the current rows and their generation, so this must be
// called while the model still holds the state the caller means to describe.
RowKeys* MainWindow::recipe_keys() {
    if (!recipe_holder.recording())
        return nullptr;
    return &recipe_holder.keys(model->channels(), model->data_generation());
}

// The rules are moved into the recording. The holder answers with a failure text, and an empty one
// means success, which recording_failed lets pass without doing anything.
void MainWindow::record_recipe_rules(std::vector<RecipeRule> rules) {
    if (!recipe_holder.recording() || rules.empty())
        return;
    recording_failed(recipe_holder.record(std::move(rules)));
}

// Every later step would fail the same way: recording ends, the file keeps what it had.
void MainWindow::recording_failed(const QString& failure) {
    if (failure.isEmpty())
        return;
    recipe_holder.stop();
    record_recipe_action->setChecked(false);
    append_task_log(QStringLiteral("Recording stopped: %1").arg(failure));
    dialogs->warning(QStringLiteral("Recipe Not Written"),
                     QStringLiteral("%1\n\nRecording edits stopped.").arg(failure));
}

// A rule about the whole list is made from its kind alone, so no rows or keys are needed here.
void MainWindow::record_list_rule(RecipeAction::Kind kind) {
    if (recipe_holder.recording())
        recording_failed(recipe_holder.record_list_rule(kind));
}

// Call this while the removed rows are still in the model, because the keys may be built from the
// model's rows on this very call.
void MainWindow::record_removal(const ChannelList& removed) {
    RowKeys* keys = recipe_keys();
    if (!keys || removed.empty())
        return;
    // The rules are made while the keys still include the removed rows, as the list stood when the
    // user chose them. Only then are those rows dropped, so that the next recorded step sees the
    // shorter list.
    std::vector<RecipeRule> rules = removal_rules(removed, *keys);
    for (const ChannelPtr& record : removed)
        keys->drop(*record);
    record_recipe_rules(std::move(rules));
}

// Marks the keys as matching the model's present generation. It belongs at the end of a step,
// after the model has changed and the keys were followed; called earlier it would pass on the
// generation from before the edit.
void MainWindow::recipe_step_done() {
    if (recipe_holder.recording())
        recipe_holder.keys_followed(model->data_generation());
}

// The order matters: the undo snapshot first, then the removal recorded against the old rows, then
// the replacement, then the keys marked as up to date. The removed rows are found as the
// difference by record address: keeping A and C of A, B, C records the removal of B.
void MainWindow::keep_chosen_rows(const ChannelList& kept) {
    snapshot_current_workset();
    if (recipe_holder.recording()) {
        std::unordered_set<const Channel*> stay;
        stay.reserve(kept.size());
        for (const ChannelPtr& record : kept)
            stay.insert(record.get());
        ChannelList removed;
        for (const ChannelPtr& record : model->channels())
            if (!stay.contains(record.get()))
                removed.push_back(record);
        record_removal(removed);
    }
    replace_workset(kept);
    recipe_step_done();
}

// Edits write into the records themselves, so the old state has to be copied before they run.
// Asking for the keys here also builds them from the rows before the edit, which record_edits
// relies on. Without a recording the result is empty, and record_edits takes that as nothing to
// do.
ChannelList MainWindow::rows_before_edit(const ChannelList& rows) {
    if (!recipe_keys())
        return {};
    ChannelList before;
    before.reserve(rows.size());
    for (const ChannelPtr& record : rows)
        before.push_back(record->copy());
    return before;
}

// Both lists describe the same rows in the same order: entry i of the first is the old copy of
// entry i of the second. It is called after the edit, with the copies from rows_before_edit.
void MainWindow::record_edits(const ChannelList& before, const ChannelList& after) {
    if (!recipe_holder.recording() || before.empty())
        return;
    // The keys as the workset stood before the edit, followed row by row.
    RowKeys& keys = recipe_holder.keys_as_built();
    std::vector<RecipeRule> rules;
    QStringList left_out;
    // Each row's old key is exchanged for its new one before the next row is looked at. The rules
    // made for the second row thus already count the first one as edited, which is the order in
    // which they are recorded.
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        std::vector<RecipeRule> of_row = edit_rules(*before[i], *after[i], keys, &left_out);
        rules.insert(rules.end(), std::make_move_iterator(of_row.begin()),
                     std::make_move_iterator(of_row.end()));
        keys.drop(*before[i]);
        keys.add(*after[i]);
    }
    // The edit itself stays in the workset; what is missing is a rule for it, so the user is told
    // which rows a later replay will not cover. One line names them all.
    if (!left_out.isEmpty())
        append_task_log(
            QStringLiteral("Not recorded: the new link of %1 carries account details, which a recipe "
                           "never holds.")
                .arg(left_out.join(QStringLiteral(", "))));
    record_recipe_rules(std::move(rules));
    // Needed even when the edits gave no rules, because the keys were followed row by row above.
    // If the recording has just failed, this does nothing.
    recipe_step_done();
}

// Has to run before current_path is given the new source, since it compares the two. The
// comparison uses the source keys and not the raw texts, so loading the same source again lets the
// recording go on.
void MainWindow::stop_recording_for(const QString& source) {
    if (!recipe_holder.recording() ||
        RecipeHolder::source_key(source) == RecipeHolder::source_key(current_path))
        return;
    append_task_log(QStringLiteral("Stopped recording edits into %1: another source was loaded.")
                        .arg(recipe_holder.recording_file()));
    recipe_holder.stop();
    record_recipe_action->setChecked(false);
}

// ---- A bound source -------------------------------------------------------------------------

void MainWindow::bind_recipe_to_source() {
    if (current_path.isEmpty() || model->channels().empty()) {
        dialogs->information(QStringLiteral("No Source"),
                             QStringLiteral("Load a playlist file, folder or link first."));
        return;
    }
    const QString shown = masked_link(current_path);
    // A source that is bound already gets three answers: 1 unbinds and ends here, 0 goes on to
    // bind another recipe, and anything else leaves the binding as it was.
    if (const QString bound = recipe_holder.bound_recipe(current_path); !bound.isEmpty()) {
        const int answer = dialogs->choice(
            QStringLiteral("Bind Recipe to This Source"),
            QStringLiteral("%1 is bound to the recipe %2.").arg(shown, bound),
            {QStringLiteral("Bind Another Recipe…"), QStringLiteral("Unbind"), QStringLiteral("Cancel")});
        if (answer == 1) {
            if (const QString failure = recipe_holder.unbind(current_path); !failure.isEmpty()) {
                dialogs->warning(QStringLiteral("Binding Not Kept"), failure);
                return;
            }
            append_task_log(QStringLiteral("Unbound %1 from its recipe.").arg(shown));
            return;
        }
        if (answer != 0)
            return;
    }
    // While edits are being recorded, the file they go into is the one bound, without a question.
    // The dialog opens only when there is no recording.
    QString path = recipe_holder.recording() ? recipe_holder.recording_file() : QString();
    if (path.isEmpty())
        path = dialogs->open_file(QStringLiteral("Bind Recipe to This Source"), dialog_folder(),
                                  QStringLiteral("Recipes (*.recipe.json *.json);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    // Read only to learn that it can be read; the rules are discarded. curate_fresh_read reads the
    // file anew each time, so later changes to the recipe take effect without binding again.
    if (const RecipeRead read = read_recipe_file(path); !read.ok()) {
        dialogs->warning(QStringLiteral("Recipe Not Read"),
                         QStringLiteral("Cannot read the recipe \"%1\": %2").arg(path, read.error));
        return;
    }
    if (const QString failure = recipe_holder.bind(current_path, path); !failure.isEmpty()) {
        dialogs->warning(QStringLiteral("Binding Not Kept"), failure);
        return;
    }
    // The download to compare the next one with: a file is read again as it stands; a link's
    // rows are taken while the workset is still what was read.
    QString previous_note;
    std::optional<ChannelList> download;
    OptionalHeader header = model->playlist_header;
    const QFileInfo source(current_path);
    // Edits in the workset must not count as part of the download, so a file is taken from disk
    // together with its header. If that read fails, no download is kept, and the note below says
    // that the next read will be the first one.
    if (!is_web_link(current_path) && source.isFile()) {
        LoadResult read = load_channels_from_path(current_path);
        if (read.ok()) {
            ChannelList rows;
            rows.reserve(read.records.size());
            for (Json& value : read.records)
                rows.push_back(Channel::create(std::move(value)));
            download = std::move(rows);
            header = std::move(read.header);
        }
    } else if (recipe_holder.is_fresh_read(current_path, model->data_generation())) {
        download = model->channels();
    }
    if (download) {
        // The binding has already been made at this point. A failure to keep the download does not
        // undo it and only adds a sentence to the message.
        if (const QString failure = recipe_holder.keep_previous(current_path, *download, header);
            !failure.isEmpty())
            previous_note =
                QStringLiteral(" The download was not kept for the next comparison: %1").arg(failure);
    } else {
        previous_note =
            QStringLiteral(" The next read is the first download the one after is compared with.");
    }
    const QString line =
        QStringLiteral("Bound %1 to the recipe %2: every fresh read of it applies the recipe.")
            .arg(shown, QFileInfo(path).absoluteFilePath());
    append_task_log(line + previous_note);
    dialogs->information(QStringLiteral("Recipe Bound"), line + previous_note);
}

// Has three results. No value means that the user refused a shrunken download: the rows are
// untouched and the caller must keep its workset. A value with bound unset means that no recipe
// belongs to the source. Otherwise the rows have been replaced by what the recipe made of them, or
// left as they came if the recipe could not be read.
std::optional<MainWindow::FreshRead>
MainWindow::curate_fresh_read(ChannelList& rows, const OptionalHeader& header, const QString& source) {
    FreshRead fresh;
    const QString recipe_path = recipe_holder.bound_recipe(source);
    if (recipe_path.isEmpty())
        return fresh;
    fresh.bound = true;
    QString problem;
    std::optional<ChannelList> previous;
    // The kept download has to be read now, because further down the new one is stored under the
    // same source.
    run_heavy(rows.size(), QStringLiteral("Previous Download"), QStringLiteral("Reading"),
              [&] { previous = recipe_holder.read_previous(source, &problem); });
    if (!problem.isEmpty())
        fresh.lines << problem;
    // A provider's passing error must never wipe the list unasked.
    if (previous && download_shrank(previous->size(), rows.size())) {
        const QMessageBox::StandardButton answer = dialogs->question(
            QStringLiteral("Shrunken Download"), shrink_question(previous->size(), rows.size()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Leaving here, before the new download is kept, preserves the earlier one as the base.
        // The next read is again measured against the full list and not against the short one.
        if (answer != QMessageBox::Yes) {
            append_task_log(
                QStringLiteral("Kept the workset: the new download of %1 has %2 rows against %3.")
                    .arg(masked_link(source), grouped_count(rows.size()), grouped_count(previous->size())));
            return std::nullopt;
        }
    }
    DownloadComparison comparison;
    QString kept_failure;
    RecipeRead read;
    // The comparison, the download kept as the next one's previous (it was taken) and the
    // recipe read, off this thread for a large list.
    run_heavy(rows.size(), QStringLiteral("Previous Download"), QStringLiteral("Comparing"), [&] {
        if (previous)
            comparison = compare_downloads(*previous, rows);
        // The rows are kept as they arrived, before the recipe touches them. Kept afterwards, the
        // next comparison would report the recipe's own edits and removals as changes in the
        // source.
        kept_failure = recipe_holder.keep_previous(source, rows, header);
        read = read_recipe_file(recipe_path);
    });
    if (!kept_failure.isEmpty())
        fresh.lines
            << QStringLiteral("The download was not kept for the next comparison: %1").arg(kept_failure);
    // Looked up by record address, which ties each change to one row of this download. Removed
    // rows are passed over, as they have no row in the new list.
    std::unordered_map<const Channel*, DownloadChange::Kind> change_of;
    for (const DownloadChange& change : comparison.changes)
        if (change.kind != DownloadChange::Kind::Removed)
            change_of.emplace(change.record.get(), change.kind);
    if (previous) {
        // Put in front so that the summary leads, even when a problem with reading or keeping the
        // download was noted earlier.
        fresh.lines.prepend(comparison.summary());
        if (const QString failure = recipe_holder.keep_changes(source, changes_report(comparison));
            failure.isEmpty())
            fresh.details << QStringLiteral("The changes since the last download are listed in %1.")
                                 .arg(recipe_holder.changes_path(source));
        else
            fresh.details << QStringLiteral("The list of changes was not kept: %1").arg(failure);
    } else
        fresh.lines << QStringLiteral(
                           "No download of %1 was kept before: the next one is compared with this one.")
                           .arg(masked_link(source));
    // The result is a separate list, because the incoming rows must keep their positions until the
    // end: the origins returned by the recipe are indexes into them.
    ChannelList result = rows;
    std::vector<std::size_t> origins;
    // An unreadable recipe does not lose the download. The result stays equal to the rows, and the
    // empty origins tell the loop below that each row is its own source.
    if (!read.ok()) {
        fresh.lines << QStringLiteral("Cannot read the recipe \"%1\": %2; the download is shown as it came.")
                           .arg(recipe_path, read.error);
    } else {
        RecipeOutcome outcome;
        const RecentWork lately = history_holder.worked_lately();
        run_heavy(rows.size(), QStringLiteral("Apply Recipe"), QStringLiteral("Applying"),
                  [&] { outcome = apply_recipe(read.recipe, rows, RecipeStage::AfterRead, lately); });
        if (previous) {
            // Counts the added rows that no rule altered, recognised by the same record coming out
            // as went in. With three added rows, one dropped by the recipe, one changed into
            // another record and one passed through, the count is 1.
            std::size_t uncovered = 0;
            for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
                const ChannelPtr& given = rows[outcome.origins[i]];
                const auto it = change_of.find(given.get());
                uncovered += it != change_of.end() && it->second == DownloadChange::Kind::Added &&
                                     outcome.rows[i].get() == given.get()
                                 ? 1
                                 : 0;
            }
            outcome.new_uncovered = uncovered;
        }
        fresh.lines << outcome.summary(QFileInfo(recipe_path).fileName());
        fresh.details << unmatched_rule_lines(read.recipe, outcome, 20);
        // Moved out last, after the summary and the unmatched rules have been taken from the
        // complete outcome.
        result = std::move(outcome.rows);
        origins = std::move(outcome.origins);
    }
    // What the focus views show: the rows as the recipe left them.
    for (std::size_t i = 0; i < result.size(); ++i) {
        // The change is looked up by the record as downloaded, but the identity stored is that of
        // the row after the recipe, since that is what the workset will hold. With origins 0 and
        // 2, the second result row is looked up as the third downloaded one, and the row dropped
        // between them is not listed.
        const Channel* given = origins.empty() ? result[i].get() : rows[origins[i]].get();
        const auto it = change_of.find(given);
        if (it == change_of.end())
            continue;
        (it->second == DownloadChange::Kind::Added ? fresh.added : fresh.changed)
            .push_back(download_row_identity(*result[i]));
    }
    // Only now may the caller's list be overwritten, as the loop above still read the downloaded
    // rows through their origins.
    rows = std::move(result);
    return fresh;
}

// The lines go both to the log and into the dialog, the details to the log alone. The comparison
// is stored first, so the views of added and changed rows already answer for this read when the
// dialog opens.
void MainWindow::tell_fresh_read(const FreshRead& read) {
    recipe_holder.set_comparison(read.added, read.changed);
    for (const QString& line : read.lines)
        append_task_log(line);
    for (const QString& line : read.details)
        append_task_log(line);
    dialogs->information(QStringLiteral("Recipe Applied"), read.lines.join(QLatin1Char('\n')));
}

// ---- The previous download ------------------------------------------------------------------

void MainWindow::compare_with_previous_download() {
    if (model->channels().empty()) {
        dialogs->information(QStringLiteral("No Rows"), QStringLiteral("Load a playlist first."));
        return;
    }
    std::optional<ChannelList> previous;
    QString problem;
    // The kept download is offered only for a bound source that has one. In the other cases the
    // user goes straight to choosing a file.
    if (!recipe_holder.bound_recipe(current_path).isEmpty()) {
        const std::optional<ChannelList> kept = recipe_holder.read_previous(current_path, &problem);
        if (kept) {
            const int answer = dialogs->choice(
                QStringLiteral("Compare With Previous Download"),
                QStringLiteral("Compare the workset with the download kept for %1, or with a file?")
                    .arg(masked_link(current_path)),
                {QStringLiteral("The Kept Download"), QStringLiteral("Choose a File…"),
                 QStringLiteral("Cancel")});
            // Answer 1 leaves the previous list empty on purpose, which leads into the file dialog
            // below. Cancel ends the command.
            if (answer == 0)
                previous = kept;
            else if (answer != 1)
                return;
        }
    }
    if (!previous) {
        const QString path =
            dialogs->open_file(QStringLiteral("Compare With Previous Download"), dialog_folder(),
                               QStringLiteral("Playlist/JSON Files (*.m3u *.m3u8 *.json);;All Files (*.*)"));
        if (path.isEmpty())
            return;
        LoadResult read = load_channels_from_path(path);
        if (!read.ok()) {
            dialogs->critical(QStringLiteral("Compare Failed"), read.error.message);
            return;
        }
        ChannelList rows;
        rows.reserve(read.records.size());
        for (Json& value : read.records)
            rows.push_back(Channel::create(std::move(value)));
        previous = std::move(rows);
    }
    // The right-hand side is the workset as it stands, edits included, and not the download it
    // came from. A row edited by hand can therefore appear as changed.
    const DownloadComparison comparison = compare_downloads(*previous, model->channels());
    std::vector<std::string> added;
    std::vector<std::string> changed;
    // Removed rows match neither branch: they are in the summary and the report, but there is no
    // row in the workset to show for them.
    for (const DownloadChange& change : comparison.changes)
        if (change.kind == DownloadChange::Kind::Added)
            added.push_back(download_row_identity(*change.record));
        else if (change.kind == DownloadChange::Kind::Changed)
            changed.push_back(download_row_identity(*change.record));
    // Stored before the question is asked, so the added and changed rows can be shown whether or
    // not the user saves a report. It takes the place of the comparison from the last fresh read.
    recipe_holder.set_comparison(added, changed);
    append_task_log(comparison.summary());
    const int answer = dialogs->choice(
        QStringLiteral("Compare With Previous Download"),
        comparison.summary() +
            QStringLiteral("\n\nTools > Recipe > Show Added Since Last Download and Show Changed Since Last "
                           "Download show those rows."),
        {QStringLiteral("Save Report…"), QStringLiteral("Close")});
    if (answer != 0)
        return;
    const QString path = dialogs->save_file(QStringLiteral("Save Changes Report"),
                                            QDir(dialog_folder()).filePath(QStringLiteral("changes.tsv")),
                                            QStringLiteral("Tab-separated (*.tsv);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    const std::string text = changes_report(comparison);
    const WriteResult written = write_file_atomically(path, [&text](const ChunkSink& sink) { sink(text); });
    if (!written.ok()) {
        dialogs->warning(QStringLiteral("Report Not Written"), written.error);
        return;
    }
    append_task_log(QStringLiteral("Wrote the changes since the last download to %1.").arg(path));
}

// Filters reset, the rows the last comparison found checked, a log line.
void MainWindow::show_rows_since_last_download(bool added) {
    // The counts belong to the last comparison, made by a fresh read or on request. When there is
    // nothing to show, the filters and check marks stay as they are.
    if ((added ? recipe_holder.added_count() : recipe_holder.changed_count()) == 0) {
        const QString word = added ? QStringLiteral("Added") : QStringLiteral("Changed");
        dialogs->information(QStringLiteral("No %1 Rows").arg(word),
                             added
                                 ? QStringLiteral("No row of the workset is new since the last download.")
                                 : QStringLiteral("No row of the workset changed since the last download."));
        return;
    }
    const QString all = QStringLiteral("All");
    // The filters go first, since a row found by the comparison could otherwise stay hidden behind
    // one. The view is refreshed once, after the checks are set.
    set_filter_bar_quietly(QString(), all, all, all);
    const int checked = model->set_checks([this, added](const Channel& record) {
        return added ? recipe_holder.added(record) : recipe_holder.changed(record);
    });
    refresh_view_state();
    update_stats();
    append_task_log(QStringLiteral("Showing rows %1 since the last download: %2 checked.")
                        .arg(added ? QStringLiteral("added") : QStringLiteral("changed"))
                        .arg(checked));
}

void MainWindow::show_added_since_last_download() {
    show_rows_since_last_download(true);
}

void MainWindow::show_changed_since_last_download() {
    show_rows_since_last_download(false);
}

void MainWindow::edit_recipe() {
    // The recipe being recorded comes before the bound one, and the user is asked for a file only
    // if there is neither.
    QString path =
        recipe_holder.recording() ? recipe_holder.recording_file() : recipe_holder.bound_recipe(current_path);
    if (path.isEmpty())
        path = dialogs->open_file(QStringLiteral("Edit Recipe"), dialog_folder(),
                                  QStringLiteral("Recipes (*.recipe.json *.json);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    RecipeRead read = read_recipe_file(path);
    if (!read.ok()) {
        dialogs->warning(QStringLiteral("Recipe Not Read"),
                         QStringLiteral("Cannot read the recipe \"%1\": %2").arg(path, read.error));
        return;
    }
    // The recipe is moved into the request, so from here on its rules must be read from there, as
    // the match counts and the earlier rule count below do.
    RecipeEditRequest request{path, std::move(read.recipe), {}};
    request.matches = count_rule_matches(request.recipe, model->channels());
    const std::optional<Recipe> edited = dialogs->edit_recipe(request);
    if (!edited)
        return;
    const std::size_t before = request.recipe.rules.size();
    // The recording holds the rules of its file in memory. Editing that file goes through the
    // holder, because writing it directly would let the next recorded step put the old rules back.
    // The paths are compared in absolute form.
    if (recipe_holder.recording() && QFileInfo(path).absoluteFilePath() == recipe_holder.recording_file()) {
        if (const QString failure = recipe_holder.replace(*edited); !failure.isEmpty()) {
            dialogs->warning(QStringLiteral("Recipe Not Written"), failure);
            return;
        }
    } else {
        const std::string text = recipe_text(*edited);
        const WriteResult written =
            write_file_atomically(path, [&text](const ChunkSink& sink) { sink(text); });
        if (!written.ok()) {
            dialogs->warning(QStringLiteral("Recipe Not Written"), written.error);
            return;
        }
    }
    append_task_log(QStringLiteral("Saved the recipe %1: %2 rules (%3 before).")
                        .arg(path, grouped_count(edited->rules.size()), grouped_count(before)));
}

// ---- Find and replace, numbers --------------------------------------------------------------

void MainWindow::find_and_replace() {
    if (model->channels().empty()) {
        dialogs->information(QStringLiteral("No Rows"), QStringLiteral("Load a playlist first."));
        return;
    }
    // The dialog counts a large list off this thread as the user types.
    if (workset_held_busy(model->channels().size()))
        return;
    // The lists are copied but the records in them are shared with the model. That is why a
    // background task that writes records was ruled out first.
    FindReplaceRequest request{std::make_shared<const ChannelList>(visible_channels()),
                               std::make_shared<const ChannelList>(model->checked_channels()),
                               std::make_shared<const ChannelList>(model->channels())};
    const std::optional<FindReplaceChoice> chosen = dialogs->find_replace(request);
    if (!chosen)
        return;
    if (const QString error = chosen->replace.error(); !error.isEmpty()) {
        dialogs->warning(QStringLiteral("Find and Replace"),
                         QStringLiteral("Nothing was changed: %1").arg(error));
        return;
    }
    // Takes the list that the dialog was given, not a newly computed one, so the replacement
    // covers the same rows the user saw counted.
    const ChannelList rows = chosen->scope == EditScope::Visible   ? *request.visible
                             : chosen->scope == EditScope::Checked ? *request.checked
                                                                   : *request.all;
    // Over many rows off this thread, with the strip's progress; Escape stops it and nothing changes.
    std::atomic<bool> stop{false};
    FindReplacePlan plan;
    run_heavy(
        rows.size(), QStringLiteral("Find and Replace"), QStringLiteral("Replacing (Escape stops)"),
        [&] { plan = plan_find_replace(chosen->replace, rows, &stop); }, &stop);
    // Planning writes nothing to the rows, so dropping the plan is all it takes to leave the
    // workset unchanged. A closing window counts as a stop too.
    if (plan.stopped || task_stop->load()) {
        append_task_log(QStringLiteral("Find and Replace stopped: nothing was changed."));
        return;
    }
    const QString told =
        QStringLiteral("Find and Replace in %1: \"%2\" by \"%3\"")
            .arg(to_qstring(chosen->replace.field), chosen->replace.find, chosen->replace.replacement);
    if (plan.rows.empty()) {
        append_task_log(told + QStringLiteral(": no row changed."));
        dialogs->information(QStringLiteral("Find and Replace"), QStringLiteral("No row changes."));
        return;
    }
    // The plan's rows are positions within this same list, so both must be passed on together.
    // Only an edit of the whole workset can become a general rule; one on the visible or checked
    // rows would reach too far when replayed, and is recorded row by row.
    apply_field_edits(rows, plan.rows, plan.values, chosen->replace.field,
                      chosen->scope == EditScope::All ? std::optional(find_replace_rule(chosen->replace))
                                                      : std::nullopt);
    append_task_log(told + QStringLiteral(": %1 rows changed.").arg(grouped_count(plan.rows.size())));
}

// One undo step: the planned texts of one field written on the rows; recorded as the rule given
// (an edit of every row is one rule for every download), else row by row.
void MainWindow::apply_field_edits(const ChannelList& rows, const std::vector<std::size_t>& at,
                                   const std::vector<std::string>& values, const std::string& field,
                                   std::optional<RecipeRule> every_row_rule) {
    // The positions and the values run in parallel: positions 4 and 7 with the values "a" and "b"
    // give "a" to the fifth row and "b" to the eighth.
    ChannelList edited;
    edited.reserve(at.size());
    for (const std::size_t row : at)
        edited.push_back(rows[row]);
    snapshot_current_workset();
    // The old copies serve only the row-by-row recording and must be taken before the records are
    // written. With a general rule they would be wasted work.
    const ChannelList before = every_row_rule ? ChannelList() : rows_before_edit(edited);
    if (every_row_rule && recipe_keys())
        record_recipe_rules({std::move(*every_row_rule)});
    // One value is used up for each record changed. This relies on the records being visited once
    // each and in the order of the list passed in.
    auto value = values.begin();
    model->change_records(edited, WorksetChange::Texts | WorksetChange::Statuses,
                          [&value, &field](Channel& record) { set_curated_field(record, field, *value++); });
    refresh_view_state(true);
    // Moving the rule out above emptied the rule but not the optional around it, so this test
    // still tells the two ways of recording apart.
    if (every_row_rule)
        recipe_step_done();
    else
        record_edits(before, edited);
}

void MainWindow::number_channels() {
    if (model->channels().empty()) {
        dialogs->information(QStringLiteral("No Rows"), QStringLiteral("Load a playlist first."));
        return;
    }
    const ChannelList checked = model->checked_channels();
    const ChannelList visible = visible_channels();
    const std::optional<NumberChoice> chosen =
        dialogs->number_channels({visible.size(), checked.size(), model->channels().size()});
    if (!chosen)
        return;
    // The order of the rows decides their numbers. The whole workset is in order already; checked
    // and visible rows are first brought into it.
    const ChannelList rows =
        chosen->scope == EditScope::All
            ? model->channels()
            : in_workset_order(model->channels(), chosen->scope == EditScope::Checked ? checked : visible);
    // Only rows whose number would change are in the plan, so an empty plan means that the numbers
    // are in place, and neither an undo step nor a rule is made.
    const NumberPlan plan = plan_channel_numbers(rows, chosen->start, chosen->per_group);
    if (plan.rows.empty()) {
        dialogs->information(QStringLiteral("Number Channels"),
                             QStringLiteral("Every row has its number already."));
        return;
    }
    // For the whole workset the start and the grouping are recorded, not the numbers themselves,
    // so a replay can number a list of another length.
    apply_field_edits(rows, plan.rows, plan.values, "tvg-chno",
                      chosen->scope == EditScope::All
                          ? std::optional(numbering_rule(chosen->start, chosen->per_group))
                          : std::nullopt);
    // Counts the rows in the chosen scope, not just those rewritten: if 3 of 50 rows needed a new
    // number, the line says 50.
    append_task_log(QStringLiteral("Numbered %1 rows from %2%3.")
                        .arg(grouped_count(rows.size()))
                        .arg(chosen->start)
                        .arg(chosen->per_group ? QStringLiteral(", each group on its own") : QString()));
}

} // namespace queldrax
