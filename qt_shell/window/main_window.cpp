#include "window/main_window.h"

#include "link_masking.h"

#include "grid/channel_table_view.h"
#include "io/load_normalization.h"
#include "settings_table.h"
#include "window/application.h"
#include "window/eliding_label.h"
#include "window/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAudioOutput>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>
#include <QVideoWidget>

#include <algorithm>
#include <array>

namespace queldrax {

const QStringList MainWindow::IMPORT_SUFFIXES = {QStringLiteral(".m3u"), QStringLiteral(".json"),
                                                 QStringLiteral(".m3u8")};

namespace {

// The check column toggles through on_table_clicked alone, so that one click is one toggle. It
// paints its own box: the style's indicator all but vanishes on the dark rows.
class CheckColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the style draw the cell without its check indicator and text, which keeps the row
    // background and selection, then draws a 14-pixel box centred in the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const bool checked = cell.checkState == Qt::Checked;
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view); // row background, selection

        QRectF box(0, 0, 14, 14);
        box.moveCenter(QRectF(option.rect).center());
        // The view paints its other cells with the same painter, so pen, brush and antialiasing
        // must be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(checked ? 0xe25b5b : 0x8391a0), 1.2));
        painter->setBrush(QColor(checked ? 0xc74747 : 0x11171e));
        painter->drawRoundedRect(box, 2.5, 2.5);
        if (checked) {
            painter->setPen(QPen(QColor(0xf7f8fa), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick's points are offsets inside the 14 x 14 box and have to be changed together
            // with its size.
            const QPointF tick[] = {box.topLeft() + QPointF(3.2, 7.4), box.topLeft() + QPointF(6.0, 10.2),
                                    box.topLeft() + QPointF(11.0, 4.0)};
            painter->drawPolyline(tick, 3);
        }
        painter->restore();
    }

protected:
    // The base class would toggle the check state here on a mouse release or Space. Together with
    // on_table_clicked, one click would then toggle twice.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }
};

// A focused control that handles Copy or Space itself keeps the key: the window's shortcuts
// (Copy URL, Toggle Check) act on the grid's row only when no control wants it. Text fields do
// this on their own; read-only text views, buttons, combo boxes and lists do not.
class ControlsKeepTheirKeys : public QObject {
public:
    ControlsKeepTheirKeys(QWidget* owner_window, QAbstractItemView* grid)
        : QObject(owner_window), owner(owner_window), table(grid) {
        // Filtering on the application shows this object the events of every widget. Being a child
        // of the window, it is deleted with the window, and Qt then drops the filter.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
        // Accepting it turns the key into an ordinary key press for that widget.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // An override that nobody accepts travels on to the parent widgets, so only the focused
        // widget itself counts. The window test leaves dialogs and other top-level windows alone.
        if (!widget || widget != QApplication::focusWidget() || widget->window() != owner)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            // A selection in a read-only view is what the user means to copy.
            const auto copy_selection = [event](auto* view) {
                // Without a selection the event passes on, and the window's Copy shortcut acts on
                // the grid's row.
                if (!view || !view->textCursor().hasSelection())
                    return false;
                view->copy();
                event->accept();
                return true;
            };
            return copy_selection(qobject_cast<QTextEdit*>(widget)) ||
                   copy_selection(qobject_cast<QPlainTextEdit*>(widget));
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const auto* view = qobject_cast<QAbstractItemView*>(widget);
            // The grid is the one item view left out: Space there must still reach the window's
            // Toggle Check.
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                (view && view != table)) {
                event->accept(); // the control gets the key press
                return true;
            }
        }
        return false;
    }

private:
    QWidget* owner;
    QAbstractItemView* table;
};

// Name takes the width the other columns leave, but never less than a readable floor. When the
// grid is narrow, the columns that may give way do so (down to nothing): the history's columns
// first, then Domain, so that the check, Name, Group, Type and Status stay whole; only then does
// the view scroll sideways. The other columns stay the user's to resize, those that give way
// included: their width then is what they give way from. A column the user turned off stays off.
class NameColumnStretch : public QObject {
public:
    explicit NameColumnStretch(QTableView* view) : QObject(view), table(view), viewport(view->viewport()) {
        QHeaderView* header = table->horizontalHeader();
        header->setStretchLastSection(false);
        for (Yielding& column : yielding)
            column.wanted =
                header->sectionSize(column.section) > 0 ? header->sectionSize(column.section) : column.wanted;
        connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (fitting)
                return;
            for (Yielding& column : yielding)
                if (section == column.section && size > 0)
                    column.wanted = size;
            if (section != ChannelTableModel::NameColumn)
                fit();
        });
        viewport->installEventFilter(this);
    }

    // The user's choice of a column (from the header's menu).
    void set_shown(int section, bool shown) {
        for (Yielding& column : yielding)
            if (column.section == section) {
                column.off = !shown;
                fit();
                return;
            }
        table->horizontalHeader()->setSectionHidden(section, !shown);
        fit();
    }
    bool shown(int section) const {
        for (const Yielding& column : yielding)
            if (column.section == section)
                return !column.off;
        return !table->horizontalHeader()->isSectionHidden(section);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared with the pointer kept: the view may be half destroyed while its viewport
        // still has events.
        if (watched == viewport && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    struct Yielding {
        int section;
        int wanted;
        bool off;
    };

    bool yields(int section) const {
        return std::any_of(yielding.begin(), yielding.end(),
                           [section](const Yielding& column) { return column.section == section; });
    }

    void fit() {
        QHeaderView* header = table->horizontalHeader();
        int fixed = 0;
        for (int section = 0; section < header->count(); ++section)
            if (section != ChannelTableModel::NameColumn && !yields(section) &&
                !header->isSectionHidden(section))
                fixed += header->sectionSize(section);
        int room = table->viewport()->width() - fixed - NAME_FLOOR;
        std::array<int, 3> sizes{};
        for (std::size_t i = 0; i < yielding.size(); ++i) {
            if (yielding[i].off)
                continue;
            int size = std::clamp(room, 0, yielding[i].wanted);
            if (size < YIELD_FLOOR)
                size = 0;
            sizes[i] = size;
            room -= size;
        }
        const int name = std::max(NAME_FLOOR, room + NAME_FLOOR);
        fitting = true;
        for (std::size_t i = 0; i < yielding.size(); ++i) {
            header->setSectionHidden(yielding[i].section, sizes[i] == 0);
            if (sizes[i] > 0 && header->sectionSize(yielding[i].section) != sizes[i])
                header->resizeSection(yielding[i].section, sizes[i]);
        }
        if (header->sectionSize(ChannelTableModel::NameColumn) != name)
            header->resizeSection(ChannelTableModel::NameColumn, name);
        fitting = false;
    }

    static constexpr int NAME_FLOOR = 180;
    static constexpr int YIELD_FLOOR = 60; // narrower than this, a column hides
    QTableView* table;
    QWidget* viewport;
    // In the order they get room: the last gives way first. The history's start off.
    std::array<Yielding, 3> yielding{{{ChannelTableModel::DomainColumn, 160, false},
                                      {ChannelTableModel::UptimeColumn, 80, true},
                                      {ChannelTableModel::LastWorkingColumn, 110, true}}};
    bool fitting = false;
};

} // namespace

// Leaves 40 pixels of width and 60 of height free, within an upper and a lower bound. A 1920 x
// 1080 area gives 1720 x 980, 1366 x 768 gives 1326 x 708, and 1280 x 720 gives exactly the lower
// bound, 1240 x 660. Smaller areas get that lower bound as well.
QSize main_window_size(std::optional<QSize> available) {
    if (!available)
        return {1500, 920};
    // Lower bounds that a 1280 x 720 screen can hold.
    const int width = std::max(std::min(available->width() - 40, 1720), MAIN_WINDOW_LOWER_BOUND.width());
    const int height = std::max(std::min(available->height() - 60, 980), MAIN_WINDOW_LOWER_BOUND.height());
    return {width, height};
}

// Case and surrounding spaces do not matter, so " TRUE " turns the player off. Other words, such
// as "on" or "0", and an unset variable leave it on.
bool media_disabled_by(const QString& value) {
    const QString word = value.trimmed().toLower();
    return word == QStringLiteral("1") || word == QStringLiteral("true") || word == QStringLiteral("yes");
}

MainWindow::MainWindow()
    : player(std::make_unique<PreviewPlayer>(
          player_host(), media_disabled_by(qEnvironmentVariable("QUELDRAX_QT_NO_MEDIA")))),
      settings(QString::fromLatin1(SETTINGS_ORGANIZATION), QString::fromLatin1(SETTINGS_APPLICATION)),
      model(new ChannelTableModel({}, this)), player_available(player->player_available),
      thread_pool(QThreadPool::globalInstance()),
      verify_run({*model, strip, *thread_pool, settings, task_stop}),
      translate_run({*model, strip, *thread_pool, settings, task_stop}),
      guide_holder(*model, strip, task_stop), history_holder(settings),
      recipe_holder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
      task_gate(strip, verify_run, translate_run, guide_holder, active_download),
      loading_busy(strip.loading_busy), active_loading_scope(strip.active_loading_scope),
      active_task_percent(strip.active_task_percent), active_task_name(strip.active_task_name),
      max_task_log_lines(strip.max_task_log_lines), task_clock(strip.task_clock),
      verify_busy(verify_run.verify_busy), active_verify_scope(verify_run.active_verify_scope),
      verify_snapshot_active(verify_run.verify_snapshot_active),
      verify_probe_options(verify_run.verify_probe_options),
      verify_concurrency(verify_run.verify_concurrency), translate_busy(translate_run.translate_busy),
      active_translate_scope(translate_run.active_translate_scope),
      translation_target(translate_run.translation_target),
      translate_followup(translate_run.translate_followup),
      single_translation_busy(translate_run.single_translation_busy),
      translate_snapshot_active(translate_run.translate_snapshot_active),
      translation_options(translate_run.translation_options), guide(guide_holder.guide),
      guide_clock(guide_holder.guide_clock), detached_player_window(player->detached_player_window),
      player_detached(player->player_detached), playing_name(player->playing_name),
      player_error_shown(player->player_error_shown), last_video_frame(player->last_video_frame),
      media_player(player->media_player), audio_output(player->audio_output) {
    setWindowTitle(QStringLiteral("QUELDRAX TOLVERANE"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(
        main_window_size(screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt));
    setMinimumSize(MAIN_WINDOW_MINIMUM);
    setAcceptDrops(true); // playlists and folders dropped anywhere on the window

    brand_icon_path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("icon.ico"));
    if (QFileInfo::exists(brand_icon_path))
        setWindowIcon(QIcon(brand_icon_path));

    saved_group_filter = settings::filter_group.read(settings);

    dialogs = std::make_unique<QtDialogs>(this);
    url_opener = std::make_unique<DesktopUrlOpener>();

    proxy = new ChannelFilterProxy(this);
    proxy->setSourceModel(model);
    channels = WorksetView(model);
    connect(model, &ChannelTableModel::workset_changed, this, [this](const WorksetChange& change) {
        if (change.groups_may_change)
            group_items_stale = true;
    });

    build_widgets(*this);
    editor.attach({name_edit, group_edit, url_edit, logo_edit, tvg_id_edit, tvg_name_edit});
    apply_brand_theme();
    create_verification_actions();
    setup_actions();
    setup_menus_and_toolbar();
    wire_filters();

    wire_player();
    wire_task_families();
    wire_history();
    wire_repair_section();
    connect(table, &QTableView::customContextMenuRequested, this, &MainWindow::show_table_context_menu);
    restore_settings();
    fit_window_height();
    apply_startup_tab_override();
}

MainWindow::~MainWindow() {
    // Raised before any member is destroyed. The flag is shared, so a task that holds its own
    // pointer can still read it after the window is gone.
    task_stop->store(true);
    // The video area belongs to this window: take it back from a detached window.
    reattach_player_widget();
}

void MainWindow::apply_brand_theme() {
    setStyleSheet(brand_style_sheet());
}

void MainWindowControls::configure_table(MainWindow& window) {
    auto* grid = new ChannelTableView;
    table = grid;
    table->setObjectName(QStringLiteral("table"));
    table->setModel(window.proxy);
    grid->set_workset(window.model);
    // The workset kept at the last close is pointed to while the grid is empty.
    grid->set_restore_check([] { return QFileInfo(recovery_session_path()).isFile(); });
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setMinimumWidth(520);
    // The name takes the spare width: it is what the user reads.
    table->setColumnWidth(ChannelTableModel::GroupColumn, 140);
    table->setColumnWidth(ChannelTableModel::TypeColumn, 70);
    table->setColumnWidth(ChannelTableModel::DomainColumn, 160);
    table->setColumnWidth(ChannelTableModel::StatusColumn, 100);
    table->setColumnWidth(ChannelTableModel::UptimeColumn, 80);
    table->setColumnWidth(ChannelTableModel::LastWorkingColumn, 110);
    table->setColumnWidth(ChannelTableModel::NumberColumn, 60);
    table->setColumnWidth(ChannelTableModel::ResolutionColumn, 90);
    auto* stretch = new NameColumnStretch(table);
    // The header's menu: a checkable entry per column but the check's; Name always shows.
    const QStringList shown = settings::grid_columns.read(window.settings).split(QLatin1Char(','));
    for (int section = ChannelTableModel::NameColumn; section < ChannelTableModel::HEADERS.size();
         ++section) {
        const QString title = ChannelTableModel::HEADERS.at(section);
        auto* action = new QAction(title, table);
        action->setObjectName(QStringLiteral("column_") +
                              title.toLower().replace(QLatin1Char(' '), QLatin1Char('_')));
        action->setCheckable(true);
        action->setChecked(section == ChannelTableModel::NameColumn || shown.contains(title));
        action->setEnabled(section != ChannelTableModel::NameColumn);
        stretch->set_shown(section, action->isChecked());
        QObject::connect(action, &QAction::toggled, &window, [&window, stretch, section](bool on) {
            stretch->set_shown(section, on);
            QStringList titles;
            for (int column = 0; column < ChannelTableModel::HEADERS.size(); ++column)
                if (column <= ChannelTableModel::NameColumn || stretch->shown(column))
                    titles << ChannelTableModel::HEADERS.at(column);
            settings::grid_columns.write(window.settings, titles.join(QLatin1Char(',')));
        });
        column_actions << action;
    }
    table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table->horizontalHeader(), &QHeaderView::customContextMenuRequested, &window,
                     [this](const QPoint& at) {
                         QMenu menu(table);
                         menu.addActions(column_actions);
                         menu.exec(table->horizontalHeader()->mapToGlobal(at));
                     });
    new ControlsKeepTheirKeys(&window, table);
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setShowGrid(false);
    table->setColumnWidth(ChannelTableModel::CheckColumn, 44);
    table->setItemDelegateForColumn(ChannelTableModel::CheckColumn, new CheckColumnDelegate(table));
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &window,
                     &MainWindow::update_details);
    QObject::connect(table, &QTableView::clicked, &window, &MainWindow::on_table_clicked);
    QObject::connect(table, &QTableView::doubleClicked, &window, &MainWindow::on_table_double_clicked);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setAlternatingRowColors(true);
}

void MainWindowControls::build_widgets(MainWindow& window) {
    configure_table(window);

    wrapper = new QWidget;
    wrapper->setObjectName(QStringLiteral("wrapper"));
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    layout->addWidget(build_brand_panel(window));

    command_toggle = new QToolButton;
    command_toggle->setObjectName(QStringLiteral("command_toggle"));
    command_toggle->setText(QStringLiteral("Show Deck"));
    command_toggle->setCheckable(true);
    QObject::connect(command_toggle, &QToolButton::clicked, &window, &MainWindow::toggle_command_panel);
    filter_toggle = new QToolButton;
    filter_toggle->setObjectName(QStringLiteral("filter_toggle"));
    filter_toggle->setText(QStringLiteral("Hide Filters"));
    filter_toggle->setCheckable(true);
    filter_toggle->setChecked(true);
    QObject::connect(filter_toggle, &QToolButton::clicked, &window, &MainWindow::toggle_filter_panel);
    toggle_row = new QHBoxLayout;
    toggle_row->setSpacing(8);
    toggle_row->addWidget(command_toggle);
    toggle_row->addWidget(filter_toggle);
    toggle_row->addStretch(1);
    layout->addLayout(toggle_row);

    auto* deck_row = new QHBoxLayout;
    deck_row->setSpacing(10);
    deck_row->addWidget(build_command_panel(window), 3);
    deck_row->addWidget(build_filter_panel(window), 2);
    layout->addLayout(deck_row);

    stats_label = new QLabel(QStringLiteral("No data loaded"));
    stats_label->setObjectName(QStringLiteral("statusStrip"));
    layout->addWidget(stats_label);

    task_label = new ElidingLabel(QStringLiteral("Task: no data"));
    task_label->setObjectName(QStringLiteral("statusStrip"));
    progress_bar = new QProgressBar;
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    progress_label = new QLabel(QStringLiteral("0%"));
    progress_label->setObjectName(QStringLiteral("progress_label"));
    // Names the task the bar follows: one bar serves loads, downloads, checks, guides, translations.
    progress_caption = new QLabel(TaskStrip::NO_TASK_CAPTION);
    progress_caption->setObjectName(QStringLiteral("progress_caption"));
    progress_bar->setAccessibleName(TaskStrip::NO_TASK_CAPTION);
    auto* progress_row = new QHBoxLayout;
    progress_row->setSpacing(8);
    progress_row->addWidget(task_label, 2);
    progress_row->addWidget(progress_caption);
    progress_row->addWidget(progress_bar, 1);
    progress_row->addWidget(progress_label);
    layout->addLayout(progress_row);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(build_table_panel());
    splitter->addWidget(build_right_panel(window));
    splitter->setChildrenCollapsible(false);
    splitter->setCollapsible(0, false);
    // The handle pushed to the right folds the inspector away: the grid takes the whole width.
    splitter->setCollapsible(1, true);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 5);
    // The grid gets about half: on a 1280-pixel screen its main columns fit whole.
    splitter->setSizes({800, 740});
    layout->addWidget(splitter, 1);

    path_label = new QLabel(QStringLiteral("Current File: None"));
    path_label->setObjectName(QStringLiteral("pathStrip"));
    layout->addWidget(path_label);

    window.setCentralWidget(wrapper);
}

// Each field change runs the whole filter again. The signals' arguments are dropped, and
// apply_filters() takes none. Setting several fields in turn therefore filters once per changed
// field unless their signals are held back.
void MainWindow::wire_filters() {
    connect(search_edit, &QLineEdit::textChanged, this, &MainWindow::apply_filters);
    connect(group_box, &QComboBox::currentTextChanged, this, &MainWindow::apply_filters);
    connect(type_box, &QComboBox::currentTextChanged, this, &MainWindow::apply_filters);
    connect(status_box, &QComboBox::currentTextChanged, this, &MainWindow::apply_filters);
    connect(hide_adult_box, &QCheckBox::toggled, this, &MainWindow::apply_filters);
}

void MainWindow::load_file() {
    const QString path =
        dialogs->open_file(QStringLiteral("Load Playlist or JSON"), dialog_folder(),
                           QStringLiteral("Playlist/JSON Files (*.m3u *.m3u8 *.json);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    load_path(path);
}

// What the command line names: the first path is opened as "Load File" would open it.
void MainWindow::open_command_line_paths(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // A dialog gives an absolute path; a relative one from a shell means the working directory.
    const QString& given = paths.first();
    const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
    // A path that does not exist is not a directory either, so it goes to load_path(), where a
    // failed read is reported.
    if (QFileInfo(path).isDir())
        load_folder_path(path);
    else
        load_path(path);
}

// "Load File" after its dialog: replaces the workset by the records of one playlist file.
void MainWindow::load_path(const QString& path) {
    std::optional<PlaylistLoader::Outcome> loaded =
        read_playlist_file(path, QStringLiteral("load"), QStringLiteral("Load Failed"));
    if (loaded)
        show_loaded_file(std::move(*loaded), path);
}

// The steps after a playlist file was read: one undo level, the rows, `source` (a file or a
// link) as the current path, Recent.
void MainWindow::show_loaded_file(PlaylistLoader::Outcome loaded, const QString& source) {
    // A bound source's recipe is part of the load's one undo step.
    const std::optional<FreshRead> fresh = curate_fresh_read(loaded.records, loaded.header, source);
    if (!fresh)
        return;
    stop_recording_for(source);
    snapshot_before_load();
    current_path = source;
    model->playlist_header = std::move(loaded.header);
    show_loaded_rows({}, std::move(loaded.records),
                     QStringLiteral("Filters were reset so the loaded rows are visible."),
                     QStringLiteral("Current File: %1").arg(masked_link(source)));
    remember_recent(source);
    if (fresh->bound)
        tell_fresh_read(*fresh);
    recipe_holder.note_fresh_read(source, model->data_generation());
}

} // namespace queldrax
