#pragma once

#include "command_plans.h"
#include "grid/channel_filter_proxy.h"
#include "grid/channel_table_model.h"
#include "grid_view.h"
#include "load/playlist_download.h"
#include "load/playlist_loader.h"
#include "player/preview_player.h"
#include "player/url_opener.h"
#include "window/command_registry.h"
#include "window/dialogs.h"
#include "window/guide_holder.h"
#include "window/history_holder.h"
#include "window/main_window_controls.h"
#include "window/quick_editor.h"
#include "window/recipe_holder.h"
#include "window/secret_store.h"
#include "window/task_gate.h"
#include "window/task_strip.h"
#include "window/translation_run.h"
#include "window/undo_history.h"
#include "window/verification_run.h"
#include "window/window_settings.h"
#include "workset_rules.h"
#include "workset_views.h"

#include <QMainWindow>
#include <QMediaPlayer>
#include <QPersistentModelIndex>
#include <QSettings>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QThreadPool;

namespace queldrax {

// The whole user interface; its slots are the commands, one family a source file
// (main_window_<family>.cpp). The families with a life cycle of their own are classes it owns;
// its actions and widgets are its controls. CONTRIBUTING.md says how to add a command or a view.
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
    void set_secret_store(std::unique_ptr<SecretStore> replacement) { secrets = std::move(replacement); }

    // What the commands read: the selection (the current record is the model's own object), the visible rows,
    // the view, the guide, where dialogs start.
    Channel* current_channel() const;
    int current_proxy_row() const;
    void set_active_proxy_row(int row);
    ChannelList visible_channels() const;
    QList<int> queued_proxy_rows() const;
    QString current_url() const;
    QString current_external_url(bool allow_xtream = false) const;
    ViewState view_state() const;
    bool guide_busy() const { return guide_holder.busy(); }
    QStringList header_guide_links() const;
    QString guide_line(const Channel& record) const;
    QString dialog_folder() const;
    QString proposed_path(const QString& file_name) const;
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
    // Steps the commands share.
    void save_session_rows(const SessionPlan& plan);
    int check_rows_by_predicate(const std::function<bool(const Channel&)>& test);
    void mark_rows_status(const ChannelList& rows, Status status, const QString& label);
    void replace_workset(const ChannelList& kept);
    // Writes one file of a command. A failure is shown in "Write Failed" and logged, with the path
    // and the reason; the command then stops. Gives whether the file was written.
    bool write_output_file(const QString& path, std::string_view bytes);
    bool write_output_file(const QString& path, const std::function<void(const ChunkSink&)>& produce);
    bool refused(const std::optional<Refusal>& refusal);
    void remember_recent(const QString& entry);
    bool write_recovery_session();
    ChannelList normalize_loaded_channels(JsonList values,
                                          const QString& source_label = QStringLiteral("session"));
    // Rows and documents of the exports.
    ChannelList build_ready_rows();
    // A summary line with the dead rows among `rows` that stayed because their link worked lately
    // ("…; kept 14 that worked in the last 3 days."), or as it is when none did.
    QString with_kept_recent(const QString& line, const ChannelList& rows) const;
    Json build_ready_report_payload() const;
    Json build_translation_report_payload() const;
    ChannelList translated_rows() const;

    // ---- Collaborators and state, in construction order.
    // The preview player, made first: the state below names its fields.
    std::unique_ptr<PreviewPlayer> player;
    QSettings settings;
    QString brand_icon_path;
    QString saved_group_filter;
    // The workset's model, made before the families that work on it, and the grid's proxy.
    ChannelTableModel* model = nullptr;
    ChannelFilterProxy* proxy = nullptr;
    // The model's records, always the current workset (bound once when the model is made).
    WorksetView channels;
    QString current_path;
    const bool& player_available;
    QThreadPool* thread_pool = nullptr;
    // Set when the window closes: running tasks stop at once and deliver nothing.
    std::shared_ptr<std::atomic_bool> task_stop = std::make_shared<std::atomic_bool>(false);
    PlaylistDownload* active_download = nullptr; // Load Playlist Link's, while it runs
    bool loading_cancelled = false;              // the window closed while playlists were read
    PlaylistLoader* active_loader = nullptr;
    // The families with a life cycle of their own, and the one gate their tasks pass.
    TaskStrip strip;
    VerificationRun verify_run;
    TranslationRun translate_run;
    GuideHolder guide_holder;
    HistoryHolder history_holder;
    RecipeHolder recipe_holder;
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
    // What the grid shows: the filter bar's rule and what a view added to it.
    GridView grid_view;
    // The undo levels (rows, header, source and what the path strip said of it) and redo.
    UndoHistory undo;
    // The player's own, named here as the window's.
    QWidget*& detached_player_window;
    bool& player_detached;
    QString& playing_name;
    bool& player_error_shown;
    QVideoFrame& last_video_frame;
    QMediaPlayer* const& media_player;
    QAudioOutput* const& audio_output;
    QStringList recent_entries;
    std::unique_ptr<Dialogs> dialogs;
    // Provider accounts' passwords; why it cannot keep them is said once.
    std::unique_ptr<SecretStore> secrets = std::make_unique<KeychainStore>();
    bool secret_store_problem_told = false;
    // The User-Agent each provider account was read with, by its source text (this session).
    QHash<QString, QByteArray> provider_agents;
    // 1 while the player plays a link of the workset's account: one of the account's connections.
    std::shared_ptr<std::atomic_int> player_account_connections = std::make_shared<std::atomic_int>(0);
    std::unique_ptr<UrlOpener> url_opener;

public Q_SLOTS:
    // ---- Construction, settings, the command vocabulary (main_window, _settings, _panels, _actions).
    void setup_actions();
    void setup_menus_and_toolbar();
    void show_table_context_menu(const QPoint& pos);
    void populate_repair_section(const QString& title);
    void run_selected_repair_action();
    void restore_settings();
    void save_settings();
    void apply_startup_tab_override();
    void apply_brand_theme();
    void fit_window_height();
    void toggle_command_panel(bool checked);
    void toggle_filter_panel(bool checked);
    // ---- Sources: files, folders, links, drops and Recent (_import, _sources).
    void load_file();
    void load_folder();
    void merge_file();
    void merge_folder();
    void load_path(const QString& path);
    void load_folder_path(const QString& folder);
    void merge_file_path(const QString& path);
    void merge_folder_path(const QString& folder);
    void load_file_set(const QStringList& files, const QString& source);
    void merge_file_set(const QStringList& files);
    void open_dropped_paths(const QStringList& paths);
    void load_playlist_link();
    // A provider account (_provider): the login, its state, the categories, the rows.
    void load_provider();
    void load_provider_account(const QString& source);
    void tell_secret_store_problem(const QString& problem);
    // The checked (else the current) series rows replaced in place by their episodes.
    void expand_series();
    void load_guide_from_provider();
    void load_playlist_link_url(const QString& link);
    void stop_download();
    void open_recent(const QString& entry);
    void open_command_line_paths(const QStringList& paths);
    void restore_last_workset();
    // ---- The filter bar, the selection and the inspector (_workset).
    void apply_filters();
    void refresh_group_filter();
    void reset_filters();
    void refresh_view_state(bool preserve_selection = false);
    void update_stats();
    void update_details();
    void on_table_clicked(const QModelIndex& index);
    void on_table_double_clicked(const QModelIndex& index);
    void copy_current_url();
    void copy_current_details();
    // ---- Views that narrow the grid through the filter bar (_workset, _views).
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
    void apply_domain_focus(const QString& domain);
    void apply_name_focus(const QString& name);
    void show_selected_domain_only();
    void show_selected_name_only();
    void show_selected_extension_only();
    void show_duplicate_urls_only();
    void show_duplicate_names_only();
    void keep_scheme_only(const QString& scheme);
    // ---- Reviews and checks (which tick rows), marks, removals and undo (_cleanup, _views).
    void snapshot_current_workset();
    // Recording edits into a recipe (_recipes).
    // The keys of the workset as it stands, before a recorded step; null when not recording.
    RowKeys* recipe_keys();
    // Writes the rules at once; a failure is logged with the path and the reason.
    void record_recipe_rules(std::vector<RecipeRule> rules);
    void record_list_rule(RecipeAction::Kind kind);
    // A recipe that could not be written: recording stops and the user is told why.
    void recording_failed(const QString& failure);
    // The rows the user chose to remove, one rule each, recorded before they go.
    void record_removal(const ChannelList& removed);
    // After a recorded step: the keys are valid for the workset as it now is.
    void recipe_step_done();
    // One undo step that keeps `kept`, the rows the user chose to remove recorded.
    void keep_chosen_rows(const ChannelList& kept);
    // Copies of rows before an edit, when recording (else empty); then the rules of the edit.
    ChannelList rows_before_edit(const ChannelList& rows);
    void record_edits(const ChannelList& before, const ChannelList& after);
    // A load that replaces the workset: recording another source stops.
    void stop_recording_for(const QString& source);
    void restore_previous_workset();
    void redo_workset_change();
    void check_rows_by_rule(CheckRule rule, const QString& label);
    void check_dead_rows();
    void check_bad_url_rows();
    void check_working_rows();
    void check_live_rows();
    void check_vod_rows();
    void check_series_rows();
    void invert_checks();
    void toggle_selected_check();
    void check_visible_rows();
    void clear_checks();
    void mark_selected_status(Status status);
    void mark_checked_status(Status status);
    void mark_checked_working();
    void remove_dead_rows();
    void remove_bad_url_rows();
    void remove_checked_rows();
    void remove_current_row();
    void remove_duplicates();
    void remove_missing_urls();
    void keep_working_only();
    void keep_checked_only();
    void keep_visible_only();
    void run_one_click_fix();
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
    void review_duplicate_rows();
    void keep_duplicate_rows_only();
    void review_bad_url_rows();
    // ---- The row editor and groups (_cleanup).
    void load_selected_into_editor();
    void apply_selected_edit();
    void apply_checked_edit();
    void apply_selected_group_to_checked();
    void move_checked_to_editor_group();
    void rename_selected_group();
    // ---- The preview player, which carries them out, and links outside (_player).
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
    // ---- Row files, playlists, reports, packages and the quarantine (_exports).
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
    void export_checked_report();
    void export_source_quality_report();
    void export_focus_snapshot();
    void export_current_view_audit();
    void export_domain_report();
    void export_ready_report();
    void export_scheme_report(const QString& scheme);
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
    void export_history_report();
    // ---- Recipes, the previous download, find and replace, numbers (_recipes).
    void apply_recipe_file();
    void set_recipe_recording(bool on);
    void bind_recipe_to_source();
    void edit_recipe();
    void compare_with_previous_download();
    void show_added_since_last_download();
    void show_changed_since_last_download();
    void find_and_replace();
    void number_channels();
    void quarantine_bad_url_rows();
    // ---- Sessions (_sessions).
    void save_session();
    void save_checked_session();
    void save_working_session();
    void save_visible_session();
    void load_session();
    void load_session_path(const QString& path);
    // ---- The programme guide, held beside the workset and never in sessions (_guide).
    void load_guide_file();
    void load_guide_files(const QStringList& files);
    void load_guide_from_header();
    void clear_guide();
    void show_rows_without_guide();
    void show_rows_with_guide();
    void suggest_guide_ids();
    void export_visible_guide();
    void export_checked_guide();
    // ---- Translation (_translation; the translation run carries out the tasks).
    void set_translation_target();
    void set_translation_target_value(const QString& target, const QString& label);
    void translate_to_english();
    void translate_to_spanish();
    void translate_to_german();
    void translate_to_french();
    void translate_row_field(Channel& channel, const QString& field_name);
    void translate_selected_name();
    void translate_selected_group();
    // `followup` runs once this task has finished; it is kept only when the task starts, so a
    // refused start leaves a running chain's own step alone.
    void start_translate_task(const ChannelList& rows, const QString& field_name, const QString& scope_label,
                              std::function<void()> followup = nullptr);
    void finish_translate_task(const std::shared_ptr<TranslateResults>& results, const QString& field_name,
                               const QString& scope_label, const QString& target_lang);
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
    void show_translated_rows();
    // The rows whose stream check found a protected stream (DASH with ContentProtection), a
    // picture smaller than the row's name promises, a black first picture.
    void show_drm_streams();
    void show_quality_below_name();
    void show_black_pictures();
    void show_same_pictures();
    void restore_selected_name();
    void restore_checked_names();
    void restore_selected_group();
    void restore_checked_groups();
    void restore_all_translations();
    void export_translation_report();
    // ---- Verification and the task strip (_tasks; the verification run and the strip carry them out).
    void verify_visible_rows();
    void verify_checked_rows();
    void verify_unverified_rows();
    void start_verify_task(const ChannelList& records, const QString& scope_label);
    void receive_verdict(const VerifyResult& result);
    void apply_pending_verdicts();
    void finish_verify_task(const std::shared_ptr<VerifyResults>& results, const QString& scope_label);
    void handle_verify_failure(const QString& message, const QString& stack_text);
    void stop_verification();
    void set_parallel_checks(int links);
    void set_verify_depth(VerifyDepth depth);
    // The verdicts' history: record it or not, its file, the days a dead link that worked stays.
    void set_history_recording(bool on);
    void choose_history_file();
    void set_keep_recent_days(int days);
    void append_task_log(const QString& text);
    void start_loading_progress(const QString& scope_label,
                                const QString& caption = QStringLiteral("Loading"));
    void update_loading_progress(int percent, const QString& name = QString());
    void finish_loading_progress(bool reset_to_idle = false);
    void update_verify_progress(int percent, const QString& name = QString());
    void update_translate_progress(int percent, const QString& name = QString());

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- Loads and merges: reading on the loader's thread and showing (_import, _sources, _sessions).
    // Reads the files on the loader's thread while the window paints and ignores the user's
    // input; the task strip shows the progress at once, or only when the read takes a moment.
    // Nothing when the window was closed meanwhile, or (after a box) while a download runs.
    std::optional<PlaylistLoader::Outcome>
    read_playlists(const QStringList& files, const QString& scope, bool progress_at_once,
                   PlaylistLoader::Source source = PlaylistLoader::Source::Playlists);
    std::optional<PlaylistLoader::Outcome> read_playlist_file(const QString& path, const QString& label,
                                                              const QString& failure_title);
    std::optional<ChannelList> read_file_set(const QStringList& files, const QString& source_label,
                                             OptionalHeader& header, QStringList* failed = nullptr);
    std::optional<ChannelList> load_channels_from_folder(const QString& folder, const QString& source_label,
                                                         QStringList& files, OptionalHeader& header,
                                                         QStringList* failed = nullptr);
    void snapshot_before_load();
    void show_loaded_rows(const ChannelList& kept, ChannelList fresh, const QString& reset_message,
                          const QString& path_text);
    void show_loaded_file(PlaylistLoader::Outcome loaded, const QString& source);
    void show_file_set(const QStringList& files, const QStringList& failed, OptionalHeader header,
                       ChannelList loaded, const QString& source);
    void show_merged_file_set(const QStringList& files, OptionalHeader header, ChannelList loaded);
    QString merge_source_text() const;
    void log_normalization(int skipped, int flagged, const QString& source_label);
    void load_session_file(const QString& path, bool recovered);
    void read_recent_list();
    void write_recent_list();
    void rebuild_recent_menu();
    // A fresh read of a bound source: the download compared with the previous one (a shrunken
    // one asked about), the recipe applied; the lines to say after the rows are shown, or none
    // when the workset stays.
    struct FreshRead {
        QStringList lines;   // the log and the box
        QStringList details; // the log only
        std::vector<std::string> added;
        std::vector<std::string> changed;
        bool bound = false;
    };
    // The account of the workset's source with its password (from its links, else asked for) and
    // a User-Agent; none when there is none or the user cancels.
    std::optional<std::pair<ProviderAddress, QByteArray>> provider_of_workset(const QString& title);
    // How a check of these records keeps the workset's account's connection limit: nothing when
    // none of them is the account's, none when the user cancels. Reads the account's state and
    // asks when no connection is free, and whether to go on at the time the check will take.
    std::optional<std::vector<ConnectionAccount>> account_rule_for(const ChannelList& records);
    void show_stream_fact_rows(const char* fact, const QString& title, const QString& noun);
    // Whether the player now holds one of the workset's account's connections.
    void update_player_connection();
    // Runs `work` off the window's thread for a list of more than some thousands of rows, with
    // the strip's progress and the user's input held; at once for a smaller one.
    // With a stop flag, Escape and the window's close set it.
    void run_heavy(std::size_t rows, const QString& scope, const QString& caption,
                   const std::function<void()>& work, std::atomic<bool>* stop = nullptr);
    // Whether work off the window's thread over that many rows must wait for a running task
    // (the box is shown then).
    bool workset_held_busy(std::size_t rows);
    void show_rows_since_last_download(bool added);
    void apply_field_edits(const ChannelList& rows, const std::vector<std::size_t>& at,
                           const std::vector<std::string>& values, const std::string& field,
                           std::optional<RecipeRule> every_row_rule);
    std::optional<FreshRead> curate_fresh_read(ChannelList& rows, const OptionalHeader& header,
                                               const QString& source);
    void tell_fresh_read(const FreshRead& read);
    WorksetState current_workset_state() const;
    void show_workset_state(WorksetState state);
    // ---- Focus slices of the current row and the views' steps (_views, _workset).
    ChannelList scheme_rows(const QString& scheme) const;
    ChannelList duplicate_rows() const;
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
    GridView::Bar filter_bar() const;
    // The grid shows that view from now on.
    void show_view(GridView next);
    void focus_filter_bar(const QString& search_text, const QString& type_value, const QString& status_value);
    void set_filter_bar_quietly(const QString& search_text, const QString& group_value,
                                const QString& type_value, const QString& status_value);
    std::size_t hidden_adult_rows() const;
    // ---- Exports (_exports).
    void export_rows(const ChannelList& rows, const QString& label);
    void export_rows_to_folder(const ChannelList& rows, const QString& label, const QString& base_stem,
                               bool ready = false);
    void export_focus_package(const ChannelList& rows, const QString& safe_label,
                              const QString& dialog_title);
    void run_package_plan(const PackagePlan& plan);
    void run_report_plan(const ReportPlan& plan);
    void export_focus_row_file(FocusKind kind);
    void export_focus_playlist(FocusKind kind);
    // The playlist exports: playable rows, an optional de-duplication, a dialog and a log line.
    struct PlaylistExport {
        Refusal empty;
        QString title;
        QString proposed;
        QString success_line; // "%1": count, "%2": path
        bool ready = false;   // the ready export's own line, which names the rows it could not check
    };
    bool export_playlist(const PlaylistRows& share, const PlaylistExport& texts);
    // ---- The row editor (_cleanup).
    void refresh_after_edit(const ChannelList& edited, const std::function<void(Channel&)>& write);
    // ---- The guide and translation (_guide, _translation).
    void read_guide_files(const QStringList& files, const QStringList& names, const QString& scope);
    void show_rows_by_guide(bool with_guide);
    void export_guide_rows(const ChannelList& rows, const QString& scope);
    bool guide_ready(const QString& title);
    void translate_selected_field(Channel* record, const QString& field_name);
    void apply_selected_translation(const RecordHandle& handle, const QString& field_name,
                                    const QString& source, const QString& translation, const QString& target);
    void run_translation_chain(bool visible, bool names, bool groups);
    void restore_rows(const ChannelList& rows, const std::vector<std::string_view>& fields,
                      const QString& log_line);
    void restore_selected_field(std::string_view field);
    void restore_checked_field(std::string_view field);
    // ---- Building and wiring the window (main_window, _panels, _actions, _player, _tasks).
    void wire_filters();
    void wire_player();
    PreviewPlayer::Host player_host();
    void wire_repair_section();
    void wire_task_families();
    void wire_history();
    void create_verification_actions();
    void resolve_named_commands();
    const std::vector<NamedCommand>& repair_section_actions(const QString& title) const;

    // The Repair tab's sections and the context menu's groups, built from the command registry.
    std::vector<RepairSection> repair_sections;
    std::vector<std::vector<NamedCommand>> context_menu_groups;
    // The grid row of the last click on a check box: a shift-click sets the range from it.
    QPersistentModelIndex check_anchor;
    // The group filter's list ("All" first), made again after a change that may touch groups.
    QStringList group_items;
    bool group_items_stale = true;
    bool brand_compact = false;
    bool brand_compact_known = false;
    // Quick Edit's fields and what they were filled from.
    QuickEditor editor;
};

} // namespace queldrax
