/*
 * Gathers in one struct the raw pointers to the main window's widgets, layouts, menus and actions,
 * so that code working with the window reaches them by member instead of searching the widget
 * tree. Each pointer starts null and is usable only once the build code has set it, so building
 * has to come before anything dereferences a member. build_widgets is the public way in, while the
 * builders of the single panels are private and hand back a QWidget for the caller to place. The
 * struct has no destructor and deletes nothing, so the lifetime of what it points to is settled
 * elsewhere, as Qt does through parents.
 */
#pragma once

#include <QList>

#include <vector>

// Names alone are enough here, because the members are pointers or containers of pointers. A
// source file that calls a method on a member, or passes it where a base class is expected, must
// include that class's own Qt header, since a forward declaration does not tell the compiler what
// a class derives from.
class QAction;
class QActionGroup;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
// QVideoWidget belongs to Qt's multimedia widgets module. Declaring it by name keeps the headers
// of that module out of each file that includes this one.
class QVideoWidget;
class QWidget;

namespace queldrax {

// Declared inside the namespace, unlike the Qt classes above, because it is queldrax::SeekSlider.
// A declaration at global scope would introduce a different type, and position_slider would no
// longer match the class that is built.
class SeekSlider;

// Used only by reference below, so the declaration suffices, and the window's own header can
// include this one without the two depending on each other in a circle.
class MainWindow;

// The window's actions and widgets, as the window builds them (each named after its member, so
// findChild finds it). Kept apart from the window's interface the way a generated form is, and
// like one it builds the panels (main_window_panels.cpp) for the window it belongs to.
struct MainWindowControls {
    // The central widget and everything on it, wired to the window's commands.
    void build_widgets(MainWindow& window);
    // The filter choices below the search field, or beside it.
    void place_filter_choices(bool below_search);
    // Brand header.
    QWidget* brand_panel = nullptr;
    // A member and its object name have to be changed together. If a member is renamed and the
    // object name stays behind, findChild with the new name returns null at run time, and the
    // compiler reports nothing.
    QLabel* brand_logo_label = nullptr;
    QLabel* brand_banner_label = nullptr;
    QLabel* brand_title_label = nullptr;
    QLabel* brand_subtitle_label = nullptr;
    QLabel* brand_status_label = nullptr;
    // Held as the general box layout, where the direction is a property that can be switched at
    // run time, while toggle_row beside it is the horizontal kind by type.
    QBoxLayout* brand_title_box = nullptr;
    QHBoxLayout* toggle_row = nullptr; // the toggles' own row while the window is tall
    // Toggles, deck and filters.
    QToolButton* command_toggle = nullptr;
    QToolButton* filter_toggle = nullptr;
    QWidget* command_panel = nullptr;
    QLabel* command_panel_label = nullptr;
    // Many of these buttons have a counterpart among the actions below, such as
    // verify_visible_button and verify_visible_action. A QPushButton has no default action as a
    // QToolButton has, so the two objects share no enabled state or text by themselves. A command
    // that is switched off on one has to be switched off on the other too.
    QPushButton* load_button = nullptr;
    QPushButton* merge_button = nullptr;
    QPushButton* verify_visible_button = nullptr;
    QPushButton* verify_checked_button = nullptr;
    QPushButton* export_visible_button = nullptr;
    QPushButton* export_checked_button = nullptr;
    QPushButton* export_m3u_button = nullptr;
    QPushButton* check_all_button = nullptr;
    QPushButton* clear_checks_button = nullptr;
    QWidget* filter_panel = nullptr;
    // Both rows stay reachable after building because the choices can stand beside the search
    // field or below it. A widget can be in only one layout at a time, so placing a choice in one
    // row means that it leaves the other.
    QHBoxLayout* filter_search_row = nullptr;
    QHBoxLayout* filter_choice_row = nullptr;
    // This is a second route to widgets that also have members of their own, such as group_box and
    // hide_adult_box, and not a second set of them. A new choice has to be added here as well as
    // to its own member, or code that walks the list will pass over it.
    std::vector<QWidget*> filter_choices; // group, type, status and adult choices with their labels
    QLabel* filter_panel_label = nullptr;
    QLineEdit* search_edit = nullptr;
    QComboBox* group_box = nullptr;
    QComboBox* type_box = nullptr;
    QComboBox* status_box = nullptr;
    QCheckBox* hide_adult_box = nullptr;
    // Strips.
    QLabel* stats_label = nullptr;
    QLabel* task_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* progress_label = nullptr;
    QLabel* progress_caption = nullptr; // the running task: "Loading", "Verifying", …; "Idle"
    QLabel* path_label = nullptr;
    // Grid panel.
    QWidget* table_panel = nullptr;
    QLabel* table_panel_label = nullptr;
    QLabel* table_panel_caption = nullptr;
    QTableView* table = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* wrapper = nullptr;
    // Inspector console.
    QWidget* right_panel = nullptr;
    QLabel* inspector_panel_label = nullptr;
    QLabel* inspector_panel_caption = nullptr;
    QTabWidget* side_tabs = nullptr;
    QWidget* inspect_tab = nullptr;
    QLabel* summary_name = nullptr;
    QLabel* summary_group = nullptr;
    QLabel* summary_type = nullptr;
    QLabel* summary_status = nullptr;
    QLabel* summary_url_meta = nullptr;
    QLabel* summary_flags = nullptr;
    // The eliding labels are held as plain QLabel pointers. QLabel::setText is not virtual, so a
    // call through such a pointer runs QLabel's version even if the label's real class declares a
    // setText of its own. Code that needs the derived class's own methods has to go through the
    // derived type.
    QLabel* summary_stream = nullptr;  // an eliding label
    QLabel* summary_tags = nullptr;    // tvg-id and tvg-chno, eliding
    QLabel* summary_options = nullptr; // the option lines, eliding
    QLabel* summary_history = nullptr; // what the verdicts' history says of the link, eliding
    QLabel* summary_guide = nullptr;   // the row's guide channel, now and next, eliding
    QPushButton* open_button = nullptr;
    QPushButton* preview_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* copy_details_button = nullptr;
    QPushButton* export_row_button = nullptr;
    QPushButton* check_selected_button = nullptr;
    QLabel* preview_label = nullptr;
    QPushButton* mark_selected_working_button = nullptr;
    QPushButton* mark_selected_dead_button = nullptr;
    QPushButton* mark_selected_unverified_button = nullptr;
    QTextEdit* details = nullptr;
    QWidget* edit_tab = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* group_edit = nullptr;
    QLineEdit* url_edit = nullptr;
    QLineEdit* logo_edit = nullptr;
    QLineEdit* tvg_id_edit = nullptr;
    QLineEdit* tvg_name_edit = nullptr;
    QPushButton* load_selected_button = nullptr;
    QPushButton* apply_selected_button = nullptr;
    QPushButton* apply_checked_button = nullptr;
    QWidget* repair_page = nullptr;
    QScrollArea* repair_scroll = nullptr;
    QWidget* repair_tab = nullptr;
    QComboBox* repair_section_box = nullptr;
    QLabel* repair_section_hint = nullptr;
    QListWidget* repair_action_list = nullptr;
    QPushButton* repair_fix_button = nullptr;
    QPushButton* repair_run_button = nullptr;
    QLabel* repair_log_label = nullptr;
    QTextEdit* task_log = nullptr;
    QWidget* player_tab = nullptr;
    QWidget* player_video_host = nullptr;
    QVBoxLayout* player_video_host_layout = nullptr;
    QVideoWidget* video_widget = nullptr;
    QLabel* player_state_label = nullptr;
    QLabel* player_url_label = nullptr;
    QLabel* player_time_label = nullptr;
    // The program's own slider class, where volume_slider is a plain QSlider. Even the inherited
    // slider methods can be called only where the definition of SeekSlider is included.
    SeekSlider* position_slider = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* pause_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* prev_button = nullptr;
    QPushButton* next_button = nullptr;
    QPushButton* back_button = nullptr;
    QPushButton* forward_button = nullptr;
    QPushButton* restart_button = nullptr;
    QPushButton* mute_button = nullptr;
    QPushButton* player_loop_button = nullptr;
    QSlider* volume_slider = nullptr;
    QComboBox* playback_rate_box = nullptr;
    QComboBox* player_queue_box = nullptr;
    QComboBox* player_more_box = nullptr;
    // The "Parallel Checks" choices 1 … 32 (one exclusive group) and "Stop Verification".
    QActionGroup* parallel_checks_group = nullptr;
    // The list gives the choices by position, while the group above keeps them exclusive, so a new
    // choice belongs in both. Copying the list copies pointers, not actions.
    QList<QAction*> parallel_checks_actions;
    // The history's choices: record it, which file, how many days a dead link that worked stays.
    QAction* record_history_action = nullptr;
    QAction* history_file_action = nullptr;
    QAction* history_report_action = nullptr;
    QAction* apply_recipe_action = nullptr;
    QAction* load_provider_action = nullptr;
    QAction* expand_series_action = nullptr;
    QAction* load_provider_guide_action = nullptr;
    QAction* record_recipe_action = nullptr; // checkable, made with the recipe commands
    QAction* bind_recipe_action = nullptr;
    QAction* edit_recipe_action = nullptr;
    QAction* compare_previous_action = nullptr;
    QAction* show_added_action = nullptr;
    QAction* show_changed_action = nullptr;
    QAction* find_replace_action = nullptr;
    QAction* number_channels_action = nullptr;
    QList<QAction*> keep_recent_actions;
    // The grid header's menu: which columns show.
    QList<QAction*> column_actions;
    QActionGroup* keep_recent_group = nullptr;
    // "Link Answers" and "Stream Plays" (one exclusive group).
    QActionGroup* check_depth_group = nullptr;
    // Because the group is exclusive, checking this action unchecks stream_depth_action and the
    // reverse. Neither has to be cleared by hand.
    QAction* link_depth_action = nullptr;
    QAction* stream_depth_action = nullptr;
    QAction* stop_verification_action = nullptr;
    // The menu commands (every one also stands in a menu of the menu bar).
    QAction* load_action = nullptr;
    QAction* load_folder_action = nullptr;
    QAction* merge_action = nullptr;
    QAction* merge_folder_action = nullptr;
    QAction* load_session_action = nullptr;
    QAction* save_session_action = nullptr;
    QAction* save_checked_session_action = nullptr;
    QAction* save_working_session_action = nullptr;
    QAction* save_visible_session_action = nullptr;
    QAction* restore_workset_action = nullptr;
    QAction* redo_workset_action = nullptr;
    QAction* export_visible_action = nullptr;
    QAction* export_visible_folder_action = nullptr;
    QAction* export_checked_action = nullptr;
    QAction* export_checked_folder_action = nullptr;
    QAction* export_checked_m3u_action = nullptr;
    QAction* export_m3u_action = nullptr;
    QAction* export_ready_action = nullptr;
    QAction* export_ready_folder_action = nullptr;
    QAction* export_checked_report_action = nullptr;
    QAction* export_checked_package_action = nullptr;
    QAction* export_domain_report_action = nullptr;
    QAction* export_source_quality_report_action = nullptr;
    QAction* export_focus_snapshot_action = nullptr;
    QAction* export_cleanup_snapshot_package_action = nullptr;
    QAction* export_current_view_audit_action = nullptr;
    QAction* export_current_view_package_action = nullptr;
    QAction* export_quarantine_then_package_action = nullptr;
    QAction* export_ready_report_action = nullptr;
    QAction* export_ready_package_action = nullptr;
    QAction* verify_visible_action = nullptr;
    QAction* verify_checked_action = nullptr;
    QAction* verify_unverified_action = nullptr;
    QAction* quit_action = nullptr;
    QAction* load_link_action = nullptr;
    QAction* stop_download_action = nullptr;
    // Held as a menu among the actions. Where its entry in the parent menu has to be disabled or
    // hidden, Qt offers that entry as an action through menuAction().
    QMenu* recent_menu = nullptr;
    QAction* load_guide_file_action = nullptr;
    QAction* load_header_guide_action = nullptr;
    QAction* clear_guide_action = nullptr;
    QAction* show_rows_without_guide_action = nullptr;
    QAction* show_rows_with_guide_action = nullptr;
    QAction* suggest_guide_ids_action = nullptr;
    QAction* export_visible_guide_action = nullptr;
    QAction* export_checked_guide_action = nullptr;
    QAction* open_url_action = nullptr;
    QAction* copy_url_action = nullptr;
    QAction* preview_action = nullptr;
    QAction* play_action = nullptr;
    QAction* stop_action = nullptr;
    QAction* one_click_fix_action = nullptr;
    QAction* remove_checked_action = nullptr;
    QAction* remove_current_row_action = nullptr;
    QAction* remove_dead_action = nullptr;
    QAction* remove_bad_url_action = nullptr;
    QAction* quarantine_bad_url_action = nullptr;
    QAction* keep_checked_action = nullptr;
    QAction* keep_visible_action = nullptr;
    QAction* keep_duplicates_action = nullptr;
    QAction* review_bad_url_action = nullptr;
    QAction* show_bad_url_action = nullptr;
    QAction* show_working_action = nullptr;
    QAction* show_dead_action = nullptr;
    QAction* show_unverified_action = nullptr;
    QAction* show_duplicate_urls_action = nullptr;
    QAction* show_duplicate_names_action = nullptr;
    QAction* review_duplicates_action = nullptr;
    QAction* show_drm_streams_action = nullptr;
    QAction* show_quality_below_name_action = nullptr;
    QAction* show_black_pictures_action = nullptr;
    QAction* show_same_pictures_action = nullptr;
    QAction* export_duplicates_action = nullptr;
    QAction* show_live_action = nullptr;
    QAction* show_vod_action = nullptr;
    QAction* show_series_action = nullptr;
    QAction* show_http_action = nullptr;
    QAction* show_https_action = nullptr;
    QAction* show_xtream_action = nullptr;
    QAction* keep_http_action = nullptr;
    QAction* keep_https_action = nullptr;
    QAction* keep_xtream_action = nullptr;
    // Each of the three link kinds, http, https and xtream, has a show, a keep, a report and a
    // package action. The report and package commands of the window, export_scheme_report and
    // export_scheme_package, take the scheme as a string, so one method can serve three actions. A
    // further kind needs a member in each of the four families and a scheme that both commands can
    // map to a plan.
    QAction* http_report_action = nullptr;
    QAction* https_report_action = nullptr;
    QAction* xtream_report_action = nullptr;
    QAction* http_package_action = nullptr;
    QAction* https_package_action = nullptr;
    QAction* xtream_package_action = nullptr;
    QAction* check_working_action = nullptr;
    QAction* check_live_action = nullptr;
    QAction* check_vod_action = nullptr;
    QAction* check_series_action = nullptr;
    QAction* check_bad_url_action = nullptr;
    QAction* mark_checked_dead_action = nullptr;
    QAction* mark_checked_unverified_action = nullptr;
    QAction* mark_checked_bad_url_action = nullptr;
    QAction* toggle_check_action = nullptr;
    QAction* invert_checks_action = nullptr;
    QAction* export_bad_url_action = nullptr;
    QAction* clear_filters_action = nullptr;
    QAction* set_translation_target_action = nullptr;
    QAction* translate_english_action = nullptr;
    QAction* translate_spanish_action = nullptr;
    QAction* translate_german_action = nullptr;
    QAction* translate_french_action = nullptr;
    QAction* translate_selected_name_action = nullptr;
    QAction* translate_checked_names_action = nullptr;
    QAction* translate_visible_names_action = nullptr;
    QAction* translate_all_names_action = nullptr;
    QAction* translate_selected_group_action = nullptr;
    QAction* translate_checked_groups_action = nullptr;
    QAction* translate_visible_groups_action = nullptr;
    QAction* translate_all_groups_action = nullptr;
    QAction* show_translated_action = nullptr;
    QAction* restore_selected_name_action = nullptr;
    QAction* restore_checked_names_action = nullptr;
    QAction* restore_selected_group_action = nullptr;
    QAction* restore_checked_groups_action = nullptr;
    QAction* restore_all_translations_action = nullptr;
    QAction* export_translation_report_action = nullptr;
    QAction* translate_visible_names_package_action = nullptr;
    QAction* translate_visible_groups_package_action = nullptr;
    QAction* translate_visible_all_package_action = nullptr;
    QAction* translate_checked_names_package_action = nullptr;
    QAction* translate_checked_groups_package_action = nullptr;
    QAction* translate_checked_all_package_action = nullptr;
    QAction* apply_selected_group_action = nullptr;
    QAction* move_checked_to_editor_group_action = nullptr;
    QAction* check_selected_group_action = nullptr;
    QAction* keep_selected_group_action = nullptr;
    QAction* rename_selected_group_action = nullptr;
    QAction* export_selected_group_action = nullptr;
    QAction* export_selected_group_m3u_action = nullptr;
    QAction* export_selected_group_package_action = nullptr;
    QAction* check_selected_domain_action = nullptr;
    QAction* keep_selected_domain_action = nullptr;
    QAction* export_selected_domain_action = nullptr;
    QAction* export_selected_domain_m3u_action = nullptr;
    QAction* export_selected_domain_package_action = nullptr;
    QAction* show_selected_domain_action = nullptr;
    QAction* review_selected_domain_action = nullptr;
    QAction* mark_selected_domain_working_action = nullptr;
    QAction* mark_selected_domain_dead_action = nullptr;
    QAction* mark_selected_domain_bad_url_action = nullptr;
    QAction* check_selected_name_action = nullptr;
    QAction* keep_selected_name_action = nullptr;
    QAction* export_selected_name_action = nullptr;
    QAction* export_selected_name_m3u_action = nullptr;
    QAction* export_selected_name_package_action = nullptr;
    QAction* show_selected_name_action = nullptr;
    QAction* review_selected_name_action = nullptr;
    QAction* review_selected_group_name_action = nullptr;
    QAction* mark_selected_name_working_action = nullptr;
    QAction* mark_selected_name_dead_action = nullptr;
    QAction* mark_selected_name_bad_url_action = nullptr;
    QAction* show_selected_extension_action = nullptr;
    QAction* check_selected_extension_action = nullptr;
    QAction* keep_selected_extension_action = nullptr;
    QAction* review_selected_extension_action = nullptr;
    // The extension has a row file and a package action but no playlist action, unlike the group,
    // the domain and the name. This matches export_focus_playlist, whose text tables have entries
    // for those three kinds only, so a playlist action for extensions would first need an entry in
    // each table.
    QAction* export_selected_extension_action = nullptr;
    QAction* export_selected_extension_package_action = nullptr;
    QAction* mark_selected_extension_working_action = nullptr;
    QAction* mark_selected_extension_dead_action = nullptr;
    QAction* mark_selected_extension_bad_url_action = nullptr;
    QAction* restore_last_workset_action = nullptr;
    QMenu* tools_menu = nullptr;

private:
    // Takes the window, while build_table_panel does not, so work on the grid that needs the
    // window's members or commands fits here and not in the panel's builder. It uses the table
    // member, which must have been created first.
    void configure_table(MainWindow& window);
    // The returned raw pointer says nothing about ownership. The caller has to put the widget into
    // a parent or a layout, because in Qt a widget without a parent is a window of its own and no
    // parent will delete it.
    QWidget* build_brand_panel(MainWindow& window);
    QWidget* build_command_panel(MainWindow& window);
    QWidget* build_filter_panel(MainWindow& window);
    QWidget* build_table_panel();
    QWidget* build_right_panel(MainWindow& window);
    QWidget* build_inspect_tab(MainWindow& window);
    QWidget* build_edit_tab(MainWindow& window);
    // Gets no window as an argument, unlike the builders of the inspect, edit and player tabs. A
    // connection from the repair controls to a window command therefore has to be made where the
    // window is at hand.
    QWidget* build_repair_page();
    QWidget* build_player_tab(MainWindow& window);
};

} // namespace queldrax
