// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "gui_test_main.h"
#include "gzip_bytes.h"
#include "loopback_server.h"
#include "rtsp_responder.h"
#include "test_records.h"
#include "test_tls.h"
#include "verify/link_probe.h"
#include "verify/probe_engine.h"
#include "verify/verify_worker.h"
#include "window/main_window.h"
#include "window_test_base.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimeZone>

#include <sys/stat.h>

using namespace queldrax;
using queldrax::testing::FakeDialogs;
using queldrax::testing::LoopbackServer;
using queldrax::testing::make_test_ca_and_server;
using queldrax::testing::records_with_urls;
using queldrax::testing::RefusedPort;
using queldrax::testing::run_openssl;
using queldrax::testing::server_tls;

namespace {

// The value also appears in expected texts: the RTSP reasons say "no answer in 0.7 s". Changing it
// means changing them too.
constexpr int SHORT_TIMEOUT_MS = 700;

// The most of `connections` busy at once.
int max_overlap(const QList<LoopbackServer::Connection>& connections) {
    // Each connection gives +1 when it opens and -1 when it is no longer busy. After sorting, the
    // running sum is the number busy at that moment. Two connections over 0-300 and 300-600 give
    // (0,+1) (300,-1) (300,+1) (600,-1), so the most is 1 and not 2.
    std::vector<std::pair<qint64, int>> events; // ends sort before starts at the same time
    for (const LoopbackServer::Connection& connection : connections) {
        events.emplace_back(connection.opened, 1);
        // A negative end means that the connection has not finished. It is given the latest
        // possible time, so it counts as open to the end.
        events.emplace_back(
            connection.busy_until() >= 0 ? connection.busy_until() : std::numeric_limits<qint64>::max(), -1);
    }
    std::sort(events.begin(), events.end());
    int open = 0;
    int most = 0;
    for (const auto& event : events)
        most = std::max(most, open += event.second);
    return most;
}

// Four MPEG-TS packets: what a stream check takes for media.
QByteArray ts_packets() {
    // The buffer is 752 bytes of 0xFF with the sync byte 0x47 at 0, 188, 376 and 564, the start of
    // each packet. There are no tables or frames in it, so a decoder finds no stream.
    QByteArray ts(188 * 4, '\xFF');
    for (int packet = 0; packet < 4; ++packet)
        ts[packet * 188] = '\x47';
    return ts;
}

// The results are in the order of the records passed in, and the log in the order the lines were
// emitted. Results stay empty if the task did not finish exactly once, so callers check the size
// before they index.
struct WorkerRun {
    VerifyResults results;
    QStringList log;
};

// The real task, run on this thread.
WorkerRun run_worker(const ChannelList& records, const ProbeOptions& options, VerifyConcurrency concurrency,
                     std::shared_ptr<const std::atomic_bool> cancel = {}) {
    // Not deleted here: the worker gets the pointer, and a pending deleteLater() is carried out at
    // the end of this function.
    auto* signal_object = new VerifyWorkerSignals;
    // The spies must be connected before run(), because the worker emits its signals while that
    // call is going on.
    QSignalSpy log(signal_object, &VerifyWorkerSignals::log);
    QSignalSpy finished(signal_object, &VerifyWorkerSignals::finished);
    // Kept on the stack and run by a direct call, not handed to a thread pool. When run() returns,
    // all links are done and the spies hold everything.
    VerifyWorker worker(records, "Visible", signal_object, options, concurrency, std::move(cancel));
    worker.run();
    WorkerRun run;
    for (const QList<QVariant>& line : log)
        run.log << line.at(0).toString();
    if (finished.size() == 1)
        run.results = *finished.at(0).at(0).value<std::shared_ptr<VerifyResults>>();
    // No event loop turns in this function, so deferred deletions are pushed through by hand. The
    // spied arguments have been copied into run by then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

} // namespace

// Tests work at three levels. LinkProbe is called directly for one link, run_worker() runs the
// whole task on this thread for results and timing, and make_window() checks what reaches rows,
// log and settings. The servers live for the whole run, so tests clear their connection lists or
// compare request counts before and after.
class VerificationTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> http;
    std::unique_ptr<LoopbackServer> https;              // certificate from the test CA
    // Serves the same address as the https server, but its certificate is not in test_ca. The only
    // difference between the two is trust.
    std::unique_ptr<LoopbackServer> untrusted;          // self-signed
    // Different loopback addresses count as different hosts for the per-host limit, which one
    // server on one address could not show.
    std::vector<std::unique_ptr<LoopbackServer>> hosts; // on 127.0.0.2 … 127.0.0.5: four more hosts
    QList<QSslCertificate> test_ca;
    // Held so that the port stays refused: if it were released, another process could start to
    // listen on it.
    std::unique_ptr<RefusedPort> refused_port; // held for the whole test
    quint16 closed_port = 0;

    // A fresh copy for each caller, at the default link depth. Tests change fields on their copy
    // without touching the others.
    ProbeOptions options() const {
        ProbeOptions probe_options;
        probe_options.timeout_ms = SHORT_TIMEOUT_MS;
        probe_options.extra_ca_certificates = test_ca;
        return probe_options;
    }

    // The probe options can be set only once open_window() has made the window, and they must be
    // in place before a run starts. Tests that need longer waits change verify_probe_options after
    // this call.
    void make_window(const ChannelList& records) {
        open_window();
        window->verify_probe_options = options();
        use_records(records);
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
    void concurrency_limits_data();
    void concurrency_limits();
    void verdicts_do_not_depend_on_parallelism();
    void rate_limits_data();
    void rate_limits();
    void retry_after_values_data();
    void retry_after_values();
    void download_pace_data();
    void download_pace();
    void entry_options_data();
    void entry_options();
    void entry_options_reach_the_server();
    void link_header_suffix_reaches_the_server();
    void reasons_on_records_and_in_the_inspector();
    void stream_depth_verdicts();
    void stream_depth_transport();
    void rtsp_links_are_asked();
    void verify_unverified_takes_unverified_visible_rows();
    void stream_depth_in_the_window();
    void stop_verification_mid_run();
    void verdicts_arrive_while_the_run_goes_on();
    void rate_and_time_left_texts_data();
    void rate_and_time_left_texts();
    void parallel_checks_choice_survives_a_restart();
    void plain_http_goes_through_the_environment_proxy();
};

void VerificationTest::initTestCase() {
    qputenv("QUELDRAX_QT_NO_MEDIA", "1");
    const QString d = dir.path();
    QVERIFY(make_test_ca_and_server(d));
    QVERIFY(run_openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out",
                            "self.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"}));
    test_ca = QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem")));
    // The list is empty when the file cannot be read, and then each case that trusts the test CA
    // would fail later with a less clear reason.
    QCOMPARE(test_ca.size(), 1);

    http = std::make_unique<LoopbackServer>();
    https =
        std::make_unique<LoopbackServer>(server_tls(dir.filePath("server.pem"), dir.filePath("server.key")));
    untrusted =
        std::make_unique<LoopbackServer>(server_tls(dir.filePath("self.pem"), dir.filePath("self.key")));
    for (int last = 2; last <= 5; ++last)
        hosts.push_back(std::make_unique<LoopbackServer>(
            QSslConfiguration(), QHostAddress(QStringLiteral("127.0.0.%1").arg(last))));
    refused_port = std::make_unique<RefusedPort>();
    closed_port = refused_port->port();
    QVERIFY(closed_port != 0);
}

// The window is closed before the wait, so a run still going is told to stop. The pool must be
// empty before the next test clears or reads the servers' counters.
void VerificationTest::cleanup() {
    close_window();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

// The rows use the addresses of the servers, so this can be filled only after initTestCase(). It
// also makes the file and the named pipe that some rows point at.
void VerificationTest::probe_verdicts_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("verdict");
    // The whole https address is encoded so that it fits behind /to/ as one piece of the path.
    const QString ok_https = QString::fromLatin1(QUrl::toPercentEncoding(https->url("/ok")));
    const QString file = dir.filePath("exists.ts");
    // The file stays empty: at link depth it is enough that it can be opened.
    QFile touch(file);
    QVERIFY(touch.open(QIODevice::WriteOnly));
    touch.close();
    QTest::newRow("200") << http->url("/ok") << "Working";
    // A HEAD that is refused does not decide anything; the GET that follows does.
    QTest::newRow("HEAD 405, GET 200") << http->url("/405head") << "Working";
    QTest::newRow("404 on both") << http->url("/404") << "Dead";
    // Ten redirects are the limit that still works; the next row, with eleven, is over it.
    QTest::newRow("ten redirects, relative locations") << http->url("/redirect/10") << "Working";
    QTest::newRow("eleven redirects") << http->url("/redirect/11") << "Dead";
    QTest::newRow("a loop revisits its target") << http->url("/loop") << "Dead";
    QTest::newRow("URI header without Location") << http->url("/uri") << "Working";
    QTest::newRow("http to https, test CA trusted") << http->url("/to/" + ok_https) << "Working";
    QTest::newRow("https with the test CA") << https->url("/ok") << "Working";
    QTest::newRow("self-signed certificate") << untrusted->url("/ok") << "Dead";
    // A redirect may not lead out of http and https, and the link is then Dead, not Unverified.
    QTest::newRow("redirect to ftp fails") << http->url("/to/ftp%3A%2F%2F127.0.0.1%2Fx") << "Dead";
    QTest::newRow("accepts and never answers") << http->url("/hang") << "Dead";
    QTest::newRow("refused port") << QStringLiteral("http://127.0.0.1:%1/ok").arg(closed_port) << "Dead";
    QTest::newRow("existing file") << QUrl::fromLocalFile(file).toString() << "Working";
    QTest::newRow("missing file") << QUrl::fromLocalFile(dir.filePath("missing.ts")).toString() << "Dead";
    // An address with the host localhost is read as a local path. The row after this one shows
    // that upper case makes no difference and that the file must still exist.
    QTest::newRow("file://localhost names this machine")
        << QStringLiteral("file://localhost") + file << "Working";
    QTest::newRow("file://LOCALHOST, missing file")
        << QStringLiteral("file://LOCALHOST") + dir.filePath("missing.ts") << "Dead";
    const QString fifo = dir.filePath(QStringLiteral("pipe.ts"));
    // An ordinary open for reading would block on a pipe until someone writes to it. The row
    // passes only if the probe opens it without waiting.
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("named pipe without a writer opens at once")
        << QUrl::fromLocalFile(fifo).toString() << "Working";
    // Never contacted: nothing is known of them.
    QTest::newRow("rtmp") << QStringLiteral("rtmp://127.0.0.1/stream") << "Unverified";
    QTest::newRow("udp") << QStringLiteral("udp://@239.0.0.1:1234") << "Unverified";
    // The server answers in the old radio style, with ICY in place of the HTTP version. The probe
    // has to accept that as an answer.
    QTest::newRow("radio server answering ICY") << http->url("/icy") << "Working";
    QTest::newRow("empty") << QString() << "Bad URL";
    QTest::newRow("no scheme") << QStringLiteral("not a link") << "Bad URL";
    // The blanks around the link do not make it a bad one: it is recognised by its scheme and,
    // like rtmp and udp, left unprobed.
    QTest::newRow("xtream") << QStringLiteral(" xtream://live/1 ") << "Unverified";
}

// The time bound is 4 * 700 + 2000 = 4800 ms for each row, redirects and time-outs included.
void VerificationTest::probe_verdicts() {
    QFETCH(QString, link);
    LinkProbe probe(options());
    QElapsedTimer timer;
    timer.start();
    QTEST(to_qstring(status_text(probe.probe_status(link))), "verdict");
    // Two attempts at most, each bounded by its waits: nothing waits for the whole default time-out.
    QVERIFY2(timer.elapsed() < 4 * SHORT_TIMEOUT_MS + 2000, qPrintable(QString::number(timer.elapsed())));
}

// The second argument of attempt() picks the method: false sends HEAD, true sends GET, as the
// request counts show.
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
    // Names are sorted before they are compared, as the headers come out of a hash in no fixed
    // order. The exact list makes the test fail on any header that is added by default.
    for (const QByteArray& name : headers.keys())
        names << QString::fromLatin1(name);
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("accept-encoding"), QStringLiteral("connection"),
                                 QStringLiteral("host"), QStringLiteral("user-agent")}));
    QCOMPARE(http->requests("HEAD /ok"), ok_before + 1);

    // The link redirects to itself. The fourth visit is still made, the fifth is not, so the count
    // rises by 4.
    const int loop_before = http->requests("HEAD /loop");
    QVERIFY(!probe.attempt(http->url("/loop"), false));
    QCOMPARE(http->requests("HEAD /loop"), loop_before + 4); // no target reached more than four times
    const int get_before = http->requests("GET /redirect/1");
    // /redirect/2 leads on to /redirect/1, and it is there that the method is counted.
    QVERIFY(probe.attempt(http->url("/redirect/2"), true));
    QCOMPARE(http->requests("GET /redirect/1"), get_before + 1); // a GET stays a GET along redirects
}

// The body never ends, so returning before it is complete is the only way to succeed. With a
// time-out of 5000 ms, a return within 2000 ms cannot come from the time-out.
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
    // An empty link has its verdict without a connection, so 100 of them run at once and the
    // signals come in a fixed order.
    for (int i = 0; i < 100; ++i)
        links << QString(); // "Bad URL" at once: no network
    ChannelList records = records_with_urls(links);
    // Without a name the log calls a record by its place, counted from 1, so records[3] is Row 4.
    records[3]->set_text("name", "");
    auto* signal_object = new VerifyWorkerSignals;
    QSignalSpy progress(signal_object, &VerifyWorkerSignals::progress);
    QSignalSpy log(signal_object, &VerifyWorkerSignals::log);
    QSignalSpy finished(signal_object, &VerifyWorkerSignals::finished);
    VerifyWorker worker(records, "Visible", signal_object, options());
    worker.run();
    QCOMPARE(progress.size(), 100);
    // In floating point 29 / 100.0 * 100 is just under 29, and the conversion cuts it to 28.
    // Rounding would show 29 here.
    QCOMPARE(progress.at(28).at(0).toInt(), 28); // 29 of 100: the quotient truncated
    QCOMPARE(progress.at(99).at(0).toInt(), 100);
    // A line when each probe starts and one with its verdict and reason when it ends.
    QCOMPARE(log.at(6).at(0).toString(), QStringLiteral("Checking 4/100: Row 4"));
    QCOMPARE(log.at(7).at(0).toString(), QString::fromUtf8("Bad URL: Row 4 \u2014 empty link"));
    QCOMPARE(finished.size(), 1);
    const auto results = finished.at(0).at(0).value<std::shared_ptr<VerifyResults>>();
    QCOMPARE(results->size(), std::size_t(100));
    // A result holds its record weakly; lock() gives the record back because the local list still
    // owns it.
    QVERIFY(results->front().record.lock() == records.front());
    QCOMPARE(results->front().verdict, Status::BadUrl);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Follows one run from the click to the undo: the busy flag, the texts, the bar, the statuses, the
// log and the snapshot.
void VerificationTest::verification_through_the_window() {
    make_window(records_with_urls({http->url("/ok"), "bad link", http->url("/404")}));
    // The last link is dead but starts as Working. That shows a verdict replaces an earlier
    // status, and gives the undo something different to bring back.
    window->model->channels()[2]->set_text("status", "Working");
    const QString before_statuses = "Unverified Unverified Working";
    QList<int> bar_values;
    // Connected before the start so that no step is missed. Three links give 33, 66 and 100, with
    // 100/3 and 200/3 cut and not rounded, and then 0 when the run ends.
    connect(window->progress_bar, &QProgressBar::valueChanged, this,
            [&bar_values](int v) { bar_values << v; });
    window->verify_visible_rows();
    // Checked before the event loop turns, so the flag and the 0% text have to be set by the
    // command itself.
    QVERIFY(window->verify_busy);
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: verification running (0%) | Visible"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Verifying"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    QCOMPARE(bar_values, (QList<int>{33, 66, 100, 0})); // empty again once the run ends
    QStringList statuses;
    for (const ChannelPtr& record : window->model->channels())
        statuses << QString::fromStdString(record->text("status"));
    QCOMPARE(statuses, (QStringList{"Working", "Bad URL", "Dead"}));
    const QString log = window->task_log->toPlainText();
    QVERIFY(log.startsWith("Started verification for 3 visible rows.\nChecking 1/3: R1\n"));
    QVERIFY(log.endsWith("Finished visible verification. Working: 1 | Bad URL: 1 | Dead: 1"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: idle"));
    QCOMPARE(window->progress_label->text(), QStringLiteral("0%"));
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Idle"));
    // The flag marks the snapshot of a run in progress. It must be down afterwards, and the one
    // snapshot taken must be enough to undo all the verdicts.
    QVERIFY(!window->verify_snapshot_active);

    window->restore_previous_workset();
    statuses.clear();
    for (const ChannelPtr& record : window->model->channels())
        statuses << QString::fromStdString(record->text("status"));
    QCOMPARE(statuses.join(' '), before_statuses);
}

// Each refused start must leave things as they were: one box, no snapshot, no busy flag.
void VerificationTest::refusals() {
    make_window(records_with_urls({http->url("/ok")}));
    window->verify_checked_rows();
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Nothing to Verify"));
    QCOMPARE(dialogs->boxes[0].text, QStringLiteral("No checked rows to verify."));
    QVERIFY(window->undo.empty()); // no snapshot for a refused start

    // The only row is hidden by the search, so there is nothing visible to verify although the
    // workset is not empty.
    window->search_edit->setText("nothing matches this");
    window->verify_visible_rows();
    QCOMPARE(dialogs->boxes[1].text, QStringLiteral("No visible rows to verify."));

    // The flag is set by hand in place of a real translation, as the command looks at nothing else
    // to refuse.
    window->translate_busy = true;
    window->verify_visible_rows();
    QCOMPARE(dialogs->boxes[2].title, QStringLiteral("Task Running"));
    QCOMPARE(dialogs->boxes[2].text, QStringLiteral("Wait for the current background task to finish first."));
    QVERIFY(!window->verify_busy);
}

void VerificationTest::removed_records_receive_nothing() {
    // The silent link keeps the run going until its time-outs, long enough for the second start
    // and the replacement of the workset.
    make_window(records_with_urls({http->url("/hang"), http->url("/ok")}));
    window->verify_visible_rows();
    window->verify_visible_rows(); // a second start while running
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].title, QStringLiteral("Task Running"));
    // The records that the run was started with are replaced by copies. Their verdicts have no row
    // to go to, so both rows stay Unverified, while the summary in the log still counts 1 Working
    // and 1 Dead.
    window->remove_checked_rows(); // nothing checked: the workset is reinstalled as copies
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    for (const ChannelPtr& record : window->model->channels())
        QCOMPARE(QString::fromStdString(record->text("status")), QStringLiteral("Unverified"));
    QVERIFY(window->task_log->toPlainText().endsWith(
        "Finished visible verification. Working: 1 | Bad URL: 0 | Dead: 1"));
}

void VerificationTest::closing_mid_run_does_not_wait() {
    make_window(records_with_urls({http->url("/hang"), http->url("/hang")}));
    // Each silent link could hold its worker for 5 seconds. Meeting the bounds of 1.5 and 2
    // seconds below shows that closing stops the run.
    window->verify_probe_options.timeout_ms = 5000;
    window->verify_visible_rows();
    // Lets the probes connect first, so the window closes with requests under way.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    window->close();
    // Destroyed here and not left to cleanup(), so that results still in the queue would meet a
    // window that no longer exists.
    window.reset(); // nothing may be delivered to the destroyed window
    QVERIFY(QThreadPool::globalInstance()->waitForDone(2000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(100); // queued signals of the stopped task find no receiver
}

// In the first row the total of 6 is the tighter limit, as 4 hosts times 2 would allow 8. In the
// second both come to 16.
void VerificationTest::concurrency_limits_data() {
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("per_host");
    QTest::newRow("six in all, two per host") << 6 << 2;
    QTest::newRow("the defaults: sixteen in all, four per host") << 16 << 4;
}

// The limits are measured on the servers, from when their connections opened and ended, not from
// what the task says about itself.
void VerificationTest::concurrency_limits() {
    QFETCH(int, parallel);
    QFETCH(int, per_host);
    // The 40 links go round the four hosts, 10 to each. Each answer takes 300 ms, so that
    // connections allowed at the same time really do overlap.
    QStringList links;
    for (int i = 0; i < 40; ++i)
        links << hosts[i % 4]->url("/slow/300");
    // The servers keep their lists over tests and rows; without this, older connections would be
    // counted too.
    for (const auto& host : hosts)
        host->reset_connections();
    const WorkerRun run = run_worker(records_with_urls(links), options(), {parallel, per_host});
    QCOMPARE(run.results.size(), std::size_t(40));
    for (const VerifyResult& result : run.results)
        QCOMPARE(result.verdict, Status::Working);
    QList<LoopbackServer::Connection> all;
    for (const auto& host : hosts) {
        const auto seen = host->connections();
        // One connection for each link also shows that a HEAD that succeeds is not followed by a
        // GET.
        QCOMPARE(seen.size(), 10); // one HEAD each
        // Never more than the limit, and the limit is used.
        QCOMPARE(max_overlap(seen), per_host);
        all += seen;
    }
    // min(6, 8) is 6 for the first row and min(16, 16) is 16 for the second. It is an equality, so
    // a task that stayed below its limit would fail as well.
    QCOMPARE(max_overlap(all), std::min(parallel, 4 * per_host));
}

// The same links run one at a time and sixteen at a time. Verdict, reason and order of the results
// must be equal for both.
void VerificationTest::verdicts_do_not_depend_on_parallelism() {
    ProbeOptions probe_options = options();
    // This limit is part of an expected text: 1500 ms is the "1.5 s" in the reason for a response
    // head that never ends.
    probe_options.head_limit_ms = 1500;
    // The wait used when the server names none, as in the 503 case with a dash. It is short so
    // that the repeated attempt does not hold up the test.
    probe_options.retry_default_ms = 300;
    probe_options.redirect_body_ms = 1000;
    const QString cross_host = QString::fromLatin1(QUrl::toPercentEncoding(hosts[3]->url("/ok")));
    struct Case {
        QString link;
        QString verdict;
        QString reason; // how the reason begins
    };
    QHash<int, QList<Case>> runs;
    for (int parallel : {1, 16}) {
        // Part of the /limited paths, so that each pass has paths of its own. Both passes must
        // meet the refusal first, since the reason expected says that the request was repeated.
        const QString tag = QString::number(parallel);
        runs[parallel] = {
            {hosts[0]->url("/ok"), "Working", "HTTP 200, "},
            {hosts[1]->url("/405head"), "Working", "HTTP 200 on GET (HEAD: HTTP 405), "},
            {hosts[2]->url("/404"), "Dead", "HTTP 404"},
            {hosts[3]->url("/redirect/3"), "Working", "HTTP 200 after 3 redirects, "},
            {hosts[0]->url("/redirect/11"), "Dead", "too many redirects"},
            {hosts[1]->url("/loop"), "Dead", "redirect loop"},
            {hosts[2]->url("/to/" + cross_host), "Working", "HTTP 200 after 1 redirect, "},
            {hosts[3]->url("/hang"), "Dead", "time-out waiting for headers"},
            {QStringLiteral("http://127.0.0.1:%1/ok").arg(closed_port), "Dead", "connection refused"},
            {untrusted->url("/ok"), "Dead", "certificate not trusted"},
            {hosts[0]->url("/dribble"), "Working", "HTTP 200, "},
            {hosts[1]->url("/silent-after-status"), "Dead", "time-out waiting for headers"},
            {hosts[2]->url("/dribble-endless"), "Dead", "response head incomplete after 1.5 s"},
            {hosts[3]->url("/huge-head"), "Dead", "response head over 64 KiB"},
            {hosts[0]->url("/redirect-endless"), "Working", "HTTP 200 after 1 redirect, "},
            {hosts[1]->url("/limited/429/1/" + tag), "Working", "HTTP 200, repeated after HTTP 429, "},
            {hosts[2]->url("/limited/503/-/" + tag), "Working", "HTTP 200, repeated after HTTP 503, "},
            // A redirect whose body never ends in time is followed once its bound is reached.
            {hosts[1]->url("/405-redirect-drip"), "Working",
             "HTTP 200 after 1 redirect on GET (HEAD: HTTP 405), "},
            {hosts[2]->url("/icy"), "Working", "HTTP 200, "},
            {"rtmp://127.0.0.1/stream", "Unverified", "rtmp links are not probed"},
            {"udp://@239.0.0.1:1234", "Unverified", "udp links are not probed"},
            {"", "Bad URL", "empty link"},
            {"xtream://live/1", "Unverified", "xtream links are not probed"},
        };
        QStringList links;
        for (const Case& item : runs[parallel])
            links << item.link;
        // This list has to live until the results are checked: they refer to the records weakly,
        // and lock() would give null otherwise.
        const ChannelList records = records_with_urls(links);
        const WorkerRun run = run_worker(records, probe_options, {parallel, 4});
        QCOMPARE(run.results.size(), records.size());
        // Results and cases are matched by index, which is valid because the results follow the
        // order of the records and not the order in which probes ended.
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Case& expected = runs[parallel][static_cast<qsizetype>(i)];
            QVERIFY(run.results[i].record.lock() == records[i]); // scope order, whatever finished first
            const QString verdict = to_qstring(status_text(run.results[i].verdict));
            // Only the beginning of a reason is compared, as many of them go on with details that
            // change from run to run.
            QVERIFY2(verdict == expected.verdict && run.results[i].detail.startsWith(expected.reason),
                     qPrintable(QStringLiteral("G=%1 %2: %3 (%4)")
                                    .arg(parallel)
                                    .arg(expected.link, verdict, run.results[i].detail)));
        }
        // Every probe logs its start and, when it ends, its verdict with the reason.
        QCOMPARE(run.log.size(), 2 * links.size());
        QVERIFY(run.log.contains(QString::fromUtf8("Dead: R3 \u2014 HTTP 404")));
    }
}

// The least waits leave 50 ms for timing: 950 for a Retry-After of 1 second, 450 for the default
// of 500 ms set in the test.
void VerificationTest::rate_limits_data() {
    QTest::addColumn<int>("parallel");
    QTest::addColumn<QString>("answer"); // CODE/RETRY-AFTER
    QTest::addColumn<int>("least_wait_ms");
    QTest::newRow("429 with Retry-After: 1, one at a time") << 1 << "429/1" << 950;
    QTest::newRow("429 without Retry-After, sixteen at once") << 16 << "429/-" << 450;
    QTest::newRow("503 with Retry-After: 1, sixteen at once") << 16 << "503/1" << 950;
}

// A host that answers 429 or 503 is asked again after a wait, and from then on gets one connection
// at a time. Both are read from the connection list of that host.
void VerificationTest::rate_limits() {
    QFETCH(int, parallel);
    QFETCH(QString, answer);
    QFETCH(int, least_wait_ms);
    ProbeOptions probe_options = options();
    probe_options.retry_default_ms = 500;
    LoopbackServer& host = *hosts[0]; // a slow-down lasts for its run only
    // The time in the path makes it new for each row, so the server refuses its first request and
    // the counts below start from zero.
    const QString limited = "/limited/" + answer + "/" + QString::number(QDateTime::currentMSecsSinceEpoch());
    QStringList links{host.url(limited)};
    // Six links of 200 ms each on the same host. They are what has to queue up once the host has
    // asked to slow down.
    for (int i = 0; i < 6; ++i)
        links << host.url("/slow/200");
    host.reset_connections();
    const WorkerRun run = run_worker(records_with_urls(links), probe_options, {parallel, 4});
    QCOMPARE(run.results.size(), std::size_t(7));
    for (const VerifyResult& result : run.results)
        QCOMPARE(result.verdict, Status::Working);
    // The same attempt once more, after the wait: two HEADs, no GET.
    QCOMPARE(host.requests("HEAD " + limited), 2);
    // A refusal of this kind is not answered with a GET, as a 405 is. The HEAD itself is repeated.
    QCOMPARE(host.requests("GET " + limited), 0);
    const auto seen = host.connections();
    qint64 refused_at = -1;
    qint64 repeated_at = -1;
    // Finds the two connections to the limited path. The first one gives the moment its refusal
    // was answered, the second the moment the repeat was opened; the difference is the wait.
    for (const auto& connection : seen) {
        if (connection.path != limited.toLatin1())
            continue;
        (refused_at < 0 ? refused_at : repeated_at) =
            refused_at < 0 ? connection.answered : connection.opened;
    }
    QVERIFY2(repeated_at - refused_at >= least_wait_ms,
             qPrintable(QString::number(repeated_at - refused_at)));
    // After the host asked to slow down, its links go one at a time: every connection after the
    // first four (made together, before the answer came) waits for the one before it.
    QCOMPARE(seen.size(), 8);
    QCOMPARE(max_overlap(seen.mid(4)), 1);
}

// The default is 2000 ms and the cap 10000 ms, as passed in by the test. Values that cannot be
// read give the default, and readable ones are cut to the cap.
void VerificationTest::retry_after_values_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("wait_ms");
    QTest::newRow("absent") << QByteArray() << 2000;
    // The blanks around the number are ignored, and seconds become milliseconds.
    QTest::newRow("seconds") << QByteArray(" 3 ") << 3000;
    // Zero is a real value, asking for no wait at all, and must not be taken for a missing one.
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("capped at ten seconds") << QByteArray("120") << 10000;
    // Too large for a 64-bit integer. It still counts as a very long wait and gets the cap, not
    // the default for unreadable values.
    QTest::newRow("a huge number") << QByteArray("99999999999999999999") << 10000;
    QTest::newRow("negative: unreadable") << QByteArray("-5") << 2000;
    QTest::newRow("garbage") << QByteArray("soon") << 2000;
    // Dates are measured against the fixed time in the test, 12:00:00, so 12:00:04 gives 4000 ms.
    QTest::newRow("an HTTP date four seconds ahead") << QByteArray("Tue, 15 Dec 2026 12:00:04 GMT") << 4000;
    // A moment that has passed gives 0 and not a negative wait.
    QTest::newRow("an HTTP date in the past") << QByteArray("Tue, 15 Dec 2026 11:00:00 GMT") << 0;
    QTest::newRow("an HTTP date an hour ahead") << QByteArray("Tue, 15 Dec 2026 13:00:00 GMT") << 10000;
}

void VerificationTest::retry_after_values() {
    QFETCH(QByteArray, value);
    // Passed in, so the result does not depend on the clock of the machine.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);
    QTEST(retry_after_ms(value, now, 2000, 10000), "wait_ms");
}

void VerificationTest::download_pace_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total"); // -1: not told
    QTest::addColumn<qint64>("elapsed_ms");
    QTest::addColumn<QString>("shown");
    const qint64 mb = 1024 * 1024;
    // Under a second of transfer nothing is shown, not even the rate.
    QTest::newRow("too soon") << 5 * mb << 10 * mb << qint64(900) << "";
    // 5 MB in 2 s are 2.5 MB/s, and the other 5 MB take 2 s at that rate.
    QTest::newRow("half of a known size") << 5 * mb << 10 * mb << qint64(2000) << "2.5 MB/s | about 2 s left";
    // Without a total the rate can still be told, but not the time left.
    QTest::newRow("size not told") << 3 * mb << qint64(-1) << qint64(2000) << "1.5 MB/s";
    // 1 MB in 4 s is 0.25 MB/s, shown as 0.3. The time left uses the exact rate: 199 / 0.25 = 796
    // s, about 13 min. The rounded rate would give 11.
    QTest::newRow("minutes left") << mb << 200 * mb << qint64(4000) << "0.3 MB/s | about 13 min left";
    // With nothing left to load, only the rate is shown.
    QTest::newRow("all of it") << 10 * mb << 10 * mb << qint64(5000) << "2.0 MB/s";
}

void VerificationTest::download_pace() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsed_ms);
    const RunPace pace = transfer_pace(received, total, elapsed_ms);
    // The rate and the time left are separate texts; the bar between them appears only when there
    // is a time to show.
    QTEST(pace.left.isEmpty() ? pace.rate : pace.rate + " | " + pace.left, "shown");
}

// HTTP options of an entry come from its directive lines and from the part of its link after a
// bar. The last column joins the other headers as "name: value" lines, so that their order is
// checked too.
void VerificationTest::entry_options_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("user_agent");
    QTest::addColumn<QByteArray>("referrer");
    QTest::addColumn<QByteArray>("others"); // "name: value" lines
    // A directive of another kind is passed over and leaves all three results empty.
    QTest::newRow("none") << QStringList{"#KODIPROP:inputstream=x"} << "http://h/s" << QByteArray()
                          << QByteArray() << QByteArray();
    QTest::newRow("both") << QStringList{"#EXTVLCOPT:http-user-agent=Kodi/20.0",
                                         "#EXTVLCOPT:http-referrer=http://p/"}
                          << "http://h/s" << QByteArray("Kodi/20.0") << QByteArray("http://p/")
                          << QByteArray();
    // The first line gives A and the second replaces it by B, although it is written in another
    // case with blanks around name and value. http-referer is accepted beside http-referrer.
    QTest::newRow("the last wins; any case; the other spelling")
        << QStringList{"#EXTVLCOPT:http-user-agent=A", "#extvlcopt: HTTP-User-Agent = B ",
                       "#EXTVLCOPT:http-referer=r"}
        << "" << QByteArray("B") << QByteArray("r") << QByteArray();
    // A control character or an empty value does not count as a later setting, so the earlier A
    // stays.
    QTest::newRow("a value that cannot be a header is ignored")
        << QStringList{"#EXTVLCOPT:http-user-agent=A", "#EXTVLCOPT:http-user-agent=bad\x01value",
                       "#EXTVLCOPT:http-user-agent="}
        << "" << QByteArray("A") << QByteArray() << QByteArray();
    // Values are percent-decoded: Foo%2F1%20(TV) becomes Foo/1 (TV). The exclamation mark before
    // X-Token is dropped from the name. User-Agent and Referer go to their own fields, and the
    // rest keep their order.
    QTest::newRow("the link's suffix wins, decoded, its other headers in order")
        << QStringList{"#EXTVLCOPT:http-user-agent=A", "#EXTVLCOPT:http-referrer=http://p/"}
        << "http://h/s.m3u8|User-Agent=Foo%2F1%20(TV)&Referer=http://r/&!X-Token=abc&Origin=http://o"
        << QByteArray("Foo/1 (TV)") << QByteArray("http://r/")
        << QByteArray("X-Token: abc\nOrigin: http://o\n");
    // Decoded, %0D%0A is a line break that would start a header of its own, so the whole value is
    // dropped. Host, Connection and Range are not taken from a link. "=x" has no name and "plain"
    // has no value.
    QTest::newRow("no injection, no framing headers, no nameless pairs")
        << QStringList{}
        << "http://h/s|User-Agent=a%0D%0AX-Evil:%201&Host=evil&Connection=keep-alive&=x&plain&Range=1"
        << QByteArray() << QByteArray() << QByteArray();
    // An empty suffix is no error and sets nothing.
    QTest::newRow("a bar alone") << QStringList{} << "http://h/s|" << QByteArray() << QByteArray()
                                 << QByteArray();
}

void VerificationTest::entry_options() {
    QFETCH(QStringList, lines);
    QFETCH(QString, link);
    Json directives = Json::array();
    for (const QString& line : lines)
        directives.push_back(to_std(line));
    // The list comes from JSON, so it can hold other types; the number must be skipped without an
    // exception.
    directives.push_back(7); // not text: skipped
    const EntryHttpOptions found = entry_http_options(&directives, to_std(link));
    QTEST(found.user_agent, "user_agent");
    QTEST(found.referrer, "referrer");
    QByteArray others;
    for (const auto& [name, value] : found.headers)
        others += name + ": " + value + "\n";
    QTEST(others, "others");
}

// The server answers well only to the right headers. The first link carries them and works through
// a redirect, the second has none, and the third has a different agent.
void VerificationTest::link_header_suffix_reaches_the_server() {
    const QString suffix = QStringLiteral("|User-Agent=Foo%2F1%20(TV)&Referer=http://r/&!X-Token=abc");
    ChannelList records =
        records_with_urls({http->url("/needs-headers/redirect") + suffix, http->url("/needs-headers"),
                           http->url("/needs-headers") + QStringLiteral("|User-Agent=Other")});
    // Empty braces take the default limits of the task.
    const WorkerRun run = run_worker(records, options(), {});
    QCOMPARE(run.results.at(0).verdict, Status::Working); // both hops carry them
    QCOMPARE(run.results.at(1).verdict, Status::Dead);
    QCOMPARE(run.results.at(2).verdict, Status::Dead);
    // The redirected first link and the two direct ones each bring one HEAD to this path. They are
    // counted together because the suffix was cut off before sending.
    QCOMPARE(http->requests("HEAD /needs-headers"), 3); // the suffix is never part of the request
    // The record keeps its link as written.
    QCOMPARE(QString::fromStdString(records[0]->text("url")), http->url("/needs-headers/redirect") + suffix);
}

void VerificationTest::entry_options_reach_the_server() {
    ChannelList records = records_with_urls({http->url("/redirect/1")});
    Json directives = Json::array(
        {"#EXTVLCOPT:http-user-agent=Kodi/20.0 (X11)", "#EXTVLCOPT:http-referrer=http://portal/"});
    // Directives are kept on the record and not in the link, so this covers the other source of
    // the same two headers.
    records[0]->set(M3U_DIRECTIVES_KEY, directives);
    const WorkerRun run = run_worker(records, options(), {});
    QCOMPARE(run.results.at(0).verdict, Status::Working);
    // The last request (after the redirect) still carries them.
    const auto headers = http->last_headers();
    QCOMPARE(headers.value("user-agent"), QByteArray("Kodi/20.0 (X11)"));
    QCOMPARE(headers.value("referer"), QByteArray("http://portal/"));
}

void VerificationTest::reasons_on_records_and_in_the_inspector() {
    make_window(records_with_urls({http->url("/ok"), http->url("/404"), http->url("/ok")}));
    window->verify_visible_rows();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    // The rows are edited through this list further down, which acts on the records that the
    // window shows.
    const ChannelList& rows = window->model->channels();
    QVERIFY(QString::fromStdString(rows[0]->text("verify_detail")).startsWith("HTTP 200, "));
    // A plain 404 has no timing or other detail after it, so the whole text can be compared.
    QCOMPARE(QString::fromStdString(rows[1]->text("verify_detail")), QStringLiteral("HTTP 404"));
    QVERIFY(window->task_log->toPlainText().contains(QString::fromUtf8("Dead: R2 \u2014 HTTP 404")));

    window->table->selectRow(1);
    // Called directly so that the Inspector's text is up to date for the checks that follow.
    window->update_details();
    const QString status_line = QString::fromUtf8("Status: Dead (Dead) \u2014 HTTP 404");
    QCOMPARE(window->summary_status->text(), status_line);
    // The label may carry its full text as its accessible name. When it has one, it must be the
    // same text; when it has none, the visible text is used.
    QCOMPARE(window->summary_status->accessibleName().isEmpty() ? window->summary_status->text()
                                                                : window->summary_status->accessibleName(),
             status_line);

    // A new status or link takes the reason away; the same status keeps it.
    window->mark_selected_status(Status::Dead);
    QCOMPARE(QString::fromStdString(rows[1]->text("verify_detail")), QStringLiteral("HTTP 404"));
    // The reason belonged to the Dead verdict. Kept beside a status set by hand, it would
    // contradict it.
    window->mark_selected_status(Status::Working);
    QVERIFY(!rows[1]->contains("verify_detail"));
    window->update_details();
    QCOMPARE(window->summary_status->text(), QStringLiteral("Status: Working (Working)"));
    // An empty object is enough here: what counts is that the key is there before the link changes
    // and gone after.
    rows[2]->set(STREAM_INFO_KEY, Json::object());
    rows[2]->set_text("url", to_std(http->url("/elsewhere")));
    QVERIFY(!rows[2]->contains("verify_detail"));
    QVERIFY(!rows[2]->contains(STREAM_INFO_KEY)); // the stream's facts go with the reason
    // The first row was not touched, so its reason must still be there.
    QVERIFY(rows[0]->contains("verify_detail"));
}

// Probing one link at a time makes the stopping point certain: the first two are done, the third
// hangs, and the last two were not started.
void VerificationTest::stop_verification_mid_run() {
    make_window(records_with_urls(
        {http->url("/ok"), http->url("/ok"), http->url("/hang"), http->url("/hang"), http->url("/hang")}));
    // Well above the 2 seconds allowed after the stop, so the run cannot have ended through the
    // time-out of the hanging link.
    window->verify_probe_options.timeout_ms = 5000;
    window->verify_concurrency = {1, 4};
    // Its link is left unprobed, and the status set here must survive. Unverified would not show
    // whether it had been reset.
    window->model->channels()[4]->set_text("status", "Working");
    window->verify_visible_rows();
    // The log line tells that the third probe has started. Stopping earlier could leave one of the
    // first two without its verdict.
    QTRY_VERIFY_WITH_TIMEOUT(window->task_log->toPlainText().contains("Checking 3/5"), 10000);
    QElapsedTimer since_stop;
    since_stop.start();
    window->stop_verification_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 3000);
    QVERIFY2(since_stop.elapsed() < 2000, qPrintable(QString::number(since_stop.elapsed())));
    QStringList statuses;
    for (const ChannelPtr& record : window->model->channels())
        statuses << QString::fromStdString(record->text("status"));
    // The gathered verdicts are applied; the links left unprobed keep their status.
    QCOMPARE(statuses, (QStringList{"Working", "Working", "Unverified", "Unverified", "Working"}));
    const QString log = window->task_log->toPlainText();
    // The link that was being probed counts as unprobed too, so it is 3 and not 2.
    QVERIFY(log.contains("Verification stopped: 3 of 5 links were left unprobed."));
    QVERIFY(log.endsWith("Finished visible verification. Working: 2 | Bad URL: 0 | Dead: 0"));
    QCOMPARE(window->task_label->text(), QStringLiteral("Task: idle"));
    // Nothing runs: the bar is empty; the log says how much was left.
    QCOMPARE(window->progress_bar->value(), 0);
    QCOMPARE(window->progress_caption->text(), QStringLiteral("Idle"));
    // Stopping when nothing runs does nothing.
    window->stop_verification();
    QVERIFY(window->task_log->toPlainText().endsWith("Dead: 0"));
    window->restore_previous_workset(); // the run's snapshot is the previous workset, as always
    QCOMPARE(QString::fromStdString(window->model->channels()[0]->text("status")),
             QStringLiteral("Unverified"));
}

// Fourteen of the sixteen links get a verdict at once or nearly so, and two hang. That holds the
// run open while its partial results are looked at.
void VerificationTest::verdicts_arrive_while_the_run_goes_on() {
    QStringList links;
    for (int i = 0; i < 12; ++i)
        links << "bad link";
    links << http->url("/ok") << http->url("/404") << http->url("/hang") << http->url("/hang");
    make_window(records_with_urls(links));
    window->verify_probe_options.timeout_ms = 8000;
    // The window reads this in place of the real clock, so rate and time left come out the same on
    // each machine. It must be 0 when the run starts and is moved to 1000 right after.
    qint64 now_ms = 0;
    window->task_clock = [&now_ms] { return now_ms; };
    // With this filter a row disappears as soon as its verdict is written, so the row count shows
    // how far the verdicts have arrived.
    window->status_box->setCurrentText("Unverified");
    QCOMPARE(window->proxy->rowCount(), 16);
    window->verify_visible_rows();
    now_ms = 1000;
    // The rows that have their verdict leave the filtered view while the two hanging links wait.
    QTRY_COMPARE_WITH_TIMEOUT(window->proxy->rowCount(), 2, 8000);
    QVERIFY(window->verify_busy);
    // The counts change during the run as well, not only with its last batch.
    QVERIFY(window->stats_label->text().contains("Working: 1 | Bad URL: 12 | Dead: 1"));
    QCOMPARE(QString::fromStdString(window->model->channels()[12]->text("status")),
             QStringLiteral("Working"));
    // 14 of 16 is 87.5%, cut to 87. In the one second on the clock 14 links were done, so 14
    // links/s. The two left would take a seventh of a second, which is shown as 1 s.
    QVERIFY2(window->task_label->text().startsWith(
                 "Task: verification running (87%) | Visible | 14 links/s | about 1 s left"),
             qPrintable(window->task_label->text()));
    window->stop_verification();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 5000);
    // The two links that hung were stopped without a verdict and stay Unverified, so the view does
    // not change.
    QCOMPARE(window->proxy->rowCount(), 2);
    QVERIFY(window->task_log->toPlainText().endsWith("Working: 1 | Bad URL: 12 | Dead: 1"));
    // One undo step for the whole run, however many batches it took.
    window->restore_previous_workset();
    // All sixteen rows are Unverified again after a single undo.
    QCOMPARE(window->proxy->rowCount(), 16);
}

void VerificationTest::rate_and_time_left_texts_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("elapsed_ms");
    QTest::addColumn<QString>("text");
    // Nine links are too few for an estimate, so the text is empty.
    QTest::newRow("fewer than ten") << 9 << 100 << 1000 << "";
    // 10 links in 1 s, with 90 to go: 9 s.
    QTest::newRow("seconds") << 10 << 100 << 1000 << "10 links/s | about 9 s left";
    // 34 links in 0.829 s are 41 links/s. The other 4966 take 121 s, shown as 2 min.
    QTest::newRow("minutes") << 34 << 5000 << 829 << "41 links/s | about 2 min left";
    // Rates under ten keep one decimal. 990 links at 0.5 links/s take 1980 s, which is 33 min.
    QTest::newRow("slow") << 10 << 1000 << 20000 << "0.5 links/s | about 33 min left";
    // 99990 s are 27 hours and 46.5 minutes, and the minutes are rounded to 47.
    QTest::newRow("hours") << 10 << 100000 << 10000 << "1.0 links/s | about 27 h 47 min left";
    // Nothing is left to do, so the text ends after the rate.
    QTest::newRow("all done") << 20 << 20 << 1000 << "20 links/s";
}

void VerificationTest::rate_and_time_left_texts() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, elapsed_ms);
    QTEST(rate_and_time_left(static_cast<std::size_t>(done), static_cast<std::size_t>(total), elapsed_ms),
          "text");
}

// The settings are shared by all windows, so the group is cleared at the start, to see the
// defaults, and at the end, for the tests that follow.
void VerificationTest::parallel_checks_choice_survives_a_restart() {
    QSettings("QUELDRAX", "ReVidaz").remove("verify");
    make_window({});
    QCOMPARE(window->verify_concurrency.parallel, 16);
    QCOMPARE(window->verify_concurrency.per_host, 4);
    QStringList texts;
    QAction* checked = nullptr;
    // Collects the texts and the one checked action. The order of the actions matters below, where
    // they are picked by index.
    for (QAction* action : window->parallel_checks_actions) {
        texts << action->text();
        QVERIFY(action->isCheckable());
        if (action->isChecked())
            checked = action;
    }
    QCOMPARE(texts, (QStringList{"1", "2", "4", "8", "16", "32"}));
    QCOMPARE(checked, window->parallel_checks_actions[4]);
    QCOMPARE(window->stop_verification_action->text(), QStringLiteral("Stop Verification"));

    // Index 2 is the choice 4 in the list above.
    window->parallel_checks_actions[2]->trigger();
    // Written at once, not when the window closes.
    QCOMPARE(QSettings("QUELDRAX", "ReVidaz").value("verify/parallel").toInt(), 4);
    QVERIFY(window->task_log->toPlainText().endsWith("Parallel checks set to 4."));
    // The limit per host is changed in the store itself here, and the window is expected to read
    // it at its next start.
    QSettings("QUELDRAX", "ReVidaz").setValue("verify/per_host", 2);
    // The old window is destroyed before the new one is opened, so that what is seen next can come
    // only from the store.
    window.reset();
    make_window({});
    QCOMPARE(window->verify_concurrency.parallel, 4);
    QCOMPARE(window->verify_concurrency.per_host, 2);
    QVERIFY(window->parallel_checks_actions[2]->isChecked());
    QVERIFY(!window->parallel_checks_actions[4]->isChecked());

    // Neither value can be used: one is not a number, the other would allow no connection at all.
    // Both fall back to the defaults, 16 and 4.
    QSettings("QUELDRAX", "ReVidaz").setValue("verify/parallel", "many");
    QSettings("QUELDRAX", "ReVidaz").setValue("verify/per_host", 0);
    window.reset();
    make_window({});
    QCOMPARE(window->verify_concurrency.parallel, 16);
    QCOMPARE(window->verify_concurrency.per_host, 4);
    QSettings("QUELDRAX", "ReVidaz").remove("verify");
}

void VerificationTest::plain_http_goes_through_the_environment_proxy() {
    // The proxy is one more loopback server: it sees the request with the whole address in it.
    LoopbackServer proxy;
    // A null value means that the variable was not set, which differs from an empty one. Only in
    // that case is it removed again afterwards.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toLatin1());
    // No server of this test listens at that address, so an answer can come only by way of the
    // proxy.
    const QString link = QStringLiteral("http://127.0.0.6:%1/ok?a=1").arg(closed_port);
    LinkProbe probe(options());
    const QString verdict = to_qstring(status_text(probe.probe_status(link)));
    // The environment is put back before the first check, because a failed check leaves the
    // function at once.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    QCOMPARE(verdict, QStringLiteral("Dead")); // the proxy answers 404 to what it does not know
    // A request to a proxy names the full address, so it is counted with the link and not with a
    // path. HEAD and GET both arrive because the 404 to the first leads to the second.
    QCOMPARE(proxy.requests("HEAD " + link), 1);
    QCOMPARE(proxy.requests("GET " + link), 1);
    // The host header names the target and not the proxy.
    QCOMPARE(proxy.last_headers().value("host"), QStringLiteral("127.0.0.6:%1").arg(closed_port).toLatin1());
}

// The test methods that follow are declared in the class, so they may be defined after this line.
// The moc code is included at the end of the file.
QUELDRAX_GUI_TEST_MAIN(VerificationTest)
// "Verify Unverified" takes the visible rows whose status counts as Unverified, and only those.
void VerificationTest::verify_unverified_takes_unverified_visible_rows() {
    // The four rows each differ in one way: verified, verified halfway, not verified, and not
    // verified but hidden.
    ChannelList records =
        records_with_urls({http->url("/ok"), http->url("/404"), http->url("/ok"), http->url("/ok")});
    records[0]->set_text("status", "Working");
    records[1]->set_text("status", "Checking"); // counts as Unverified
    for (int i = 0; i < 3; ++i)
        records[static_cast<std::size_t>(i)]->set_text("name", "Kept " + std::to_string(i));
    records[3]->set_text("name", "Hidden by the search");
    make_window(records);
    // The search ignores case, so it keeps the three rows named Kept and hides the fourth.
    window->search_edit->setText("kept");
    window->verify_unverified_rows();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    QVERIFY(log_text().contains("Started verification for 2 unverified rows."));
    QStringList statuses;
    for (const ChannelPtr& record : window->model->channels())
        statuses << QString::fromStdString(record->text("status"));
    // The second and third rows were probed. The first kept its status without a probe, and the
    // fourth is Unverified although its link would have answered.
    QCOMPARE(statuses, (QStringList{"Working", "Dead", "Working", "Unverified"}));
    QCOMPARE(window->verify_unverified_action->text(), QString("Verify Unverified"));
}

// What links serve, checked at stream depth: media, a web page, HLS masters and media playlists
// with segments on another host, dead segments, an empty playlist, a loop, a body that never
// ends; links that do not answer keep their link-depth verdict.
void VerificationTest::stream_depth_verdicts() {
    // The files are served by two servers from one directory, so the same names are available
    // under both addresses.
    const QString media = dir.filePath("media");
    QVERIFY(QDir().mkpath(media));
    const QByteArray ts = ts_packets();
    const auto put = [&media](const QString& name, const QByteArray& bytes) {
        QFile file(media + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    };
    put("clip.ts", ts);
    put("page.html", "<!DOCTYPE html><html><body>Not available in your region</body></html>");
    // The variant with the highest bandwidth names a playlist that does not exist. The check has
    // to go on to the second one, while the facts still report 1920x1080 as the largest size.
    put("master.m3u8",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080\ngone.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f\"\nsd.m3u8\n");
    // A programme whose middle segment lives on another host, which has its own slots.
    put("sd.m3u8", ("#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:2,\n" + hosts[0]->url("/files/clip.ts") +
                    "\n#EXTINF:2,\nc.ts\n#EXT-X-ENDLIST\n")
                       .toUtf8());
    // The playlist itself is sound, but its segment is not there, so the reason names the segment
    // and its status.
    put("dead.m3u8", "#EXTM3U\n#EXTINF:2,\nmissing.ts\n");
    put("empty.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    // The master names itself as its only variant. Without a check for playlists already seen,
    // this would go on without end.
    put("loop.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nloop.m3u8\n");
    // An MP4 whose index comes after its media, made by ffmpeg.
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(media);
    // Four seconds at high quality. ffmpeg writes the index after the media unless told otherwise,
    // so a check that reads only the start of the file does not find it.
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=320x240:rate=25:duration=4", "-c:v", "mpeg4", "-q:v", "2", "last.mp4"});
    // The test needs the ffmpeg program with its lavfi input, and libx264 for the second file. It
    // fails here when they are missing.
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // A real stream, whose picture FFmpeg reads.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=640x360:rate=25:duration=1", "-c:v", "libx264", "-preset",
                            "ultrafast", "-f", "mpegts", "real.ts"});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    http->serve_files(media);
    hosts[0]->serve_files(media);

    struct Case {
        QString link;
        QString verdict;
        QString reason; // how the reason begins
    };
    // The order is used below: index 2 is the master playlist. With norange the same MP4 is
    // Unverified, since its index cannot be reached within the bounds, and that does not make the
    // link dead.
    const QList<Case> cases = {
        {http->url("/files/clip.ts"), "Working", "plays: MPEG-TS, "},
        {http->url("/files/page.html"), "Dead", "dead: a web page, not a stream"},
        {http->url("/files/master.m3u8"), "Working",
         "plays: HLS, 2 variants up to 1920x1080, segment MPEG-TS, "},
        {http->url("/files/dead.m3u8"), "Dead", "dead: HLS segment HTTP 404"},
        {http->url("/files/empty.m3u8"), "Dead", "dead: HLS playlist without segments"},
        {http->url("/files/loop.m3u8"), "Dead", "dead: HLS playlist loop"},
        {http->url("/endless"), "Dead", "dead: not a media stream"},
        {http->url("/files/last.mp4"), "Working", "plays: MP4, "},
        {http->url("/files/real.ts"), "Working", "plays: MPEG-TS, "},
        {http->url("/files/last.mp4?norange"), "Unverified", "MP4 index beyond the check's bounds"},
        {http->url("/404"), "Dead", "HTTP 404"},
        {"rtmp://127.0.0.1/stream", "Unverified", "rtmp links are not probed"},
    };
    QStringList links;
    for (const Case& item : cases)
        links << item.link;
    ProbeOptions probe_options = options();
    probe_options.depth = VerifyDepth::Stream;
    // One probe at a time and sixteen with two per host. With one slot per host, a segment on
    // another host must still get its turn.
    for (const VerifyConcurrency concurrency : {VerifyConcurrency{1, 1}, VerifyConcurrency{16, 2}}) {
        // Cleared for each pass, so the count of connections to that host belongs to this pass
        // alone.
        hosts[0]->reset_connections();
        const ChannelList records = records_with_urls(links);
        const WorkerRun run = run_worker(records, probe_options, concurrency);
        QCOMPARE(run.results.size(), records.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const VerifyResult& result = run.results[static_cast<std::size_t>(i)];
            const QString verdict = to_qstring(status_text(result.verdict));
            QVERIFY2(verdict == cases[i].verdict && result.detail.startsWith(cases[i].reason),
                     qPrintable(cases[i].link + ": " + verdict + " (" + result.detail + ")"));
            // Facts about the stream come only with a verdict that it plays. Any other result must
            // not carry an object.
            QCOMPARE(result.stream_info.is_object(), cases[i].reason.startsWith("plays:"));
        }
        // The bitrate comes from the segment: 752 bytes are 6016 bits, and over the 2 s that the
        // playlist gives it, that is 3008 bits per second. Such bare packets hold no picture,
        // which the last field tells.
        QCOMPARE(
            QString::fromStdString(run.results[2].stream_info.dump()),
            R"({"container":"HLS","variants":2,"max_resolution":"1920x1080","max_bandwidth":5000000,)"
            R"("codecs":["avc1.4d401f"],"segment":"MPEG-TS","bitrate":3008,"decode":"not readable: End of file"})");
        // Only the middle segment of the playlist is fetched. The first and last are not among the
        // files, and the verdict is Working all the same.
        QCOMPARE(hosts[0]->connections().size(), 1); // the segment on the other host, once
        // Looked up by its link and not by a fixed index, so cases may be added before it.
        const Json& real =
            run.results[static_cast<std::size_t>(links.indexOf(http->url("/files/real.ts")))].stream_info;
        // An MP4 whose index came last: its type and index tell its codec and rate.
        const Json& last =
            run.results[static_cast<std::size_t>(links.indexOf(http->url("/files/last.mp4")))].stream_info;
        QCOMPARE(QString::fromStdString(last.value("video", Json::object()).value("codec", std::string())),
                 QString("mpeg4"));
        // The rate given to the test picture when the file was made.
        QCOMPARE(last.value("video", Json::object()).value("fps", 0.0), 25.0);
        QCOMPARE(
            QString::fromStdString(real.value("video", Json::object()).dump()),
            QString(
                R"({"codec":"h264","profile":"Constrained Baseline","width":640,"height":360,"fps":25.0})"));
    }

    // The whole check of one link is bounded: a segment that keeps it waiting ends it.
    put("slow.m3u8", ("#EXTM3U\n#EXTINF:2,\n" + http->url("/slow/3000") + "\n").toUtf8());
    // Less than the 700 ms time-out of a request, so it is the bound of the check that ends it.
    // The 500 ms appear in the reason as 0.5 s.
    probe_options.stream_check_ms = 500;
    const WorkerRun slow =
        run_worker(records_with_urls({http->url("/files/slow.m3u8")}), probe_options, {4, 2});
    QCOMPARE(slow.results.at(0).verdict, Status::Dead);
    QCOMPARE(slow.results.at(0).detail, QString("dead: stream check over 0.5 s"));

    // At link depth nothing of this runs: a web page that answers 200 is Working.
    const WorkerRun link_run =
        run_worker(records_with_urls({http->url("/files/page.html")}), options(), {4, 2});
    QCOMPARE(link_run.results.at(0).verdict, Status::Working);
    QVERIFY(link_run.results.at(0).stream_info.is_null());
}

// What servers do at stream depth: playlists sent compressed (asked for; a bomb stops at the
// bound), segments that need the cookie the playlist's answer set.
void VerificationTest::stream_depth_transport() {
    const QByteArray ts = ts_packets();
    const QByteArray playlist = "#EXTM3U\n#EXTINF:2,\nseg.ts\n#EXT-X-ENDLIST\n";
    // Counts segment requests that came without the right cookie. It lives in this function and is
    // used by the handler, which is therefore taken off the server at the end.
    std::atomic<int> cookie_refusals{0};
    http->set_handler(
        [&](const QByteArray&, const QByteArray& path,
            const QHash<QByteArray, QByteArray>& headers) -> std::optional<LoopbackServer::Reply> {
            // Only a client that says it accepts gzip gets the list; the others get 406. That is
            // how the test sees whether compression was asked for.
            const bool gzip_asked = headers.value("accept-encoding").contains("gzip");
            if (path == "/gz/list.m3u8") {
                if (!gzip_asked)
                    return LoopbackServer::Reply{"406 Not Acceptable", {}, {}, 0, {}};
                return LoopbackServer::Reply{
                    "200 OK", "Content-Encoding: gzip\r\n", testing::gzip(playlist), 0, {}};
            }
            if (path == "/gz/seg.ts" || path == "/bomb/seg.ts")
                return LoopbackServer::Reply{"200 OK", {}, ts, 0, {}};
            // 64 MiB of line breaks that compress to very little. The valid playlist comes after
            // them, so decoding all of it would end in Working.
            if (path == "/bomb/list.m3u8")
                return LoopbackServer::Reply{
                    "200 OK",
                    "Content-Encoding: gzip\r\n",
                    testing::gzip("#EXTM3U\n" + QByteArray(64 << 20, '\n') + playlist),
                    0,
                    {}};
            // qCompress() puts four bytes with the length before the zlib data. They are cut off,
            // since HTTP's deflate means the zlib data alone.
            if (path == "/deflate/list.m3u8")
                return LoopbackServer::Reply{
                    "200 OK", "Content-Encoding: deflate\r\n", qCompress(playlist).mid(4), 0, {}};
            if (path == "/deflate/seg.ts")
                return LoopbackServer::Reply{"200 OK", {}, ts, 0, {}};
            // Two cookies with different paths. The segment lies under /cookie, so only the first
            // may be sent back with its request.
            if (path == "/cookie/list.m3u8")
                return LoopbackServer::Reply{
                    "200 OK",
                    "Set-Cookie: token=abc; Path=/cookie\r\nSet-Cookie: other=1; Path=/elsewhere\r\n",
                    playlist,
                    0,
                    {}};
            if (path == "/cookie/seg.ts") {
                // The whole header is compared, so sending the cookie meant for /elsewhere as well
                // would also be refused.
                if (headers.value("cookie") != "token=abc") {
                    ++cookie_refusals;
                    return LoopbackServer::Reply{"403 Forbidden", {}, {}, 0, {}};
                }
                return LoopbackServer::Reply{"200 OK", {}, ts, 0, {}};
            }
            // No value means that the handler does not answer this path itself.
            return std::nullopt;
        });
    ProbeOptions probe_options = options();
    probe_options.depth = VerifyDepth::Stream;
    const QStringList links = {http->url("/gz/list.m3u8"), http->url("/deflate/list.m3u8"),
                               http->url("/cookie/list.m3u8"), http->url("/bomb/list.m3u8")};
    const WorkerRun run = run_worker(records_with_urls(links), probe_options, {4, 4});
    QCOMPARE(run.results.size(), std::size_t(4));
    // The first three links must play, and the fourth, the oversized one, is checked by itself
    // below.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(run.results[i].verdict == Status::Working &&
                     run.results[i].detail.startsWith("plays: HLS, segment MPEG-TS"),
                 qPrintable(links[i] + ": " + run.results[i].detail));
    // Not one request came without the cookie, so the segment was not fetched first without it and
    // then repeated.
    QCOMPARE(cookie_refusals.load(), 0);
    // 64 MiB of blank lines decoded no further than the playlist's bound.
    QCOMPARE(run.results[3].verdict, Status::Dead);
    QCOMPARE(run.results[3].detail, QString("dead: HLS playlist too large"));
    // The jar is the check's own: a new check starts without the cookie.
    const WorkerRun segment_alone =
        run_worker(records_with_urls({http->url("/cookie/seg.ts")}), probe_options, {1, 1});
    QCOMPARE(segment_alone.results.at(0).verdict, Status::Dead);
    QCOMPARE(cookie_refusals.load(), 2); // its HEAD and its GET
    // At link depth the request stays as it was: no compression asked.
    const WorkerRun link_run = run_worker(records_with_urls({http->url("/gz/list.m3u8")}), options(), {1, 1});
    // The server answers 406 to a client that does not ask for gzip, and at link depth that makes
    // the link Dead.
    QCOMPARE(link_run.results.at(0).verdict, Status::Dead);
    // The handler refers to local variables of this function, so it must not stay on the server
    // after they are gone.
    http->set_handler({});
}

// rtsp:// links asked as cameras and streaming servers answer: the description's media at link
// depth, one RTP packet at stream depth, logins, redirects, refusals and silence.
void VerificationTest::rtsp_links_are_asked() {
    testing::RtspResponder rtsp;
    testing::RefusedPort refused;
    // The depth is part of each case, as the same address is asked in different ways: a
    // description alone, or a session up to the first packet.
    struct Case {
        QString link;
        VerifyDepth depth;
        Status verdict;
        QString reason; // how it begins
    };
    // The answer that a link has media is enough at link depth; at stream depth a packet must
    // arrive, which is why /mute is Dead. A server that only refuses RTP over TCP is Unverified:
    // it did answer, and the stream could still play another way.
    const QList<Case> cases = {
        {rtsp.url("/live"), VerifyDepth::Link, Status::Working, "rtsp: 2 media, H264 and MPEG4-GENERIC, "},
        {rtsp.url("/live"), VerifyDepth::Stream, Status::Working,
         "plays: RTSP, 2 media, H264 and MPEG4-GENERIC, "},
        {rtsp.url("/moved"), VerifyDepth::Link, Status::Working, "rtsp: 2 media"},
        {rtsp.url("/gone"), VerifyDepth::Link, Status::Dead, "rtsp: RTSP 404 Not Found"},
        {rtsp.url("/nomedia"), VerifyDepth::Link, Status::Dead, "rtsp: the description names no media"},
        {rtsp.url("/silent"), VerifyDepth::Link, Status::Dead, "rtsp: no answer in 0.7 s"},
        {rtsp.url("/mute"), VerifyDepth::Stream, Status::Dead, "rtsp: no answer in 0.7 s"},
        {rtsp.url("/udponly"), VerifyDepth::Stream, Status::Unverified,
         "rtsp: RTP over TCP refused (RTSP 461 Unsupported Transport)"},
        {QString("rtsp://127.0.0.1:%1/x").arg(refused.port()), VerifyDepth::Link, Status::Dead,
         "rtsp: connection refused"},
    };
    // Each case runs alone, with its own depth, so one silent server does not delay the others'
    // verdicts. The table is a parameter because the logins below use the same steps.
    const auto check_all = [this](const QList<Case>& table) {
        for (const Case& item : table) {
            ProbeOptions probe_options = options();
            probe_options.depth = item.depth;
            const WorkerRun run = run_worker(records_with_urls({item.link}), probe_options, {4, 4});
            QCOMPARE(run.results.size(), std::size_t(1));
            QVERIFY2(run.results[0].verdict == item.verdict && run.results[0].detail.startsWith(item.reason),
                     qPrintable(item.link + ": " + to_qstring(status_text(run.results[0].verdict)) + " (" +
                                run.results[0].detail + ")"));
        }
    };
    check_all(cases);
    // A session that was set up to wait for a packet has to be closed again by the probe.
    QVERIFY(rtsp.requests("TEARDOWN") >= 1);

    // A camera that asks for a login: none given, the right one (Digest), a wrong one.
    rtsp.require_login("admin", "s3cret");
    // A missing login leaves the link Unverified, as nothing is known of the stream behind it. A
    // wrong one is Dead, because the server refused what the link itself gave.
    const QList<Case> logins = {
        {rtsp.url("/live"), VerifyDepth::Link, Status::Unverified, "rtsp: needs a login"},
        {rtsp.url("/live", "admin:s3cret"), VerifyDepth::Stream, Status::Working, "plays: RTSP, 2 media"},
        {rtsp.url("/live", "admin:wrong"), VerifyDepth::Link, Status::Dead, "rtsp: the login was refused"},
    };
    check_all(logins);
}

// The depth is a choice of the Verify menu, kept in the settings store; the facts of a link that
// plays go on its row and into the Inspector, and go again with any other verdict.
void VerificationTest::stream_depth_in_the_window() {
    // A directory of its own, so that the files of the other stream test are not served here.
    const QString media = dir.filePath("media-window");
    QVERIFY(QDir().mkpath(media));
    const QByteArray ts = ts_packets();
    QFile file(media + "/clip.ts");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ts) == ts.size());
    // Closed before it is served, so that all bytes are on disk when the server reads it.
    file.close();
    http->serve_files(media);

    make_window(records_with_urls({http->url("/files/clip.ts")}));
    // Link depth is the one chosen when the window starts, and the two actions form a group in
    // which one is checked.
    QVERIFY(window->link_depth_action->isChecked());
    QStringList menu;
    for (QAction* action : window->link_depth_action->actionGroup()->actions())
        menu << action->text();
    QCOMPARE(menu, (QStringList{"Link Answers", "Stream Plays"}));
    window->stream_depth_action->trigger();
    // Stored as a word as soon as the action is chosen, not when the window closes.
    QCOMPARE(window->settings.value("verify/depth").toString(), QString("stream"));
    QCOMPARE(log_lines().last(), QString("Check depth set to Stream Plays."));

    // The Inspector shows the active row, so one has to be chosen before its texts are read.
    window->set_active_proxy_row(0);
    window->verify_visible_rows();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    const Channel& record = *window->model->channels().front();
    QCOMPARE(QString::fromStdString(record.text("status")), QString("Working"));
    QVERIFY(QString::fromStdString(record.text(VERIFY_DETAIL_KEY)).startsWith("plays: MPEG-TS, "));
    // Sync bytes and nothing else: FFmpeg finds no stream in them, and says so.
    QCOMPARE(QString::fromStdString(record.json().at("stream_info").dump()),
             QString(R"({"container":"MPEG-TS","decode":"not readable: End of file"})"));
    window->update_details();
    // Asks whether the label would be seen inside the window. That does not depend on the window
    // itself being on the screen.
    QVERIFY(window->summary_stream->isVisibleTo(window.get()));
    QCOMPARE(window->summary_stream->text(), QString("Stream: MPEG-TS, not readable: End of file"));

    // A new window starts at the depth chosen last; a run at link depth clears the facts.
    make_window(records_with_urls({http->url("/files/clip.ts")}));
    QVERIFY(window->stream_depth_action->isChecked());
    // Puts the key on the row by hand, so that the run at link depth has something to clear.
    window->model->change_records(window->model->channels(), WorksetChange::Texts,
                                  [](Channel& row) { row.set(STREAM_INFO_KEY, Json::object()); });
    window->set_verify_depth(VerifyDepth::Link);
    window->verify_visible_rows();
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_busy, 15000);
    // The new verdict says nothing about the stream, so facts from an earlier, deeper check may
    // not stay beside it.
    QVERIFY(!window->model->channels().front()->contains(STREAM_INFO_KEY));
    QCOMPARE(window->settings.value("verify/depth").toString(), QString("link"));

    // Tools > Review > DRM Streams: the rows whose stream is protected, checked.
    dialogs->boxes.clear();
    window->show_drm_streams();
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes.first().title, QString("No DRM Streams"));
    make_window(records_with_urls({http->url("/a.mpd"), http->url("/b.mpd"), http->url("/c.ts")}));
    // Only the second of the three rows gets a protected stream, so the command must check that
    // one and leave the others.
    window->model->change_records({window->model->channels()[1]}, WorksetChange::Texts, [](Channel& row) {
        row.set(STREAM_INFO_KEY, Json::parse(R"({"container":"DASH","drm":"Widevine"})"));
    });
    window->show_drm_streams();
    QCOMPARE(window->model->checked_channels().size(), std::size_t(1));
    // Compared as pointers: it must be the very record in the model and not one that looks the
    // same.
    QCOMPARE(window->model->checked_channels().front().get(), window->model->channels()[1].get());
    QVERIFY(log_lines().last().startsWith("Showing DRM Streams: 1 checked."));

    // A picture smaller than the name promises is flagged as its verdict is written.
    ChannelList named = records_with_urls({http->url("/x.ts"), http->url("/y.ts")});
    // Both rows get the same picture of 1280x720. It is too small for a name with 4K but enough
    // for one with HD, so only the first is flagged.
    named[0]->set_text("name", "Sports 4K");
    named[1]->set_text("name", "News HD");
    for (const ChannelPtr& row : named) {
        VerifyResult result;
        result.record = row;
        result.verdict = Status::Working;
        result.stream_info = Json::parse(
            R"({"container":"MPEG-TS","video":{"codec":"h264","width":1280,"height":720},"black":true})");
        // The flag is worked out while the verdict is written and added to the stream facts; the
        // result passed in did not have it.
        write_verdict(result, *row);
    }
    QCOMPARE(named[0]->json().at("stream_info").value("below_name", false), true);
    QVERIFY(!named[1]->json().at("stream_info").contains("below_name"));
    make_window(named);
    window->show_quality_below_name();
    QCOMPARE(window->model->checked_channels().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(window->model->checked_channels().front()->text("name")),
             QString("Sports 4K"));
    // Both pictures are black, so both rows are checked now. The check mark of the command before
    // does not limit this one.
    window->show_black_pictures();
    QCOMPARE(window->model->checked_channels().size(), std::size_t(2));

    // The same media bytes from more than five channels of one host: those rows are told.
    ChannelList alike = records_with_urls({});
    VerifyResults results;
    // Numbers 0 to 5 are on slate.test with the same hash, 6 and 7 on other.test with that hash
    // too, and 8 is on slate.test with a hash of its own.
    for (int i = 0; i < 9; ++i) {
        const QString link = i < 6   ? QString("http://slate.test/ch%1.ts").arg(i)
                             : i < 8 ? QString("http://other.test/ch%1.ts").arg(i)
                                     : QString("http://slate.test/own.ts");
        alike.push_back(records_with_urls({link}).front());
        VerifyResult result;
        result.record = alike.back();
        result.verdict = Status::Working;
        result.link = link;
        result.stream_info = Json::parse(R"({"container":"MPEG-TS"})");
        // The media is compared by this value only. Host and hash together decide which rows
        // belong to one group.
        result.media_hash = i == 8 ? QByteArray("own") : QByteArray("slate");
        write_verdict(result, *alike.back());
        results.push_back(result);
    }
    const VerifyResults same = same_picture_results(results);
    // Six rows share host and hash, which is more than five. The two on the other host have the
    // same bytes but are too few, and the last has different ones.
    QCOMPARE(same.size(), std::size_t(6)); // the two of the other host and the one of its own are not
    for (const VerifyResult& result : same)
        write_same_picture(result, *result.record.lock());
    // The value is the size of the group, the row itself included.
    QCOMPARE(alike[0]->json().at("stream_info").value("same_as", 0), 6);
    QVERIFY(!alike[6]->json().at("stream_info").contains("same_as"));
    make_window(alike);
    window->show_same_pictures();
    QCOMPARE(window->model->checked_channels().size(), std::size_t(6));
}

#include "tst_verification.moc"
