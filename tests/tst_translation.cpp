// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "loopback_server.h"
#include "test_tls.h"
#include "translate/translation_client.h"
#include "translation_rules.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThreadPool>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::LoopbackServer;
using queldrax::testing::make_test_ca_and_server;
using queldrax::testing::server_tls;

namespace {

// Requests to a silent server end after 700 ms, so the rows and tests that use one stay quick. Any
// answer delay set on the server must stay below this, or the request times out and the source
// text comes back.
constexpr int SHORT_TIMEOUT_MS = 700;

ChannelPtr row(const std::string& name, const std::string& group) {
    Json object = Json::object();
    object["name"] = name;
    object["url"] = "http://h.test/" + name;
    object["group"] = group;
    object["status"] = "Working";
    return Channel::create(std::move(object));
}

} // namespace

// The loopback servers are made once and shared by all tests, while each test that needs a window
// opens its own through make_window(). Whatever a test changes on a server therefore outlives it,
// and the tests count requests as differences, not totals. Runs started through the window are
// followed with wait_until_idle(), which turns the event loop so that queued results can arrive.
class TranslationTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> http;
    // Runs the same request table as the plain server, but over TLS. Its certificate is accepted
    // only because options() passes the test CA along.
    std::unique_ptr<LoopbackServer> https;
    QList<QSslCertificate> test_ca;

    // Needs initTestCase() to have run, since it copies test_ca. The service address is the bare
    // server address; the client adds the path and query itself. Two limits are set, 700 ms for
    // the request and 1000 ms for the answer, so the hanging and dripping rows both end soon.
    TranslationOptions options(const LoopbackServer& server) const {
        TranslationOptions translation;
        translation.service_url = server.url(QString());
        translation.http.timeout_ms = SHORT_TIMEOUT_MS;
        translation.answer_ms = 1000;
        translation.http.extra_ca_certificates = test_ca;
        return translation;
    }

    // The order matters: open_window() makes the window, the options and target are then put over
    // whatever it read from the settings, and the records come last. A test that wants another
    // service or time-out changes it on the window after this call.
    void make_window(const ChannelList& records) {
        open_window();
        window->translation_options = options(*http);
        window->translation_target = QStringLiteral("en"); // an earlier test may have stored another
        window->verify_probe_options.timeout_ms = SHORT_TIMEOUT_MS;
        use_records(records);
    }

    // Returns false after 20 seconds instead of failing, so callers wrap it in QVERIFY. It watches
    // whole-list translations and verifications only; a single-row translation has its own flag,
    // single_translation_busy, which tests poll themselves.
    bool wait_until_idle() {
        return QTest::qWaitFor([this] { return !window->translate_busy && !window->verify_busy; }, 20000);
    }

private Q_SLOTS:
    // Qt Test calls initTestCase() once, init() and cleanup() around each test and each data row,
    // and the other slots in the order declared here. A slot ending in _data fills the table for
    // the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void request_and_answer_data();
    void request_and_answer();
    void request_headers_and_service_address();
    void task_caches_logs_and_applies();
    void records_that_left_receive_nothing();
    void busy_refusals_both_ways();
    void single_rows_and_targets();
    void chain_writes_its_package_once();
    void restore_show_and_report();
    void closing_mid_run_does_not_wait();
};

// The certificates are written into the test directory first, because the CA list and the https
// server are both loaded from those files.
void TranslationTest::initTestCase() {
    qputenv("QUELDRAX_QT_NO_MEDIA", "1");
    const QString d = dir.path();
    QVERIFY(make_test_ca_and_server(d));
    test_ca = QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem")));
    // An unreadable file gives an empty list, not an error. Checking the size here stops the run
    // early instead of letting each https case fail for an unclear reason.
    QCOMPARE(test_ca.size(), 1);
    http = std::make_unique<LoopbackServer>();
    https =
        std::make_unique<LoopbackServer>(server_tls(dir.filePath("server.pem"), dir.filePath("server.key")));
}

// Some tests leave a server in hang mode, and a failed check leaves a test early, so the mode is
// reset before each test and not after. The answer delay is not reset here: a test that sets it
// puts it back to 0 itself.
void TranslationTest::init() {
    http->set_translation_mode("normal");
    https->set_translation_mode("normal");
}

// Runs after failed tests too. The window goes first, then the global pool must empty within 5
// seconds, so that no worker of one test still sends requests while the next one counts them.
void TranslationTest::cleanup() {
    close_window();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

// In normal mode the server answers with target, colon and text, so "Cine" to "en" gives
// "en:Cine". An expected value without that prefix means the client fell back to the trimmed
// source text.
void TranslationTest::request_and_answer_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("request"); // the exact path and query; empty: no request at all
    const QString base = "GET /translate_a/single?client=gtx&sl=auto&tl=";
    // The blanks around the text are cut before it is sent, and the one inside becomes %20: "
    // Noticias 24h " is asked as Noticias%2024h.
    QTest::newRow("blanks in the text") << QByteArray("normal") << "  Noticias 24h "
                                        << "en"
                                        << "en:Noticias 24h" << base + "en&dt=t&q=Noticias%2024h";
    // The target is percent-encoded like the text. The server's answer shows it decoded again,
    // with the blank back in place.
    QTest::newRow("blank in the target") << QByteArray("normal") << "Cine"
                                         << "pt BR"
                                         << "pt BR:Cine" << base + "pt%20BR&dt=t&q=Cine";
    // An empty target is replaced by en before the request is built, so tl= is not sent empty.
    QTest::newRow("empty target") << QByteArray("normal") << "Cine"
                                  << ""
                                  << "en:Cine" << base + "en&dt=t&q=Cine";
    // The marks _ . - ~ and / go out as they are, while & = + must become %26 %3D %2B, or they
    // would be read as part of the query's own syntax. Other characters go as UTF-8 bytes: é is C3
    // A9, so %C3%A9.
    QTest::newRow("non-ASCII and the kept marks")
        << QByteArray("normal") << "Café ü_.-~/&=+"
        << "de"
        << "de:Café ü_.-~/&=+" << base + "de&dt=t&q=Caf%C3%A9%20%C3%BC_.-~/%26%3D%2B";
    // One character that a QString holds as two UTF-16 units. Encoding the units one by one would
    // break it; the right result is its four UTF-8 bytes, %F0%9F%98%80.
    QTest::newRow("beyond U+FFFF") << QByteArray("normal") << QString::fromUtf8("\xF0\x9F\x98\x80 TV") << "fr"
                                   << QString::fromUtf8("fr:\xF0\x9F\x98\x80 TV")
                                   << base + "fr&dt=t&q=%F0%9F%98%80%20TV";
    // Nothing is left after trimming, so the result is empty and no server may see a request.
    QTest::newRow("blank text makes no request") << QByteArray("normal") << "   "
                                                 << "en"
                                                 << ""
                                                 << "";
    // Valid JSON without any segment counts as no translation. The source comes back trimmed, "
    // Cine " as "Cine", not as it was passed in.
    QTest::newRow("[]") << QByteArray("[]") << " Cine "
                        << "en"
                        << "Cine" << base + "en&dt=t&q=Cine";
    QTest::newRow("[[]]") << QByteArray("[[]]") << "Cine"
                          << "en"
                          << "Cine" << base + "en&dt=t&q=Cine";
    // With several segments in the answer the client takes the first and does not join them.
    QTest::newRow("two segments: the first") << QByteArray("segments") << "Cine"
                                             << "en"
                                             << "first" << base + "en&dt=t&q=Cine";
    // A status of 200 is not enough: a body that is not the expected JSON gives the source text
    // back.
    QTest::newRow("HTML with 200") << QByteArray("html") << "Cine"
                                   << "en"
                                   << "Cine" << base + "en&dt=t&q=Cine";
    QTest::newRow("status 500") << QByteArray("500") << "Cine"
                                << "en"
                                << "Cine" << base + "en&dt=t&q=Cine";
    // The redirected request carries the same path and query, so the server counts that line
    // twice; the test body expects 2 for this mode alone.
    QTest::newRow("redirect followed") << QByteArray("redirect") << "Cine"
                                       << "en"
                                       << "en:Cine" << base + "en&dt=t&q=Cine";
    // Ends through the time-out of 700 ms, and the failure shows only as the untouched text.
    QTest::newRow("never answers") << QByteArray("hang") << "Cine"
                                   << "en"
                                   << "Cine" << base + "en&dt=t&q=Cine";
    QTest::newRow("an answer that drips, never complete") << QByteArray("drip") << "Cine"
                                                          << "en"
                                                          << "Cine" << base + "en&dt=t&q=Cine";
    // The body has no end, so the client has to give up by itself. What it had received by then is
    // not used.
    QTest::newRow("endless body") << QByteArray("huge") << "Cine"
                                  << "en"
                                  << "Cine" << base + "en&dt=t&q=Cine";
}

// Each row runs against the http and the https server. The counts are taken before and after the
// call because several rows send the same request line, for example the one ending in q=Cine.
void TranslationTest::request_and_answer() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(QString, request);
    for (LoopbackServer* server : {http.get(), https.get()}) {
        server->set_translation_mode(mode);
        // When no request is expected, every translation request is counted, not one exact line. A
        // request with an unforeseen query would then still be noticed.
        const int before =
            request.isEmpty() ? server->requests_starting("GET /translate_a/") : server->requests(request);
        QCOMPARE(translate_text_value(text, target, options(*server)), expected);
        const int after =
            request.isEmpty() ? server->requests_starting("GET /translate_a/") : server->requests(request);
        // Exactly one request also for the failing modes: neither a 500 nor a time-out makes the
        // client try again.
        QCOMPARE(after - before, request.isEmpty() ? 0 : (mode == "redirect" ? 2 : 1));
    }
}

void TranslationTest::request_headers_and_service_address() {
    QCOMPARE(translate_text_value("Cine", "en", options(*http)), QString("en:Cine"));
    const auto headers = http->last_headers();
    QCOMPARE(headers.value("user-agent"), QByteArray("QUELDRAX-ReVidaz/1.0"));
    QCOMPARE(headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(headers.value("connection"), QByteArray("close"));
    QVERIFY(!headers.contains("cookie"));

    // Plain http goes to this machine only; the texts never travel unencrypted elsewhere.
    QVERIFY(translation_service_allowed(QUrl("https://translate.googleapis.com")));
    // On plain http, a loopback address is accepted with or without a port, as a number, as
    // localhost or in IPv6 form.
    QVERIFY(translation_service_allowed(QUrl("http://127.0.0.1:8080")));
    QVERIFY(translation_service_allowed(QUrl("http://localhost")));
    QVERIFY(translation_service_allowed(QUrl("http://[::1]:9")));
    // The host accepted above over https is refused here over http: the scheme decides, not the
    // name.
    QVERIFY(!translation_service_allowed(QUrl("http://translate.googleapis.com")));
    // Being on this machine does not help a scheme other than http or https.
    QVERIFY(!translation_service_allowed(QUrl("ftp://127.0.0.1")));
    TranslationOptions plain = options(*http);
    // A refused service address is not reported to the caller. It gives the usual fallback, so "
    // Cine " comes back as "Cine".
    plain.service_url = "http://translate.example.test";
    QCOMPARE(translate_text_value(" Cine ", "en", plain), QString("Cine"));

    QSettings settings(QStringLiteral("QUELDRAX"), QStringLiteral("ReVidaz"));
    // The key is removed first so that the built-in address is read, and not one stored earlier.
    settings.remove(QStringLiteral("translation/service_url"));
    QCOMPARE(translation_options_from(settings).service_url, QString("https://translate.googleapis.com"));
    settings.setValue(QStringLiteral("translation/service_url"), http->url(QString()));
    QCOMPARE(translation_options_from(settings).service_url, http->url(QString()));
    QCOMPARE(translate_text_value("Cine", "es"), QString("es:Cine")); // the settings' service
    // The settings outlive this test. Left in place, the key would send later readers to the
    // loopback address.
    settings.remove(QStringLiteral("translation/service_url"));
}

// Five equal names and one blank one show what is done per distinct text, the request, and what is
// done per row, the log line and the saved keys.
void TranslationTest::task_caches_logs_and_applies() {
    ChannelList records;
    for (int i = 0; i < 5; ++i)
        records.push_back(row("Cine", "Movies"));
    records.push_back(row("", "News"));
    make_window(records);
    const int before =
        http->requests_starting("GET /translate_a/single?client=gtx&sl=auto&tl=en&dt=t&q=Cine");
    window->translate_all_names();
    // The flag and the 0% text are checked before the event loop turns, so both must be set by the
    // command itself and not by a signal of the task.
    QVERIFY(window->translate_busy);
    QVERIFY(window->task_label->text().startsWith("Task: translation running (0%) | All Names"));
    QVERIFY(wait_until_idle());
    // Five rows named Cine cost one request; the other four take the cached answer.
    QCOMPARE(http->requests_starting("GET /translate_a/single?client=gtx&sl=auto&tl=en&dt=t&q=Cine") - before,
             1);
    const QStringList lines = log_lines();
    for (int i = 1; i <= 5; ++i)
        QVERIFY(lines.contains(QStringLiteral("Translating name %1/6: Cine").arg(i)));
    // The total in the log counts all six rows, but the blank one, the sixth, gets no line of its
    // own.
    QVERIFY(!lines.filter("Translating name 6/6").size());
    QCOMPARE(lines.last(), QString("All Names translated 5 name(s) to en."));
    QCOMPARE(window->progress_bar->value(), 0); // empty once nothing runs
    QCOMPARE(window->progress_caption->text(), QString("Idle"));
    const Channel& first = *window->model->channels().front();
    QCOMPARE(first.text("name"), std::string("en:Cine"));
    QCOMPARE(first.text("original_name"), std::string("Cine"));
    QCOMPARE(first.text("translated_name"), std::string("en:Cine"));
    // The blank name: three empty keys, and it does not count as translated.
    const Channel& blank = *window->model->channels().back();
    QCOMPARE(blank.text("original_name"), std::string());
    // An empty text alone would not show that the key was written, so its presence is asked for
    // separately.
    QVERIFY(blank.contains("translated_name"));
    QVERIFY(!is_row_translated(blank));
    // One snapshot for the run: undo brings every name back.
    window->restore_previous_workset();
    QCOMPARE(window->model->channels().front()->text("name"), std::string("Cine"));

    // An unreachable service changes no name, yet saves every source.
    window->translation_options.service_url = "http://127.0.0.1:1";
    // The address passes the loopback rule, but the connection fails, so each name falls back to
    // itself. The log then says 0 translated, while the five rows with a saved source still count
    // as translated rows. The blank one does not.
    window->translate_visible_names();
    QVERIFY(wait_until_idle());
    QCOMPARE(log_lines().last(), QString("Visible Names translated 0 name(s) to en."));
    QCOMPARE(window->model->channels().front()->text("name"), std::string("Cine"));
    QCOMPARE(window->translated_rows().size(), std::size_t(5));
}

// The local list keeps the old records alive after the model has let go of them, so the test can
// look at them and show that the late results were not written there.
void TranslationTest::records_that_left_receive_nothing() {
    const ChannelList records = {row("Uno", "A"), row("Dos", "B")};
    make_window(records);
    window->translate_all_names();
    // The finished signal waits in the queue until the loop runs: the workset is replaced first.
    window->model->set_channels({}, {row("Tres", "C")});
    QVERIFY(wait_until_idle());
    QCOMPARE(records[0]->text("name"), std::string("Uno"));
    QVERIFY(!records[0]->contains("original_name"));
    QCOMPARE(window->model->channels().front()->text("name"), std::string("Tres"));
    // The count tells what the run translated, 2, although neither result was written to a row.
    QCOMPARE(log_lines().last(), QString("All Names translated 2 name(s) to en."));
}

void TranslationTest::busy_refusals_both_ways() {
    make_window({row("Uno", "A"), row("Dos", "B")});
    // A silent server holds the task for as long as its time-outs last, which leaves time to try
    // the other commands.
    http->set_translation_mode("hang");
    window->translate_visible_names();
    QVERIFY(window->translate_busy);
    window->verify_visible_rows();
    // The two refusals differ in title: a verification says Task Running, a translation says Task
    // Busy. The second box is told from the first by that.
    QCOMPARE(dialogs->boxes.last().title, QString("Task Running"));
    window->translate_all_groups();
    QCOMPARE(dialogs->boxes.last().title, QString("Task Busy"));
    QCOMPARE(dialogs->boxes.last().text, QString("Wait for the current background task to finish first."));
    QVERIFY(wait_until_idle());

    // A verification running: translations and chains are refused, and the chain's package is
    // not written by a later plain translation.
    http->set_translation_mode("normal");
    // The first record gets a link that accepts and stays silent, so the verification is still
    // running when the chain is asked for.
    window->model->channels().front()->set_text("url", to_std(http->url("/hang")));
    window->verify_visible_rows();
    QVERIFY(window->verify_busy);
    window->translate_visible_names_then_package();
    QCOMPARE(dialogs->boxes.last().title, QString("Task Busy"));
    QVERIFY(!window->translate_followup);
    QVERIFY(wait_until_idle());
    window->translate_visible_names();
    QVERIFY(wait_until_idle());
    // A followup left behind by the refused chain would have opened a file dialog at the end of
    // this plain translation.
    QVERIFY(dialogs->file_dialog_titles.isEmpty());

    // A refused start leaves a running chain's package in place.
    http->set_translation_delay(600);
    QTemporaryDir out;
    dialogs->file_answers = {QDir(out.path()).filePath("chain")};
    window->translate_visible_names_then_package();
    QVERIFY(window->translate_busy);
    window->translate_all_groups();
    QCOMPARE(dialogs->boxes.last().title, QString("Task Busy"));
    window->translate_checked_names_then_package();
    QVERIFY(wait_until_idle());
    http->set_translation_delay(0);
    // One dialog, with the title of the visible-rows chain. Had the refused chain for checked rows
    // replaced the followup, the title or the number of dialogs would differ.
    QCOMPARE(dialogs->file_dialog_titles, QStringList{"Package Current View Base Name"});
    // The answer given to the dialog was a base name; the writer added the suffix.
    QVERIFY(QFile::exists(QDir(out.path()).filePath("chain.m3u8")));

    window->model->set_channels({});
    window->refresh_view_state();
    window->translate_all_names();
    QCOMPARE(dialogs->boxes.last().title, QString("No Rows"));
    QCOMPARE(dialogs->boxes.last().text, QString("There are no rows available to translate."));
}

void TranslationTest::single_rows_and_targets() {
    make_window({row("Cine", "Filmes"), row("Dos", "")});
    // The code is trimmed before it is stored. The second argument is only a label for the log,
    // shown in brackets.
    window->set_translation_target_value(" es ", "Spanish");
    QCOMPARE(window->translation_target, QString("es"));
    QCOMPARE(log_lines().last(), QString("Translation target set to es (Spanish)."));
    QCOMPARE(window->settings.value("translation/target").toString(), QString("es"));
    // A blank answer means the default, en, and is logged without a label. It is not the same as a
    // cancelled dialog, which is std::nullopt below and changes nothing.
    dialogs->text_answers = {QString("  ")};
    window->set_translation_target();
    QCOMPARE(window->translation_target, QString("en"));
    QCOMPARE(log_lines().last(), QString("Translation target set to en."));
    dialogs->text_answers = {std::nullopt};
    window->set_translation_target(); // cancelled: nothing
    QCOMPARE(window->translation_target, QString("en"));

    // One request, answered off the GUI thread: the command returns at once, a second single-row
    // command waits its turn, and the answer asked for is the one written.
    http->set_translation_delay(400);
    const int requests = http->requests_starting("GET /translate_a/");
    window->translate_selected_name();
    Channel* current = window->current_channel();
    QCOMPARE(current->text("name"), std::string("Cine"));
    QVERIFY(window->single_translation_busy);
    // The second command is refused with a box and not queued, which is why the request count
    // further down rises by 1 and not by 2.
    window->translate_selected_group();
    QCOMPARE(dialogs->boxes.last().title, QString("Task Running"));
    QTRY_COMPARE(current->text("name"), std::string("en:Cine"));
    QCOMPARE(http->requests_starting("GET /translate_a/") - requests, 1);
    http->set_translation_delay(0);
    QCOMPARE(log_lines().last(), QString("Translated selected name to en."));
    // Translating to another language saves the first translation as the source.
    window->translate_to_german();
    window->translate_selected_name();
    QTRY_COMPARE(current->text("name"), std::string("de:en:Cine"));
    QCOMPARE(current->text("original_name"), std::string("en:Cine"));

    // The service unreachable: the name is saved as its own translation once, then nothing more.
    window->translation_options.service_url = "http://127.0.0.1:1";
    window->translate_selected_group();
    // The group's text does not change here, so there is nothing to see on the row; the busy flag
    // tells when the answer has been handled.
    QTRY_VERIFY(!window->single_translation_busy);
    QCOMPARE(current->text("original_group"), std::string("Filmes"));
    QCOMPARE(current->text("translated_group"), std::string("Filmes"));
    const int lines = log_lines().size();
    window->translate_selected_group();
    QTRY_VERIFY(!window->single_translation_busy);
    QCOMPARE(log_lines().size(), lines); // already holds this translation: no snapshot, no line

    // The second row has an empty group, which is refused before any request.
    window->table->setCurrentIndex(window->proxy->index(1, 1));
    window->translate_selected_group();
    QCOMPARE(dialogs->boxes.last().title, QString("No Group"));
}

// A chain translates names, then groups, then writes the package, as one run. The first row has no
// group, so the log counts 2 names but 1 group.
void TranslationTest::chain_writes_its_package_once() {
    make_window({row("Uno", ""), row("Dos", "Noticias")});
    for (const ChannelPtr& record : window->model->channels())
        record->set_checked(true);
    QTemporaryDir out;
    const QString stem = QDir(out.path()).filePath("chain");
    // One answer is queued because the chain may ask for a file only once, after its last stage.
    dialogs->file_answers = {stem};
    window->translate_checked_all_then_package();
    QVERIFY(wait_until_idle());
    QCOMPARE(dialogs->file_dialog_titles.size(), 1);
    QVERIFY(QFile::exists(stem + ".m3u8"));
    QCOMPARE(window->model->channels()[1]->text("group"), std::string("en:Noticias"));
    const QStringList lines = log_lines();
    QVERIFY(lines.contains("Checked Names Then Package translated 2 name(s) to en."));
    QVERIFY(lines.contains("Checked Groups Then Package translated 1 group(s) to en."));
    // The flag has to be down again when the chain ends. It spans both stages, which is why one
    // undo brings back names and groups.
    QVERIFY(!window->translate_snapshot_active);
    // One snapshot for the chain: undo brings back names and groups together.
    window->restore_previous_workset();
    QCOMPARE(window->model->channels()[1]->text("name"), std::string("Dos"));
    QCOMPARE(window->model->channels()[1]->text("group"), std::string("Noticias"));

    // Nothing checked has a group: the package dialog opens right after the names.
    for (const ChannelPtr& record : window->model->channels())
        record->set_checked(record->text("group").empty());
    // No answer is queued this time. The dialog's title is recorded all the same, and the count
    // going from 1 to 2 shows that the chain reached its package.
    dialogs->file_answers.clear();
    window->translate_checked_all_then_package();
    QVERIFY(wait_until_idle());
    QCOMPARE(dialogs->file_dialog_titles.size(), 2);

    for (const ChannelPtr& record : window->model->channels())
        record->set_checked(false);
    // With nothing checked the chain stops at its first stage with a box.
    window->translate_checked_groups_then_package();
    QCOMPARE(dialogs->boxes.last().title, QString("No Checked Groups"));
}

// Two runs in a row leave the first name as de:en:Uno with en:Uno saved as its source. Edits made
// directly on the records then give each row a different mix of translated fields.
void TranslationTest::restore_show_and_report() {
    make_window({row("Uno", "A"), row("Dos", "B"), row("Tres", "C")});
    window->translate_all_names();
    QVERIFY(wait_until_idle());
    window->translate_to_german();
    window->translate_all_names(); // re-translated: the English names become the sources
    QVERIFY(wait_until_idle());
    const ChannelList& rows = window->model->channels();
    // The third row ends up with a translated group and an untranslated name, after its name keys
    // are removed below. Hence the report: 3 rows, 2 names, 1 group.
    write_translation(*rows[2], "group", "C", "en:C");
    rows[2]->remove("original_name");
    rows[2]->remove("translated_name");
    rows[2]->set_text("name", "Tres");

    const Json report = window->build_translation_report_payload();
    QCOMPARE(report["translated_row_count"].get<int>(), 3);
    QCOMPARE(report["translated_name_count"].get<int>(), 2);
    QCOMPARE(report["group_changes"].size(), std::size_t(1));
    QCOMPARE(report["name_changes"][0]["original_name"].get<std::string>(), std::string("en:Uno"));

    // Show Translated checks exactly the translated rows and resets the filter bar.
    rows[1]->remove("original_name");
    rows[1]->set_checked(true);
    window->search_edit->setText("zzz");
    window->show_translated_rows();
    QCOMPARE(window->search_edit->text(), QString());
    QVERIFY(rows[0]->checked() && !rows[1]->checked() && rows[2]->checked());
    QCOMPARE(log_lines().last(), QString("Showing translated rows: 2 marked."));

    window->restore_all_translations();
    // Restoring goes back one step, to the source saved last, en:Uno, and not to the first name,
    // Uno.
    QCOMPARE(rows[0]->text("name"), std::string("en:Uno"));
    QCOMPARE(rows[2]->text("group"), std::string("C"));
    QVERIFY(!rows[2]->contains("translated_group"));
    QCOMPARE(log_lines().last(), QString("Restored original translated fields for 2 row(s)."));
    // The restore removed the keys, so a second one finds no rows and only shows a box.
    window->restore_all_translations();
    QCOMPARE(dialogs->boxes.last().title, QString("No Translations"));
    window->restore_checked_names();
    QCOMPARE(dialogs->boxes.last().text, QString("No checked rows have saved original names."));
    window->export_translation_report();
    QCOMPARE(dialogs->boxes.last().text, QString("There are no translated rows to report."));
    // An empty report is refused before a file is asked for.
    QVERIFY(dialogs->file_dialog_titles.isEmpty());

    // The report of one translated group, written through the shared writer.
    write_translation(*rows[1], "group", "B", "de:B");
    // The report is read back as text, which also fixes its layout: a blank after each colon, and
    // an empty list when no name changed.
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath("report.json");
    dialogs->file_answers = {path};
    window->export_translation_report();
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.contains("\"translated_name_count\": 0"));
    QVERIFY(text.contains("\"name_changes\": []"));
    QCOMPARE(log_lines().last(), QStringLiteral("Translation report wrote summary data to %1.").arg(path));

    // Restoring the current row: the saved group comes back, both keys go.
    window->table->setCurrentIndex(window->proxy->index(1, 1));
    window->restore_selected_group();
    QCOMPARE(rows[1]->text("group"), std::string("B"));
    QVERIFY(!rows[1]->contains("original_group"));
    // The second row lost its saved name earlier in this test, so there is nothing to restore.
    window->restore_selected_name();
    QCOMPARE(dialogs->boxes.last().title, QString("No Original Name"));
}

void TranslationTest::closing_mid_run_does_not_wait() {
    make_window({row("Uno", "A"), row("Dos", "B")});
    http->set_translation_mode("hang");
    // The request alone could hold the worker for 5 seconds. The bounds below, 1.5 and 2 seconds,
    // can therefore be met only if closing the window stops the task.
    window->translation_options.http.timeout_ms = 5000;
    window->translate_all_names();
    // Gives the worker time to send its request, so that the window closes while a request is
    // under way and not before one was made.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    window->close();
    window.reset(); // nothing may be delivered to the destroyed window
    QVERIFY(QThreadPool::globalInstance()->waitForDone(2000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(100); // queued signals of the stopped task find no receiver
}

// The class uses Q_OBJECT inside a .cpp file, so the code moc makes for it has to be included
// here, after the class.
QUELDRAX_GUI_TEST_MAIN(TranslationTest)
#include "tst_translation.moc"
