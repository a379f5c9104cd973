// A playlist from a link, the Recent list and where the file dialogs start.
#include "window/main_window.h"

#include "link_masking.h"
#include "load/playlist_download.h"
#include "xtream_account.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>

namespace queldrax {

namespace {

// Divides by 1024 * 1024 and keeps one decimal, so 1572864 bytes read as "1.5 MB".
QString megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

QString recent_list_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recent.json"));
}

// Where the open and save dialogs start: the current file's folder, the folder itself after
// Load Folder, the working directory after a link or when there is none.
QString MainWindow::dialog_folder() const {
    // A link has no folder on disk, and QFileInfo would take its text for a relative path, so
    // links and the empty path are settled before any file test.
    if (current_path.isEmpty() || is_web_link(current_path))
        return QDir::currentPath();
    const QFileInfo source(current_path);
    // Tested before absolutePath() is used, because for a folder that call gives the parent: with
    // /lists/tv loaded, the dialogs would start in /lists.
    if (source.isDir())
        return source.absoluteFilePath();
    const QString folder = source.absolutePath();
    // The folder may have gone since the file was loaded; the working directory then stands in.
    return QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

// ---- A playlist from a link ----------------------------------------------------------------

void MainWindow::load_playlist_link() {
    const std::optional<QString> answer = dialogs->text_input(
        QStringLiteral("Load Playlist Link"), QStringLiteral("Playlist link (http or https):"), QString());
    // A cancelled dialog (no value) and a blank answer both end here without a message. The text
    // is trimmed before it goes on because the strict URL parse takes it as given.
    if (!answer || answer->trimmed().isEmpty())
        return;
    load_playlist_link_url(answer->trimmed());
}

void MainWindow::load_playlist_link_url(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    // The host is tested on its own because QUrl can call a URL valid that names none.
    if (!is_web_link(link) || !url.isValid() || url.host().isEmpty()) {
        dialogs->warning(QStringLiteral("Invalid Link"),
                         QStringLiteral("Enter an http or https link to a playlist."));
        return;
    }
    // Asked before anything is created or shown, so a refusal leaves no download object, progress
    // or log line behind.
    if (refused(task_gate.may_start(TaskKind::PlaylistDownload)))
        return;
    // The masked form is for the log and the dialogs; the real link is kept apart and goes to the
    // download and to show_loaded_file().
    const QString shown = masked_link(link);
    auto* download = new PlaylistDownload(url, verify_probe_options.extra_ca_certificates, this);
    active_download = download;
    stop_download_action->setEnabled(true);
    start_loading_progress(QStringLiteral("Playlist Link"), QStringLiteral("Downloading"));
    append_task_log(QStringLiteral("Downloading playlist from %1.").arg(shown));
    connect(download, &PlaylistDownload::progress, this,
            [this, started = task_clock()](qint64 received, qint64 total) {
                const int percent = transfer_percent(received, total);
                update_loading_progress(percent, transfer_text(received, total, task_clock() - started));
            });
    connect(
        download, &PlaylistDownload::finished, this,
        [this, download, link, shown](bool ok, const QString& failure) {
            // Cleared on every outcome, before any return below, so that stop_download() never
            // reaches an object already handed to deleteLater().
            active_download = nullptr;
            stop_download_action->setEnabled(false);
            finish_loading_progress(!ok);
            download->deleteLater(); // the temporary file goes with it, once read
            // closeEvent() sets task_stop before it stops the download, so an end reported during
            // the close writes no log line and opens no dialog on a window that is going away.
            if (task_stop->load())
                return;
            if (!ok) {
                // This exact text tells a stop from a failure: it must match what PlaylistDownload
                // reports, or a stopped download would open the "Load Failed" dialog.
                if (failure == QStringLiteral("stopped")) {
                    append_task_log(QStringLiteral("Download stopped: %1.").arg(shown));
                    return;
                }
                append_task_log(QStringLiteral("Download failed: %1 (%2).").arg(shown, failure));
                dialogs->critical(
                    QStringLiteral("Load Failed"),
                    QStringLiteral("The playlist could not be downloaded from %1: %2.").arg(shown, failure));
                return;
            }
            // The download object still exists here although deleteLater() was called, since the
            // deletion waits until control is back in the event loop. That keeps file_path()
            // usable here and received() usable in the log line below.
            std::optional<PlaylistLoader::Outcome> loaded = read_playlist_file(
                download->file_path(), QStringLiteral("load"), QStringLiteral("Load Failed"));
            if (!loaded)
                return;
            // The link is passed as the source, not the path of the temporary file, which does not
            // outlive the download.
            show_loaded_file(std::move(*loaded), link);
            append_task_log(
                QStringLiteral("Loaded %1 row(s) from %2 (%3).")
                    .arg(QString::number(model->channels().size()), shown, megabytes(download->received())));
        });
    // Started last, once both signals are connected, so that no early report is missed.
    download->start();
}

void MainWindow::stop_download() {
    if (active_download)
        active_download->stop();
    // A guide's downloads end too; the download that reports its stop ends the rest.
    guide_holder.stop_download();
}

// ---- Recent --------------------------------------------------------------------------------

void MainWindow::read_recent_list() {
    recent_entries.clear();
    QFile file(recent_list_path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 1 << 20 bytes (1 MiB). The last argument of parse() turns exceptions off: bad
    // or cut text gives a discarded value, which is no array, and the list stays empty.
    const QByteArray bytes = file.read(1 << 20);
    const Json document = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (document.is_array())
        for (const Json& entry : document)
            if (entry.is_string() && !entry.get_ref<const std::string&>().empty() &&
                recent_entries.size() < MAX_RECENT)
                recent_entries << to_qstring(entry.get_ref<const std::string&>());
    // The first of equal entries is kept, which is the most recent one. This runs after the cap,
    // so a file with repeats can leave fewer than MAX_RECENT entries.
    recent_entries.removeDuplicates();
    rebuild_recent_menu();
}

// The Recent list: most recent first, at most MAX_RECENT, kept in recent_list_path().
void MainWindow::remember_recent(const QString& entry) {
    if (entry.isEmpty())
        return;
    // Removing before prepending moves a known entry to the front instead of doubling it: A, B, C
    // becomes C, A, B when C is opened again.
    recent_entries.removeAll(entry);
    recent_entries.prepend(entry);
    while (recent_entries.size() > MAX_RECENT)
        recent_entries.removeLast();
    write_recent_list();
}

void MainWindow::write_recent_list() {
    // The menu is rebuilt before the write, so it matches the list in memory even when the file
    // cannot be written.
    rebuild_recent_menu();
    Json list = Json::array();
    for (const QString& kept : recent_entries)
        list.push_back(to_std(kept));
    const std::string text = list.dump(2) + "\n";
    // Entries are stored in full, unmasked, because open_recent() needs the real link;
    // write_data_file() keeps the file to its owner. A failure costs only the saved list, so it is
    // logged without a dialog.
    const QString failure =
        write_data_file(recent_list_path(), [&text](const ChunkSink& sink) { sink(text); });
    if (!failure.isEmpty())
        append_task_log(QStringLiteral("The Recent list was not kept: %1").arg(failure));
}

void MainWindow::open_recent(const QString& entry) {
    // Provider sources and links are sorted out before the existence test below, which would
    // otherwise take them for missing files and drop them from the list.
    if (is_provider_source(entry)) {
        load_provider_account(entry);
        return;
    }
    if (is_web_link(entry)) {
        load_playlist_link_url(entry);
        return;
    }
    if (!QFileInfo::exists(entry)) {
        recent_entries.removeAll(entry);
        write_recent_list(); // at once, so that it does not come back at the next start
        statusBar()->showMessage(
            QStringLiteral("%1 no longer exists; it was removed from Recent.").arg(entry), 5000);
        return;
    }
    open_command_line_paths({entry}); // a folder as Load Folder, a file as Load File
}

void MainWindow::rebuild_recent_menu() {
    // Without a menu there is nothing to fill; the list itself is unaffected.
    if (!recent_menu)
        return;
    recent_menu->clear();
    for (const QString& entry : recent_entries) {
        // Only the label is shortened or masked. The action captures its own copy of the full
        // entry, since the loop's reference does not last until the click.
        const std::optional<ProviderAddress> account = parse_provider_source(entry);
        QString text = account ? account->shown_name() : masked_link(entry);
        text.replace(QLatin1Char('&'), QStringLiteral("&&")); // no mnemonic
        QAction* action = recent_menu->addAction(text);
        connect(action, &QAction::triggered, this, [this, entry] { open_recent(entry); });
    }
    recent_menu->setEnabled(!recent_entries.isEmpty());
}

} // namespace queldrax
