#pragma once

#include "grid/channel_filter_proxy.h"
#include "grid/channel_table_model.h"
#include "command_plans.h"
#include "window/dialogs.h"
#include "load/guide_loader.h"
#include "window/guide_holder.h"
#include "window/main_window_controls.h"
#include "window/task_gate.h"
#include "window/task_strip.h"
#include "window/translation_run.h"
#include "window/verification_run.h"
#include "load/playlist_download.h"
#include "load/playlist_loader.h"
#include "window/undo_history.h"
#include "translate/translate_worker.h"
#include "player/preview_player.h"
#include "player/url_opener.h"
#include "verify/verify_worker.h"
#include "grid_view.h"
#include "workset_rules.h"
#include "workset_views.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QMediaPlayer>
#include <QSettings>
#include <QRect>
#include <QSize>
#include <QVideoFrame>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QAction;
class QActionGroup;
class QAudioOutput;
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
class QTimer;
class QThreadPool;
class QToolButton;
class QVBoxLayout;
class QVideoWidget;

namespace queldrax {

class SeekSlider;

// The size rule's lower bounds and the window's minimum size: both fit a 1280 x 720 screen.
inline constexpr QSize MAIN_WINDOW_LOWER_BOUND{1240, 660};
inline constexpr QSize MAIN_WINDOW_MINIMUM{1100, 640};
// The window size for a screen's available size; no screen gives the fallback size.
QSize main_window_size(std::optional<QSize> available);
// Selects the item of that text (trimmed; the fallback when empty), else the fallback's item,
// else the first item.
void set_combo_to_value(QComboBox* box, const QVariant& value,
                        const QString& fallback = QStringLiteral("All"));
// The stored splitter sizes as the splitter is to get them (each pane at least its minimum width,
// the left one yielding first); nothing when the entry is absent, empty or not all whole numbers.
std::optional<QList<int>> splitter_sizes_from_setting(const QVariant& stored);
// Where and how large the window was; clamped to the available screen area. Nothing when the
// entry is absent or not whole numbers.
struct WindowPlacement {
    QRect frame;
    bool maximized = false;
};
std::optional<WindowPlacement> window_placement_from_setting(const QVariant& stored, const QRect& available);
// Where the workset is written when the window closes.
QString recovery_session_path();
// The recent files, folders and links (with what they carry, so readable by the user only).
QString recent_list_path();
inline constexpr int MAX_RECENT = 10;
// Writes a file of the data folder atomically, readable by the user only, never through a link
// or another user's entry; empty when it worked, else the path and the reason.
QString write_data_file(const QString& path, const std::function<void(const ChunkSink&)>& produce);


// Whether QUELDRAX_QT_NO_MEDIA, as given, turns the player off.
bool media_disabled_by(const QString& value);
// The side tab that QUELDRAX_START_TAB names, or -1.
int start_tab_index(const QString& value);

// The whole user interface; its slots are the commands.
class MainWindow : public QMainWindow, public MainWindowControls {
    Q_OBJECT

public:
    static const QStringList IMPORT_SUFFIXES;

    MainWindow();
    ~MainWindow() override;

    // Tests put scripted dialogs in place of the real ones, and a recorder in place of the
    // programs that open links.
    void set_dialogs(std::unique_ptr<Dialogs> replacement) { dialogs = std::move(replacement); }
    void set_url_opener(std::unique_ptr<UrlOpener> replacement) { url_opener = std::move(replacement); }

    // The current record's link as it can be played or opened outside, else empty.
    QString current_external_url(bool allow_xtream = false) const;

    // Selection and rows (the current record is the model's own object).
    Channel* current_channel() const;
    int current_proxy_row() const;
    void set_active_proxy_row(int row);
    ChannelList visible_channels() const;
    QList<int> queued_proxy_rows() const;
    QString current_url() const;
    // Import and merge after their dialogs.
    void load_folder_path(const QString& folder);
    void merge_file_path(const QString& path);
    void merge_folder_path(const QString& folder);
    // Reads the files on the loader's thread while the window paints and ignores the user's
    // input; the task strip shows the progress at once, or only when the read takes a moment.
    // Nothing when the window was closed meanwhile, or (after a box) while a download runs.
    std::optional<PlaylistLoader::Outcome>
    read_playlists(const QStringList& files, const QString& scope, bool progress_at_once,
                   PlaylistLoader::Source source = PlaylistLoader::Source::Playlists);
    // One file for a load or merge: a failure is shown in a box with the given title, the
    // normalization is logged under `label`.
    std::optional<PlaylistLoader::Outcome> read_playlist_file(const QString& path, const QString& label,
                                                              const QString& failure_title);
    // Reads every playlist of a folder with the loading progress; nothing when it holds none
    // (already reported). `files` receives the files found, failed ones included, `failed` the
    // names of those that could not be read, and `header` the files' headers merged.
    // The same for a given set of files, which must not be empty.
    std::optional<ChannelList> read_file_set(const QStringList& files, const QString& source_label,
                                             OptionalHeader& header, QStringList* failed = nullptr);
    // Load Folder and Merge Folder for a set of files (dropped ones); `source` is the current path.
    void load_file_set(const QStringList& files, const QString& source);
    void merge_file_set(const QStringList& files);
    // Dropped files and folders: one playlist as Load File, several or a folder as Load Folder;
    // over a workset with rows, "Replace or Merge?" comes first.
    void open_dropped_paths(const QStringList& paths);
    std::optional<ChannelList> load_channels_from_folder(const QString& folder, const QString& source_label,
                                                         QStringList& files, OptionalHeader& header,
                                                         QStringList* failed = nullptr);
    // Before a load or merge replaces a workset that has rows: one "Restore Previous Workset"
    // brings it back.
    void snapshot_before_load();
    // The steps every load and merge ends with: `kept` copied, then `fresh` records taken.
    void show_loaded_rows(const ChannelList& kept, ChannelList fresh, const QString& reset_message,
                          const QString& path_text);

    // Focus keys and row sets of the current row; an empty key after a refusal box.
    struct FocusRows {
        QString key;
        ChannelList rows;
    };
    QString selected_group();
    QString selected_domain();
    QString selected_name();
    QString selected_extension();
    FocusRows selected_group_rows();
    FocusRows selected_domain_rows();
    FocusRows selected_name_rows();
    FocusRows selected_extension_rows();
    ChannelList scheme_rows(const QString& scheme) const;
    ChannelList duplicate_rows() const;

    // Load normalisation with its two log lines; gives the records for the model.
    ChannelList normalize_loaded_channels(JsonList values,
                                          const QString& source_label = QStringLiteral("session"));
    // Sets every record's check mark to the test's result (hidden records too); gives how many
    // are checked now.
    int check_rows_by_predicate(const std::function<bool(const Channel&)>& test);
    // Replaces the workset by copies of the kept records and re-selects the first row.
    void replace_workset(const ChannelList& kept);
    // Starts a verification of the records on a pool thread.
    void start_verify_task(const ChannelList& records, const QString& scope_label);
    // Sets the status of the given records and logs it under the label.
    void mark_rows_status(const ChannelList& rows, Status status, const QString& label);

    // What reports, exports, packages and sessions read: the workset, the view, the current row,
    // the source path, the filter bar and the translation target as they stand.
    ViewState view_state() const;
    // Writes one file of a command. A failure is shown in "Write Failed" and logged, with the path
    // and the reason; the command then stops. Gives whether the file was written.
    bool write_output_file(const QString& path, std::string_view bytes);
    bool write_output_file(const QString& path, const std::function<void(const ChunkSink&)>& produce);
    // A file name in the folder the dialogs start in, as the save dialogs propose it.
    QString proposed_path(const QString& file_name) const;
    // Shows the box when there is one; gives whether the command must stop.
    bool refused(const std::optional<Refusal>& refusal);

    // Rows and documents of the exports.
    ChannelList build_ready_rows();
    Json build_checked_report_payload(const ChannelList& rows) const;
    Json build_source_quality_payload(const ChannelList& rows) const;
    Json build_source_quality_report_payload() const;
    Json build_focus_snapshot_payload() const;
    Json build_focus_snapshot_payload_for_rows(const ChannelList& rows, const Channel* current) const;
    Json build_current_view_audit_payload() const;
    Json build_ready_report_payload() const;
    // Writes one row file of the rows under the scope label.
    void export_rows(const ChannelList& rows, const QString& label);
    // Writes the row file and, for playable rows, the playlist into a folder the user picks.
    void export_rows_to_folder(const ChannelList& rows, const QString& label, const QString& base_stem);
    // The package engines.
    void export_focus_package(const ChannelList& rows, const QString& safe_label,
                              const QString& dialog_title);
    void run_package_plan(const PackagePlan& plan);
    // Asks for the session file and writes the rows.
    void save_session_rows(const SessionPlan& plan);
    // "Load Session" after its dialog.
    void load_session_path(const QString& path);

    // "Load File" after its dialog: replaces the workset by the records of one playlist file.
    void load_path(const QString& path);
    // The steps after a playlist file was read: one undo level, the rows, `source` (a file or a
    // link) as the current path, Recent.
    void show_loaded_file(PlaylistLoader::Outcome loaded, const QString& source);
    // "Load Playlist Link…": downloads the playlist in the background (Stop Download and
    // closing end it), then reads it as Load File reads a file; the link is the current path.
    void load_playlist_link();
    void load_playlist_link_url(const QString& link);

    // ---- The programme guide (held beside the workset, never in sessions) ----
    void load_guide_file();
    void load_guide_files(const QStringList& files);
    void load_guide_from_header();
    void clear_guide();
    void show_rows_without_guide();
    void show_rows_with_guide();
    void suggest_guide_ids();
    void export_visible_guide();
    void export_checked_guide();
    // The guide's addresses in the workset's header (x-tvg-url, url-tvg, tvg-url), http(s) only,
    // each once.
    QStringList header_guide_links() const;
    // "Guide: id — now: …, next: …" for a row, at the guide clock's time; empty without a guide.
    QString guide_line(const Channel& record) const;
    void stop_download();
    // The Recent list: most recent first, at most MAX_RECENT, kept in recent_list_path().
    void remember_recent(const QString& entry);
    void open_recent(const QString& entry);
    void read_recent_list();
    void write_recent_list();
    void rebuild_recent_menu();
    // Where the open and save dialogs start: the current file's folder, the folder itself after
    // Load Folder, the working directory after a link or when there is none.
    QString dialog_folder() const;
    // What the command line names: the first path is opened as "Load File" would open it.
    void open_command_line_paths(const QStringList& paths);

public Q_SLOTS:
    // The actions and the menu bar (construction), the grid's context menu, the Repair tab.
    void setup_actions();
    void setup_menus_and_toolbar();
    void show_table_context_menu(const QPoint& pos);
    void populate_repair_section(const QString& title);
    void run_selected_repair_action();
    void run_one_click_fix();
    // Takes the undo snapshot, then loads the session written when the window last closed.
    void restore_last_workset();

    // The settings store: the filter bar and the splitter at start, everything at close.
    void restore_settings();
    void save_settings();

public:
    // The session written at close, for "Restore Last Workset"; gives false (and says why on
    // standard error) when it could not be written.
    bool write_recovery_session();

public Q_SLOTS:

    void load_file();
    void load_folder();
    void merge_file();
    void merge_folder();

    void toggle_command_panel(bool checked);
    void toggle_filter_panel(bool checked);
    void apply_startup_tab_override();
    void apply_brand_theme();
    // Below 800 px of height the brand panel is one line that also holds the deck and filter
    // toggles, and the panels' captions give their room to the grid.
    void fit_window_height();

    void apply_filters();
    void refresh_group_filter();
    void reset_filters();
    void apply_focus_filters(const QString& status_value = QStringLiteral("All"),
                             const QString& type_value = QStringLiteral("All"));
    void apply_search_focus(const QString& text);
    void show_bad_url_only();
    void show_working_only();
    void show_dead_only();
    void show_unverified_only();
    void show_live_only();
    void show_vod_only();
    void show_series_only();
    void show_http_only();
    void show_https_only();
    void show_xtream_only();
    void refresh_view_state(bool preserve_selection = false);
    // The filter bar as its widgets stand.
    GridView::Bar filter_bar() const;
    // The grid shows that view from now on.
    void show_view(GridView next);

    void update_stats();
    void update_details();
    void on_table_clicked(const QModelIndex& index);
    void on_table_double_clicked(const QModelIndex& index);
    void copy_current_url();
    void copy_current_details();

    // Checks, marks, removals and undo.
    // Takes an undo level of the workset as it stands.
    void snapshot_current_workset();
    // One level back; then one level forward again.
    void restore_previous_workset();
    void redo_workset_change();
    // Checks the rows the rule picks (and only those) with a log line.
    void check_rows_by_rule(CheckRule rule, const QString& label);
    void check_dead_rows();
    void check_bad_url_rows();
    void check_working_rows();
    void check_live_rows();
    void check_vod_rows();
    void check_series_rows();
    void invert_checks();
    void toggle_selected_check();
    void mark_selected_status(Status status);
    void mark_checked_status(Status status);
    void mark_checked_working();
    void remove_dead_rows();
    void remove_bad_url_rows();
    void remove_checked_rows();
    // The current row leaves the workset (one undo step, a log line).
    void remove_current_row();
    void remove_duplicates();
    void remove_missing_urls();
    void keep_working_only();

    // Row editor and groups.
    void load_selected_into_editor();
    void apply_selected_edit();
    void apply_checked_edit();
    void apply_selected_group_to_checked();
    void move_checked_to_editor_group();
    void rename_selected_group();

    // Focus views.
    void apply_domain_focus(const QString& domain);
    void apply_name_focus(const QString& name);
    void show_selected_domain_only();
    void show_selected_name_only();
    void show_selected_extension_only();
    void review_selected_domain_rows();
    void review_selected_name_rows();
    void review_selected_extension_rows();
    void review_selected_group_name_rows();
    void check_selected_group_rows();
    void check_selected_domain_rows();
    void check_selected_name_rows();
    void check_selected_extension_rows();
    void keep_selected_group_only();
    void keep_selected_domain_only();
    void keep_selected_name_only();
    void keep_selected_extension_only();
    void mark_selected_domain_status(Status status);
    void mark_selected_name_status(Status status);
    void mark_selected_extension_status(Status status);

    // Scheme, duplicate and bulk views.
    void keep_scheme_only(const QString& scheme);
    void show_duplicate_urls_only();
    void show_duplicate_names_only();
    void review_duplicate_rows();
    void keep_duplicate_rows_only();
    void review_bad_url_rows();
    void check_visible_rows();
    void clear_checks();
    void keep_checked_only();
    void keep_visible_only();

    // Preview player and detached player (the player carries them out), and links outside.
    void play_current_selection();
    void play_adjacent_channel(int step);
    void toggle_play_pause();
    void seek_relative(qint64 delta_ms);
    void restart_current_media();
    void toggle_player_loop(bool checked);
    void capture_player_snapshot();
    void stop_player();
    void toggle_mute();
    void set_player_volume(int value);
    void set_playback_rate(const QString& value);
    void seek_player(qint64 position);
    void handle_player_more_action(const QString& value);
    void on_player_position_changed(qint64 position);
    void on_player_duration_changed(qint64 duration);
    void on_player_state_changed(QMediaPlayer::PlaybackState state);
    void on_player_media_status_changed(QMediaPlayer::MediaStatus status);
    void on_player_error(QMediaPlayer::Error error, const QString& text);
    void detach_player_widget();
    void reattach_player_widget();
    void open_current_url();
    void preview_current_url();

    // Row files and playlists.
    void export_visible();
    void export_checked();
    void export_bad_url_rows();
    void export_duplicate_rows();
    void export_current_row();
    void export_selected_group_rows();
    void export_selected_domain_rows();
    void export_selected_name_rows();
    void export_selected_extension_rows();
    void export_visible_folder();
    void export_checked_folder();
    void export_ready_folder();
    void export_visible_m3u();
    void export_checked_m3u();
    void export_ready_m3u();
    void export_selected_group_m3u();
    void export_selected_domain_m3u();
    void export_selected_name_m3u();

    // Reports.
    void export_checked_report();
    void export_source_quality_report();
    void export_focus_snapshot();
    void export_current_view_audit();
    void export_domain_report();
    void export_ready_report();
    void export_scheme_report(const QString& scheme);

    // Packages and the bad-URL quarantine.
    void export_checked_package();
    void export_scheme_package(const QString& scheme);
    void export_selected_group_package();
    void export_selected_domain_package();
    void export_selected_name_package();
    void export_selected_extension_package();
    void export_cleanup_snapshot_package();
    void export_current_view_package();
    void export_quarantine_then_package();
    void export_ready_package();
    void quarantine_bad_url_rows();

    // Sessions.
    void save_session();
    void save_checked_session();
    void save_working_session();
    void save_visible_session();
    void load_session();

    // Translation.
    void set_translation_target();
    void set_translation_target_value(const QString& target, const QString& label);
    void translate_to_english();
    void translate_to_spanish();
    void translate_to_german();
    void translate_to_french();
    void translate_row_field(queldrax::Channel& channel, const QString& field_name);
    void translate_selected_name();
    void translate_selected_group();
    // `followup` runs once this task has finished; it is kept only when the task starts, so a
    // refused start leaves a running chain's own step alone.
    void start_translate_task(const queldrax::ChannelList& rows, const QString& field_name,
                              const QString& scope_label, std::function<void()> followup = nullptr);
    void finish_translate_task(const std::shared_ptr<queldrax::TranslateResults>& results,
                               const QString& field_name, const QString& scope_label,
                               const QString& target_lang);
    void handle_translate_failure(const QString& scope_label, const QString& message,
                                  const QString& stack_text);
    void translate_checked_names();
    void translate_visible_names();
    void translate_all_names();
    void translate_checked_groups();
    void translate_visible_groups();
    void translate_all_groups();
    void translate_visible_names_then_package();
    void translate_visible_groups_then_package();
    void translate_visible_all_then_package();
    void translate_checked_names_then_package();
    void translate_checked_groups_then_package();
    void translate_checked_all_then_package();
    queldrax::ChannelList translated_rows() const;
    queldrax::Json build_translation_report_payload() const;
    void show_translated_rows();
    void restore_selected_name();
    void restore_checked_names();
    void restore_selected_group();
    void restore_checked_groups();
    void restore_all_translations();
    void export_translation_report();

    // Link verification.
    void verify_visible_rows();
    void verify_checked_rows();
    // The visible rows whose status counts as Unverified, with the scope "Unverified".
    void verify_unverified_rows();
    // A verdict of the running verification: its row changes with the next batch, at most
    // every half second.
    void receive_verdict(const queldrax::VerifyResult& result);
    void apply_pending_verdicts();
    void finish_verify_task(const std::shared_ptr<queldrax::VerifyResults>& results,
                            const QString& scope_label);
    void handle_verify_failure(const QString& message, const QString& stack_text);
    // Ends a running verification early: the verdicts gathered so far are applied.
    void stop_verification();
    // How many links a verification checks at once (the "Parallel Checks" choice), kept in the
    // settings store at once.
    void set_parallel_checks(int links);
    // How far verification looks (the "Check Depth" choice), kept in the settings store at once;
    // a run keeps the depth it started with.
    void set_verify_depth(VerifyDepth depth);

    void append_task_log(const QString& text);
    // `caption` names the task on the progress bar: "Loading", "Downloading", "Reading the guide".
    void start_loading_progress(const QString& scope_label, const QString& caption = QStringLiteral("Loading"));
    // The bar follows a task that starts now, or none: empty, with the idle caption.
    void show_task_started(const QString& caption);
    void show_no_task();
    void update_loading_progress(int percent, const QString& name = QString());
    void finish_loading_progress(bool reset_to_idle = false);
    void update_verify_progress(int percent, const QString& name = QString());
    void update_translate_progress(int percent, const QString& name = QString());

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // The preview player, which keeps the player's state below; made first, so that the state
    // members can name its fields.
    std::unique_ptr<PreviewPlayer> player;

    // A command as the context menu and the Repair tab offer it: its text and what it runs.
    struct NamedCommand {
        QString text;
        void (*run)(MainWindow&) = nullptr;
    };
    struct RepairSection {
        QString title;
        std::vector<NamedCommand> actions;
    };
    // The Repair tab's sections and the context menu's groups, each text's command found once
    // when the window is built.
    std::vector<RepairSection> repair_sections;
    std::vector<std::vector<NamedCommand>> context_menu_groups;

    // State, in construction order.
    QSettings settings;
    QString brand_icon_path;
    QString saved_group_filter;
    // The workset's model, made first (the families below work on it), and the grid's proxy.
    ChannelTableModel* model = nullptr;
    ChannelFilterProxy* proxy = nullptr;
    // The model's records, always the current workset (bound once when the model is made).
    WorksetView channels;
    QString current_path;
    const bool& player_available;
    QThreadPool* thread_pool = nullptr;
    // Set when the window closes: running tasks stop at once and deliver nothing.
    std::shared_ptr<std::atomic_bool> task_stop = std::make_shared<std::atomic_bool>(false);
    // The running playlist download, if any.
    PlaylistDownload* active_download = nullptr;
    bool loading_cancelled = false; // the window closed while playlists were read
    PlaylistLoader* active_loader = nullptr;

    // The families with a life cycle of their own, and the one gate their tasks pass.
    TaskStrip strip;
    VerificationRun verify_run;
    TranslationRun translate_run;
    GuideHolder guide_holder;
    TaskGate task_gate;
    // Their state under the names the commands read; each family writes its own (tests set some
    // of it to stand for a running task).
    const bool& loading_busy;
    const QString& active_loading_scope;
    int& active_task_percent;
    QString& active_task_name;
    int& max_task_log_lines;
    std::function<qint64()>& task_clock;
    bool& verify_busy;
    QString& active_verify_scope;
    const bool& verify_snapshot_active;
    ProbeOptions& verify_probe_options;
    VerifyConcurrency& verify_concurrency;
    bool& translate_busy;
    QString& active_translate_scope;
    QString& translation_target;
    std::function<void()>& translate_followup;
    const bool& single_translation_busy;
    const bool& translate_snapshot_active;
    TranslationOptions& translation_options;
    const std::shared_ptr<const Guide>& guide;
    std::function<QDateTime()>& guide_clock;
    bool guide_busy() const { return guide_holder.busy(); }

    // What the grid shows: the filter bar's rule and what a view added to it.
    GridView grid_view;
    // The undo levels (rows, header, source and what the path strip said of it) and redo.
    UndoHistory undo;
    // The grid row of the last click on a check box: a shift-click sets the range from it.
    QPersistentModelIndex check_anchor;
    // The group filter's list ("All" first), made again after a change that may touch groups.
    QStringList group_items;
    bool group_items_stale = true;
    // The player's own (PreviewPlayer), named here as the window's.
    QWidget*& detached_player_window;
    bool& player_detached;
    QString& playing_name;
    bool& player_error_shown;
    QVideoFrame& last_video_frame;
    QMediaPlayer* const& media_player;
    QAudioOutput* const& audio_output;

    bool brand_compact = false;
    bool brand_compact_known = false;
    // The record the editor was filled from: an emptied field removes that row's value, and its
    // link, logo, tvg-id and tvg-name are written to no other row.
    std::weak_ptr<Channel> editor_record;
    // Quick Edit's fields as they were last filled (name, group, link, logo, tvg-id, tvg-name),
    // and whether by following the current row: while none differs, the fields follow the
    // current row, and those filled by following count as empty for the commands of checked rows.
    std::array<QString, 6> editor_filled;
    bool editor_followed = false;
    std::array<QLineEdit*, 6> editor_fields() const;
    bool editor_typed() const;
    void fill_editor_from(const Channel* record, bool following);
    void follow_current_row_in_editor();
    // A field's text for Apply Checked and Move Checked To Editor Group.
    QString editor_text_for_checked(QLineEdit* field) const;

    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<UrlOpener> url_opener;
    QStringList recent_entries;

private:
    void create_verification_actions();
    // Reads guide files (downloaded ones named by their links) into the guide, in the background.
    void read_guide_files(const QStringList& files, const QStringList& names, const QString& scope);
    void show_rows_by_guide(bool with_guide);
    void export_guide_rows(const ChannelList& rows, const QString& scope);
    bool guide_ready(const QString& title);
    void wire_repair_section();
    void show_file_set(const QStringList& files, const QStringList& failed, OptionalHeader header,
                       ChannelList loaded, const QString& source);
    void show_merged_file_set(const QStringList& files, OptionalHeader header, ChannelList loaded);
    WorksetState current_workset_state() const;
    void show_workset_state(WorksetState state);
    void resolve_named_commands();
    const std::vector<NamedCommand>& repair_section_actions(const QString& title) const;
    // Load Session's reading and showing; a recovered session logs its own line.
    void load_session_file(const QString& path, bool recovered);
    void translate_selected_field(Channel* record, const QString& field_name);
    void apply_selected_translation(const RecordHandle& handle, const QString& field_name, const QString& source,
                                    const QString& translation, const QString& target);
    // The families' reports to the window.
    void wire_task_families();
    void run_translation_chain(bool visible, bool names, bool groups);
    void restore_rows(const ChannelList& rows, const std::vector<std::string_view>& fields,
                      const QString& log_line);
    void restore_selected_field(std::string_view field);
    void restore_checked_field(std::string_view field);

    // What the player asks of the window.
    PreviewPlayer::Host player_host();
    void wire_player();
    void build_widgets();
    QWidget* build_brand_panel();
    QWidget* build_command_panel();
    QWidget* build_filter_panel();
    QWidget* build_table_panel();
    QWidget* build_right_panel();
    QWidget* build_inspect_tab();
    QWidget* build_edit_tab();
    QWidget* build_repair_page();
    QWidget* build_player_tab();
    void place_filter_choices(bool below_search);
    QString merge_source_text() const;
    QString focus_key_of_current(FocusKind kind);
    FocusRows focus_rows_of_current(FocusKind kind);
    int set_checks_to_members(const ChannelList& rows);
    void show_focus(FocusKind kind, const QString& key);
    void show_focus_verb(FocusKind kind);
    void review_focus_verb(FocusKind kind);
    void check_focus_verb(FocusKind kind);
    void keep_focus_verb(FocusKind kind);
    void mark_focus_verb(FocusKind kind, Status status);
    void show_duplicates_of(bool by_url);
    void run_report_plan(const ReportPlan& plan);
    void export_focus_row_file(FocusKind kind);
    // The playlist exports: playable rows, an optional de-duplication, a dialog and a log line.
    struct PlaylistExport {
        Refusal empty;
        QString title;
        QString proposed;
        QString success_line; // "%1": count, "%2": path
        bool ready = false; // the ready export's own line, which names the rows it could not check
    };
    // Writes the playlist of `share.rows`; its line names what was left out. Gives whether the
    // playlist was written.
    bool export_playlist(const PlaylistRows& share, const PlaylistExport& texts);
    // Adult rows of the workset that Hide Adult keeps out of the visible rows.
    std::size_t hidden_adult_rows() const;
    void export_focus_playlist(FocusKind kind);
    void configure_table();
    void log_normalization(int skipped, int flagged, const QString& source_label);
    // Writes the edited records through the model and shows the result.
    void refresh_after_edit(const ChannelList& edited, const std::function<void(Channel&)>& write);
    // Search, type and status set together (group "All"), then filters applied and the first row selected.
    void focus_filter_bar(const QString& search_text, const QString& type_value, const QString& status_value);
    // Puts the texts in the search field and the three boxes without running the filters.
    void set_filter_bar_quietly(const QString& search_text, const QString& group_value,
                                const QString& type_value, const QString& status_value);
    void wire_filters();
};

} // namespace queldrax
