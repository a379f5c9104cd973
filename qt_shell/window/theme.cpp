/*
 * Supplies the window's colours, spacing and fonts as one constant block of Qt style sheet text,
 * for a caller to hand to Qt. Rules that start from a plain class name set the base look, and
 * rules with a # name refine it for widgets whose objectName is spelled the same. Nothing here
 * checks those names, so renaming an objectName without its selector silently drops that widget
 * back to the base look. Qt parses the text at run time, so a typing error inside it still
 * compiles.
 */
#include "window/theme.h"

namespace queldrax {

// The text has no placeholders and reads no state, so every call gives the same string.
// QStringLiteral lays its data out at compile time, so a call neither converts nor copies the
// characters.
QString brand_style_sheet() {
    // Between rules of equal weight the later one wins, so their order matters: a selected tab
    // under the mouse takes #232c37 from :hover but keeps its #c74747 border, while a checked tool
    // button keeps #2a1c1c because :checked follows :hover. A # name outweighs order, so the
    // accent button does not turn #151b22 when pressed.
    return QStringLiteral(R"QSS(
QMainWindow, QWidget { background: #12171d; color: #d8dce2; }
QLabel { color: #d8dce2; }
QLabel#brandTitle { color: #f0f2f4; font-size: 22px; font-weight: 900; letter-spacing: 1px; padding-top: 0px; }
QLabel#brandBanner { color: #8d98a6; font-size: 9px; font-weight: 800; letter-spacing: 2px; }
QLabel#brandLogo { background: #181e25; border: 1px solid #394352; padding: 3px; }
QLabel#brandSubtitle { color: #c74747; font-size: 13px; font-weight: 800; letter-spacing: 1px; }
QLabel#brandStatus { color: #8d98a6; font-size: 10px; padding-bottom: 0px; }
QLabel#commandDeckLabel { color: #c74747; font-size: 10px; font-weight: 800; letter-spacing: 2px; }
QLabel#sectionLabel { color: #e4e8ec; font-size: 11px; font-weight: 900; letter-spacing: 2px; padding-top: 2px; }
QLabel#sectionCaption { color: #8391a0; font-size: 11px; padding-bottom: 4px; }
QLabel#statusStrip { background: #171d25; border: 1px solid #343d49; color: #dfe4ea; padding: 5px 9px; font-weight: 700; }
QLabel#pathStrip { background: #171d25; border: 1px solid #343d49; color: #98a4b3; padding: 5px 9px; }
QWidget#brandPanel { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #181f28, stop: 1 #231818); border: 1px solid #343d49; }
QWidget#commandPanel, QWidget#filterPanel { background: #171d25; border: 1px solid #343d49; }
QWidget#surfacePanel { background: #171d25; border: 1px solid #343d49; }
QLabel#repairSectionTitle { color: #c74747; font-weight: 900; letter-spacing: 1px; padding: 6px 0px 2px 0px; }
QListWidget#repairActionList { background: #171d25; border: 1px solid #343d49; padding: 6px; }
QListWidget#repairActionList::item { padding: 8px 10px; border-bottom: 1px solid #232c37; }
QListWidget#repairActionList::item:selected { background: #2a1c1c; color: #f4f6f8; border: 1px solid #c74747; }
QLineEdit, QComboBox, QTextEdit, QTableView, QTabWidget::pane, QMenu, QToolBar, QProgressBar { background: #1a2028; color: #d8dce2; border: 1px solid #2f3845; }
QLineEdit, QComboBox { min-height: 28px; padding: 4px 8px; }
QPushButton { background: #202833; color: #f4f6f8; border: 1px solid #404b5a; min-height: 32px; padding: 5px 9px; font-weight: 700; }
QPushButton:hover { background: #2a3441; border-color: #c74747; }
QPushButton:pressed { background: #151b22; }
QPushButton#playerAccentButton { background: #8f2c2c; border-color: #c74747; color: #f7f8fa; font-weight: 800; }
QPushButton#playerAccentButton:hover { background: #a43838; border-color: #e25b5b; }
QHeaderView::section { background: #202833; color: #eef2f6; border: 1px solid #2f3845; padding: 6px; font-weight: 700; }
QTableView { alternate-background-color: #151b22; selection-background-color: #4a1f1f; selection-color: #f4f6f8; gridline-color: #232b35; }
QTableView::item { padding: 4px 6px; }
QTextEdit#detailsPane { background: #11171e; border: 1px solid #2f3845; }
QTabWidget#sideTabs::pane { border: 1px solid #343d49; background: #171d25; top: -1px; }
QTabBar::tab { background: #1a2028; color: #a8b2bf; border: 1px solid #2f3845; padding: 8px 12px; font-weight: 700; }
QTabBar::tab:selected { background: #2a1c1c; color: #f4f6f8; border-color: #c74747; }
QTabBar::tab:hover { background: #232c37; color: #eef2f6; }
QProgressBar { min-height: 16px; background: #171d25; border: 1px solid #343d49; }
QProgressBar::chunk { background: #c74747; }
QSplitter::handle { background: #2b333f; }
QScrollArea { background: #171d25; border: none; }
QToolButton { background: #171d25; color: #d6dbe2; border: 1px solid #343d49; min-height: 26px; padding: 4px 10px; font-weight: 700; }
QToolButton:hover { border-color: #c74747; background: #202833; }
QToolButton:checked { background: #2a1c1c; border-color: #c74747; color: #f4f6f8; }
)QSS");
}

} // namespace queldrax
