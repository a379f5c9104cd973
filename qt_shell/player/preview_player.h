#pragma once

#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QVideoFrame>

#include <functional>
#include <optional>

class QAudioOutput;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QVideoWidget;
class QWidget;

namespace queldrax {

class SeekSlider;

// The preview player: the media player and its audio output, the state of the stream it plays,
// the video area's place (in the window or a detached window of its own) and what its controls
// show. What it needs of the rows, the dialogs and the log it asks of its host.
class PreviewPlayer : public QObject {
    Q_OBJECT

public:
    // What the player asks of the window it lives in.
    struct Host {
        // The current row's link as it can be played (without a header suffix), else empty.
        std::function<QString()> playable_url;
        // Whether the current row's link asks for request headers ("|User-Agent=…").
        std::function<bool()> link_asks_headers;
        // The current row's name; nothing without a row or a name.
        std::function<std::optional<QString>()> current_name;
        // Without a player: what play does instead.
        std::function<void()> play_outside;
        std::function<void()> open_outside;
        // The rows of the player queue, the current row, and selecting one (view rows).
        std::function<QList<int>()> queue_rows;
        std::function<int()> current_row;
        std::function<void(int)> select_row;
        std::function<void(const QString& text, int timeout_ms)> show_status;
        std::function<void(const QString& line)> log;
        std::function<void(const QString& title, const QString& text)> inform;
        std::function<void(const QString& title, const QString& text)> warn;
        // A path for a file to save, or empty when the user cancels.
        std::function<QString(const QString& title, const QString& suggested, const QString& filter)>
            save_path;
        // The window icon's file, for a detached window.
        std::function<QString()> icon_path;
    };
    // The controls the window built for the player.
    struct Controls {
        QVideoWidget* video = nullptr;
        QVBoxLayout* video_home = nullptr; // where the video area lives when not detached
        QLabel* state_label = nullptr;
        QLabel* url_label = nullptr;
        QLabel* time_label = nullptr;
        SeekSlider* position = nullptr;
        QPushButton* loop = nullptr;
        QSlider* volume = nullptr;
        QComboBox* rate = nullptr;
        QComboBox* more = nullptr;
    };

    // Makes the media player unless `disabled`; a backend that cannot load leaves none.
    PreviewPlayer(Host host, bool disabled);
    ~PreviewPlayer() override;

    // Binds the controls and follows the media player's reports; `loop_on` is the stored loop
    // switch, set as a click would set it.
    void attach(const Controls& controls, bool loop_on);

    void play_current_selection();
    void play_adjacent_channel(int step);
    void toggle_play_pause();
    void seek_relative(qint64 delta_ms);
    void restart_current_media();
    void toggle_player_loop(bool checked);
    void stop_player();
    void toggle_mute();
    void set_player_volume(int value);
    void set_playback_rate(const QString& value);
    void seek_player(qint64 position);
    void handle_player_more_action(const QString& value);
    void on_player_position_changed(qint64 position);
    void on_player_duration_changed(qint64 duration);
    void on_player_state_changed(QMediaPlayer::PlaybackState state);
    void on_player_media_status_changed(QMediaPlayer::MediaStatus status);
    void on_player_error(QMediaPlayer::Error error, const QString& text);
    void capture_player_snapshot();
    void detach_player_widget();
    void reattach_player_widget();

    // The state the window shows as its own members.
    QMediaPlayer* media_player = nullptr;
    QAudioOutput* audio_output = nullptr;
    bool player_available = false;
    QWidget* detached_player_window = nullptr;
    bool player_detached = false;
    // The record name whose play started the current stream, for a failure's log line.
    QString playing_name;
    QString playing_url;
    bool playing_asks_headers = false;
    // An error is on the state label; it stays until the next play or stop.
    bool player_error_shown = false;
    // The newest frame the player delivered: what a snapshot saves.
    QVideoFrame last_video_frame;

private:
    void show_player_time(qint64 position, qint64 duration);
    // Moves the video area into the layout and shows it.
    void move_video_widget(QVBoxLayout* target_layout);

    Host host;
    Controls controls;
};

} // namespace queldrax
