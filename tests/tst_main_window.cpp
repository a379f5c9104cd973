/*
 * Drives a real main window and checks what its widgets, models and log then show. Each test gets
 * a fresh window from init and loses it in cleanup; a load puts a path into the fake dialogs and
 * calls the window's own command, while message boxes are collected for inspection instead of
 * being shown. Records flow from the file or a JSON text into the model, through the filtering and
 * sorting proxy into the table, and on to the inspector, the counts and the task label, so most
 * checks read the proxy's rows. Settings outlive a window, so a test that stores some clears them
 * before it ends.
 */
#include "grid/channel_table_view.h"
#include "gui_test_main.h"
#include "model_tester.h"
#include "player/seek_slider.h"
#include "test_records.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVideoWidget>

#include <cmath>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::names_of;

namespace {

// Reads the entries by index, so duplicates and order are kept; the group list needs both, as a
// group may have the same name as the first entry.
QStringList items_of(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Reads through the proxy, so the result has just the rows that pass the filters, in the order of
// the current sort, with the text the grid displays.
QStringList grid_column(const MainWindow& window, int column) {
    QStringList out;
    for (int row = 0; row < window.proxy->rowCount(); ++row)
        out << window.proxy->index(row, column).data().toString();
    return out;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value removes the variable while an empty one would set it to nothing; a default
    // QByteArray is null. The name is kept as a pointer, so it must outlive the object, as a
    // literal does.
    ScopedEnv(const char* variable, const QByteArray& value) : name(variable) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Removes the variable and does not bring back an earlier value. That suits the tests here,
    // since init clears the one variable in use before each of them.
    ~ScopedEnv() { qunsetenv(name); }

private:
    const char* name;
};

} // namespace

// The slots reach into the window's public members directly. A slot that needs different settings
// or environment calls make_window again, because these are read while a window is being built and
// the one from init is too old to see them.
class MainWindowTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    void make_window() { open_window(); }

    // The answer has to be queued first: load_file asks for a path at once, and with no answer
    // waiting the dialog counts as cancelled.
    void load(const QString& path) {
        dialogs->file_answers << path;
        window->load_file();
    }

private Q_SLOTS:
    // The variable is cleared before the window is built, so a value from the shell running the
    // tests cannot change the tab they start on.
    void init() {
        qunsetenv("QUELDRAX_START_TAB");
        make_window();
    }
    void cleanup() { close_window(); }

    void construction_state();
    void empty_grid_hint_and_quit();
    void panel_toggles();
    void size_rule_data();
    void controls_fit_small_windows_data();
    void controls_fit_small_windows();
    void grid_fits_a_laptop_screen();
    void strips_and_filters_keep_their_shape();
    void check_boxes_stand_out();
    void size_rule();
    void start_tab_data();
    void start_tab();
    void media_switch_data();
    void media_switch();
    void player_tab_without_media();
    void real_media_player_is_created();
    void stored_player_choices_fall_back();
    void load_file_shows_rows();
    void load_file_cancel_and_failure_change_nothing();
    void load_resets_filters_that_hide_every_row();
    void command_line_opens_a_file();
    void load_of_an_empty_file();
    void group_list_rebuild();
    void header_click_sorts_and_row_headers_keep_positions();
    void refresh_keeps_or_moves_the_selection();
    void inspector_texts_data();
    void inspector_texts();
    void one_click_toggles_once();
    void shift_click_sets_a_range_of_checks();
    void statistics_and_task_label();
    void task_log_bound();
    void progress_updaters();
    void copy_commands();
    void presets_and_reset();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

// An empty workset says where to start, on screen and to screen readers; rows take the hint away,
// and a filter that hides every row does not bring it back. Quit closes the window.
void MainWindowTest::empty_grid_hint_and_quit() {
    const auto* grid = qobject_cast<ChannelTableView*>(window->table);
    QVERIFY(grid);
    const QString hint =
        QStringLiteral("Load a playlist: File > Sources > Load File (Ctrl+O), a playlist link "
                       "(Ctrl+L), or drop files here.");
    QVERIFY(grid->showing_hint());
    QCOMPARE(window->table->accessibleDescription(), hint);
    // The picture taken next needs a window that is really on screen, hence the wait for its
    // exposure.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QImage empty = window->table->viewport()->grab().toImage();
    use_records(R"([{"name": "A", "url": "http://a.example/1"}])");
    QVERIFY(!grid->showing_hint());
    QCOMPARE(window->table->accessibleDescription(), QString());
    // The record stays in the workset while the grid shows no row, so this separates "nothing
    // loaded" from "everything filtered out".
    window->search_edit->setText(QStringLiteral("nothing matches this"));
    QCOMPARE(window->proxy->rowCount(), 0);
    QVERIFY(!grid->showing_hint());
    // The hint is painted: the empty grid's pixels differ from the filtered one's.
    QVERIFY(window->table->viewport()->grab().toImage() != empty);
    use_records("[]");
    QCOMPARE(window->table->accessibleDescription(), hint);
    // With a workset kept at the last close, the hint points to it too.
    const QString recovery = recovery_session_path();
    QVERIFY(QDir().mkpath(QFileInfo(recovery).absolutePath()));
    QFile kept(recovery);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("{\"current_path\": \"\", \"channels\": []}");
    kept.close();
    // Records are set again so that the window works out its hint once more, now that the file
    // exists. The same is done after the file is removed.
    use_records("[]");
    QCOMPARE(window->table->accessibleDescription(),
             hint.chopped(1) +
                 QStringLiteral(", or restore the last workset (File > Sessions > Restore Last Workset, "
                                "Ctrl+Shift+R)."));
    QVERIFY(QFile::remove(recovery));
    use_records("[]");
    QCOMPARE(window->table->accessibleDescription(), hint);

    // Quitting comes last because it writes to disk: what it stores has to be removed again below,
    // or later tests would find other settings and a longer hint.
    window->quit_action->trigger();
    QVERIFY(!window->isVisible());
    // Closing kept the settings and the workset: the tests after this one start as before.
    window->settings.clear();
    window->settings.sync();
    QFile::remove(recovery_session_path());
}

void MainWindowTest::construction_state() {
    QCOMPARE(window->windowTitle(), QStringLiteral("QUELDRAX TOLVERANE"));
    QCOMPARE(window->minimumSize(), QSize(1100, 640));
    QCOMPARE(window->brand_banner_label->text(), QStringLiteral("TACTICAL PLAYLIST CONTROL"));
    QCOMPARE(window->brand_title_label->text(), QStringLiteral("QUELDRAX"));
    QCOMPARE(window->brand_subtitle_label->text(), QStringLiteral("TOLVERANE"));
    // The window starts lower than 800 px on the test screen: the brand panel is one line.
    QCOMPARE(window->brand_logo_label->size(), window->height() < 800 ? QSize(28, 28) : QSize(52, 52));
    // The window is not shown yet, and until then isVisible is false for every child. isHidden
    // tells whether a panel itself was hidden, which is what the toggles control.
    QVERIFY(window->command_panel->isHidden());
    QVERIFY(!window->filter_panel->isHidden());
    QCOMPARE(window->command_toggle->text(), QStringLiteral("Show Deck"));
    QCOMPARE(window->filter_toggle->text(), QStringLiteral("Hide Filters"));
    QVERIFY(window->filter_toggle->isChecked());
    // The settings' filters are applied at the end of construction, which counts the empty workset.
    QCOMPARE(window->stats_label->text(),
             QStringLiteral("Total: 0 | Visible: 0 | Checked: 0 | Working: 0 | Bad URL: 0 | Dead: 0"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: no data"));
    QCOMPARE(window->progress_label->text(), QStringLiteral("0%"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Idle"));
    QVERIFY(!window->progress_bar->isTextVisible());
    QCOMPARE(window->path_label->text(), QStringLiteral("Current File: None"));
    QCOMPARE(items_of(window->group_box), QStringList{QStringLiteral("All")});
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas of the list would otherwise split it into several macro arguments.
    QCOMPARE(items_of(window->type_box), (QStringList{QStringLiteral("All"), QStringLiteral("Live"),
                                                      QStringLiteral("VOD"), QStringLiteral("Series")}));
    QCOMPARE(window->status_box->count(), 6); // All, the four buckets, Flaky (by the history)
    QCOMPARE(window->status_box->itemText(5), QStringLiteral("Flaky"));
    QVERIFY(window->hide_adult_box->isChecked());
    QCOMPARE(window->search_edit->placeholderText(), QStringLiteral("Search channels"));
    QCOMPARE(window->side_tabs->count(), 4);
    QStringList tabs;
    for (int i = 0; i < 4; ++i)
        tabs << window->side_tabs->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("Inspector"), QStringLiteral("Quick Edit"),
                                QStringLiteral("Repair"), QStringLiteral("Player")}));
    QCOMPARE(window->side_tabs->currentIndex(), 0);
    QCOMPARE(window->repair_section_box->count(), 10);
    QCOMPARE(window->repair_section_box->itemText(8), QStringLiteral("Selected Extension"));
    QCOMPARE(window->repair_section_box->itemText(9), QStringLiteral("Guide"));
    QCOMPARE(window->summary_name->text(), QStringLiteral("No channel selected"));
    QCOMPARE(window->preview_label->text(),
             QStringLiteral("Select a row to preview its URL, metadata, and repair actions."));
    QCOMPARE(window->table->verticalHeader()->defaultSectionSize(), 26);
    QCOMPARE(window->table->columnWidth(0), 44);
    QCOMPARE(window->table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(window->styleSheet().contains(QStringLiteral("QProgressBar::chunk { background: #c74747; }")));
    // These object names are the hooks for style rules and lookups. The name is passed as the
    // failure message, so a missing one can be told from the others.
    for (const char* name :
         {"brandPanel", "commandPanel", "filterPanel", "pathStrip", "sideTabs", "detailsPane",
          "repairActionList", "playerAccentButton", "playerGhostButton", "load_button", "search_edit"})
        QVERIFY2(window->findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(window->findChildren<QLabel*>(QStringLiteral("statusStrip")).size(), 2);
    QCOMPARE(window->findChildren<QWidget*>(QStringLiteral("surfacePanel")).size(), 2);
}

void MainWindowTest::panel_toggles() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Real clicks are used instead of calls, since the panels follow the user's click and not the
    // state of the button, as the last step of this test shows.
    QTest::mouseClick(window->command_toggle, Qt::LeftButton);
    QVERIFY(window->command_panel->isVisible());
    QCOMPARE(window->command_toggle->text(), QStringLiteral("Hide Deck"));
    QTest::mouseClick(window->filter_toggle, Qt::LeftButton);
    QVERIFY(!window->filter_panel->isVisible());
    QCOMPARE(window->filter_toggle->text(), QStringLiteral("Show Filters"));
    QTest::mouseClick(window->command_toggle, Qt::LeftButton);
    QVERIFY(!window->command_panel->isVisible());
    QCOMPARE(window->command_toggle->text(), QStringLiteral("Show Deck"));
    // A change made by code runs nothing.
    window->filter_toggle->setChecked(true);
    // After the click above the button was off and the panel hidden. Turning the button on from
    // code leaves the panel hidden, so code that wants to move the panel has to do so itself.
    QVERIFY(!window->filter_panel->isVisible());
}

void MainWindowTest::controls_fit_small_windows_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("deck");
    // The size comes from the window's own rule, so the rows follow it when it changes. For 1280 x
    // 720 it is 1240 x 660, which size_rule_data states as a number.
    QTest::newRow("1280 x 720 screen") << main_window_size(QSize(1280, 720)) << false;
    QTest::newRow("1280 x 720 screen, deck shown") << main_window_size(QSize(1280, 720)) << true;
    QTest::newRow("1366 x 768 screen, deck shown") << main_window_size(QSize(1366, 740)) << true;
    QTest::newRow("minimum size, deck shown") << MAIN_WINDOW_MINIMUM << true;
}

// Every control gets at least the room it needs: nothing is cut or drawn over a neighbour; a
// side tab too small for its controls scrolls.
void MainWindowTest::controls_fit_small_windows() {
    QFETCH(QSize, size);
    QFETCH(bool, deck);
    // A group name with Greek letters and a prefix makes the group filter wide, which is the
    // harder case for the filter row.
    load(write(QStringLiteral("fit.m3u"),
               "#EXTINF:-1 group-title=\"GR | Ελληνικά\",Channel\nhttp://a.example/1\n"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (deck)
        QTest::mouseClick(window->command_toggle, Qt::LeftButton);
    window->resize(size);
    // Controls on the other tabs are not visible and would be passed over, so each tab is brought
    // to the front in turn and the whole window is measured again.
    for (int tab = 0; tab < window->side_tabs->count(); ++tab) {
        window->side_tabs->setCurrentIndex(tab);
        // Layout changes are posted, not done at once. They are delivered before measuring, or the
        // sizes of the previous tab would be read.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        // A layout that needs more room can push the window to a larger size. Without this check
        // such a window would satisfy the room test below while no longer fitting the screen.
        QCOMPARE(window->size(), size);
        const QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                 qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QTextEdit*>(widget);
            // Headers are item views too, but they belong to their table and are no controls of
            // their own, so they are left out.
            if (!control || qobject_cast<QHeaderView*>(widget) || !widget->isVisible())
                continue;
            // Takes the larger value in each direction: a hint of 80 x 24 and a set minimum of 100
            // x 0 give a need of 100 x 24.
            const QSize need = widget->minimumSizeHint().expandedTo(widget->minimumSize());
            QVERIFY2(widget->width() >= need.width() && widget->height() >= need.height(),
                     qPrintable(QStringLiteral("%1 (%2) is %3 x %4, needs %5 x %6 on tab %7")
                                    .arg(widget->objectName(),
                                         QString::fromLatin1(widget->metaObject()->className()))
                                    .arg(widget->width())
                                    .arg(widget->height())
                                    .arg(need.width())
                                    .arg(need.height())
                                    .arg(tab)));
        }
    }
    // Checked after the loop, since these limits concern parts of the window and not a single
    // control: the details pane must offer at least four lines of text.
    QVERIFY(window->details->height() >= window->details->fontMetrics().lineSpacing() * 4);
    QVERIFY(window->search_edit->width() >= 160);
    // The grid keeps the splitter's minimum, and the name column a readable width.
    QVERIFY(window->table_panel->width() >= 520);
    QVERIFY(window->table->columnWidth(ChannelTableModel::NameColumn) >= 180);
}

// At 1280 x 720 with the deck hidden: the brand panel is one line, the check, Name, Group, Type
// and Status columns are whole (Domain gives way) and at least 12 rows show; folding the
// inspector away gives the grid the whole width, Domain back.
void MainWindowTest::grid_fits_a_laptop_screen() {
    // 40 rows are more than the 12 asked for.
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(i) + "\nhttp://a.example/" +
                QByteArray::number(i) + "\n";
    load(write(QStringLiteral("laptop.m3u"), text));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(main_window_size(QSize(1280, 720)));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    QVERIFY(!window->command_panel->isVisible());
    QVERIFY(!window->brand_banner_label->isVisible());
    QVERIFY(!window->brand_status_label->isVisible());
    QVERIFY(window->brand_panel->height() <= 48);
    // A column is whole when it is shown, starts at or after the left edge and ends within the
    // viewport: a start of 44 and a width of 180 need at least 224 px. A column scrolled half out
    // on either side fails.
    const auto whole = [this](int column) {
        const int left = window->table->columnViewportPosition(column);
        return !window->table->isColumnHidden(column) && left >= 0 &&
               left + window->table->columnWidth(column) <= window->table->viewport()->width();
    };
    for (int column : {int(ChannelTableModel::CheckColumn), int(ChannelTableModel::NameColumn),
                       int(ChannelTableModel::GroupColumn), int(ChannelTableModel::TypeColumn),
                       int(ChannelTableModel::StatusColumn)})
        QVERIFY2(whole(column), qPrintable(QStringLiteral("column %1 of a %2 px grid")
                                               .arg(column)
                                               .arg(window->table->viewport()->width())));
    // The division drops a row that is cut at the bottom. With the usual row height of 26 px, 12
    // rows need 312 px of viewport.
    const int rows =
        window->table->viewport()->height() / window->table->verticalHeader()->defaultSectionSize();
    QVERIFY2(rows >= 12, qPrintable(QString::number(rows)));

    // A size of 0 for the second part folds the inspector away, as dragging the splitter to the
    // edge does. The layout events are then delivered, because the columns are divided again for
    // the new width.
    window->splitter->setSizes({window->splitter->width(), 0});
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    // Confirms that the inspector really folded, so that the width checked next comes from that
    // and not from a splitter that refused the size.
    QCOMPARE(window->splitter->sizes().at(1), 0);
    QVERIFY(whole(ChannelTableModel::DomainColumn));
    QCOMPARE(window->table->columnWidth(ChannelTableModel::DomainColumn), 160);

    // A tall window shows the whole brand panel again.
    window->resize(1500, 920);
    QApplication::processEvents();
    QVERIFY(window->brand_banner_label->isVisible());
    QCOMPARE(window->brand_logo_label->size(), QSize(52, 52));
}

void MainWindowTest::strips_and_filters_keep_their_shape() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(main_window_size(QSize(1366, 740)));
    QApplication::processEvents();
    // Measured before the long text is set, as the progress bar is the neighbour that would be
    // squeezed if the label asked for room for all of its text.
    const int bar = window->progress_bar->width();
    // A long name in the task strip is elided when painted; the row keeps its shape.
    const QString long_text =
        QStringLiteral("Task: verification running (5%) | Visible | ") + QString(300, QLatin1Char('N'));
    window->task_label->setText(long_text);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    QCOMPARE(window->progress_bar->width(), bar);
    QCOMPARE(window->task_label->text(), long_text);
    // The label keeps the full text, as compared above, but is narrower than that text is wide, so
    // what is painted must be shortened.
    QVERIFY(window->task_label->width() < window->fontMetrics().horizontalAdvance(long_text));

    // The group filter grows with its longest group, within limits.
    const int narrow = window->group_box->width();
    // The width was taken while the list held just "All", so a longer group in the new file has to
    // widen the box, though never beyond 240 px.
    load(write(QStringLiteral("groups.m3u"),
               "#EXTINF:-1 group-title=\"GR | Ελληνικά Ντοκιμαντέρ\",A\nhttp://a.example/1\n"));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    QVERIFY2(window->group_box->width() > narrow, qPrintable(QString::number(window->group_box->width())));
    QVERIFY(window->group_box->width() <= 240);
}

// The unchecked box of the OK column is drawn with a border that stands out from the row.
void MainWindowTest::check_boxes_stand_out() {
    load(write(QStringLiteral("boxes.m3u"),
               "#EXTINF:-1,A\nhttp://a.example/1\n#EXTINF:-1,B\nhttp://b.example/1\n"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The second row is used because a load makes the first one current, and the colours of a
    // selection would change the contrast being measured.
    const QRect cell = window->table->visualRect(window->proxy->index(1, 0));
    const QImage image = window->table->viewport()->grab(cell).toImage();
    // Relative luminance as used for contrast ratios: each colour part is turned from its sRGB
    // value into linear light, then weighted, with green counting most. Black gives 0 and white
    // gives 1.
    const auto luminance = [](QColor colour) {
        const auto channel = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    // A pixel near the corner of the cell, outside the box, stands for the row's background. It is
    // also the starting value for the search, so a cell without any box gives a contrast of 1.
    const double row = luminance(image.pixelColor(2, 2));
    double brightest = row;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = std::max(brightest, luminance(image.pixelColor(x, y)));
    // The added 0.05 keeps the ratio finite on black: white on black gives 1.05 / 0.05 = 21. For a
    // row of luminance 0.01 the border has to reach 0.13, as 0.18 / 0.06 = 3.
    const double contrast = (brightest + 0.05) / (row + 0.05);
    QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
}

void MainWindowTest::size_rule_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    // The expected sizes are the available ones less 40 px of width and 60 px of height, kept
    // between bounds. 1600 x 900 gives 1560 x 840; 1920 x 1040 would give 1880 x 980 and is capped
    // at 1720 wide; a height of 680 would give 620 and is raised to 660.
    QTest::newRow("large screen is capped") << QSize(1920, 1040) << QSize(1720, 980);
    QTest::newRow("small screen, lower bounds win") << QSize(1280, 680) << QSize(1240, 660);
    QTest::newRow("small screen, lower bounds fit") << QSize(1280, 720) << QSize(1240, 660);
    QTest::newRow("in between") << QSize(1600, 900) << QSize(1560, 840);
    QTest::newRow("no screen") << QSize() << QSize(1500, 920);
}

void MainWindowTest::size_rule() {
    QFETCH(QSize, available);
    // An invalid size in the table stands for having no screen at all, which the function takes as
    // an empty optional and answers with a fixed size.
    QTEST(main_window_size(available.isValid() ? std::optional<QSize>(available) : std::nullopt), "size");
}

void MainWindowTest::start_tab_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("tab");
    // The null array makes ScopedEnv remove the variable, so this row really tests an absent value
    // and not an empty one.
    QTest::newRow("unset") << QByteArray() << 0;
    QTest::newRow("quick edit in any case with blanks") << QByteArray("  Quick EDIT ") << 1;
    QTest::newRow("edit") << QByteArray("edit") << 1;
    QTest::newRow("repair") << QByteArray("repair") << 2;
    QTest::newRow("player in capitals") << QByteArray("PLAYER") << 3;
    QTest::newRow("inspect") << QByteArray("inspect") << 0;
    QTest::newRow("unknown name") << QByteArray("settings") << 0;
    // The number 3 would be the player's index, but just names are accepted, so it falls back to
    // the first tab like any unknown word.
    QTest::newRow("an index is not a name") << QByteArray("3") << 0;
}

void MainWindowTest::start_tab() {
    QFETCH(QByteArray, value);
    const ScopedEnv env("QUELDRAX_START_TAB", value);
    // The window from init was built without the variable, so a second one is made while the
    // variable is set.
    make_window();
    QTEST(window->side_tabs->currentIndex(), "tab");
}

void MainWindowTest::media_switch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("disabled");
    // Blanks around the word and its case do not matter, and "yes", "1" and "true" switch media
    // off. The rows with "0", "no" or no text leave it on.
    QTest::newRow("yes with blanks") << QStringLiteral("  Yes ") << true;
    QTest::newRow("one") << QStringLiteral("1") << true;
    QTest::newRow("true") << QStringLiteral("TRUE") << true;
    QTest::newRow("zero") << QStringLiteral("0") << false;
    QTest::newRow("no") << QStringLiteral("no") << false;
    QTest::newRow("unset") << QString() << false;
}

void MainWindowTest::media_switch() {
    QFETCH(QString, value);
    // The function takes the text as an argument, so no environment variable has to be set here.
    QTEST(media_disabled_by(value), "disabled");
}

// Windows from init are opened without media. The video area and the position slider disappear
// then, while the play button stays and the label says why nothing can be played.
void MainWindowTest::player_tab_without_media() {
    QVERIFY(!window->player_available);
    QVERIFY(!window->media_player);
    QVERIFY(window->video_widget->isHidden());
    QVERIFY(window->position_slider->isHidden());
    QVERIFY(!window->play_button->isHidden());
    QCOMPARE(window->player_state_label->text(), QStringLiteral("Player unavailable on this system."));
}

void MainWindowTest::real_media_player_is_created() {
    // The second argument asks for real media objects, in contrast to the window made by init.
    // Only their creation and idle state are checked; nothing is played.
    open_window({}, true);
    QVERIFY(window->player_available);
    QVERIFY(window->media_player);
    QVERIFY(window->audio_output);
    QVERIFY(!window->video_widget->isHidden());
    QCOMPARE(window->player_state_label->text(), QStringLiteral("Player: idle"));
}

void MainWindowTest::stored_player_choices_fall_back() {
    // These three values cannot be used: a rate that is not offered, a queue name that the box
    // does not have, and a volume that is no number. Each falls back on its own, while the valid
    // word "False" beside them is still honoured.
    window->settings.setValue(QStringLiteral("player/rate"), QStringLiteral("3.00x"));
    window->settings.setValue(QStringLiteral("player/queue"), QStringLiteral("All"));
    window->settings.setValue(QStringLiteral("player/volume"), QStringLiteral("loud"));
    window->settings.setValue(QStringLiteral("filters/hide_adult"), QStringLiteral("False"));
    // Written out before the next window is built, since that window reads the stored choices
    // while it is constructed.
    window->settings.sync();
    make_window();
    QCOMPARE(window->playback_rate_box->currentText(), QStringLiteral("1.00x"));
    QCOMPARE(window->player_queue_box->currentText(), QStringLiteral("Visible"));
    QCOMPARE(window->volume_slider->value(), 70);
    QVERIFY(!window->hide_adult_box->isChecked());
    window->settings.setValue(QStringLiteral("player/rate"), QStringLiteral("1.25x"));
    // A stored 0 is a real choice and must not be taken for a missing value, which would give 70
    // again.
    window->settings.setValue(QStringLiteral("player/volume"), QStringLiteral("0"));
    window->settings.sync();
    make_window();
    QCOMPARE(window->playback_rate_box->currentText(), QStringLiteral("1.25x"));
    QCOMPARE(window->volume_slider->value(), 0);
    // The store is shared by the windows of all tests, so the choices made here must not be left
    // for the next one.
    window->settings.clear();
    window->settings.sync();
}

void MainWindowTest::load_file_shows_rows() {
    // Both testers are attached before the first load, so they are in place for the loading of the
    // rows and for the second file that replaces them.
    const auto model_tester = queldrax::testing::attach_model_tester(window->model);
    const auto proxy_tester = queldrax::testing::attach_model_tester(window->proxy);
    // Each entry covers one case: a host with a capital letter and a port, which the grid shows as
    // "h:8080"; a text that is no link, flagged without being checked over the network; and an
    // entry without a group whose link contains "/movie/", which becomes VOD in the group
    // "Movies".
    const QString path = write(QStringLiteral("load.m3u"),
                               "#EXTM3U\n#EXTINF:-1 group-title=\"News\",CNN\nhttp://H:8080/cnn.m3u8\n"
                               "#EXTINF:-1 group-title=\"Kids\",Toons\nnot a link\n"
                               "#EXTINF:-1,Film One\nhttp://v.example/movie/1.mkv\n");
    load(path);
    QVERIFY(dialogs->boxes.isEmpty());
    QCOMPARE(dialogs->file_dialog_titles, QStringList{QStringLiteral("Load Playlist or JSON")});
    QCOMPARE(window->model->rowCount(), 3);
    QCOMPARE(window->channels.size(), std::size_t(3));
    QCOMPARE(window->current_path, path);
    QCOMPARE(grid_column(*window, 1),
             (QStringList{QStringLiteral("CNN"), QStringLiteral("Toons"), QStringLiteral("Film One")}));
    QCOMPARE(grid_column(*window, 5), (QStringList{QStringLiteral("Unverified"), QStringLiteral("Bad URL"),
                                                   QStringLiteral("Unverified")}));
    QCOMPARE(window->proxy->index(1, 1).data(Qt::ForegroundRole).value<QColor>().name(),
             QStringLiteral("#ff9f43"));
    QCOMPARE(window->proxy->index(2, 3).data().toString(), QStringLiteral("VOD"));
    QCOMPARE(window->proxy->index(0, 4).data().toString(), QStringLiteral("h:8080"));
    QCOMPARE(window->path_label->text(), QStringLiteral("Current File: ") + path);
    QCOMPARE(window->stats_label->text(),
             QStringLiteral("Total: 3 | Visible: 3 | Checked: 0 | Working: 0 | Bad URL: 1 | Dead: 0"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: idle"));
    QCOMPARE(log_text(), QStringLiteral("Flagged 1 obvious bad URL rows during load."));
    // A load makes the first row current, and the inspector follows it without a click.
    QCOMPARE(window->current_proxy_row(), 0);
    QCOMPARE(window->summary_name->text(), QStringLiteral("CNN"));
    QCOMPARE(items_of(window->group_box), (QStringList{QStringLiteral("All"), QStringLiteral("Kids"),
                                                       QStringLiteral("Movies"), QStringLiteral("News")}));

    // A second file replaces the first workset entirely.
    load(write(QStringLiteral("second.json"), R"([{"name": "Only", "url": "http://o.example/1"}, 5])"));
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("Only")});
    // The JSON reader itself passes over elements that are not objects: normalisation sees none.
    QVERIFY(!log_text().contains(QStringLiteral("Skipped")));
}

void MainWindowTest::load_file_cancel_and_failure_change_nothing() {
    const QString path = write(QStringLiteral("keep.m3u"), "#EXTINF:-1,Keep\nhttp://k.example/1\n");
    load(path);
    // The message is a marker: if it is still there afterwards, the cancelled load did not report
    // anything.
    window->statusBar()->showMessage(QStringLiteral("before"));
    window->load_file(); // cancelled: no answer queued
    QCOMPARE(window->model->rowCount(), 1);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("before"));
    QVERIFY(dialogs->boxes.isEmpty());

    // Four loads fail in four ways: no such file, broken syntax, a number beyond the range of a
    // double, and a device that would never come to an end. The boxes are kept in this order, so
    // index 2 is the overflow and index 3 the device.
    load(dir.filePath(QStringLiteral("missing.m3u")));
    load(write(QStringLiteral("bad.json"), "{ broken"));
    load(write(QStringLiteral("overflow.json"), R"([{"url": "http://h/a", "n": 1e999}])"));
    load(QStringLiteral("/dev/zero"));
    QCOMPARE(dialogs->boxes.size(), 4);
    QVERIFY(dialogs->boxes[2].text.contains(QStringLiteral("number overflow")));
    QVERIFY(dialogs->boxes[3].text.contains(QStringLiteral("not a regular file")));
    QCOMPARE(dialogs->boxes[0].kind, QStringLiteral("critical"));
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Load Failed"));
    QVERIFY(dialogs->boxes[0].text.contains(QStringLiteral("does not exist")));
    QVERIFY(dialogs->boxes[1].text.contains(QStringLiteral("JSON syntax error")));
    // A failed load leaves the path, the label and the rows of the last good file in place, so the
    // file named on screen is still the one the rows came from.
    QCOMPARE(window->current_path, path);
    QCOMPARE(window->path_label->text(), QStringLiteral("Current File: ") + path);
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("Keep")});
}

void MainWindowTest::command_line_opens_a_file() {
    // A relative path is taken from the working directory, as a shell means it.
    write(QStringLiteral("cli.json"), R"([{"name": "From JSON", "url": "http://j.example/1"}])");
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back right after the call and
    // before any check, since a failing check would return and leave the other tests in the wrong
    // place.
    QDir::setCurrent(dir.path());
    window->open_command_line_paths({QStringLiteral("cli.json")});
    QDir::setCurrent(before);
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("From JSON")});
    // The path kept is the full one, so it stays correct after the working directory has changed
    // back.
    QCOMPARE(window->current_path, dir.filePath(QStringLiteral("cli.json")));
    QVERIFY(dialogs->boxes.isEmpty());

    // The empty list must do nothing. The single box counted below belongs to the missing file, so
    // this call is covered by the same count.
    window->open_command_line_paths({});
    window->open_command_line_paths({dir.filePath(QStringLiteral("missing.m3u"))});
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].kind, QStringLiteral("critical"));
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Load Failed"));
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("From JSON")});
}

void MainWindowTest::load_resets_filters_that_hide_every_row() {
    // The box is switched away from its default too, to show that the reset restores every one of
    // these filters, not just the two that hide the rows.
    window->hide_adult_box->setChecked(false);
    window->search_edit->setText(QStringLiteral("zzz"));
    window->status_box->setCurrentText(QStringLiteral("Dead"));
    load(write(QStringLiteral("hidden.m3u"),
               "#EXTINF:-1,One\nhttp://a.example/1\n#EXTINF:-1,Two\nhttp://a.example/2\n"));
    QCOMPARE(window->search_edit->text(), QString());
    QCOMPARE(window->status_box->currentText(), QStringLiteral("All"));
    QVERIFY(window->hide_adult_box->isChecked());
    QCOMPARE(window->proxy->rowCount(), 2);
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Filters were reset so the loaded rows are visible."));

    // Rows that are all adult stay hidden after the reset, and the message still shows.
    window->statusBar()->clearMessage();
    // The name marks the row as adult, so the filter that the reset itself turns on hides it. The
    // grid stays empty, and no channel is selected.
    load(write(QStringLiteral("adult.m3u"), "#EXTINF:-1,XXX One\nhttp://a.example/1\n"));
    QCOMPARE(window->proxy->rowCount(), 0);
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("Filters were reset so the loaded rows are visible."));
    QCOMPARE(window->summary_name->text(), QStringLiteral("No channel selected"));
}

void MainWindowTest::load_of_an_empty_file() {
    // With no rows there is nothing a filter could hide, so the search text has to survive this
    // load, unlike one in which rows exist but none is visible.
    window->search_edit->setText(QStringLiteral("kept"));
    const QString path = write(QStringLiteral("empty.m3u"), "#EXTM3U\n");
    load(path);
    QCOMPARE(window->model->rowCount(), 0);
    QCOMPARE(window->search_edit->text(), QStringLiteral("kept"));
    QCOMPARE(window->path_label->text(), QStringLiteral("Current File: ") + path);
    QCOMPARE(window->stats_label->text(),
             QStringLiteral("Total: 0 | Visible: 0 | Checked: 0 | Working: 0 | Bad URL: 0 | Dead: 0"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: no data"));
    // An empty grid has the row -1 and a null channel; callers have to expect both.
    QCOMPARE(window->current_proxy_row(), -1);
    QVERIFY(window->visible_channels().empty());
    QVERIFY(!window->current_channel());
}

void MainWindowTest::group_list_rebuild() {
    // Loads trim groups; edits can leave spaces, so these records go to the model directly.
    ChannelList records;
    for (const Json& value : Json::parse(R"([
        {"name": "a", "url": "u1", "group": "alpha"}, {"name": "b", "url": "u2", "group": "Zulu"},
        {"name": "c", "url": "u3", "group": "News"}, {"name": "d", "url": "u4", "group": "News "},
        {"name": "e", "url": "u5", "group": "All"}, {"name": "f", "url": "u6", "group": "   "},
        {"name": "g", "url": "u7", "group": "Zulu"}, {"name": "h", "url": "u8"}
    ])"))
        records.push_back(Channel::create(value));
    window->model->set_channels(std::move(records));
    window->refresh_view_state();
    // The first "All" is the entry for no filter, the second a group that happens to have that
    // name. Capitals sort before small letters, so "alpha" comes last; "News" and "News " stay
    // apart; "Zulu" appears once for its two records; blank and absent groups add nothing.
    QCOMPARE(items_of(window->group_box),
             (QStringList{QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("News"),
                          QStringLiteral("News "), QStringLiteral("Zulu"), QStringLiteral("alpha")}));
    window->group_box->setCurrentText(QStringLiteral("News "));
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("d")});
    window->group_box->setCurrentIndex(1); // the group named "All" means no group filter
    QCOMPARE(window->proxy->rowCount(), 8);

    window->group_box->setCurrentText(QStringLiteral("Zulu"));
    QCOMPARE(window->proxy->rowCount(), 2);
    // The chosen group does not occur in the new file. The filter must fall back to "All", or the
    // one loaded row would be hidden by a choice no longer in the list.
    load(write(QStringLiteral("no_zulu.json"), R"([{"name": "x", "url": "u", "group": "News"}])"));
    QCOMPARE(window->group_box->currentText(), QStringLiteral("All"));
    QCOMPARE(window->group_box->currentIndex(), 0);
    QCOMPARE(window->proxy->rowCount(), 1);
}

void MainWindowTest::header_click_sorts_and_row_headers_keep_positions() {
    load(write(QStringLiteral("sort.json"), R"([
        {"name": "Charlie", "url": "http://c.example/1"}, {"name": "alpha", "url": "http://a.example/1"},
        {"name": "Bravo", "url": "http://b.example/1"}
    ])"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QHeaderView* header = window->table->horizontalHeader();
    // The click goes to the middle of the section, as one near its edge would start a resize
    // instead of a sort.
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), 1);
    // Which direction the first click gives depends on the header's earlier state, so the test
    // reads it and accepts either order. In both, "alpha" sorts after the capitals.
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    const QStringList names = grid_column(*window, 1);
    QCOMPARE(
        names,
        ascending
            ? (QStringList{QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("alpha")})
            : (QStringList{QStringLiteral("alpha"), QStringLiteral("Charlie"), QStringLiteral("Bravo")}));
    QStringList headers;
    for (int row = 0; row < 3; ++row)
        headers << window->proxy->headerData(row, Qt::Vertical).toString();
    // The row headers show the position in the workset, counted from 1, not the position on
    // screen. "Bravo" was third in the file, so the ascending order reads 3, 1, 2.
    QCOMPARE(headers, ascending
                          ? (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")})
                          : (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")}));
    // Commands that work on the visible channels get them in the order on screen, so the first one
    // must match the first name of the sorted column.
    const ChannelList visible = window->visible_channels();
    QCOMPARE(QString::fromStdString(visible.front()->text("name")), names.front());

    // The sort stays in force across a filter change.
    window->search_edit->setText(QStringLiteral("example"));
    QCOMPARE(grid_column(*window, 1), names);
}

void MainWindowTest::refresh_keeps_or_moves_the_selection() {
    load(write(QStringLiteral("select.json"), R"([
        {"name": "A", "url": "http://a.example/1", "status": "Working"},
        {"name": "B", "url": "http://b.example/1", "status": "Working"},
        {"name": "C", "url": "http://c.example/1", "status": "Working"}
    ])"));
    window->set_active_proxy_row(2);
    QCOMPARE(window->summary_name->text(), QStringLiteral("C"));
    // With true the refresh keeps the current row; without it, as a few lines below, the selection
    // goes back to the first row.
    window->refresh_view_state(true);
    QCOMPARE(window->current_proxy_row(), 2);
    // The current cell is the name, not the check column.
    QCOMPARE(window->table->currentIndex().column(), int(ChannelTableModel::NameColumn));
    window->refresh_view_state();
    QCOMPARE(window->current_proxy_row(), 0);

    // All three records are working, so the filter hides none of them at first. Row 1, "B", then
    // becomes dead and drops out while it is the current row.
    window->show_working_only();
    window->set_active_proxy_row(1);
    window->model->change_records({window->model->held(window->current_channel())}, WorksetChange::Statuses,
                                  [](Channel& record) { record.set_text("status", "Dead"); });
    window->refresh_view_state(true);
    QCOMPARE(window->proxy->rowCount(), 2);
    // The row to be kept is gone, so the selection moves to the first row, and exactly one row is
    // selected, not none and not two.
    QCOMPARE(window->current_proxy_row(), 0);
    QCOMPARE(window->summary_name->text(), QStringLiteral("A"));
    QCOMPARE(window->table->selectionModel()->selectedRows().size(), 1);
}

void MainWindowTest::inspector_texts_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("texts"); // name, group, type, status, url, flags, preview
    // The status line shows the stored word and then the bucket it falls into: "alive" counts as
    // Working. The link is split into scheme, host and path, and its extension ends the flags.
    QTest::newRow("alive link with extension")
        << QStringLiteral(R"({"name": "News", "url": "http://h/live/a.ts", "group": "G", "status": "alive"})")
        << QStringList{QStringLiteral("News"),
                       QStringLiteral("Group: G"),
                       QStringLiteral("Type: Live"),
                       QStringLiteral("Status: alive (Working)"),
                       QStringLiteral("URL: http | h | /live/a.ts"),
                       QStringLiteral("Flags: Unchecked, Valid URL, .ts"),
                       QStringLiteral("Live | Working\nhttp://h/live/a.ts")};
    // The empty fields show what stands in for them: a name of its own, a dash for the group and
    // for each part of the link, and no extension among the flags. The stored check mark is shown
    // as well.
    QTest::newRow("no link, no group, checked")
        << QStringLiteral(R"({"name": "", "url": "", "group": "", "status": "Dead", "_checked": true})")
        << QStringList{QStringLiteral("Unnamed Channel"),    QStringLiteral("Group: -"),
                       QStringLiteral("Type: Live"),         QStringLiteral("Status: Dead (Dead)"),
                       QStringLiteral("URL: - | - | -"),     QStringLiteral("Flags: Checked, Invalid URL"),
                       QStringLiteral("Live | Dead\nNo URL")};
}

void MainWindowTest::inspector_texts() {
    QFETCH(QString, record);
    QFETCH(QStringList, texts);
    ChannelList records{Channel::create(Json::parse(record.toStdString()))};
    window->model->set_channels(std::move(records));
    window->refresh_view_state();
    // The order of this list has to match the order of the texts column, as the two lists are
    // compared whole.
    const QStringList shown = {window->summary_name->text(),     window->summary_group->text(),
                               window->summary_type->text(),     window->summary_status->text(),
                               window->summary_url_meta->text(), window->summary_flags->text(),
                               window->preview_label->text()};
    QCOMPARE(shown, texts);
    // The expected text comes from the same function that fills the pane, so this checks that the
    // pane belongs to the current channel, not how the text is worded.
    QCOMPARE(window->details->toPlainText(),
             QString::fromStdString(build_details_text(window->current_channel())));
}

void MainWindowTest::one_click_toggles_once() {
    load(write(QStringLiteral("check.m3u"),
               "#EXTINF:-1,A\nhttp://a.example/1\n#EXTINF:-1,B\nhttp://b.example/1\n"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect cell = window->table->visualRect(window->proxy->index(1, 0));
    // If one click were handled twice, the box would be flipped on and off again and look
    // untouched. That is why both the model and the count are checked after each click.
    QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(window->model->channels()[1]->checked());
    QVERIFY(window->stats_label->text().contains(QStringLiteral("Checked: 1 |")));
    // The clicked row became current and the inspector says it is checked.
    QCOMPARE(window->summary_name->text(), QStringLiteral("B"));
    QVERIFY2(window->summary_flags->text().contains(QStringLiteral("Checked")),
             qPrintable(window->summary_flags->text()));
    // The comparison above respects case, so "Unchecked" would not satisfy it; this line also
    // rules out that the two words stand side by side.
    QVERIFY(!window->summary_flags->text().contains(QStringLiteral("Unchecked")));
    QCOMPARE(window->proxy->index(1, 1).data(Qt::ForegroundRole).value<QColor>().name(),
             QStringLiteral("#f4f7fb"));
    QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!window->model->channels()[1]->checked());
    QVERIFY(window->stats_label->text().contains(QStringLiteral("Checked: 0 |")));
    // A click in another column only selects.
    QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {},
                      window->table->visualRect(window->proxy->index(0, 1)).center());
    QVERIFY(!window->model->channels()[0]->checked());
    QCOMPARE(window->current_proxy_row(), 0);
}

void MainWindowTest::shift_click_sets_a_range_of_checks() {
    QByteArray text;
    // The file order differs from the order by name, so a range counted in the workset instead of
    // on screen would check the wrong rows.
    for (const char* name : {"E", "A", "D", "B", "C"})
        text += QByteArray("#EXTINF:-1,") + name + "\nhttp://h/" + name + "\n";
    load(write(QStringLiteral("range.m3u"), text));
    window->proxy->sort(ChannelTableModel::NameColumn, Qt::AscendingOrder); // A B C D E on screen
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto click = [this](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(window->table->viewport(), Qt::LeftButton, keys,
                          window->table->visualRect(window->proxy->index(row, 0)).center());
    };
    // The checked channels come back in the order of the workset, E A D B C, and not in view
    // order. This is why D stands before B and C in the lists below.
    const auto checked = [this] { return names_of(window->model->checked_channels()); };
    // A plain click checks the row and makes it the start of the next range. Each shift-click then
    // moves that start to its own row: D, then B, then A.
    click(3, {});                // D
    click(1, Qt::ShiftModifier); // B to D, in view order
    QCOMPARE(checked(), (QStringList{QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(window->task_log->document()->lastBlock().text(),
             QStringLiteral("Checked 3 rows with a shift-click."));
    // The clicked row decides the new state and the rest of the range takes it over; nothing is
    // flipped one by one. A was unchecked, so A and B both end up checked.
    click(0, Qt::ShiftModifier); // B is checked: A, the clicked row, and B take A's new state
    QCOMPARE(checked(), (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"),
                                     QStringLiteral("C")}));
    // The range runs from A, clicked last, to C. As C was checked, all three are cleared, and D,
    // outside the range, keeps its mark.
    click(2, Qt::ShiftModifier); // C is checked: A to C are unchecked
    QCOMPARE(checked(), QStringList{QStringLiteral("D")});
    QVERIFY(window->stats_label->text().contains(QStringLiteral("Checked: 1 |")));
}

void MainWindowTest::statistics_and_task_label() {
    ChannelList records;
    for (const Json& value : Json::parse(R"([
        {"name": "a", "url": "http://a.example/1", "status": "HLS", "_checked": true},
        {"name": "b", "url": "bad", "status": "Bad URL"},
        {"name": "c", "url": "http://a.example/2", "status": "Dead"},
        {"name": "xxx", "url": "http://a.example/3", "status": "Dead", "_checked": true}
    ])"))
        records.push_back(Channel::create(value));
    window->model->set_channels(std::move(records));
    window->refresh_view_state(); // the hidden adult row still counts, and is said to be hidden
    // The hidden row is checked and dead and still counts in Checked: 2 and Dead: 2; just Visible
    // drops to 3. The status "HLS" falls into the Working bucket. The last part appears when adult
    // rows are hidden and is gone once the box is cleared.
    QCOMPARE(window->stats_label->text(),
             QStringLiteral(
                 "Total: 4 | Visible: 3 | Checked: 2 | Working: 1 | Bad URL: 1 | Dead: 2 | Hidden adult: 1"));
    window->hide_adult_box->setChecked(false);
    QCOMPARE(window->stats_label->text(),
             QStringLiteral("Total: 4 | Visible: 4 | Checked: 2 | Working: 1 | Bad URL: 1 | Dead: 2"));
    // A single row's change keeps the count right.
    window->model->change_record(window->model->record_at(3), WorksetChange::Texts,
                                 [](Channel& record) { record.set_text("name", "Essex"); });
    window->hide_adult_box->setChecked(true);
    QCOMPARE(window->stats_label->text(),
             QStringLiteral("Total: 4 | Visible: 4 | Checked: 2 | Working: 1 | Bad URL: 1 | Dead: 2"));
    // The fields are set by hand, so the label can be checked without starting a task;
    // update_stats builds it from them. With no item name yet, the text ends after the scope.
    window->verify_busy = true;
    window->active_verify_scope = QStringLiteral("Visible");
    window->active_task_percent = 0;
    window->update_stats();
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: verification running (0%) | Visible"));
    window->verify_busy = false;
    window->translate_busy = true;
    window->active_translate_scope = QStringLiteral("Checked Names");
    window->active_task_percent = 40;
    window->active_task_name = QStringLiteral("BBC One");
    window->update_stats();
    QCOMPARE(window->task_label->text(),
             QStringLiteral("Task: translation running (40%) | Checked Names | BBC One"));
    // With no task busy the label turns to "idle" and not to "no data", because the workset has
    // rows. The percent and the item left in the fields no longer matter.
    window->translate_busy = false;
    window->update_stats();
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: idle"));
}

void MainWindowTest::task_log_bound() {
    // One entry more than the log holds: the oldest is dropped, so it starts with "entry 2" and
    // keeps 500 lines.
    for (int i = 1; i <= 501; ++i)
        window->append_task_log(QStringLiteral("entry %1").arg(i));
    QTextDocument* document = window->task_log->document();
    QCOMPARE(document->blockCount(), 500);
    QCOMPARE(document->firstBlock().text(), QStringLiteral("entry 2"));
    QCOMPARE(document->lastBlock().text(), QStringLiteral("entry 501"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("entry 501"));

    window->task_log->clear();
    for (int i = 1; i <= 480; ++i)
        window->append_task_log(QStringLiteral("line %1").arg(i));
    QStringList stack;
    for (int i = 1; i <= 30; ++i)
        stack << QStringLiteral("frame %1").arg(i);
    // The blanks before and the line break after the text are removed, while the breaks inside it
    // stay. The status bar, checked below, gets the same trimmed text.
    window->append_task_log(QStringLiteral("  ") + stack.join(QLatin1Char('\n')) + QStringLiteral("\n "));
    QCOMPARE(document->blockCount(), 500);
    QCOMPARE(document->firstBlock().text(), QStringLiteral("line 11"));
    QCOMPARE(document->lastBlock().text(), QStringLiteral("frame 30"));

    // An entry of nothing but white space is ignored: it adds no line and leaves the last message
    // in the status bar.
    window->append_task_log(QStringLiteral(" \n\t \n"));
    QCOMPARE(document->blockCount(), 500);
    QCOMPARE(document->lastBlock().text(), QStringLiteral("frame 30"));
    QCOMPARE(window->statusBar()->currentMessage(), stack.join(QLatin1Char('\n')));

    // Entries are plain text, whatever they look like.
    window->append_task_log(QStringLiteral("Dead: <b>Sport</b> HD &amp;"));
    QCOMPARE(document->lastBlock().text(), QStringLiteral("Dead: <b>Sport</b> HD &amp;"));
    // The first fragment covers the whole line, so the tags did not turn a part of it bold.
    QCOMPARE(document->lastBlock().begin().fragment().text(), document->lastBlock().text()); // one format
}

void MainWindowTest::progress_updaters() {
    // Values are held between 0 and 100, so 150 shows as 100% and -5 as 0%, and the spaces around
    // the item name are removed.
    window->update_verify_progress(150, QStringLiteral(" Item "));
    QCOMPARE(window->progress_bar->value(), 100);
    QCOMPARE(window->progress_label->text(), QStringLiteral("100%"));
    QCOMPARE(window->active_task_name, QStringLiteral("Item"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: no data")); // not busy: label untouched
    window->update_translate_progress(-5);
    QCOMPARE(window->progress_label->text(), QStringLiteral("0%"));

    // An empty name leaves the third part of the label out, and with no caption given the default
    // "Loading" is used, also as the bar's name for screen readers.
    window->start_loading_progress(QString());
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: loading running (0%)"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Loading"));
    QCOMPARE(window->progress_bar->accessibleName(), QStringLiteral("Loading"));
    window->update_loading_progress(35);
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: loading running (35%)"));
    // A later update may bring a name, which then joins the label; the update before it had none
    // and showed the percentage alone.
    window->update_loading_progress(50, QStringLiteral("news.m3u"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: loading running (50%) | news.m3u"));
    window->finish_loading_progress(true);
    QCOMPARE(window->progress_bar->value(), 0);
    QCOMPARE(window->progress_label->text(), QStringLiteral("0%"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: no data"));

    // Here both the name and the caption are given. The name is trimmed before it is shown.
    window->start_loading_progress(QStringLiteral(" Folder Load "), QStringLiteral("Downloading"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: loading running (0%) | Folder Load"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Downloading"));
    // The bar is taken to its full value first, so the checks after the finish show that it is
    // emptied from there.
    window->update_loading_progress(100);
    window->finish_loading_progress();
    // Nothing runs: the bar is empty and says so, never left full.
    QCOMPARE(window->progress_bar->value(), 0);
    QCOMPARE(window->progress_label->text(), QStringLiteral("0%"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Idle"));
    QVERIFY(!window->loading_busy);
}

void MainWindowTest::copy_commands() {
    // Both commands run with an empty workset and explain themselves in a box, each with its own
    // title.
    window->copy_current_url();
    window->copy_current_details();
    QCOMPARE(dialogs->boxes.size(), 2);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("No URL"));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("Select a row with a URL first."));
    QCOMPARE(dialogs->boxes[1].title, QStringLiteral("No Row Selected"));

    load(write(QStringLiteral("copy.json"),
               R"([{"name": "A", "url": " http://a.example/1 "}, {"name": "B", "url": "   "}])"));
    // A load selects the first row, so both the selection and the current cell are cleared to
    // reach the state where nothing is chosen.
    window->table->clearSelection();
    window->table->setCurrentIndex(QModelIndex());
    window->copy_current_details(); // nothing selected: the first grid row
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdString(build_details_text(window->model->channels()[0].get())));
    QVERIFY(log_text().endsWith(QStringLiteral("Row details copied to clipboard.")));
    // Still with nothing selected, the link of the first row is taken as well, without the spaces
    // that surround it in the file.
    window->copy_current_url();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://a.example/1"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("URL copied to clipboard."));
    // The second row has a link made of spaces alone. That counts as no link, so a third box
    // appears.
    window->set_active_proxy_row(1);
    window->copy_current_url();
    QCOMPARE(dialogs->boxes.size(), 3);
    QCOMPARE(dialogs->boxes[2].title, QStringLiteral("No URL"));
}

void MainWindowTest::presets_and_reset() {
    load(write(QStringLiteral("presets.json"), R"([
        {"name": "A", "url": "http://a.example/1", "status": "Dead"},
        {"name": "B", "url": "https://b.example/1", "status": "Working", "group": "Series"},
        {"name": "C http://", "url": "xtream://live/1"}
    ])"));
    // The search would hide the one dead row, as neither its name nor its link contains a "b". The
    // preset has to clear it before it sets its own filter.
    window->search_edit->setText(QStringLiteral("b"));
    window->show_dead_only();
    QCOMPARE(window->search_edit->text(), QString());
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("A")});
    // The status goes back to "All", so a preset replaces the one before and does not narrow it:
    // "B" is working and would not pass the filter for dead rows.
    window->show_series_only();
    QCOMPARE(window->status_box->currentText(), QStringLiteral("All"));
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("B")});
    window->show_http_only();
    QCOMPARE(grid_column(*window, 1), (QStringList{QStringLiteral("A"), QStringLiteral("C http://")}));
    QVERIFY(log_text().endsWith(QStringLiteral("Showing rows for scheme http.")));
    window->show_xtream_only();
    QCOMPARE(grid_column(*window, 1), QStringList{QStringLiteral("C http://")});
    // Set away from its default first, so that its return shows the reset also restores this box
    // and not just the search.
    window->hide_adult_box->setChecked(false);
    window->reset_filters();
    QVERIFY(window->hide_adult_box->isChecked());
    QCOMPARE(window->proxy->rowCount(), 3);
    // The remembered group is reset along with the visible filters, so an earlier choice cannot
    // come back when the group list is next rebuilt.
    QCOMPARE(window->saved_group_filter, QStringLiteral("All"));
}

#endif

// Expands to the program's entry point for the GUI tests. The moc output follows in this same
// source file because the class with Q_OBJECT is declared here and not in a header.
QUELDRAX_GUI_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
