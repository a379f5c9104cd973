// Loading a folder and merging files and folders through the window.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "channel_facts.h"
#include "gui_test_main.h"
#include "link_masking.h"
#include "load/playlist_loader.h"
#include "loopback_server.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;

namespace {

QByteArray entries(std::initializer_list<const char*> list) {
    QByteArray text("#EXTM3U\n");
    for (const char* name : list)
        text.append("#EXTINF:-1,").append(name).append("\nhttp://h/").append(name).append('\n');
    return text;
}

} // namespace

class ImportTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { open_window(); }
    void cleanup() { close_window(); }

    void load_folder_reads_in_name_order() {
        const QString folder = dir.filePath("order");
        write("order/b.M3U", entries({"B1", "B2"}));
        write("order/A.json",
              "[{\"name\": \"A1\", \"url\": \"http://h/a1\"}, {\"name\": \"A2\", \"url\": \"bad\"}]");
        write("order/c.txt", entries({"C"}));
        write("order/sub/d.m3u", entries({"D"}));
        // The progress steps between files, as the strip shows them.
        QList<int> percents;
        connect(window->progress_bar, &QProgressBar::valueChanged, this,
                [&](int value) { percents << value; });
        dialogs->file_answers << folder;
        window->load_folder();
        QCOMPARE(dialogs->file_dialog_titles, QStringList{"Load Playlist Folder"});
        QCOMPARE(names_of(window->model->channels()), (QStringList{"A1", "A2", "B1", "B2"}));
        QCOMPARE(window->current_path, folder);
        QCOMPARE(window->path_label->text(), "Current Source: Folder (2 files) - " + folder);
        QVERIFY(percents.contains(50) && percents.contains(100) && percents.endsWith(0));
        QCOMPARE(window->progress_label->text(), "0%");
        QVERIFY(!window->loading_busy);
        QCOMPARE(window->task_label->text(), "Task: idle");
        const QStringList lines = log_lines();
        QVERIFY(lines.contains("Flagged 1 obvious bad URL rows during folder load A.json."));
        QCOMPARE(lines.last(), "Loaded 4 row(s) from folder " + folder + ".");
        QCOMPARE(window->channels.size(), std::size_t(4));
    }

    // A folder of which no playlist can be read keeps the workset, and says so.
    void folder_of_broken_json() {
        const QString folder = dir.filePath("broken");
        write("broken/only.json", "{ broken");
        write("broken/other.json", "[1,");
        const QString kept = write("broken_kept.m3u", entries({"Kept"}));
        window->load_path(kept);
        window->load_folder_path(folder);
        QCOMPARE(names_of(window->model->channels()), QStringList{"Kept"});
        QCOMPARE(dialogs->boxes.size(), 1);
        QCOMPARE(dialogs->boxes[0].kind, "warning");
        QCOMPARE(dialogs->boxes[0].title, "Folder Load Failed");
        QCOMPARE(dialogs->boxes[0].text, "No playlist of the folder could be read: only.json, other.json.");
        QCOMPARE(log_lines().last(), "Folder Load skipped 2 file(s): only.json, other.json");
        QCOMPARE(window->current_path, kept);
        QCOMPARE(window->path_label->text(), "Current File: " + kept);
        // One file that reads, even without rows, is a load: the workset becomes what it held.
        write("broken/other.json", "[]");
        window->load_folder_path(folder);
        QVERIFY(window->model->channels().empty());
        QCOMPARE(log_lines().last(), "Loaded 0 row(s) from folder " + folder + ".");
        // The load before it is one undo away, with its source.
        window->restore_previous_workset();
        QCOMPARE(names_of(window->model->channels()), QStringList{"Kept"});
        QCOMPARE(window->current_path, kept);
        QCOMPARE(window->path_label->text(), "Current File: " + kept);
    }

    void folder_without_playlists() {
        write("none/notes.txt", "x");
        window->load_folder_path(dir.filePath("none/notes.txt")); // a file is no folder either
        window->merge_folder_path(dir.filePath("none"));
        QCOMPARE(dialogs->boxes.size(), 2);
        QCOMPARE(dialogs->boxes[1].title, "No Supported Files");
        QCOMPARE(dialogs->boxes[1].text, "No .m3u, .m3u8, or .json files were found in the selected folder.");
        QCOMPARE(window->path_label->text(), "Current File: None");
        window->load_folder(); // cancelled
        QCOMPARE(dialogs->boxes.size(), 2);
    }

    void merging() {
        const QString path = write("merge/list.m3u", entries({"M1", "M2"}));
        // Into the empty workset after start: no source yet.
        dialogs->file_answers << path;
        QCOMPARE(window->merge_button->text(), "Merge File");
        window->merge_button->click();
        QCOMPARE(dialogs->file_dialog_titles, QStringList{"Merge Playlist or JSON"});
        QCOMPARE(window->path_label->text(), "Current File: Merged Session");
        QCOMPARE(log_lines().last(), "Merged 2 row(s) from " + path + ". Total rows: 2.");
        // The same file again doubles every row; the records are new objects.
        const ChannelPtr before = window->model->channels()[0];
        window->merge_file_path(path);
        QCOMPARE(names_of(window->model->channels()), (QStringList{"M1", "M2", "M1", "M2"}));
        QVERIFY(window->model->channels()[0] != before);
        QCOMPARE(log_lines().last(), "Merged 2 row(s) from " + path + ". Total rows: 4.");
        // A mark in the path is text, never a place for the total.
        const QString marked = write("merge/Sport%2FHD %1.m3u", entries({"S"}));
        window->merge_file_path(marked);
        QCOMPARE(log_lines().last(), "Merged 1 row(s) from " + marked + ". Total rows: 5.");
        QVERIFY(window->current_path.isEmpty());

        // A folder merge keeps the source the workset came from.
        dialogs->file_answers << path;
        window->load_file();
        write("merge/more/x.m3u", entries({"X"}));
        write("merge/more/y.json", "[]");
        window->merge_folder_path(dir.filePath("merge/more"));
        QCOMPARE(names_of(window->model->channels()), (QStringList{"M1", "M2", "X"}));
        QCOMPARE(window->path_label->text(), "Current Source: " + path);
        QCOMPARE(log_lines().last(), "Merged 1 row(s) from 2 folder file(s). Total rows: 3.");

        window->merge_file_path(dir.filePath("merge/missing.m3u"));
        QCOMPARE(dialogs->boxes.size(), 1);
        QCOMPARE(dialogs->boxes[0].kind, "critical");
        QCOMPARE(dialogs->boxes[0].title, "Merge Failed");
        QCOMPARE(window->model->channels().size(), std::size_t(3));
    }

    void hidden_rows_reset_the_filters() {
        write("hidden/a.m3u", entries({"One", "Two"}));
        window->hide_adult_box->setChecked(false);
        window->search_edit->setText("zzz");
        window->load_folder_path(dir.filePath("hidden"));
        QCOMPARE(window->search_edit->text(), QString());
        QVERIFY(window->hide_adult_box->isChecked());
        QCOMPARE(window->proxy->rowCount(), 2);
        // The log line follows the 5-second message and replaces it at once.
        QVERIFY(window->statusBar()->currentMessage().startsWith("Loaded 2 row(s)"));
    }

    void command_line_folder() {
        write("cli/a.m3u", entries({"Cli"}));
        window->open_command_line_paths({dir.filePath("cli")});
        QCOMPARE(names_of(window->model->channels()), QStringList{"Cli"});
        QCOMPARE(window->current_path, dir.filePath("cli"));
    }

    // Closing the window while a folder is read stops after the current file; the workset stays.
    void close_during_folder_load() {
        write("slow/a.m3u", entries({"A"}));
        write("slow/b.m3u", entries({"B"}));
        write("slow/c.m3u", entries({"C"}));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        window->load_folder_path(dir.filePath("slow"));
        QVERIFY(window->model->channels().empty());
        QVERIFY(!window->loading_busy);
        QVERIFY(!window->task_log->toPlainText().contains("Loaded"));
    }

    // Clicks during a folder load are dropped, not run afterwards.
    void input_is_ignored_during_folder_load() {
        write("guard/a.m3u", entries({"A"}));
        write("guard/b.m3u", entries({"B"}));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTimer::singleShot(0, window.get(),
                           [this] { QTest::mouseClick(window->command_toggle, Qt::LeftButton); });
        window->load_folder_path(dir.filePath("guard"));
        QApplication::processEvents();
        QVERIFY(!window->command_panel->isVisible());
        QCOMPARE(window->model->channels().size(), std::size_t(2));
        QTest::mouseClick(window->command_toggle, Qt::LeftButton);
        QVERIFY(window->command_panel->isVisible());
    }

    // A file is read on the loader's thread: the rows arrive prepared and marked, with the
    // check mark set and the grid's facts already computed; a quick read shows no progress.
    void file_load_arrives_ready() {
        const QString path = write("one/list.m3u", entries({"One", "Two"}) + "#EXTINF:-1,Bad\nnot a link\n");
        QSignalSpy bar(window->progress_bar, &QProgressBar::valueChanged);
        dialogs->file_answers << path;
        window->load_file();
        QCOMPARE(names_of(window->model->channels()), (QStringList{"One", "Two", "Bad"}));
        for (const ChannelPtr& record : window->model->channels()) {
            QVERIFY(record->contains("_checked"));
            QVERIFY(record->cached_facts() == &channel_facts(*record));
        }
        QCOMPARE(window->model->channels()[2]->text("status"), "Bad URL");
        QVERIFY(log_lines().contains("Flagged 1 obvious bad URL rows during load."));
        QVERIFY(bar.isEmpty());
        QCOMPARE(window->task_label->text(), "Task: idle");
    }

    // The loader on its own: every file has its outcome, a failed file adds no rows, a stopped
    // load gives nothing.
    void loader_outcomes() {
        const QString good = write("loader/a.m3u", entries({"A1", "A2"}));
        const QString missing = dir.filePath("loader/none.m3u");
        const QString json =
            write("loader/b.json",
                  "[{\"name\": \"B\", \"url\": \"http://h/b\"}, {\"name\": \"C\", \"url\": \"nope\"}]");
        PlaylistLoader loader({good, missing, json});
        QSignalSpy started(&loader, &PlaylistLoader::file_started);
        QSignalSpy ended(&loader, &PlaylistLoader::file_ended);
        QSignalSpy finished(&loader, &PlaylistLoader::finished);
        loader.start();
        QVERIFY(finished.wait(10000));
        PlaylistLoader::Outcome outcome = loader.take();
        QVERIFY(!outcome.stopped);
        QCOMPARE(names_of(outcome.records), (QStringList{"A1", "A2", "B", "C"}));
        QCOMPARE(outcome.files.size(), std::size_t(3));
        QVERIFY(outcome.files[0].error.ok());
        QVERIFY(outcome.files[1].error.message.contains("does not exist"));
        QCOMPARE(outcome.files[2].flagged, 1);
        QCOMPARE(started.size(), 3);
        QCOMPARE(ended.size(), 3);

        PlaylistLoader stopped({good});
        stopped.stop();
        stopped.start();
        stopped.wait();
        const PlaylistLoader::Outcome nothing = stopped.take();
        QVERIFY(nothing.stopped);
        QVERIFY(nothing.records.empty());
    }

    // Closing the window while a file is read: the read stops, nothing is shown, the workset stays.
    void close_during_file_load() {
        window->model->set_channels(
            queldrax::testing::records_from("[{\"name\": \"Kept\", \"url\": \"http://h/k\"}]"));
        QByteArray text("#EXTM3U\n");
        for (int i = 0; i < 20000; ++i)
            text.append("#EXTINF:-1,Row ")
                .append(QByteArray::number(i))
                .append("\nhttp://h/")
                .append(QByteArray::number(i))
                .append('\n');
        const QString path = write("big/list.m3u", text);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        window->load_path(path);
        QCOMPARE(names_of(window->model->channels()), QStringList{"Kept"});
        QVERIFY(!window->loading_busy);
        QVERIFY(window->current_path != path);
    }

    // The playlist header goes with the workset: set by loads, added to by merges, kept by
    // removals, taken back by undo, and written into every playlist and session.
    void the_header_goes_with_the_workset();

    // A load or merge that replaces verified work is one undo away, with its source; a file that
    // fails to load replaces neither the workset nor the undo step.
    void loads_and_merges_are_one_undo_away();

    // Sessions are read on the loader's thread; rows of nothing are left out and counted.
    void sessions_leave_out_rows_of_nothing();

    // Files and folders dropped on the window load, or merge after "Replace or Merge?".
    void dropped_files_and_folders();
    // A provider's link downloads and loads; its account details show nowhere but its own files.
    void playlist_from_a_link();
    void link_failures_and_stop();
    void masked_links_data();
    void masked_links();
    // The last ten sources, newest first, in a file of the user's own.
    void recent_sources();
    // The file dialogs start where the source is.
    void dialogs_start_where_the_source_is();
};

// The bodies with raw strings are hidden from moc, whose tokenizer misreads them.
#ifndef Q_MOC_RUN

void ImportTest::the_header_goes_with_the_workset() {
    const auto header_of = [this] {
        const OptionalHeader& header = window->model->playlist_header;
        return header ? to_qstring(header->to_json().dump()) : QString("null");
    };
    const QString first = write("headers/a.m3u", "#EXTM3U x-tvg-url=\"http://g/a.xml\" catchup=append\n"
                                                 "#EXT-X-APP one\n#EXTINF:-1,A\nhttp://h/a\n");
    const QString second = write("headers/b.m3u", "#EXTM3U x-tvg-url=\"http://g/b.xml\" tvg-shift=\"2\" "
                                                  "catchup=\"default\"\n#EXT-X-APP two\n"
                                                  "#EXTINF:-1,B\nhttp://h/b\n");
    write("headers/c.json", "[{\"name\": \"C\", \"url\": \"http://h/c\"}]");
    const QString header_a = R"({"attributes":{"x-tvg-url":"http://g/a.xml","catchup":"append"},)"
                             R"("lines":["#EXT-X-APP one"]})";
    const QString header_b =
        R"({"attributes":{"x-tvg-url":"http://g/b.xml","tvg-shift":"2","catchup":"default"},)"
        R"("lines":["#EXT-X-APP two"]})";
    const QString merged = R"({"attributes":{"x-tvg-url":"http://g/a.xml,http://g/b.xml","catchup":"append",)"
                           R"("tvg-shift":"2"},"lines":["#EXT-X-APP one","#EXT-X-APP two"]})";

    window->load_path(write("headers/plain.m3u", entries({"P"})));
    QCOMPARE(header_of(), R"({"attributes":{},"lines":[]})");
    window->load_path(dir.filePath("headers/c.json"));
    QCOMPARE(header_of(), "null"); // a JSON playlist has none
    window->merge_file_path(first);
    QCOMPARE(header_of(), header_a);
    window->merge_file_path(second);
    QCOMPARE(header_of(), merged);
    window->load_folder_path(dir.filePath("headers"));
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B", "C", "P"}));
    QCOMPARE(header_of(), merged);
    window->merge_folder_path(dir.filePath("headers"));
    QCOMPARE(header_of(), merged);

    // Removals keep it; undo brings back the one of the snapshot.
    window->load_path(second);
    window->model->channels()[0]->set_checked(true);
    window->remove_checked_rows();
    QVERIFY(window->model->channels().empty());
    QCOMPARE(header_of(), header_b);
    window->load_path(first);
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), QStringList{"B"});
    QCOMPARE(header_of(), header_b);

    // Exports and sessions carry it; a session loaded back sets it.
    dialogs->file_answers << dir.filePath("headers/out.m3u8") << dir.filePath("headers/s.json");
    window->export_visible_m3u();
    QFile written(dir.filePath("headers/out.m3u8"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("#EXTM3U x-tvg-url=\"http://g/b.xml\" tvg-shift=\"2\" "
                                         "catchup=\"default\"\n#EXT-X-APP two\n#EXTINF:-1 "));
    window->save_session();
    window->load_path(dir.filePath("headers/c.json"));
    dialogs->file_answers << dir.filePath("headers/s.json");
    window->load_session();
    QCOMPARE(header_of(), header_b);
    // The file written when the window closes carries it too.
    QVERIFY(window->write_recovery_session());
    window->load_path(dir.filePath("headers/c.json"));
    window->restore_last_workset();
    QCOMPARE(header_of(), header_b);
}

void ImportTest::loads_and_merges_are_one_undo_away() {
    const QString first = write("undo/first.m3u", entries({"A", "B"}));
    const QString second = write("undo/second.m3u", entries({"C"}));
    window->load_path(first);
    window->model->set_status(window->model->record_at(0), Status::Working); // verified work
    window->load_path(second);
    QCOMPARE(names_of(window->model->channels()), QStringList{"C"});
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));
    QCOMPARE(window->model->channels()[0]->text("status"), "Working");
    QCOMPARE(window->current_path, first);
    QCOMPARE(window->path_label->text(), "Current File: " + first);

    window->merge_file_path(second);
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B", "C"}));
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));
    window->merge_folder_path(dir.filePath("undo"));
    QCOMPARE(window->model->channels().size(), std::size_t(5));
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));

    // A session or recovery file that cannot be read keeps the undo step it found.
    window->load_path(second);
    const QString broken = write("undo/broken.json", "{ broken");
    window->load_session_path(broken);
    QCOMPARE(dialogs->boxes.last().title, "Load Session Failed");
    QFile recovery(recovery_session_path());
    QDir().mkpath(QFileInfo(recovery).absolutePath());
    QVERIFY(recovery.open(QIODevice::WriteOnly));
    recovery.write("{ broken");
    recovery.close();
    window->restore_last_workset();
    QCOMPARE(dialogs->boxes.last().title, "Load Session Failed");
    QCOMPARE(names_of(window->model->channels()), QStringList{"C"});
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));
    QFile::remove(recovery_session_path());

    // An empty workset takes no level: the levels before stay.
    window->redo_workset_change();
    QCOMPARE(names_of(window->model->channels()), QStringList{"C"});
    window->model->set_channels({});
    window->load_path(second);
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));
}

void ImportTest::sessions_leave_out_rows_of_nothing() {
    QByteArray text = R"({"current_path": "/lists/a.m3u", "channels": [)";
    for (int i = 0; i < 5000; ++i)
        text += R"({}, {"other_tool": 1}, )";
    text += R"({"name": "Kept", "url": "http://h/1"}, 7, {"url": "http://h/2", "x": {}}]})";
    const QString path = write("sessions/blank_rows.json", text);
    dialogs->file_answers << path;
    window->load_session();
    QCOMPARE(window->model->channels().size(), std::size_t(2));
    QCOMPARE(window->model->channels()[1]->text("name"), "Channel 2");
    QCOMPARE(window->current_path, "/lists/a.m3u");
    const QStringList lines = log_lines();
    QVERIFY(lines.contains("Skipped 10000 empty row(s) during session load."));
    QVERIFY(lines.contains("Skipped 1 invalid row(s) during session load."));
    QCOMPARE(lines.last(), "Session loaded 2 rows from " + path + ".");
    QVERIFY(!window->loading_busy);

    // Bytes that are not UTF-8 are still an error here.
    const QString invalid =
        write("sessions/latin1.json", "[{\"name\": \"Caf\xe9\", \"url\": \"http://h/1\"}]");
    window->load_session_path(invalid);
    QCOMPARE(dialogs->boxes.last().title, "Load Session Failed");
    QCOMPARE(window->model->channels().size(), std::size_t(2));
}

namespace {

void drop_on(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QTest::qWait(50); // the load starts once the drop has returned
}

} // namespace

void ImportTest::dropped_files_and_folders() {
    const QString one = write("drop/one.m3u", entries({"One"}));
    const QString two = write("drop/more/two.m3u", entries({"Two"}));
    const QString three = write("drop/more/three.json", R"([{"name": "Three", "url": "http://h/3"}])");
    const QString notes = write("drop/notes.txt", "not a playlist");
    // One file on an empty workset: Load File, no question.
    drop_on(window.get(), {one});
    QCOMPARE(names_of(window->model->channels()), QStringList{"One"});
    QCOMPARE(window->current_path, one);
    QVERIFY(dialogs->boxes.isEmpty());

    // Several files over rows: the question first; Merge merges them as Merge Folder does.
    dialogs->choice_answers << 1;
    drop_on(window.get(), {two, three, notes});
    QCOMPARE(dialogs->boxes.last().title, "Replace or Merge?");
    QCOMPARE(names_of(window->model->channels()), (QStringList{"One", "Two", "Three"}));
    QVERIFY(log_lines().contains("Skipped 1 dropped file(s) that are no playlist: notes.txt"));

    // A folder, cancelled: nothing changes; then replaced: the folder is the source.
    drop_on(window.get(), {dir.filePath("drop/more")});
    QCOMPARE(window->model->channels().size(), std::size_t(3));
    dialogs->choice_answers << 0;
    drop_on(window.get(), {dir.filePath("drop/more")});
    QCOMPARE(names_of(window->model->channels()), (QStringList{"Three", "Two"})); // in name order
    QCOMPARE(window->current_path, dir.filePath("drop/more"));
    // Only files that are no playlist: said so, nothing else happens.
    drop_on(window.get(), {notes});
    QCOMPARE(dialogs->boxes.last().title, "No Supported Files");
    window->restore_previous_workset();
    QCOMPARE(window->model->channels().size(), std::size_t(3));
}

void ImportTest::playlist_from_a_link() {
    testing::LoopbackServer server;
    write("served/get.php", entries({"Alpha", "Beta"}));
    server.serve_files(dir.filePath("served"));
    const QString link = server.url("/files/get.php?username=bob&password=s3cret&type=m3u_plus");
    const QString masked =
        server.url("/files/get.php?username=\u2022\u2022\u2022&password=\u2022\u2022\u2022&type=m3u_plus");
    dialogs->text_answers << link;
    window->load_link_action->trigger();
    QCOMPARE(window->load_link_action->shortcut(), QKeySequence("Ctrl+L"));
    QTRY_COMPARE_WITH_TIMEOUT(names_of(window->model->channels()), (QStringList{"Alpha", "Beta"}), 10000);
    QVERIFY(!window->loading_busy);
    QCOMPARE(window->current_path, link); // the link itself, for sessions and Recent
    QCOMPARE(window->path_label->text(), "Current File: " + masked);
    QCOMPARE(window->windowTitle(), masked + " \u2014 QUELDRAX TOLVERANE");
    const QString log = window->task_log->toPlainText();
    QVERIFY(log.contains("Loaded 2 row(s) from " + masked));
    // A menu text doubles "&", which would otherwise underline the next letter.
    const QString recent_text = window->recent_menu->actions().first()->text().replace("&&", "&");
    QCOMPARE(recent_text, masked);
    for (const QString& shown : {log, window->path_label->text(), window->windowTitle(), recent_text,
                                 to_qstring(window->build_ready_report_payload().dump())})
        QVERIFY2(!shown.contains("s3cret") && !shown.contains("bob"), qPrintable(shown));
    // The list's own file keeps the link whole, for the user's eyes only.
    QFile recent(recent_list_path());
    QVERIFY(recent.open(QIODevice::ReadOnly));
    QVERIFY(recent.readAll().contains("s3cret"));
    QCOMPARE(recent.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // A merge keeps the link as the source, masked on the path strip.
    window->merge_file_path(write("served/more.m3u", entries({"Gamma"})));
    QCOMPARE(window->path_label->text(), "Current File: " + masked);
    QCOMPARE(window->current_path, link);

    // A link that gives JSON rows is read as JSON.
    write("served/rows", R"( [{"name": "Json", "url": "http://h/j"}])");
    window->load_playlist_link_url(server.url("/files/rows"));
    QTRY_COMPARE_WITH_TIMEOUT(names_of(window->model->channels()), QStringList{"Json"}, 10000);
    window->restore_previous_workset();
    QCOMPARE(window->current_path, link);
}

void ImportTest::link_failures_and_stop() {
    testing::LoopbackServer server;
    use_records(R"([{"name": "Kept", "url": "http://h/k"}])");
    window->load_playlist_link_url("ftp://example.org/list.m3u");
    QCOMPARE(dialogs->boxes.last().title, "Invalid Link");
    window->load_playlist_link_url(server.url("/404?token=abc123"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs->boxes.isEmpty() && dialogs->boxes.last().title == "Load Failed",
                             10000);
    QVERIFY(dialogs->boxes.last().text.contains("HTTP 404"));
    QVERIFY(!dialogs->boxes.last().text.contains("abc123"));
    QCOMPARE(names_of(window->model->channels()), QStringList{"Kept"});

    // A body that never ends is stopped by the user; nothing is loaded, no box.
    window->load_playlist_link_url(server.url("/endless"));
    QVERIFY(window->loading_busy);
    QVERIFY(window->stop_download_action->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window->task_label->text().contains("MB"), 10000);
    QVERIFY2(window->task_label->text().startsWith("Task: loading running (0%) | Playlist Link | "),
             qPrintable(window->task_label->text()));
    const int boxes = dialogs->boxes.size();
    window->stop_download_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->loading_busy, 5000);
    QVERIFY(!window->stop_download_action->isEnabled());
    QCOMPARE(dialogs->boxes.size(), boxes);
    QVERIFY(log_lines().last().startsWith("Download stopped: "));
    QCOMPARE(names_of(window->model->channels()), QStringList{"Kept"});
    QCOMPARE(window->task_label->text(), "Task: idle");
}

void ImportTest::masked_links_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("shown");
    const QString dots = QString::fromUtf8("\u2022\u2022\u2022");
    QTest::newRow("provider query")
        << "http://p.tv:8080/get.php?username=bob&password=pw&type=m3u_plus&output=ts"
        << "http://p.tv:8080/get.php?username=" + dots + "&password=" + dots + "&type=m3u_plus&output=ts";
    QTest::newRow("user information") << "https://bob:pw@p.tv/list.m3u#top"
                                      << "https://" + dots + "@p.tv/list.m3u#top";
    QTest::newRow("token and key") << "http://p.tv/l?Token=1&apikey=2&x=3"
                                   << "http://p.tv/l?Token=" + dots + "&apikey=" + dots + "&x=3";
    QTest::newRow("nothing secret") << "http://p.tv/list.m3u?type=m3u"
                                    << "http://p.tv/list.m3u?type=m3u";
    QTest::newRow("a file") << "/home/bob/lists/a.m3u"
                            << "/home/bob/lists/a.m3u";
    const QString account = dots + "/" + dots;
    QTest::newRow("xtream live") << "http://p.tv:8080/live/bob/pw/1.ts"
                                 << "http://p.tv:8080/live/" + account + "/1.ts";
    QTest::newRow("xtream movie") << "http://p.tv/movie/bob/pw/77.mkv"
                                  << "http://p.tv/movie/" + account + "/77.mkv";
    QTest::newRow("xtream series") << "http://p.tv/series/bob/pw/9.mp4"
                                   << "http://p.tv/series/" + account + "/9.mp4";
    QTest::newRow("xtream timeshift") << "http://p.tv/timeshift/bob/pw/60/2024-01-01:10-00/5.ts"
                                      << "http://p.tv/timeshift/" + account + "/60/2024-01-01:10-00/5.ts";
    QTest::newRow("bare xtream") << "http://p.tv:80/bob/pw/1234"
                                 << "http://p.tv:80/" + account + "/1234";
    QTest::newRow("bare xtream with extension") << "http://p.tv/bob/pw/1234.m3u8"
                                                << "http://p.tv/" + account + "/1234.m3u8";
    QTest::newRow("dated clip stays") << "http://cdn.tv/news/2024/01/clip.mp4"
                                      << "http://cdn.tv/news/2024/01/clip.mp4";
    QTest::newRow("cdn live stays") << "https://cdn.tv/live/channel/index.m3u8"
                                    << "https://cdn.tv/live/channel/index.m3u8";
    QTest::newRow("bare name stays") << "http://cdn.tv/a/b/index.m3u8"
                                     << "http://cdn.tv/a/b/index.m3u8";
    QTest::newRow("header suffix")
        << "http://p.tv/live/bob/pw/1.ts|User-Agent=VLC&Cookie=sid%3D42&!Authorization=Basic%20eA"
        << "http://p.tv/live/" + account + "/1.ts|User-Agent=VLC&Cookie=" + dots + "&!Authorization=" + dots;
    QTest::newRow("suffix after a query") << "http://p.tv/s.m3u8?token=1|Referer=http://r/"
                                          << "http://p.tv/s.m3u8?token=" + dots + "|Referer=http://r/";
}

void ImportTest::masked_links() {
    QFETCH(QString, link);
    QTEST(masked_link(link), "shown");
}

void ImportTest::recent_sources() {
    const QString a = write("recent/a.m3u", entries({"A"}));
    const QString folder = dir.filePath("recent/folder");
    write("recent/folder/b.m3u", entries({"B"}));
    window->load_path(a);
    window->load_folder_path(folder);
    QCOMPARE(window->recent_entries, (QStringList{folder, a}));
    QCOMPARE(window->recent_menu->actions().size(), 2);
    // The list outlives the window, and never goes into the settings file.
    close_window_keeping_recent();
    open_window();
    QCOMPARE(window->recent_entries, (QStringList{folder, a}));
    QCOMPARE(window->recent_menu->actions().at(1)->text(), a);
    QVERIFY(!window->settings.allKeys().join(' ').contains("recent", Qt::CaseInsensitive));
    window->recent_menu->actions().at(1)->trigger();
    QCOMPARE(names_of(window->model->channels()), QStringList{"A"});
    QCOMPARE(window->recent_entries.first(), a);
    // An entry that is gone leaves the list when it is chosen.
    QVERIFY(QFile::remove(a));
    window->open_recent(a);
    QCOMPARE(window->recent_entries, QStringList{folder});
    QVERIFY(window->statusBar()->currentMessage().contains("no longer exists"));
    // Ten at most.
    for (int i = 0; i < 12; ++i)
        window->remember_recent(QStringLiteral("/lists/%1.m3u").arg(i));
    QCOMPARE(window->recent_entries.size(), MAX_RECENT);
    QCOMPARE(window->recent_entries.first(), "/lists/11.m3u");
}

void ImportTest::dialogs_start_where_the_source_is() {
    const QString file = write("start/lists/a.m3u", entries({"A"}));
    window->load_file(); // no source yet: the working directory
    window->load_path(file);
    window->load_file();
    window->save_session();
    window->load_folder_path(dir.filePath("start/lists"));
    window->merge_folder();
    window->current_path = "http://p.tv/get.php?username=u";
    window->load_session();
    QCOMPARE(dialogs->file_dialog_directories,
             (QStringList{QDir::currentPath(), dir.filePath("start/lists"),
                          dir.filePath("start/lists/queldrax_session.json"), dir.filePath("start/lists"),
                          QDir::currentPath()}));
}

#endif

QUELDRAX_GUI_TEST_MAIN(ImportTest)
#include "tst_import.moc"
