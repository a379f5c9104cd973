// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "test_records.h"
#include "window/undo_history.h"
#include "window_rows.h"
#include "window_test_base.h"
#include "workset_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

// Every record with all its keys, check flags included, in workset order.
QString workset_dump(const MainWindow& window) {
    return queldrax::testing::dump(window.model->channels());
}

// Reads the model, not the proxy, so rows hidden by a filter are listed too; a test that counted
// grid rows instead would miss the checked record "XXX F".
QStringList checked_names(const MainWindow& window) {
    return names_of(window.model->checked_channels());
}

} // namespace

// Each slot drives the window's commands directly or through its buttons, then compares the model,
// the summary labels, the log, the undo history and the boxes recorded by `dialogs`. Row numbers
// given to `set_active_proxy_row` count visible rows, while indexes into `model->channels()` count
// the workset. With "XXX F" hidden at model row 5 the two agree up to row 4 and differ by one
// after it, so "I" is proxy row 8 but model row 9.
class CleanupTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    void use_workset(const char* json = nullptr); // the ten-row workset unless told

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so a command
    // that edits or removes records cannot affect the next case, and undo starts empty each time.
    void init() {
        open_window();
        use_workset();
    }
    void cleanup() { close_window(); }

    void check_rules_data();
    void check_rules();
    void invert_and_toggle();
    void mark_current_row();
    void mark_checked_rows();
    void mark_given_rows();
    void removals_data();
    void removals();
    void removal_refusals();
    void restore_refusals_and_repeats();
    void keep_working_only_can_empty_the_grid();
    void apply_a_recipe();
    void editor_fields();
    void editor_follows_the_current_row();
    void apply_checked_plans_data();
    void apply_checked_plans();
    void group_commands();
    void rename_group();
    void remove_current_row();
    void undo_and_redo_over_many_levels();
    void quick_edit_of_link_logo_and_guide_attributes();
    void undo_levels_stay_within_the_workset_size();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

namespace {
// Ten rows: every bucket and type, one hidden by "Hide Adult", duplicates, links missing.
const char* const WORKSET = R"([
    {"name": "A", "url": "http://a.example/1", "group": "News", "status": "Working"},
    {"name": "B", "url": "http://b.example/1", "group": "News", "status": "Dead", "_checked": true},
    {"name": "C", "url": "bad link", "group": "Kids", "status": "Bad URL"},
    {"name": "D VOD", "url": "http://d.example/movie/1", "group": " Films ", "status": "HLS", "_checked": true},
    {"name": "E", "url": "xtream://series/1", "group": "Films", "status": "Unverified"},
    {"name": "XXX F", "url": "http://f.example/1", "group": "Late", "status": "Dead", "_checked": true},
    {"name": "a", "url": "HTTP://A.example/1 ", "group": "news", "status": "Dead"},
    {"name": "G", "url": "   ", "group": "Misc", "status": "Unverified"},
    {"name": "H", "url": "http://h.example/1", "group": "Misc", "status": "offline"},
    {"name": "I", "url": "", "group": "", "status": "Working"}
])";
} // namespace

// Null picks the ten rows, while "[]" is a real, empty workset; the "No Row Selected" cases depend
// on that difference. Called in the middle of a test it swaps the records but leaves earlier undo
// levels in place.
void CleanupTest::use_workset(const char* json) {
    use_records(json ? json : WORKSET);
}

// The number is an index into the `commands` array of `check_rules`, so both must keep the same
// order. The lists also fix the limits of each rule: "offline" (H) does not count as dead, "HLS"
// (D VOD) counts as working, and a record with a broken or empty link is live unless its link
// marks it as a film or series.
void CleanupTest::check_rules_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("dead or bad url") << 0 << QStringList{"B", "C", "XXX F", "a"};
    QTest::newRow("bad url") << 1 << QStringList{"C"};
    QTest::newRow("working") << 2 << QStringList{"A", "D VOD", "I"};
    QTest::newRow("live") << 3 << QStringList{"A", "B", "C", "XXX F", "a", "G", "H", "I"};
    QTest::newRow("vod") << 4 << QStringList{"D VOD"};
    QTest::newRow("series") << 5 << QStringList{"E"};
}

// The workset starts with B, D VOD and XXX F checked, so each case shows that a rule replaces the
// marks and does not add to them: the bad URL rule must end with C alone, not with four names.
void CleanupTest::check_rules() {
    QFETCH(int, rule);
    const std::function<void()> commands[] = {
        [this] { window->check_dead_rows(); },    [this] { window->check_bad_url_rows(); },
        [this] { window->check_working_rows(); }, [this] { window->check_live_rows(); },
        [this] { window->check_vod_rows(); },     [this] { window->check_series_rows(); }};
    commands[rule]();
    QTEST(checked_names(*window), "checked"); // the hidden adult row counts too; others lose their marks
    // The bar after the number is part of the match, so the count has to end there and "Checked: 1
    // |" cannot be satisfied by a longer number such as 10.
    QVERIFY(window->stats_label->text().contains(
        QStringLiteral("Checked: %1 |").arg(checked_names(*window).size())));
    // Check marks are not undoable on their own: none of these commands may push a level, or
    // stepping back would spend steps on marks instead of on edits.
    QVERIFY(window->undo.empty());
    // One line for a command that sets many marks.
    QVERIFY(window->task_log->toPlainText().startsWith(
        QStringLiteral("Checked %1 ").arg(checked_names(*window).size())));
}

// Three of the ten rows start checked, so inverting leaves seven, the hidden XXX F losing its mark
// like the others. Toggling B, which the inversion has just unchecked, then brings the count to
// eight.
void CleanupTest::invert_and_toggle() {
    window->invert_checks();
    QCOMPARE(checked_names(*window), (QStringList{"A", "C", "E", "a", "G", "H", "I"}));
    QVERIFY(window->stats_label->text().contains(QStringLiteral("Checked: 7 |")));

    window->set_active_proxy_row(1); // B
    QCOMPARE(window->summary_flags->text(), QStringLiteral("Flags: Unchecked, Valid URL"));
    QTest::mouseClick(window->check_selected_button, Qt::LeftButton);
    QVERIFY(window->model->channels()[1]->checked());
    QCOMPARE(window->summary_flags->text(), QStringLiteral("Flags: Checked, Valid URL"));
    QVERIFY(window->stats_label->text().contains(QStringLiteral("Checked: 8 |")));
    QVERIFY(window->undo.empty());

    use_workset("[]");
    window->toggle_selected_check();
    QCOMPARE(box_titles(), QStringList{QStringLiteral("No Row Selected")});
}

// Marks one row and then checks three things in turn: the selection stays, an unchanged status
// adds no undo level, and one step back restores the record exactly, check flags included.
void CleanupTest::mark_current_row() {
    const QString before = workset_dump(*window);
    window->set_active_proxy_row(0); // A
    QTest::mouseClick(window->mark_selected_dead_button, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(window->model->channels()[0]->text("status")), QStringLiteral("Dead"));
    QCOMPARE(window->summary_status->text(), QStringLiteral("Status: Dead (Dead)")); // still selected
    QVERIFY(!window->undo.empty());
    // The serial identifies the snapshot on top of the history. Comparing it before and after the
    // second call proves that nothing was pushed, since a new level would have brought another
    // serial.
    const std::uint64_t snapshot = window->undo.newest()->rows.serial();
    window->mark_selected_status(Status::Dead); // unchanged: no second snapshot
    QCOMPARE(window->undo.newest()->rows.serial(), snapshot);
    window->restore_previous_workset();
    QCOMPARE(workset_dump(*window), before);
    QVERIFY(window->task_log->toPlainText().endsWith(QStringLiteral("Previous workset restored.")));

    // Under this filter proxy rows no longer match workset rows: D VOD is the second visible row
    // but the fourth record. Marking it Dead makes it fail the filter, so the grid drops it and
    // the selection has to move.
    window->show_working_only();
    window->set_active_proxy_row(1); // D VOD
    window->mark_selected_status(Status::Dead);
    QCOMPARE(window->current_proxy_row(), 0); // no longer visible: the first row is selected
    QCOMPARE(window->summary_name->text(), QStringLiteral("A"));

    use_workset("[]");
    window->mark_selected_status(Status::Working);
    QCOMPARE(box_titles(), QStringList{QStringLiteral("No Row Selected")});
}

// Marks the checked rows twice, so there are two undo levels. D VOD goes from "HLS" to "Dead" to
// "Working", and a single restore must stop at "Dead" and not fall back to "HLS".
void CleanupTest::mark_checked_rows() {
    window->mark_checked_status(Status::Dead);
    window->set_active_proxy_row(4);
    window->mark_checked_working();
    QStringList statuses;
    for (const ChannelPtr& record : window->model->checked_channels())
        statuses << QString::fromStdString(record->text("status"));
    QCOMPARE(statuses, (QStringList{"Working", "Working", "Working"})); // the hidden row too
    // Marking keeps the current row where it was, while restoring a workset goes back to the first
    // row; starting from row 4 makes the two outcomes distinguishable.
    QCOMPARE(window->current_proxy_row(), 4);
    window->restore_previous_workset(); // back to the statuses before the second mark
    QCOMPARE(QString::fromStdString(window->model->channels()[3]->text("status")), QStringLiteral("Dead"));
    QCOMPARE(window->current_proxy_row(), 0);

    use_workset();
    // One level from the marks above is still held, and loading records does not drop it. Without
    // this call the check that undo is empty would fail for the wrong reason.
    window->undo.clear();
    // Statuses compare as text: "HLS" is working but not "Working", so check only the exact ones.
    window->check_rows_by_predicate([](const Channel& r) { return r.text("status") == "Working"; });
    window->mark_checked_status(Status::Working); // all of them already: nothing happens
    QVERIFY(window->undo.empty());
    // A predicate that matches nothing clears every mark, which is how the tests reach the state
    // with no checked rows.
    window->check_rows_by_predicate([](const Channel&) { return false; });
    window->mark_checked_status(Status::Dead);
    QCOMPARE(box_titles(), QStringList{QStringLiteral("No Checked Rows")});
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("Check one or more rows first."));
}

// `mark_rows_status` works on the list it is handed, not on the selection or the check marks, and
// its label becomes the start of the log line. B is already Dead, yet the line says 2 rows: it
// counts the rows given, not those that changed.
void CleanupTest::mark_given_rows() {
    const ChannelList rows = {window->model->channels()[0], window->model->channels()[1]};
    window->mark_rows_status(rows, Status::Dead, QStringLiteral("Selected domain a.example"));
    QVERIFY(window->task_log->toPlainText().endsWith(
        QStringLiteral("Selected domain a.example marked 2 rows as Dead.")));
    QCOMPARE(QString::fromStdString(window->model->channels()[0]->text("status")), QStringLiteral("Dead"));
    // Unlike the commands for the selected and the checked rows, this one takes no snapshot
    // itself.
    QVERIFY(window->undo.empty());
    // An empty list changes nothing and opens a box, with the label lower-cased because it now
    // stands in the middle of a sentence.
    window->mark_rows_status({}, Status::Dead, QStringLiteral("Selected Name CNN"));
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("No Rows"));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("There are no rows available for selected name cnn."));
    // The label holds the user's text: lower-cased by the text rules, final sigma included.
    window->mark_rows_status({}, Status::Dead, QStringLiteral("Selected Name ΟΔΟΣ"));
    // The last letter must be U+03C2, the form sigma takes at the end of a word; lower-casing
    // letter by letter would give the ordinary sigma there.
    QCOMPARE(dialogs->boxes[1].text,
             QStringLiteral("There are no rows available for selected name οδο\u03c2."));
}

void CleanupTest::removals_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("remove dead takes bad links too") << 0 << QStringList{"A", "D VOD", "E", "G", "H", "I"};
    QTest::newRow("remove bad links")
        << 1 << QStringList{"A", "B", "D VOD", "E", "XXX F", "a", "G", "H", "I"};
    QTest::newRow("remove checked, hidden ones too") << 2 << QStringList{"A", "C", "E", "a", "G", "H", "I"};
    QTest::newRow("keep working only") << 3 << QStringList{"A", "D VOD", "I"};
    QTest::newRow("remove missing links, spaces count as none")
        << 4 << QStringList{"A", "B", "C", "D VOD", "E", "XXX F", "a", "H"};
    QTest::newRow("remove duplicates keeps the first of a case-only group")
        << 5 << QStringList{"A", "B", "C", "D VOD", "E", "XXX F", "G", "H", "I"};
}

// Every removal follows the same contract: the kept rows are new records, the selection returns to
// the first row, no box opens, one line is logged, and one step back brings back the exact
// workset.
void CleanupTest::removals() {
    QFETCH(int, command);
    const std::function<void()> commands[] = {
        [this] { window->remove_dead_rows(); },    [this] { window->remove_bad_url_rows(); },
        [this] { window->remove_checked_rows(); }, [this] { window->keep_working_only(); },
        [this] { window->remove_missing_urls(); }, [this] { window->remove_duplicates(); }};
    const QString before = workset_dump(*window);
    // This list keeps its own pointers to the old records, so they stay alive during the test and
    // no copy can be created at the address of an old one. The search further down relies on that.
    const ChannelList old_records = window->model->channels();
    // Starts away from the first row, so that finding row 0 selected afterwards proves the removal
    // reset the selection.
    window->set_active_proxy_row(2);
    commands[command]();
    QTEST(names_of(window->model->channels()), "kept");
    // The window keeps a list of its own next to the model's, and both must shrink together.
    QCOMPARE(window->channels.size(), window->model->channels().size());
    for (const ChannelPtr& record :
         window->model->channels()) // copies: old references are outside the workset
        QVERIFY(std::find(old_records.begin(), old_records.end(), record) == old_records.end());
    QCOMPARE(window->current_proxy_row(), 0);
    QVERIFY(dialogs->boxes.isEmpty());
    // One line says how many rows went.
    QCOMPARE(log_lines().size(), 1);
    // The number is the difference in size: removing dead rows goes from ten to six, so the line
    // must contain 4.
    QVERIFY(
        log_lines().front().contains(QString::number(old_records.size() - window->model->channels().size())));

    window->restore_previous_workset();
    QCOMPARE(workset_dump(*window), before);
    // Runs for every data row, on top of the command under test: remove, restore, redo. The dump
    // taken after the removal must come back from redo key for key, not just with the right names.
    window->remove_checked_rows();
    const QString removed = workset_dump(*window);
    window->restore_previous_workset();
    QCOMPARE(workset_dump(*window), before);
    window->redo_workset_change();
    QCOMPARE(workset_dump(*window), removed);
}

// Two rows with the same name but different links are not duplicates. Both commands then find
// nothing to do, say so in a box and push no undo level.
void CleanupTest::removal_refusals() {
    use_workset(
        R"([{"name": "A", "url": "http://a.example/1"}, {"name": "A", "url": "http://a.example/2"}])");
    window->remove_duplicates();
    window->remove_missing_urls();
    QCOMPARE(box_titles(),
             (QStringList{QStringLiteral("No Duplicates Removed"), QStringLiteral("No Missing URLs")}));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("No duplicate rows were found."));
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("Every row already has a URL."));
    QVERIFY(window->undo.empty());

    // Removing nothing checked still replaces the workset and takes a snapshot.
    const Channel* first = window->model->channels()[0].get();
    // `first` is only compared after this call, never followed, because the workset no longer
    // holds that record.
    window->remove_checked_rows();
    QVERIFY(window->model->channels()[0].get() != first);
    QVERIFY(!window->undo.empty());
    QCOMPARE(window->model->rowCount(), 2);
}

// With a fresh history both directions refuse, each with its own box, and neither changes the
// workset.
void CleanupTest::restore_refusals_and_repeats() {
    window->restore_previous_workset();
    QCOMPARE(box_titles(), QStringList{QStringLiteral("No Previous Workset")});
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("There is no previous workset to restore."));
    window->redo_workset_change();
    QCOMPARE(box_titles(),
             (QStringList{QStringLiteral("No Previous Workset"), QStringLiteral("Nothing to Redo")}));
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("There is no undone workset change to redo."));

    // The snapshot survives a load: restoring brings back the earlier workset.
    window->snapshot_current_workset();
    const QString before = workset_dump(*window);
    use_workset(R"([{"name": "Other", "url": "http://o.example/1"}])");
    window->restore_previous_workset();
    QCOMPARE(workset_dump(*window), before);
}

// A removal may leave no rows at all. The summary and the task label must then fall back to their
// empty texts, and restoring has to work from an empty grid and select the returned row again.
void CleanupTest::keep_working_only_can_empty_the_grid() {
    use_workset(R"([{"name": "A", "url": "http://a.example/1", "status": "Dead"}])");
    window->keep_working_only();
    QCOMPARE(window->model->rowCount(), 0);
    QCOMPARE(window->summary_name->text(), QStringLiteral("No channel selected"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: no data"));
    window->restore_previous_workset();
    QCOMPARE(window->model->rowCount(), 1);
    QCOMPARE(window->summary_name->text(), QStringLiteral("A"));
}

// Loading shows the stored text untouched, spaces included, while applying trims what was entered
// and treats a blank field as "leave this value alone".
void CleanupTest::editor_fields() {
    window->set_active_proxy_row(3); // D VOD
    QTest::mouseClick(window->load_selected_button, Qt::LeftButton);
    QCOMPARE(window->name_edit->text(), QStringLiteral("D VOD"));
    QCOMPARE(window->group_edit->text(), QStringLiteral(" Films ")); // as stored

    window->name_edit->setText(QStringLiteral("   "));
    window->group_edit->clear();
    window->apply_selected_edit(); // both blank: nothing, no snapshot
    QVERIFY(window->undo.empty());

    // The group field is still empty from the step above, so only the name changes: "  Renamed  "
    // is stored as "Renamed", and the group keeps its spaces as " Films ".
    window->name_edit->setText(QStringLiteral("  Renamed  "));
    QTest::mouseClick(window->apply_selected_button, Qt::LeftButton);
    const Channel* record = window->model->channels()[3].get();
    QCOMPARE(QString::fromStdString(record->text("name")), QStringLiteral("Renamed"));
    QCOMPARE(QString::fromStdString(record->text("group")), QStringLiteral(" Films "));
    QCOMPARE(window->summary_name->text(), QStringLiteral("Renamed")); // still the selected row
    // Applied, the fields show the row as it now is.
    QCOMPARE(window->name_edit->text(), QStringLiteral("Renamed"));
    QCOMPARE(window->group_edit->text(), QStringLiteral(" Films "));
    window->restore_previous_workset();
    QCOMPARE(QString::fromStdString(window->model->channels()[3]->text("name")), QStringLiteral("D VOD"));

    // Without a row, fields nobody typed in are emptied; typed ones stay.
    use_workset("[]");
    QCOMPARE(window->name_edit->text(), QString());
    QCOMPARE(window->group_edit->text(), QString());
    window->name_edit->setText(QStringLiteral("typed"));
    // Unlike toggling or marking without a row, these three editor commands do nothing silently
    // when the workset is empty; no box opens and the typed text is kept.
    window->load_selected_into_editor();
    window->apply_selected_edit();
    window->apply_checked_edit();
    QVERIFY(dialogs->boxes.isEmpty());
    QCOMPARE(window->name_edit->text(), QStringLiteral("typed"));
}

// The fields follow the current row until the user types in one; what they were filled with
// never goes to another row, and never to the checked rows.
void CleanupTest::editor_follows_the_current_row() {
    window->set_active_proxy_row(0);
    QCOMPARE(window->name_edit->text(), QStringLiteral("A"));
    QCOMPARE(window->url_edit->text(), QStringLiteral("http://a.example/1"));
    window->set_active_proxy_row(1);
    QCOMPARE(window->name_edit->text(), QStringLiteral("B"));
    QCOMPARE(window->url_edit->text(), QStringLiteral("http://b.example/1"));

    // Loaded from the first row, then another row made current and renamed: it keeps its link.
    window->set_active_proxy_row(0);
    window->load_selected_into_editor();
    // Setting the text from outside counts as typing, whereas the window's own filling of the
    // fields does not. That difference decides whether the next change of row may overwrite them.
    window->name_edit->setText(QStringLiteral("Typed on A"));
    window->set_active_proxy_row(1);
    QCOMPARE(window->name_edit->text(), QStringLiteral("Typed on A")); // typed: the fields stay
    // The pointer is taken before the edit and read after it, which works because applying an edit
    // changes the record in place. The removals, in contrast, put copies into the workset.
    const Channel* second = window->model->channels()[1].get();
    const std::string second_link = second->text("url");
    // The link field still holds the address of the first row at this point. Writing it here would
    // give B a foreign link and also reset its "Dead" status, so only the name may cross over.
    window->apply_selected_edit();
    QCOMPARE(second->text("name"), std::string("Typed on A"));
    QCOMPARE(second->text("url"), second_link);
    QCOMPARE(second->text("status"), std::string("Dead")); // its link unchanged, its verdict stays
    QCOMPARE(queldrax::testing::last_log_line(*window), QStringLiteral("Edited row Typed on A."));
    QCOMPARE(window->name_edit->text(), QStringLiteral("Typed on A")); // the row as it now is

    // Filled by a click, the name and group rename no checked row.
    window->set_active_proxy_row(2);
    QCOMPARE(window->name_edit->text(), QString::fromStdString(window->model->channels()[2]->text("name")));
    const QStringList before = checked_names(*window);
    const std::size_t levels = window->undo.size();
    // Both fields now hold C's own values, filled in by the window. Applying to the checked rows
    // therefore does nothing, and moving them reports that no group was entered although "Kids" is
    // visible in the field.
    window->apply_checked_edit();
    window->move_checked_to_editor_group();
    QCOMPARE(checked_names(*window), before);
    QCOMPARE(window->undo.size(), levels);
    QCOMPARE(box_titles().last(), QStringLiteral("No Group"));
    // Typed, they do.
    window->group_edit->setText(QStringLiteral("Picked"));
    window->move_checked_to_editor_group();
    for (const ChannelPtr& record : window->model->checked_channels())
        QCOMPARE(record->text("group"), std::string("Picked"));
}

// Numbers follow the position among the checked records, not the count of changes. With "Sport"
// the second record already is "Sport 2", so it needs no edit and is left out, and the third still
// becomes "Sport 3". A single record gets no number, both fields are trimmed, and a blank one
// keeps the value the record has.
void CleanupTest::apply_checked_plans_data() {
    QTest::addColumn<QString>("checked"); // JSON of the checked records
    QTest::addColumn<QString>("name_field");
    QTest::addColumn<QString>("group_field");
    QTest::addColumn<QStringList>("planned"); // "name|group" of each planned record
    QTest::newRow("numbered names")
        << R"([{"name": "x", "group": "g"}, {"name": "Sport 2", "group": "g"}, {"name": "y", "group": "g"}])"
        << " Sport "
        << "" << QStringList{"Sport 1|g", "Sport 3|g"};
    QTest::newRow("one record takes the name as it is") << R"([{"name": "x", "group": "g"}])"
                                                        << "News"
                                                        << "" << QStringList{"News|g"};
    QTest::newRow("group only keeps the names") << R"([{"name": "x", "group": "g"}, {"name": "y"}])"
                                                << ""
                                                << " Films " << QStringList{"x|Films", "y|Films"};
    QTest::newRow("nothing to change") << R"([{"name": "x", "group": "g"}])"
                                       << "x"
                                       << "g" << QStringList{};
    QTest::newRow("empty fields") << R"([{"name": "x", "group": "g"}])"
                                  << "  "
                                  << "" << QStringList{};
}

// Calls the planning function directly with records of its own, so the rules for names and groups
// are tested apart from the window's fields and selection.
void CleanupTest::apply_checked_plans() {
    QFETCH(QString, checked);
    QFETCH(QString, name_field);
    QFETCH(QString, group_field);
    QStringList planned;
    for (const PlannedEdit& edit : plan_checked_edit(records_from(checked.toUtf8().constData()),
                                                     to_std(name_field), to_std(group_field)))
        planned << QString::fromStdString(edit.name + "|" + edit.group);
    QTEST(planned, "planned");
}

void CleanupTest::group_commands() {
    // Through the window: the checked records, hidden ones included, in workset order.
    window->name_edit->setText(QStringLiteral("Pick"));
    QTest::mouseClick(window->apply_checked_button, Qt::LeftButton);
    QCOMPARE(checked_names(*window), (QStringList{"Pick 1", "Pick 2", "Pick 3"}));
    window->restore_previous_workset();

    // Takes the group from the current row, not from the editor, and writes it to the group field
    // as well as to the checked rows.
    window->set_active_proxy_row(0); // A, group News
    window->apply_selected_group_to_checked();
    QCOMPARE(window->group_edit->text(), QStringLiteral("News"));
    for (const ChannelPtr& record : window->model->checked_channels())
        QCOMPARE(QString::fromStdString(record->text("group")), QStringLiteral("News"));
    QVERIFY(!window->undo.empty());

    window->undo.clear();
    // Trimmed, the field says "News", which all three checked rows already have after the step
    // above. Comparing the raw text would rewrite them and push a useless level.
    window->group_edit->setText(QStringLiteral(" News "));
    window->move_checked_to_editor_group(); // all there already: nothing, no snapshot
    QVERIFY(window->undo.empty());
    window->group_edit->setText(QStringLiteral(" Moved "));
    window->move_checked_to_editor_group();
    QCOMPARE(QString::fromStdString(window->model->channels()[1]->text("group")), QStringLiteral("Moved"));
    QVERIFY(!window->undo.empty());

    // The four refusals also fix the order of the checks. While rows are checked, a missing group
    // is reported; once nothing is checked, the same empty field and the same row without a group
    // lead to "No Checked Rows" instead.
    window->group_edit->clear();
    window->move_checked_to_editor_group();
    window->set_active_proxy_row(8); // I, no group
    window->apply_selected_group_to_checked();
    window->check_rows_by_predicate([](const Channel&) { return false; });
    window->move_checked_to_editor_group();
    window->apply_selected_group_to_checked();
    QCOMPARE(box_titles(), (QStringList{"No Group", "No Group", "No Checked Rows", "No Checked Rows"}));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("Enter a target group in the editor first."));
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("The selected row has no group value."));

    // An empty workset has neither a current row nor checked rows, and the missing row is reported
    // first.
    use_workset("[]");
    window->apply_selected_group_to_checked();
    QCOMPARE(box_titles().last(), QStringLiteral("No Row Selected"));
}

// Delete on the grid removes the current row, one undo step away; in a text field it edits text.
void CleanupTest::remove_current_row() {
    use_workset(R"([{"name": "A", "url": "http://a/1"}, {"name": "B", "url": "http://b/1"},
                    {"name": "C", "url": "http://c/1"}])");
    // Keyboard focus takes effect only in a window that is shown, and this test depends on which
    // widget receives the Delete key.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->set_active_proxy_row(1);
    window->table->setFocus();
    QTest::keyClick(window->table, Qt::Key_Delete);
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "C"}));
    QCOMPARE(QString::fromStdString(window->current_channel()->text("name")), "C"); // the next row
    QCOMPARE(window->task_log->document()->lastBlock().text(), "Removed row B.");

    window->search_edit->setFocus();
    window->search_edit->setText("xy");
    // Setting the text leaves the cursor at the end, where Delete would have nothing to remove.
    // From position 0 it takes the "x", which shows that the key reached the field and not the
    // grid's command.
    window->search_edit->setCursorPosition(0);
    QTest::keyClick(window->search_edit, Qt::Key_Delete);
    QCOMPARE(window->search_edit->text(), "y");
    QCOMPARE(window->model->channels().size(), std::size_t(2));
    window->search_edit->clear();

    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"A", "B", "C"}));
    use_workset("[]");
    window->remove_current_row_action->trigger();
    QCOMPARE(box_titles().last(), "No Row Selected");
}

// Removes 25 of 60 rows one by one, walks back as far as the history reaches and then forward
// again, comparing the names at every step.
void CleanupTest::undo_and_redo_over_many_levels() {
    // Rows of the size real entries have: the levels hold far less than the workset.
    const std::string notes(3000, 'n');
    std::string rows = "[";
    for (int i = 0; i < 60; ++i)
        rows += (i ? "," : "") + std::string(R"({"name": "R)") + std::to_string(i) +
                R"(", "url": "http://h/)" + std::to_string(i) + R"(", "notes": ")" + notes + R"("})";
    rows += "]";
    use_workset(rows.c_str());
    QStringList after_each; // the names after each removal
    for (int i = 0; i < 25; ++i) {
        window->set_active_proxy_row(0);
        window->remove_current_row();
        after_each << names_of(window->model->channels()).join(' ');
    }
    QCOMPARE(window->model->channels().size(), std::size_t(35));
    // 25 removals pushed 25 levels and the history holds 20, so the states with the fewest
    // removals can no longer be reached.
    QCOMPARE(window->undo.size(), UndoHistory::MAX_LEVELS); // the five oldest went
    // Each step back brings back one row, down to the oldest level kept.
    for (int step = 1; step <= 20; ++step) {
        window->restore_workset_action->trigger();
        // `after_each[k]` holds the names after k + 1 removals. After the first step back 24
        // removals are in force, which is index 23; after the twentieth 5 remain, index 4.
        QCOMPARE(names_of(window->model->channels()).join(' '), after_each[24 - step]);
    }
    window->restore_previous_workset();
    QCOMPARE(box_titles(), QStringList{"No Previous Workset"});
    // Forward again through every step, with either shortcut's action.
    for (int step = 1; step <= 20; ++step) {
        window->redo_workset_action->trigger();
        // Going forward starts from 5 removals in force, so the first redo gives 6, index 5, and
        // the twentieth ends at index 24, the state before any undo.
        QCOMPARE(names_of(window->model->channels()).join(' '), after_each[4 + step]);
    }
    QCOMPARE(window->task_log->document()->lastBlock().text(), "Workset change redone.");
    window->redo_workset_change();
    QCOMPARE(box_titles().last(), "Nothing to Redo");
    // A change after a step back forgets the steps undone.
    window->restore_previous_workset();
    window->set_active_proxy_row(0);
    window->remove_current_row();
    QCOMPARE(window->undo.redo_size(), std::size_t(0));
    QCOMPARE(window->redo_workset_action->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
}

void CleanupTest::quick_edit_of_link_logo_and_guide_attributes() {
    use_workset(R"([{"name": "A", "url": "http://a/1", "status": "Working", "verify_detail": "HTTP 200",
                     "logo": "http://l/a.png", "m3u_attributes": {"tvg-id": "a.us", "tvg-name": "A HD", "tvg-chno": "5"},
                     "m3u_directives": ["#EXTVLCOPT:http-user-agent=VLC"]},
                    {"name": "B", "url": "http://b/1", "m3u_attributes": {"tvg-name": "B"}}])");
    window->set_active_proxy_row(0);
    // The guide name is left out of this line, and an attribute the editor has no field for, such
    // as the channel number, is shown.
    QCOMPARE(window->summary_tags->text(), "tvg-id: a.us | tvg-chno: 5");
    QCOMPARE(window->summary_options->text(), "Options: #EXTVLCOPT:http-user-agent=VLC");
    QVERIFY(!window->summary_tags->isHidden());
    const QString before = workset_dump(*window);

    window->load_selected_into_editor();
    QCOMPARE(window->url_edit->text(), "http://a/1");
    QCOMPARE(window->logo_edit->text(), "http://l/a.png");
    QCOMPARE(window->tvg_id_edit->text(), "a.us");
    QCOMPARE(window->tvg_name_edit->text(), "A HD");
    window->url_edit->setText(" http://a/2 ");
    window->tvg_id_edit->setText("a.uk");
    window->tvg_name_edit->clear(); // emptied after Load Selected: the row's value goes
    window->apply_selected_edit();
    const Channel& edited = *window->model->channels()[0];
    QCOMPARE(QString::fromStdString(edited.text("url")), "http://a/2");
    // The old verdict was about the old link, so changing the link resets the status and drops the
    // stored detail with it.
    QCOMPARE(QString::fromStdString(edited.text("status")), "Unverified"); // a new link is not verified
    QVERIFY(!edited.contains("verify_detail"));
    // The emptied guide name is removed as a key, not stored as an empty string. The channel
    // number and the order of the remaining keys survive, since only the edited attributes are
    // touched.
    QCOMPARE(QString::fromStdString(edited.find("m3u_attributes")->dump()),
             R"({"tvg-id":"a.uk","tvg-chno":"5"})");
    QCOMPARE(QString::fromStdString(edited.text("logo")), "http://l/a.png");
    QCOMPARE(window->task_log->document()->lastBlock().text(), "Edited row A.");
    QCOMPARE(window->summary_tags->text(), "tvg-id: a.uk | tvg-chno: 5");

    // Typed on one row and applied on another: that row takes the name and group alone; the
    // link, logo and guide fields belong to the row they came from.
    window->name_edit->setText("B renamed");
    window->url_edit->setText("http://a/3");
    window->logo_edit->setText("http://l/b.png");
    window->tvg_id_edit->clear();
    window->set_active_proxy_row(1);
    QCOMPARE(window->name_edit->text(), "B renamed"); // typed: the fields stay
    window->apply_selected_edit();
    const Channel& other = *window->model->channels()[1];
    QCOMPARE(QString::fromStdString(other.text("name")), "B renamed");
    QCOMPARE(QString::fromStdString(other.text("url")), "http://b/1");
    QCOMPARE(QString::fromStdString(other.text("logo")), "");
    QCOMPARE(QString::fromStdString(other.find("m3u_attributes")->dump()), R"({"tvg-name":"B"})");
    QCOMPARE(QString::fromStdString(window->model->channels()[0]->text("url")), "http://a/2");
    // B has a guide name and no other attribute, which leaves nothing to show, so the label is
    // hidden.
    QVERIFY(window->summary_tags->isHidden());

    // Two edits were applied, one on each row, so it takes two steps back to reach the first dump.
    window->restore_previous_workset();
    window->restore_previous_workset();
    QCOMPARE(workset_dump(*window), before);
}

// Tests the history without the window. The second argument of `push` is the number of bytes held
// alone by the level that was newest until then, the third is the limit for all levels together,
// and the result is how many old levels were dropped.
void CleanupTest::undo_levels_stay_within_the_workset_size() {
    const ChannelList records = records_from(R"([{"name": "A", "url": "http://a/1"}, {"name": "B"}])");
    // Every state is built from the same records, so each level weighs the same and the totals can
    // be given as multiples of `level`.
    const auto state = [&records] { return WorksetState{WorksetSnapshot(records), {}, {}, {}}; };
    const std::size_t level = WorksetSnapshot(records).own_bytes();
    UndoHistory history;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(history.push(state(), 0, 100 * level), 0);
    QCOMPARE(history.held_bytes(), 3 * level);
    // The newest level now holds a large block alone: the older levels give way, the newest stays.
    QCOMPARE(history.push(state(), 0, 100 * level), 0);
    // Four levels are held before this call. The fourth is now charged 1000 more, far over the
    // limit of 100, and dropping the three older ones is not enough, so it goes as well. That
    // makes four dropped, and only the new level remains.
    QCOMPARE(history.push(state(), 1000 * level, 100 * level), 4);
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(history.held_bytes(), level); // what the dropped level held alone went with it
    // Undo and redo hand the levels over and back.
    QVERIFY(history.undo(state(), 0));
    QCOMPARE(history.size(), std::size_t(0));
    QCOMPARE(history.redo_size(), std::size_t(1));
    QVERIFY(!history.undo(state(), 0));
    QVERIFY(history.redo(state(), 0));
    QCOMPARE(history.size(), std::size_t(1));
    QVERIFY(!history.redo(state(), 0));
}

// The group is matched by its trimmed text across the whole workset, not just the visible rows.
// The filter shows only E, yet the prompt speaks of 2 rows, because " Films " on D VOD belongs to
// the same group here.
void CleanupTest::rename_group() {
    window->group_box->setCurrentText(QStringLiteral("Films"));
    QCOMPARE(window->proxy->rowCount(), 1); // E; " Films " is another group in the box
    window->set_active_proxy_row(0);
    // The editor's hidden field is never the new name: cancel, blank and unchanged change nothing.
    window->group_edit->setText(QStringLiteral("ok"));
    const std::size_t levels = window->undo.size();
    // The answers are used up in order, one per call. Cancelling ends silently, a blank name opens
    // a box, and " Films " trims to the present name, so nothing changes and D VOD even keeps its
    // spaces.
    dialogs->text_answers << std::nullopt << QStringLiteral("   ") << QStringLiteral(" Films ");
    window->rename_selected_group();
    window->rename_selected_group();
    window->rename_selected_group();
    QCOMPARE(window->undo.size(), levels);
    QCOMPARE(QString::fromStdString(window->model->channels()[3]->text("group")), QStringLiteral(" Films "));
    QCOMPARE(QString::fromStdString(window->model->channels()[4]->text("group")), QStringLiteral("Films"));
    QCOMPARE(box_titles(), QStringList{"No Group Name"});
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("Enter a group name."));
    QCOMPARE(dialogs->text_prompts.size(), 3);
    QCOMPARE(dialogs->text_prompts[0].title, QStringLiteral("Rename Group"));
    QCOMPARE(dialogs->text_prompts[0].label, QStringLiteral("New name for the group Films (2 rows):"));
    QCOMPARE(dialogs->text_prompts[0].text, QStringLiteral("Films"));

    dialogs->text_answers << QStringLiteral("  Cinema ");
    window->rename_selected_group();
    QCOMPARE(QString::fromStdString(window->model->channels()[3]->text("group")), QStringLiteral("Cinema"));
    QCOMPARE(QString::fromStdString(window->model->channels()[4]->text("group")), QStringLiteral("Cinema"));
    // No row is left in the group the filter was set to, so the filter must return to "All";
    // otherwise the grid would be empty.
    QCOMPARE(window->group_box->currentText(), QStringLiteral("All"));
    // Two records changed, but the rename is one command and adds one level.
    QCOMPARE(window->undo.size(), levels + 1);

    window->set_active_proxy_row(window->proxy->rowCount() - 1); // I, no group
    window->rename_selected_group();
    QCOMPARE(box_titles(), (QStringList{"No Group Name", "No Group"}));
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("The selected row has no group value."));
    // Three prompts from the first calls and one from the successful rename. The row without a
    // group is refused before it is asked for a new name, so the count stays at four.
    QCOMPARE(dialogs->text_prompts.size(), 4);
}

#endif

// A recipe replayed on the workset: one undo step, the summary in the log and a box; a recipe
// that cannot be read changes nothing and says where it is wrong.
void CleanupTest::apply_a_recipe() {
    use_workset();
    const QString recipe =
        write(QStringLiteral("night.recipe.json"),
              "{\"rules\": [{\"match\": {\"group\": \"news\"}, \"action\": {\"set_group\": \"World\"}},"
              " {\"match\": {\"name\": \"H\", \"group\": \"Misc\"}, \"action\": \"remove\"},"
              " {\"match\": {\"tvg-id\": \"nobody\"}, \"action\": \"remove\"}]}");
    dialogs->file_answers << recipe;
    window->apply_recipe_file();
    // The group rule ignores case and changes A, B and "a", the second rule removes H, and the
    // third matches nothing. That is 2 rules on 3 + 1 = 4 rows, with 9 of 10 records left. "a"
    // stays at index 6 because H stood after it.
    QCOMPARE(window->model->channels().size(), std::size_t(9));
    QCOMPARE(window->model->channels()[0]->text("group"), std::string("World"));
    QCOMPARE(window->model->channels()[6]->text("group"), std::string("World")); // "news" too
    const QString summary =
        QStringLiteral("Recipe night.recipe.json: 2 rules applied to 4 rows; 1 rules matched nothing.");
    QVERIFY2(log_text().contains(summary), qPrintable(log_text()));
    QCOMPARE(dialogs->boxes.back().title, QStringLiteral("Recipe Applied"));
    // A single step back must undo both the changed groups and the removal.
    window->restore_previous_workset();
    QCOMPARE(window->model->channels().size(), std::size_t(10));
    QCOMPARE(window->model->channels()[0]->text("group"), std::string("News"));

    // The position in the message is that of the unquoted word: on the second line two spaces, the
    // brace, the quoted key, the colon and a space take up 13 columns, so it starts at column 14.
    const QString broken =
        write(QStringLiteral("broken.recipe.json"), "{\"rules\": [\n  {\"action\": remove}\n]}");
    dialogs->file_answers << broken;
    window->apply_recipe_file();
    QCOMPARE(window->model->channels().size(), std::size_t(10));
    QCOMPARE(dialogs->boxes.back().title, QStringLiteral("Recipe Not Read"));
    QVERIFY2(dialogs->boxes.back().text.contains(QStringLiteral("line 2, column 14")),
             qPrintable(dialogs->boxes.back().text));
}

// The test class has `Q_OBJECT` inside a .cpp file, so the code moc generates for it is included
// below, after the class is complete. Without it the meta-object through which Qt Test finds the
// private slots would be undefined.
QUELDRAX_GUI_TEST_MAIN(CleanupTest)
#include "tst_cleanup.moc"
