// The preview player, its detached window, and handing links to programs outside.
#include "window/main_window.h"

#include "classification.h"
#include "player/detached_player_window.h"
#include "player_rules.h"
#include "player/seek_slider.h"

#include <QApplication>
#include <QAudioOutput>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QVideoSink>
#include <QVideoWidget>

namespace queldrax {

// ---- Wiring --------------------------------------------------------------------------------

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
    connect(position_slider, &SeekSlider::seek_requested, this, [this](int position) { seek_player(position); });
    connect(volume_slider, &QSlider::valueChanged, this, &MainWindow::set_player_volume);
    connect(playback_rate_box, &QComboBox::currentTextChanged, this, &MainWindow::set_playback_rate);
    connect(player_more_box, &QComboBox::currentTextChanged, this, &MainWindow::handle_player_more_action);
    connect(open_button, &QPushButton::clicked, this, &MainWindow::open_current_url);
    connect(preview_button, &QPushButton::clicked, this, &MainWindow::preview_current_url);

    if (player_available) {
        media_player->setVideoOutput(video_widget);
        connect(media_player, &QMediaPlayer::positionChanged, this, &MainWindow::on_player_position_changed);
        connect(media_player, &QMediaPlayer::durationChanged, this, &MainWindow::on_player_duration_changed);
        connect(media_player, &QMediaPlayer::playbackStateChanged, this,
                &MainWindow::on_player_state_changed);
        connect(media_player, &QMediaPlayer::mediaStatusChanged, this,
                &MainWindow::on_player_media_status_changed);
        connect(media_player, &QMediaPlayer::errorOccurred, this, &MainWindow::on_player_error);
        // A grab of a video widget is blank on this Qt: snapshots take the last frame delivered.
        if (QVideoSink* sink = video_widget->videoSink())
            connect(sink, &QVideoSink::videoFrameChanged, this,
                    [this](const QVideoFrame& frame) { last_video_frame = frame; });
        set_player_volume(volume_slider->value());
    } else {
        video_widget->hide();
        position_slider->hide();
        player_state_label->setText(QStringLiteral("Player unavailable on this system."));
    }
    // A stored "true" runs the loop switch's command now, as a click would.
    player_loop_button->setChecked(settings.value(QStringLiteral("player/loop")).toString().toLower() ==
                                   QStringLiteral("true"));
}

// ---- Links ---------------------------------------------------------------------------------

QString MainWindow::current_external_url(bool allow_xtream) const {
    const QString url = current_url();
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
    url_opener->open_in_browser(target, [window = QPointer<MainWindow>(this), link](UrlOpener::BrowserResult result,
                                                                                   const QString& error) {
        if (!window || result == UrlOpener::BrowserResult::Started)
            return;
        const bool no_program = result == UrlOpener::BrowserResult::NoBrowser;
        const QString line = QStringLiteral("Could not open %1: %2.")
                                 .arg(link, no_program ? QStringLiteral("no program to open it") : error);
        window->append_task_log(line);
        window->statusBar()->showMessage(line, 8000);
        if (!no_program)
            window->dialogs->warning(QStringLiteral("Open Failed"),
                                     QStringLiteral("Unable to open the selected URL.\n\n%1").arg(error));
    });
}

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

// ---- Playback ------------------------------------------------------------------------------

void MainWindow::play_current_selection() {
    const QString url = current_external_url();
    if (url.isEmpty()) {
        dialogs->information(QStringLiteral("Invalid URL"),
                             QStringLiteral("Select a row with a playable URL first."));
        return;
    }
    if (!player_available) {
        preview_current_url();
        open_current_url();
        return;
    }
    const Channel* record = current_channel();
    playing_name = record ? to_qstring(record->text("name")) : QString();
    // The old stream stops first, and the source is set anew even for the same link: the player
    // ignores a source equal to its own, and a failed pipeline would never be built again.
    media_player->stop();
    media_player->setSource(QUrl());
    player_error_shown = false;
    last_video_frame = QVideoFrame();
    media_player->setSource(QUrl(url));
    set_playback_rate(playback_rate_box->currentText());
    // Before play(): this backend reports the playing state from inside play(), and that report
    // must not be overwritten by "loading".
    player_state_label->setText(QStringLiteral("Player: loading"));
    player_url_label->setText(QStringLiteral("Source: %1").arg(url));
    player_time_label->setText(QStringLiteral("00:00 / 00:00"));
    media_player->play();
}

void MainWindow::play_adjacent_channel(int step) {
    const QList<int> queue = queued_proxy_rows();
    if (queue.isEmpty()) {
        dialogs->information(QStringLiteral("No Queue Rows"),
                             QStringLiteral("No rows are available in the current player queue."));
        return;
    }
    const QueueStep next =
        adjacent_queue_place(queue, current_proxy_row(), step, player_loop_button->isChecked());
    if (next.end == QueueEnd::PastEnd) {
        statusBar()->showMessage(QStringLiteral("Reached end of player queue."), 2500);
        return;
    }
    if (next.end == QueueEnd::BeforeStart) {
        statusBar()->showMessage(QStringLiteral("Reached start of player queue."), 2500);
        return;
    }
    set_active_proxy_row(queue[next.place]);
    play_current_selection();
}

void MainWindow::toggle_play_pause() {
    if (!player_available)
        return;
    switch (media_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        media_player->pause();
        break;
    case QMediaPlayer::PausedState:
        media_player->play();
        break;
    case QMediaPlayer::StoppedState:
        play_current_selection();
        break;
    }
}

void MainWindow::seek_relative(qint64 delta_ms) {
    if (!player_available)
        return;
    const qint64 duration = std::max<qint64>(media_player->duration(), 0);
    media_player->setPosition(std::clamp<qint64>(media_player->position() + delta_ms, 0, duration));
}

void MainWindow::restart_current_media() {
    if (!player_available)
        return;
    media_player->setPosition(0);
    media_player->play();
}

void MainWindow::toggle_player_loop(bool checked) {
    player_loop_button->setText(checked ? QStringLiteral("Loop On") : QStringLiteral("Loop Off"));
    statusBar()->showMessage(checked ? QStringLiteral("Player looping enabled.")
                                     : QStringLiteral("Player looping disabled."),
                             2500);
}

void MainWindow::stop_player() {
    if (player_available)
        media_player->stop();
    player_error_shown = false;
    player_state_label->setText(QStringLiteral("Player: stopped"));
    player_time_label->setText(QStringLiteral("00:00 / 00:00"));
}

void MainWindow::toggle_mute() {
    if (!player_available || !audio_output)
        return;
    audio_output->setMuted(!audio_output->isMuted());
    player_state_label->setText(audio_output->isMuted() ? QStringLiteral("Player: muted")
                                                        : QStringLiteral("Player: live"));
}

void MainWindow::set_player_volume(int value) {
    if (player_available && audio_output)
        audio_output->setVolume(static_cast<float>(std::clamp(value / 100.0, 0.0, 1.0)));
}

void MainWindow::set_playback_rate(const QString& value) {
    if (player_available)
        media_player->setPlaybackRate(parse_playback_rate(value));
}

void MainWindow::seek_player(qint64 position) {
    if (player_available)
        media_player->setPosition(position);
}

void MainWindow::handle_player_more_action(const QString& value) {
    if (value == QStringLiteral("Detach Player")) {
        if (player_detached)
            reattach_player_widget();
        else
            detach_player_widget();
    } else if (value == QStringLiteral("Snapshot")) {
        capture_player_snapshot();
    } else if (value == QStringLiteral("Open URL")) {
        open_current_url();
    }
    // The box works as a menu: back to its title without running anything.
    if (player_more_box->currentText() != QStringLiteral("More Actions")) {
        const QSignalBlocker blocker(player_more_box);
        player_more_box->setCurrentText(QStringLiteral("More Actions"));
    }
}

// ---- Player reports ------------------------------------------------------------------------

void MainWindow::show_player_time(qint64 position, qint64 duration) {
    player_time_label->setText(format_player_time(position) + QStringLiteral(" / ") +
                               format_player_time(std::max<qint64>(duration, 0)));
}

void MainWindow::on_player_position_changed(qint64 position) {
    {
        const QSignalBlocker blocker(position_slider);
        position_slider->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    }
    show_player_time(position, player_available ? media_player->duration() : 0);
}

void MainWindow::on_player_duration_changed(qint64 duration) {
    position_slider->setRange(0, static_cast<int>(std::clamp<qint64>(duration, 0, INT_MAX)));
    show_player_time(player_available ? media_player->position() : 0, duration);
}

void MainWindow::on_player_state_changed(QMediaPlayer::PlaybackState state) {
    // A failed stream keeps its error in view: the stop that comes with the error says less.
    if (player_error_shown && state == QMediaPlayer::StoppedState)
        return;
    QString word = QStringLiteral("stopped");
    if (state == QMediaPlayer::PlayingState)
        word = QStringLiteral("playing");
    else if (state == QMediaPlayer::PausedState)
        word = QStringLiteral("paused");
    const Channel* record = current_channel();
    QString name = record ? to_qstring(record->text("name")) : QString();
    if (name.isEmpty())
        name = QStringLiteral("No channel");
    player_state_label->setText(QStringLiteral("Player: %1\n%2").arg(word, name));
}

void MainWindow::on_player_media_status_changed(QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::EndOfMedia)
        return;
    if (queued_proxy_rows().size() > 1 || player_loop_button->isChecked())
        play_adjacent_channel(1);
}

void MainWindow::on_player_error(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError)
        return;
    QString reason = text.trimmed().isEmpty() ? QStringLiteral("unknown playback error") : text.trimmed();
    while (reason.endsWith(QLatin1Char('.'))) // the log line ends with its own full stop
        reason.chop(1);
    player_error_shown = true;
    player_state_label->setText(QStringLiteral("Player: error\n%1").arg(reason));
    append_task_log(QStringLiteral("Playback failed for %1: %2.").arg(playing_name, reason));
}

// ---- Snapshot ------------------------------------------------------------------------------

void MainWindow::capture_player_snapshot() {
    const QImage picture = last_video_frame.isValid() ? last_video_frame.toImage() : QImage();
    if (picture.isNull()) {
        dialogs->information(QStringLiteral("Snapshot Unavailable"),
                             QStringLiteral("No player frame is available to capture."));
        return;
    }
    const Channel* record = current_channel();
    const QString name = record && record->contains("name") ? to_qstring(record->text("name"))
                                                            : QStringLiteral("player_snapshot");
    const QString path =
        dialogs->save_file(QStringLiteral("Save Player Snapshot"),
                           QDir::current().filePath(snapshot_stem(name) + QStringLiteral("_snapshot.png")),
                           QStringLiteral("PNG Files (*.png);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        dialogs->warning(QStringLiteral("Snapshot Failed"),
                         QStringLiteral("The player snapshot could not be written.\n\n%1: %2")
                             .arg(path, file.errorString()));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Player snapshot saved: %1").arg(path), 3500);
    append_task_log(QStringLiteral("Player snapshot saved to %1.").arg(path));
}

// ---- Detached player -----------------------------------------------------------------------

void MainWindow::move_video_widget(QVBoxLayout* target_layout) {
    if (QWidget* parent = video_widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(video_widget);
    target_layout->addWidget(video_widget);
    video_widget->show();
}

void MainWindow::detach_player_widget() {
    if (player_detached)
        return;
    auto* window = new DetachedPlayerWindow([this] { reattach_player_widget(); },
                                            {{QStringLiteral("play"), [this] { play_current_selection(); }},
                                             {QStringLiteral("pause"), [this] { toggle_play_pause(); }},
                                             {QStringLiteral("stop"), [this] { stop_player(); }},
                                             {QStringLiteral("replay"), [this] { restart_current_media(); }},
                                             {QStringLiteral("dock"), [this] { reattach_player_widget(); }},
                                             {QStringLiteral("prev"), [this] { play_adjacent_channel(-1); }},
                                             {QStringLiteral("next"), [this] { play_adjacent_channel(1); }},
                                             {QStringLiteral("back"), [this] { seek_relative(-10000); }},
                                             {QStringLiteral("forward"), [this] { seek_relative(10000); }},
                                             {QStringLiteral("mute"), [this] { toggle_mute(); }}});
    detached_player_window = window;
    if (QFileInfo::exists(brand_icon_path))
        window->setWindowIcon(QIcon(brand_icon_path));
    move_video_widget(window->video_host_layout);
    window->show();
    player_detached = true;
    statusBar()->showMessage(QStringLiteral("Player detached."), 2500);
}

void MainWindow::reattach_player_widget() {
    if (!player_detached)
        return;
    move_video_widget(player_video_host_layout);
    QWidget* window = detached_player_window;
    detached_player_window = nullptr;
    player_detached = false;
    if (window) {
        window->hide();
        window->deleteLater();
    }
    statusBar()->showMessage(QStringLiteral("Player reattached."), 2500);
}

} // namespace queldrax
