// The window's command vocabulary: the actions, the menu bar, the grid's context menu and the
// Repair tab's launcher, all reaching the same commands.
#include "window/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

namespace queldrax {

namespace {

struct ActionEntry {
    QAction* MainWindow::*member;
    const char* name;
    const char* text;
    void (*command)(MainWindow&);
};

// Every action, its text and its command, in the order of the menus.
const ActionEntry ACTIONS[] = {
    {&MainWindow::load_action, "load_action", "Load File", [](MainWindow& w) { w.load_file(); }},
    {&MainWindow::load_folder_action, "load_folder_action", "Load Folder",
     [](MainWindow& w) { w.load_folder(); }},
    {&MainWindow::merge_action, "merge_action", "Merge File", [](MainWindow& w) { w.merge_file(); }},
    {&MainWindow::merge_folder_action, "merge_folder_action", "Merge Folder",
     [](MainWindow& w) { w.merge_folder(); }},
    {&MainWindow::load_session_action, "load_session_action", "Load Session",
     [](MainWindow& w) { w.load_session(); }},
    {&MainWindow::save_session_action, "save_session_action", "Save Session",
     [](MainWindow& w) { w.save_session(); }},
    {&MainWindow::save_checked_session_action, "save_checked_session_action", "Save Checked Session",
     [](MainWindow& w) { w.save_checked_session(); }},
    {&MainWindow::save_working_session_action, "save_working_session_action", "Save Working Session",
     [](MainWindow& w) { w.save_working_session(); }},
    {&MainWindow::save_visible_session_action, "save_visible_session_action", "Save Visible Session",
     [](MainWindow& w) { w.save_visible_session(); }},
    {&MainWindow::restore_workset_action, "restore_workset_action", "Restore Previous Workset",
     [](MainWindow& w) { w.restore_previous_workset(); }},
    {&MainWindow::redo_workset_action, "redo_workset_action", "Redo Workset Change",
     [](MainWindow& w) { w.redo_workset_change(); }},
    {&MainWindow::export_visible_action, "export_visible_action", "Export Visible",
     [](MainWindow& w) { w.export_visible(); }},
    {&MainWindow::export_visible_folder_action, "export_visible_folder_action", "Export Visible Folder",
     [](MainWindow& w) { w.export_visible_folder(); }},
    {&MainWindow::export_checked_action, "export_checked_action", "Export Checked",
     [](MainWindow& w) { w.export_checked(); }},
    {&MainWindow::export_checked_folder_action, "export_checked_folder_action", "Export Checked Folder",
     [](MainWindow& w) { w.export_checked_folder(); }},
    {&MainWindow::export_checked_m3u_action, "export_checked_m3u_action", "Export Checked M3U",
     [](MainWindow& w) { w.export_checked_m3u(); }},
    {&MainWindow::export_m3u_action, "export_m3u_action", "Export Visible M3U",
     [](MainWindow& w) { w.export_visible_m3u(); }},
    {&MainWindow::export_ready_action, "export_ready_action", "Ready Export M3U",
     [](MainWindow& w) { w.export_ready_m3u(); }},
    {&MainWindow::export_ready_folder_action, "export_ready_folder_action", "Ready Export Folder",
     [](MainWindow& w) { w.export_ready_folder(); }},
    {&MainWindow::export_checked_report_action, "export_checked_report_action", "Checked Report",
     [](MainWindow& w) { w.export_checked_report(); }},
    {&MainWindow::export_checked_package_action, "export_checked_package_action", "Checked Package",
     [](MainWindow& w) { w.export_checked_package(); }},
    {&MainWindow::export_domain_report_action, "export_domain_report_action", "Domain Report",
     [](MainWindow& w) { w.export_domain_report(); }},
    {&MainWindow::export_source_quality_report_action, "export_source_quality_report_action",
     "Source Quality Report", [](MainWindow& w) { w.export_source_quality_report(); }},
    {&MainWindow::export_focus_snapshot_action, "export_focus_snapshot_action", "Focus Snapshot",
     [](MainWindow& w) { w.export_focus_snapshot(); }},
    {&MainWindow::export_cleanup_snapshot_package_action, "export_cleanup_snapshot_package_action",
     "Cleanup Snapshot Package", [](MainWindow& w) { w.export_cleanup_snapshot_package(); }},
    {&MainWindow::export_current_view_audit_action, "export_current_view_audit_action", "Audit Current View",
     [](MainWindow& w) { w.export_current_view_audit(); }},
    {&MainWindow::export_current_view_package_action, "export_current_view_package_action",
     "Package Current View", [](MainWindow& w) { w.export_current_view_package(); }},
    {&MainWindow::export_quarantine_then_package_action, "export_quarantine_then_package_action",
     "Quarantine Then Package", [](MainWindow& w) { w.export_quarantine_then_package(); }},
    {&MainWindow::export_ready_report_action, "export_ready_report_action", "Ready Report",
     [](MainWindow& w) { w.export_ready_report(); }},
    {&MainWindow::export_ready_package_action, "export_ready_package_action", "Ready Package",
     [](MainWindow& w) { w.export_ready_package(); }},
    {&MainWindow::quit_action, "quit_action", "Quit", [](MainWindow& w) { w.close(); }},
    {&MainWindow::verify_visible_action, "verify_visible_action", "Verify Visible",
     [](MainWindow& w) { w.verify_visible_rows(); }},
    {&MainWindow::verify_checked_action, "verify_checked_action", "Verify Checked",
     [](MainWindow& w) { w.verify_checked_rows(); }},
    {&MainWindow::verify_unverified_action, "verify_unverified_action", "Verify Unverified",
     [](MainWindow& w) { w.verify_unverified_rows(); }},
    {&MainWindow::open_url_action, "open_url_action", "Open URL",
     [](MainWindow& w) { w.open_current_url(); }},
    {&MainWindow::copy_url_action, "copy_url_action", "Copy URL",
     [](MainWindow& w) { w.copy_current_url(); }},
    {&MainWindow::preview_action, "preview_action", "Preview",
     [](MainWindow& w) { w.preview_current_url(); }},
    {&MainWindow::play_action, "play_action", "Play Selected",
     [](MainWindow& w) { w.play_current_selection(); }},
    {&MainWindow::stop_action, "stop_action", "Stop Player", [](MainWindow& w) { w.stop_player(); }},
    {&MainWindow::one_click_fix_action, "one_click_fix_action", "One Click Fix",
     [](MainWindow& w) { w.run_one_click_fix(); }},
    {&MainWindow::remove_checked_action, "remove_checked_action", "Remove Checked",
     [](MainWindow& w) { w.remove_checked_rows(); }},
    {&MainWindow::remove_current_row_action, "remove_current_row_action", "Remove Current Row",
     [](MainWindow& w) { w.remove_current_row(); }},
    {&MainWindow::remove_dead_action, "remove_dead_action", "Remove Dead",
     [](MainWindow& w) { w.remove_dead_rows(); }},
    {&MainWindow::remove_bad_url_action, "remove_bad_url_action", "Remove Bad URL",
     [](MainWindow& w) { w.remove_bad_url_rows(); }},
    {&MainWindow::quarantine_bad_url_action, "quarantine_bad_url_action", "Quarantine Bad URL",
     [](MainWindow& w) { w.quarantine_bad_url_rows(); }},
    {&MainWindow::keep_checked_action, "keep_checked_action", "Keep Checked Only",
     [](MainWindow& w) { w.keep_checked_only(); }},
    {&MainWindow::keep_visible_action, "keep_visible_action", "Keep Visible Only",
     [](MainWindow& w) { w.keep_visible_only(); }},
    {&MainWindow::keep_duplicates_action, "keep_duplicates_action", "Keep Duplicates Only",
     [](MainWindow& w) { w.keep_duplicate_rows_only(); }},
    {&MainWindow::review_bad_url_action, "review_bad_url_action", "Review Bad URL",
     [](MainWindow& w) { w.review_bad_url_rows(); }},
    {&MainWindow::show_bad_url_action, "show_bad_url_action", "Show Bad URL",
     [](MainWindow& w) { w.show_bad_url_only(); }},
    {&MainWindow::show_working_action, "show_working_action", "Show Working",
     [](MainWindow& w) { w.show_working_only(); }},
    {&MainWindow::show_dead_action, "show_dead_action", "Show Dead",
     [](MainWindow& w) { w.show_dead_only(); }},
    {&MainWindow::show_unverified_action, "show_unverified_action", "Show Unverified",
     [](MainWindow& w) { w.show_unverified_only(); }},
    {&MainWindow::show_duplicate_urls_action, "show_duplicate_urls_action", "Show Dup URLs",
     [](MainWindow& w) { w.show_duplicate_urls_only(); }},
    {&MainWindow::show_duplicate_names_action, "show_duplicate_names_action", "Show Dup Names",
     [](MainWindow& w) { w.show_duplicate_names_only(); }},
    {&MainWindow::review_duplicates_action, "review_duplicates_action", "Review Duplicates",
     [](MainWindow& w) { w.review_duplicate_rows(); }},
    {&MainWindow::export_duplicates_action, "export_duplicates_action", "Export Duplicates",
     [](MainWindow& w) { w.export_duplicate_rows(); }},
    {&MainWindow::show_live_action, "show_live_action", "Show Live",
     [](MainWindow& w) { w.show_live_only(); }},
    {&MainWindow::show_vod_action, "show_vod_action", "Show VOD", [](MainWindow& w) { w.show_vod_only(); }},
    {&MainWindow::show_series_action, "show_series_action", "Show Series",
     [](MainWindow& w) { w.show_series_only(); }},
    {&MainWindow::show_http_action, "show_http_action", "Show HTTP",
     [](MainWindow& w) { w.show_http_only(); }},
    {&MainWindow::show_https_action, "show_https_action", "Show HTTPS",
     [](MainWindow& w) { w.show_https_only(); }},
    {&MainWindow::show_xtream_action, "show_xtream_action", "Show Xtream",
     [](MainWindow& w) { w.show_xtream_only(); }},
    {&MainWindow::keep_http_action, "keep_http_action", "Keep HTTP",
     [](MainWindow& w) { w.keep_scheme_only(QStringLiteral("http")); }},
    {&MainWindow::keep_https_action, "keep_https_action", "Keep HTTPS",
     [](MainWindow& w) { w.keep_scheme_only(QStringLiteral("https")); }},
    {&MainWindow::keep_xtream_action, "keep_xtream_action", "Keep Xtream",
     [](MainWindow& w) { w.keep_scheme_only(QStringLiteral("xtream")); }},
    {&MainWindow::http_report_action, "http_report_action", "HTTP Report",
     [](MainWindow& w) { w.export_scheme_report(QStringLiteral("http")); }},
    {&MainWindow::https_report_action, "https_report_action", "HTTPS Report",
     [](MainWindow& w) { w.export_scheme_report(QStringLiteral("https")); }},
    {&MainWindow::xtream_report_action, "xtream_report_action", "Xtream Report",
     [](MainWindow& w) { w.export_scheme_report(QStringLiteral("xtream")); }},
    {&MainWindow::http_package_action, "http_package_action", "HTTP Package",
     [](MainWindow& w) { w.export_scheme_package(QStringLiteral("http")); }},
    {&MainWindow::https_package_action, "https_package_action", "HTTPS Package",
     [](MainWindow& w) { w.export_scheme_package(QStringLiteral("https")); }},
    {&MainWindow::xtream_package_action, "xtream_package_action", "Xtream Package",
     [](MainWindow& w) { w.export_scheme_package(QStringLiteral("xtream")); }},
    {&MainWindow::check_working_action, "check_working_action", "Check Working",
     [](MainWindow& w) { w.check_working_rows(); }},
    {&MainWindow::check_live_action, "check_live_action", "Check Live",
     [](MainWindow& w) { w.check_live_rows(); }},
    {&MainWindow::check_vod_action, "check_vod_action", "Check VOD",
     [](MainWindow& w) { w.check_vod_rows(); }},
    {&MainWindow::check_series_action, "check_series_action", "Check Series",
     [](MainWindow& w) { w.check_series_rows(); }},
    {&MainWindow::check_bad_url_action, "check_bad_url_action", "Check Bad URL",
     [](MainWindow& w) { w.check_bad_url_rows(); }},
    {&MainWindow::mark_checked_dead_action, "mark_checked_dead_action", "Mark Checked Dead",
     [](MainWindow& w) { w.mark_checked_status(Status::Dead); }},
    {&MainWindow::mark_checked_unverified_action, "mark_checked_unverified_action", "Mark Checked Unverified",
     [](MainWindow& w) { w.mark_checked_status(Status::Unverified); }},
    {&MainWindow::mark_checked_bad_url_action, "mark_checked_bad_url_action", "Mark Checked Bad URL",
     [](MainWindow& w) { w.mark_checked_status(Status::BadUrl); }},
    {&MainWindow::toggle_check_action, "toggle_check_action", "Toggle Check",
     [](MainWindow& w) { w.toggle_selected_check(); }},
    {&MainWindow::invert_checks_action, "invert_checks_action", "Invert Checks",
     [](MainWindow& w) { w.invert_checks(); }},
    {&MainWindow::export_bad_url_action, "export_bad_url_action", "Export Bad URL",
     [](MainWindow& w) { w.export_bad_url_rows(); }},
    {&MainWindow::clear_filters_action, "clear_filters_action", "Clear Filters",
     [](MainWindow& w) { w.reset_filters(); }},
    {&MainWindow::set_translation_target_action, "set_translation_target_action", "Set Translate Target",
     [](MainWindow& w) { w.set_translation_target(); }},
    {&MainWindow::translate_english_action, "translate_english_action", "Translate English",
     [](MainWindow& w) { w.set_translation_target_value(QStringLiteral("en"), QStringLiteral("English")); }},
    {&MainWindow::translate_spanish_action, "translate_spanish_action", "Translate Spanish",
     [](MainWindow& w) { w.set_translation_target_value(QStringLiteral("es"), QStringLiteral("Spanish")); }},
    {&MainWindow::translate_german_action, "translate_german_action", "Translate German",
     [](MainWindow& w) { w.set_translation_target_value(QStringLiteral("de"), QStringLiteral("German")); }},
    {&MainWindow::translate_french_action, "translate_french_action", "Translate French",
     [](MainWindow& w) { w.set_translation_target_value(QStringLiteral("fr"), QStringLiteral("French")); }},
    {&MainWindow::translate_selected_name_action, "translate_selected_name_action", "Translate Sel Name",
     [](MainWindow& w) { w.translate_selected_name(); }},
    {&MainWindow::translate_checked_names_action, "translate_checked_names_action", "Translate Checked Names",
     [](MainWindow& w) { w.translate_checked_names(); }},
    {&MainWindow::translate_visible_names_action, "translate_visible_names_action", "Translate Visible Names",
     [](MainWindow& w) { w.translate_visible_names(); }},
    {&MainWindow::translate_all_names_action, "translate_all_names_action", "Translate All Names",
     [](MainWindow& w) { w.translate_all_names(); }},
    {&MainWindow::translate_selected_group_action, "translate_selected_group_action", "Translate Sel Group",
     [](MainWindow& w) { w.translate_selected_group(); }},
    {&MainWindow::translate_checked_groups_action, "translate_checked_groups_action",
     "Translate Checked Groups", [](MainWindow& w) { w.translate_checked_groups(); }},
    {&MainWindow::translate_visible_groups_action, "translate_visible_groups_action",
     "Translate Visible Groups", [](MainWindow& w) { w.translate_visible_groups(); }},
    {&MainWindow::translate_all_groups_action, "translate_all_groups_action", "Translate All Groups",
     [](MainWindow& w) { w.translate_all_groups(); }},
    {&MainWindow::show_translated_action, "show_translated_action", "Show Translated",
     [](MainWindow& w) { w.show_translated_rows(); }},
    {&MainWindow::restore_selected_name_action, "restore_selected_name_action", "Restore Sel Name",
     [](MainWindow& w) { w.restore_selected_name(); }},
    {&MainWindow::restore_checked_names_action, "restore_checked_names_action", "Restore Checked Names",
     [](MainWindow& w) { w.restore_checked_names(); }},
    {&MainWindow::restore_selected_group_action, "restore_selected_group_action", "Restore Sel Group",
     [](MainWindow& w) { w.restore_selected_group(); }},
    {&MainWindow::restore_checked_groups_action, "restore_checked_groups_action", "Restore Checked Groups",
     [](MainWindow& w) { w.restore_checked_groups(); }},
    {&MainWindow::restore_all_translations_action, "restore_all_translations_action",
     "Restore All Translations", [](MainWindow& w) { w.restore_all_translations(); }},
    {&MainWindow::export_translation_report_action, "export_translation_report_action", "Translation Report",
     [](MainWindow& w) { w.export_translation_report(); }},
    {&MainWindow::translate_visible_names_package_action, "translate_visible_names_package_action",
     "Translate Visible Names + Package", [](MainWindow& w) { w.translate_visible_names_then_package(); }},
    {&MainWindow::translate_visible_groups_package_action, "translate_visible_groups_package_action",
     "Translate Visible Groups + Package", [](MainWindow& w) { w.translate_visible_groups_then_package(); }},
    {&MainWindow::translate_visible_all_package_action, "translate_visible_all_package_action",
     "Translate Visible All + Package", [](MainWindow& w) { w.translate_visible_all_then_package(); }},
    {&MainWindow::translate_checked_names_package_action, "translate_checked_names_package_action",
     "Translate Checked Names + Package", [](MainWindow& w) { w.translate_checked_names_then_package(); }},
    {&MainWindow::translate_checked_groups_package_action, "translate_checked_groups_package_action",
     "Translate Checked Groups + Package", [](MainWindow& w) { w.translate_checked_groups_then_package(); }},
    {&MainWindow::translate_checked_all_package_action, "translate_checked_all_package_action",
     "Translate Checked All + Package", [](MainWindow& w) { w.translate_checked_all_then_package(); }},
    {&MainWindow::apply_selected_group_action, "apply_selected_group_action", "Selected Group To Checked",
     [](MainWindow& w) { w.apply_selected_group_to_checked(); }},
    {&MainWindow::move_checked_to_editor_group_action, "move_checked_to_editor_group_action",
     "Move Checked To Editor Group", [](MainWindow& w) { w.move_checked_to_editor_group(); }},
    {&MainWindow::check_selected_group_action, "check_selected_group_action", "Check Selected Group",
     [](MainWindow& w) { w.check_selected_group_rows(); }},
    {&MainWindow::keep_selected_group_action, "keep_selected_group_action", "Keep Selected Group",
     [](MainWindow& w) { w.keep_selected_group_only(); }},
    {&MainWindow::rename_selected_group_action, "rename_selected_group_action", "Rename Selected Group",
     [](MainWindow& w) { w.rename_selected_group(); }},
    {&MainWindow::export_selected_group_action, "export_selected_group_action", "Export Selected Group",
     [](MainWindow& w) { w.export_selected_group_rows(); }},
    {&MainWindow::export_selected_group_m3u_action, "export_selected_group_m3u_action", "Selected Group M3U",
     [](MainWindow& w) { w.export_selected_group_m3u(); }},
    {&MainWindow::export_selected_group_package_action, "export_selected_group_package_action",
     "Selected Group Package", [](MainWindow& w) { w.export_selected_group_package(); }},
    {&MainWindow::check_selected_domain_action, "check_selected_domain_action", "Check Selected Domain",
     [](MainWindow& w) { w.check_selected_domain_rows(); }},
    {&MainWindow::keep_selected_domain_action, "keep_selected_domain_action", "Keep Selected Domain",
     [](MainWindow& w) { w.keep_selected_domain_only(); }},
    {&MainWindow::export_selected_domain_action, "export_selected_domain_action", "Export Selected Domain",
     [](MainWindow& w) { w.export_selected_domain_rows(); }},
    {&MainWindow::export_selected_domain_m3u_action, "export_selected_domain_m3u_action",
     "Selected Domain M3U", [](MainWindow& w) { w.export_selected_domain_m3u(); }},
    {&MainWindow::export_selected_domain_package_action, "export_selected_domain_package_action",
     "Selected Domain Package", [](MainWindow& w) { w.export_selected_domain_package(); }},
    {&MainWindow::show_selected_domain_action, "show_selected_domain_action", "Show Selected Domain",
     [](MainWindow& w) { w.show_selected_domain_only(); }},
    {&MainWindow::review_selected_domain_action, "review_selected_domain_action", "Review Selected Domain",
     [](MainWindow& w) { w.review_selected_domain_rows(); }},
    {&MainWindow::mark_selected_domain_working_action, "mark_selected_domain_working_action",
     "Mark Selected Domain Working",
     [](MainWindow& w) { w.mark_selected_domain_status(Status::Working); }},
    {&MainWindow::mark_selected_domain_dead_action, "mark_selected_domain_dead_action",
     "Mark Selected Domain Dead",
     [](MainWindow& w) { w.mark_selected_domain_status(Status::Dead); }},
    {&MainWindow::mark_selected_domain_bad_url_action, "mark_selected_domain_bad_url_action",
     "Mark Selected Domain Bad URL",
     [](MainWindow& w) { w.mark_selected_domain_status(Status::BadUrl); }},
    {&MainWindow::check_selected_name_action, "check_selected_name_action", "Check Selected Name",
     [](MainWindow& w) { w.check_selected_name_rows(); }},
    {&MainWindow::keep_selected_name_action, "keep_selected_name_action", "Keep Selected Name",
     [](MainWindow& w) { w.keep_selected_name_only(); }},
    {&MainWindow::export_selected_name_action, "export_selected_name_action", "Export Selected Name",
     [](MainWindow& w) { w.export_selected_name_rows(); }},
    {&MainWindow::export_selected_name_m3u_action, "export_selected_name_m3u_action", "Selected Name M3U",
     [](MainWindow& w) { w.export_selected_name_m3u(); }},
    {&MainWindow::export_selected_name_package_action, "export_selected_name_package_action",
     "Selected Name Package", [](MainWindow& w) { w.export_selected_name_package(); }},
    {&MainWindow::show_selected_name_action, "show_selected_name_action", "Show Selected Name",
     [](MainWindow& w) { w.show_selected_name_only(); }},
    {&MainWindow::review_selected_name_action, "review_selected_name_action", "Review Selected Name",
     [](MainWindow& w) { w.review_selected_name_rows(); }},
    {&MainWindow::review_selected_group_name_action, "review_selected_group_name_action",
     "Review Group + Name", [](MainWindow& w) { w.review_selected_group_name_rows(); }},
    {&MainWindow::mark_selected_name_working_action, "mark_selected_name_working_action",
     "Mark Selected Name Working",
     [](MainWindow& w) { w.mark_selected_name_status(Status::Working); }},
    {&MainWindow::mark_selected_name_dead_action, "mark_selected_name_dead_action", "Mark Selected Name Dead",
     [](MainWindow& w) { w.mark_selected_name_status(Status::Dead); }},
    {&MainWindow::mark_selected_name_bad_url_action, "mark_selected_name_bad_url_action",
     "Mark Selected Name Bad URL",
     [](MainWindow& w) { w.mark_selected_name_status(Status::BadUrl); }},
    {&MainWindow::show_selected_extension_action, "show_selected_extension_action", "Show Selected Ext",
     [](MainWindow& w) { w.show_selected_extension_only(); }},
    {&MainWindow::check_selected_extension_action, "check_selected_extension_action", "Check Selected Ext",
     [](MainWindow& w) { w.check_selected_extension_rows(); }},
    {&MainWindow::keep_selected_extension_action, "keep_selected_extension_action", "Keep Selected Ext",
     [](MainWindow& w) { w.keep_selected_extension_only(); }},
    {&MainWindow::review_selected_extension_action, "review_selected_extension_action", "Review Selected Ext",
     [](MainWindow& w) { w.review_selected_extension_rows(); }},
    {&MainWindow::export_selected_extension_action, "export_selected_extension_action", "Export Selected Ext",
     [](MainWindow& w) { w.export_selected_extension_rows(); }},
    {&MainWindow::export_selected_extension_package_action, "export_selected_extension_package_action",
     "Selected Ext Package", [](MainWindow& w) { w.export_selected_extension_package(); }},
    {&MainWindow::mark_selected_extension_working_action, "mark_selected_extension_working_action",
     "Mark Selected Ext Working",
     [](MainWindow& w) { w.mark_selected_extension_status(Status::Working); }},
    {&MainWindow::mark_selected_extension_dead_action, "mark_selected_extension_dead_action",
     "Mark Selected Ext Dead",
     [](MainWindow& w) { w.mark_selected_extension_status(Status::Dead); }},
    {&MainWindow::mark_selected_extension_bad_url_action, "mark_selected_extension_bad_url_action",
     "Mark Selected Ext Bad URL",
     [](MainWindow& w) { w.mark_selected_extension_status(Status::BadUrl); }},
    {&MainWindow::load_guide_file_action, "load_guide_file_action", "Load Guide File",
     [](MainWindow& w) { w.load_guide_file(); }},
    {&MainWindow::load_header_guide_action, "load_header_guide_action", "Load Guide from Playlist Header",
     [](MainWindow& w) { w.load_guide_from_header(); }},
    {&MainWindow::clear_guide_action, "clear_guide_action", "Clear Guide", [](MainWindow& w) { w.clear_guide(); }},
    {&MainWindow::show_rows_without_guide_action, "show_rows_without_guide_action", "Show Rows Without Guide",
     [](MainWindow& w) { w.show_rows_without_guide(); }},
    {&MainWindow::show_rows_with_guide_action, "show_rows_with_guide_action", "Show Rows With Guide",
     [](MainWindow& w) { w.show_rows_with_guide(); }},
    {&MainWindow::suggest_guide_ids_action, "suggest_guide_ids_action", "Suggest Guide IDs",
     [](MainWindow& w) { w.suggest_guide_ids(); }},
    {&MainWindow::export_visible_guide_action, "export_visible_guide_action", "Export Guide for Visible Rows",
     [](MainWindow& w) { w.export_visible_guide(); }},
    {&MainWindow::export_checked_guide_action, "export_checked_guide_action", "Export Guide for Checked Rows",
     [](MainWindow& w) { w.export_checked_guide(); }},
};

// A command by the text it has in the menus; commands that no menu offers are named here.
using Command = void (*)(MainWindow&);
Command command_for_text(const QString& text) {
    for (const ActionEntry& entry : ACTIONS)
        if (text == QLatin1String(entry.text))
            return entry.command;
    static const std::pair<const char*, Command> OTHERS[] = {
        {"Copy Details", [](MainWindow& w) { w.copy_current_details(); }},
        {"Export Row", [](MainWindow& w) { w.export_current_row(); }},
        {"Set Working", [](MainWindow& w) { w.mark_selected_status(Status::Working); }},
        {"Set Dead", [](MainWindow& w) { w.mark_selected_status(Status::Dead); }},
        {"Set Bad URL", [](MainWindow& w) { w.mark_selected_status(Status::BadUrl); }},
        {"Remove Missing URLs", [](MainWindow& w) { w.remove_missing_urls(); }},
        {"Remove Duplicates", [](MainWindow& w) { w.remove_duplicates(); }},
        {"Keep Working Only", [](MainWindow& w) { w.keep_working_only(); }},
        {"Mark Checked Working", [](MainWindow& w) { w.mark_checked_working(); }},
        {"Check Dead Rows", [](MainWindow& w) { w.check_dead_rows(); }},
        {"Ready Export", [](MainWindow& w) { w.export_ready_m3u(); }},
    };
    for (const auto& [other, command] : OTHERS)
        if (text == QLatin1String(other))
            return command;
    return nullptr;
}

// The context menu's groups, a separator after each but the last.
const std::vector<std::vector<const char*>> CONTEXT_GROUPS = {
    {"Open URL", "Preview", "Copy URL", "Copy Details", "Export Row"},
    {"Toggle Check", "Set Working", "Set Dead", "Set Bad URL"},
    {"Mark Checked Dead",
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
     "Mark Selected Ext Bad URL"},
    {"Keep Checked Only", "Quarantine Bad URL", "Check Bad URL", "Remove Bad URL", "Export Bad URL",
     "Remove Checked", "Show Rows Without Guide", "Suggest Guide IDs", "Export Guide for Checked Rows"},
};

// The Repair tab's sections and the texts of their commands, in order.
const std::vector<std::pair<const char*, std::vector<const char*>>> REPAIR_SECTION_TEXTS = {
    {"Cleanup",
     {"Remove Checked", "Remove Dead", "Remove Missing URLs", "Remove Bad URL", "Quarantine Bad URL",
      "Remove Duplicates", "Keep Checked Only", "Keep Visible Only", "Keep Working Only",
      "Keep Duplicates Only"}},
    {"Status And Verification",
     {"Mark Checked Working", "Mark Checked Dead", "Mark Checked Unverified", "Mark Checked Bad URL",
      "Check Working", "Check Dead Rows", "Check Live", "Check VOD", "Check Series", "Check Bad URL",
      "Invert Checks", "Review Bad URL"}},
    {"Views And Schemes",
     {"Show Working",      "Show Dead",         "Show Unverified", "Show Dup URLs", "Show Dup Names",
      "Review Duplicates", "Export Duplicates", "Show Live",       "Show VOD",      "Show Series",
      "Show HTTP",         "Show HTTPS",        "Show Xtream",     "Keep HTTP",     "Keep HTTPS",
      "Keep Xtream",       "HTTP Report",       "HTTPS Report",    "Xtream Report", "HTTP Package",
      "HTTPS Package",     "Xtream Package"}},
    {"Export And Recovery",
     {"Ready Export", "Ready Report", "Ready Package", "Export Bad URL", "Export Checked M3U",
      "Checked Report", "Checked Package", "Domain Report", "Source Quality Report", "Focus Snapshot",
      "Cleanup Snapshot Package", "Audit Current View", "Package Current View", "Quarantine Then Package",
      "Save Checked Session", "Save Working Session", "Save Visible Session", "Restore Previous Workset"}},
    {"Translation",
     {"Set Translate Target",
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
      "Translate Checked All + Package"}},
    {"Selected Group",
     {"Selected Group To Checked", "Move Checked To Editor Group", "Check Selected Group",
      "Keep Selected Group", "Rename Selected Group", "Export Selected Group", "Selected Group M3U",
      "Selected Group Package"}},
    {"Selected Domain",
     {"Check Selected Domain", "Keep Selected Domain", "Export Selected Domain", "Selected Domain M3U",
      "Selected Domain Package", "Show Selected Domain", "Review Selected Domain"}},
    {"Selected Name",
     {"Check Selected Name", "Keep Selected Name", "Export Selected Name", "Selected Name M3U",
      "Selected Name Package", "Show Selected Name", "Review Selected Name", "Review Group + Name"}},
    {"Selected Extension",
     {"Show Selected Ext", "Check Selected Ext", "Keep Selected Ext", "Review Selected Ext",
      "Export Selected Ext", "Selected Ext Package"}},
    {"Guide",
     {"Load Guide File", "Load Guide from Playlist Header", "Show Rows Without Guide", "Show Rows With Guide",
      "Suggest Guide IDs", "Export Guide for Visible Rows", "Export Guide for Checked Rows", "Clear Guide"}},
};

// The command of a text, found once when the window is built: a text without one is a fault of
// this program, which must not wait for a click to show.
MainWindow::NamedCommand resolved(const char* text) {
    const QString label = QString::fromLatin1(text);
    const Command command = command_for_text(label);
    if (!command)
        qFatal("No command has the text \"%s\"", text);
    return {label, command};
}

} // namespace

void MainWindow::resolve_named_commands() {
    for (const std::vector<const char*>& texts : CONTEXT_GROUPS) {
        std::vector<NamedCommand>& group = context_menu_groups.emplace_back();
        for (const char* text : texts)
            group.push_back(resolved(text));
    }
    for (const auto& [title, texts] : REPAIR_SECTION_TEXTS) {
        RepairSection& section = repair_sections.emplace_back();
        section.title = QString::fromLatin1(title);
        for (const char* text : texts)
            section.actions.push_back(resolved(text));
    }
}

const std::vector<MainWindow::NamedCommand>& MainWindow::repair_section_actions(const QString& title) const {
    static const std::vector<NamedCommand> none;
    for (const RepairSection& section : repair_sections)
        if (section.title == title)
            return section.actions;
    return none;
}

void MainWindow::setup_actions() {
    for (const ActionEntry& entry : ACTIONS) {
        auto* action = new QAction(QString::fromLatin1(entry.text), this);
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this, [this, command = entry.command] { command(*this); });
        this->*entry.member = action;
    }
    load_action->setShortcut(QKeySequence::Open);
    save_session_action->setShortcut(QKeySequence::Save);
    copy_url_action->setShortcut(QKeySequence::Copy);
    verify_visible_action->setShortcut(QKeySequence(QStringLiteral("F5")));
    quit_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Delete removes the current row only while the grid has focus: in a text field it deletes text.
    remove_current_row_action->setShortcut(QKeySequence::Delete);
    remove_current_row_action->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(remove_current_row_action);
    restore_workset_action->setShortcut(QKeySequence::Undo);
    redo_workset_action->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    play_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    stop_action->setShortcut(QKeySequence(QStringLiteral("Esc")));
    toggle_check_action->setShortcut(QKeySequence(QStringLiteral("Space")));

    load_link_action = new QAction(QStringLiteral("Load Playlist Link\u2026"), this);
    load_link_action->setObjectName(QStringLiteral("load_link_action"));
    load_link_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(load_link_action, &QAction::triggered, this, &MainWindow::load_playlist_link);
    stop_download_action = new QAction(QStringLiteral("Stop Download"), this);
    stop_download_action->setObjectName(QStringLiteral("stop_download_action"));
    stop_download_action->setEnabled(false);
    connect(stop_download_action, &QAction::triggered, this, &MainWindow::stop_download);

    // The commands that ask for a file before they act say so in the menus.
    for (QAction* asks : {load_guide_file_action, export_visible_guide_action, export_checked_guide_action})
        asks->setText(asks->text() + QChar(0x2026));

    restore_last_workset_action = new QAction(QStringLiteral("Restore Last Workset"), this);
    restore_last_workset_action->setObjectName(QStringLiteral("restore_last_workset_action"));
    connect(restore_last_workset_action, &QAction::triggered, this, &MainWindow::restore_last_workset);
    restore_last_workset_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    resolve_named_commands();
}

void MainWindow::setup_menus_and_toolbar() {
    // nullptr stands for a separator.
    const auto fill = [](QMenu* menu, std::initializer_list<QAction*> entries) {
        for (QAction* action : entries) {
            if (action)
                menu->addAction(action);
            else
                menu->addSeparator();
        }
    };
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    QMenu* sources = file->addMenu(QStringLiteral("Sources"));
    fill(sources, {load_action, load_folder_action, load_link_action, stop_download_action, merge_action,
                   merge_folder_action, load_session_action, nullptr});
    recent_menu = sources->addMenu(QStringLiteral("Recent"));
    recent_menu->setObjectName(QStringLiteral("recent_menu"));
    read_recent_list();
    fill(file->addMenu(QStringLiteral("Sessions")),
         {save_session_action, save_checked_session_action, save_working_session_action,
          save_visible_session_action, restore_workset_action, redo_workset_action, restore_last_workset_action});
    fill(file->addMenu(QStringLiteral("Exports")),
         {export_visible_action, export_visible_folder_action, export_checked_action,
          export_checked_folder_action, export_checked_m3u_action, export_m3u_action, export_ready_action,
          export_ready_folder_action});
    fill(file->addMenu(QStringLiteral("Reports And Packages")),
         {export_checked_report_action, export_checked_package_action, export_domain_report_action,
          export_source_quality_report_action, export_focus_snapshot_action,
          export_cleanup_snapshot_package_action, export_current_view_audit_action,
          export_current_view_package_action, export_quarantine_then_package_action,
          export_ready_report_action, export_ready_package_action});
    file->addSeparator();
    file->addAction(quit_action);
    QMenu* verify = bar->addMenu(QStringLiteral("Verify"));
    fill(verify->addMenu(QStringLiteral("Targets")), {verify_visible_action, verify_checked_action});
    verify->addAction(verify_unverified_action);
    QMenu* parallel = verify->addMenu(QStringLiteral("Parallel Checks"));
    parallel->addActions(parallel_checks_actions);
    verify->addMenu(QStringLiteral("Check Depth"))->addActions({link_depth_action, stream_depth_action});
    verify->addAction(stop_verification_action);
    QMenu* player_menu = bar->addMenu(QStringLiteral("Player"));
    fill(player_menu->addMenu(QStringLiteral("Links")), {open_url_action, copy_url_action, preview_action});
    fill(player_menu->addMenu(QStringLiteral("Playback")), {play_action, stop_action});
    tools_menu = bar->addMenu(QStringLiteral("Tools"));
    fill(tools_menu->addMenu(QStringLiteral("Cleanup")),
         {one_click_fix_action, remove_checked_action, remove_current_row_action, remove_dead_action,
          remove_bad_url_action,
          quarantine_bad_url_action, keep_checked_action, keep_visible_action, keep_duplicates_action,
          restore_workset_action});
    fill(tools_menu->addMenu(QStringLiteral("Review")),
         {review_bad_url_action, show_bad_url_action, show_working_action, show_dead_action,
          show_unverified_action, show_duplicate_urls_action, show_duplicate_names_action,
          review_duplicates_action, export_duplicates_action});
    fill(tools_menu->addMenu(QStringLiteral("Schemes And Types")),
         {show_live_action, show_vod_action, show_series_action, nullptr, show_http_action, show_https_action,
          show_xtream_action, nullptr, keep_http_action, keep_https_action, keep_xtream_action, nullptr,
          http_report_action, https_report_action, xtream_report_action, nullptr, http_package_action,
          https_package_action, xtream_package_action});
    fill(tools_menu->addMenu(QStringLiteral("Verification")),
         {check_working_action, check_live_action, check_vod_action, check_series_action,
          check_bad_url_action, mark_checked_dead_action, mark_checked_unverified_action,
          mark_checked_bad_url_action, toggle_check_action, invert_checks_action});
    fill(tools_menu->addMenu(QStringLiteral("Reports And Packages")),
         {export_domain_report_action, export_source_quality_report_action, export_focus_snapshot_action,
          export_cleanup_snapshot_package_action, export_current_view_audit_action,
          export_current_view_package_action, export_quarantine_then_package_action, export_bad_url_action,
          save_checked_session_action, save_working_session_action, save_visible_session_action,
          clear_filters_action});
    fill(tools_menu->addMenu(QStringLiteral("Translation")), {set_translation_target_action,
                                                              translate_english_action,
                                                              translate_spanish_action,
                                                              translate_german_action,
                                                              translate_french_action,
                                                              nullptr,
                                                              translate_selected_name_action,
                                                              translate_checked_names_action,
                                                              translate_visible_names_action,
                                                              translate_all_names_action,
                                                              nullptr,
                                                              translate_selected_group_action,
                                                              translate_checked_groups_action,
                                                              translate_visible_groups_action,
                                                              translate_all_groups_action,
                                                              nullptr,
                                                              show_translated_action,
                                                              restore_selected_name_action,
                                                              restore_checked_names_action,
                                                              restore_selected_group_action,
                                                              restore_checked_groups_action,
                                                              restore_all_translations_action,
                                                              export_translation_report_action,
                                                              nullptr,
                                                              translate_visible_names_package_action,
                                                              translate_visible_groups_package_action,
                                                              translate_visible_all_package_action,
                                                              translate_checked_names_package_action,
                                                              translate_checked_groups_package_action,
                                                              translate_checked_all_package_action});
    fill(tools_menu->addMenu(QStringLiteral("Guide")),
         {load_guide_file_action, load_header_guide_action, clear_guide_action, nullptr,
          show_rows_without_guide_action, show_rows_with_guide_action, suggest_guide_ids_action, nullptr,
          export_visible_guide_action, export_checked_guide_action});
    QMenu* scope = tools_menu->addMenu(QStringLiteral("Selected Scope"));
    fill(scope->addMenu(QStringLiteral("Group")),
         {apply_selected_group_action, move_checked_to_editor_group_action, check_selected_group_action,
          keep_selected_group_action, rename_selected_group_action, export_selected_group_action,
          export_selected_group_m3u_action, export_selected_group_package_action});
    fill(scope->addMenu(QStringLiteral("Domain")),
         {check_selected_domain_action, keep_selected_domain_action, export_selected_domain_action,
          export_selected_domain_m3u_action, export_selected_domain_package_action,
          show_selected_domain_action, review_selected_domain_action, mark_selected_domain_working_action,
          mark_selected_domain_dead_action, mark_selected_domain_bad_url_action});
    fill(scope->addMenu(QStringLiteral("Name")),
         {check_selected_name_action, keep_selected_name_action, export_selected_name_action,
          export_selected_name_m3u_action, export_selected_name_package_action, show_selected_name_action,
          review_selected_name_action, review_selected_group_name_action, mark_selected_name_working_action,
          mark_selected_name_dead_action, mark_selected_name_bad_url_action});
    fill(scope->addMenu(QStringLiteral("Extension")),
         {show_selected_extension_action, check_selected_extension_action, keep_selected_extension_action,
          review_selected_extension_action, export_selected_extension_action,
          export_selected_extension_package_action, mark_selected_extension_working_action,
          mark_selected_extension_dead_action, mark_selected_extension_bad_url_action});
}

void MainWindow::show_table_context_menu(const QPoint& pos) {
    const QModelIndex index = table->indexAt(pos);
    if (index.isValid()) {
        table->selectRow(index.row());
        update_details();
    }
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
    repair_action_list->clear();
    for (const NamedCommand& action : repair_section_actions(title))
        repair_action_list->addItem(action.text);
    if (repair_action_list->count() > 0)
        repair_action_list->setCurrentRow(0);
}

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
            action.run(*this);
            return;
        }
    }
    dialogs->warning(QStringLiteral("Action Missing"),
                     QStringLiteral("The selected repair action could not be found."));
}

void MainWindow::wire_repair_section() {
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
