#pragma once

#include <QFlags>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

class QAction;
class QMenu;

namespace queldrax {

class MainWindow;
struct MainWindowControls;

// Where a command is offered: a menu of the menu bar by its path ("Tools/Cleanup"), a section of
// the Repair tab by its title, or a group of the grid's context menu by its number (from 1).
// `order` sorts the entries of one place (in a menu, its submenus too); a separated entry has a
// line above it.
enum class Offer { Menu, Repair, Context };
struct Placement {
    Offer offer;
    const char* where;
    int group;
    int order;
    bool separated;
};
inline constexpr bool SEPARATED = true;
constexpr Placement menu(const char* path, int order, bool separated = false) {
    return {Offer::Menu, path, 0, order, separated};
}
constexpr Placement repair(const char* section, int order) {
    return {Offer::Repair, section, 0, order, false};
}
constexpr Placement context(int group, int order) {
    return {Offer::Context, nullptr, group, order, false};
}

enum class CommandFlag {
    GridOnly = 1,       // its shortcut works only while the grid has focus
    AsksFirst = 2,      // asks for a file before it acts: "…" after its text in the menus
    StartsDisabled = 4, // waits for something to run (Stop Download)
};
Q_DECLARE_FLAGS(CommandFlags, CommandFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(CommandFlags)

// One command of the window: its action's object name, the member that keeps the action (none
// needed: the action is found by its name), its text in every place, the slot it runs, where it
// is offered, its shortcuts and flags. A command that no menu offers and no member keeps has no
// action: the Repair tab and the context menu run it. Menus, the Repair tab and the context menu
// are built from these alone.
struct Command {
    const char* name; // the action's object name, its member's name when it has one
    QAction* MainWindowControls::*member;
    const char* text;
    void (*run)(MainWindow&);
    std::vector<Placement> places;
    std::vector<QKeySequence> keys = {};
    CommandFlags flags = {};
};
// Every command, each once.
const std::vector<Command>& window_commands();

// A command as the context menu and the Repair tab offer it: its text and what it runs.
struct NamedCommand {
    QString text;
    void (*run)(MainWindow&) = nullptr;
};
struct RepairSection {
    QString title;
    std::vector<NamedCommand> actions;
};

// A menu of the menu bar, by its path: where it stands among its parent's entries, and whether
// the window keeps it (the Recent list) or fills it with actions of its own (the verification's
// choices).
struct MenuPlace {
    const char* path;
    int order;
    bool separated = false;
    const char* name = nullptr; // object name
    QMenu* MainWindowControls::*member = nullptr;
    QList<QAction*> (*actions)(const MainWindow&) = nullptr;
};
const std::vector<MenuPlace>& window_menus();
// The Repair tab's sections, in their order.
const std::vector<const char*>& repair_section_titles();

} // namespace queldrax
