// The window's command vocabulary, built from its registry: the actions, the menu bar, the grid's
// context menu and the Repair tab's launcher, all reaching the same commands.
#include "window/main_window.h"

#include "window/command_registry.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace queldrax {

namespace {

// A place that no menu, section or group of the window has is a fault of this program, which must
// not wait for a click to show.
[[noreturn]] void unknown_place(const char* kind, const QString& where, const char* text) {
    // The message names the kind of place, the place and the command's text, and then qFatal ends
    // the program, so callers may use their lookup result afterwards without a second test.
    qFatal("%s \"%s\" of \"%s\" is not one of the window's", kind, qPrintable(where), text);
}

// One menu placement is enough. setup_actions uses this to decide whether a command that has no
// member still needs a QAction that the menus can pick up.
bool offered_in_menus(const Command& command) {
    return std::any_of(command.places.begin(), command.places.end(),
                       [](const Placement& place) { return place.offer == Offer::Menu; });
}

// "A/B/C" gives "A/B", and a path without a slash gives an empty string, which is the key under
// which the top-level menus are collected.
QString parent_path(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

// Turns the registry's Context and Repair placements into lists ready to show. The results are
// appended to members, so a second call would double every group and section.
void MainWindow::resolve_named_commands() {
    std::vector<std::vector<std::pair<int, NamedCommand>>> groups;
    // One slot per known title, so a section that no command names still appears in the Repair
    // tab, with an empty list.
    std::vector<std::vector<std::pair<int, NamedCommand>>> sections(repair_section_titles().size());
    for (const Command& command : window_commands()) {
        const NamedCommand named{QString::fromUtf8(command.text), command.run};
        for (const Placement& place : command.places) {
            if (place.offer == Offer::Context) {
                // Group numbers count from 1, since the index below is the number less one; zero
                // or a negative number would index outside the list.
                if (place.group < 1)
                    unknown_place("Context group", QString::number(place.group), command.text);
                // The list grows to the highest group number met so far. If the first command
                // names group 3, three groups exist and the first two stay empty until other
                // commands fill them.
                if (groups.size() < static_cast<std::size_t>(place.group))
                    groups.resize(static_cast<std::size_t>(place.group));
                groups[static_cast<std::size_t>(place.group - 1)].emplace_back(place.order, named);
            } else if (place.offer == Offer::Repair) {
                const auto& titles = repair_section_titles();
                // The titles are C strings, so strcmp compares their text; a plain == would
                // compare addresses.
                const auto title = std::find_if(titles.begin(), titles.end(), [&](const char* known) {
                    return std::strcmp(known, place.where) == 0;
                });
                if (title == titles.end())
                    unknown_place("Repair section", QString::fromLatin1(place.where), command.text);
                // The position of the title is also the index of the section, because the sections
                // were sized from the same list.
                sections[static_cast<std::size_t>(title - titles.begin())].emplace_back(place.order, named);
            }
        }
    }
    // Sorts one list by its order numbers and then drops the numbers. Only the number is compared,
    // and the sort is stable, so commands with equal numbers keep their registry order.
    const auto by_order = [](std::vector<std::pair<int, NamedCommand>>& entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        std::vector<NamedCommand> out;
        for (auto& entry : entries)
            out.push_back(std::move(entry.second));
        return out;
    };
    for (auto& group : groups)
        context_menu_groups.push_back(by_order(group));
    for (std::size_t i = 0; i < sections.size(); ++i)
        repair_sections.push_back({QString::fromLatin1(repair_section_titles()[i]), by_order(sections[i])});
}

// The reference points into repair_sections, so it holds as long as that list is unchanged. An
// unknown title gives the shared empty list, which callers can loop over without a test.
const std::vector<NamedCommand>& MainWindow::repair_section_actions(const QString& title) const {
    static const std::vector<NamedCommand> none;
    for (const RepairSection& section : repair_sections)
        if (section.title == title)
            return section.actions;
    return none;
}

// The actions and the menu bar (construction), the grid's context menu, the Repair tab.
void MainWindow::setup_actions() {
    for (const Command& command : window_commands()) {
        // The Repair tab and the context menu run a command without an action.
        if (!command.member && !offered_in_menus(command))
            continue;
        // Without a member the menus find the action by its name.
        if (!command.member && !command.name)
            unknown_place("Action name", QString(), command.text);
        // The ellipsis goes on the action's text alone. The context menu and the Repair tab take
        // the registry's text as it stands, through resolve_named_commands.
        QString text = QString::fromUtf8(command.text);
        if (command.flags.testFlag(CommandFlag::AsksFirst))
            text += QChar(0x2026);
        // The window is the parent, which both owns the action and lets setup_menus_and_toolbar
        // find it by name among the window's direct children.
        auto* action = new QAction(text, this);
        if (command.name)
            action->setObjectName(QString::fromLatin1(command.name));
        // The command's function is copied into the lambda and gets the window as its argument, so
        // a command needs no slot of its own.
        connect(action, &QAction::triggered, this, [this, run = command.run] { run(*this); });
        if (command.keys.size() == 1)
            action->setShortcut(command.keys.front());
        else if (!command.keys.empty())
            action->setShortcuts(QList<QKeySequence>(command.keys.begin(), command.keys.end()));
        // Delete removes the current row only while the grid has focus: in a text field it deletes text.
        if (command.flags.testFlag(CommandFlag::GridOnly)) {
            // A widget shortcut fires while a widget that holds the action has focus, so the
            // action must also be added to the table; without that, the key would do nothing in
            // the grid.
            action->setShortcutContext(Qt::WidgetShortcut);
            table->addAction(action);
        }
        if (command.flags.testFlag(CommandFlag::StartsDisabled))
            action->setEnabled(false);
        if (command.member)
            this->*command.member = action;
    }
    resolve_named_commands();
}

// Must run after setup_actions, because it reads the action members and looks up the named actions
// made there. It first collects the entries of every menu under that menu's path, then sorts them,
// then builds the menus from the top down.
void MainWindow::setup_menus_and_toolbar() {
    // Each menu's entries (its submenus and actions) by their order.
    struct Entry {
        int order;
        bool separated;
        // An entry is either a submenu or an action, and the other pointer is null. The fill step
        // below tells the two apart by testing the action.
        const MenuPlace* submenu;
        QAction* action;
    };
    // Submenus go in before any action, and the sort below is stable, so a submenu and an action
    // that share an order number, say 20 and 20, show the submenu first.
    std::map<QString, std::vector<Entry>> entries;
    for (const MenuPlace& place : window_menus())
        entries[parent_path(QString::fromUtf8(place.path))].push_back(
            {place.order, place.separated, &place, nullptr});
    for (const Command& command : window_commands())
        for (const Placement& place : command.places)
            if (place.offer == Offer::Menu) {
                const auto& menus = window_menus();
                if (std::none_of(menus.begin(), menus.end(), [&](const MenuPlace& known) {
                        return std::strcmp(known.path, place.where) == 0;
                    }))
                    unknown_place("Menu", QString::fromUtf8(place.where), command.text);
                const QString path = QString::fromUtf8(place.where);
                // The search covers direct children only, so an object of the same name deeper in
                // the window is not taken by mistake. setup_actions has already refused a menu
                // command that has neither member nor name.
                QAction* action = command.member ? this->*command.member
                                                 : findChild<QAction*>(QString::fromLatin1(command.name),
                                                                       Qt::FindDirectChildrenOnly);
                entries[path].push_back({place.order, place.separated, nullptr, action});
            }
    for (auto& [path, list] : entries)
        std::stable_sort(list.begin(), list.end(),
                         [](const Entry& left, const Entry& right) { return left.order < right.order; });

    // A std::function, because the lambda calls itself for each submenu. The nested calls may add
    // an empty list for a menu without entries; that is harmless to the loops in progress, as
    // inserting into a std::map leaves its other elements in place.
    const std::function<void(const QString&, QMenu*)> fill = [&](const QString& path, QMenu* menu) {
        for (const Entry& entry : entries[path]) {
            if (entry.separated)
                menu->addSeparator();
            if (entry.action) {
                menu->addAction(entry.action);
                continue;
            }
            const QString sub_path = QString::fromUtf8(entry.submenu->path);
            // The visible title is the last part of the path: "A/B" is shown as "B".
            QMenu* sub = menu->addMenu(sub_path.mid(sub_path.lastIndexOf(QLatin1Char('/')) + 1));
            if (entry.submenu->name)
                sub->setObjectName(QString::fromLatin1(entry.submenu->name));
            if (entry.submenu->member)
                this->*entry.submenu->member = sub;
            // Actions supplied by the submenu's own function come before the entries that the
            // registry places there.
            if (entry.submenu->actions)
                sub->addActions(entry.submenu->actions(*this));
            fill(sub_path, sub);
        }
    };
    // The empty path holds the menus whose own path has no slash, so that path serves as the title
    // too.
    for (const Entry& top : entries[QString()]) {
        const QString path = QString::fromUtf8(top.submenu->path);
        QMenu* menu = menuBar()->addMenu(path);
        if (top.submenu->member)
            this->*top.submenu->member = menu;
        fill(path, menu);
    }
    read_recent_list();
}

// The position is relative to the table's viewport, for the row lookup as well as for placing the
// menu.
void MainWindow::show_table_context_menu(const QPoint& pos) {
    const QModelIndex index = table->indexAt(pos);
    // The clicked row becomes the current one first, so that the commands act on the row under the
    // pointer. A click below the last row leaves the selection as it was.
    if (index.isValid()) {
        table->selectRow(index.row());
        update_details();
    }
    // The menu lives on the stack and exec blocks until it closes, so its entries last just as
    // long as they are needed.
    QMenu menu(this);
    for (std::size_t group = 0; group < context_menu_groups.size(); ++group) {
        if (group != 0)
            menu.addSeparator();
        for (const NamedCommand& entry : context_menu_groups[group])
            menu.addAction(entry.text, this, [this, run = entry.run] { run(*this); });
    }
    menu.exec(table->viewport()->mapToGlobal(pos));
}

void MainWindow::populate_repair_section(const QString& title) {
    if (!repair_action_list)
        return;
    // The old section's entries must go first, since addItem appends.
    repair_action_list->clear();
    for (const NamedCommand& action : repair_section_actions(title))
        repair_action_list->addItem(action.text);
    if (repair_action_list->count() > 0)
        repair_action_list->setCurrentRow(0);
}

// The list holds texts alone, so the chosen text is looked up again in the section that the combo
// box shows. If two commands of one section had the same text, the first would run.
void MainWindow::run_selected_repair_action() {
    const QListWidgetItem* item = repair_action_list->currentItem();
    if (!item) {
        dialogs->information(QStringLiteral("No Action Selected"),
                             QStringLiteral("Select a repair action first."));
        return;
    }
    const QString text = item->text();
    for (const NamedCommand& action : repair_section_actions(repair_section_box->currentText())) {
        if (action.text == text) {
            // Returning at once keeps the loop from going on after a command that may have changed
            // the window.
            action.run(*this);
            return;
        }
    }
    dialogs->warning(QStringLiteral("Action Missing"),
                     QStringLiteral("The selected repair action could not be found."));
}

void MainWindow::wire_repair_section() {
    // The titles are added before the signal is connected, so filling the box does not refill the
    // action list; the call at the end does that once for the section then shown.
    for (const RepairSection& section : repair_sections)
        repair_section_box->addItem(section.title);
    connect(repair_section_box, &QComboBox::currentTextChanged, this, &MainWindow::populate_repair_section);
    connect(repair_run_button, &QPushButton::clicked, this, &MainWindow::run_selected_repair_action);
    connect(repair_action_list, &QListWidget::itemDoubleClicked, this,
            [this] { run_selected_repair_action(); });
    connect(repair_fix_button, &QPushButton::clicked, this, &MainWindow::run_one_click_fix);
    populate_repair_section(repair_section_box->currentText());
}

} // namespace queldrax
