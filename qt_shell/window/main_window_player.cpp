// The preview player's commands, which the player carries out, and handing links to programs
// outside.
#include "window/main_window.h"

#include "classification.h"
#include "link_masking.h"
#include "player/preview_player.h"
#include "player/seek_slider.h"
#include "settings_table.h"
#include "url_split.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>

namespace queldrax {

// ---- Wiring --------------------------------------------------------------------------------

PreviewPlayer::Host MainWindow::player_host() {
    PreviewPlayer::Host host;
    host.playable_url = [this] { return current_external_url(); };
    host.link_asks_headers = [this] { return current_url().contains(QLatin1Char('|')); };
    host.current_name = [this]() -> std::optional<QString> {
        const Channel* record = current_channel();
        if (!record || !record->contains("name"))
            return std::nullopt;
        return to_qstring(record->text("name"));
    };
    host.play_outside = [this] {
        preview_current_url();
        open_current_url();
    };
    host.open_outside = [this] { open_current_url(); };
    host.queue_rows = [this] { return queued_proxy_rows(); };
    host.current_row = [this] { return current_proxy_row(); };
    host.select_row = [this](int row) { set_active_proxy_row(row); };
    host.show_status = [this](const QString& text, int timeout_ms) {
        statusBar()->showMessage(text, timeout_ms);
    };
    host.log = [this](const QString& line) { append_task_log(line); };
    host.inform = [this](const QString& title, const QString& text) { dialogs->information(title, text); };
    host.warn = [this](const QString& title, const QString& text) { dialogs->warning(title, text); };
    host.save_path = [this](const QString& title, const QString& suggested, const QString& filter) {
        return dialogs->save_file(title, suggested, filter);
    };
    host.icon_path = [this] { return brand_icon_path; };
    return host;
}

void MainWindow::wire_player() {
    connect(play_button, &QPushButton::clicked, this, &MainWindow::play_current_selection);
    connect(pause_button, &QPushButton::clicked, this, &MainWindow::toggle_play_pause);
    connect(stop_button, &QPushButton::clicked, this, &MainWindow::stop_player);
    connect(prev_button, &QPushButton::clicked, this, [this] { play_adjacent_channel(-1); });
    connect(next_button, &QPushButton::clicked, this, [this] { play_adjacent_channel(1); });
    connect(back_button, &QPushButton::clicked, this, [this] { seek_relative(-10000); });
    connect(forward_button, &QPushButton::clicked, this, [this] { seek_relative(10000); });
    connect(restart_button, &QPushButton::clicked, this, &MainWindow::restart_current_media);
    connect(mute_button, &QPushButton::clicked, this, &MainWindow::toggle_mute);
    connect(player_loop_button, &QPushButton::toggled, this, &MainWindow::toggle_player_loop);
    connect(position_slider, &SeekSlider::seek_requested, this,
            [this](int position) { seek_player(position); });
    connect(volume_slider, &QSlider::valueChanged, this, &MainWindow::set_player_volume);
    connect(playback_rate_box, &QComboBox::currentTextChanged, this, &MainWindow::set_playback_rate);
    connect(player_more_box, &QComboBox::currentTextChanged, this, &MainWindow::handle_player_more_action);
    connect(open_button, &QPushButton::clicked, this, &MainWindow::open_current_url);
    connect(preview_button, &QPushButton::clicked, this, &MainWindow::preview_current_url);

    PreviewPlayer::Controls controls;
    controls.video = video_widget;
    controls.video_home = player_video_host_layout;
    controls.state_label = player_state_label;
    controls.url_label = player_url_label;
    controls.time_label = player_time_label;
    controls.position = position_slider;
    controls.loop = player_loop_button;
    controls.volume = volume_slider;
    controls.rate = playback_rate_box;
    controls.more = player_more_box;
    player->attach(controls, settings::player_loop.read(settings));
    // A stream of a provider account holds one of its connections while it plays.
    if (media_player) {
        connect(media_player, &QMediaPlayer::playbackStateChanged, this,
                &MainWindow::update_player_connection);
        connect(media_player, &QMediaPlayer::sourceChanged, this, &MainWindow::update_player_connection);
    }
}

// ---- Links ---------------------------------------------------------------------------------

QString MainWindow::current_external_url(bool allow_xtream) const {
    // Outside programs and the player take the link without a header suffix, which they cannot send.
    const QString url = to_qstring(trim_text(link_without_headers(to_std(current_url()))));
    if (url.isEmpty())
        return {};
    const QUrl read = QUrl::fromUserInput(url);
    if (!read.isValid())
        return {};
    const QString normalized = read.toString();
    if (normalized.isEmpty())
        return {};
    if (normalized.startsWith(QStringLiteral("xtream://")))
        return allow_xtream ? normalized : QString();
    return is_probably_url(std::string_view(to_std(normalized))) ? normalized : QString();
}

void MainWindow::open_current_url() {
    const QString link = current_external_url();
    if (link.isEmpty()) {
        dialogs->information(QStringLiteral("Invalid URL"),
                             QStringLiteral("Select a row with a valid external URL first."));
        return;
    }
    const QUrl target(link);
    if (!target.isValid()) {
        dialogs->information(QStringLiteral("Invalid URL"),
                             QStringLiteral("The selected row does not contain a valid external URL."));
        return;
    }
    // A file link opens whatever the playlist names on this machine: the user says so first.
    if (target.isLocalFile() &&
        dialogs->question(QStringLiteral("Open Local File"), target.toLocalFile(),
                          QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Open)
        return;
    if (url_opener->open_with_desktop(target))
        return;
    url_opener->open_in_browser(target, [window = QPointer<MainWindow>(this),
                                         link](UrlOpener::BrowserResult result, const QString& error) {
        if (!window || result == UrlOpener::BrowserResult::Started)
            return;
        const bool no_program = result == UrlOpener::BrowserResult::NoBrowser;
        const QString line =
            QStringLiteral("Could not open %1: %2.")
                .arg(masked_link(link), no_program ? QStringLiteral("no program to open it") : error);
        window->append_task_log(line);
        window->statusBar()->showMessage(line, 8000);
        if (!no_program)
            window->dialogs->warning(QStringLiteral("Open Failed"),
                                     QStringLiteral("Unable to open the selected URL.\n\n%1").arg(error));
    });
}

// Copies the link and opens nothing. An empty result leaves the clipboard as it was.
void MainWindow::preview_current_url() {
    const QString link = current_external_url(true);
    if (link.isEmpty()) {
        dialogs->information(QStringLiteral("Invalid URL"),
                             QStringLiteral("Select a row with a valid URL first."));
        return;
    }
    QGuiApplication::clipboard()->setText(link);
    append_task_log(QStringLiteral("Selected URL copied for preview."));
    statusBar()->showMessage(QStringLiteral("Selected URL copied for preview."), 3500);
}

// ---- Player commands -------------------------------------------------------------------------

void MainWindow::play_current_selection() {
    // From here on the window's slots pass their arguments straight to the player, which holds the
    // playback state. They give the signals a receiver in the window, and all of them need player
    // to be set.
    player->play_current_selection();
}
void MainWindow::play_adjacent_channel(int step) {
    player->play_adjacent_channel(step);
}
void MainWindow::toggle_play_pause() {
    player->toggle_play_pause();
}
// The offset is signed: negative goes back, positive forward. Keeping the target within the media
// is left to the player.
void MainWindow::seek_relative(qint64 delta_ms) {
    player->seek_relative(delta_ms);
}
void MainWindow::restart_current_media() {
    player->restart_current_media();
}
void MainWindow::toggle_player_loop(bool checked) {
    player->toggle_player_loop(checked);
}
void MainWindow::capture_player_snapshot() {
    player->capture_player_snapshot();
}
void MainWindow::stop_player() {
    player->stop_player();
}
void MainWindow::toggle_mute() {
    player->toggle_mute();
}
void MainWindow::set_player_volume(int value) {
    player->set_player_volume(value);
}
void MainWindow::set_playback_rate(const QString& value) {
    player->set_playback_rate(value);
}
// Takes an absolute position in the media, unlike seek_relative.
void MainWindow::seek_player(qint64 position) {
    player->seek_player(position);
}
// Receives the text of the entry chosen in player_more_box, including the caption entry when the
// box returns to it.
void MainWindow::handle_player_more_action(const QString& value) {
    player->handle_player_more_action(value);
}
void MainWindow::on_player_position_changed(qint64 position) {
    player->on_player_position_changed(position);
}
void MainWindow::on_player_duration_changed(qint64 duration) {
    player->on_player_duration_changed(duration);
}
void MainWindow::on_player_state_changed(QMediaPlayer::PlaybackState state) {
    player->on_player_state_changed(state);
}
void MainWindow::on_player_media_status_changed(QMediaPlayer::MediaStatus status) {
    player->on_player_media_status_changed(status);
}
void MainWindow::on_player_error(QMediaPlayer::Error error, const QString& text) {
    player->on_player_error(error, text);
}
void MainWindow::detach_player_widget() {
    player->detach_player_widget();
}
void MainWindow::reattach_player_widget() {
    player->reattach_player_widget();
}

} // namespace queldrax
