// The settings store at start and at close, the closing steps, and the workset kept at close.
#include "window/main_window.h"

#include "export_rules.h"
#include "io/file_writer.h"
#include "settings_table.h"
#include "window/application.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace queldrax {

namespace {

constexpr int LEFT_PANE_MINIMUM = 520;
constexpr int RIGHT_PANE_MINIMUM = 560;

} // namespace

std::optional<QList<int>> splitter_sizes_from_setting(const QVariant& stored) {
    const QStringList entries = stored.toStringList();
    if (entries.isEmpty())
        return std::nullopt;
    QList<int> sizes;
    for (const QString& entry : entries) {
        bool whole = false;
        const int size = entry.trimmed().toInt(&whole);
        if (!whole)
            return std::nullopt;
        if (size > 0)
            sizes << size;
    }
    // The right pane collapsed by its handle stays collapsed.
    if (sizes.size() == 1 && entries.size() >= 2 && entries[1].trimmed() == QStringLiteral("0"))
        return QList<int>{sizes[0], 0};
    if (sizes.size() >= 2) {
        const int total = sizes[0] + sizes[1];
        int left = std::max(sizes[0], LEFT_PANE_MINIMUM);
        const int right = std::max(sizes[1], RIGHT_PANE_MINIMUM);
        if (total > 0 && left + right > total)
            left = std::max(LEFT_PANE_MINIMUM, total - right);
        return QList<int>{left, right};
    }
    if (sizes.size() == 1)
        return sizes;
    return std::nullopt;
}

std::optional<WindowPlacement> window_placement_from_setting(const QVariant& stored, const QRect& available) {
    const QStringList entries = stored.toStringList();
    if (entries.size() < 4 || !available.isValid())
        return std::nullopt;
    int numbers[5] = {0, 0, 0, 0, 0};
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), 5); ++i) {
        bool whole = false;
        numbers[i] = entries[i].trimmed().toInt(&whole);
        if (!whole)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    // A size that no longer fits the screen (another monitor, a lower resolution) is clamped to
    // it (never below the size a new window takes on a small screen), and moved onto it.
    const int width = std::clamp(numbers[2], MAIN_WINDOW_MINIMUM.width(),
                                 std::max(available.width(), MAIN_WINDOW_LOWER_BOUND.width()));
    const int height = std::clamp(numbers[3], MAIN_WINDOW_MINIMUM.height(),
                                  std::max(available.height(), MAIN_WINDOW_LOWER_BOUND.height()));
    const int left =
        std::clamp(numbers[0], available.left(), std::max(available.left(), available.right() + 1 - width));
    const int top =
        std::clamp(numbers[1], available.top(), std::max(available.top(), available.bottom() + 1 - height));
    return WindowPlacement{QRect(left, top, width, height), numbers[4] != 0};
}

void set_combo_to_value(QComboBox* box, const QVariant& value, const QString& fallback) {
    QString wanted = value.toString().trimmed();
    if (wanted.isEmpty())
        wanted = fallback;
    int index = box->findText(wanted, Qt::MatchExactly);
    if (index < 0)
        index = box->findText(fallback, Qt::MatchExactly);
    box->setCurrentIndex(std::max(index, 0));
}

QString recovery_session_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recovery_session.json"));
}

// The settings store: the filter bar and the splitter at start, everything at close.
void MainWindow::restore_settings() {
    search_edit->setText(settings::filter_search.read(settings));
    set_combo_to_value(type_box, settings::filter_type.read(settings));
    set_combo_to_value(status_box, settings::filter_status.read(settings));
    saved_group_filter = settings::filter_group.read(settings);
    set_combo_to_value(group_box, saved_group_filter);
    hide_adult_box->setChecked(settings::filter_hide_adult.read(settings));
    if (const std::optional<QList<int>> sizes =
            splitter_sizes_from_setting(settings::layout_splitter.read(settings)))
        splitter->setSizes(*sizes);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (const std::optional<WindowPlacement> placement = window_placement_from_setting(
            settings::layout_window.read(settings), screen ? screen->availableGeometry() : QRect())) {
        setGeometry(placement->frame);
        if (placement->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    apply_filters();
}

void MainWindow::save_settings() {
    settings::filter_search.write(settings, search_edit->text());
    settings::filter_group.write(settings, group_box->currentText());
    settings::filter_type.write(settings, type_box->currentText());
    settings::filter_status.write(settings, status_box->currentText());
    settings::filter_hide_adult.write(settings, hide_adult_box->isChecked());
    settings::layout_splitter.write(settings, splitter->sizes());
    const QRect frame = isMaximized() ? normalGeometry() : geometry();
    settings::layout_window.write(
        settings, {frame.x(), frame.y(), frame.width(), frame.height(), isMaximized() ? 1 : 0});
    settings::player_volume.write(settings, volume_slider->value());
    settings::player_rate.write(settings, playback_rate_box->currentText());
    settings::player_queue.write(settings, player_queue_box->currentText());
    settings::player_loop.write(settings, player_loop_button->isChecked());
    settings.sync();
}

namespace {

// Why a path of the data folder must not be written through: a symbolic link, or an entry that
// belongs to another user. Empty when it is safe, or (for the file) when it does not exist yet.
QString unsafe_path_reason(const QString& path, bool folder) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return folder ? QStringLiteral("the data folder cannot be read.") : QString();
    if (S_ISLNK(status.st_mode))
        return folder ? QStringLiteral("the data folder is a symbolic link.")
                      : QStringLiteral("it is a symbolic link.");
    if (status.st_uid != ::geteuid())
        return folder ? QStringLiteral("the data folder belongs to another user.")
                      : QStringLiteral("it belongs to another user.");
    if (folder && !S_ISDIR(status.st_mode))
        return QStringLiteral("the data folder is not a folder.");
    return {};
}

} // namespace

QString write_data_file(const QString& path, const std::function<void(const ChunkSink&)>& produce) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot write \"%1\": the folder cannot be created.").arg(path);
    // The folder is made the user's alone and the file is replaced: neither may lead elsewhere
    // (a link to a shared folder, a planted link to another file) or belong to someone else.
    QString refused = unsafe_path_reason(folder, true);
    if (refused.isEmpty())
        refused = unsafe_path_reason(path, false);
    if (!refused.isEmpty())
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, refused);
    // The links often carry account names and passwords: for the user's eyes only.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const WriteResult written =
        write_file_atomically(path, produce, FileMode::Text, FileAccess::OwnerOnly, FileLinks::Refuse);
    return written.ok() ? QString() : written.error;
}

// The session written at close, for "Restore Last Workset"; gives false (and says why on
// standard error) when it could not be written.
bool MainWindow::write_recovery_session() {
    if (model->channels().empty())
        return true; // an earlier recovery file stays
    const QString failure = write_data_file(recovery_session_path(), [this](const ChunkSink& sink) {
        write_session(current_path, model->channels(), sink, model->playlist_header);
    });
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return false;
    }
    return true;
}

// Takes the undo snapshot, then loads the session written when the window last closed.
void MainWindow::restore_last_workset() {
    const QString path = recovery_session_path();
    if (!QFileInfo(path).isFile()) {
        dialogs->information(QStringLiteral("No Recovery Workset"),
                             QStringLiteral("No workset was saved at the last close."));
        return;
    }
    load_session_file(path, true); // the undo step is taken once the file is read
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A running task gives up now, while this thread's loop still runs, and reports nothing; a
    // load stops reading and shows nothing.
    task_stop->store(true);
    apply_pending_verdicts(); // the recovery session keeps the verdicts that arrived
    // The verdicts gathered go to the history within a second, or not at all.
    history_holder.close(1000);
    loading_cancelled = true;
    if (active_loader)
        active_loader->stop();
    guide_holder.stop_read();
    stop_download();
    reattach_player_widget();
    stop_player();
    save_settings();
    // The window goes at once; the workset goes to disk behind it, never in the way of the close
    // (a million rows take seconds to write).
    hide();
    QGuiApplication::sync();
    write_recovery_session();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    fit_window_height();
    QMainWindow::resizeEvent(event);
}

} // namespace queldrax
