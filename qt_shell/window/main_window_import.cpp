// Loading a folder, merging a file or a folder, and the steps every load ends with.
#include "main_window.h"

#include "load_normalization.h"
#include "workset_views.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

namespace queldrax {

namespace {

// Drops the user's input to every widget while a folder is read on the GUI thread: the window
// repaints between files, but no command can start in the middle of the load. Closing the
// window is not input and still arrives.
class InputGuard : public QObject {
public:
    InputGuard() { qApp->installEventFilter(this); }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

// "folder load" gives "Folder Load".
QString capitalised(const QString& label) {
    QStringList words = label.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

int percent_of(qsizetype done, qsizetype total) {
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

} // namespace

std::optional<ChannelList> MainWindow::load_channels_from_folder(const QString& folder,
                                                                 const QString& source_label,
                                                                 QStringList& files) {
    files = collect_import_files(folder, IMPORT_SUFFIXES);
    if (files.isEmpty()) {
        dialogs->information(
            QStringLiteral("No Supported Files"),
            QStringLiteral("No .m3u, .m3u8, or .json files were found in the selected folder."));
        return std::nullopt;
    }
    const QString scope = capitalised(source_label);
    const InputGuard guard;
    start_loading_progress(scope);
    ChannelList combined;
    QStringList failed;
    loading_cancelled = false;
    try {
        const qsizetype total = files.size();
        for (qsizetype index = 1; index <= total && !loading_cancelled; ++index) {
            const QString name = QFileInfo(files[index - 1]).fileName();
            update_loading_progress(percent_of(index - 1, total), name);
            if (loading_cancelled)
                break;
            NormalizedLoad loaded = read_and_prepare_channels(files[index - 1]);
            if (loaded.error.isEmpty()) {
                log_normalization(loaded.skipped, loaded.flagged, source_label + QLatin1Char(' ') + name);
                combined.insert(combined.end(), std::make_move_iterator(loaded.records.begin()),
                                std::make_move_iterator(loaded.records.end()));
            } else {
                failed << name; // the reason is not shown: one line names every skipped file
            }
            update_loading_progress(percent_of(index, total), name);
        }
    } catch (...) {
        finish_loading_progress(true);
        throw;
    }
    finish_loading_progress();
    if (!failed.isEmpty())
        append_task_log(QStringLiteral("%1 skipped %2 file(s): %3")
                            .arg(scope)
                            .arg(failed.size())
                            .arg(failed.join(QStringLiteral(", "))));
    if (loading_cancelled)
        return std::nullopt; // the window is closing: nothing more to show
    return combined;
}

void MainWindow::show_loaded_rows(const ChannelList& kept, ChannelList fresh, const QString& reset_message,
                                  const QString& path_text) {
    channels.clear(); // the old workset goes with the model's reset, not later
    model->set_channels(kept, std::move(fresh));
    channels = model->channels;
    refresh_view_state();
    if (!model->channels.empty() && proxy->rowCount() == 0) {
        reset_filters();
        refresh_view_state();
        statusBar()->showMessage(reset_message, 5000);
    }
    path_label->setText(path_text);
    update_stats();
}

QString MainWindow::merge_source_text() const {
    return current_path.isEmpty() ? QStringLiteral("Merged Session") : current_path;
}

void MainWindow::load_folder() {
    const QString folder =
        dialogs->existing_directory(QStringLiteral("Load Playlist Folder"), QDir::currentPath());
    if (!folder.isEmpty())
        load_folder_path(folder);
}

void MainWindow::load_folder_path(const QString& folder) {
    QStringList files;
    std::optional<ChannelList> loaded =
        load_channels_from_folder(folder, QStringLiteral("folder load"), files);
    if (!loaded)
        return;
    current_path = folder;
    show_loaded_rows({}, std::move(*loaded),
                     QStringLiteral("Filters were reset so the loaded folder rows are visible."),
                     QStringLiteral("Current Source: Folder (%1 files) - %2").arg(files.size()).arg(folder));
    append_task_log(
        QStringLiteral("Loaded %1 row(s) from folder %2.").arg(model->channels.size()).arg(folder));
}

void MainWindow::merge_file() {
    const QString path =
        dialogs->open_file(QStringLiteral("Merge Playlist or JSON"), QDir::currentPath(),
                           QStringLiteral("Playlist/JSON Files (*.m3u *.m3u8 *.json);;All Files (*.*)"));
    if (!path.isEmpty())
        merge_file_path(path);
}

void MainWindow::merge_file_path(const QString& path) {
    NormalizedLoad loaded = read_and_prepare_channels(path);
    if (!loaded.error.isEmpty()) {
        dialogs->critical(QStringLiteral("Merge Failed"), loaded.error);
        return;
    }
    log_normalization(loaded.skipped, loaded.flagged, QStringLiteral("merge"));
    const std::size_t incoming = loaded.records.size();
    show_loaded_rows(model->channels, std::move(loaded.records),
                     QStringLiteral("Filters were reset so the merged rows are visible."),
                     QStringLiteral("Current File: %1").arg(merge_source_text()));
    append_task_log(QStringLiteral("Merged %1 row(s) from %2. Total rows: %3.")
                        .arg(incoming)
                        .arg(path)
                        .arg(model->channels.size()));
}

void MainWindow::merge_folder() {
    const QString folder =
        dialogs->existing_directory(QStringLiteral("Merge Playlist Folder"), QDir::currentPath());
    if (!folder.isEmpty())
        merge_folder_path(folder);
}

void MainWindow::merge_folder_path(const QString& folder) {
    QStringList files;
    std::optional<ChannelList> loaded =
        load_channels_from_folder(folder, QStringLiteral("folder merge"), files);
    if (!loaded)
        return;
    const std::size_t incoming = loaded->size();
    show_loaded_rows(model->channels, std::move(*loaded),
                     QStringLiteral("Filters were reset so the merged folder rows are visible."),
                     QStringLiteral("Current Source: %1").arg(merge_source_text()));
    append_task_log(QStringLiteral("Merged %1 row(s) from %2 folder file(s). Total rows: %3.")
                        .arg(incoming)
                        .arg(files.size())
                        .arg(model->channels.size()));
}

} // namespace queldrax
