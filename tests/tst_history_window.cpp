// The history in the window: the columns, the header's menu, the Inspector's line and the Flaky
// filter read from a real history file; dead rows that worked lately kept by every command that
// removes dead rows; a verification through the window recorded. The clock is the test's.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "window_test_base.h"

#include "gui_test_main.h"
#include "loopback_server.h"
#include "test_records.h"

#include "grid/channel_filter_proxy.h"
#include "grid/channel_table_model.h"
#include "history/history_store.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QTableView>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::records_with_urls;

namespace {

// The workset of the keep rule: each row dead by a verification unless told.
ChannelList dead_rows() {
    // The order here is the workset order that the tests rely on by row number: row 0 is
    // Yesterday, row 2 Long gone, row 4 Never. The links must match those that init() records, or
    // a row has no history.
    ChannelList records;
    const auto add = [&](const char* name, const char* link, const char* status, const char* detail) {
        Json row = Json::object();
        row["name"] = name;
        row["url"] = std::string("http://a.example/") + link;
        row["status"] = status;
        // A null detail leaves verify_detail out of the row altogether. Only By hand is made this
        // way, which is how a row marked dead without a verification looks; the keep rule does not
        // protect it although it worked a day ago.
        if (detail)
            row["verify_detail"] = detail;
        records.push_back(std::make_shared<Channel>(std::move(row)));
    };
    add("Yesterday", "yesterday", "Dead", "HTTP 404");
    add("Edge", "edge", "Dead", "HTTP 404");
    add("Long gone", "gone", "Dead", "HTTP 404");
    add("By hand", "hand", "Dead", nullptr);
    add("Never", "never", "Dead", "HTTP 404");
    add("Up", "up", "Working", "HTTP 200");
    return records;
}

// Integer division cuts the time down to the start of a UTC day, then twelve hours are added:
// 1800000000 / 86400 is 20833, so NOW is 1799971200 + 43200 = 1800014400, a UTC noon. Checks one
// or two hours back therefore fall on the same UTC day.
constexpr qint64 NOW = 1800000000 / 86400 * 86400 + 12 * 3600;
constexpr qint64 HOUR = 3600;
constexpr qint64 DAY = 86400;

// One run of one check for each (link, seconds before NOW, worked) given.
void record(const QString& file, const std::vector<std::tuple<QString, qint64, bool>>& checks) {
    // The handle is local, so this function lets go of the store before the window is given the
    // same file. A failing QVERIFY leaves only this function, not its caller, though the test is
    // still marked as failed.
    const auto store = HistoryStore::open(file);
    QVERIFY(store->usable());
    for (const auto& [link, ago, worked] : checks) {
        const qint64 at = NOW - ago;
        // Because no two checks share a run, the eleven checks of init() make eleven runs. The
        // later tests count on that number.
        const qint64 run = store->begin_run(at, VerifyDepth::Link, QStringLiteral("list.m3u"), 1);
        QVERIFY(store->add_checks(run, {{link,
                                         at,
                                         worked ? Status::Working : Status::Dead,
                                         worked ? QStringLiteral("HTTP 200") : QStringLiteral("HTTP 404"),
                                         VerifyDepth::Link,
                                         10,
                                         {}}}));
        QVERIFY(store->end_run(run, at + 1).has_value());
    }
}

} // namespace

// QtTest calls init() and cleanup() around each test and also around each data row, so every case
// starts from a newly written history and a new window, whatever the case before it removed or
// recorded.
class HistoryWindowTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    QString history_file;

    // Needs the history file that init() has attached. The summaries may come in after the rows
    // are set, so this waits for them; a test reading the columns or removing rows earlier could
    // find no history to go by.
    void use_dead_rows() {
        use_records(dead_rows());
        QTRY_VERIFY(window->history_holder.has_summaries());
    }

private Q_SLOTS:
    void init() {
        // The old file has to go first: record() adds to what it opens, and runs left from an
        // earlier case would spoil the counts of 11 and 11 + 1.
        history_file = dir.filePath(QStringLiteral("history.sqlite"));
        QFile::remove(history_file);
        // Worked an hour ago; worked exactly three days ago; worked ten days ago; worked yesterday
        // but was marked dead by hand; never worked; always up. Flaky: up after a failure.
        record(history_file, {{QStringLiteral("http://a.example/yesterday"), 2 * DAY, false},
                              {QStringLiteral("http://a.example/yesterday"), HOUR, true},
                              {QStringLiteral("http://a.example/yesterday"), 0, false},
                              {QStringLiteral("http://a.example/edge"), 3 * DAY, true},
                              {QStringLiteral("http://a.example/edge"), 0, false},
                              {QStringLiteral("http://a.example/gone"), 10 * DAY, true},
                              {QStringLiteral("http://a.example/gone"), 0, false},
                              {QStringLiteral("http://a.example/hand"), DAY, true},
                              {QStringLiteral("http://a.example/never"), 0, false},
                              {QStringLiteral("http://a.example/up"), 2 * HOUR, false},
                              {QStringLiteral("http://a.example/up"), HOUR, true}});
        open_window();
        // Ages are counted from this fixed time, so a check an hour before NOW reads as "1 h ago"
        // whatever the machine's date is.
        window->history_holder.clock = [] { return NOW; };
        window->history_holder.set_file(history_file);
        window->history_holder.set_keep_days(3);
        window->history_holder.set_recording(true); // an earlier test may have turned it off
    }
    void cleanup() { close_window(); }

    void columns_inspector_and_flaky_filter();
    void the_keep_rule_in_every_place_data();
    void the_keep_rule_in_every_place();
    void one_click_fix_counts_what_it_kept();
    void a_verification_is_recorded();
    void closing_mid_run_commits_what_was_gathered();
};

void HistoryWindowTest::columns_inspector_and_flaky_filter() {
    use_dead_rows();
    ChannelTableModel& model = *window->model;
    const auto text = [&](int row, int column) { return model.index(row, column).data().toString(); };
    // These read the model rather than the proxy, so sorting and filtering play no part. Yesterday
    // failed, worked and failed again, hence one success in three checks; Never has a single
    // failed check, hence 0/1 and no last time.
    QCOMPARE(text(0, ChannelTableModel::UptimeColumn), QStringLiteral("1/3"));
    QCOMPARE(text(0, ChannelTableModel::LastWorkingColumn), QStringLiteral("1 h ago"));
    QCOMPARE(text(2, ChannelTableModel::LastWorkingColumn), QStringLiteral("10 d ago"));
    QCOMPARE(text(4, ChannelTableModel::UptimeColumn), QStringLiteral("0/1"));
    QCOMPARE(text(4, ChannelTableModel::LastWorkingColumn), QStringLiteral("never"));

    // Hidden until asked for; the header's menu shows them and the choice is kept.
    QHeaderView* header = window->table->horizontalHeader();
    QVERIFY(header->isSectionHidden(ChannelTableModel::UptimeColumn));
    QVERIFY(header->isSectionHidden(ChannelTableModel::LastWorkingColumn));
    window->resize(1800, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The action is found by its object name and triggered as the header's menu would do it. Only
    // Uptime is switched on; Last Working must stay hidden, which shows that each column has its
    // own switch.
    QAction* uptime = window->findChild<QAction*>(QStringLiteral("column_uptime"));
    QVERIFY(uptime && !uptime->isChecked());
    uptime->trigger();
    QApplication::processEvents();
    QVERIFY(!header->isSectionHidden(ChannelTableModel::UptimeColumn));
    QVERIFY(header->isSectionHidden(ChannelTableModel::LastWorkingColumn));
    QVERIFY(
        window->settings.value(QStringLiteral("grid/columns")).toString().contains(QStringLiteral("Uptime")));
    // Sorting by uptime: the ratio (1/1 first), equal ratios in workset order.
    window->proxy->sort(ChannelTableModel::UptimeColumn, Qt::DescendingOrder);
    // By hand has 1/1. Edge, Long gone and Up tie at 1/2 and keep their workset order, so Edge is
    // second; Yesterday follows with 1/3 and Never is last with 0/1.
    QCOMPARE(window->proxy->index(0, ChannelTableModel::NameColumn).data().toString(),
             QStringLiteral("By hand"));
    QCOMPARE(window->proxy->index(1, ChannelTableModel::NameColumn).data().toString(),
             QStringLiteral("Edge"));
    QCOMPARE(window->proxy->index(5, ChannelTableModel::NameColumn).data().toString(),
             QStringLiteral("Never"));
    // A narrow grid: the history's column gives way before Domain.
    window->table->horizontalHeader()->resizeSection(ChannelTableModel::NameColumn, 180);
    // After the trip from 1800 to 1000 and back the column must be there again: a lack of room
    // must not undo the user's choice to show it.
    window->resize(1000, 700);
    QApplication::processEvents();
    window->resize(1800, 900);
    QApplication::processEvents();
    QVERIFY(!header->isSectionHidden(ChannelTableModel::UptimeColumn));

    // The Inspector's line.
    window->proxy->sort(-1);
    // Sort column -1 puts the proxy back in workset order, so row 0 is Yesterday again and not By
    // hand.
    window->table->selectRow(0);
    QApplication::processEvents();
    QLabel* line = window->summary_history;
    QVERIFY(!line->isHidden());
    // "Down since" is the start of the present failing streak. Yesterday also failed two days ago,
    // but the success an hour ago broke that streak, so the time is NOW. The expected text is
    // formatted in local time, so the test does not depend on the time zone.
    QCOMPARE(line->text(),
             QStringLiteral("History: working 1 of the last 3 checks (30 days), last working 1 h ago, "
                            "down since %1")
                 .arg(QDateTime::fromSecsSinceEpoch(NOW).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));

    // Flaky: up after a failure, or down after a success.
    window->status_box->setCurrentText(QStringLiteral("Flaky"));
    QApplication::processEvents();
    QStringList flaky;
    for (int row = 0; row < window->proxy->rowCount(); ++row)
        flaky << window->proxy->index(row, ChannelTableModel::NameColumn).data().toString();
    // Yesterday, Edge and Long gone failed after a success, and Up worked after a failure. By hand
    // and Never have one check each, so nothing has changed for them, whatever their status says.
    QCOMPARE(flaky, (QStringList{"Yesterday", "Edge", "Long gone", "Up"}));
}

void HistoryWindowTest::the_keep_rule_in_every_place_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("kept"); // the rows that stay or go to the file
    QTest::addColumn<QString>("log");
    // The two are Yesterday, which worked an hour ago, and Edge, which worked exactly three days
    // ago: the limit itself still counts as recent. Long gone at ten days, By hand and Never go.
    const QString three = QStringLiteral("; kept 2 that worked in the last 3 days.");
    QTest::newRow("Remove Dead") << "remove_dead" << 3 << QStringList{"Yesterday", "Edge", "Up"}
                                 << (QStringLiteral("Removed 3 dead rows") + three);
    // Zero days turns the rule off, so even Yesterday goes and only the working row is left.
    QTest::newRow("Remove Dead, no days")
        << "remove_dead" << 0 << QStringList{"Up"} << QStringLiteral("Removed 5 dead rows.");
    // With one day Edge falls outside the limit while Yesterday, at one hour, stays.
    QTest::newRow("Remove Dead, a day")
        << "remove_dead" << 1 << QStringList{"Yesterday", "Up"}
        << QStringLiteral("Removed 4 dead rows; kept 1 that worked in the last day.");
    QTest::newRow("Keep Working Only") << "keep_working" << 3 << QStringList{"Yesterday", "Edge", "Up"}
                                       << (QStringLiteral("Kept working rows only: removed 3 rows") + three);
    QTest::newRow("Ready Export M3U") << "ready_m3u" << 3 << QStringList{"Yesterday", "Edge", "Up"}
                                      << QStringLiteral("kept 2 that worked in the last 3 days.");
    QTest::newRow("Ready Export Folder") << "ready_folder" << 3 << QStringList{"Yesterday", "Edge", "Up"}
                                         << QStringLiteral("kept 2 that worked in the last 3 days.");
    QTest::newRow("Ready Package") << "ready_package" << 3 << QStringList{"Yesterday", "Edge", "Up"}
                                   << QStringLiteral("kept 2 that worked in the last 3 days.");
}

void HistoryWindowTest::the_keep_rule_in_every_place() {
    QFETCH(QString, command);
    QFETCH(int, days);
    // Replaces the three days set by init(), and does so before the rows are loaded and the
    // command runs.
    window->set_keep_recent_days(days);
    use_dead_rows();
    QStringList names;
    const QString out = dir.filePath(QStringLiteral("out_%1").arg(command));
    if (command == QStringLiteral("remove_dead") || command == QStringLiteral("keep_working")) {
        command == QStringLiteral("remove_dead") ? window->remove_dead_rows() : window->keep_working_only();
        for (const ChannelPtr& record : window->model->channels())
            names << to_qstring(record->text("name"));
        // The kept rows stay Dead.
        for (const ChannelPtr& record : window->model->channels())
            if (record->text("name") != "Up")
                QCOMPARE(to_qstring(record->text("status")), QStringLiteral("Dead"));
    } else {
        // Each case writes into a folder of its own; the one playlist there is what was kept.
        QVERIFY(QDir().mkpath(out));
        // The answer is queued before the command, which takes it in place of a real file dialog.
        // The folder export is given a folder; the other two are given a file name inside it.
        dialogs->file_answers << (command == QStringLiteral("ready_folder")
                                      ? out
                                      : out + QStringLiteral("/ready.m3u8"));
        if (command == QStringLiteral("ready_m3u"))
            window->export_ready_m3u();
        else if (command == QStringLiteral("ready_folder"))
            window->export_ready_folder();
        else
            window->export_ready_package();
        // The search goes through subfolders, so the test need not know where each export puts its
        // playlist. Exactly one must turn up, or it would be unclear which one holds the kept
        // rows.
        QStringList found;
        QDirIterator files(out, {QStringLiteral("*.m3u8")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        QVERIFY2(found.size() == 1, qPrintable(found.join(QStringLiteral(", "))));
        QFile file(found.front());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The name is what follows the last comma, which works because no name in the workset has
        // a comma. The file is read as raw bytes, so a carriage return at a line's end would stay
        // in the name and fail the comparison.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("#EXTINF"))
                names << QString::fromUtf8(line.mid(line.lastIndexOf(',') + 1));
    }
    // The lists are compared in order too: the kept rows must stay in workset order.
    QTEST(names, "kept");
    if (command != QStringLiteral("remove_dead") || days != 3)
        return;
    // The History Report: per link its summary, per run its counts.
    const QString report = dir.filePath(QStringLiteral("history_report.json"));
    dialogs->file_answers << report;
    window->export_history_report();
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json document = Json::parse(file.readAll().toStdString());
    // Six distinct links were checked in eleven runs. The report reads the history, so the three
    // links whose rows were just removed are still counted.
    QCOMPARE(document["link_count"].get<int>(), 6);
    QCOMPARE(document["run_count"].get<int>(), 11);
    QCOMPARE(document["links"][0]["link"].get<std::string>(), std::string("http://a.example/yesterday"));
    QVERIFY(log_text().contains(QStringLiteral("History Report wrote 6 links and 11 runs to ")));
    QFETCH(QString, log);
    QVERIFY2(log_text().contains(log), qPrintable(log_text()));
}

void HistoryWindowTest::one_click_fix_counts_what_it_kept() {
    use_dead_rows();
    window->run_one_click_fix();
    QVERIFY(!dialogs->boxes.isEmpty());
    // Of six rows, Long gone, By hand and Never are removed; Yesterday and Edge are kept although
    // dead, and with Up three remain.
    QCOMPARE(dialogs->boxes.back().text, QStringLiteral("Flagged bad URLs: 0\nRemoved missing URLs: 0\n"
                                                        "Removed bad/dead rows: 3\n"
                                                        "Kept dead rows that worked recently: 2\n"
                                                        "Removed duplicates: 0\nRemaining rows: 3"));
    // With nothing kept, the summary is as it always was.
    window->set_keep_recent_days(0);
    // The first fix cut the workset to three rows, so it is loaded again. The boxes are cleared so
    // that the text read below comes from the second fix.
    use_dead_rows();
    dialogs->boxes.clear();
    window->run_one_click_fix();
    QVERIFY(!dialogs->boxes.back().text.contains(QStringLiteral("Kept dead rows")));
}

void HistoryWindowTest::a_verification_is_recorded() {
    LoopbackServer server;
    const QString up = server.url(QStringLiteral("/ok"));
    const QString gone = server.url(QStringLiteral("/404"));
    use_records(records_with_urls({up, gone}));
    window->verify_visible_rows();
    // A box here would mean the verification stopped to ask or to complain, so its titles are
    // shown in the failure.
    QVERIFY2(dialogs->boxes.isEmpty(), qPrintable(box_titles().join(QStringLiteral(", "))));
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 20000);
    // The run is recorded, then the columns read it.
    QTRY_VERIFY_WITH_TIMEOUT(window->history_holder.summary_of(*window->model->channels()[0]) != nullptr,
                             10000);
    // The test server's links are not among the seeded ones, so each has just the one check from
    // this run. The streak carries a sign: 1 after one success, -1 after one failure.
    const LinkSummary* summary = window->history_holder.summary_of(*window->model->channels()[0]);
    QCOMPARE(summary->checks_30, 1);
    QCOMPARE(summary->streak, 1);
    QCOMPARE(window->history_holder.summary_of(*window->model->channels()[1])->streak, -1);
    // Recording turned off: the next run leaves the file as it is.
    window->set_history_recording(false);
    window->verify_visible_rows();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 20000);
    const auto store = HistoryStore::open(history_file, HistoryStore::Access::ReadOnly);
    // Eleven seeded runs and the first verification; the second one, made with recording off, must
    // not add a thirteenth.
    QCOMPARE(store->runs().size(), std::size_t(11 + 1));
    QVERIFY(!window->settings.value(QStringLiteral("history/record")).toBool());
}

void HistoryWindowTest::closing_mid_run_commits_what_was_gathered() {
    LoopbackServer server;
    use_records(records_with_urls({server.url(QStringLiteral("/ok")), server.url(QStringLiteral("/hang"))}));
    window->verify_visible_rows();
    // Waits for one verdict before closing. Closing sooner could leave nothing gathered, and the
    // working count of 1 below would fail.
    QTRY_VERIFY_WITH_TIMEOUT(window->verify_run.active_verify_done >= 1, 10000);
    QElapsedTimer closing;
    closing.start();
    window->close();
    // The time limit shows that closing does not sit out the check still under way.
    QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
    // The window is torn down before the file is read. cleanup() calls this again afterwards, so
    // it has to bear a second call.
    close_window();
    // The verdict that arrived is on disk, in a run that ended and counts.
    const auto store = HistoryStore::open(history_file, HistoryStore::Access::ReadOnly);
    const std::vector<HistoryRun> runs = store->runs();
    QCOMPARE(runs.size(), std::size_t(11 + 1));
    QCOMPARE(runs.back().working, qint64(1));
    // The field is optional, so a run whose value was never set fails here just as one set to
    // false does.
    QCOMPARE(runs.back().counts, std::optional<bool>(true));
    // Summaries are looked up by a digest made with the store's own key, not by the link's text,
    // so the key must come from this same file.
    const QByteArray digest = store->key().digest(server.url(QStringLiteral("/ok")));
    QCOMPARE(store->summaries(NOW, {digest}).value(digest).working_30, 1);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
QUELDRAX_GUI_TEST_MAIN(HistoryWindowTest)
#include "tst_history_window.moc"
