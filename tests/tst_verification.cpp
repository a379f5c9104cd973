// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "fake_dialogs.h"
#include "gui_test_main.h"
#include "link_probe.h"
#include "loopback_server.h"
#include "main_window.h"
#include "test_records.h"
#include "test_tls.h"
#include "verify_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QThreadPool>

#include <sys/stat.h>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::LoopbackServer;
using queldrax::testing::make_test_ca_and_server;
using queldrax::testing::run_openssl;
using queldrax::testing::server_tls;

namespace {

constexpr int SHORT_TIMEOUT_MS = 700;

ChannelList records_with_urls(const QStringList& urls) {
    ChannelList records;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        Json object = Json::object();
        object["name"] = "R" + std::to_string(i + 1);
        object["url"] = to_std(urls[i]);
        object["status"] = "Unverified";
        records.push_back(Channel::create(std::move(object)));
    }
    return records;
}

} // namespace

class VerificationTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<LoopbackServer> http;
    std::unique_ptr<LoopbackServer> https;     // certificate from the test CA
    std::unique_ptr<LoopbackServer> untrusted; // self-signed
    QList<QSslCertificate> test_ca;
    quint16 closed_port = 0;

    ProbeOptions options() const {
        ProbeOptions probe_options;
        probe_options.timeout_ms = SHORT_TIMEOUT_MS;
        probe_options.extra_ca_certificates = test_ca;
        return probe_options;
    }

    std::unique_ptr<MainWindow> window;
    FakeDialogs* dialogs = nullptr;

    void make_window(const ChannelList& records) {
        window = std::make_unique<MainWindow>();
        dialogs = queldrax::testing::install_fake_dialogs(*window);
        window->verify_probe_options = options();
        window->model->set_channels(records);
        window->channels = window->model->channels;
        window->refresh_view_state();
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void probe_verdicts_data();
    void probe_verdicts();
    void probe_headers_and_visits();
    void get_returns_when_headers_arrive();
    void progress_and_log_of_the_task();
    void verification_through_the_window();
    void refusals();
    void removed_records_receive_nothing();
    void closing_mid_run_does_not_wait();
};

void VerificationTest::initTestCase() {
    qputenv("QUELDRAX_QT_NO_MEDIA", "1");
    const QString d = dir.path();
    QVERIFY(make_test_ca_and_server(d));
    QVERIFY(run_openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out",
                            "self.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"}));
    test_ca = QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem")));
    QCOMPARE(test_ca.size(), 1);

    http = std::make_unique<LoopbackServer>();
    https =
        std::make_unique<LoopbackServer>(server_tls(dir.filePath("server.pem"), dir.filePath("server.key")));
    untrusted =
        std::make_unique<LoopbackServer>(server_tls(dir.filePath("self.pem"), dir.filePath("self.key")));
    QTcpServer probe_port;
    QVERIFY(probe_port.listen(QHostAddress::LocalHost, 0));
    closed_port = probe_port.serverPort();
    probe_port.close();
}

void VerificationTest::cleanup() {
    window.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

void VerificationTest::probe_verdicts_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("verdict");
    const QString ok_https = QString::fromLatin1(QUrl::toPercentEncoding(https->url("/ok")));
    const QString file = dir.filePath("exists.ts");
    QFile touch(file);
    QVERIFY(touch.open(QIODevice::WriteOnly));
    touch.close();
    QTest::newRow("200") << http->url("/ok") << "Working";
    QTest::newRow("HEAD 405, GET 200") << http->url("/405head") << "Working";
    QTest::newRow("404 on both") << http->url("/404") << "Dead";
    QTest::newRow("ten redirects, relative locations") << http->url("/redirect/10") << "Working";
    QTest::newRow("eleven redirects") << http->url("/redirect/11") << "Dead";
    QTest::newRow("a loop revisits its target") << http->url("/loop") << "Dead";
    QTest::newRow("URI header without Location") << http->url("/uri") << "Working";
    QTest::newRow("http to https, test CA trusted") << http->url("/to/" + ok_https) << "Working";
    QTest::newRow("https with the test CA") << https->url("/ok") << "Working";
    QTest::newRow("self-signed certificate") << untrusted->url("/ok") << "Dead";
    QTest::newRow("redirect to ftp fails") << http->url("/to/ftp%3A%2F%2F127.0.0.1%2Fx") << "Dead";
    QTest::newRow("accepts and never answers") << http->url("/hang") << "Dead";
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/ok").arg(closed_port) << "Dead";
    QTest::newRow("existing file") << QUrl::fromLocalFile(file).toString() << "Working";
    QTest::newRow("missing file") << QUrl::fromLocalFile(dir.filePath("missing.ts")).toString() << "Dead";
    QTest::newRow("file://localhost names this machine")
        << QStringLiteral("file://localhost") + file << "Working";
    QTest::newRow("file://LOCALHOST, missing file")
        << QStringLiteral("file://LOCALHOST") + dir.filePath("missing.ts") << "Dead";
    const QString fifo = dir.filePath(QStringLiteral("pipe.ts"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("named pipe without a writer opens at once")
        << QUrl::fromLocalFile(fifo).toString() << "Working";
    QTest::newRow("rtsp") << QStringLiteral("rtsp://127.0.0.1/stream") << "Dead";
    QTest::newRow("udp") << QStringLiteral("udp://@239.0.0.1:1234") << "Dead";
    QTest::newRow("empty") << QString() << "Bad URL";
    QTest::newRow("no scheme") << QStringLiteral("not a link") << "Bad URL";
    QTest::newRow("xtream") << QStringLiteral(" xtream://live/1 ") << "Unverified";
}

void VerificationTest::probe_verdicts() {
    QFETCH(QString, link);
    LinkProbe probe(options());
    QElapsedTimer timer;
    timer.start();
    QTEST(probe.probe_status(link), "verdict");
    // Two attempts at most, each bounded by its waits: nothing waits for the whole default time-out.
    QVERIFY2(timer.elapsed() < 4 * SHORT_TIMEOUT_MS + 2000, qPrintable(QString::number(timer.elapsed())));
}

void VerificationTest::probe_headers_and_visits() {
    LinkProbe probe(options());
    const int ok_before = http->requests("HEAD /ok");
    QVERIFY(probe.attempt(http->url("/ok"), false));
    const auto headers = http->last_headers();
    QCOMPARE(headers.value("user-agent"), QByteArray("QUELDRAX-ReVidaz/1.0"));
    QCOMPARE(headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(headers.value("connection").toLower(), QByteArray("close"));
    QCOMPARE(headers.value("host"), QStringLiteral("127.0.0.1:%1").arg(http->port()).toLatin1());
    QVERIFY(!headers.contains("cookie"));
    QVERIFY(!headers.contains("range"));
    // Nothing beyond the listed headers.
    QStringList names;
    for (const QByteArray& name : headers.keys())
        names << QString::fromLatin1(name);
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("accept-encoding"), QStringLiteral("connection"),
                                 QStringLiteral("host"), QStringLiteral("user-agent")}));
    QCOMPARE(http->requests("HEAD /ok"), ok_before + 1);

    const int loop_before = http->requests("HEAD /loop");
    QVERIFY(!probe.attempt(http->url("/loop"), false));
    QCOMPARE(http->requests("HEAD /loop"), loop_before + 4); // no target reached more than four times
    const int get_before = http->requests("GET /redirect/1");
    QVERIFY(probe.attempt(http->url("/redirect/2"), true));
    QCOMPARE(http->requests("GET /redirect/1"), get_before + 1); // a GET stays a GET along redirects
}

void VerificationTest::get_returns_when_headers_arrive() {
    ProbeOptions long_waits = options();
    long_waits.timeout_ms = 5000;
    LinkProbe probe(long_waits);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(probe.attempt(http->url("/endless"), true));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void VerificationTest::progress_and_log_of_the_task() {
    QStringList links;
    for (int i = 0; i < 100; ++i)
        links << QString(); // "Bad URL" at once: no network
    ChannelList records = records_with_urls(links);
    records[3]->set_text("name", "");
    auto* signal_object = new VerifyWorkerSignals;
    QSignalSpy progress(signal_object, &VerifyWorkerSignals::progress);
    QSignalSpy log(signal_object, &VerifyWorkerSignals::log);
    QSignalSpy finished(signal_object, &VerifyWorkerSignals::finished);
    VerifyWorker worker(records, "Visible", signal_object, options());
    worker.run();
    QCOMPARE(progress.size(), 100);
    QCOMPARE(progress.at(28).at(0).toInt(), 28); // 29 of 100: the quotient truncated
    QCOMPARE(progress.at(99).at(0).toInt(), 100);
    // A line when each probe starts and one with its verdict and reason when it ends.
    QCOMPARE(log.at(6).at(0).toString(), QStringLiteral("Checking 4/100: Row 4"));
    QCOMPARE(log.at(7).at(0).toString(), QString::fromUtf8("Bad URL: Row 4 \u2014 empty link"));
    QCOMPARE(finished.size(), 1);
    const auto results = finished.at(0).at(0).value<std::shared_ptr<VerifyResults>>();
    QCOMPARE(results->size(), std::size_t(100));
    QVERIFY(results->front().record.lock() == records.front());
    QCOMPARE(results->front().verdict, QStringLiteral("Bad URL"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void VerificationTest::verification_through_the_window() {
    make_window(records_with_urls({http->url("/ok"), "bad link", http->url("/404")}));
    window->model->channels[2]->set_text("status", "Working");
    const QString before_statuses = "Unverified Unverified Working";
    QList<int> bar_values;
    connect(window->progress_bar, &QProgressBar::valueChanged, this,
            [&bar_values](int v) { bar_values << v; });
    window->verify_visible_rows();
    QVERIFY(window->verify_busy);
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: verification running (0%) | Visible"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    QCOMPARE(bar_values, (QList<int>{33, 66, 100}));
    QStringList statuses;
    for (const ChannelPtr& record : window->model->channels)
        statuses << QString::fromStdString(record->text("status"));
    QCOMPARE(statuses, (QStringList{"Working", "Bad URL", "Dead"}));
    const QString log = window->task_log->toPlainText();
    QVERIFY(log.startsWith("Started verification for 3 visible rows.\nChecking 1/3: R1\n"));
    QVERIFY(log.endsWith("Finished visible verification. Working: 1 | Bad URL: 1 | Dead: 1"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: idle"));
    QCOMPARE(window->progress_label->text(), QStringLiteral("100%"));
    QVERIFY(!window->verify_snapshot_active);

    window->restore_previous_workset();
    statuses.clear();
    for (const ChannelPtr& record : window->model->channels)
        statuses << QString::fromStdString(record->text("status"));
    QCOMPARE(statuses.join(' '), before_statuses);
}

void VerificationTest::refusals() {
    make_window(records_with_urls({http->url("/ok")}));
    window->verify_checked_rows();
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Nothing to Verify"));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("No checked rows to verify."));
    QVERIFY(!window->previous_workset); // no snapshot for a refused start

    window->search_edit->setText("nothing matches this");
    window->verify_visible_rows();
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("No visible rows to verify."));

    window->translate_busy = true;
    window->verify_visible_rows();
    QCOMPARE(dialogs->boxes[2].title, QStringLiteral("Task Running"));
    QCOMPARE(dialogs->boxes[2].text, QStringLiteral("Wait for the current background task to finish first."));
    QVERIFY(!window->verify_busy);
}

void VerificationTest::removed_records_receive_nothing() {
    make_window(records_with_urls({http->url("/hang"), http->url("/ok")}));
    window->verify_visible_rows();
    window->verify_visible_rows(); // a second start while running
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Task Running"));
    window->remove_checked_rows(); // nothing checked: the workset is reinstalled as copies
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    for (const ChannelPtr& record : window->model->channels)
        QCOMPARE(QString::fromStdString(record->text("status")), QStringLiteral("Unverified"));
    QVERIFY(window->task_log->toPlainText().endsWith(
        "Finished visible verification. Working: 1 | Bad URL: 0 | Dead: 1"));
}

void VerificationTest::closing_mid_run_does_not_wait() {
    make_window(records_with_urls({http->url("/hang"), http->url("/hang")}));
    window->verify_probe_options.timeout_ms = 5000;
    window->verify_visible_rows();
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    window->close();
    window.reset(); // nothing may be delivered to the destroyed window
    QVERIFY(QThreadPool::globalInstance()->waitForDone(2000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(100); // queued signals of the stopped task find no receiver
}

QUELDRAX_GUI_TEST_MAIN(VerificationTest)
#include "tst_verification.moc"
