// The settings store at start and at close, the closing steps, and the workset kept at close.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

// Each call opens a fresh object on the same organization and application names, so a caller reads
// what the window wrote only as long as both use these names. The value is returned without a
// copy, since QSettings cannot be copied.
QSettings store() {
    return QSettings(QStringLiteral("QUELDRAX"), QStringLiteral("ReVidaz"));
}

// Sizes become one text so that a failed comparison prints them readably: {520, 900} gives
// "520,900". An empty list gives an empty text, which stays distinct from the "-" that the
// splitter rows use for no value.
QString joined(const QList<int>& sizes) {
    QStringList parts;
    for (int size : sizes)
        parts << QString::number(size);
    return parts.join(",");
}

// What the window shows for a key of the store.
QString shown(const MainWindow& window, const QString& key) {
    if (key == "filters/search")
        return window.search_edit->text();
    if (key == "filters/type")
        return window.type_box->currentText();
    if (key == "filters/status")
        return window.status_box->currentText();
    // Two values in one text, because they can differ: with "Sports" stored and no such entry in
    // the list, the box shows "All" while the saved filter holds "Sports", giving "All/Sports".
    if (key == "filters/group")
        return window.group_box->currentText() + "/" + window.saved_group_filter;
    if (key == "filters/hide_adult")
        return window.hide_adult_box->isChecked() ? "ticked" : "unticked";
    if (key == "player/volume")
        return QString::number(window.volume_slider->value());
    if (key == "player/rate")
        return window.playback_rate_box->currentText();
    if (key == "player/queue")
        return window.player_queue_box->currentText();
    if (key == "player/loop")
        return window.player_loop_button->isChecked() ? "on" : "off";
    if (key == "translation/target")
        return window.translation_target;
    // A key without a branch above reads as an empty text. A data row that expects "" would then
    // pass without looking at the window, so a new key needs its own branch.
    return {};
}

} // namespace

// Qt Test pairs each test slot with the slot of the same name plus "_data" and runs it once per
// row. A window opened by make_window() stays reachable through the window pointer after close(),
// which lets the tests inspect its state afterwards.
class SettingsTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    void make_window() { open_window(); }
    void use_workset(const char* json) { use_records(json); }

private Q_SLOTS:
    // Runs before each test function and each data row, so no row sees settings or a recovery file
    // left by the one before. Within one test nothing is cleared, and the restart tests depend on
    // that.
    void init() {
        store().clear();
        // The result is ignored on purpose of no file being there: remove() then just returns
        // false.
        QFile::remove(recovery_session_path());
    }
    // Runs after a failed test too. A failing QCOMPARE or QVERIFY returns from the test function
    // at once, so closing the window cannot be left to the last lines of each test.
    void cleanup() { close_window(); }

    void first_start_data();
    void first_start();
    void stored_values_data();
    void stored_values();
    void combo_choice();
    void splitter_rule_data();
    void splitter_rule();
    void window_placement_rule_data();
    void window_placement_rule();
    void round_trip_through_a_restart();
    void close_docks_a_detached_player_first();
    void recovery_written_and_restored();
    void recovery_keeps_an_earlier_file_for_an_empty_workset();
    void recovery_failure_does_not_block_the_close();
    void recovery_never_writes_through_a_link();
};

#ifndef Q_MOC_RUN

// The expected texts are the defaults the window falls back to with an empty store. The keys must
// be ones that shown() knows.
void SettingsTest::first_start_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("search") << "filters/search"
                            << "";
    // Box text and saved filter both start as "All".
    QTest::newRow("group") << "filters/group"
                           << "All/All";
    QTest::newRow("type") << "filters/type"
                          << "All";
    QTest::newRow("status") << "filters/status"
                            << "All";
    QTest::newRow("adult") << "filters/hide_adult"
                           << "ticked";
    QTest::newRow("volume") << "player/volume"
                            << "70";
    QTest::newRow("rate") << "player/rate"
                          << "1.00x";
    QTest::newRow("queue") << "player/queue"
                           << "Visible";
    QTest::newRow("loop") << "player/loop"
                          << "off";
    QTest::newRow("target") << "translation/target"
                            << "en";
}

// Nothing is written to the store here; the test relies on init() having cleared it.
void SettingsTest::first_start() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    make_window();
    QCOMPARE(shown(*window, key), expected);
}

// Each row stores one value under one key, and the other keys stay unset. Rows with an unusable
// value expect the same text as the first start.
void SettingsTest::stored_values_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("search") << "filters/search" << QVariant("news") << "news";
    // A text that is not in the list falls back to the default entry instead of leaving the box
    // blank.
    QTest::newRow("type not an item") << "filters/type" << QVariant("Movies") << "All";
    // Blanks around the stored text are trimmed before the lookup.
    QTest::newRow("type") << "filters/type" << QVariant(" VOD ") << "VOD";
    QTest::newRow("status") << "filters/status" << QVariant("Bad URL") << "Bad URL";
    // No workset is loaded, so the list has no "Sports" entry to select. The name must survive in
    // the saved filter all the same, or the choice would be lost before the rows arrive.
    QTest::newRow("group kept for the list") << "filters/group" << QVariant("Sports") << "All/Sports";
    QTest::newRow("group empty") << "filters/group" << QVariant("") << "All/All";
    // The word "true" counts in any of these spellings, here in capitals and in the loop row as
    // "True".
    QTest::newRow("adult TRUE") << "filters/hide_adult" << QVariant("TRUE") << "ticked";
    // A text other than "true" is taken as off, not as the default: "yes" unticks a box that
    // starts ticked.
    QTest::newRow("adult yes") << "filters/hide_adult" << QVariant("yes") << "unticked";
    QTest::newRow("adult false") << "filters/hide_adult" << QVariant("false") << "unticked";
    // An empty text counts as nothing stored, so the default, ticked, applies.
    QTest::newRow("adult empty") << "filters/hide_adult" << QVariant("") << "ticked";
    QTest::newRow("volume") << "player/volume" << QVariant("35") << "35";
    QTest::newRow("volume not a number") << "player/volume" << QVariant("loud") << "70";
    QTest::newRow("rate") << "player/rate" << QVariant("1.50x") << "1.50x";
    // Rates are matched as text and not as numbers: "1.0x" is not the entry "1.00x". The result
    // equals the default because the lookup failed.
    QTest::newRow("rate not an item") << "player/rate" << QVariant("1.0x") << "1.00x";
    QTest::newRow("queue") << "player/queue" << QVariant("Checked") << "Checked";
    // "All" is an entry of the filter boxes but not of this one, so the queue stays at its
    // default.
    QTest::newRow("queue not an item") << "player/queue" << QVariant("All") << "Visible";
    QTest::newRow("loop") << "player/loop" << QVariant("True") << "on";
    QTest::newRow("target") << "translation/target" << QVariant(" de ") << "de";
}

void SettingsTest::stored_values() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    {
        // The inner block destroys this object before the window opens, so the pending write is
        // finished by the time the window reads the store.
        QSettings settings = store();
        settings.setValue(key, stored);
    }
    make_window();
    QCOMPARE(shown(*window, key), expected);
}

// The steps share one box, and each starts from the choice the step before left. A call that did
// nothing would therefore show up as the old text.
void SettingsTest::combo_choice() {
    QComboBox box;
    box.addItems({"All", "Live", "VOD"});
    set_combo_to_value(&box, QVariant(" VOD "));
    QCOMPARE(box.currentText(), "VOD");
    // The box stands on "VOD" here, so ending on "All" shows that a failed lookup changes the
    // choice and does not keep the previous one.
    set_combo_to_value(&box, QVariant("vod"));
    QCOMPARE(box.currentText(), "All"); // exact text only
    // An empty value goes to the fallback named by the caller.
    set_combo_to_value(&box, QVariant(""), "Live");
    QCOMPARE(box.currentText(), "Live");
    // Neither the value nor the fallback is in the list. The box still ends on a real entry, its
    // first one.
    set_combo_to_value(&box, QVariant("None"), "Missing");
    QCOMPARE(box.currentText(), "All");
}

// The rows fix a minimum of 520 for the left side and 560 for the right, each applied on its own
// without taking space from the other side.
void SettingsTest::splitter_rule_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected"); // "-" for the splitter left as it is
    // 400 is raised to 520, while 900 is above 560 and stays.
    QTest::newRow("left too small") << QStringList{"400", "900"} << "520,900";
    QTest::newRow("right too small") << QStringList{"1000", "300"} << "740,560";
    QTest::newRow("both too small") << QStringList{"100", "100"} << "520,560";
    QTest::newRow("as stored") << QStringList{"700", "800"} << "700,800";
    // Zero and negative entries are dropped before the first two are taken, so 700 and 800 move up
    // into the two places.
    QTest::newRow("zero and negative dropped") << QStringList{"0", "700", "-3", "800"} << "700,800";
    QTest::newRow("first two only") << QStringList{"700", "800", "900"} << "700,800";
    // A single size is passed on alone; no second one is made up.
    QTest::newRow("one entry") << QStringList{"900"} << "900";
    // One unreadable entry rejects the whole list. Dropping just that entry would move 800 from
    // the right side to the left.
    QTest::newRow("not a number") << QStringList{"x", "800"} << "-";
    QTest::newRow("fraction") << QStringList{"700.5", "800"} << "-";
    QTest::newRow("empty") << QStringList{} << "-";
    QTest::newRow("only zero") << QStringList{"0"} << "-";
    // The exception to dropping zeros: a zero in second place after a positive size means a folded
    // side. It is neither dropped nor raised to 560, so the side stays folded after a restart.
    QTest::newRow("inspector folded away") << QStringList{"1200", "0"} << "1200,0";
}

// All rows are judged against the 1280 by 720 screen that the test passes in.
void SettingsTest::window_placement_rule_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected"); // "left,top,width,height,maximized" or "-"
    QTest::newRow("as stored") << QStringList{"10", "20", "1200", "700", "0"} << "10,20,1200,700,0";
    QTest::newRow("maximized") << QStringList{"0", "0", "1250", "700", "1"} << "0,0,1250,700,1";
    // The size is cut to the screen first: 2500 by 1400 becomes 1280 by 720.
    QTest::newRow("larger than the screen") << QStringList{"0", "0", "2500", "1400", "0"} << "0,0,1280,720,0";
    // The size fits, so only the position moves. The left edge goes to 1280 - 1200 = 80, the
    // furthest right that keeps the whole width visible, and the top goes from -50 to 0.
    QTest::newRow("off the screen") << QStringList{"3000", "-50", "1200", "700", "0"} << "80,0,1200,700,0";
    // Four entries are enough: a missing last one reads as not maximized. The size is raised to
    // the minimum of 1100 by 640.
    QTest::newRow("below the minimum") << QStringList{"0", "0", "300", "200"} << "0,0,1100,640,0";
    QTest::newRow("not a number") << QStringList{"a", "0", "1200", "700"} << "-";
    // Without a height there is no usable frame, so nothing is returned and no part of the list is
    // used.
    QTest::newRow("too few") << QStringList{"0", "0", "1200"} << "-";
}

void SettingsTest::window_placement_rule() {
    QFETCH(QStringList, stored);
    const std::optional<WindowPlacement> placed =
        window_placement_from_setting(stored, QRect(0, 0, 1280, 720));
    const QString text = placed ? QStringLiteral("%1,%2,%3,%4,%5")
                                      .arg(placed->frame.x())
                                      .arg(placed->frame.y())
                                      .arg(placed->frame.width())
                                      .arg(placed->frame.height())
                                      .arg(placed->maximized ? 1 : 0)
                                : QStringLiteral("-");
    // QTEST fetches the "expected" column itself, which is why it has no QFETCH above.
    QTEST(text, "expected");
}

void SettingsTest::splitter_rule() {
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    const std::optional<QList<int>> sizes = splitter_sizes_from_setting(stored);
    QCOMPARE(sizes ? joined(*sizes) : QString("-"), expected);
}

// The first window is changed and closed, then a second one is opened on the same store. The
// values set differ from the first-start ones, so a setting that was not kept shows up as its
// default.
void SettingsTest::round_trip_through_a_restart() {
    make_window();
    window->show();
    // Sizes are settled only once the window has been shown and laid out, so the wait comes before
    // the resize.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(1180, 650);
    QApplication::processEvents();
    // The rows come before the group choice: a box that is not editable ignores setCurrentText()
    // for a text missing from its list.
    use_workset(R"([{"name": "A", "url": "http://a/1", "group": "Sports"}])");
    window->search_edit->setText("a");
    window->group_box->setCurrentText("Sports");
    window->type_box->setCurrentText("Live");
    window->status_box->setCurrentText("Unverified");
    window->hide_adult_box->setChecked(false);
    window->splitter->setSizes({600, 940});
    window->volume_slider->setValue(20);
    window->playback_rate_box->setCurrentText("0.75x");
    window->player_queue_box->setCurrentText("Checked");
    window->player_loop_button->setChecked(true);
    // The sizes are read back, not assumed: 600 + 940 = 1540 is more than the 1180 wide window, so
    // the splitter shares out the space it has in that proportion.
    const QString sizes = joined(window->splitter->sizes());
    window->close();
    {
        QSettings settings = store();
        QCOMPARE(settings.value("filters/hide_adult").toString(), "false");
        QCOMPARE(settings.value("player/loop").toString(), "true");
        QCOMPARE(settings.value("filters/group").toString(), "Sports");
        QCOMPARE(settings.value("layout/splitter").toStringList(), sizes.split(","));
        // Left, top, width, height and the maximized flag, the order
        // window_placement_from_setting() reads.
        QCOMPARE(settings.value("layout/window").toStringList().size(), 5);
    }
    make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->search_edit->text(), "a");
    // No rows are loaded into the second window, so the group is checked in the saved filter and
    // not in the box.
    QCOMPARE(window->saved_group_filter, "Sports");
    QCOMPARE(window->type_box->currentText(), "Live");
    QCOMPARE(window->status_box->currentText(), "Unverified");
    QVERIFY(!window->hide_adult_box->isChecked());
    QCOMPARE(joined(window->splitter->sizes()), sizes);
    QCOMPARE(window->size(), QSize(1180, 650));
    QCOMPARE(window->volume_slider->value(), 20);
    QCOMPARE(window->playback_rate_box->currentText(), "0.75x");
    QCOMPARE(window->player_queue_box->currentText(), "Checked");
    QVERIFY(window->player_loop_button->isChecked());
}

void SettingsTest::close_docks_a_detached_player_first() {
    make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->detach_player_widget();
    // Makes sure the player really is detached; otherwise the checks after the close would hold
    // without any docking.
    QVERIFY(window->player_detached);
    window->volume_slider->setValue(45);
    window->close();
    QVERIFY(!window->player_detached);
    QVERIFY(!window->detached_player_window);
    // The volume was changed while the player was detached, and it must still reach the store.
    QCOMPARE(store().value("player/volume").toInt(), 45);
}

void SettingsTest::recovery_written_and_restored() {
    make_window();
    use_workset(R"([{"name": "A", "url": "http://user:secret@a/1", "status": "Dead", "_checked": true},
                    {"name": "B", "url": "http://b/2"}])");
    // Set by hand, since the rows did not come from a file. The recovery must bring this path back
    // together with the rows.
    window->current_path = "/lists/source.m3u";
    window->close();
    const QString path = recovery_session_path();
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).absolutePath(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                 .filePath("QUELDRAX/ReVidaz"));
    // Readable by the user only: the links may carry passwords.
    QCOMPARE(QFile::permissions(path) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther | QFileDevice::ReadUser | QFileDevice::WriteUser |
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    make_window();
    // A different workset is in place before the recovery, so that the undo step below has
    // something to return to.
    use_workset(R"([{"name": "Now", "url": "http://n/1"}])");
    window->restore_last_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B"}));
    QCOMPARE(window->model->channels()[0]->text("status"), "Dead");
    QCOMPARE(window->current_path, "/lists/source.m3u");
    QVERIFY(window->task_log->toPlainText().endsWith("Recovered 2 rows from the last session."));
    // One undo step back to the workset before the recovery.
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), QStringList{"Now"});
}

void SettingsTest::recovery_keeps_an_earlier_file_for_an_empty_workset() {
    make_window();
    use_workset(R"([{"name": "Kept", "url": "http://k/1"}])");
    window->close();
    // The same object is opened twice, before and after the second close; each open starts reading
    // at the beginning.
    QFile file(recovery_session_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // This window gets no rows. Its close must leave the file alone, or an empty session would
    // wipe the last useful one.
    make_window();
    window->close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void SettingsTest::recovery_failure_does_not_block_the_close() {
    // A file where the data folder should be: the recovery cannot be written.
    const QString folder = QFileInfo(recovery_session_path()).absolutePath();
    // The real folder has to go first, as a file cannot be created under the name of an existing
    // directory. The parent is then made, because the blocking file needs it.
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    make_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    use_workset(R"([{"name": "A", "url": "http://a/1"}])");
    window->search_edit->setText("kept");
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    // The settings are still stored although the recovery failed, so one failing step does not
    // skip the other.
    QCOMPARE(store().value("filters/search").toString(), "kept");
    // init() removes just the recovery file, so this blocking file would otherwise stay in the way
    // of the tests that follow.
    QFile::remove(folder);
}

// The data folder made a link to a shared folder, or the file a link planted to another file:
// the close goes on and writes nothing through either.
void SettingsTest::recovery_never_writes_through_a_link() {
    const QString path = recovery_session_path();
    const QString folder = QFileInfo(path).absolutePath();
    QTemporaryDir shared;
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // The link stands at the data folder's path and points to the shared folder.
    QVERIFY(QFile::link(shared.path(), folder));
    // Noted before the window opens, to show later that permissions were not tightened through the
    // link either.
    const QFileDevice::Permissions shared_before = QFile::permissions(shared.path());
    make_window();
    use_workset(R"([{"name": "A", "url": "http://user:secret@a/1"}])");
    // Called directly for its result, which close() does not pass on: the close succeeds even
    // though the write is refused.
    QVERIFY(!window->write_recovery_session());
    QVERIFY(window->close());
    QVERIFY(!QFile::exists(shared.filePath("recovery_session.json")));
    QCOMPARE(QFile::permissions(shared.path()), shared_before);
    // Removes the link itself and not the folder it points to, so a real folder can take its
    // place.
    QFile::remove(folder);

    // A link planted where the file goes: its target keeps what it held and its permissions.
    QVERIFY(QDir().mkpath(folder));
    const QString target = shared.filePath("target.txt");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    // The added read bit makes a change visible: narrowing the permissions to the owner through
    // the link would clear it.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadOther);
    QVERIFY(QFile::link(target, path));
    make_window();
    use_workset(R"([{"name": "A", "url": "http://user:secret@a/1"}])");
    QVERIFY(!window->write_recovery_session());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs"));
    QVERIFY(QFile::permissions(target) & QFileDevice::ReadOther);
    QFile::remove(path);
}

#endif

QUELDRAX_GUI_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
