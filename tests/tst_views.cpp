// Focus views on the current row, and the scheme, duplicate and bulk views, through the window.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_rows.h"
#include "window_test_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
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
    // The rows are built in near pairs. Rows 0 to 2 differ in case, a trailing space, sub-domain
    // and extension. Rows 5 and 7 share a name, and their links differ by one trailing space.
    // Tests below index into this order, so 3 is Film and 7 the second XXX Late; a row added or
    // moved changes expected lists and counts.
    std::string json =
        "["
        "{'name': 'CNN', 'url': 'http://media.test/live/a.ts', 'group': 'News', '_checked': true},"
        "{'name': 'cnn', 'url': 'http://cdn.media.test/b.ts', 'group': 'News'},"
        "{'name': 'CNN ', 'url': 'HTTP://MEDIA.test/c.m3u8', 'group': 'World'},"
        "{'name': 'Film', 'url': 'https://h:8080/vod/film.mp4', 'group': 'Movies'},"
        "{'name': 'Show', 'url': 'xtream://series/1', 'group': 'Series'},"
        "{'name': 'XXX Late', 'url': 'http://tsn.adult.test/x.ts', 'group': 'Late'},"
        "{'name': 'Bad', 'url': 'not a link', 'group': 'Misc', 'status': 'Bad URL'},"
        "{'name': 'XXX Late', 'url': 'http://tsn.adult.test/x.ts ', 'group': 'Late'}"
        "]";
    // This swaps every apostrophe, including one inside a value, so a name such as O'Neil would
    // break the JSON. It has to run before the text is parsed.
    std::replace(json.begin(), json.end(), '\'', '"');
    return records_from(json.c_str());
}

} // namespace

// Each test drives the window's commands directly and compares lists of names. The lists are
// ordered, so a comparison checks the order of rows as well as which rows are there.
class ViewsTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    QStringList checked() const { return names_of(window->model->checked_channels()); }
    // The whole workset, whatever the filters hide; visible() gives just the rows in the view.
    QStringList workset() const { return names_of(window->model->channels()); }
    QStringList visible() const { return names_of(window->visible_channels()); }
    QString last_log() const { return queldrax::testing::last_log_line(*window); }
    void select(const QString& name) { queldrax::testing::select_row(*window, name); }

private Q_SLOTS:
    // Qt Test runs init before each test function and each data row, so checks, filters, log lines
    // and dialog boxes from one case do not reach the next.
    void init() { open_window(workset_records()); }
    void cleanup() { close_window(); }

    void every_verb_needs_a_current_row() {
        // In Qt, clearSelection leaves the current index as it is. The search text does the real
        // work here: it empties the view, so no row can stay current.
        window->search_edit->setText("nothing matches this");
        window->table->clearSelection();
        // These fifteen commands take no argument, so one loop can call them through member
        // pointers. The mark command needs a status and is called by itself afterwards.
        const std::vector<void (MainWindow::*)()> commands = {
            &MainWindow::show_selected_domain_only,       &MainWindow::show_selected_name_only,
            &MainWindow::show_selected_extension_only,    &MainWindow::review_selected_domain_rows,
            &MainWindow::review_selected_name_rows,       &MainWindow::review_selected_extension_rows,
            &MainWindow::review_selected_group_name_rows, &MainWindow::check_selected_group_rows,
            &MainWindow::check_selected_domain_rows,      &MainWindow::check_selected_name_rows,
            &MainWindow::check_selected_extension_rows,   &MainWindow::keep_selected_group_only,
            &MainWindow::keep_selected_domain_only,       &MainWindow::keep_selected_name_only,
            &MainWindow::keep_selected_extension_only};
        const QStringList before = workset();
        for (auto command : commands)
            (window.get()->*command)();
        window->mark_selected_domain_status(Status::Dead);
        // One box per command: 15 from the loop plus 1 from the mark, 16 in all. A command that
        // stayed silent or asked twice would change the count.
        QCOMPARE(dialogs->boxes.size(), int(commands.size()) + 1);
        for (const FakeDialogs::Box& box : dialogs->boxes)
            QVERIFY(box.title == "No Row Selected" && box.text == "Select a row first.");
        // A refused command must leave no trace: the rows are the same, the check set by the test
        // data is still there, and no undo step was recorded.
        QCOMPARE(workset(), before);
        QCOMPARE(checked(), QStringList{"CNN"});
        QVERIFY(window->undo.empty());
    }

    void key_refusals_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("xtream link has no domain") << "Show" << 0 << "No Domain"
                                                   << "The selected row has no detectable URL domain.";
        QTest::newRow("xtream link has no extension") << "Show" << 1 << "No Extension"
                                                      << "The selected row has no detectable file extension.";
    }
    void key_refusals() {
        QFETCH(QString, row);
        QFETCH(int, command);
        select(row);
        if (command == 0)
            window->show_selected_domain_only();
        else
            window->keep_selected_extension_only();
        // A failed QCOMPARE returns from the test, so checking the size first keeps boxes[0] from
        // being read on an empty list.
        QCOMPARE(dialogs->boxes.size(), 1);
        QTEST(dialogs->boxes[0].title, "title");
        QTEST(dialogs->boxes[0].text, "text");
        QCOMPARE(window->model->channels().size(), std::size_t(8));
    }

    // Show searches the text (sub-domains and other fields match too); check and review take the
    // exact slice; the view of a check stays as it was.
    void show_check_and_review() {
        select("CNN");
        window->show_selected_domain_only();
        QCOMPARE(window->search_edit->text(), "media.test");
        QCOMPARE(visible(), (QStringList{"CNN", "cnn", "CNN "}));
        QCOMPARE(last_log(), "Showing rows for domain media.test.");

        // The search still holds media.test from the Show command. It is cleared so that the empty
        // search box expected below proves that Check does not touch the filter.
        window->reset_filters();
        window->refresh_view_state();
        select("CNN");
        window->check_selected_domain_rows();
        // Domains are compared whole and without regard to case: MEDIA.test counts as media.test,
        // cdn.media.test does not.
        QCOMPARE(checked(), (QStringList{"CNN", "CNN "}));
        QCOMPARE(window->search_edit->text(), QString());
        QCOMPARE(last_log(), "Checked 2 rows for domain media.test.");

        // The row "CNN " is still checked here and ends in .m3u8. It is gone from the next list,
        // so a review replaces the earlier checks instead of adding to them.
        select("cnn");
        window->review_selected_extension_rows();
        QCOMPARE(window->search_edit->text(), ".ts");
        // The search finds ".ts" in a host beginning with "tsn." too; the checks are exact.
        QCOMPARE(checked(), (QStringList{"CNN", "cnn", "XXX Late", "XXX Late"}));
        QCOMPARE(last_log(), "Reviewing 4 rows for extension .ts.");

        window->reset_filters();
        window->refresh_view_state();
        select("CNN");
        window->review_selected_name_rows();
        QCOMPARE(checked(), (QStringList{"CNN", "CNN "})); // trimmed, case-sensitive
        QCOMPARE(last_log(), "Reviewing 2 rows for name CNN.");

        // Check replaces as well: "CNN " was checked by the name review, but its group is World,
        // so checking the group News drops it.
        select("CNN");
        window->check_selected_group_rows();
        QCOMPARE(checked(), (QStringList{"CNN", "cnn"}));
    }

    // The command number picks a case in the switch of keeps_and_restore, so the two must be
    // changed together. Commands 4 to 6 take no value from the current row; the row is selected
    // for them just the same.
    void keeps_and_restore_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("log"); // empty: the keep writes no line
        QTest::newRow("group") << "CNN" << 0 << QStringList{"CNN", "cnn"} << QString();
        QTest::newRow("domain") << "CNN" << 1 << QStringList{"CNN", "CNN "}
                                << "Kept 2 rows for domain media.test.";
        QTest::newRow("name") << "CNN" << 2 << QStringList{"CNN", "CNN "} << "Kept 2 rows for name CNN.";
        QTest::newRow("extension") << "Film" << 3 << QStringList{"Film"} << "Kept 1 rows for extension .mp4.";
        QTest::newRow("http") << "CNN" << 4 << QStringList{"CNN", "cnn", "CNN ", "XXX Late", "XXX Late"}
                              << "Kept 5 rows for scheme http.";
        // Duplicate names are trimmed and compared without case, so CNN, cnn and "CNN " form one
        // set. The name command above is stricter and leaves cnn out.
        QTest::newRow("duplicates") << "CNN" << 5 << QStringList{"CNN", "cnn", "CNN ", "XXX Late", "XXX Late"}
                                    << "Kept 5 duplicate rows in the active workset.";
        QTest::newRow("checked") << "CNN" << 6 << QStringList{"CNN"} << QString();
    }
    void keeps_and_restore() {
        QFETCH(QString, row);
        QFETCH(int, command);
        QFETCH(QStringList, kept);
        QFETCH(QString, log);
        const QString before = queldrax::testing::dump(window->model->channels());
        const ChannelPtr old_first = window->model->channels()[0];
        select(row);
        switch (command) {
        case 0:
            window->keep_selected_group_only();
            break;
        case 1:
            window->keep_selected_domain_only();
            break;
        case 2:
            window->keep_selected_name_only();
            break;
        case 3:
            window->keep_selected_extension_only();
            break;
        case 4:
            window->keep_scheme_only("http");
            break;
        case 5:
            window->keep_duplicate_rows_only();
            break;
        default:
            window->keep_checked_only();
            break;
        }
        QCOMPARE(workset(), kept);
        // The kept rows must be new records, even where CNN itself is kept; a shared record would
        // let a later edit of the kept row change the old one too. For Film this passes anyway,
        // since the first row is not kept.
        QVERIFY(std::none_of(window->model->channels().begin(), window->model->channels().end(),
                             [&](const ChannelPtr& record) { return record == old_first; }));
        // The window has its own channel list beside the model's, and a keep must bring both to
        // the same size.
        QCOMPARE(window->channels.size(), kept.size());
        // The whole log must be empty, so opening the window and selecting a row may not write a
        // line either.
        if (log.isEmpty())
            QVERIFY(window->task_log->toPlainText().isEmpty());
        else
            QCOMPARE(last_log(), log);
        window->restore_previous_workset();
        QCOMPARE(queldrax::testing::dump(window->model->channels()), before);
    }

    void keep_refusals() {
        // This keep succeeds without a box and sets up the refusals: with Show as the one row
        // left, there is no https row and nothing that could be a duplicate.
        window->keep_scheme_only("xtream");
        QCOMPARE(workset(), QStringList{"Show"});
        window->keep_scheme_only("https");
        QCOMPARE(dialogs->boxes.size(), 1);
        QCOMPARE(dialogs->boxes[0].title, "No Rows");
        QCOMPARE(dialogs->boxes[0].text, "There are no https rows to keep.");
        window->clear_checks();
        window->keep_checked_only();
        window->keep_duplicate_rows_only();
        window->search_edit->setText("nothing matches this");
        window->keep_visible_only();
        QStringList titles;
        for (const FakeDialogs::Box& box : dialogs->boxes)
            titles << box.title + " / " + box.text;
        // The list is cumulative and starts with the https box checked above. Exactly four entries
        // also means that clear_checks opened no box.
        QCOMPARE(titles, (QStringList{"No Rows / There are no https rows to keep.",
                                      "No Checked Rows / Check one or more rows first.",
                                      "No Duplicates / No duplicate rows were found.",
                                      "No Visible Rows / There are no visible rows to keep."}));
    }

    void keep_visible_takes_the_view_order() {
        // The adult box starts ticked and would hide both XXX Late rows, so they would be lost
        // from the keep.
        window->hide_adult_box->setChecked(false);
        window->table->sortByColumn(ChannelTableModel::NameColumn, Qt::AscendingOrder);
        window->keep_visible_only();
        // Names sort by character code, capitals before small letters, which puts cnn after XXX
        // Late. The sorted view becomes the new workset order.
        QCOMPARE(workset(),
                 (QStringList{"Bad", "CNN", "CNN ", "Film", "Show", "XXX Late", "XXX Late", "cnn"}));
        // Keep Checked keeps workset order ("CNN" was checked from the start).
        window->model->channels()[7]->set_checked(true);
        // The indexes now refer to the sorted workset: 7 is cnn and 0 is Bad. Ticking cnn first
        // shows that the order of ticking does not matter.
        window->model->channels()[0]->set_checked(true);
        window->keep_checked_only();
        QCOMPARE(workset(), (QStringList{"Bad", "CNN", "cnn"}));
    }

    void duplicate_views() {
        QVERIFY(window->hide_adult_box->isChecked());
        // Both filters are set away from their defaults, so the test can tell the review, which
        // keeps them, from the Show command, which resets them.
        window->search_edit->setText("media");
        window->type_box->setCurrentText("Live");
        window->review_duplicate_rows();
        QCOMPARE(window->search_edit->text(), "media"); // review leaves the filter bar alone
        QCOMPARE(checked(), (QStringList{"CNN", "cnn", "CNN ", "XXX Late", "XXX Late"}));
        QCOMPARE(last_log(), "Duplicate review marked 5 rows.");

        window->show_duplicate_urls_only();
        QCOMPARE(window->search_edit->text(), QString());
        QCOMPARE(window->type_box->currentText(), "All");
        // Links are compared after trimming, so the trailing space in the last row does not
        // matter. The CNN rows share a name but no link and lose their checks.
        QCOMPARE(checked(), (QStringList{"XXX Late", "XXX Late"}));
        QCOMPARE(last_log(), "Duplicate URL review marked 2 rows.");
        // Adult rows show although the box stays ticked, until the next filter change.
        QVERIFY(window->hide_adult_box->isChecked());
        // All eight rows are in view, not just the two duplicates: the checks mark the result, the
        // view is not narrowed to it.
        QCOMPARE(window->proxy->rowCount(), 8);
        QVERIFY(window->table->selectionModel()->selectedRows().isEmpty());
        // A combo box sends no change signal when it is set to the text it already shows, so the
        // test goes to Dead and back to All. The filter then applies again and hides the two adult
        // rows: 8 - 2 = 6.
        window->status_box->setCurrentText("Dead");
        window->status_box->setCurrentText("All");
        QCOMPARE(window->proxy->rowCount(), 6);

        window->show_duplicate_names_only();
        QCOMPARE(checked(), (QStringList{"CNN", "cnn", "CNN ", "XXX Late", "XXX Late"}));
        QCOMPARE(last_log(), "Duplicate name review marked 5 rows.");
    }

    void bulk_checks_and_bad_links() {
        window->search_edit->setText("news");
        window->check_visible_rows();
        QCOMPARE(checked(), (QStringList{"CNN", "cnn"}));
        window->search_edit->setText(QString());
        // Film is checked before it is the visible row, so the next call also shows that checking
        // visible rows sets the flag and does not toggle it.
        window->model->channels()[3]->set_checked(true);
        window->search_edit->setText("film");
        window->check_visible_rows(); // rows outside the view keep their flags
        QCOMPARE(checked(), (QStringList{"CNN", "cnn", "Film"}));
        window->clear_checks();
        QVERIFY(checked().isEmpty());

        window->review_bad_url_rows();
        QCOMPARE(window->status_box->currentText(), "Bad URL");
        QCOMPARE(checked(), QStringList{"Bad"});
        QCOMPARE(window->statusBar()->currentMessage(), "Reviewing 1 bad URL rows.");
        // Commands that set many marks say so in the log.
        QVERIFY(log_lines().contains("Cleared every check."));
        QCOMPARE(log_lines().last(), "Checked 1 Bad URL rows.");
    }

    void deck_buttons() {
        window->check_all_button->click();
        // Eight rows less the two XXX Late rows, which the ticked adult box hides.
        QCOMPARE(checked().size(), 6); // the visible rows: adult rows are hidden
        window->clear_checks_button->click();
        QVERIFY(checked().isEmpty());
    }

    void marks_and_group_name_review() {
        select("Film");
        window->mark_selected_extension_status(Status::Dead);
        QCOMPARE(last_log(), "Selected extension .mp4 marked 1 rows as Dead.");
        QCOMPARE(QString::fromStdString(window->model->channels()[3]->text("status")), "Dead");

        // A group that the group box does not list leaves the box where it is.
        window->model->change_record(window->model->record_at(0), WorksetChange::Texts,
                                     [](Channel& record) { record.set_text("group", " Breaking "); });
        select("CNN");
        // The new group is stored as " Breaking " with spaces, while the lookup and the log line
        // below use the trimmed name.
        const QString box_before = window->group_box->currentText();
        // With signals blocked the window does not react to the removal itself. If the name is not
        // listed, findText gives -1 and removeItem does nothing, so the box lacks the group either
        // way.
        window->group_box->blockSignals(true);
        window->group_box->removeItem(window->group_box->findText("Breaking"));
        window->group_box->blockSignals(false);
        window->review_selected_group_name_rows();
        QCOMPARE(window->group_box->currentText(), box_before);
        QCOMPARE(window->search_edit->text(), "CNN");
        // Group and name must both match exactly: cnn is in News and "CNN " in World, so one row
        // is left.
        QCOMPARE(checked(), QStringList{"CNN"});
        QCOMPARE(last_log(), "Reviewing 1 rows for group Breaking and name CNN.");

        // Marks in a name or group are text, never places for the numbers that follow.
        window->model->change_record(window->model->record_at(0), WorksetChange::Texts, [](Channel& record) {
            // Chained QString::arg calls would fail here: once the name is inserted, its %2 would
            // be filled by the next value, and the line could read "Radio 1 FM".
            record.set_text("name", "Radio %2 FM");
            record.set_text("group", "%1 News %3");
        });
        // The search still holds CNN from the last review, which the renamed row no longer
        // contains, so the filters are cleared before it is selected.
        window->reset_filters();
        select("Radio %2 FM");
        window->mark_selected_name_status(Status::Dead);
        QCOMPARE(last_log(), "Selected name Radio %2 FM marked 1 rows as Dead.");
        // There is no new select here: the mark must leave its row current for the review to work
        // on.
        window->review_selected_group_name_rows();
        QCOMPARE(last_log(), "Reviewing 1 rows for group %1 News %3 and name Radio %2 FM.");
    }
};

QUELDRAX_GUI_TEST_MAIN(ViewsTest)
#include "tst_views.moc"
