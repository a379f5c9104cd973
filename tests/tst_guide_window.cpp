// The programme guide in the window: reading guide files and the header's addresses in the
// background, the rows' states and the two views, the Inspector's line at fixed times, the
// reviewed suggestions with their undo, and the guides written for rows and packages.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "gzip_bytes.h"
#include "io/guide_reader.h"
#include "io/playlist_writer.h"
#include "loopback_server.h"
#include "test_records.h"
#include "test_tls.h"
#include "window/main_window.h"
#include "window_rows.h"
#include "window_test_base.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>

using namespace queldrax;
using queldrax::testing::gzip;
using queldrax::testing::LoopbackServer;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

class GuideWindowTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    QStringList checked() const { return names_of(window->model->checked_channels()); }
    QString last_log() const { return queldrax::testing::last_log_line(*window); }
    std::string tvg_id(int row) const {
        return row_guide_id(*window->model->channels()[static_cast<std::size_t>(row)]);
    }
    void wait_for_guide() { QTRY_VERIFY_WITH_TIMEOUT(!window->guide_busy(), 20000); }
    void load_fixture_guide();

private Q_SLOTS:
    void init();
    void cleanup() { close_window(); }
    void states_views_and_the_inspector_line();
    void failures_leave_the_guide_as_it_was();
    void suggestions_are_reviewed_applied_and_undone();
    void guides_written_for_rows_and_packages();
    void guide_from_the_playlist_header();
    void guide_over_https_with_the_test_ca();
};

namespace {

// Programmes around 2026-12-16 10:00 UTC, the clock the tests set.
const QByteArray GUIDE =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n"
    "<channel id=\"News.uk\"><display-name>News 24</display-name></channel>\n"
    "<channel id=\"Sport.uk\"><display-name>Sky Sport</display-name></channel>\n"
    "<channel id=\"Sport.us\"><display-name>Sky Sport</display-name></channel>\n"
    "<programme start=\"20261216090000 +0000\" stop=\"20261216103000 +0000\" channel=\"News.uk\">"
    "<title>Morning News</title></programme>\n"
    "<programme start=\"20261216103000 +0000\" stop=\"20261216110000 +0000\" channel=\"News.uk\">"
    "<title>Weather</title></programme>\n"
    "<programme start=\"20261216100000 +0000\" stop=\"20261216120000 +0000\" channel=\"Sport.uk\">"
    "<title>Match</title></programme>\n"
    "</tv>\n";

// At 10:00 UTC "Morning News" (09:00 to 10:30) is running and "Weather" comes next, so both parts
// of the Inspector's line have something to show.
QDateTime test_clock() {
    return QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
}

// The Inspector shows local time, so the expected text is converted with the machine's own zone:
// 09:00 UTC reads 10:00 where the offset is +1. The date is fixed because the offset can change
// with the season.
QString local_hm(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute), Qt::UTC).toLocalTime().toString("HH:mm");
}

} // namespace

void GuideWindowTest::init() {
    // The rows cover the three states: the first has a known id in another case, the second an
    // unknown one, and the last three have none. Two of those three share a name with two channels
    // of the guide, and the last matches nothing.
    open_window(records_from(R"x([
        {"name": "News 24 HD", "url": "http://a/1", "group": "UK", "m3u_attributes": {"tvg-id": "news.UK", "tvg-chno": "1"}},
        {"name": "Old News", "url": "http://a/2", "group": "UK", "m3u_attributes": {"tvg-id": "Gone.uk"}},
        {"name": "UK: Sky Sport", "url": "http://a/3", "group": "Sports"},
        {"name": "Sky Sport", "url": "http://a/4", "group": "Sports"},
        {"name": "Nothing Like It", "url": "http://a/5", "group": "Misc"}])x"));
    window->guide_clock = test_clock;
}

void GuideWindowTest::load_fixture_guide() {
    window->load_guide_files({write("guide.xml.gz", gzip(GUIDE))});
    // Busy must be set by the time the call returns. Otherwise wait_for_guide could end before the
    // reading had begun.
    QVERIFY(window->guide_busy());
    wait_for_guide();
    QVERIFY(window->guide);
}

void GuideWindowTest::states_views_and_the_inspector_line() {
    // Before a guide: the commands say what to do first, the Inspector shows no guide line.
    window->show_rows_without_guide();
    QCOMPARE(box_titles(), QStringList{"Show Rows Without Guide"});
    queldrax::testing::select_row(*window, "News 24 HD");
    QVERIFY(window->summary_guide->isHidden());

    load_fixture_guide();
    QVERIFY2(log_text().contains(
                 "Guide File read: 3 channels, 3 programmes; the guide holds 3 channels and 3 programmes."),
             qPrintable(log_text()));
    QCOMPARE(last_log(), QString("Rows: Guide 1, No Guide 1, No ID 3."));

    queldrax::testing::select_row(*window, "News 24 HD");
    QVERIFY(!window->summary_guide->isHidden());
    QCOMPARE(window->summary_guide->text(),
             QString("Guide: News.uk \u2014 now: Morning News (%1\u2013%2), next: Weather (%2)")
                 .arg(local_hm(9, 0), local_hm(10, 30)));
    window->guide_clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(11, 30), Qt::UTC); };
    window->update_details();
    QCOMPARE(window->summary_guide->text(), QString("Guide: News.uk \u2014 now: nothing"));
    queldrax::testing::select_row(*window, "Old News");
    QCOMPARE(window->summary_guide->text(), QString("Guide: Gone.uk is not in the guide"));
    queldrax::testing::select_row(*window, "Sky Sport");
    QCOMPARE(window->summary_guide->text(), QString("Guide: no tvg-id"));

    // The views: the filter bar reset, every row shown, the matching ones checked.
    window->search_edit->setText("News");
    window->show_rows_without_guide();
    QCOMPARE(window->search_edit->text(), QString());
    QCOMPARE(window->proxy->rowCount(), 5);
    QCOMPARE(checked(), (QStringList{"Old News", "UK: Sky Sport", "Sky Sport", "Nothing Like It"}));
    QCOMPARE(window->statusBar()->currentMessage(), QString("4 rows without a guide, checked."));
    window->show_rows_with_guide();
    QCOMPARE(checked(), QStringList{"News 24 HD"});
    QCOMPARE(last_log(), QString("Guide review marked 1 rows with a guide."));

    // A changed tvg-id changes the row's state at once.
    window->model->change_records({window->model->channels()[1]}, WorksetChange::Texts,
                                  [](Channel& record) { set_row_guide_id(record, "SPORT.US"); });
    window->show_rows_with_guide();
    QCOMPARE(checked(), (QStringList{"News 24 HD", "Old News"}));

    // Adult rows stay hidden while Hide Adult is ticked, and are not checked.
    window->model->change_records({window->model->channels()[4]}, WorksetChange::Texts,
                                  [](Channel& record) { record.set_text("group", "XXX"); });
    window->hide_adult_box->setChecked(true);
    window->show_rows_without_guide();
    QCOMPARE(window->proxy->rowCount(), 4);
    QVERIFY(!checked().contains("Nothing Like It"));
    window->hide_adult_box->setChecked(false);

    window->clear_guide();
    QCOMPARE(last_log(), QString("Guide cleared."));
    QVERIFY(!window->guide);
    window->update_details();
    QVERIFY(window->summary_guide->isHidden());
}

void GuideWindowTest::failures_leave_the_guide_as_it_was() {
    load_fixture_guide();
    const std::shared_ptr<const Guide> before = window->guide;
    window->load_guide_files({write("broken.xml", "<tv>\n<channel id=\"x\">\n</tv>\n")});
    wait_for_guide();
    QCOMPARE(box_titles(), QStringList{"Guide Failed"});
    QVERIFY2(dialogs->boxes[0].text.contains("broken.xml") &&
                 dialogs->boxes[0].text.contains("XML error at line 3"),
             qPrintable(dialogs->boxes[0].text));
    QCOMPARE(window->guide, before);
    // A second guide merges into the first.
    window->load_guide_files(
        {write("more.xml", "<tv><channel id=\"Film.fr\"><display-name>Film</display-name></channel></tv>")});
    wait_for_guide();
    QCOMPARE(window->guide->channels().size(), std::size_t(4));
    // While a guide is read, other tasks wait.
    window->load_guide_files({write("again.xml.gz", gzip(GUIDE))});
    window->load_guide_files({write("again.xml.gz", gzip(GUIDE))});
    window->verify_visible_rows();
    QCOMPARE(box_titles().mid(1), (QStringList{"Task Running", "Task Running"}));
    wait_for_guide();
}

void GuideWindowTest::suggestions_are_reviewed_applied_and_undone() {
    load_fixture_guide();
    // Old News keeps its unknown id; the rest have none. Sky Sport is ambiguous without a hint.
    dialogs->review_answers << std::vector<int>{0, 1};
    window->suggest_guide_ids();
    QCOMPARE(dialogs->reviews.size(), 1);
    const std::vector<GuideReviewLine>& lines = dialogs->reviews[0];
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[0].name, QString("UK: Sky Sport"));
    QCOMPARE(lines[0].ids, QStringList{"Sport.uk"});
    QCOMPARE(lines[1].name, QString("Sky Sport"));
    QCOMPARE(lines[1].ids, (QStringList{"Sport.uk", "Sport.us"}));
    QCOMPARE(lines[1].display_names, (QStringList{"Sky Sport", "Sky Sport"}));
    QCOMPARE(last_log(), QString("Guide IDs set on 2 rows."));
    QCOMPARE(tvg_id(2), std::string("Sport.uk"));
    QCOMPARE(tvg_id(3), std::string("Sport.us"));
    QCOMPARE(tvg_id(1), std::string("Gone.uk"));
    // Every export carries it: the M3U line holds the id.
    QVERIFY(to_qstring(export_channels_to_m3u(window->model->channels(), std::nullopt))
                .contains("tvg-id=\"Sport.us\""));

    window->restore_previous_workset();
    QCOMPARE(tvg_id(2), std::string());
    QCOMPARE(tvg_id(3), std::string());
    QCOMPARE(to_qstring(window->model->channels()[0]->find(M3U_ATTRIBUTES_KEY)->dump()),
             QString(R"x({"tvg-id":"news.UK","tvg-chno":"1"})x"));

    // A cancelled review, or one with every line unchecked, changes nothing.
    window->suggest_guide_ids();
    dialogs->review_answers << std::vector<int>{-1, -1};
    window->suggest_guide_ids();
    QCOMPARE(tvg_id(2), std::string());
    QCOMPARE(dialogs->reviews.size(), 3);
}

void GuideWindowTest::guides_written_for_rows_and_packages() {
    window->export_checked_guide();
    QCOMPARE(box_titles(), QStringList{"Export Guide for Checked Rows"});
    load_fixture_guide();
    window->export_checked_guide();
    QCOMPARE(box_titles().last(), QString("No Rows"));

    const QString path = dir.filePath("visible_guide.xml");
    dialogs->file_answers << path;
    window->export_visible_guide();
    QCOMPARE(last_log(), QString("Exported a guide of 2 channels for 5 visible rows to %1.").arg(path));
    Guide back;
    QVERIFY(read_guide_file(path, back, 0).ok());
    back.seal();
    QCOMPARE(back.channels().size(), std::size_t(2));
    QCOMPARE(back.channels()[0].id, std::string("news.UK"));  // as the row spells it
    QCOMPARE(back.channels()[1].id, std::string("Sport.uk")); // "Sky Sport" pairs by its name
    QCOMPARE(back.programmes().size(), std::size_t(3));

    // A package of the checked rows carries their guide.
    window->model->set_checks([](const Channel&) { return true; });
    const QString base = dir.filePath("pack/checked.m3u");
    QDir().mkpath(dir.filePath("pack"));
    dialogs->file_answers << base;
    window->export_checked_package();
    const QString guide_file = dir.filePath("pack/checked_guide.xml");
    QVERIFY2(QFile::exists(guide_file), qPrintable(log_text()));
    Guide packaged;
    QVERIFY(read_guide_file(guide_file, packaged, 0).ok());
    QCOMPARE(packaged.channels().size(), std::size_t(2));
    // Without a guide, packages are as they were.
    window->clear_guide();
    QVERIFY(QFile::remove(guide_file));
    dialogs->file_answers << base;
    dialogs->question_answers << QMessageBox::Yes;
    window->export_checked_package();
    QVERIFY(!QFile::exists(guide_file));
}

void GuideWindowTest::guide_from_the_playlist_header() {
    window->load_guide_from_header();
    QCOMPARE(box_titles(), QStringList{"No Guide Address"});

    LoopbackServer server;
    server.serve_files(dir.path());
    write("served.xml.gz", gzip(GUIDE));
    PlaylistHeader header;
    header.attributes = {
        {"x-tvg-url", to_std(server.url("/files/served.xml.gz?token=secret") + " , ftp://nowhere/g.xml")},
        {"url-tvg", to_std(server.url("/files/served.xml.gz?token=secret"))},
        {"tvg-url", "http://other.example/epg.xml"}};
    window->model->playlist_header = header;
    QCOMPARE(window->header_guide_links(),
             (QStringList{server.url("/files/served.xml.gz?token=secret"), "http://other.example/epg.xml"}));
    header.attributes.pop_back();
    window->model->playlist_header = header;
    window->load_guide_from_header();
    QVERIFY(window->guide_busy());
    wait_for_guide();
    QVERIFY(window->guide);
    QCOMPARE(window->guide->channels().size(), std::size_t(3));
    QVERIFY(!log_text().contains("secret"));
    QVERIFY(log_text().contains("token=\u2022\u2022\u2022"));

    // A dead address: a box with the masked link and the reason; the guide stays.
    header.attributes = {{"x-tvg-url", to_std(server.url("/404?password=hidden"))}};
    window->model->playlist_header = header;
    window->load_guide_from_header();
    wait_for_guide();
    QCOMPARE(box_titles().last(), QString("Guide Failed"));
    QVERIFY2(dialogs->boxes.last().text.contains("HTTP 404") &&
                 !dialogs->boxes.last().text.contains("hidden"),
             qPrintable(dialogs->boxes.last().text));
    QCOMPARE(window->guide->channels().size(), std::size_t(3));

    // A download that never ends is stopped by Stop Download.
    header.attributes = {{"x-tvg-url", to_std(server.url("/drip"))}};
    window->model->playlist_header = header;
    window->load_guide_from_header();
    QVERIFY(window->stop_download_action->isEnabled());
    window->stop_download();
    wait_for_guide();
    QCOMPARE(last_log(), QString("Guide download stopped: %1.").arg(server.url("/drip")));
}

void GuideWindowTest::guide_over_https_with_the_test_ca() {
    const QString certificates = dir.filePath("tls");
    QDir().mkpath(certificates);
    QVERIFY(queldrax::testing::make_test_ca_and_server(certificates));
    LoopbackServer server(
        queldrax::testing::server_tls(certificates + "/server.pem", certificates + "/server.key"));
    server.serve_files(dir.path());
    write("secure.xml", GUIDE);
    PlaylistHeader header;
    header.attributes = {{"url-tvg", to_std(server.url("/files/secure.xml"))}};
    window->model->playlist_header = header;
    QVERIFY(server.url(QString()).startsWith("https://"));

    // A certificate nobody vouches for: refused.
    window->load_guide_from_header();
    wait_for_guide();
    QCOMPARE(box_titles(), QStringList{"Guide Failed"});
    QVERIFY(!window->guide);

    window->verify_probe_options.extra_ca_certificates = QSslCertificate::fromPath(certificates + "/ca.pem");
    window->load_guide_from_header();
    wait_for_guide();
    QVERIFY(window->guide);
    QCOMPARE(window->guide->programmes().size(), std::size_t(3));
}

// The macro supplies the program's main for this class. The moc include after it is needed because
// the class with Q_OBJECT is defined in this source file.
QUELDRAX_GUI_TEST_MAIN(GuideWindowTest)
#include "tst_guide_window.moc"
