// The preview player through the window: links handed outside, the queue, the More Actions box,
// detaching and docking, and real playback of a clip made at test time.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "loopback_server.h"
#include "player/detached_player_window.h"
#include "player/seek_slider.h"
#include "player/url_opener.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QAudioOutput>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::LoopbackServer;
using queldrax::testing::records_from;

namespace {

// Records what would have been opened outside; never starts a program.
class RecordingOpener : public UrlOpener {
public:
    // Links in the order they were handed over; a refused one is recorded as well, so the sizes
    // count attempts, not successes.
    QStringList desktop;
    QStringList browser;
    // Tests change these two answers between calls to steer the fallback from the desktop to the
    // browser.
    bool desktop_answer = true;
    BrowserResult browser_answer = BrowserResult::Started;
    bool open_with_desktop(const QUrl& url) override {
        desktop << url.toString();
        return desktop_answer;
    }
    void open_in_browser(const QUrl& url, BrowserDone done) override {
        browser << url.toString();
        // The callback runs before this method returns, so a test can check the log and the boxes
        // straight after the call. The reason text accompanies Failed alone; other results carry
        // an empty string.
        done(browser_answer,
             browser_answer == BrowserResult::Failed ? QStringLiteral("no display") : QString());
    }
};

// A two-second clip of moving colour bars.
QString make_clip(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libvpx", "-b:v", "200k", path});
    // An empty path stands for failure, and initTestCase stops on it before any test needs the
    // clip.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

} // namespace

// Drives the main window through its own methods and widgets, with programs, dialogs and servers
// replaced by local ones. initTestCase makes the media once; each test then builds its window with
// make_window, acts on it, and compares labels, log, status bar, recorded links and recorded
// boxes. Qt Test calls cleanup after each test and each data row, so no window outlives its row.
// Tests that pass false for `media` run without a player, and there playing hands the link
// outside.
class PlayerTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    RecordingOpener* opener = nullptr;
    // Path of the clip made once in initTestCase and read by the playback tests.
    QString clip;
    // Started after the media files exist and kept for the whole run, because several tests ask it
    // for addresses and request counts.
    std::unique_ptr<LoopbackServer> http;

    // Single quotes in `rows` stand for double quotes.
    void make_window(bool media, const char* rows) {
        // The window has to exist before it can take the opener, and the records come last.
        open_window({}, media);
        auto recorder = std::make_unique<RecordingOpener>();
        // Ownership moves to the window in the next step; this plain pointer is kept for looking
        // at the recordings and must not be used once the window is closed.
        opener = recorder.get();
        window->set_url_opener(std::move(recorder));
        std::string json = rows;
        // Every single quote is replaced, so names and links in `rows` cannot contain an
        // apostrophe.
        std::replace(json.begin(), json.end(), '\'', '"');
        use_records(json.c_str());
    }
    // Joins title and text of the recorded boxes in order. The list grows during a test, so
    // expectations cover all boxes since its start.
    QStringList box_texts() const {
        QStringList texts;
        for (const FakeDialogs::Box& box : dialogs->boxes)
            texts << box.title + " / " + box.text;
        return texts;
    }
    bool docked() const {
        // Docked means three things at once: the video widget is back under its host, the flag is
        // cleared and the pointer to the detached window is null. Checking the parent alone would
        // miss a stale flag.
        return window->video_widget->parentWidget() == window->player_video_host &&
               !window->player_detached && !window->detached_player_window;
    }

private Q_SLOTS:
    void initTestCase() {
        clip = make_clip(dir.filePath("clip.webm"));
        QVERIFY2(!clip.isEmpty(), "ffmpeg could not make the test clip");
        // Two one-second MPEG-TS segments behind an HLS playlist.
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(dir.path());
        // At 25 frames a second, -g 25 gives a keyframe each second, so -hls_time 1 can cut the
        // two seconds into two segments. A list size of 0 keeps both of them in the playlist.
        ffmpeg.start("ffmpeg", {"-hide_banner",
                                "-loglevel",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc2=size=160x120:rate=25:duration=2",
                                "-c:v",
                                "mpeg2video",
                                "-g",
                                "25",
                                "-f",
                                "hls",
                                "-hls_time",
                                "1",
                                "-hls_list_size",
                                "0",
                                "-hls_segment_filename",
                                "seg%d.ts",
                                "list.m3u8"});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        http = std::make_unique<LoopbackServer>();
        // The whole test directory is served, so the clip and the HLS files are reachable under
        // /files/.
        http->serve_files(dir.path());
    }
    void cleanup() { close_window(); }

    void links_outside() {
        make_window(false, "[{'name': 'Host', 'url': 'example.test/live/a.ts'},"
                           " {'name': 'X', 'url': 'xtream://live/1'}, {'name': 'None', 'url': ''}]");
        window->open_current_url();
        window->preview_current_url();
        QCOMPARE(opener->desktop, QStringList{"http://example.test/live/a.ts"});
        QCOMPARE(QGuiApplication::clipboard()->text(), "http://example.test/live/a.ts");
        QCOMPARE(window->task_log->document()->lastBlock().text(), "Selected URL copied for preview.");

        // An xtream link is refused by open and by play, each with its own wording, but preview
        // still copies it. The empty link in row 2 is refused by preview too, which makes the
        // three boxes below.
        window->set_active_proxy_row(1);
        window->open_current_url();
        window->preview_current_url();
        window->play_current_selection();
        QCOMPARE(QGuiApplication::clipboard()->text(), "xtream://live/1");
        window->set_active_proxy_row(2);
        window->preview_current_url();
        QCOMPARE(box_texts(), (QStringList{"Invalid URL / Select a row with a valid external URL first.",
                                           "Invalid URL / Select a row with a playable URL first.",
                                           "Invalid URL / Select a row with a valid URL first."}));

        // The desktop refuses: the browser is tried; with none, the log and the status bar say so.
        window->set_active_proxy_row(0);
        // Both answers are needed to reach the last fallback: the desktop says no and there is no
        // browser either.
        opener->desktop_answer = false;
        opener->browser_answer = UrlOpener::BrowserResult::NoBrowser;
        window->open_current_url();
        // Still the three boxes from before: a missing program is told in the log and the status
        // bar, without a new box.
        QCOMPARE(dialogs->boxes.size(), 3);
        const QString nothing = "Could not open http://example.test/live/a.ts: no program to open it.";
        QCOMPARE(window->task_log->document()->lastBlock().text(), nothing);
        QCOMPARE(window->statusBar()->currentMessage(), nothing);
        // A browser that exists but fails does raise a box, with the reason the opener gave,
        // besides the log line.
        opener->browser_answer = UrlOpener::BrowserResult::Failed;
        window->table->doubleClicked(window->proxy->index(0, 1)); // a double click opens too
        // One attempt from the NoBrowser round and one from the double click.
        QCOMPARE(opener->browser.size(), 2);
        QCOMPARE(box_texts().last(), "Open Failed / Unable to open the selected URL.\n\nno display");
        QCOMPARE(window->task_log->document()->lastBlock().text(),
                 "Could not open http://example.test/live/a.ts: no display.");
    }

    // A file link opens whatever the playlist names on this machine: it is asked about first.
    void file_links_ask_first() {
        const QString path = dir.filePath("clip.webm");
        const std::string rows =
            "[{'name': 'Local', 'url': '" + QUrl::fromLocalFile(path).toString().toStdString() + "'}]";
        make_window(false, rows.c_str());
        // Answers are queued before the call that asks, since the fake dialog has to reply at
        // once.
        dialogs->question_answers << QMessageBox::Cancel;
        window->open_current_url();
        // The box names the plain path, not the file link, so the user sees what would be opened.
        QCOMPARE(box_texts(), QStringList{"Open Local File / " + path});
        // Cancel must leave the desktop untouched; the second round with Open hands over the
        // unchanged link.
        QVERIFY(opener->desktop.isEmpty());
        dialogs->question_answers << QMessageBox::Open;
        window->open_current_url();
        QCOMPARE(opener->desktop, QStringList{QUrl::fromLocalFile(path).toString()});
    }

    // A click on the groove moves the handle there and seeks; a click on the handle only grabs it.
    void a_click_on_the_slider_seeks_there() {
        SeekSlider slider(Qt::Horizontal);
        slider.resize(400, 24);
        slider.setRange(0, 10000);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QSignalSpy seeks(&slider, &SeekSlider::seek_requested);
        // Pixel 300 of 400 is three quarters along, so about 7500 of 10000. The handle's width
        // shifts the exact value with the style, hence the bounds 7000 and 8000 below.
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(300, 12));
        QCOMPARE(seeks.size(), 1);
        const int value = seeks.first().first().toInt();
        QVERIFY2(value > 7000 && value < 8000, qPrintable(QString::number(value)));
        // The handle has moved to the same value that was announced, so slider and player agree.
        QCOMPARE(slider.value(), value);
        QStyleOptionSlider option;
        // initFrom fills in the general widget state only; orientation, range and position are set
        // by hand, or the style would compute the handle's rectangle for another slider.
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        const QRect handle =
            slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, handle.center());
        // The count is still 1 and the value is unchanged: pressing the handle neither jumps nor
        // seeks.
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(slider.value(), value);
    }

    // The launcher's own end is watched: a quick error is told from a program that runs on.
    void launched_programs_are_watched() {
        // The callbacks append to this local list by reference, so each launch is waited for
        // before the next one and before the method ends.
        QList<int> statuses;
        // The script ends well within the 2000 ms watch, so its own exit status 3 is passed on.
        launch_watched("/bin/sh", {"-c", "exit 3"}, 2000, [&](int status) { statuses << status; });
        QTRY_COMPARE_WITH_TIMEOUT(statuses, QList<int>{3}, 5000);
        launch_watched("/bin/sh", {"-c", "exit 0"}, 2000, [&](int status) { statuses << status; });
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 5000);
        QCOMPARE(statuses.last(), 0);
        // A program that cannot be started is reported as 127, the status shells use for a command
        // not found.
        launch_watched(dir.filePath("no-such-program"), {}, 2000, [&](int status) { statuses << status; });
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 3, 5000);
        QCOMPARE(statuses.last(), 127);
        // Still running when the watch ends: started; it goes on by itself.
        const QString marker = dir.filePath("still-ran");
        // The script needs a second but is watched for 200 ms, so the callback gets 0 while it is
        // still asleep. With sh -c the first argument after the script becomes $0, which passes
        // the marker path without quoting it into the script.
        launch_watched("/bin/sh", {"-c", "sleep 1; touch \"$0\"", marker}, 200,
                       [&](int status) { statuses << status; });
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 4, 5000);
        QCOMPARE(statuses.last(), 0);
        // The marker appears only after the sleep, which proves that the end of the watch did not
        // end the program.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
    }

    void without_a_player() {
        make_window(false, "[{'name': 'A', 'url': 'http://h/a.ts'}]");
        QCOMPARE(window->player_state_label->text(), "Player unavailable on this system.");
        window->play_current_selection(); // copies, then opens outside
        QCOMPARE(QGuiApplication::clipboard()->text(), "http://h/a.ts");
        QCOMPARE(opener->desktop, QStringList{"http://h/a.ts"});
        // Stopping has to work without a media player and still update the label.
        window->stop_player();
        QCOMPARE(window->player_state_label->text(), "Player: stopped");
        // No row is checked, so this queue is empty and stepping shows a box instead of moving.
        window->player_queue_box->setCurrentText("Checked");
        window->play_adjacent_channel(1);
        QCOMPARE(box_texts(),
                 QStringList{"No Queue Rows / No rows are available in the current player queue."});
    }

    // The queue through the window: "Checked" rows 1, 3 and 4 of the view, the current row
    // outside them; without a player each play hands the link outside.
    void prev_and_next_walk_the_queue() {
        make_window(
            false,
            "[{'name': 'R0', 'url': 'http://h/0'}, {'name': 'R1', 'url': 'http://h/1', '_checked': true},"
            " {'name': 'R2', 'url': 'http://h/2'}, {'name': 'R3', 'url': 'http://h/3', '_checked': true},"
            " {'name': 'R4', 'url': 'http://h/4', '_checked': true}]");
        window->player_queue_box->setCurrentText("Checked");
        window->set_active_proxy_row(2);
        // Row 2 is not in the queue of rows 1, 3 and 4. Stepping forward gives queue index 1,
        // which is row 3.
        window->play_adjacent_channel(1);
        QCOMPARE(window->current_proxy_row(), 3); // the second queue row
        QCOMPARE(opener->desktop.last(), "http://h/3");
        window->set_active_proxy_row(2);
        // Backwards from outside the queue also ends at index 1, row 3, and not at row 1, the
        // nearest checked row above.
        window->play_adjacent_channel(-1);
        QCOMPARE(window->current_proxy_row(), 3); // the last but one
        window->set_active_proxy_row(4);
        // Row 4 is the last of the queue and looping is off, so the row stays and nothing is
        // played.
        window->play_adjacent_channel(1);
        QCOMPARE(window->statusBar()->currentMessage(), "Reached end of player queue.");
        QCOMPARE(window->current_proxy_row(), 4);
        window->player_loop_button->click();
        QCOMPARE(window->player_loop_button->text(), "Loop On");
        // With looping on, the step wraps from row 4 to row 1, and the step back wraps from row 1
        // to row 4.
        window->play_adjacent_channel(1);
        QCOMPARE(window->current_proxy_row(), 1);
        window->play_adjacent_channel(-1);
        QCOMPARE(window->current_proxy_row(), 4);
        // Two plays from outside the queue and two wrapped ones; the stop at the end added none.
        QCOMPARE(opener->desktop.size(), 4);
    }

    void stored_loop_switch_runs_at_start() {
        {
            // The inner scope destroys this object, and so writes the setting out, before the
            // window is built and reads it.
            QSettings settings("QUELDRAX", "ReVidaz");
            // Upper-case text on purpose: the stored switch must be understood when it is not a
            // plain lower-case true.
            settings.setValue("player/loop", "TRUE");
        }
        make_window(false, "[]");
        QVERIFY(window->player_loop_button->isChecked());
        QCOMPARE(window->player_loop_button->text(), "Loop On");
        QCOMPARE(window->statusBar()->currentMessage(), "Player looping enabled.");
        // Takes the setting away again so that windows built by later tests start without looping.
        QSettings("QUELDRAX", "ReVidaz").remove("player/loop");
    }

    void more_actions_box_is_a_menu() {
        make_window(false, "[{'name': 'A', 'url': 'http://h/a.ts'}]");
        // Chosen twice in a row because a combo box signals no change when its current entry is
        // set again. The second box appears only if the first choice put the box back to "More
        // Actions".
        window->player_more_box->setCurrentText("Snapshot");
        window->player_more_box->setCurrentText("Snapshot");
        QCOMPARE(window->player_more_box->currentText(), "More Actions");
        QCOMPARE(box_texts(),
                 (QStringList(2, "Snapshot Unavailable / No player frame is available to capture.")));
        // Another entry, to show that the choice decides the action: this one hands the link to
        // the desktop.
        window->player_more_box->setCurrentText("Open URL");
        QCOMPARE(opener->desktop.size(), 1);
    }

    // Each row detaches in the same way and differs in how the window is brought back.
    void detach_and_dock_data() {
        QTest::addColumn<int>("route");
        QTest::newRow("More Actions twice") << 0;
        QTest::newRow("Dock button") << 1;
        QTest::newRow("title bar close") << 2;
        QTest::newRow("main window close") << 3;
    }
    void detach_and_dock() {
        QFETCH(int, route);
        make_window(false, "[{'name': 'A', 'url': 'http://h/a.ts'}]");
        // The main window must be visible, or the visibility checks on the detached parts would
        // say little.
        window->show();
        window->player_more_box->setCurrentText("Detach Player");
        QVERIFY(window->player_detached);
        // A QPointer turns null when its object is deleted, which lets the end of this test tell
        // deletion from hiding.
        QPointer<QWidget> detached = window->detached_player_window;
        QVERIFY(detached && detached->isVisible());
        QCOMPARE(detached->windowTitle(), "QUELDRAX Detached Player");
        // The same video widget is moved into the detached window's host; it is not replaced by a
        // second one.
        QCOMPARE(window->video_widget->parentWidget(),
                 static_cast<DetachedPlayerWindow*>(detached.data())->video_host);
        QVERIFY(window->video_widget->isVisible()); // shown even without a media player
        QCOMPARE(window->statusBar()->currentMessage(), "Player detached.");
        switch (route) {
        case 0:
            window->player_more_box->setCurrentText("Detach Player");
            break;
        case 1:
            // Found by object name, so renaming the button's object would break this lookup.
            detached->findChild<QPushButton*>("dock_button")->click();
            break;
        case 2:
            detached->close();
            break;
        default:
            // Closing the main window while the player is detached must bring the video widget
            // back as well, and not leave the other window behind.
            window->close();
            break;
        }
        // Docking is complete as soon as the action returns, whereas deletion is waited for
        // because it may need the event loop.
        QVERIFY(docked());
        QTRY_VERIFY(detached.isNull()); // deleted, not just hidden
        // Closing the main window stops the player instead of announcing a return, so that route
        // is checked by the state label.
        if (route != 3)
            QCOMPARE(window->statusBar()->currentMessage(), "Player reattached.");
        else
            QCOMPARE(window->player_state_label->text(), "Player: stopped");
    }

    // Real playback: a file plays, ends, and the queue moves on; a snapshot holds a picture.
    void plays_a_clip_and_steps_at_its_end() {
        // Both rows name the same clip, so the queue has somewhere to go at the end of the first.
        const QString url = QUrl::fromLocalFile(clip).toString();
        const std::string rows = "[{'name': 'First', 'url': '" + url.toStdString() +
                                 "'}, {'name': 'Second', 'url': '" + url.toStdString() + "'}]";
        make_window(true, rows.c_str());
        QVERIFY(window->player_available);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy states(window->media_player, &QMediaPlayer::playbackStateChanged);
        window->play_current_selection();
        // Loading may already have given way to playing by the time the call returns, so either
        // label is accepted.
        QVERIFY(window->player_state_label->text() == "Player: loading" ||
                window->player_state_label->text() == "Player: playing\nFirst");
        QCOMPARE(window->player_url_label->text(), "Source: " + url);
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->playbackState() == QMediaPlayer::PlayingState, 10000);
        // The snapshot is taken from the last frame received, so one must have arrived before the
        // capture below.
        QTRY_VERIFY_WITH_TIMEOUT(window->last_video_frame.isValid(), 10000);

        const QString saved = dir.filePath("shot.png");
        // The answer is queued first; the capture asks for a file name and writes the picture
        // there.
        dialogs->file_answers << saved;
        window->capture_player_snapshot();
        QCOMPARE(dialogs->file_dialog_titles, QStringList{"Save Player Snapshot"});
        const QImage image(saved);
        QVERIFY(!image.isNull());
        // Every fourth pixel in both directions is compared with the corner until one differs. The
        // colour bars must yield one, while an empty or black capture would not.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 4)
            for (int x = 0; x < image.width() && !varied; x += 4)
                varied = image.pixel(x, y) != first;
        QVERIFY2(varied, "the snapshot is one colour");

        // Speed, volume and mute reach the player and its audio output.
        window->playback_rate_box->setCurrentText("1.50x");
        QCOMPARE(window->media_player->playbackRate(), 1.5);
        window->set_playback_rate("9x");
        // A rate above the limit is brought down to 3.0 rather than refused.
        QCOMPARE(window->media_player->playbackRate(), 3.0);
        window->set_playback_rate("1.00x");
        window->volume_slider->setValue(35);
        // The slider counts in hundredths, so 35 becomes a volume of 0.35.
        QCOMPARE(window->audio_output->volume(), 0.35f);
        window->toggle_mute();
        QVERIFY(window->audio_output->isMuted());
        // The label follows the mute switch: muted while it is on, live again after the second
        // toggle.
        QCOMPARE(window->player_state_label->text(), "Player: muted");
        window->toggle_mute();
        QCOMPARE(window->player_state_label->text(), "Player: live");

        // Under load the medium may tell its length only after its first frames.
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->duration() > 0, 10000);
        // The slider's seek reaches the player.
        window->seek_relative(-10000);
        // Sent as the slider itself would send it. For a clip of 2000 ms this asks for 1500, and
        // the check below waits for a position beyond 1000.
        Q_EMIT window->position_slider->seek_requested(
            static_cast<int>(window->media_player->duration() * 3 / 4));
        QTRY_VERIFY(window->media_player->position() > window->media_player->duration() / 2);
        // Relative seeks stay within the medium (playing on, the clip may be a few ms further).
        window->seek_relative(-10000);
        // Ten seconds back from anywhere in a two-second clip is held at 0; the 500 ms allow for
        // playback going on meanwhile.
        QVERIFY(window->media_player->position() < 500);
        window->seek_relative(10000);
        // Ten seconds forward is held at the clip's length, which also brings on the end that the
        // next check waits for.
        QCOMPARE(window->media_player->position(), window->media_player->duration());

        // The end of the clip steps to the next row of the queue.
        QTRY_COMPARE_WITH_TIMEOUT(window->current_proxy_row(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->playbackState() == QMediaPlayer::PlayingState, 10000);
        // Stopped by hand, because the second clip would otherwise go on to its own end.
        window->stop_player();
        QCOMPARE(window->player_state_label->text(), "Player: stopped");
    }

    void plays_over_loopback_http_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("WebM file") << "clip.webm";
        QTest::newRow("HLS playlist of two segments") << "list.m3u8";
    }
    void plays_over_loopback_http() {
        // Both rows run the same steps: one fetches a single file, the other a playlist that leads
        // to further requests for its segments.
        QFETCH(QString, name);
        const QString url = http->url("/files/" + name);
        const std::string rows = "[{'name': 'Remote', 'url': '" + url.toStdString() + "'}]";
        make_window(true, rows.c_str());
        window->show();
        QSignalSpy statuses(window->media_player, &QMediaPlayer::mediaStatusChanged);
        window->play_current_selection();
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->playbackState() == QMediaPlayer::PlayingState, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(window->last_video_frame.isValid(), 10000);
        QCOMPARE(window->player_state_label->text(), "Player: playing\nRemote");
        // Play again on the playing row: the stream starts anew, with a request of its own.
        const int requests = http->requests("GET /files/" + name);
        // The count was taken just before, so a rise shows a fresh request and not the one from
        // the first start.
        window->play_current_selection();
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->playbackState() == QMediaPlayer::PlayingState, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(http->requests("GET /files/" + name) > requests, 10000);
        // A one-row queue without looping stays where it is at the end.
        QTRY_VERIFY_WITH_TIMEOUT(window->media_player->mediaStatus() == QMediaPlayer::EndOfMedia, 15000);
        QCOMPARE(window->current_proxy_row(), 0);
        // A normal end leaves no failure line in the log.
        QVERIFY(window->task_log->toPlainText().isEmpty());
    }

    // A stream that cannot be played says why, and keeps saying it until the next command.
    void a_failing_stream_shows_its_error() {
        // The file does not exist, so opening fails without any network.
        const QString url = QUrl::fromLocalFile(dir.filePath("missing.webm")).toString();
        const std::string rows = "[{'name': 'Gone', 'url': '" + url.toStdString() + "'}]";
        make_window(true, rows.c_str());
        window->show();
        window->play_current_selection();
        QTRY_VERIFY_WITH_TIMEOUT(window->player_state_label->text().startsWith("Player: error\n"), 10000);
        // Later state changes from the player get time to arrive; none of them may overwrite the
        // error text.
        QTest::qWait(200);
        QVERIFY(window->player_state_label->text().startsWith("Player: error\n"));
        QVERIFY2(window->task_log->toPlainText().contains("Playback failed for Gone: "),
                 qPrintable(window->task_log->toPlainText()));
        // The player's message may bring its own full stop, and the log line must not end in two.
        QVERIFY(!window->task_log->toPlainText().endsWith(".."));
        // Playback errors stay in the label and the log and do not interrupt with a box.
        QVERIFY(dialogs->boxes.isEmpty());
        window->stop_player();
        QCOMPARE(window->player_state_label->text(), "Player: stopped");
    }

    // An account's link with request headers: the player asks for the link alone, shows it
    // masked, and says why it may fail.
    void a_link_with_headers_plays_without_them() {
        // Address of the form /live/name/password/stream, the shape whose two middle parts have to
        // be masked.
        const QString url = http->url("/live/bob/secretpw/1.ts");
        // What follows the bar is a request header in encoded form, which is not part of the
        // address to fetch.
        const std::string rows =
            "[{'name': 'Account', 'url': '" + url.toStdString() + "|User-Agent=Foo%2F1'}]";
        make_window(true, rows.c_str());
        window->show();
        window->play_current_selection();
        const QString dots = QString::fromUtf8("\u2022\u2022\u2022");
        // Both account parts are replaced by three bullets whatever their length; the host, the
        // port and 1.ts stay readable.
        QCOMPARE(window->player_url_label->text(),
                 "Source: " + http->url("/live/" + dots + "/" + dots + "/1.ts"));
        QTRY_VERIFY_WITH_TIMEOUT(window->player_state_label->text().startsWith("Player: error\n"), 10000);
        // The server must still see the real name and password: masking concerns what is shown,
        // not what is requested.
        QVERIFY(http->requests("GET /live/bob/secretpw/1.ts") > 0);
        const QString log = window->task_log->toPlainText();
        QVERIFY2(log.contains("(this link asks for request headers the player cannot send)."),
                 qPrintable(log));
        // The failure text could repeat the address, so the log and the state label are both
        // searched for the password.
        QVERIFY2(!log.contains("secretpw"), qPrintable(log));
        QVERIFY(!window->player_state_label->text().contains("secretpw"));
    }
};

QUELDRAX_GUI_TEST_MAIN(PlayerTest)
#include "tst_player.moc"
