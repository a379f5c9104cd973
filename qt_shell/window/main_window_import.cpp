// Loading a folder, merging a file or a folder, and the steps every load ends with.
#include "window/main_window.h"

#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "link_masking.h"
#include "window/input_guard.h"
#include "workset_views.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace queldrax {

namespace {

// "folder load" gives "Folder Load".
QString capitalised(const QString& label) {
    // Splitting keeps empty parts, so double blanks survive the join. Such parts have to be
    // skipped below, as an empty string has no first letter to change.
    QStringList words = label.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// The fraction is cut, not rounded: 1 of 3 gives 33. The total must not be zero; here it is the
// number of files in a read that has reached at least one.
int percent_of(qsizetype done, qsizetype total) {
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

// A load quicker than this shows no progress; the progress moves this often.
constexpr qint64 QUIET_LOAD_MS = 300;
// This is the ticker's interval for progress within a file; the start and end of a file update the
// strip as well.
constexpr int LOAD_PROGRESS_INTERVAL_MS = 100;

} // namespace

std::optional<PlaylistLoader::Outcome> MainWindow::read_playlists(const QStringList& files,
                                                                  const QString& scope, bool progress_at_once,
                                                                  PlaylistLoader::Source source) {
    if (refused(task_gate.may_start(TaskKind::Loading)))
        return std::nullopt;
    const InputGuard guard;
    loading_cancelled = false;
    PlaylistLoader loader(files, source);
    bool finished = false;
    QEventLoop loop;
    connect(&loader, &PlaylistLoader::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    // The strip shows each file's start and end, as a load on this thread did, and within a
    // file how much of it is read.
    bool shown = false;
    int file_at = 0;
    qsizetype files_ended = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto show = [&](int percent) {
        // A quick read shows nothing: the strip would only flicker.
        if (!shown && !progress_at_once && elapsed.elapsed() < QUIET_LOAD_MS)
            return;
        if (!shown)
            start_loading_progress(scope);
        shown = true;
        update_loading_progress(percent, QFileInfo(files[file_at]).fileName());
    };
    connect(&loader, &PlaylistLoader::file_started, &loop, [&](int index) {
        file_at = index;
        show(percent_of(index, files.size()));
    });
    connect(&loader, &PlaylistLoader::file_ended, &loop, [&](int index) {
        files_ended = index + 1;
        show(percent_of(files_ended, files.size()));
    });
    QTimer ticker;
    ticker.setInterval(LOAD_PROGRESS_INTERVAL_MS);
    connect(&ticker, &QTimer::timeout, &loop, [&] {
        // Only inside the file whose start the strip shows already.
        if (loader.current_file() == file_at && files_ended == file_at)
            show(static_cast<int>((file_at + loader.file_fraction()) / static_cast<double>(files.size()) *
                                  100.0));
    });
    active_loader = &loader;
    show(0);
    loader.start();
    ticker.start();
    loop.exec(); // also ends when the application quits
    ticker.stop();
    if (!finished)
        loading_cancelled = true;
    if (loading_cancelled)
        loader.stop();
    loader.wait();
    active_loader = nullptr;
    if (shown)
        finish_loading_progress(loading_cancelled);
    if (loading_cancelled)
        return std::nullopt; // the window is closing: nothing more to show
    return loader.take();
}

// Fills files even when the read is then cancelled, but leaves header and failed_names untouched
// in that case. A folder without playlists is reported here and also gives no value.
std::optional<ChannelList> MainWindow::load_channels_from_folder(const QString& folder,
                                                                 const QString& source_label,
                                                                 QStringList& files, OptionalHeader& header,
                                                                 QStringList* failed_names) {
    files = collect_import_files(folder, IMPORT_SUFFIXES);
    if (files.isEmpty()) {
        dialogs->information(
            QStringLiteral("No Supported Files"),
            QStringLiteral("No .m3u, .m3u8, or .json files were found in the selected folder."));
        return std::nullopt;
    }
    return read_file_set(files, source_label, header, failed_names);
}

// Reads every playlist of a folder with the loading progress; nothing when it holds none
// (already reported). `files` receives the files found, failed ones included, `failed` the
// names of those that could not be read, and `header` the files' headers merged.
// The same for a given set of files, which must not be empty.
std::optional<ChannelList> MainWindow::read_file_set(const QStringList& files, const QString& source_label,
                                                     OptionalHeader& header, QStringList* failed_names) {
    const QString scope = capitalised(source_label);
    // Asks for progress at once, where a single file stays quiet at first.
    std::optional<PlaylistLoader::Outcome> read = read_playlists(files, scope, true);
    if (!read)
        return std::nullopt;
    QStringList failed;
    for (const PlaylistLoader::FileOutcome& file : read->files) {
        const QString name = QFileInfo(file.path).fileName();
        if (file.error.ok())
            log_normalization(file.skipped, file.flagged, source_label + QLatin1Char(' ') + name);
        else
            failed << name; // the reason is not shown: one line names every skipped file
    }
    if (!failed.isEmpty())
        append_task_log(QStringLiteral("%1 skipped %2 file(s): %3")
                            .arg(scope, QString::number(failed.size()), failed.join(QStringLiteral(", "))));
    // Written after the read is known to have gone through, so a cancelled one leaves the caller's
    // header alone.
    header = std::move(read->header);
    if (failed_names)
        *failed_names = failed;
    // The move is spelled out because a member of a local object is not moved by the return
    // itself, and the list would be copied.
    return std::move(read->records);
}

// Reads one file and, unlike a set, treats its error as the end: the reason is shown in a dialog
// and no value is returned. Callers can take any value they get as a good read.
std::optional<PlaylistLoader::Outcome>
// One file for a load or merge: a failure is shown in a box with the given title, the
// normalization is logged under `label`.
MainWindow::read_playlist_file(const QString& path, const QString& label, const QString& failure_title) {
    std::optional<PlaylistLoader::Outcome> read = read_playlists({path}, capitalised(label), false);
    if (!read)
        return std::nullopt;
    // One path was passed in, so the first file outcome is the one for it.
    const PlaylistLoader::FileOutcome& file = read->files.front();
    if (!file.error.ok()) {
        dialogs->critical(failure_title, file.error.message);
        return std::nullopt;
    }
    log_normalization(file.skipped, file.flagged, label);
    return read;
}

// The steps every load and merge ends with: `kept` copied, then `fresh` records taken.
void MainWindow::show_loaded_rows(const ChannelList& kept, ChannelList fresh, const QString& reset_message,
                                  const QString& path_text) {
    model->set_channels(kept, std::move(fresh));
    refresh_view_state();
    // Filters are reset just when they hide everything. With 200 rows and none showing they go;
    // with 3 showing they stay, even if those 3 are old rows and the merged ones are hidden.
    if (!model->channels().empty() && proxy->rowCount() == 0) {
        reset_filters();
        refresh_view_state();
        statusBar()->showMessage(reset_message, 5000);
    }
    path_label->setText(path_text);
    update_stats();
}

// A merge keeps current_path, so the label goes on naming the first source. It is masked because
// that source may be an address and not a file.
QString MainWindow::merge_source_text() const {
    return current_path.isEmpty() ? QStringLiteral("Merged Session") : masked_link(current_path);
}

void MainWindow::load_folder() {
    const QString folder =
        dialogs->existing_directory(QStringLiteral("Load Playlist Folder"), dialog_folder());
    if (!folder.isEmpty())
        load_folder_path(folder);
}

// Before a load or merge replaces a workset that has rows: one "Restore Previous Workset"
// brings it back.
void MainWindow::snapshot_before_load() {
    if (!model->channels().empty())
        snapshot_current_workset();
}

// Import and merge after their dialogs.
void MainWindow::load_folder_path(const QString& folder) {
    QStringList files;
    QStringList failed;
    OptionalHeader header;
    std::optional<ChannelList> loaded =
        load_channels_from_folder(folder, QStringLiteral("folder load"), files, header, &failed);
    if (loaded)
        show_file_set(files, failed, std::move(header), std::move(*loaded), folder);
}

// Load Folder and Merge Folder for a set of files (dropped ones); `source` is the current path.
void MainWindow::load_file_set(const QStringList& files, const QString& source) {
    QStringList failed;
    OptionalHeader header;
    std::optional<ChannelList> loaded = read_file_set(files, QStringLiteral("folder load"), header, &failed);
    if (loaded)
        show_file_set(files, failed, std::move(header), std::move(*loaded), source);
}

void MainWindow::show_file_set(const QStringList& files, const QStringList& failed, OptionalHeader header,
                               ChannelList loaded, const QString& source) {
    // Nothing could be read: the workset stays, rather than give way to nothing.
    if (failed.size() == files.size()) {
        dialogs->warning(QStringLiteral("Folder Load Failed"),
                         QStringLiteral("No playlist of the folder could be read: %1.")
                             .arg(failed.join(QStringLiteral(", "))));
        return;
    }
    const std::optional<FreshRead> fresh = curate_fresh_read(loaded, header, source);
    if (!fresh)
        return;
    stop_recording_for(source);
    snapshot_before_load();
    current_path = source;
    model->playlist_header = std::move(header);
    show_loaded_rows({}, std::move(loaded),
                     QStringLiteral("Filters were reset so the loaded folder rows are visible."),
                     QStringLiteral("Current Source: Folder (%1 files) - %2").arg(files.size()).arg(source));
    append_task_log(
        QStringLiteral("Loaded %1 row(s) from folder %2.").arg(model->channels().size()).arg(source));
    remember_recent(source);
    if (fresh->bound)
        tell_fresh_read(*fresh);
    recipe_holder.note_fresh_read(source, model->data_generation());
}

void MainWindow::merge_file() {
    const QString path =
        dialogs->open_file(QStringLiteral("Merge Playlist or JSON"), dialog_folder(),
                           QStringLiteral("Playlist/JSON Files (*.m3u *.m3u8 *.json);;All Files (*.*)"));
    if (!path.isEmpty())
        merge_file_path(path);
}

// A failed or cancelled read returns before the snapshot and leaves rows and header as they were.
void MainWindow::merge_file_path(const QString& path) {
    std::optional<PlaylistLoader::Outcome> loaded =
        read_playlist_file(path, QStringLiteral("merge"), QStringLiteral("Merge Failed"));
    if (!loaded)
        return;
    snapshot_before_load();
    merge_header(model->playlist_header, loaded->header);
    // Counted now because the list is moved away in the next call.
    const std::size_t incoming = loaded->records.size();
    show_loaded_rows(model->channels(), std::move(loaded->records),
                     QStringLiteral("Filters were reset so the merged rows are visible."),
                     QStringLiteral("Current File: %1").arg(merge_source_text()));
    // Every text in one pass: a "%2" in the path stays as it is.
    append_task_log(QStringLiteral("Merged %1 row(s) from %2. Total rows: %3.")
                        .arg(QString::number(incoming), path, QString::number(model->channels().size())));
}

void MainWindow::merge_folder() {
    const QString folder =
        dialogs->existing_directory(QStringLiteral("Merge Playlist Folder"), dialog_folder());
    if (!folder.isEmpty())
        merge_folder_path(folder);
}

// No list of failed names is asked for: read_file_set logs the skipped files, and a merge has no
// old rows to lose when none could be read.
void MainWindow::merge_folder_path(const QString& folder) {
    QStringList files;
    OptionalHeader header;
    std::optional<ChannelList> loaded =
        load_channels_from_folder(folder, QStringLiteral("folder merge"), files, header);
    if (loaded)
        show_merged_file_set(files, std::move(header), std::move(*loaded));
}

void MainWindow::merge_file_set(const QStringList& files) {
    OptionalHeader header;
    std::optional<ChannelList> loaded = read_file_set(files, QStringLiteral("folder merge"), header, nullptr);
    if (loaded)
        show_merged_file_set(files, std::move(header), std::move(*loaded));
}

void MainWindow::show_merged_file_set(const QStringList& files, OptionalHeader header, ChannelList loaded) {
    // With no new rows the workset keeps its rows, so no snapshot is taken. The header is still
    // merged and the log then tells of 0 rows.
    if (!loaded.empty())
        snapshot_before_load();
    merge_header(model->playlist_header, header);
    const std::size_t incoming = loaded.size();
    show_loaded_rows(model->channels(), std::move(loaded),
                     QStringLiteral("Filters were reset so the merged folder rows are visible."),
                     QStringLiteral("Current Source: %1").arg(merge_source_text()));
    append_task_log(QStringLiteral("Merged %1 row(s) from %2 folder file(s). Total rows: %3.")
                        .arg(incoming)
                        .arg(files.size())
                        .arg(model->channels().size()));
}

// ---- Dropped files -------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // One local file among the dragged items is enough to accept. Whether it is a playlist is
    // decided after the drop, in open_dropped_paths.
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    if (event->mimeData())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    // Items that are not local were left out above, so a drop of web links alone ends here
    // unaccepted.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The drag's source waits for this handler: the loading starts once it has returned.
    QTimer::singleShot(0, this, [this, paths] { open_dropped_paths(paths); });
}

// Dropped files and folders: one playlist as Load File, several or a folder as Load Folder;
// over a workset with rows, "Replace or Merge?" comes first.
void MainWindow::open_dropped_paths(const QStringList& paths) {
    if (loading_busy)
        return;
    // Folders give their playlists as Load Folder finds them; other files that are no playlist go.
    QStringList files;
    QStringList skipped;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            files << collect_import_files(path, IMPORT_SUFFIXES);
        else if (info.isFile() && IMPORT_SUFFIXES.contains(path_suffix(info.fileName())))
            files << info.absoluteFilePath();
        else
            skipped << info.fileName();
    }
    // Names just what was dropped directly. Files of other kinds inside a dropped folder are not
    // listed, since the folder search returns its playlists alone.
    if (!skipped.isEmpty())
        append_task_log(QStringLiteral("Skipped %1 dropped file(s) that are no playlist: %2")
                            .arg(QString::number(skipped.size()), skipped.join(QStringLiteral(", "))));
    if (files.isEmpty()) {
        dialogs->information(QStringLiteral("No Supported Files"),
                             QStringLiteral("No .m3u, .m3u8, or .json files were dropped."));
        return;
    }
    bool merge = false;
    if (!model->channels().empty()) {
        // The answer is the position of the label: 0 replaces, 1 merges, and any other value
        // leaves the workset alone. Changing the order of the labels would change what each one
        // does. An empty workset skips the question and loads.
        const int answer = dialogs->choice(
            QStringLiteral("Replace or Merge?"),
            QStringLiteral("Replace the workset with the dropped playlists, or merge them into it?"),
            {QStringLiteral("Replace"), QStringLiteral("Merge"), QStringLiteral("Cancel")});
        if (answer != 0 && answer != 1)
            return;
        merge = answer == 1;
    }
    // Holds for a single dropped file. A folder with one playlist in it, or a playlist dropped
    // beside a skipped text file, goes through the set instead and is shown as a folder.
    const bool one_file = paths.size() == 1 && files.size() == 1 && !QFileInfo(paths.front()).isDir();
    if (one_file) {
        if (merge)
            merge_file_path(files.front());
        else
            load_path(files.front());
        return;
    }
    const QFileInfo first(paths.front());
    // A lone path reaching this point is a folder and names itself. Several give the folder that
    // holds the first: dropping x/a.m3u and y/b.m3u names x.
    const QString source = paths.size() == 1 ? first.absoluteFilePath() : first.absolutePath();
    if (merge)
        merge_file_set(files);
    else
        load_file_set(files, source);
}

} // namespace queldrax
