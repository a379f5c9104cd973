// The panels and controls of the window, and the two things that change them: the panel
// toggles and the start tab.
#include "window/main_window.h"

#include "player/seek_slider.h"
#include "settings_table.h"
#include "window/eliding_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace queldrax {

namespace {

// Sets the object name and hands back the same pointer with its concrete type, so a control can be
// created, named and stored in its member in one expression. The name is what a style sheet's #
// selector and findChild match on. Ownership does not change here.
template <typename W> W* named(W* widget, const QString& object_name) {
    widget->setObjectName(object_name);
    return widget;
}

// The label has no parent yet. It gets one when the layout it is added to belongs to a widget, so
// a label left out of a layout is neither shown in the window nor freed with it.
QLabel* label(const QString& text, const QString& object_name) {
    return named(new QLabel(text), object_name);
}

// Makes the button without a click handler; connecting it is up to the caller.
QPushButton* button(const QString& text, const QString& object_name) {
    return named(new QPushButton(text), object_name);
}

// A side tab's page that scrolls when the window is too small for its controls, instead of
// drawing them over each other.
QScrollArea* scrolling_page(QWidget* content) {
    // The page's name is derived from the content's, so the content must be named first:
    // "edit_tab" gives "edit_tab_scroll".
    auto* page = new QScrollArea;
    page->setObjectName(content->objectName() + QStringLiteral("_scroll"));
    // The content is stretched to fill the page while there is room, and scrolls once the page is
    // smaller than the content's minimum. Without this it would keep its own size and leave a tall
    // window partly empty.
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content. The tab builders return with their layout
    // already installed, which is needed because a layout added after this call would not make the
    // content visible by itself.
    page->setWidget(content);
    return page;
}

// The row has no parent until the caller adds it to a panel's layout, which then owns it.
QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Turns a tab's name into its index in side_tabs. The numbers repeat the order of the addTab calls
// in build_right_panel, so moving or inserting a tab there means changing them here as well.
int start_tab_index(const QString& value) {
    // Case and outer spaces do not matter, so " Quick Edit " gives "quick edit" and index 1. Inner
    // spaces are kept: with two spaces between the words nothing matches and the result is -1.
    const QString name = value.trimmed().toLower();
    if (name == QStringLiteral("inspector") || name == QStringLiteral("inspect"))
        return 0;
    if (name == QStringLiteral("quick edit") || name == QStringLiteral("edit"))
        return 1;
    if (name == QStringLiteral("repair"))
        return 2;
    if (name == QStringLiteral("player"))
        return 3;
    // An empty or unknown name ends here. The caller takes a negative index as a request to leave
    // the current tab alone.
    return -1;
}

// Builds the panel in its tall form and keeps the parts in members, because fit_window_height
// later changes these same widgets instead of building the panel again. A size or margin changed
// here has to be changed in that method's tall branch too.
QWidget* MainWindowControls::build_brand_panel(MainWindow& window) {
    brand_panel = named(new QWidget, QStringLiteral("brandPanel"));
    brand_panel->setAttribute(Qt::WA_StyledBackground);
    // Passing the panel installs the layout on it. fit_window_height fetches it back through
    // brand_panel->layout() and casts it to QHBoxLayout, so it has to stay that type.
    auto* layout = new QHBoxLayout(brand_panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);

    brand_logo_label = label(QString(), QStringLiteral("brandLogo"));
    // The 52 px box holds a 44 px picture, which leaves 4 px on each side. With no icon file the
    // label stays empty but keeps its size, so the text does not shift.
    brand_logo_label->setFixedSize(52, 52);
    brand_logo_label->setAlignment(Qt::AlignCenter);
    if (QFileInfo::exists(window.brand_icon_path))
        brand_logo_label->setPixmap(QIcon(window.brand_icon_path).pixmap(44, 44));
    layout->addWidget(brand_logo_label, 0, Qt::AlignVCenter);

    auto* text_column = new QVBoxLayout;
    text_column->setSpacing(2);
    brand_banner_label = label(QStringLiteral("TACTICAL PLAYLIST CONTROL"), QStringLiteral("brandBanner"));
    brand_title_label = label(QStringLiteral("QUELDRAX"), QStringLiteral("brandTitle"));
    brand_subtitle_label = label(QStringLiteral("TOLVERANE"), QStringLiteral("brandSubtitle"));
    brand_status_label = label(
        QStringLiteral("Branded shell for playlist loading, verification, cleanup, packaging, and preview."),
        QStringLiteral("brandStatus"));
    // Title and subtitle stack; on a low screen they share one line (fit_window_height).
    brand_title_box = new QBoxLayout(QBoxLayout::TopToBottom);
    brand_title_box->setSpacing(2);
    brand_title_box->addWidget(brand_title_label);
    brand_title_box->addWidget(brand_subtitle_label);
    // On one line this stretch takes the spare width, so the subtitle stays beside the title
    // instead of drifting away from it.
    brand_title_box->addStretch(1);
    text_column->addWidget(brand_banner_label);
    text_column->addLayout(brand_title_box);
    text_column->addWidget(brand_status_label);
    // The text column takes the width the logo leaves. Toggles added after it on a low screen
    // therefore end up at the right edge.
    layout->addLayout(text_column, 1);
    return brand_panel;
}

// Below 800 px of height the brand panel is one line that also holds the deck and filter
// toggles, and the panels' captions give their room to the grid.
void MainWindow::fit_window_height() {
    // These two pointers stand for the whole window. The code below also uses both toggles and the
    // captions of the filter, table and right panels, so those must exist by the time brand_panel
    // and toggle_row are both set.
    if (!brand_panel || !toggle_row)
        return; // not built yet
    // At 799 px the panel is one line; at exactly 800 px it keeps its tall form.
    const bool one_line = height() < 800;
    // Repeated calls within the same mode stop here, so a resize that does not cross the limit
    // moves no widgets. brand_compact alone cannot tell "tall" from "never applied"; the second
    // flag lets the first call through whatever the height is.
    if (brand_compact == one_line && brand_compact_known)
        return;
    brand_compact = one_line;
    brand_compact_known = true;
    brand_banner_label->setVisible(!one_line);
    brand_status_label->setVisible(!one_line);
    // Turning the direction rearranges the title and subtitle in place, with no need to take them
    // out and add them again.
    brand_title_box->setDirection(one_line ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    brand_title_box->setSpacing(one_line ? 10 : 2);
    // The picture is 8 px smaller than its box in both modes: 20 px in 28, or 44 px in 52, the
    // latter matching build_brand_panel.
    const int logo = one_line ? 28 : 52;
    brand_logo_label->setFixedSize(logo, logo);
    if (QFileInfo::exists(brand_icon_path))
        brand_logo_label->setPixmap(QIcon(brand_icon_path).pixmap(logo - 8, logo - 8));
    // The cast result is used without a check; it holds because build_brand_panel installs a
    // QHBoxLayout.
    auto* brand_row = qobject_cast<QHBoxLayout*>(brand_panel->layout());
    brand_row->setContentsMargins(12, one_line ? 4 : 8, 12, one_line ? 4 : 8);
    // The toggles move to the brand line and back; their row, empty, takes no room.
    for (QToolButton* toggle : {command_toggle, filter_toggle}) {
        // The toggle is taken out of both rows because the code does not track which one holds it;
        // removing a widget from a layout that lacks it does nothing. Skipping this would leave
        // the toggle listed in two layouts. Removal does not delete the widget, and adding it to
        // the other row gives it that row's parent widget.
        toggle_row->removeWidget(toggle);
        brand_row->removeWidget(toggle);
        // Both branches keep the deck toggle before the filter toggle. On the brand line they are
        // appended in loop order; in their own row they go to positions 0 and 1, and position 1 is
        // valid because the deck toggle is put back first.
        if (one_line)
            brand_row->addWidget(toggle, 0, Qt::AlignVCenter);
        else
            toggle_row->insertWidget(toggle == command_toggle ? 0 : 1, toggle);
    }
    // The deck's caption, command_panel_label, is not in this list and stays visible on a low
    // screen.
    for (QLabel* caption : {filter_panel_label, table_panel_label, table_panel_caption, inspector_panel_label,
                            inspector_panel_caption})
        caption->setVisible(!one_line);
}

// Builds the deck of nine buttons, connects them to the window's slots and leaves the deck hidden.
// toggle_command_panel is the method here that shows it.
QWidget* MainWindowControls::build_command_panel(MainWindow& window) {
    command_panel = named(new QWidget, QStringLiteral("commandPanel"));
    command_panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(command_panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    command_panel_label = label(QStringLiteral("COMMAND DECK"), QStringLiteral("commandDeckLabel"));
    layout->addWidget(command_panel_label);

    load_button = button(QStringLiteral("Load File"), QStringLiteral("load_button"));
    merge_button = button(QStringLiteral("Merge File"), QStringLiteral("merge_button"));
    verify_visible_button = button(QStringLiteral("Verify Visible"), QStringLiteral("verify_visible_button"));
    verify_checked_button = button(QStringLiteral("Verify Checked"), QStringLiteral("verify_checked_button"));
    export_visible_button = button(QStringLiteral("Export Visible"), QStringLiteral("export_visible_button"));
    export_checked_button = button(QStringLiteral("Export Checked"), QStringLiteral("export_checked_button"));
    export_m3u_button = button(QStringLiteral("Export M3U"), QStringLiteral("export_m3u_button"));
    check_all_button = button(QStringLiteral("Check Visible"), QStringLiteral("check_all_button"));
    clear_checks_button = button(QStringLiteral("Clear Checks"), QStringLiteral("clear_checks_button"));
    // The window is the receiver in these connections, so Qt ends them when either the button or
    // the window is destroyed.
    QObject::connect(load_button, &QPushButton::clicked, &window, &MainWindow::load_file);
    QObject::connect(merge_button, &QPushButton::clicked, &window, &MainWindow::merge_file);
    QObject::connect(check_all_button, &QPushButton::clicked, &window, &MainWindow::check_visible_rows);
    QObject::connect(clear_checks_button, &QPushButton::clicked, &window, &MainWindow::clear_checks);
    QObject::connect(verify_visible_button, &QPushButton::clicked, &window, &MainWindow::verify_visible_rows);
    QObject::connect(verify_checked_button, &QPushButton::clicked, &window, &MainWindow::verify_checked_rows);
    QObject::connect(export_visible_button, &QPushButton::clicked, &window, &MainWindow::export_visible);
    QObject::connect(export_checked_button, &QPushButton::clicked, &window, &MainWindow::export_checked);
    QObject::connect(export_m3u_button, &QPushButton::clicked, &window, &MainWindow::export_visible_m3u);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // This array alone decides where the buttons appear; the order in which they are created above
    // has no effect on the screen.
    QPushButton* const order[] = {load_button,           merge_button,          verify_visible_button,
                                  verify_checked_button, export_visible_button, export_checked_button,
                                  export_m3u_button,     check_all_button,      clear_checks_button};
    // Fills three columns row by row: i = 5 gives row 1, column 2, which is Export Checked. The
    // bound is written out, so a button added to the array stays out of the grid until the 9 is
    // raised too.
    for (int i = 0; i < 9; ++i)
        grid->addWidget(order[i], i / 3, i % 3);
    layout->addLayout(grid);
    layout->addStretch(1); // a taller neighbour leaves its space below the buttons, not in the caption
    // The hidden deck agrees with place_filter_choices(false) in build_filter_panel. Showing the
    // deck from the start would also need the filter choices moved under the search field.
    command_panel->hide();
    return command_panel;
}

// Builds the filter controls and two rows for them. The search row always holds the search field;
// the other controls move between the two rows as one group, through place_filter_choices.
QWidget* MainWindowControls::build_filter_panel(MainWindow& window) {
    filter_panel = named(new QWidget, QStringLiteral("filterPanel"));
    filter_panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(filter_panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    // This is the same object name the deck's caption has, so a style rule for it reaches both
    // captions. A search by that name cannot tell them apart.
    filter_panel_label = label(QStringLiteral("FILTER GRID"), QStringLiteral("commandDeckLabel"));
    layout->addWidget(filter_panel_label);

    search_edit = named(new QLineEdit, QStringLiteral("search_edit"));
    search_edit->setPlaceholderText(QStringLiteral("Search channels"));
    group_box = named(new QComboBox, QStringLiteral("group_box"));
    group_box->addItem(QStringLiteral("All"));
    type_box = named(new QComboBox, QStringLiteral("type_box"));
    type_box->addItems(
        {QStringLiteral("All"), QStringLiteral("Live"), QStringLiteral("VOD"), QStringLiteral("Series")});
    status_box = named(new QComboBox, QStringLiteral("status_box"));
    status_box->addItem(QStringLiteral("All"));
    // The entries take their wording from status_text, so they follow it when it changes. The
    // order of this list is the order in the box, after "All".
    for (Status status : {Status::Working, Status::BadUrl, Status::Dead, Status::Unverified})
        status_box->addItem(to_qstring(status_text(status)));
    // Working now after a failure in the last 30 days, or dead after a success: by the history.
    status_box->addItem(QStringLiteral("Flaky"));
    hide_adult_box = named(new QCheckBox(QStringLiteral("Hide Adult")), QStringLiteral("hide_adult_box"));
    // The saved choice is put in the box while the panel is being built, so the box starts out as
    // it was stored.
    hide_adult_box->setChecked(settings::filter_hide_adult.read(window.settings));

    search_edit->setMinimumWidth(160);
    // As wide as its longest group, within limits: a long group stays readable.
    group_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The cap overrides the size policy above it: a group name that needs 400 px still gets a box
    // of 240 px.
    group_box->setMaximumWidth(240);

    // The search field has the row's only stretch factor, so it absorbs spare width while the
    // choices keep their natural size.
    filter_search_row = row(8);
    filter_search_row->addWidget(new QLabel(QStringLiteral("Search")));
    filter_search_row->addWidget(search_edit, 1);
    // The list is in display order, with a caption just before the box it belongs to.
    // place_filter_choices moves exactly these widgets, so a new filter has to be added here to
    // reach the screen and to move with the rest.
    filter_choices = {new QLabel(QStringLiteral("Group")),
                      group_box,
                      new QLabel(QStringLiteral("Type")),
                      type_box,
                      new QLabel(QStringLiteral("Status")),
                      status_box,
                      hide_adult_box};
    filter_choice_row = row(8);
    layout->addLayout(filter_search_row);
    layout->addLayout(filter_choice_row);
    // Until this call the choices are in no layout at all. It needs filter_choices and both rows
    // to be set, and it picks the one-row form because the deck starts hidden.
    place_filter_choices(false);
    layout->addStretch(1); // a taller deck beside it leaves its space below the filters
    return filter_panel;
}

// Puts a frame and captions around the table. The table is not made here, so it has to exist
// before this call.
QWidget* MainWindowControls::build_table_panel() {
    table_panel = named(new QWidget, QStringLiteral("surfacePanel"));
    table_panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(table_panel);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(6);
    table_panel_label = label(QStringLiteral("CHANNEL GRID"), QStringLiteral("sectionLabel"));
    table_panel_caption = label(QStringLiteral("Loaded channels, verification state, and playlist metadata."),
                                QStringLiteral("sectionCaption"));
    layout->addWidget(table_panel_label);
    layout->addWidget(table_panel_caption);
    // The stretch gives the grid the height the two captions leave, including what is freed when
    // fit_window_height hides them.
    layout->addWidget(table, 1);
    return table_panel;
}

// Builds the side panel and, through the other builders, its four tabs. After it returns,
// side_tabs is ready for apply_startup_tab_override.
QWidget* MainWindowControls::build_right_panel(MainWindow& window) {
    right_panel = named(new QWidget, QStringLiteral("surfacePanel"));
    right_panel->setAttribute(Qt::WA_StyledBackground);
    // The splitter's minimum for the right side; narrower than its tabs' controls, which scroll.
    right_panel->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(right_panel);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    inspector_panel_label = label(QStringLiteral("INSPECTOR CONSOLE"), QStringLiteral("sectionLabel"));
    inspector_panel_caption = label(QStringLiteral("Preview, edit, repair, and package the active workset."),
                                    QStringLiteral("sectionCaption"));
    layout->addWidget(inspector_panel_label);
    layout->addWidget(inspector_panel_caption);

    side_tabs = named(new QTabWidget, QStringLiteral("sideTabs"));
    side_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The order of these four calls fixes the indexes 0 to 3 that start_tab_index returns.
    side_tabs->addTab(scrolling_page(build_inspect_tab(window)), QStringLiteral("Inspector"));
    side_tabs->addTab(scrolling_page(build_edit_tab(window)), QStringLiteral("Quick Edit"));
    // This page is added as it is because it brings its own scroll area; wrapping it like the
    // others would nest one scroll area in another.
    side_tabs->addTab(build_repair_page(), QStringLiteral("Repair"));
    side_tabs->addTab(scrolling_page(build_player_tab(window)), QStringLiteral("Player"));
    layout->addWidget(side_tabs, 1);
    return right_panel;
}

// Builds the tab in its "nothing selected" state: the labels hold placeholder text, and the lines
// that apply only to some rows are hidden.
QWidget* MainWindowControls::build_inspect_tab(MainWindow& window) {
    inspect_tab = named(new QWidget, QStringLiteral("inspect_tab"));
    auto* layout = new QVBoxLayout(inspect_tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    const QString muted = QStringLiteral("color: #9fb3c8;");
    summary_name = label(QStringLiteral("No channel selected"), QStringLiteral("summary_name"));
    summary_name->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    summary_group = label(QStringLiteral("Group: -"), QStringLiteral("summary_group"));
    summary_group->setStyleSheet(muted);
    summary_type = label(QStringLiteral("Type: -"), QStringLiteral("summary_type"));
    summary_type->setStyleSheet(muted);
    // The verification's reason can be long: elided when painted, whole in text() and to screen readers.
    summary_status = named(new ElidingLabel(QStringLiteral("Status: -")), QStringLiteral("summary_status"));
    summary_status->setStyleSheet(QStringLiteral("color: #c8d3de;"));
    // What a stream check found the link serving; shown only for a link that plays.
    summary_stream = named(new ElidingLabel(QStringLiteral("Stream: -")), QStringLiteral("summary_stream"));
    summary_stream->setStyleSheet(muted);
    // A hidden label takes no room in the layout, so the lines below move up instead of leaving a
    // gap. The other hidden summary lines work the same way.
    summary_stream->hide();
    // The entry's guide id and channel number, and its option lines; shown when the row has them.
    summary_tags = named(new ElidingLabel(QString()), QStringLiteral("summary_tags"));
    summary_tags->setStyleSheet(muted);
    summary_tags->hide();
    summary_options = named(new ElidingLabel(QString()), QStringLiteral("summary_options"));
    summary_options->setStyleSheet(muted);
    summary_options->hide();
    // What the verdicts' history says of the link; shown once it knows the link.
    summary_history = named(new ElidingLabel(QString()), QStringLiteral("summary_history"));
    summary_history->setStyleSheet(muted);
    summary_history->hide();
    summary_guide = named(new ElidingLabel(QString()), QStringLiteral("summary_guide"));
    summary_guide->setStyleSheet(muted);
    summary_guide->hide();
    summary_url_meta = label(QStringLiteral("URL: -"), QStringLiteral("summary_url_meta"));
    summary_url_meta->setWordWrap(true);
    summary_url_meta->setStyleSheet(muted);
    summary_flags = label(QStringLiteral("Flags: -"), QStringLiteral("summary_flags"));
    summary_flags->setWordWrap(true);
    summary_flags->setStyleSheet(muted);
    // This list sets the order on screen, which is not the order of creation: the history line
    // comes before the tags although it is made after them. A label missing from the list would
    // never enter the tab's layout.
    for (QLabel* summary :
         {summary_name, summary_group, summary_type, summary_status, summary_stream, summary_history,
          summary_tags, summary_options, summary_guide, summary_url_meta, summary_flags})
        layout->addWidget(summary);

    open_button = button(QStringLiteral("Open URL"), QStringLiteral("open_button"));
    preview_button = button(QStringLiteral("Preview"), QStringLiteral("preview_button"));
    copy_button = button(QStringLiteral("Copy URL"), QStringLiteral("copy_button"));
    copy_details_button = button(QStringLiteral("Copy Details"), QStringLiteral("copy_details_button"));
    export_row_button = button(QStringLiteral("Export Row"), QStringLiteral("export_row_button"));
    check_selected_button = button(QStringLiteral("Check Row"), QStringLiteral("check_selected_button"));
    QObject::connect(copy_button, &QPushButton::clicked, &window, &MainWindow::copy_current_url);
    QObject::connect(copy_details_button, &QPushButton::clicked, &window, &MainWindow::copy_current_details);
    QObject::connect(export_row_button, &QPushButton::clicked, &window, &MainWindow::export_current_row);
    auto* actions = row(6);
    for (QPushButton* action : {open_button, preview_button, copy_button, copy_details_button,
                                export_row_button, check_selected_button})
        actions->addWidget(action);
    layout->addLayout(actions);

    preview_label = label(QStringLiteral("Select a row to preview its URL, metadata, and repair actions."),
                          QStringLiteral("preview_label"));
    preview_label->setWordWrap(true);
    layout->addWidget(preview_label);

    mark_selected_working_button =
        button(QStringLiteral("Set Working"), QStringLiteral("mark_selected_working_button"));
    mark_selected_dead_button =
        button(QStringLiteral("Set Dead"), QStringLiteral("mark_selected_dead_button"));
    mark_selected_unverified_button =
        button(QStringLiteral("Set Unverified"), QStringLiteral("mark_selected_unverified_button"));
    QObject::connect(check_selected_button, &QPushButton::clicked, &window,
                     &MainWindow::toggle_selected_check);
    // The slot needs a status, which the click does not carry, so a lambda supplies it. It holds
    // the window by reference; naming the window as the receiver as well ends the connection when
    // the window goes, so the lambda does not run on a dead reference.
    QObject::connect(mark_selected_working_button, &QPushButton::clicked, &window,
                     [&window] { window.mark_selected_status(Status::Working); });
    QObject::connect(mark_selected_dead_button, &QPushButton::clicked, &window,
                     [&window] { window.mark_selected_status(Status::Dead); });
    QObject::connect(mark_selected_unverified_button, &QPushButton::clicked, &window,
                     [&window] { window.mark_selected_status(Status::Unverified); });
    auto* marks = row(6);
    for (QPushButton* mark :
         {mark_selected_working_button, mark_selected_dead_button, mark_selected_unverified_button})
        marks->addWidget(mark);
    layout->addLayout(marks);

    details = named(new QTextEdit, QStringLiteral("detailsPane"));
    details->setReadOnly(true);
    // A few lines at least: on a small screen the tab scrolls rather than squeeze it away.
    details->setMinimumHeight(details->fontMetrics().lineSpacing() * 5 + 14);
    // With a line spacing of 16 px the minimum above comes to 16 * 5 + 14 = 94 px. Height beyond
    // what the other controls need goes to this pane, the only item here with a stretch factor.
    layout->addWidget(details, 1);
    return inspect_tab;
}

// Builds the editor with empty fields. Typing in them changes no row, since the connections made
// here are on the three buttons alone.
QWidget* MainWindowControls::build_edit_tab(MainWindow& window) {
    edit_tab = named(new QWidget, QStringLiteral("edit_tab"));
    auto* layout = new QVBoxLayout(edit_tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    name_edit = named(new QLineEdit, QStringLiteral("name_edit"));
    group_edit = named(new QLineEdit, QStringLiteral("group_edit"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), name_edit);
    form->addRow(QStringLiteral("Group"), group_edit);
    // Apply Selected writes these too; Apply Checked leaves them, since no two rows share them.
    url_edit = named(new QLineEdit, QStringLiteral("url_edit"));
    logo_edit = named(new QLineEdit, QStringLiteral("logo_edit"));
    tvg_id_edit = named(new QLineEdit, QStringLiteral("tvg_id_edit"));
    tvg_name_edit = named(new QLineEdit, QStringLiteral("tvg_name_edit"));
    form->addRow(QStringLiteral("Link"), url_edit);
    form->addRow(QStringLiteral("Logo"), logo_edit);
    form->addRow(QStringLiteral("tvg-id"), tvg_id_edit);
    form->addRow(QStringLiteral("tvg-name"), tvg_name_edit);
    layout->addLayout(form);
    load_selected_button = button(QStringLiteral("Load Selected"), QStringLiteral("load_selected_button"));
    apply_selected_button = button(QStringLiteral("Apply Selected"), QStringLiteral("apply_selected_button"));
    apply_checked_button = button(QStringLiteral("Apply Checked"), QStringLiteral("apply_checked_button"));
    QObject::connect(load_selected_button, &QPushButton::clicked, &window,
                     &MainWindow::load_selected_into_editor);
    QObject::connect(apply_selected_button, &QPushButton::clicked, &window, &MainWindow::apply_selected_edit);
    QObject::connect(apply_checked_button, &QPushButton::clicked, &window, &MainWindow::apply_checked_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load_selected_button);
    buttons->addWidget(apply_selected_button);
    buttons->addWidget(apply_checked_button);
    layout->addLayout(buttons);
    // Spare height collects below the buttons, so the form stays together at the top of a tall
    // tab.
    layout->addStretch(1);
    return edit_tab;
}

// Nests three widgets: repair_page is what the tab bar shows, repair_scroll fills it, and
// repair_tab inside that carries the controls. It takes no window because it reads no settings and
// connects nothing.
QWidget* MainWindowControls::build_repair_page() {
    repair_page = named(new QWidget, QStringLiteral("repair_page"));
    repair_page->setMinimumSize(0, 0);
    repair_page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* page_layout = new QVBoxLayout(repair_page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);

    repair_scroll = named(new QScrollArea, QStringLiteral("repair_scroll"));
    // The tab is stretched to the height of the view when there is room, which is what lets the
    // action list grow.
    repair_scroll->setWidgetResizable(true);
    repair_scroll->setFrameShape(QFrame::NoFrame);
    repair_scroll->setMinimumSize(0, 0);
    repair_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    page_layout->addWidget(repair_scroll);

    repair_tab = named(new QWidget, QStringLiteral("repair_tab"));
    repair_tab->setMinimumSize(0, 0);
    // Preferred, not Ignored: below its minimum height the tab scrolls instead of drawing the
    // list under its buttons and the log.
    repair_tab->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(repair_tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    repair_section_box = named(new QComboBox, QStringLiteral("repair_section_box"));
    repair_section_box->setMinimumHeight(34);
    // The sections' titles come with the commands (wire_repair_section).
    layout->addWidget(repair_section_box);
    repair_section_hint = label(QStringLiteral("Choose a repair section, then run the selected action."),
                                QStringLiteral("sectionCaption"));
    layout->addWidget(repair_section_hint);
    repair_action_list = named(new QListWidget, QStringLiteral("repairActionList"));
    // This height counts towards the tab's own minimum. On a short screen the list therefore keeps
    // its 260 px and the tab scrolls.
    repair_action_list->setMinimumHeight(260);
    repair_action_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(repair_action_list, 1);

    // The object names of these two buttons differ from their members' names, so a style rule or a
    // search by name has to use the strings given here.
    repair_fix_button = button(QStringLiteral("One Click Fix"), QStringLiteral("playerGhostButton"));
    repair_run_button = button(QStringLiteral("Run Selected Action"), QStringLiteral("playerAccentButton"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 6);
    buttons->addWidget(repair_fix_button);
    // The stretch between them pushes the two buttons to opposite ends of the row.
    buttons->addStretch(1);
    buttons->addWidget(repair_run_button);
    layout->addLayout(buttons);

    repair_log_label = label(QStringLiteral("TASK LOG"), QStringLiteral("repairSectionTitle"));
    layout->addWidget(repair_log_label);
    task_log = named(new QTextEdit, QStringLiteral("task_log"));
    task_log->setReadOnly(true);
    task_log->setMinimumHeight(120);
    layout->addWidget(task_log);
    // The list above also has a stretch factor of 1, so spare height is shared with this gap and
    // does not all go to the list.
    layout->addStretch(1);

    // Done last, once the layout is complete. The scroll area owns the tab from here on, and so
    // repair_page owns everything in it.
    repair_scroll->setWidget(repair_tab);
    return repair_page;
}

// Builds the player's controls in their idle state and restores volume, speed and queue from the
// settings. No connection is made here, so setting these first values runs no handler from this
// method.
QWidget* MainWindowControls::build_player_tab(MainWindow& window) {
    player_tab = named(new QWidget, QStringLiteral("player_tab"));
    auto* layout = new QVBoxLayout(player_tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    // The video sits alone in a host whose layout is kept in a member. The widget can be taken out
    // and put back there without disturbing the order of the controls below it.
    player_video_host = named(new QWidget, QStringLiteral("player_video_host"));
    player_video_host_layout = new QVBoxLayout(player_video_host);
    player_video_host_layout->setContentsMargins(0, 0, 0, 0);
    player_video_host_layout->setSpacing(0);
    video_widget = named(new QVideoWidget, QStringLiteral("video_widget"));
    video_widget->setMinimumHeight(140);
    player_video_host_layout->addWidget(video_widget);
    layout->addWidget(player_video_host);

    player_state_label = label(QStringLiteral("Player: idle"), QStringLiteral("player_state_label"));
    player_state_label->setWordWrap(true);
    player_state_label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    player_url_label = label(QStringLiteral("Source: no stream loaded"), QStringLiteral("player_url_label"));
    player_url_label->setWordWrap(true);
    player_url_label->setStyleSheet(QStringLiteral("color: #9fb3c8;"));
    player_time_label = label(QStringLiteral("00:00 / 00:00"), QStringLiteral("player_time_label"));
    player_time_label->setStyleSheet(QStringLiteral("color: #9fb3c8;"));
    layout->addWidget(player_state_label);
    layout->addWidget(player_url_label);
    layout->addWidget(player_time_label);

    position_slider = named(new SeekSlider(Qt::Horizontal), QStringLiteral("position_slider"));
    // With an empty range the handle cannot be dragged, which suits the state where no stream is
    // loaded.
    position_slider->setRange(0, 0);
    layout->addWidget(position_slider);

    play_button = button(QStringLiteral("Play"), QStringLiteral("play_button"));
    pause_button = button(QStringLiteral("Pause"), QStringLiteral("pause_button"));
    stop_button = button(QStringLiteral("Stop"), QStringLiteral("stop_button"));
    prev_button = button(QStringLiteral("Prev"), QStringLiteral("prev_button"));
    next_button = button(QStringLiteral("Next"), QStringLiteral("next_button"));
    auto* transport = row(8);
    for (QPushButton* control : {play_button, pause_button, stop_button, prev_button, next_button})
        transport->addWidget(control);
    layout->addLayout(transport);

    back_button = button(QStringLiteral("-10s"), QStringLiteral("back_button"));
    forward_button = button(QStringLiteral("+10s"), QStringLiteral("forward_button"));
    restart_button = button(QStringLiteral("Replay"), QStringLiteral("restart_button"));
    mute_button = button(QStringLiteral("Mute"), QStringLiteral("mute_button"));
    // The text has to agree with the button's state: a checkable button starts unchecked, hence
    // "Loop Off".
    player_loop_button = button(QStringLiteral("Loop Off"), QStringLiteral("player_loop_button"));
    player_loop_button->setCheckable(true);
    auto* seek = row(8);
    for (QPushButton* control :
         {back_button, forward_button, restart_button, mute_button, player_loop_button})
        seek->addWidget(control);
    layout->addLayout(seek);

    volume_slider = named(new QSlider(Qt::Horizontal), QStringLiteral("volume_slider"));
    // The range has to come before the value. A new slider runs from 0 to 99, so a saved 100 set
    // first would be cut to 99. With the range in place, a saved value outside it is brought to
    // the nearer end: 130 becomes 100.
    volume_slider->setRange(0, 100);
    volume_slider->setValue(settings::player_volume.read(window.settings));

    playback_rate_box = named(new QComboBox, QStringLiteral("playback_rate_box"));
    // The texts themselves are compared with the saved setting, so rewording one makes settings
    // stored under the old text fall back to the default.
    const QStringList rates = {QStringLiteral("0.50x"), QStringLiteral("0.75x"), QStringLiteral("1.00x"),
                               QStringLiteral("1.25x"), QStringLiteral("1.50x"), QStringLiteral("2.00x")};
    playback_rate_box->addItems(rates);
    const QString rate = settings::player_rate.read(window.settings);
    // Setting a text the box does not have would leave its first entry selected. A saved "1.5x" is
    // not in the list, since the entry is "1.50x"; without the test it would start the player at
    // 0.50x. The fallback must itself be one of the entries for the same reason.
    playback_rate_box->setCurrentText(
        rates.contains(rate) ? rate : QString::fromLatin1(settings::player_rate.fallback));

    player_queue_box = named(new QComboBox, QStringLiteral("player_queue_box"));
    const QStringList queues = {QStringLiteral("Visible"), QStringLiteral("Checked")};
    player_queue_box->addItems(queues);
    const QString queue = settings::player_queue.read(window.settings);
    // Same test as for the speed: an unknown saved queue gives the setting's fallback, not simply
    // whichever entry comes first.
    player_queue_box->setCurrentText(
        queues.contains(queue) ? queue : QString::fromLatin1(settings::player_queue.fallback));

    player_more_box = named(new QComboBox, QStringLiteral("player_more_box"));
    // The first entry is a caption for the box and no action. The actions start at index 1 with
    // Detach Player, so code that goes by index has to leave out 0.
    player_more_box->addItems({QStringLiteral("More Actions"), QStringLiteral("Detach Player"),
                               QStringLiteral("Snapshot"), QStringLiteral("Open URL")});

    auto* volume_row = row(8);
    volume_row->addWidget(new QLabel(QStringLiteral("Volume")));
    volume_row->addWidget(volume_slider, 1);
    volume_row->addWidget(new QLabel(QStringLiteral("Speed")));
    volume_row->addWidget(playback_rate_box);
    volume_row->addWidget(new QLabel(QStringLiteral("Queue")));
    volume_row->addWidget(player_queue_box);
    volume_row->addWidget(player_more_box);
    layout->addLayout(volume_row);
    layout->addStretch(1);
    return player_tab;
}

// Puts the filter choices beside the search field, or in a row of their own below it. Both rows
// are cleared of them first, so the result does not depend on where they were, and calling it
// twice with the same value changes nothing.
void MainWindowControls::place_filter_choices(bool below_search) {
    for (QWidget* choice : filter_choices) {
        filter_search_row->removeWidget(choice);
        filter_choice_row->removeWidget(choice);
    }
    // Has to follow the removals above, or it would take the choices' own layout items too. takeAt
    // passes ownership to the caller, hence the delete, and returns null once the row is empty,
    // which ends the loop. Without this step each call with true would add one more stretch.
    while (QLayoutItem* stretch = filter_choice_row->takeAt(0)) // what is left is the row's stretch
        delete stretch;
    QHBoxLayout* target = below_search ? filter_choice_row : filter_search_row;
    // Adding them in list order keeps the captions in front of their boxes. Placed below, the
    // search row is left with 2 items and this row gets the 7 choices; otherwise all 9 share the
    // search row.
    for (QWidget* choice : filter_choices)
        target->addWidget(choice);
    // Holds the choices to the left. The search row needs no such item because the search field
    // takes its spare width.
    if (below_search)
        filter_choice_row->addStretch(1);
}

// Shows or hides the deck to match the toggle's new state, and keeps the filter layout and the
// toggle's text in step with it. Calling setVisible on the deck directly would leave those two
// behind.
void MainWindow::toggle_command_panel(bool checked) {
    command_panel->setVisible(checked);
    // Beside the deck the filter grid is narrow: its choices move under the search field.
    place_filter_choices(checked);
    // The text names what the next click will do, so a visible deck reads "Hide Deck".
    command_toggle->setText(checked ? QStringLiteral("Hide Deck") : QStringLiteral("Show Deck"));
}

// Leaves the placement of the choices alone, since that depends on the deck and not on whether the
// filters are shown. They come back in the row that suits the deck, even if it was toggled while
// they were hidden.
void MainWindow::toggle_filter_panel(bool checked) {
    filter_panel->setVisible(checked);
    filter_toggle->setText(checked ? QStringLiteral("Hide Filters") : QStringLiteral("Show Filters"));
}

// Lets the environment choose the first tab: "Player" gives index 3. It has to run after
// build_right_panel, which creates side_tabs.
void MainWindow::apply_startup_tab_override() {
    const int index = start_tab_index(qEnvironmentVariable("QUELDRAX_START_TAB"));
    // An unset variable reads as an empty string and gives -1, so the tab stays as it was. The
    // upper bound covers the case where start_tab_index knows more tabs than were added.
    if (index >= 0 && index < side_tabs->count())
        side_tabs->setCurrentIndex(index);
}

} // namespace queldrax
