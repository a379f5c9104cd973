// The command surfaces: the menu bar, the shortcuts, the grid's context menu and the Repair tab,
// and the one-click fix they all offer.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "test_records.h"
#include "window/command_registry.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <set>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

// Looks only at the menu's direct entries and returns the first submenu whose title matches
// exactly, including any ellipsis. Plain actions and separators have no menu of their own and are
// skipped. The menu argument must not be null, because it is dereferenced at once; menu_at guards
// this in its loop condition.
QMenu* submenu(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// Resolves a path of titles joined by " > ", the same form the data rows of menu_tree use as tags.
// "Tools > Selected Scope > Group" splits into three titles: the first is sought in the menu bar,
// the other two through submenu. The result is null as soon as one title is not found, so a caller
// has to check it before use or rely on the path being present.
QMenu* menu_at(MainWindow& window, const QString& path) {
    const QStringList titles = path.split(" > ");
    QMenu* menu = nullptr;
    for (QAction* action : window.menuBar()->actions())
        if (action->text() == titles.first())
            menu = action->menu();
    // The null test comes before the size test, so a missing title ends the walk and leaves menu
    // null instead of passing a null pointer to submenu. A path with one title skips the loop and
    // yields the top-level menu.
    for (qsizetype i = 1; menu && i < titles.size(); ++i)
        menu = submenu(menu, titles[i]);
    return menu;
}

// "Text|Shortcut|object name" for an action, "---" for a separator.
QStringList entries_of(const QMenu* menu) {
    // An action without a shortcut or object name leaves that part empty but keeps both bars, so
    // "Load Folder" gives "Load Folder||load_folder_action" and an unnamed entry such as "Recent"
    // gives "Recent||". Portable text keeps the key names independent of the platform and the
    // language, which lets one table serve everywhere.
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            entries << "---";
        else
            entries << action->text() + "|" + action->shortcut().toString(QKeySequence::PortableText) + "|" +
                           action->objectName();
    }
    return entries;
}

// The lighter form of entries_of, for places where the order and wording of the entries matter but
// their shortcuts and object names do not. Separators appear as "---" here too, so a moved or lost
// separator fails the comparison.
QStringList texts_of(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QString("---") : action->text());
    return texts;
}

} // namespace

// Qt Test calls the private slots as tests. The window, the recording dialogs and the record
// helpers come from the base class, and each test reaches straight into the window's members, so
// renaming one of those members breaks this class at compile time.
class CommandsTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    void use_workset(const char* json) { use_records(json); }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function, and around each data row of a
    // data-driven one. Every menu_tree and repair_sections row therefore starts with a newly
    // opened window, and no undo step, filter or recorded dialog box has to be reset by hand.
    void init() { open_window(); }
    void cleanup() { close_window(); }

    // A slot whose name ends in "_data" is not a test. Qt Test calls it to fill the table for the
    // slot with the same name, so the two names must change together.
    void menu_tree_data();
    void menu_tree();
    void menu_bar_shape();
    void registry_is_sound();
    void actions_run_their_commands();
    void line_edits_keep_space_and_copy();
    void context_menu();
    void repair_sections_data();
    void repair_sections();
    void repair_launcher();
    void one_click_fix();
    void one_click_fix_on_a_clean_list();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

void CommandsTest::menu_tree_data() {
    // The tag of each row doubles as the menu path handed to menu_at, so it has to match the
    // visible titles exactly. The column holds the whole menu in display order; adding, moving or
    // renaming an entry means editing the row of that menu, and of the second menu where the
    // action is shared.
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File > Sources") << QStringList{
        "Load File|Ctrl+O|load_action",
        "Load Folder||load_folder_action",
        "Load Playlist Link\u2026|Ctrl+L|load_link_action",
        "Stop Download||stop_download_action",
        "Log In to Provider\u2026||load_provider_action",
        "Merge File||merge_action",
        "Merge Folder||merge_folder_action",
        "Load Session||load_session_action",
        "---",
        "Recent||",
    };
    QTest::newRow("File > Sessions") << QStringList{
        "Save Session|Ctrl+S|save_session_action",
        "Save Checked Session||save_checked_session_action",
        "Save Working Session||save_working_session_action",
        "Save Visible Session||save_visible_session_action",
        "Restore Previous Workset|Ctrl+Z|restore_workset_action",
        "Redo Workset Change|Ctrl+Shift+Z|redo_workset_action",
        "Restore Last Workset|Ctrl+Shift+R|restore_last_workset_action",
    };
    // Object names do not always follow the visible text: "Export Visible M3U" is
    // export_m3u_action here, and "Selected Group To Checked" is apply_selected_group_action
    // further down. Take the name from the action itself when adding a line instead of deriving it
    // from the text.
    QTest::newRow("File > Exports") << QStringList{
        "Export Visible||export_visible_action",
        "Export Visible Folder||export_visible_folder_action",
        "Export Checked||export_checked_action",
        "Export Checked Folder||export_checked_folder_action",
        "Export Checked M3U||export_checked_m3u_action",
        "Export Visible M3U||export_m3u_action",
        "Ready Export M3U||export_ready_action",
        "Ready Export Folder||export_ready_folder_action",
    };
    QTest::newRow("File > Reports And Packages") << QStringList{
        "Checked Report||export_checked_report_action",
        "Checked Package||export_checked_package_action",
        "Domain Report||export_domain_report_action",
        "Source Quality Report||export_source_quality_report_action",
        "Focus Snapshot||export_focus_snapshot_action",
        "Cleanup Snapshot Package||export_cleanup_snapshot_package_action",
        "Audit Current View||export_current_view_audit_action",
        "Package Current View||export_current_view_package_action",
        "Quarantine Then Package||export_quarantine_then_package_action",
        "Ready Report||export_ready_report_action",
        "Ready Package||export_ready_package_action",
        "History Report\u2026||history_report_action",
    };
    QTest::newRow("Verify > Targets") << QStringList{
        "Verify Visible|F5|verify_visible_action",
        "Verify Checked||verify_checked_action",
    };
    QTest::newRow("Player > Links") << QStringList{
        "Open URL||open_url_action",
        "Copy URL|Ctrl+C|copy_url_action",
        "Preview||preview_action",
    };
    QTest::newRow("Player > Playback") << QStringList{
        "Play Selected|Ctrl+P|play_action",
        "Stop Player|Esc|stop_action",
    };
    // "Restore Previous Workset" appears here with the same shortcut and object name as under File
    // > Sessions. The row alone cannot tell one shared action from two equal ones; menu_bar_shape
    // compares the pointers for that.
    QTest::newRow("Tools > Cleanup") << QStringList{
        "One Click Fix||one_click_fix_action",
        "Remove Checked||remove_checked_action",
        "Remove Current Row|Del|remove_current_row_action",
        "Remove Dead||remove_dead_action",
        "Remove Bad URL||remove_bad_url_action",
        "Quarantine Bad URL||quarantine_bad_url_action",
        "Keep Checked Only||keep_checked_action",
        "Keep Visible Only||keep_visible_action",
        "Keep Duplicates Only||keep_duplicates_action",
        "Restore Previous Workset|Ctrl+Z|restore_workset_action",
    };
    QTest::newRow("Tools > Review") << QStringList{
        "Review Bad URL||review_bad_url_action",
        "Show Bad URL||show_bad_url_action",
        "Show Working||show_working_action",
        "Show Dead||show_dead_action",
        "Show Unverified||show_unverified_action",
        "Show Dup URLs||show_duplicate_urls_action",
        "Show Dup Names||show_duplicate_names_action",
        "Review Duplicates||review_duplicates_action",
        "Export Duplicates||export_duplicates_action",
        "---",
        "DRM Streams||show_drm_streams_action",
        "Quality Below Name||show_quality_below_name_action",
        "Black Picture||show_black_pictures_action",
        "Same Picture as Other Channels||show_same_pictures_action",
    };
    // The two columns are read left to right, line by line: "Show Live", "Show VOD", "Show
    // Series", then a separator. The same three schemes recur in the keep, report and package
    // blocks, each block closed off by a "---".
    QTest::newRow("Tools > Schemes And Types") << QStringList{
        "Show Live||show_live_action",           "Show VOD||show_vod_action",
        "Show Series||show_series_action",       "---",
        "Show HTTP||show_http_action",           "Show HTTPS||show_https_action",
        "Show Xtream||show_xtream_action",       "---",
        "Keep HTTP||keep_http_action",           "Keep HTTPS||keep_https_action",
        "Keep Xtream||keep_xtream_action",       "---",
        "HTTP Report||http_report_action",       "HTTPS Report||https_report_action",
        "Xtream Report||xtream_report_action",   "---",
        "HTTP Package||http_package_action",     "HTTPS Package||https_package_action",
        "Xtream Package||xtream_package_action", "---",
        "Expand Series||expand_series_action",
    };
    QTest::newRow("Tools > Verification") << QStringList{
        "Check Working||check_working_action",
        "Check Live||check_live_action",
        "Check VOD||check_vod_action",
        "Check Series||check_series_action",
        "Check Bad URL||check_bad_url_action",
        "Mark Checked Dead||mark_checked_dead_action",
        "Mark Checked Unverified||mark_checked_unverified_action",
        "Mark Checked Bad URL||mark_checked_bad_url_action",
        "Toggle Check|Space|toggle_check_action",
        "Invert Checks||invert_checks_action",
    };
    // Besides its own entries this menu repeats commands from File > Reports And Packages and the
    // three session commands from File > Sessions. A change of text or name to one of them has to
    // be made in both rows, as the action is the same object.
    QTest::newRow("Tools > Reports And Packages") << QStringList{
        "Domain Report||export_domain_report_action",
        "Source Quality Report||export_source_quality_report_action",
        "Focus Snapshot||export_focus_snapshot_action",
        "Cleanup Snapshot Package||export_cleanup_snapshot_package_action",
        "Audit Current View||export_current_view_audit_action",
        "Package Current View||export_current_view_package_action",
        "Quarantine Then Package||export_quarantine_then_package_action",
        "Export Bad URL||export_bad_url_action",
        "Save Checked Session||save_checked_session_action",
        "Save Working Session||save_working_session_action",
        "Save Visible Session||save_visible_session_action",
        "History Report\u2026||history_report_action",
        "Clear Filters||clear_filters_action",
    };
    // The separators count as entries in the comparison, so the blocks for languages, names,
    // groups, restoring and packages are fixed along with their order. The Translation section of
    // the Repair tab lists the same 26 commands in the same order, but without the separators.
    QTest::newRow("Tools > Translation") << QStringList{
        "Set Translate Target||set_translation_target_action",
        "Translate English||translate_english_action",
        "Translate Spanish||translate_spanish_action",
        "Translate German||translate_german_action",
        "Translate French||translate_french_action",
        "---",
        "Translate Sel Name||translate_selected_name_action",
        "Translate Checked Names||translate_checked_names_action",
        "Translate Visible Names||translate_visible_names_action",
        "Translate All Names||translate_all_names_action",
        "---",
        "Translate Sel Group||translate_selected_group_action",
        "Translate Checked Groups||translate_checked_groups_action",
        "Translate Visible Groups||translate_visible_groups_action",
        "Translate All Groups||translate_all_groups_action",
        "---",
        "Show Translated||show_translated_action",
        "Restore Sel Name||restore_selected_name_action",
        "Restore Checked Names||restore_checked_names_action",
        "Restore Sel Group||restore_selected_group_action",
        "Restore Checked Groups||restore_checked_groups_action",
        "Restore All Translations||restore_all_translations_action",
        "Translation Report||export_translation_report_action",
        "---",
        "Translate Visible Names + Package||translate_visible_names_package_action",
        "Translate Visible Groups + Package||translate_visible_groups_package_action",
        "Translate Visible All + Package||translate_visible_all_package_action",
        "Translate Checked Names + Package||translate_checked_names_package_action",
        "Translate Checked Groups + Package||translate_checked_groups_package_action",
        "Translate Checked All + Package||translate_checked_all_package_action",
    };
    QTest::newRow("Tools > Guide") << QStringList{
        "Load Guide File\u2026||load_guide_file_action",
        "Load Guide from Playlist Header||load_header_guide_action",
        "Load Guide from Provider||load_provider_guide_action",
        "Clear Guide||clear_guide_action",
        "---",
        "Show Rows Without Guide||show_rows_without_guide_action",
        "Show Rows With Guide||show_rows_with_guide_action",
        "Suggest Guide IDs||suggest_guide_ids_action",
        "---",
        "Export Guide for Visible Rows\u2026||export_visible_guide_action",
        "Export Guide for Checked Rows\u2026||export_checked_guide_action",
    };
    // The four Selected Scope rows have three titles in their tag, so menu_at goes down two
    // submenu levels for them.
    QTest::newRow("Tools > Selected Scope > Group") << QStringList{
        "Selected Group To Checked||apply_selected_group_action",
        "Move Checked To Editor Group||move_checked_to_editor_group_action",
        "Check Selected Group||check_selected_group_action",
        "Keep Selected Group||keep_selected_group_action",
        "Rename Selected Group||rename_selected_group_action",
        "Export Selected Group||export_selected_group_action",
        "Selected Group M3U||export_selected_group_m3u_action",
        "Selected Group Package||export_selected_group_package_action",
    };
    QTest::newRow("Tools > Selected Scope > Domain") << QStringList{
        "Check Selected Domain||check_selected_domain_action",
        "Keep Selected Domain||keep_selected_domain_action",
        "Export Selected Domain||export_selected_domain_action",
        "Selected Domain M3U||export_selected_domain_m3u_action",
        "Selected Domain Package||export_selected_domain_package_action",
        "Show Selected Domain||show_selected_domain_action",
        "Review Selected Domain||review_selected_domain_action",
        "Mark Selected Domain Working||mark_selected_domain_working_action",
        "Mark Selected Domain Dead||mark_selected_domain_dead_action",
        "Mark Selected Domain Bad URL||mark_selected_domain_bad_url_action",
    };
    QTest::newRow("Tools > Selected Scope > Name") << QStringList{
        "Check Selected Name||check_selected_name_action",
        "Keep Selected Name||keep_selected_name_action",
        "Export Selected Name||export_selected_name_action",
        "Selected Name M3U||export_selected_name_m3u_action",
        "Selected Name Package||export_selected_name_package_action",
        "Show Selected Name||show_selected_name_action",
        "Review Selected Name||review_selected_name_action",
        "Review Group + Name||review_selected_group_name_action",
        "Mark Selected Name Working||mark_selected_name_working_action",
        "Mark Selected Name Dead||mark_selected_name_dead_action",
        "Mark Selected Name Bad URL||mark_selected_name_bad_url_action",
    };
    QTest::newRow("Tools > Selected Scope > Extension") << QStringList{
        "Show Selected Ext||show_selected_extension_action",
        "Check Selected Ext||check_selected_extension_action",
        "Keep Selected Ext||keep_selected_extension_action",
        "Review Selected Ext||review_selected_extension_action",
        "Export Selected Ext||export_selected_extension_action",
        "Selected Ext Package||export_selected_extension_package_action",
        "Mark Selected Ext Working||mark_selected_extension_working_action",
        "Mark Selected Ext Dead||mark_selected_extension_dead_action",
        "Mark Selected Ext Bad URL||mark_selected_extension_bad_url_action",
    };
}

// Runs once per row of menu_tree_data. The null check has to come before entries_of, which
// dereferences the menu: QVERIFY returns from the function on failure, so a mistyped path is
// reported as a failed test and not as a crash.
void CommandsTest::menu_tree() {
    QFETCH(QStringList, entries);
    const QMenu* menu = menu_at(*window, QTest::currentDataTag());
    QVERIFY(menu);
    QCOMPARE(entries_of(menu), entries);
}

// Four menus of submenus (Verify also ends with the verification's own two entries), each
// action created once and shared where it stands twice, fourteen shortcuts and no icons or tips.
void CommandsTest::menu_bar_shape() {
    QStringList tops;
    for (QAction* action : window->menuBar()->actions())
        tops << action->text();
    // The extra parentheses around each braced list are needed by the macro: the preprocessor
    // splits macro arguments at commas, and braces do not protect them while parentheses do.
    QCOMPARE(tops, (QStringList{"File", "Verify", "Player", "Tools"}));
    QCOMPARE(texts_of(menu_at(*window, "File")),
             (QStringList{"Sources", "Sessions", "Exports", "Reports And Packages", "---", "Quit"}));
    QCOMPARE(window->quit_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    // This menu mixes submenus with plain entries, and the order here is the order the user sees.
    // "Targets" has its own menu_tree row, while the contents of "History", "Parallel Checks" and
    // "Check Depth" are checked below by text.
    QCOMPARE(texts_of(menu_at(*window, "Verify")),
             (QStringList{"Targets", "Verify Unverified", "Parallel Checks", "Check Depth", "History",
                          "Stop Verification"}));
    QCOMPARE(texts_of(menu_at(*window, "Verify > History")),
             (QStringList{"Record Check History", "History File\u2026",
                          "Keep links that worked in the last \u2026 days"}));
    QCOMPARE(texts_of(menu_at(*window, "Verify > History > Keep links that worked in the last \u2026 days")),
             (QStringList{"Off", "1", "2", "3", "7", "14", "30"}));
    QVERIFY(window->record_history_action->isChecked());
    // Counting as the menu above lists them, "Off" stands at index 0, so index 3 is the entry "3".
    // Inserting a choice in front of it would shift the index and make this line test another
    // entry.
    QVERIFY(window->keep_recent_actions[3]->isChecked()); // three days unless chosen
    QCOMPARE(texts_of(menu_at(*window, "Verify > Parallel Checks")),
             (QStringList{"1", "2", "4", "8", "16", "32"}));
    QCOMPARE(texts_of(menu_at(*window, "Verify > Check Depth")),
             (QStringList{"Link Answers", "Stream Plays"}));
    QCOMPARE(texts_of(menu_at(*window, "Player")), (QStringList{"Links", "Playback"}));
    QCOMPARE(texts_of(menu_at(*window, "Tools")),
             (QStringList{"Cleanup", "Edit", "Review", "Schemes And Types", "Verification",
                          "Reports And Packages", "Translation", "Guide", "Recipe", "Selected Scope"}));
    QCOMPARE(texts_of(menu_at(*window, "Tools > Recipe")),
             (QStringList{"Record Edits into Recipe", "Apply Recipe\u2026", "Bind Recipe to This Source",
                          "Edit Recipe\u2026", "---", "Compare With Previous Download\u2026",
                          "Show Added Since Last Download", "Show Changed Since Last Download"}));
    QCOMPARE(texts_of(menu_at(*window, "Tools > Edit")),
             (QStringList{"Find and Replace\u2026", "Number Channels\u2026"}));
    QCOMPARE(texts_of(menu_at(*window, "Tools > Selected Scope")),
             (QStringList{"Group", "Domain", "Name", "Extension"}));
    // The member that other code may use must point at the very menu shown in the bar, not at a
    // separate one with the same title.
    QCOMPARE(window->tools_menu, menu_at(*window, "Tools"));

    std::set<QString> names;
    int shortcuts = 0;
    // Direct children are enough because these actions are owned by the window, and it keeps out
    // the actions that Qt creates inside menus and other widgets. The suffix test in the loop then
    // drops the window's unnamed actions and those named in another way.
    const QList<QAction*> actions = window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QAction* action : actions) {
        if (!action->objectName().endsWith("_action"))
            continue;
        // A second insertion of the same name returns false and fails with that name as the
        // message. This is what catches a command that is built twice for two menus instead of
        // once and shared.
        QVERIFY2(names.insert(action->objectName()).second, qPrintable(action->objectName()));
        QVERIFY(action->icon().isNull());
        // QAction falls back to its text when no tool tip has been set, so equality shows that
        // none was given.
        QVERIFY(action->toolTip() == action->text());
        // Stop Download waits for a download.
        QCOMPARE(action->isEnabled(), action != window->stop_download_action);
        QVERIFY(!action->isCheckable());
        // Delete removes a row only from the grid; every other shortcut works in the whole window.
        QCOMPARE(action->shortcutContext(),
                 action == window->remove_current_row_action ? Qt::WidgetShortcut : Qt::WindowShortcut);
        shortcuts += action->shortcut().isEmpty() ? 0 : 1;
    }
    QCOMPARE(names.size(), std::size_t(176)); // the menus' 175 and "Restore Last Workset"
    // The count is of actions, not of menu entries. Ctrl+Z stands in two menu_tree rows but
    // belongs to one action, so those rows contribute twelve shortcuts: O, L, S, Z, Shift+Z,
    // Shift+R, C and P with Ctrl, and F5, Esc, Del and Space. Ctrl+H, checked next, is one more.
    QCOMPARE(shortcuts, 14);
    QCOMPARE(window->find_replace_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    QCOMPARE(window->restore_last_workset_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    // Open, Save and Copy are compared with Qt's standard keys, which are resolved for the running
    // platform. The plain strings used for the other shortcuts are literal key combinations.
    QCOMPARE(window->load_action->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(window->save_session_action->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(window->copy_url_action->shortcut(), QKeySequence(QKeySequence::Copy));
    // The search goes through the whole widget tree, so a tool bar nested inside another widget
    // would be found as well.
    QVERIFY(window->findChildren<QToolBar*>().isEmpty());

    // The shared actions are one object in both places.
    const auto action_in = [&](const QString& path, const QString& text) -> QAction* {
        // The path is dereferenced without a check, so it must name an existing menu. The lambda
        // hands back the action itself, and the comparisons that use it are of addresses: two
        // separate actions with equal text would fail.
        for (QAction* action : menu_at(*window, path)->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    QCOMPARE(action_in("File > Sessions", "Restore Previous Workset"), window->restore_workset_action);
    QCOMPARE(action_in("Tools > Cleanup", "Restore Previous Workset"), window->restore_workset_action);
    // The braced list holds character literals, so each pass converts one to a QString, which the
    // file's undefinition of QT_NO_CAST_FROM_ASCII allows. The same holds for the list below.
    for (const QString text : {"Save Checked Session", "Save Working Session", "Save Visible Session"})
        QCOMPARE(action_in("Tools > Reports And Packages", text), action_in("File > Sessions", text));
    for (const QString text :
         {"Domain Report", "Source Quality Report", "Focus Snapshot", "Cleanup Snapshot Package",
          "Audit Current View", "Package Current View", "Quarantine Then Package"})
        QCOMPARE(action_in("Tools > Reports And Packages", text),
                 action_in("File > Reports And Packages", text));
}

// Every command of the registry is reachable and told apart: a named action exists for each command
// a menu offers, a text means one command in each place, and no two entries of a place share an
// order (which would leave their order to chance).
void CommandsTest::registry_is_sound() {
    // Three sets carry the uniqueness rules across the whole walk: object names over the entire
    // registry, texts within one place, and order numbers within one place. The last set is also
    // fed by the submenus after the loop, so it has to outlive it.
    std::set<QString> names;
    std::set<std::pair<QString, QString>> texts_per_place;
    std::set<std::pair<QString, int>> orders;
    for (const queldrax::Command& command : queldrax::window_commands()) {
        const QString text = QString::fromUtf8(command.text);
        // A command without a function to run or without a place to stand would be dead weight in
        // the table. The text is passed as the failure message, since it identifies the entry even
        // where the command has no object name.
        QVERIFY2(command.run, command.text);
        QVERIFY2(!command.places.empty(), command.text);
        // A name is optional. A named command must have an action under that name directly below
        // the window; an unnamed one is checked only for its member pointer, if it has one, and
        // for its places.
        if (command.name) {
            QVERIFY2(QString::fromLatin1(command.name).endsWith("_action"), command.name);
            QVERIFY2(names.insert(QString::fromLatin1(command.name)).second, command.name);
            QAction* action =
                window->findChild<QAction*>(QString::fromLatin1(command.name), Qt::FindDirectChildrenOnly);
            QVERIFY2(action, command.name);
            // The member is a pointer to a field of the window, which this expression reads from
            // the live window. It has to hold the same action that the lookup by name found;
            // otherwise code using the field and code using the name would act on different
            // objects.
            if (command.member)
                QCOMPARE((*window).*command.member, action);
        } else if (command.member) {
            // With no name to look up, all that can be checked is that building the window filled
            // the field.
            QVERIFY2((*window).*command.member, command.text);
        }
        for (const queldrax::Placement& place : command.places) {
            // A context menu entry is placed by a group number and every other offer by a text in
            // "where", so the key takes whichever of the two applies. Prefixing the offer's number
            // keeps equal places of different offers apart.
            const QString where = place.offer == queldrax::Offer::Context ? QString::number(place.group)
                                                                          : QString::fromUtf8(place.where);
            const QString key = QString::number(static_cast<int>(place.offer)) + ':' + where;
            // The same text may occur in several places, as with the shared actions, but not twice
            // in one. The user could not tell two such entries apart, nor could code that looks an
            // entry up by its text.
            QVERIFY2(texts_per_place.insert({key, text}).second, qPrintable(key + " " + text));
            QVERIFY2(orders.insert({key, place.order}).second,
                     qPrintable(key + " " + QString::number(place.order)));
        }
    }
    for (const queldrax::MenuPlace& place : queldrax::window_menus()) {
        const QString path = QString::fromUtf8(place.path);
        // Registry paths are separated by '/', unlike the " > " of menu_at. A path "A/B/C" has the
        // parent "A/B", and a path without a slash gets an empty parent, which stands for the top
        // level.
        const QString parent = path.contains('/') ? path.left(path.lastIndexOf('/')) : QString();
        // Submenus go into the same set as the commands, under the offer numbered 0, so a submenu
        // and a command in one menu may not share an order either. The literal prefix must stay in
        // step with the key built above; if the enumerators were renumbered, the two kinds would
        // no longer be compared.
        QVERIFY2(orders.insert({"0:" + parent, place.order}).second, place.path);
    }
}

// A sample from every menu runs its command: what each shows first, with an empty workset or
// no current row, is that command's own answer.
void CommandsTest::actions_run_their_commands() {
    // The dialogs of the test record their title instead of waiting for a user, so a command that
    // asks for a file returns at once. Comparing the entire list also proves that a single file
    // dialog was asked for so far.
    window->load_action->trigger();
    QCOMPARE(dialogs->file_dialog_titles, QStringList{"Load Playlist or JSON"});
    // This has to run before the records are loaded: with no rows the fix answers "Nothing to
    // Fix", while a clean list and a repaired one get other titles, as the last tests show.
    window->one_click_fix_action->trigger();
    QCOMPARE(dialogs->boxes.last().title, "Nothing to Fix");
    window->restore_last_workset_action->trigger();
    QCOMPARE(dialogs->boxes.last().title, "No Recovery Workset");
    QCOMPARE(dialogs->boxes.last().text, "No workset was saved at the last close.");

    // One dead and one working row let each status command below affect exactly one of them. The
    // steps build on each other, so their order matters.
    use_workset(R"([{"name": "A", "url": "http://a/1", "status": "Dead"},
                    {"name": "B", "url": "http://b/2", "status": "Working"}])");
    // B is working and gets the check mark. Inverting then moves the mark to A, which makes A the
    // target of the following "Mark Checked Bad URL".
    window->check_working_action->trigger();
    QVERIFY(!window->model->channels()[0]->checked() && window->model->channels()[1]->checked());
    window->invert_checks_action->trigger();
    QVERIFY(window->model->channels()[0]->checked() && !window->model->channels()[1]->checked());
    window->mark_checked_bad_url_action->trigger();
    QCOMPARE(window->model->channels()[0]->text("status"), "Bad URL");
    // The undo step brings back A's former status "Dead", not an empty one, which shows that the
    // whole earlier state was kept.
    window->restore_workset_action->trigger();
    QCOMPARE(window->model->channels()[0]->text("status"), "Dead");
    // The filter hides the dead row from the proxy without removing it from the model, and
    // clearing the filters brings the count back to two. Clearing also matters for the row
    // selection further down, which counts proxy rows.
    window->show_working_action->trigger();
    QCOMPARE(window->proxy->rowCount(), 1);
    window->clear_filters_action->trigger();
    QCOMPARE(window->proxy->rowCount(), 2);
    window->translate_german_action->trigger();
    QCOMPARE(window->translation_target, "de");
    // Neither link uses https, so keeping only those would leave nothing. The command answers with
    // an information box and both rows stay.
    window->keep_https_action->trigger();
    QCOMPARE(dialogs->boxes.last().kind, "information");
    QCOMPARE(window->model->channels().size(), std::size_t(2));
    // Row 1 is B, whose status was "Working" until now, so the change to "Dead" can only come from
    // this command. The domain is taken from the current row, hence the selection first.
    window->table->selectRow(1);
    window->mark_selected_domain_dead_action->trigger();
    QCOMPARE(window->model->channels()[1]->text("status"), "Dead");
    // Counting from the value just before the trigger makes the check independent of the file
    // dialogs that earlier steps recorded.
    const qsizetype files = dialogs->file_dialog_titles.size();
    window->save_session_action->trigger();
    QCOMPARE(dialogs->file_dialog_titles.size(), files + 1);
    window->stop_action->trigger(); // no player here: nothing to stop, nothing shown
}

// Typing a space or copying in a text field acts on the field, not on the grid's row.
void CommandsTest::line_edits_keep_space_and_copy() {
    use_workset(R"([{"name": "A", "url": "http://a/1"}])");
    window->show();
    // Keyboard focus and window shortcuts need an active window, not merely a visible one. Without
    // this wait the key events below could be sent before focus has settled.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->table->selectRow(0);
    window->table->setFocus();
    // Establishes that Space does toggle the row while the grid has focus. The later checks would
    // prove nothing if the key had no effect here.
    QTest::keyClick(window->table, Qt::Key_Space);
    QVERIFY(window->model->channels()[0]->checked());
    window->search_edit->setFocus();
    QTest::keyClick(window->search_edit, Qt::Key_Space);
    QCOMPARE(window->search_edit->text(), " ");
    // The mark is still set. Had the space in the search field also reached the grid's action, a
    // second toggle would have cleared it.
    QVERIFY(window->model->channels()[0]->checked());
    // Copy takes the field's selected text, not the row's link.
    window->search_edit->setText("field text");
    window->search_edit->selectAll();
    // Emptying the clipboard first makes sure that the text found afterwards comes from this copy
    // and not from an earlier one, or from another program.
    QApplication::clipboard()->clear();
    QTest::keySequence(window->search_edit, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), "field text");
    window->search_edit->clear();
    // The row is selected and the grid focused again, so that the same key sequence now has the
    // row's link as its object.
    window->table->selectRow(0);
    window->table->setFocus();
    QTest::keySequence(window->table, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), "http://a/1");

    // A selection in a read-only view is copied, not the row's link.
    window->append_task_log("a line of the log");
    window->task_log->setFocus();
    window->task_log->selectAll();
    // The text is taken before copying because it serves twice: as the expected clipboard content,
    // and to show that the copy did not write to the log.
    const QString log_before = window->task_log->toPlainText();
    QApplication::clipboard()->clear();
    QTest::keySequence(window->task_log, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), log_before);
    QCOMPARE(window->task_log->toPlainText(), log_before); // no "URL copied" line
    // Without a selection the shortcut does what it always does.
    window->task_log->moveCursor(QTextCursor::End);
    QTest::keySequence(window->task_log, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), "http://a/1");

    // Space works the focused button, combo box or list; the row's mark stays.
    window->model->set_checked(window->model->record_at(0), false);
    int clicks = 0;
    connect(window->copy_details_button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    // A widget on a hidden tab page cannot take focus, so the first page is brought forward before
    // the button is focused.
    window->side_tabs->setCurrentIndex(0);
    window->copy_details_button->setFocus();
    QTest::keyClick(window->copy_details_button, Qt::Key_Space);
    QCOMPARE(clicks, 1);
    window->hide_adult_box->setFocus();
    // Comparing with the state read beforehand, and not with a fixed value, keeps the check valid
    // whatever the box's default is.
    const bool adult = window->hide_adult_box->isChecked();
    QTest::keyClick(window->hide_adult_box, Qt::Key_Space);
    QCOMPARE(window->hide_adult_box->isChecked(), !adult);
    window->type_box->setFocus();
    QTest::keyClick(window->type_box, Qt::Key_Space);
    // Space can open the combo box's list, which would stay up as an active popup and take later
    // input, so it is closed again.
    window->type_box->hidePopup();
    QVERIFY(!window->model->channels()[0]->checked());
}

void CommandsTest::context_menu() {
    use_workset(R"([{"name": "A", "url": "http://a/1"}, {"name": "B", "url": "http://b/2"}])");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The whole context menu in order, separators included. Some entries differ from the menu bar:
    // "Export Guide for Checked Rows" has no ellipsis here, and "Set Working", "Set Dead" and "Set
    // Bad URL" are not in the menus checked by menu_tree.
    const QStringList expected{
        "Open URL",
        "Preview",
        "Copy URL",
        "Copy Details",
        "Export Row",
        "---",
        "Toggle Check",
        "Set Working",
        "Set Dead",
        "Set Bad URL",
        "---",
        "Mark Checked Dead",
        "Mark Checked Unverified",
        "Mark Checked Bad URL",
        "Translate Sel Name",
        "Translate Checked Names",
        "Translate Checked Names + Package",
        "Translate Sel Group",
        "Translate Checked Groups",
        "Translate Checked Groups + Package",
        "Translate Checked All + Package",
        "Show Translated",
        "Restore Sel Name",
        "Restore Checked Names",
        "Restore Sel Group",
        "Restore Checked Groups",
        "Restore All Translations",
        "Translation Report",
        "Selected Group To Checked",
        "Move Checked To Editor Group",
        "Check Selected Group",
        "Keep Selected Group",
        "Rename Selected Group",
        "Export Selected Group",
        "Selected Group M3U",
        "Selected Group Package",
        "Check Selected Domain",
        "Keep Selected Domain",
        "Export Selected Domain",
        "Selected Domain M3U",
        "Selected Domain Package",
        "Show Selected Domain",
        "Review Selected Domain",
        "Mark Selected Domain Working",
        "Mark Selected Domain Dead",
        "Mark Selected Domain Bad URL",
        "Check Selected Name",
        "Keep Selected Name",
        "Export Selected Name",
        "Selected Name M3U",
        "Selected Name Package",
        "Show Selected Name",
        "Review Selected Name",
        "Review Group + Name",
        "Mark Selected Name Working",
        "Mark Selected Name Dead",
        "Mark Selected Name Bad URL",
        "Show Selected Ext",
        "Check Selected Ext",
        "Keep Selected Ext",
        "Review Selected Ext",
        "Export Selected Ext",
        "Selected Ext Package",
        "Mark Selected Ext Working",
        "Mark Selected Ext Dead",
        "Mark Selected Ext Bad URL",
        "---",
        "Keep Checked Only",
        "Quarantine Bad URL",
        "Check Bad URL",
        "Remove Bad URL",
        "Export Bad URL",
        "Remove Checked",
        "Show Rows Without Guide",
        "Suggest Guide IDs",
        "Export Guide for Checked Rows",
    };

    QStringList seen;
    QString pick; // the entry to choose, or none
    // Plays the user while the context menu is open. It records the entries, then either triggers
    // the one named in pick or dismisses the menu. If no menu is the active popup it leaves seen
    // untouched, and the first comparison fails on the empty list.
    const auto answer = [&] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = texts_of(menu);
        // The entries here must not carry the shortcuts of their menu bar counterparts. Two live
        // actions with the same key are ambiguous to Qt, and then neither would be triggered by
        // it.
        for (QAction* action : menu->actions())
            QVERIFY(action->shortcut().isEmpty());
        for (QAction* action : menu->actions())
            if (action->text() == pick) {
                // The menu is closed before the entry is triggered, so the command does not run
                // beneath a popup that still holds the input.
                menu->close();
                action->trigger();
                return;
            }
        menu->close();
    };
    // Index row 1 is the second row, B. visualRect gives viewport coordinates, the same system
    // used for the point below the last row further down.
    const QPoint second_row = window->table->visualRect(window->proxy->index(1, 1)).center();
    // The answer must be queued before the menu is shown. The call below does not return until the
    // menu closes, and the zero timer fires inside the menu's own event loop; queued afterwards,
    // it would never get the chance.
    QTimer::singleShot(0, this, answer);
    window->show_table_context_menu(second_row);
    QCOMPARE(seen, expected);
    QCOMPARE(window->current_proxy_row(), 1); // selected, and kept after a dismissal

    // Below the last row: the selection stays; a chosen entry runs on the current row.
    pick = "Set Bad URL";
    QTimer::singleShot(0, this, answer);
    // Two pixels above the lower edge of the viewport lies well under the two rows, so the point
    // belongs to no row. B stays current from the first call and is the row that "Set Bad URL"
    // changes.
    window->show_table_context_menu(QPoint(5, window->table->viewport()->height() - 2));
    QCOMPARE(window->current_proxy_row(), 1);
    QCOMPARE(window->model->channels()[1]->text("status"), "Bad URL");
    // Setting a status from this menu is an undoable change, so the undo history can no longer be
    // empty.
    QVERIFY(!window->undo.empty());
}

// The tags are the section names offered by the Repair tab's box. The texts may differ from the
// menus: the guide entries have no ellipsis here, and the domain, name and extension sections
// leave out the "Mark Selected" commands that the menus have.
void CommandsTest::repair_sections_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("Cleanup") << QStringList{
        "Remove Checked",     "Remove Dead",         "Remove Missing URLs", "Remove Bad URL",
        "Quarantine Bad URL", "Remove Duplicates",   "Keep Checked Only",   "Keep Visible Only",
        "Keep Working Only",  "Keep Duplicates Only"};
    // The order is relied upon elsewhere: repair_launcher picks index 5 of this section and
    // expects "Check Dead Rows". An entry inserted before it has to be followed by a new index
    // there.
    QTest::newRow("Status And Verification")
        << QStringList{"Mark Checked Working", "Mark Checked Dead", "Mark Checked Unverified",
                       "Mark Checked Bad URL", "Check Working",     "Check Dead Rows",
                       "Check Live",           "Check VOD",         "Check Series",
                       "Check Bad URL",        "Invert Checks",     "Review Bad URL"};
    QTest::newRow("Views And Schemes") << QStringList{
        "Show Working",      "Show Dead",         "Show Unverified", "Show Dup URLs", "Show Dup Names",
        "Review Duplicates", "Export Duplicates", "Show Live",       "Show VOD",      "Show Series",
        "Show HTTP",         "Show HTTPS",        "Show Xtream",     "Keep HTTP",     "Keep HTTPS",
        "Keep Xtream",       "HTTP Report",       "HTTPS Report",    "Xtream Report", "HTTP Package",
        "HTTPS Package",     "Xtream Package"};
    QTest::newRow("Export And Recovery") << QStringList{"Ready Export",
                                                        "Ready Report",
                                                        "Ready Package",
                                                        "Export Bad URL",
                                                        "Export Checked M3U",
                                                        "Checked Report",
                                                        "Checked Package",
                                                        "Domain Report",
                                                        "Source Quality Report",
                                                        "Focus Snapshot",
                                                        "Cleanup Snapshot Package",
                                                        "Audit Current View",
                                                        "Package Current View",
                                                        "Quarantine Then Package",
                                                        "Save Checked Session",
                                                        "Save Working Session",
                                                        "Save Visible Session",
                                                        "Restore Previous Workset"};
    QTest::newRow("Translation") << QStringList{"Set Translate Target",
                                                "Translate English",
                                                "Translate Spanish",
                                                "Translate German",
                                                "Translate French",
                                                "Translate Sel Name",
                                                "Translate Checked Names",
                                                "Translate Visible Names",
                                                "Translate All Names",
                                                "Translate Sel Group",
                                                "Translate Checked Groups",
                                                "Translate Visible Groups",
                                                "Translate All Groups",
                                                "Show Translated",
                                                "Restore Sel Name",
                                                "Restore Checked Names",
                                                "Restore Sel Group",
                                                "Restore Checked Groups",
                                                "Restore All Translations",
                                                "Translation Report",
                                                "Translate Visible Names + Package",
                                                "Translate Visible Groups + Package",
                                                "Translate Visible All + Package",
                                                "Translate Checked Names + Package",
                                                "Translate Checked Groups + Package",
                                                "Translate Checked All + Package"};
    QTest::newRow("Selected Group") << QStringList{
        "Selected Group To Checked", "Move Checked To Editor Group", "Check Selected Group",
        "Keep Selected Group",       "Rename Selected Group",        "Export Selected Group",
        "Selected Group M3U",        "Selected Group Package"};
    QTest::newRow("Selected Domain") << QStringList{
        "Check Selected Domain",   "Keep Selected Domain", "Export Selected Domain", "Selected Domain M3U",
        "Selected Domain Package", "Show Selected Domain", "Review Selected Domain"};
    QTest::newRow("Selected Name") << QStringList{
        "Check Selected Name",   "Keep Selected Name", "Export Selected Name", "Selected Name M3U",
        "Selected Name Package", "Show Selected Name", "Review Selected Name", "Review Group + Name"};
    QTest::newRow("Selected Extension")
        << QStringList{"Show Selected Ext",   "Check Selected Ext",  "Keep Selected Ext",
                       "Review Selected Ext", "Export Selected Ext", "Selected Ext Package"};
    QTest::newRow("Guide") << QStringList{"Load Guide File",
                                          "Load Guide from Playlist Header",
                                          "Show Rows Without Guide",
                                          "Show Rows With Guide",
                                          "Suggest Guide IDs",
                                          "Export Guide for Visible Rows",
                                          "Export Guide for Checked Rows",
                                          "Clear Guide"};
}

void CommandsTest::repair_sections() {
    QFETCH(QStringList, texts);
    // Choosing the section refills the action list. On a box that is not editable, a text that
    // matches no section leaves the choice as it was, so a wrong tag shows up as a mismatch of the
    // lists.
    window->repair_section_box->setCurrentText(QTest::currentDataTag());
    QStringList listed;
    for (int row = 0; row < window->repair_action_list->count(); ++row)
        listed << window->repair_action_list->item(row)->text();
    QCOMPARE(listed, texts);
    // Changing the section has to leave its first entry selected, so that the Run button has
    // something to run straight away.
    QCOMPARE(window->repair_action_list->currentRow(), 0);
    // Every entry runs a command: none answers "Action Missing" (a stand-in for each that
    // would ask for a file or a value gets no answer from the fake dialogs).
    for (int row = 0; row < texts.size(); ++row) {
        window->repair_action_list->setCurrentRow(row);
        window->run_selected_repair_action();
        // The empty test must come first, since last() may not be called on an empty list. Many
        // commands record no box at all, which counts as a pass here.
        QVERIFY2(dialogs->boxes.isEmpty() || dialogs->boxes.last().title != "Action Missing",
                 qPrintable(texts[row]));
    }
}

void CommandsTest::repair_launcher() {
    QCOMPARE(window->repair_section_box->currentText(), "Cleanup");
    QCOMPARE(window->repair_action_list->currentItem()->text(), "Remove Checked");
    // Row -1 clears the current item, the state in which the Run button has nothing to run. It
    // must answer with a message and not touch a null item.
    window->repair_action_list->setCurrentRow(-1);
    QTest::mouseClick(window->repair_run_button, Qt::LeftButton);
    QCOMPARE(dialogs->boxes.last().title, "No Action Selected");
    QCOMPARE(dialogs->boxes.last().text, "Select a repair action first.");

    use_workset(
        R"([{"name": "A", "url": "http://a/1", "status": "Dead"}, {"name": "B", "url": "nope", "status": "Bad URL"}])");
    window->repair_section_box->setCurrentText("Status And Verification");
    // Counted from zero, index 5 is the sixth text of the section. The comparison below guards the
    // index, so a reordered section fails there and not with a puzzling result later.
    window->repair_action_list->setCurrentRow(5);
    QCOMPARE(window->repair_action_list->currentItem()->text(), "Check Dead Rows");
    QTest::mouseClick(window->repair_run_button, Qt::LeftButton);
    // "Check Dead Rows" covers more than the status "Dead": B has the status "Bad URL" and is
    // checked as well.
    QVERIFY(window->model->channels()[0]->checked() && window->model->channels()[1]->checked());

    // A double click runs the item: the bad-URL export asks for its file.
    window->repair_section_box->setCurrentText("Export And Recovery");
    // value(0) gives a null pointer when nothing is found, where indexing an empty list would be
    // invalid. The check below turns that into a plain test failure.
    QListWidgetItem* item =
        window->repair_action_list->findItems("Export Bad URL", Qt::MatchExactly).value(0);
    QVERIFY(item);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The page must be in front and the item scrolled into view before its rectangle is read.
    // Otherwise the click could land outside the visible part of the list and hit nothing.
    window->side_tabs->setCurrentWidget(window->repair_page);
    window->repair_action_list->scrollToItem(item);
    const QPoint at = window->repair_action_list->visualItemRect(item).center();
    const qsizetype asked = dialogs->file_dialog_titles.size();
    // The press of a double click comes first, as from a mouse.
    QTest::mousePress(window->repair_action_list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->repair_action_list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window->repair_action_list->viewport(), Qt::LeftButton, {}, at);
    // Exactly one more dialog: the single click that precedes the double click must not run the
    // command, and the double click must not run it twice.
    QCOMPARE(dialogs->file_dialog_titles.size(), asked + 1);

    // The one-click button is the menu's command.
    QTest::mouseClick(window->repair_fix_button, Qt::LeftButton);
    QCOMPARE(dialogs->boxes.last().title, "One Click Fix Complete");
}

// Every kind of row; afterwards one undo step gives back the workset as it was.
void CommandsTest::one_click_fix() {
    // The ten rows cover the cases and their overlaps. The first Twin is dead and the second
    // works, so dead rows must go before duplicates are sought, or the working copy could be lost
    // to the dead one. "Copy" and "copy" differ only in letter case and a trailing space in the
    // link, yet count as duplicates.
    use_workset(R"([
        {"name": "Good", "url": "http://a/1", "_checked": true},
        {"name": "Malformed", "url": "not a link"},
        {"name": "Blank", "url": "   "},
        {"name": "None"},
        {"name": "Dead", "url": "http://a/2", "status": "Dead"},
        {"name": "Twin", "url": "http://a/3", "group": "G", "status": "Dead"},
        {"name": "Twin", "url": "http://a/3", "group": "G", "status": "Working"},
        {"name": "Copy", "url": "HTTP://A/4 ", "group": "G"},
        {"name": "copy", "url": "http://a/4", "group": "g"},
        {"name": "Flagged before", "url": "also bad", "status": "Bad URL"}
    ])");
    // A textual snapshot of the records as loaded, taken before the fix and compared after the
    // undo.
    const std::string before = queldrax::testing::dump(window->model->channels()).toStdString();
    window->run_one_click_fix();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"Good", "Twin", "Copy"}));
    // A surviving row keeps its check mark; the fix may not rebuild rows in a way that loses it.
    QVERIFY(window->model->channels()[0]->checked());
    // Of ten rows, Blank and None go as missing; Malformed, Dead, the dead Twin and "Flagged
    // before" as bad or dead; and "copy" as a duplicate: 10 - 2 - 4 - 1 = 3. The flagged count is
    // about marking, not removal, and so is not part of that sum.
    const QString summary = "Flagged bad URLs: 2 | Removed missing URLs: 2 | Removed bad/dead rows: 4 | "
                            "Removed duplicates: 1 | Remaining rows: 3";
    QVERIFY(log_text().endsWith("One Click Fix completed. " + summary));
    QCOMPARE(dialogs->boxes.last().title, "One Click Fix Complete");
    // The box shows the same summary as the log, one figure per line. replace() changes the string
    // in place, so it works on a copy of the constant.
    QCOMPARE(dialogs->boxes.last().text, QString(summary).replace(" | ", "\n"));
    // The proxy must follow the shortened model: no removed row may linger in the grid, and no
    // survivor may be hidden.
    QCOMPARE(window->proxy->rowCount(), 3);

    // A single call must be enough. If flagging and each kind of removal recorded their own undo
    // steps, this would bring back only the last stage and the comparison would fail.
    window->restore_previous_workset();
    QCOMPARE(queldrax::testing::dump(window->model->channels()).toStdString(), before);
}

// A row without a status is not an issue, nor is one with an https link, so both survive. This run
// tells a list with nothing to repair apart from an empty one, which gets the "Nothing to Fix"
// box.
void CommandsTest::one_click_fix_on_a_clean_list() {
    use_workset(
        R"([{"name": "A", "url": "http://a/1"}, {"name": "B", "url": "https://b/2", "status": "Working"}])");
    window->run_one_click_fix();
    QCOMPARE(window->model->channels().size(), std::size_t(2));
    // A run that changes nothing must not leave an undo step, or the user's next undo would appear
    // to do nothing.
    QVERIFY(window->undo.empty());
    const QString summary = "Flagged bad URLs: 0 | Removed missing URLs: 0 | Removed bad/dead rows: 0 | "
                            "Removed duplicates: 0 | Remaining rows: 2";
    QVERIFY(log_text().endsWith("One Click Fix completed. " + summary));
    // The title lacks the "Complete" of a run that changed something, while the log line above has
    // the same wording in both cases.
    QCOMPARE(dialogs->boxes.last().title, "One Click Fix");
    QCOMPARE(dialogs->boxes.last().text,
             "No obvious issues were found.\n\n" + QString(summary).replace(" | ", "\n"));
}

#endif

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class definition that it refers to.
QUELDRAX_GUI_TEST_MAIN(CommandsTest)
#include "tst_commands.moc"
