// Recipes in the window: edits recorded into a recipe file as they are made and taken out again
// by undo, a source bound to its recipe and each fresh read of it (never a session), the
// comparison with the previous download and its views, a shrunken download asked about, find
// and replace and numbering; and the dialogs' own logic.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "window_test_base.h"

#include "gui_test_main.h"

#include "grid/channel_table_model.h"
#include "window/curation_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace queldrax;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

QByteArray playlist(const QStringList& rows) {
    // "Name|Group|link" for each row.
    QByteArray text = "#EXTM3U\n";
    for (const QString& row : rows) {
        const QStringList parts = row.split('|');
        text += "#EXTINF:-1 group-title=\"" + parts[1].toUtf8() + "\"," + parts[0].toUtf8() + "\n" +
                parts[2].toUtf8() + "\n";
    }
    return text;
}

Recipe recipe_at(const QString& path) {
    const RecipeRead read = read_recipe_file(path);
    if (!read.ok())
        qWarning("%s", qPrintable(read.error));
    return read.recipe;
}

QStringList actions_of(const QString& path) {
    QStringList out;
    for (const RecipeRule& rule : recipe_at(path).rules)
        out << matcher_text(rule) + " => " + action_text(rule);
    return out;
}

} // namespace

class RecipeWindowTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { open_window(); }
    void cleanup() { close_window(); }
    void edits_recorded_and_undone();
    void a_bound_source_replays_its_recipe();
    void a_shrunken_download_is_asked_about();
    void a_large_source_is_curated_off_the_window_thread();
    void find_and_replace_and_numbers();
    void find_replace_dialog_counts_as_it_goes();
    void number_and_recipe_dialogs();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

void RecipeWindowTest::edits_recorded_and_undone() {
    use_records(R"([
        {"name": "CNN", "group": "News", "url": "http://h/1", "m3u_attributes": {"tvg-id": "cnn.us"}},
        {"name": "Shop", "group": "Shopping", "url": "http://h/2"},
        {"name": "Twin", "group": "Misc", "url": "http://h/3"},
        {"name": "Twin", "group": "Misc", "url": "http://h/3"},
        {"name": "BBC", "group": "UK", "url": "http://h/5", "status": "Dead", "verify_detail": "HTTP 404"}
    ])");
    const QString file = dir.filePath("night.recipe.json");
    dialogs->file_answers << file;
    window->record_recipe_action->trigger();
    QVERIFY(window->record_recipe_action->isChecked());
    QVERIFY(QFileInfo::exists(file)); // there from the start
    QVERIFY(QFileInfo(file).size() > 0);

    // A row the user chose, by its most stable key; a rule-decided removal as its kind; a
    // renamed group as one rule of the group.
    window->set_active_proxy_row(1);
    QCOMPARE(window->current_channel()->text("name"), std::string("Shop"));
    window->remove_current_row();
    window->remove_duplicates();
    window->remove_dead_rows();
    window->set_active_proxy_row(0);
    dialogs->text_answers << QString("World News");
    window->rename_selected_group();
    QCOMPARE(
        actions_of(file),
        (QStringList{"name shop, group shopping => remove", "the whole list => remove duplicates",
                     "the whole list => remove dead after checking", "group news => set group: World News"}));
    // Quick Edit of the current row: each changed field, keyed by its unique tvg-id.
    window->load_selected_into_editor();
    window->name_edit->setText("CNN International");
    window->apply_selected_edit();
    QCOMPARE(actions_of(file).last(), QString("tvg-id cnn.us => set name: CNN International"));

    // Undo takes the step's rules out of the file; redo puts them back.
    window->restore_previous_workset();
    QCOMPARE(actions_of(file).size(), 4);
    QCOMPARE(window->model->channels()[0]->text("name"), std::string("CNN"));
    window->redo_workset_change();
    QCOMPARE(actions_of(file).size(), 5);

    // Replayed on the list as it came, the recipe gives the curated list.
    const ChannelList curated = window->model->channels();
    const RecipeOutcome replayed = apply_recipe(recipe_at(file), records_from(R"([
        {"name": "CNN", "group": "News", "url": "http://h/1", "m3u_attributes": {"tvg-id": "cnn.us"}},
        {"name": "Shop", "group": "Shopping", "url": "http://h/2"},
        {"name": "Twin", "group": "Misc", "url": "http://h/3"},
        {"name": "Twin", "group": "Misc", "url": "http://h/3"},
        {"name": "BBC", "group": "UK", "url": "http://h/5", "status": "Dead", "verify_detail": "HTTP 404"}
    ])"),
                                                RecipeStage::AfterRead);
    QCOMPARE(names_of(replayed.rows), names_of(curated));

    // Loading another source stops recording, with a log line.
    const QString other = write("other.m3u", playlist({"A|G|http://o/1"}));
    window->load_path(other);
    QVERIFY(!window->record_recipe_action->isChecked());
    QVERIFY(log_text().contains("another source was loaded"));
    window->remove_current_row();
    QCOMPARE(actions_of(file).size(), 5);
}

void RecipeWindowTest::a_bound_source_replays_its_recipe() {
    const QString source = dir.filePath("provider.m3u");
    write("provider.m3u", playlist({"CNN|News|http://p/1", "Shop|Shopping|http://p/2", "BBC|UK|http://p/3",
                                    "Old|UK|http://p/4"}));
    const QString recipe = write("provider.recipe.json", R"({"recipe": 1, "rules": [
        {"match": {"group": "shopping"}, "action": "remove"},
        {"match": {"name": "bbc", "group": "uk"}, "action": {"set_name": "BBC One"}}
    ]})");
    window->load_path(source);
    QCOMPARE(window->model->channels().size(), std::size_t(4)); // not bound yet: as it came
    dialogs->file_answers << recipe;
    window->bind_recipe_to_source();
    QVERIFY2(box_titles().contains("Recipe Bound"), qPrintable(box_titles().join(",")));

    // Tomorrow's download: a new channel, one gone, a link changed.
    write("provider.m3u", playlist({"CNN|News|http://p/11", "Shop|Shopping|http://p/2", "BBC|UK|http://p/3",
                                    "New|UK|http://p/5"}));
    dialogs->boxes.clear();
    window->load_path(source);
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN", "BBC One", "New"}));
    QVERIFY2(log_text().contains("Since the last download: 1 channels added, 1 removed, 1 changed."),
             qPrintable(log_text()));
    QVERIFY2(log_text().contains("Recipe provider.recipe.json: 2 rules applied to 2 rows; 1 new channels no "
                                 "rule covers."),
             qPrintable(log_text()));
    QCOMPARE(box_titles(), QStringList{"Recipe Applied"});
    // The list of changes is kept beside the download, owner-only.
    const QString changes = window->recipe_holder.changes_path(source);
    QVERIFY2(log_text().contains(changes), qPrintable(log_text()));
    QFile listed(changes);
    QVERIFY(listed.open(QIODevice::ReadOnly));
    QCOMPARE(listed.readAll(), QByteArray("change\tkey\tname\tlink\n"
                                          "changed\tname:cnn\tCNN\thttp://p/11\n"
                                          "added\tname:new\tNew\thttp://p/5\n"
                                          "removed\tname:old\tOld\thttp://p/4\n"));
    QCOMPARE(listed.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // One undo step brings back the workset before the load, not the download without the recipe.
    window->restore_previous_workset();
    QCOMPARE(window->model->channels().size(), std::size_t(4));
    window->redo_workset_change();

    // The views of what changed.
    window->show_added_since_last_download();
    QCOMPARE(names_of(window->model->checked_channels()), QStringList{"New"});
    window->show_changed_since_last_download();
    QCOMPARE(names_of(window->model->checked_channels()), QStringList{"CNN"});

    // A session holds the result already: nothing is applied again.
    const QString session = dir.filePath("evening.session.json");
    dialogs->file_answers << session;
    window->save_session();
    dialogs->boxes.clear();
    window->load_session_path(session);
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN", "BBC One", "New"}));
    QVERIFY(!box_titles().contains("Recipe Applied"));
}

void RecipeWindowTest::a_shrunken_download_is_asked_about() {
    const QString source = dir.filePath("big.m3u");
    QStringList rows;
    for (int i = 0; i < 10; ++i)
        rows << QString("Channel %1|G|http://p/%1").arg(i);
    write("big.m3u", playlist(rows));
    const QString recipe = write("big.recipe.json", R"({"rules": []})");
    window->load_path(source);
    dialogs->file_answers << recipe;
    window->bind_recipe_to_source();
    // The provider answers with one row: the window asks, and No keeps the workset.
    write("big.m3u", playlist({"Channel 0|G|http://p/0"}));
    dialogs->question_answers << QMessageBox::No;
    window->load_path(source);
    QCOMPARE(window->model->channels().size(), std::size_t(10));
    QCOMPARE(dialogs->boxes.last().text,
             QString("The new download has 1 rows; the last had 10. Use it anyway?"));
    QVERIFY(log_text().contains("Kept the workset"));
    // Yes takes it.
    dialogs->question_answers << QMessageBox::Yes;
    window->load_path(source);
    QCOMPARE(window->model->channels().size(), std::size_t(1));
}

void RecipeWindowTest::a_large_source_is_curated_off_the_window_thread() {
    QStringList rows;
    for (int i = 0; i < 12000; ++i)
        rows << QString("Channel %1|%2|http://p/%1").arg(i).arg(i % 3 ? "Keep" : "Drop");
    const QString source = write("large.m3u", playlist(rows));
    const QString recipe = write("large.recipe.json", R"({"rules": [
        {"match": {"group": "drop"}, "action": "remove"},
        {"match": {"pattern": {"field": "name", "regex": "^Channel "}},
         "action": {"replace": {"field": "name", "regex": "^Channel ", "replacement": "Ch "}}}
    ]})");
    window->load_path(source);
    dialogs->file_answers << recipe;
    window->bind_recipe_to_source();
    rows.removeAt(1);
    write("large.m3u", playlist(rows));
    window->load_path(source);
    QCOMPARE(window->model->channels().size(), std::size_t(7999));
    QCOMPARE(window->model->channels().front()->text("name"), std::string("Ch 2"));
    QVERIFY2(log_text().contains("Since the last download: 0 channels added, 1 removed, 0 changed."),
             qPrintable(log_text()));
    // Applied by hand to a large workset, the recipe runs off the window's thread as well.
    window->restore_previous_workset();
    QCOMPARE(window->model->channels().size(), std::size_t(12000));
    // A find and replace over them runs off the window's thread too.
    FindReplaceChoice shorter;
    shorter.replace = {"name", "Channel ", false, true, "C "};
    dialogs->find_replace_answers << shorter;
    window->find_and_replace();
    QCOMPARE(window->model->channels().front()->text("name"), std::string("C 0"));
    QCOMPARE(window->model->channels().back()->text("name"), std::string("C 11999"));
    dialogs->file_answers << recipe;
    window->apply_recipe_file();
    QCOMPARE(window->model->channels().size(), std::size_t(8000));
    QVERIFY(!window->loading_busy);
}

void RecipeWindowTest::find_and_replace_and_numbers() {
    use_records(R"([
        {"name": "US: CNN HD", "group": "News", "url": "http://h/1"},
        {"name": "UK: BBC FHD", "group": "UK", "url": "http://h/2"},
        {"name": "Plain", "group": "UK", "url": "http://h/3"}
    ])");
    const QString file = dir.filePath("edits.recipe.json");
    dialogs->file_answers << file;
    window->record_recipe_action->trigger();
    FindReplaceChoice choice;
    choice.replace = {"name", "^(\\w+): (.*)$", true, false, "\\2 [\\1]"};
    dialogs->find_replace_answers << choice;
    window->find_and_replace();
    QCOMPARE(dialogs->find_replace_requests.size(), 1);
    QCOMPARE(dialogs->find_replace_requests[0].all->size(), std::size_t(3));
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN HD [US]", "BBC FHD [UK]", "Plain"}));
    QCOMPARE(actions_of(file),
             QStringList{"name matches (?i)^(\\w+): (.*)$ => in name replace (?i)^(\\w+): (.*)$ by "
                         "\\2 [\\1]"});
    // A bad pattern changes nothing and says why.
    choice.replace.find = "(unclosed";
    dialogs->find_replace_answers << choice;
    window->find_and_replace();
    QCOMPARE(dialogs->boxes.last().kind, QString("warning"));
    QVERIFY(dialogs->boxes.last().text.startsWith("Nothing was changed:"));
    // Numbers per group, in workset order; one undo step; one rule.
    dialogs->number_answers << NumberChoice{5, true, EditScope::All};
    window->number_channels();
    QStringList numbers;
    for (const ChannelPtr& record : window->model->channels())
        numbers << to_qstring(entry_attribute(*record, "tvg-chno"));
    QCOMPARE(numbers, (QStringList{"5", "5", "6"}));
    QCOMPARE(actions_of(file).last(), QString("every row => number channels from 5 in each group"));
    window->restore_previous_workset();
    QCOMPARE(entry_attribute(*window->model->channels()[0], "tvg-chno"), std::string());
    QCOMPARE(actions_of(file).size(), 1);
    // A narrower scope names its rows.
    window->model->set_checked(window->model->channels()[2].get(), true);
    dialogs->number_answers << NumberChoice{100, false, EditScope::Checked};
    window->number_channels();
    QCOMPARE(entry_attribute(*window->model->channels()[2], "tvg-chno"), std::string("100"));
    QCOMPARE(actions_of(file).last(), QString("name plain, group uk => set tvg-chno: 100"));
}

void RecipeWindowTest::find_replace_dialog_counts_as_it_goes() {
    auto all = std::make_shared<ChannelList>();
    for (int i = 0; i < 25000; ++i) {
        auto record = std::make_shared<Channel>();
        record->set_text("name", (i % 2 ? "US: Channel " : "Channel ") + std::to_string(i));
        all->push_back(record);
    }
    auto few = std::make_shared<const ChannelList>(all->begin(), all->begin() + 10);
    FindReplaceDialog dialog({few, few, all});
    auto* find = dialog.findChild<QLineEdit*>("find_edit");
    auto* scope = dialog.findChild<QComboBox*>("scope_box");
    auto* preset = dialog.findChild<QComboBox*>("preset_box");
    auto* replace = dialog.findChild<QPushButton*>("replace_button");
    QVERIFY(find && scope && preset && replace);
    // Over 25,000 rows the count is made off this thread and arrives.
    find->setText("US: ");
    QTRY_VERIFY(dialog.counted());
    QCOMPARE(dialog.count_text(), QString("12,500 rows change."));
    QVERIFY(replace->isEnabled());
    QCOMPARE(dialog.findChild<QTreeWidget*>("preview")->topLevelItemCount(), FindReplaceDialog::PREVIEW_ROWS);
    // A preset fills the pattern; a narrower scope counts its own rows.
    preset->setCurrentIndex(1);
    Q_EMIT preset->activated(1);
    scope->setCurrentIndex(0);
    QTRY_VERIFY(dialog.counted());
    QCOMPARE(dialog.count_text(), QString("5 rows change."));
    QVERIFY(dialog.choice().replace.pattern);
    QCOMPARE(dialog.choice().scope, EditScope::Visible);
    // A bad pattern is told at once and nothing can be replaced.
    dialog.findChild<QCheckBox*>("pattern_box")->setChecked(true);
    find->setText("(US");
    QVERIFY(dialog.count_text().startsWith("The pattern does not compile:"));
    QVERIFY(!replace->isEnabled());
}

void RecipeWindowTest::number_and_recipe_dialogs() {
    NumberChannelsDialog numbers({3, 2, 10});
    numbers.findChild<QSpinBox*>("start_box")->setValue(7);
    numbers.findChild<QCheckBox*>("per_group_box")->setChecked(true);
    QCOMPARE(numbers.choice().start, 7);
    QVERIFY(numbers.choice().per_group);
    QCOMPARE(numbers.choice().scope, EditScope::All);

    const RecipeRead read = parse_recipe(R"({"rules": [
        {"match": {"group": "a"}, "action": "remove"},
        {"match": {"tvg-id": "x"}, "action": {"set_name": "X"}},
        {"action": "remove_duplicates"}
    ]})");
    QVERIFY(read.ok());
    RecipeEditorDialog editor({"r.recipe.json", read.recipe, {std::size_t(4), std::size_t(0), std::nullopt}});
    auto* table = editor.findChild<QTableWidget*>("recipe_table");
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 2)->text(), QString("4"));
    QCOMPARE(table->item(2, 2)->text(), QString("\u2014"));
    table->selectRow(2);
    editor.move_selected(-1);
    table->selectRow(0);
    editor.delete_selected();
    const Recipe edited = editor.recipe();
    QCOMPARE(edited.rules.size(), std::size_t(2));
    QCOMPARE(edited.rules[0].action.kind, RecipeAction::Kind::RemoveDuplicates);
    QCOMPARE(edited.rules[1].action.kind, RecipeAction::Kind::SetName);
    QCOMPARE(table->item(1, 2)->text(), QString("0"));
}

#endif

QUELDRAX_GUI_TEST_MAIN(RecipeWindowTest)
#include "tst_recipe_window.moc"
