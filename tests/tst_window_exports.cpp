// Row files, playlists, reports, packages, the quarantine and sessions through the window, with
// real files in a temporary folder.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_rows.h"
#include "window_test_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>

#include <algorithm>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

// Single quotes stand for double quotes: the JSON reads without escapes.
ChannelList workset_records() {
    // The rows are picked so that each count in the tests can be traced. There are six in all: two
    // are checked (CNN and cnn), and those two share a link once case and the trailing blank are
    // ignored. Two have links that no playlist takes (the xtream one and the plain text), one is
    // Dead, and one is an unverified rtmp stream. Tests reach some of them by position, CNN at 0
    // and the accented name at 5, so a new row belongs at the end and changes the expected counts.
    std::string json =
        "["
        "{'name': 'CNN', 'url': 'http://media.test/a.ts', 'group': 'News', 'status': 'Working', '_checked': "
        "true,"
        " 'tvg-id': 'cnn.us'},"
        "{'name': 'cnn', 'url': 'HTTP://MEDIA.TEST/A.TS ', 'group': 'news', 'status': 'Working', '_checked': "
        "true},"
        "{'name': 'Film', 'url': 'https://h:8080/vod/film.mp4', 'group': 'Movies', 'status': 'Dead'},"
        "{'name': 'Show', 'url': 'xtream://series/1', 'group': 'Series', 'status': 'Working'},"
        "{'name': 'Bad', 'url': 'not a link', 'group': 'Misc', 'status': 'Bad URL'},"
        "{'name': 'Caf\\u00e9 \\ud835\\udc00', 'url': 'rtmp://r/live', 'group': 'Caf\\u00e9', 'status': "
        "'Unverified',"
        " 'original_name': 'Kaffee'}"
        "]";
    // Every single quote is replaced, those inside a value too, so no name or link in this list
    // may contain an apostrophe.
    std::replace(json.begin(), json.end(), '\'', '"');
    return records_from(json.c_str());
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference ask QFile::exists as well.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parser gets a begin and an end pointer, so the length comes from the array and not from a
// terminating zero. An unreadable file arrives as zero bytes, which is not a JSON document.
Json read_json(const QString& path) {
    const QByteArray bytes = read_bytes(path);
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace

// Each test drives the window through scripted dialogs. It queues paths in file_answers and
// replies in question_answers, runs a command, then reads the recorded titles, boxes, last log
// line and files on disk. Answers must be queued before the command, because the dialog is
// answered while the command runs. The temporary folder is shared by the tests, and some names,
// such as ready.m3u8, are used by more than one of them.
class WindowExportsTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    QString old_current;

    // Joins the name to the temporary folder and creates nothing, so a name with a missing parent
    // folder can serve as a path that fails to write.
    QString path(const QString& name) const { return dir.filePath(name); }
    QString last_log() const { return queldrax::testing::last_log_line(*window); }
    // Rows are picked by exact name: CNN and cnn are two rows, and several tests depend on getting
    // the right one.
    void select(const QString& name) { queldrax::testing::select_row(*window, name); }

private Q_SLOTS:
    // With the temporary folder as current directory, a file written under a relative name lands
    // there and not in the folder the test was started from.
    void initTestCase() {
        old_current = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // Going back also frees the temporary folder for deletion, since some platforms refuse to
    // remove a process's current directory.
    void cleanupTestCase() { QDir::setCurrent(old_current); }
    // Qt Test runs this before each test function and again before each data row, so changes to
    // the workset do not carry over. The path is plain text that sessions and audits write out; no
    // such file is created here.
    void init() {
        open_window();
        window->current_path = "/lists/evening.m3u";
        use_records(workset_records());
    }
    void cleanup() { close_window(); }

    void row_files();
    void refusals_come_before_dialogs();
    void folder_export();
    void playlists();
    void reports();
    void packages();
    void quarantine_removes_after_writing();
    void failed_writes_are_shown_and_stop();
    void sessions_round_trip();
    // Qt Test pairs a slot ending in _data with the test of the same name and calls it to fill the
    // table, so the two names must change together.
    void session_load_failures_data();
    void session_load_failures();
};

#ifndef Q_MOC_RUN

void WindowExportsTest::row_files() {
    // The click runs the whole export before it returns, so the answer has to be waiting in the
    // queue by then.
    dialogs->file_answers << path("visible.json");
    window->export_visible_button->click();
    QCOMPARE(dialogs->file_dialog_titles, QStringList{"Export Visible Rows"});
    QCOMPARE(box_titles(), QStringList{"Export Complete"});
    QCOMPARE(dialogs->boxes.last().text, QStringLiteral("Exported 6 rows."));
    const QByteArray bytes = read_bytes(path("visible.json"));
    // The mark is a key of the record in memory, and two rows carry it here, so its absence shows
    // that the export leaves it out.
    QVERIFY(!bytes.contains("_checked"));
    QVERIFY(bytes.contains("\"Caf\\u00e9 \\ud835\\udc00\""));
    QVERIFY(!bytes.endsWith('\n'));
    // Read back as a playlist, the file gives the same rows.
    const LoadResult again = load_channels_from_path(path("visible.json"));
    // Six rows return, so reading the file drops neither the duplicate nor the row whose link is
    // no link.
    QCOMPARE(again.records.size(), std::size_t(6));
    QVERIFY(window->model->channels()[0]->checked()); // flags stay in the workset

    select("Film");
    dialogs->file_answers << path("row.json");
    window->export_row_button->click();
    QCOMPARE(dialogs->file_dialog_titles.last(), QStringLiteral("Export Selected Row"));
    // The size of a JSON object is its number of keys, so 1 also shows that the single row is
    // written as a list and not as a bare object.
    QCOMPARE(read_json(path("row.json")).size(), std::size_t(1));

    select("CNN");
    dialogs->file_answers << path("group.json");
    window->export_selected_group_rows();
    QCOMPARE(dialogs->file_dialog_titles.last(), QStringLiteral("Export News_group_rows"));
    QCOMPARE(read_json(path("group.json")).size(), std::size_t(1)); // exact group, case kept

    // CNN and cnn have the same link apart from case and a trailing blank. Both go into the file,
    // not just the second, hence 2.
    dialogs->file_answers << path("dups.json");
    window->export_duplicate_rows();
    QCOMPARE(read_json(path("dups.json")).size(), std::size_t(2));
}

// No file answer is queued for the first twelve commands, and each of them must end in a message
// box. The first six run on a full workset whose rows are all hidden, the other six on an empty
// workset.
void WindowExportsTest::refusals_come_before_dialogs() {
    // Hiding all rows also leaves no current row, which is why the row and domain commands below
    // answer "No Row Selected" although six rows are loaded.
    window->search_edit->setText("nothing matches this");
    window->export_visible();
    window->export_visible_m3u();
    window->export_current_row();
    window->export_selected_domain_rows();
    window->export_cleanup_snapshot_package();
    window->save_visible_session();
    // From here the workset itself is empty, so the commands that look past the filter, such as
    // the checked and ready exports, have nothing to take either.
    window->model->set_channels({});
    window->refresh_view_state();
    window->export_checked();
    window->export_ready_m3u();
    window->export_ready_folder();
    window->export_checked_report();
    window->export_scheme_report("https");
    window->quarantine_bad_url_rows();
    QVERIFY(dialogs->file_dialog_titles.isEmpty());
    // The titles stand in call order, one for each command above. A command added or moved up
    // there shifts this list and the positions used below.
    QCOMPARE(box_titles(), (QStringList{"Nothing to Export", "Nothing to Export", "No Row Selected",
                                        "No Row Selected", "No Visible Rows", "No Visible Rows",
                                        "Nothing to Export", "Nothing Ready to Export", "Nothing to Export",
                                        "No Checked Rows", "No Rows", "No Bad URL Rows"}));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("There are no visible rows to export."));
    // Position 10 is the scheme report, the eleventh command; its text repeats the scheme it was
    // given.
    QCOMPARE(dialogs->boxes[10].text, QStringLiteral("There are no https rows to report."));
    // Saving the whole empty workset asks first, then finds nothing to save.
    dialogs->file_answers << path("empty_session.json");
    window->save_session();
    QCOMPARE(box_titles().last(), QStringLiteral("Nothing to Save"));
    // The chosen path must stay unused: a refusal after the dialog may not leave an empty file
    // behind.
    QVERIFY(!QFile::exists(path("empty_session.json")));
}

void WindowExportsTest::folder_export() {
    const QString folder = path("folder");
    // The folder is made first because the answer stands for a folder picked in a dialog, which
    // exists already.
    QVERIFY(QDir().mkpath(folder));
    dialogs->file_answers << folder;
    window->export_checked_folder();
    QCOMPARE(dialogs->file_dialog_titles, QStringList{"Export Checked Rows Folder"});
    // The two files count differently. The row file takes both checked rows, while the playlist
    // drops the second of the shared link: 2 - 1 = 1. The message gives both numbers and the
    // reason.
    QCOMPARE(last_log(),
             QStringLiteral(
                 "Checked Rows folder export wrote 2 row(s) to %1 (queldrax_checked_rows.json, "
                 "queldrax_checked_rows.m3u8); the playlist holds 1 of them: 1 duplicate rows left out.")
                 .arg(QDir::toNativeSeparators(folder)));
    // Each playlist entry has one #EXTINF line, so counting them counts the entries.
    QCOMPARE(read_bytes(folder + "/queldrax_checked_rows.m3u8").count("#EXTINF"), 1); // de-duplicated

    // Rows none of which a player can open: only the row file.
    select("Show");
    // Toggling flips the mark: Show goes on, then CNN and cnn go off. That leaves one checked row,
    // whose xtream link cannot go into a playlist.
    window->toggle_selected_check();
    select("CNN");
    window->toggle_selected_check();
    select("cnn");
    window->toggle_selected_check();
    const QString second = path("folder2");
    QVERIFY(QDir().mkpath(second));
    dialogs->file_answers << second;
    window->export_checked_folder();
    // The closing bracket right after the row file's name shows that no second file is listed and
    // no note on left-out rows follows.
    QVERIFY(last_log().endsWith("(queldrax_checked_rows.json)."));
    QVERIFY(!QFile::exists(second + "/queldrax_checked_rows.m3u8"));
    QCOMPARE(dialogs->boxes.last().text,
             QStringLiteral("Exported 1 rows to %1.").arg(QDir::toNativeSeparators(second)));
}

void WindowExportsTest::playlists() {
    // Answers are taken in the order they were queued, one for each of the three exports below.
    dialogs->file_answers << path("visible.m3u8") << path("checked.m3u8") << path("ready.m3u8");
    window->export_m3u_button->click();
    // Each line counts what the file holds and names what it left out.
    QCOMPARE(last_log(),
             QStringLiteral("Visible M3U export wrote 4 rows to %1; 2 rows whose link no player can "
                            "open left out.")
                 .arg(path("visible.m3u8")));
    // Of six rows, the xtream link and the plain text are left out: 6 - 2 = 4. CNN and cnn both
    // stay, unlike in the checked export below, where one of the two goes.
    QCOMPARE(read_bytes(path("visible.m3u8")).count("#EXTINF"), 4); // duplicates kept
    QCOMPARE(dialogs->boxes.last().text,
             QStringLiteral("Exported 4 visible rows; 2 rows whose link no player can open left out."));
    window->export_checked_m3u();
    QCOMPARE(last_log(), QStringLiteral("Checked M3U export wrote 1 rows to %1; 1 duplicate rows left out.")
                             .arg(path("checked.m3u8")));
    QCOMPARE(read_bytes(path("checked.m3u8")).count("#EXTINF"), 1);
    window->export_ready_m3u();
    // Three rows are Working, but CNN and cnn share one link and Show's is an xtream link, so one
    // working entry remains. The rtmp row joins it as a link that cannot be checked: 1 + 1 = 2.
    // Film is Dead and Bad has a bad link, so neither counts.
    QCOMPARE(last_log(),
             QStringLiteral(
                 "Ready export wrote 2 rows to %1: 1 working and 1 whose links cannot be checked (rtmp).")
                 .arg(path("ready.m3u8")));
    QVERIFY(read_bytes(path("ready.m3u8")).contains("rtmp://r/live"));
    QCOMPARE(dialogs->file_dialog_titles,
             (QStringList{"Export Visible M3U", "Export Checked M3U", "Ready Export M3U"}));

    // Rows held back by Hide Adult are named, so the count meets the strip's total.
    window->model->change_records({window->model->channels()[0]}, WorksetChange::Texts,
                                  [](Channel& record) { record.set_text("group", "XXX"); });
    // CNN has just been moved to the group XXX, so ticking the box hides it and leaves five
    // visible rows.
    window->hide_adult_box->setChecked(true);
    dialogs->file_answers << path("visible_adult.m3u8");
    window->export_visible_m3u();
    // The total still adds up to the workset: 3 written + 2 with links no player opens + 1 hidden
    // = 6. The two reasons are joined in one clause.
    QCOMPARE(last_log(),
             QStringLiteral("Visible M3U export wrote 3 rows to %1; 2 rows whose link no player can "
                            "open and 1 adult rows hidden by Hide Adult left out.")
                 .arg(path("visible_adult.m3u8")));
    // The box is cleared so that the domain export below starts from the unfiltered view again.
    window->hide_adult_box->setChecked(false);

    select("Film");
    dialogs->file_answers << path("domain.m3u8");
    window->export_selected_domain_m3u();
    QCOMPARE(dialogs->file_dialog_titles.last(), QStringLiteral("Export Selected Domain M3U"));
    // Film is the one row on its domain and its link can be played, so nothing is left out and the
    // message ends after the path.
    QCOMPARE(last_log(),
             QStringLiteral("Selected domain M3U export wrote 1 rows to %1.").arg(path("domain.m3u8")));
}

void WindowExportsTest::reports() {
    // The search ignores case, so both CNN and cnn stay visible, which is the visible_count of 2
    // below.
    window->search_edit->setText("cnn");
    select("cnn");
    dialogs->file_answers << path("audit.json") << path("xtream.json");
    window->export_current_view_audit();
    QCOMPARE(last_log(),
             QStringLiteral("Current view audit wrote summary data to %1.").arg(path("audit.json")));
    // The audit records the view as it stands: the file path, the search text as typed, the number
    // of visible rows and the current row. The last of these is cnn and not CNN, since that row
    // was selected.
    const Json audit = read_json(path("audit.json"));
    QCOMPARE(audit["current_file"].get<std::string>(), std::string("/lists/evening.m3u"));
    QCOMPARE(audit["filters"]["search"].get<std::string>(), std::string("cnn"));
    QCOMPARE(audit["visible_count"].get<int>(), 2);
    QCOMPARE(audit["focus_snapshot"]["current_row"]["name"].get<std::string>(), std::string("cnn"));
    // The search for "cnn" is still set and hides Show, yet the report counts one row: scheme
    // reports cover the workset, not the view.
    window->export_scheme_report("xtream");
    QCOMPARE(dialogs->file_dialog_titles.last(), QStringLiteral("XTREAM Report"));
    QCOMPARE(last_log(), QStringLiteral("XTREAM report wrote summary data to %1.").arg(path("xtream.json")));
    QCOMPARE(read_json(path("xtream.json"))["row_count"].get<int>(), 1);
}

void WindowExportsTest::packages() {
    // The dots belong to the base name. If the part after the last one were cut off as an
    // extension, the files would start with backup.2024 and the checks below would not find them.
    dialogs->file_answers << path("backup.2024.01");
    window->export_current_view_package();
    QCOMPARE(dialogs->file_dialog_titles.last(), QStringLiteral("Package Current View Base Name"));
    QStringList written;
    for (const char* name : {"backup.2024.01.m3u8", "backup.2024.01_rows.json", "backup.2024.01_quality.json",
                             "backup.2024.01_focus.json"}) {
        // The name goes into the failure text, so a failing run tells which of the four files is
        // missing.
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
        written << QDir::toNativeSeparators(path(name));
    }
    // The log lists the files in the order of the loop above, so that order is part of what is
    // checked.
    QCOMPARE(last_log(), QStringLiteral("Package Current View Base Name wrote: %1.").arg(written.join(", ")));
    QVERIFY(read_json(path("backup.2024.01_quality.json")).contains("visible_dataset"));

    select("Film");
    dialogs->file_answers << path("queldrax_h_8080_package");
    window->export_selected_domain_package();
    // Both paths go into a single arg() call, which fills the two places at once. With chained
    // calls, a %2 inside the first path would be taken for a place to fill.
    QCOMPARE(last_log(), QStringLiteral("Selected Domain Package wrote 1 rows to %1 and report data to %2.")
                             .arg(QDir::toNativeSeparators(path("queldrax_h_8080_package.m3u8")),
                                  QDir::toNativeSeparators(path("queldrax_h_8080_package_report.json"))));

    // The size is noted beforehand because this command writes the bad rows out and leaves them in
    // the workset, unlike quarantine_bad_url_rows(), which removes them.
    const int workset_size = int(window->model->channels().size());
    dialogs->file_answers << path("q");
    window->export_quarantine_then_package();
    QCOMPARE(read_json(path("q_quarantine_bad_url.json")).size(), std::size_t(1));
    QCOMPARE(int(window->model->channels().size()), workset_size); // the workset is not changed

    // The package's other files that exist are named before anything is replaced; No writes nothing.
    QFile old_playlist(path("ready.m3u8"));
    // The three known bytes let the test tell an untouched file from a replaced one. The close
    // below flushes them to disk before the window looks at the file.
    QVERIFY(old_playlist.open(QIODevice::WriteOnly) && old_playlist.write("old") == 3);
    old_playlist.close();
    // A report left from elsewhere would be named in the question and would spoil the check that
    // No writes nothing.
    QFile::remove(path("ready_report.json"));
    const int boxes_before = int(dialogs->boxes.size());
    dialogs->file_answers << path("ready");
    dialogs->question_answers << QMessageBox::No;
    window->export_ready_package();
    // Counting from boxes_before isolates the boxes of this one command. After No there is just
    // the question, with no message that anything was finished or failed.
    QCOMPARE(box_titles().mid(boxes_before), QStringList{"Replace Files"});
    // The report does not exist yet, so the question names the playlist alone.
    QCOMPARE(dialogs->boxes.last().text, QStringLiteral("These files exist and will be replaced: %1")
                                             .arg(QDir::toNativeSeparators(path("ready.m3u8"))));
    QCOMPARE(read_bytes(path("ready.m3u8")), QByteArray("old"));
    QVERIFY(!QFile::exists(path("ready_report.json")));
    // The refused run used up both of its answers, so the second run needs a new pair.
    dialogs->file_answers << path("ready");
    dialogs->question_answers << QMessageBox::Yes;
    window->export_ready_package();
    // The two rows are the ones the ready playlist takes: one working link and the rtmp link.
    QCOMPARE(last_log(), QStringLiteral("Ready package wrote 2 rows to %1 and report data to %2.")
                             .arg(QDir::toNativeSeparators(path("ready.m3u8")),
                                  QDir::toNativeSeparators(path("ready_report.json"))));
    QVERIFY(read_bytes(path("ready.m3u8")).startsWith("#EXTM3U\n"));

    // The base path the save dialog confirmed is not asked about again.
    QFile confirmed(path("night.m3u8"));
    // The file exists but is empty, so the later check on its first bytes proves that the package
    // replaced it.
    QVERIFY(confirmed.open(QIODevice::WriteOnly));
    confirmed.close();
    const int boxes_then = int(dialogs->boxes.size());
    // This answer already ends in .m3u8. The ending is not doubled, and the report's name is built
    // without it: night_report.json.
    dialogs->file_answers << path("night.m3u8");
    window->export_checked_package();
    // An unchanged count means neither a question nor a completion box appeared; a package reports
    // its success in the log.
    QCOMPARE(int(dialogs->boxes.size()), boxes_then);
    QVERIFY(read_bytes(path("night.m3u8")).startsWith("#EXTM3U\n#EXTINF"));
    QVERIFY(QFile::exists(path("night_report.json")));

    // Two domains that differ after their last dot write two packages.
    dialogs->file_answers << path("queldrax_cdn.media.test_package")
                          << path("queldrax_cdn.media.org_package");
    // Cut at the last dot, both answers would become queldrax_cdn.media and the second package
    // would overwrite the first. Each call takes the next answer from the queue.
    window->export_checked_package();
    window->export_checked_package();
    QVERIFY(QFile::exists(path("queldrax_cdn.media.test_package.m3u8")));
    QVERIFY(QFile::exists(path("queldrax_cdn.media.org_package.m3u8")));
}

void WindowExportsTest::quarantine_removes_after_writing() {
    window->search_edit->setText("Film"); // the bad row is hidden and still goes
    dialogs->file_answers << path("bad.json");
    window->quarantine_bad_url_rows();
    QCOMPARE(last_log(), QStringLiteral("Quarantined 1 bad URL rows to %1.").arg(path("bad.json")));
    QCOMPARE(read_json(path("bad.json"))[0]["name"].get<std::string>(), std::string("Bad"));
    QVERIFY(!names_of(window->model->channels()).contains("Bad"));
    // The removal can be undone, and the row comes back although the search still hides it; the
    // names are read from the model, not from the view.
    window->restore_previous_workset();
    QVERIFY(names_of(window->model->channels()).contains("Bad"));
}

// A write that fails shows the path and the reason, logs them, and stops the command there.
void WindowExportsTest::failed_writes_are_shown_and_stop() {
    // The parent folder does not exist and the export does not create it, so opening the file
    // fails.
    const QString missing = path("no_such_folder/out.json");
    dialogs->file_answers << missing;
    window->export_visible();
    QCOMPARE(box_titles(), QStringList{"Write Failed"});
    QVERIFY(dialogs->boxes.last().text.contains(missing));
    // A failed write is a warning, while a session that cannot be loaded is shown as critical.
    QCOMPARE(dialogs->boxes.last().kind, QStringLiteral("warning"));
    QCOMPARE(last_log(), dialogs->boxes.last().text);

    // A package whose second file cannot be written keeps the first and writes nothing after.
    QVERIFY(QDir().mkpath(path("pkg_report.json")));
    dialogs->file_answers << path("pkg");
    dialogs->question_answers << QMessageBox::Yes; // the folder in the way is named first
    window->export_checked_package();
    QVERIFY(QFile::exists(path("pkg.m3u8")));
    QCOMPARE(box_titles().last(), QStringLiteral("Write Failed"));
    QVERIFY(dialogs->boxes.last().text.contains(path("pkg_report.json")));
    // The success line contains "wrote", so its absence shows that the command stopped before
    // reporting.
    QVERIFY(!last_log().contains("wrote"));

    // The quarantine removes nothing when its file cannot be written.
    const QStringList before = names_of(window->model->channels());
    dialogs->file_answers << path("no_such_folder/bad.json");
    window->quarantine_bad_url_rows();
    QCOMPARE(box_titles().last(), QStringLiteral("Write Failed"));
    QCOMPARE(names_of(window->model->channels()), before);
    // An undo step here would mean that the rows had been taken out, so its absence shows that the
    // command stopped before touching the workset.
    QVERIFY(window->undo.empty());

    // A file in a folder that is really a file, for a session.
    dialogs->file_answers << path("visible.json/s.json");
    QFile plain(path("visible.json"));
    // Opening for writing creates the file or empties an old one, so the path is a plain file
    // whether or not another test left one there.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    window->save_session();
    QCOMPARE(box_titles().last(), QStringLiteral("Write Failed"));
    QVERIFY(!window->statusBar()->currentMessage().startsWith("Session saved"));
}

void WindowExportsTest::sessions_round_trip() {
    dialogs->file_answers << path("session.json");
    window->save_session();
    // A session keeps all six rows, the duplicate and the unplayable links included.
    QCOMPARE(last_log(), QStringLiteral("Save Session wrote 6 rows to %1.").arg(path("session.json")));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Session saved: %1").arg(path("session.json")));
    const QByteArray bytes = read_bytes(path("session.json"));
    // The start of the file is fixed byte for byte: the path comes before the rows, with two
    // blanks of indentation.
    QVERIFY(bytes.startsWith("{\n  \"current_path\": \"/lists/evening.m3u\",\n  \"channels\": [\n"));
    QVERIFY(!bytes.contains("_checked"));

    // A second window starts without these rows, so what it shows after the load can come only
    // from the file. It needs fake dialogs of its own.
    MainWindow other;
    FakeDialogs* other_dialogs = queldrax::testing::install_fake_dialogs(other);
    other_dialogs->file_answers << path("session.json");
    other.load_session();
    QCOMPARE(other.current_path, QStringLiteral("/lists/evening.m3u"));
    QCOMPARE(other.path_label->text(), QStringLiteral("Current File: /lists/evening.m3u"));
    QCOMPARE(queldrax::testing::last_log_line(other),
             QStringLiteral("Session loaded 6 rows from %1.").arg(path("session.json")));
    QCOMPARE(other.model->channels().size(), window->model->channels().size());
    // Every key and value comes back in its place (the load appends the keys it defaults); check
    // marks are never written, so every row starts unchecked.
    JsonList saved_rows;
    for (const ChannelPtr& record : window->model->channels())
        saved_rows.push_back(record->json());
    // The expected rows go through the load's own preparation, so the keys it adds appear on both
    // sides. The list is moved in and not used again.
    const ChannelList normalized = prepare_and_mark_loaded_channels(std::move(saved_rows)).records;
    QCOMPARE(normalized.size(), other.model->channels().size());
    for (std::size_t i = 0; i < other.model->channels().size(); ++i) {
        QVERIFY(!other.model->channels()[i]->checked());
        Json loaded = other.model->channels()[i]->json();
        Json expected = normalized[i]->json();
        // The mark is taken out of both sides, because the saved rows may still carry it from the
        // first window.
        loaded.erase("_checked");
        expected.erase("_checked");
        // Comparing the dumped text makes a failure print both records in full.
        QCOMPARE(to_qstring(loaded.dump()), to_qstring(expected.dump()));
    }
    // The key original_name belongs to this one row, so it shows that keys beyond the common ones
    // survive the trip.
    QCOMPARE(other.model->channels()[5]->text("original_name"), std::string("Kaffee"));

    // A row file is a session too; the strip then shows the file's own path.
    dialogs->file_answers << path("rows.json");
    window->export_visible();
    other_dialogs->file_answers << path("rows.json");
    other.load_session();
    // A bare list of rows carries no path. The one from the first load must be cleared, or the
    // rows would seem to belong to the earlier playlist.
    QCOMPARE(other.current_path, QString());
    QCOMPARE(other.path_label->text(), QStringLiteral("Current File: %1").arg(path("rows.json")));
}

// Each data row pairs the raw bytes of a file with a piece of the message it must cause.
void WindowExportsTest::session_load_failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the text cannot
    // be decoded.
    QTest::newRow("invalid UTF-8") << QByteArray("[{\"name\": \"Caf\xe9\", \"url\": \"u\"}]")
                                   << QStringLiteral("UTF-8");
    // What follows the mark is a valid empty list, so the mark alone causes the refusal.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[]") << QStringLiteral("byte-order mark");
    QTest::newRow("syntax") << QByteArray("[{]") << QStringLiteral("syntax error");
    // The object is valid JSON and has the right key, but its value is a number where a list is
    // needed.
    QTest::newRow("object without a list")
        << QByteArray("{\"channels\": 3}")
        << QStringLiteral("Session file is missing a valid channels list.");
    QTest::newRow("scalar") << QByteArray("\"x\"")
                            << QStringLiteral(
                                   "Session file must contain a channels list or a session object.");
}

void WindowExportsTest::session_load_failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFile file(path("broken_session.json"));
    // The data rows reuse one file name. Opening for writing empties the file, so a short case
    // keeps no bytes of a longer one.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QStringList before = names_of(window->model->channels());
    dialogs->file_answers << path("broken_session.json");
    window->load_session();
    QCOMPARE(box_titles(), QStringList{"Load Session Failed"});
    QCOMPARE(dialogs->boxes.last().kind, QStringLiteral("critical"));
    // The message may say more than the expected piece, so it is searched and not compared; on
    // failure the whole text is printed.
    QVERIFY2(dialogs->boxes.last().text.contains(error), qPrintable(dialogs->boxes.last().text));
    // A failed load changes nothing: the rows and the path of the open workset stay as they were.
    QCOMPARE(names_of(window->model->channels()), before);
    QCOMPARE(window->current_path, QStringLiteral("/lists/evening.m3u"));
}

#endif

QUELDRAX_GUI_TEST_MAIN(WindowExportsTest)
#include "tst_window_exports.moc"
