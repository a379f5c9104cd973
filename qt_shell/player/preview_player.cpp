/*
 * Plays the host's current row in a QMediaPlayer and mirrors what the player reports onto the
 * bound controls. Construction decides whether there is a player at all; attach must come next,
 * because the other methods write to the controls it binds. Commands go to the media player, whose
 * signals come back through the on_player_ methods and set the labels and the slider. The host
 * supplies the row, the queue and the dialogs, so a step through the queue first moves the host's
 * selection and then plays it. The video widget is one object that moves between the home layout
 * and the detached window.
 */
#include "player/preview_player.h"

#include "link_masking.h"

#include "player/detached_player_window.h"
#include "player/seek_slider.h"
#include "player_rules.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace queldrax {

PreviewPlayer::PreviewPlayer(Host host_calls, bool disabled) : host(std::move(host_calls)) {
    // Here media_player and audio_output stay null and player_available stays false; the methods
    // that use the player test that flag first.
    if (disabled)
        return;
    media_player = new QMediaPlayer(this);
    audio_output = new QAudioOutput(this);
    media_player->setAudioOutput(audio_output);
    // A backend that failed to load leaves the player without its audio output.
    player_available = media_player->audioOutput() == audio_output;
    if (!player_available) {
        delete media_player;
        delete audio_output;
        media_player = nullptr;
        audio_output = nullptr;
    }
}

PreviewPlayer::~PreviewPlayer() = default;

// Meant to run once: a second call would connect each report again and handle it twice. The
// controls are kept as plain pointers, so the widgets must live as long as the player reports to
// them.
void PreviewPlayer::attach(const Controls& bound, bool loop_on) {
    controls = bound;
    if (player_available) {
        media_player->setVideoOutput(controls.video);
        connect(media_player, &QMediaPlayer::positionChanged, this,
                &PreviewPlayer::on_player_position_changed);
        connect(media_player, &QMediaPlayer::durationChanged, this,
                &PreviewPlayer::on_player_duration_changed);
        connect(media_player, &QMediaPlayer::playbackStateChanged, this,
                &PreviewPlayer::on_player_state_changed);
        connect(media_player, &QMediaPlayer::mediaStatusChanged, this,
                &PreviewPlayer::on_player_media_status_changed);
        connect(media_player, &QMediaPlayer::errorOccurred, this, &PreviewPlayer::on_player_error);
        // A grab of a video widget is blank on this Qt: snapshots take the last frame delivered.
        if (QVideoSink* sink = controls.video->videoSink())
            connect(sink, &QVideoSink::videoFrameChanged, this,
                    [this](const QVideoFrame& frame) { last_video_frame = frame; });
        // The new audio output knows nothing of the slider, so its present value is applied here.
        set_player_volume(controls.volume->value());
    } else {
        controls.video->hide();
        controls.position->hide();
        controls.state_label->setText(QStringLiteral("Player unavailable on this system."));
    }
    // A stored "true" runs the loop switch's command now, as a click would.
    controls.loop->setChecked(loop_on);
}

// ---- Playback ------------------------------------------------------------------------------

void PreviewPlayer::play_current_selection() {
    const QString url = host.playable_url();
    if (url.isEmpty()) {
        host.inform(QStringLiteral("Invalid URL"), QStringLiteral("Select a row with a playable URL first."));
        return;
    }
    // Tested after the link, so an empty link is reported in the same way with or without a
    // player.
    if (!player_available) {
        host.play_outside();
        return;
    }
    // Kept for the life of the stream: an error may come after the user has selected another row,
    // and it must still be logged with the name and link that were played.
    playing_name = host.current_name().value_or(QString());
    playing_url = url;
    playing_asks_headers = host.link_asks_headers && host.link_asks_headers();
    // The old stream stops first, and the source is set anew even for the same link: the player
    // ignores a source equal to its own, and a failed pipeline would never be built again.
    media_player->stop();
    media_player->setSource(QUrl());
    player_error_shown = false;
    // Drops the previous stream's picture, so a snapshot taken before the first new frame finds
    // none instead of saving the wrong channel.
    last_video_frame = QVideoFrame();
    media_player->setSource(QUrl(url));
    set_playback_rate(controls.rate->currentText());
    // Before play(): this backend reports the playing state from inside play(), and that report
    // must not be overwritten by "loading".
    controls.state_label->setText(QStringLiteral("Player: loading"));
    controls.url_label->setText(QStringLiteral("Source: %1").arg(masked_link(url)));
    controls.time_label->setText(QStringLiteral("00:00 / 00:00"));
    media_player->play();
}

void PreviewPlayer::play_adjacent_channel(int step) {
    const QList<int> queue = host.queue_rows();
    if (queue.isEmpty()) {
        host.inform(QStringLiteral("No Queue Rows"),
                    QStringLiteral("No rows are available in the current player queue."));
        return;
    }
    // The result is a place in the queue, not a view row. With queue rows 4, 9 and 12, place 1
    // means row 9, which is why the queue is indexed before selecting.
    const QueueStep next = adjacent_queue_place(queue, host.current_row(), step, controls.loop->isChecked());
    if (next.end == QueueEnd::PastEnd) {
        host.show_status(QStringLiteral("Reached end of player queue."), 2500);
        return;
    }
    if (next.end == QueueEnd::BeforeStart) {
        host.show_status(QStringLiteral("Reached start of player queue."), 2500);
        return;
    }
    // The selection must move first, since play_current_selection asks the host for the current
    // row's link.
    host.select_row(queue[next.place]);
    play_current_selection();
}

void PreviewPlayer::toggle_play_pause() {
    if (!player_available)
        return;
    switch (media_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        media_player->pause();
        break;
    case QMediaPlayer::PausedState:
        media_player->play();
        break;
    // Pause resumes the same stream where it was, but a stopped player starts afresh from the row
    // selected now, which may be another channel.
    case QMediaPlayer::StoppedState:
        play_current_selection();
        break;
    }
}

void PreviewPlayer::seek_relative(qint64 delta_ms) {
    if (!player_available)
        return;
    // A negative duration would put the upper bound below the lower one, which std::clamp does not
    // allow. Going back 10000 from 4000 ms gives -6000, which becomes 0; going past the end stops
    // at the duration.
    const qint64 duration = std::max<qint64>(media_player->duration(), 0);
    media_player->setPosition(std::clamp<qint64>(media_player->position() + delta_ms, 0, duration));
}

void PreviewPlayer::restart_current_media() {
    if (!player_available)
        return;
    media_player->setPosition(0);
    media_player->play();
}

// Only shows the switch's state. The button's checked flag is the state itself, read when the
// queue is stepped and when a stream ends.
void PreviewPlayer::toggle_player_loop(bool checked) {
    controls.loop->setText(checked ? QStringLiteral("Loop On") : QStringLiteral("Loop Off"));
    host.show_status(checked ? QStringLiteral("Player looping enabled.")
                             : QStringLiteral("Player looping disabled."),
                     2500);
}

void PreviewPlayer::stop_player() {
    if (player_available)
        media_player->stop();
    // An error ends here too: the flag is cleared and the label is written directly, because a
    // player that had already stopped on the error sends no new state report.
    player_error_shown = false;
    controls.state_label->setText(QStringLiteral("Player: stopped"));
    controls.time_label->setText(QStringLiteral("00:00 / 00:00"));
}

void PreviewPlayer::toggle_mute() {
    if (!player_available || !audio_output)
        return;
    audio_output->setMuted(!audio_output->isMuted());
    controls.state_label->setText(audio_output->isMuted() ? QStringLiteral("Player: muted")
                                                          : QStringLiteral("Player: live"));
}

void PreviewPlayer::set_player_volume(int value) {
    // The slider counts in hundredths, the audio output from 0 to 1: 55 gives 0.55, and 150 is
    // held at 1.
    if (player_available && audio_output)
        audio_output->setVolume(static_cast<float>(std::clamp(value / 100.0, 0.0, 1.0)));
}

void PreviewPlayer::set_playback_rate(const QString& value) {
    if (player_available)
        media_player->setPlaybackRate(parse_playback_rate(value));
}

void PreviewPlayer::seek_player(qint64 position) {
    if (player_available)
        media_player->setPosition(position);
}

void PreviewPlayer::handle_player_more_action(const QString& value) {
    // The entry works both ways: chosen while the player is detached, it brings the video back.
    if (value == QStringLiteral("Detach Player")) {
        if (player_detached)
            reattach_player_widget();
        else
            detach_player_widget();
    } else if (value == QStringLiteral("Snapshot")) {
        capture_player_snapshot();
    } else if (value == QStringLiteral("Open URL")) {
        host.open_outside();
    }
    // The box works as a menu: back to its title without running anything.
    if (controls.more->currentText() != QStringLiteral("More Actions")) {
        // Without the blocker, setting the title would raise the box's change signals as if the
        // user had picked an entry.
        const QSignalBlocker blocker(controls.more);
        controls.more->setCurrentText(QStringLiteral("More Actions"));
    }
}

// ---- Player reports ------------------------------------------------------------------------

void PreviewPlayer::show_player_time(qint64 position, qint64 duration) {
    controls.time_label->setText(format_player_time(position) + QStringLiteral(" / ") +
                                 format_player_time(std::max<qint64>(duration, 0)));
}

void PreviewPlayer::on_player_position_changed(qint64 position) {
    {
        // The slider follows the player here, so its signals are held back. Positions are 64-bit
        // milliseconds and the slider takes an int, so anything beyond INT_MAX, about 24.8 days,
        // stays at that limit.
        const QSignalBlocker blocker(controls.position);
        controls.position->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    }
    show_player_time(position, player_available ? media_player->duration() : 0);
}

void PreviewPlayer::on_player_duration_changed(qint64 duration) {
    // An unknown or negative duration gives the range 0 to 0, in which SeekSlider ignores clicks
    // on the groove.
    controls.position->setRange(0, static_cast<int>(std::clamp<qint64>(duration, 0, INT_MAX)));
    show_player_time(player_available ? media_player->position() : 0, duration);
}

void PreviewPlayer::on_player_state_changed(QMediaPlayer::PlaybackState state) {
    // A failed stream keeps its error in view: the stop that comes with the error says less.
    if (player_error_shown && state == QMediaPlayer::StoppedState)
        return;
    QString word = QStringLiteral("stopped");
    if (state == QMediaPlayer::PlayingState)
        word = QStringLiteral("playing");
    else if (state == QMediaPlayer::PausedState)
        word = QStringLiteral("paused");
    QString name = host.current_name().value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("No channel");
    controls.state_label->setText(QStringLiteral("Player: %1\n%2").arg(word, name));
}

void PreviewPlayer::on_player_media_status_changed(QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::EndOfMedia)
        return;
    // A single row with looping off just ends. In other cases the next place is asked for, and at
    // the end of the queue that may only show a status message.
    if (host.queue_rows().size() > 1 || controls.loop->isChecked())
        play_adjacent_channel(1);
}

void PreviewPlayer::on_player_error(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError)
        return;
    QString reason = text.trimmed().isEmpty() ? QStringLiteral("unknown playback error") : text.trimmed();
    // A text such as "Timed out..." loses all its stops, so the log reads "Timed out." with one.
    while (reason.endsWith(QLatin1Char('.'))) // the log line ends with its own full stop
        reason.chop(1);
    // The backend's text may name the link, account and all.
    if (!playing_url.isEmpty())
        reason.replace(playing_url, masked_link(playing_url));
    if (playing_asks_headers)
        reason += QStringLiteral(" (this link asks for request headers the player cannot send)");
    // Set so that a stopped report arriving after this keeps the reason on the label.
    player_error_shown = true;
    controls.state_label->setText(QStringLiteral("Player: error\n%1").arg(reason));
    host.log(QStringLiteral("Playback failed for %1: %2.").arg(playing_name, reason));
}

// ---- Snapshot ------------------------------------------------------------------------------

void PreviewPlayer::capture_player_snapshot() {
    // Converted before the path is asked for, so frames that arrive meanwhile do not change the
    // picture being saved.
    const QImage picture = last_video_frame.isValid() ? last_video_frame.toImage() : QImage();
    if (picture.isNull()) {
        host.inform(QStringLiteral("Snapshot Unavailable"),
                    QStringLiteral("No player frame is available to capture."));
        return;
    }
    const QString name = host.current_name().value_or(QStringLiteral("player_snapshot"));
    const QString path =
        host.save_path(QStringLiteral("Save Player Snapshot"),
                       QDir::current().filePath(snapshot_stem(name) + QStringLiteral("_snapshot.png")),
                       QStringLiteral("PNG Files (*.png);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
    // encoding or committing fails, a file already at that path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        host.warn(QStringLiteral("Snapshot Failed"),
                  QStringLiteral("The player snapshot could not be written.\n\n%1: %2")
                      .arg(path, file.errorString()));
        return;
    }
    host.show_status(QStringLiteral("Player snapshot saved: %1").arg(path), 3500);
    host.log(QStringLiteral("Player snapshot saved to %1.").arg(path));
}

// ---- Detached player -----------------------------------------------------------------------

void PreviewPlayer::move_video_widget(QVBoxLayout* target_layout) {
    if (QWidget* parent = controls.video->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(controls.video);
    // Adding to the layout gives the widget a new parent, and Qt hides a widget when its parent
    // changes, hence the show() that follows.
    target_layout->addWidget(controls.video);
    controls.video->show();
}

void PreviewPlayer::detach_player_widget() {
    if (player_detached)
        return;
    // Closing the window and its "dock" button both lead to reattach_player_widget. "play" starts
    // the selected row anew, while "pause" toggles; "back" and "forward" move by 10 seconds.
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
    if (const QString icon = host.icon_path(); QFileInfo::exists(icon))
        window->setWindowIcon(QIcon(icon));
    move_video_widget(window->video_host_layout);
    window->show();
    player_detached = true;
    host.show_status(QStringLiteral("Player detached."), 2500);
}

void PreviewPlayer::reattach_player_widget() {
    if (!player_detached)
        return;
    // The video leaves first: as a child of the window it would be destroyed along with it.
    move_video_widget(controls.video_home);
    QWidget* window = detached_player_window;
    // Cleared before the window is hidden, so a further call from its closing finds nothing to
    // reattach.
    detached_player_window = nullptr;
    player_detached = false;
    if (window) {
        window->hide();
        // The call may come from the window's own button or close event, so it is deleted later,
        // once that handler has returned.
        window->deleteLater();
    }
    host.show_status(QStringLiteral("Player reattached."), 2500);
}

} // namespace queldrax
