// A provider's API over loopback as servers speak it: the account, its refusals, lists in their
// sloppy forms, pages that are no answer, cut and empty answers, a refused User-Agent, and 429
// waited for; checks of the account's streams within its connection limit.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "loopback_server.h"
#include "provider/provider_import.h"
#include "provider/xtream_client.h"
#include "test_records.h"
#include "verify/probe_engine.h"
#include "xtream_stand_in.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::names_of;
using queldrax::testing::XtreamStandIn;

namespace {

// What the callback delivered. If the time limit in fetch() passes first, both members are still
// as default-built.
struct Fetched {
    Json answer;
    QString error;
};

// Turns the client's callback into a return value by running a local event loop until the callback
// quits it. An empty action asks for the account itself.
Fetched fetch(XtreamClient& client, const QString& action,
              std::vector<std::pair<QString, QString>> items = {}) {
    Fetched got;
    QEventLoop loop;
    bool done = false;
    client.fetch(action, std::move(items), [&](Json answer, QString error) {
        got = {std::move(answer), std::move(error)};
        done = true;
        loop.quit();
    });
    // Bounds the wait, so a lost callback cannot hang the test. The loop is the timer's receiver,
    // so a timer still pending when the loop is destroyed calls nothing.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The callback may already have run inside client.fetch(). Its quit() would then have had no
    // loop to end, and exec() would sit until the time limit.
    if (!done)
        loop.exec();
    return got;
}

ProviderAddress address_of(const XtreamStandIn& stand_in,
                           const QString& password = QStringLiteral("Hunter2")) {
    ProviderAddress address = *parse_provider_address(stand_in.address());
    address.user = QStringLiteral("viewer");
    address.password = password;
    return address;
}

// The stand-in's live links with these ids.
std::vector<ProbeTarget> live_targets(const XtreamStandIn& stand_in, int count) {
    std::vector<ProbeTarget> targets;
    // Ids start at 1 but verdicts are indexed from 0, so stream 3 is found at verdicts[2].
    for (int id = 1; id <= count; ++id) {
        ProbeTarget target;
        // User and password are spelled out here and must stay the same as in address_of(), or the
        // links would no longer be those of the account under test.
        target.link = stand_in.address() + QStringLiteral("/live/viewer/Hunter2/%1.ts").arg(id);
        targets.push_back(target);
    }
    return targets;
}

struct CheckRun {
    std::vector<ProbeVerdict> verdicts;
    QStringList waiting; // what the run said while the account's links waited
};

// Runs the engine to its end and collects what it reports. The verdicts are sized beforehand
// because each result arrives with its index, so the order of arrival does not matter.
CheckRun check_links(const std::vector<ProbeTarget>& targets, const ProbeOptions& options) {
    CheckRun run;
    run.verdicts.resize(targets.size());
    ProbeEngine engine(options, 8, 8);
    // Set before run(), which does not return until the check is over; a callback set afterwards
    // would miss the messages.
    engine.set_waiting([&](const QString& why) { run.waiting << why; });
    engine.run(targets, {},
               [&](std::size_t index, ProbeVerdict verdict) { run.verdicts[index] = std::move(verdict); });
    return run;
}

int count_of(const CheckRun& run, Status status) {
    return static_cast<int>(
        std::count_if(run.verdicts.begin(), run.verdicts.end(),
                      [status](const ProbeVerdict& verdict) { return verdict.status == status; }));
}

} // namespace

class XtreamClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_account_and_its_refusal();
    void lists_read_into_rows();
    void answers_that_are_not_answers();
    void too_many_requests_waited_for();
    void a_check_keeps_the_accounts_limit_data();
    void a_check_keeps_the_accounts_limit();
    void refusals_at_the_limit_are_not_dead();
    void the_players_connection_counts();
};

#ifndef Q_MOC_RUN

void XtreamClientTest::the_account_and_its_refusal() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    XtreamClient client(address_of(stand_in), "Player/1.0");
    const Fetched account = fetch(client, {});
    QVERIFY2(account.error.isEmpty(), qPrintable(account.error));
    const AccountRead read = read_account_state(account.answer);
    QVERIFY(read.error.isEmpty());
    QVERIFY(read.state.usable());
    QCOMPARE(read.state.max_connections, 1);
    QCOMPARE(read.state.server_url, QString("elsewhere.example:80")); // shown, never used for links
    QCOMPARE(preferred_live_format(read.state), QString("ts"));
    // The User-Agent went with the request.
    QCOMPARE(server.last_headers().value("user-agent"), QByteArray("Player/1.0"));
    // A wrong password: 200 and "auth": 0.
    XtreamClient wrong(address_of(stand_in, "nope"), "Player/1.0");
    const Fetched refused = fetch(wrong, {});
    // A wrong password is no failure of the request: the fetch error stays empty and the refusal
    // shows only once the account state is read. Callers have to look at both.
    QVERIFY(refused.error.isEmpty());
    QCOMPARE(read_account_state(refused.answer).state.refusal(QDateTime::currentDateTime()),
             QString("The server refused the user name or password."));
}

void XtreamClientTest::lists_read_into_rows() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // Ids are mixed as text and numbers in both lists. News is the first category, so CNN must
    // come out ahead of Match although it was sent after it.
    stand_in.answers["get_live_categories"] = Json::parse(
        R"([{"category_id": "1", "category_name": "News", "parent_id": 0}, {"category_id": 2, "category_name": "Sport"}])");
    stand_in.answers["get_live_streams"] = Json::parse(R"([
        {"num": "1", "name": "Match", "stream_id": "7", "category_id": "2", "epg_channel_id": null},
        {"num": 2, "name": "CNN", "stream_id": 5, "category_id": "1", "epg_channel_id": "cnn.us", "tv_archive": 1,
         "tv_archive_duration": "2"}
    ])");
    XtreamClient client(address_of(stand_in), "Player/1.0");
    const Fetched categories = fetch(client, "get_live_categories");
    const Fetched streams = fetch(client, "get_live_streams");
    QVERIFY(categories.error.isEmpty() && streams.error.isEmpty());
    const ChannelList rows = *stream_rows(ProviderKind::Live, streams.answer, client.address(),
                                          *read_categories(categories.answer), {}, {});
    QCOMPARE(names_of(rows), (QStringList{"CNN", "Match"}));
    // Built on the address the user gave.
    QCOMPARE(QString::fromStdString(rows[0]->text("url")), stand_in.address() + "/live/viewer/Hunter2/5.ts");
    // One category's streams alone.
    const Fetched one = fetch(client, "get_live_streams", {{"category_id", "1"}});
    // Of the two streams only CNN belongs to category 1.
    QCOMPARE(one.answer.size(), std::size_t(1));
}

void XtreamClientTest::answers_that_are_not_answers() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // A proper list stands behind the action whose answer is cut, so the error can come only from
    // the cut. Each fault is tied to its own action, so one client can meet them one at a time.
    stand_in.answers["get_vod_streams"] =
        Json::parse(R"([{"name": "Film", "stream_id": 1}, {"name": "Two", "stream_id": 2}])");
    stand_in.page_for = "get_live_categories";
    stand_in.cut_for = "get_vod_streams";
    stand_in.empty_for = "get_series";
    XtreamClient client(address_of(stand_in), "Player/1.0");
    QCOMPARE(fetch(client, "get_live_categories").error,
             QString("The server did not answer get_live_categories as an Xtream Codes server."));
    const QString cut = fetch(client, "get_vod_streams").error;
    // Only the action name at the start is fixed; the rest of the message is left open.
    QVERIFY2(cut.startsWith("get_vod_streams: "), qPrintable(cut));
    QVERIFY2(!cut.contains("/tmp"), qPrintable(cut)); // the answer, not a temporary file
    QCOMPARE(fetch(client, "get_series").error, QString("The server sent an empty answer for get_series."));
    // A User-Agent the server does not welcome: its HTML 403 page.
    stand_in.refused_agent = "Bad/1";
    // A second client is needed because the User-Agent is given at construction.
    XtreamClient refused(address_of(stand_in), "Bad/1");
    QVERIFY(fetch(refused, {}).error.startsWith("The server refused the request for the account (HTTP 403)"));
}

void XtreamClientTest::too_many_requests_waited_for() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.too_many_after = 0; // every other request gets 429 with Retry-After: 1
    XtreamClient client(address_of(stand_in), "Player/1.0");
    QElapsedTimer clock;
    clock.start();
    const Fetched account = fetch(client, {});
    QVERIFY2(account.error.isEmpty(), qPrintable(account.error));
    // Retry-After: 1 means 1000 ms; the bound of 900 leaves room for a timer that fires slightly
    // early.
    QVERIFY(clock.elapsed() >= 900); // the wait the server asked for
    // The first request got the 429 and the second the answer, which makes the third, sent below,
    // a 429 again.
    QCOMPARE(stand_in.api_requests(), 2);
    // Stopped while it waits: nothing more is asked.
    bool stopped = false;
    client.fetch({}, {}, [&](Json, QString error) { stopped = error == "stopped"; });
    QTRY_VERIFY(client.busy());
    QTRY_COMPARE(stand_in.api_requests(), 3); // the 429
    client.stop();
    // Checked without returning to the event loop, so stop() has to deliver the "stopped" error
    // before it returns.
    QVERIFY(stopped);
    // Longer than the one second the server asked for, so a retry that survived stop() would show
    // up as a fourth request.
    QTest::qWait(1500);
    QCOMPARE(stand_in.api_requests(), 3);
}

void XtreamClientTest::a_check_keeps_the_accounts_limit_data() {
    QTest::addColumn<int>("connections");
    QTest::newRow("one connection") << 1;
    QTest::newRow("two connections") << 2;
}

void XtreamClientTest::a_check_keeps_the_accounts_limit() {
    QFETCH(int, connections);
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.user_info["max_connections"] = std::to_string(connections);
    stand_in.dead_streams = {"3", "9"};
    const std::vector<ProbeTarget> targets = live_targets(stand_in, 12);
    ProbeOptions options;
    // Without the account's rule, eight at once: the server refuses most as a second device.
    stand_in.release_lag_ms = 300;
    const CheckRun careless = check_links(targets, options);
    // Streams of the first run may still be counted as open for a while. They have to drain before
    // the second run, or they would use up its limit.
    QTRY_COMPARE(stand_in.open_streams(), 0);
    stand_in.release_lag_ms = 0;
    QVERIFY(stand_in.refused_streams() > 0);
    // Two streams are dead by design, so a count above two means that refusals were mistaken for
    // dead links.
    QVERIFY(count_of(careless, Status::Dead) > 2);

    const ProviderAddress address = address_of(stand_in);
    options.accounts.push_back(account_connections(address, connections, 80, "Panel/1"));
    stand_in.dead_streams = {"3", "9"};
    // These counters keep running across both checks, so the second run is measured by
    // differences, while the list of connections is cleared instead.
    const int refused_before = stand_in.refused_streams();
    const int asked_before = stand_in.stream_requests();
    const int heads_before = server.requests_starting("HEAD ");
    server.reset_connections();
    QElapsedTimer clock;
    clock.start();
    const CheckRun run = check_links(targets, options);
    QCOMPARE(stand_in.refused_streams(), refused_before);
    // Twelve links less the two dead ones, 3 and 9.
    QCOMPARE(count_of(run, Status::Working), 10);
    QCOMPARE(count_of(run, Status::Dead), 2);
    QCOMPARE(run.verdicts[2].detail.left(8), QString("HTTP 404"));
    // One GET a link, no HEAD first, with the account's User-Agent.
    QCOMPARE(stand_in.stream_requests() - asked_before, 12);
    QCOMPARE(server.requests_starting("HEAD "), heads_before);
    QCOMPARE(server.last_headers().value("user-agent"), QByteArray("Panel/1"));
    // Never more at once than the account allows, each after the pause.
    QList<LoopbackServer::Connection> seen = server.connections();
    // Sorted by opening time, so whatever was already open when a connection began stands before
    // it in the list.
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.opened < b.opened; });
    for (qsizetype i = 0; i < seen.size(); ++i) {
        // Counts the earlier connections still open at that moment; a negative closed time means
        // not closed yet. The new one is not included, so the count must stay below the limit:
        // with two allowed, at most one may be open beside it.
        int open_then = 0;
        for (qsizetype j = 0; j < i; ++j)
            open_then += seen[j].closed < 0 || seen[j].closed > seen[i].opened ? 1 : 0;
        QVERIFY2(open_then < connections,
                 qPrintable(QString("connection %1 opened beside %2").arg(i).arg(open_then)));
    }
    // The 80 ms pause falls between the links that share a connection. One connection takes 12
    // links with 11 pauses, 880 ms; two take 6 each with 5 pauses, 400 ms.
    QVERIFY(clock.elapsed() >= 80 * (12 / connections - 1));
}

void XtreamClientTest::refusals_at_the_limit_are_not_dead() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // The account said two were free; another device took one meanwhile.
    stand_in.user_info["max_connections"] = "1";
    stand_in.release_lag_ms = 200; // the other device's connection, still counted
    ProbeOptions options;
    // The engine is told two connections while the server allows one, so keeping to the account's
    // rule still runs into refusals.
    options.accounts.push_back(account_connections(address_of(stand_in), 2, 0, {}));
    const CheckRun run = check_links(live_targets(stand_in, 8), options);
    // Without at least one refusal the checks below would pass without testing anything.
    QVERIFY(stand_in.refused_streams() > 0);
    for (const ProbeVerdict& verdict : run.verdicts)
        QVERIFY2(verdict.status != Status::Dead, qPrintable(verdict.detail));
    for (const ProbeVerdict& verdict : run.verdicts)
        if (verdict.status != Status::Working) {
            // A refusal over the limit says nothing about the stream itself, so the link stays
            // undecided and the detail names the reason.
            QCOMPARE(verdict.status, Status::Unverified);
            QCOMPARE(verdict.detail, QString("provider connection limit reached"));
        }
    // A refused link is asked again at the end, once.
    QVERIFY(stand_in.stream_requests() > 8);
    // Eight first requests and at most one more for each link make 16.
    QVERIFY(stand_in.stream_requests() <= 16);
}

void XtreamClientTest::the_players_connection_counts() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // Shared between the test and the engine, and atomic so that it can change during the check.
    // The player holds one connection of an account that allows one, which leaves 1 - 1 = 0 for
    // the check.
    auto player = std::make_shared<std::atomic_int>(1);
    ProbeOptions options;
    ConnectionAccount account = account_connections(address_of(stand_in), 1, 0, {});
    account.held_elsewhere = player;
    options.accounts.push_back(account);
    // Stays at -1 if the timer never fires, which the comparison with 0 then reports.
    int asked_while_playing = -1;
    // check_links() holds this thread until the run is over, so the timer can fire only if the
    // engine processes events while it waits. The requests are counted before the connection is
    // released, so the number covers only the time the player was using it.
    QTimer::singleShot(500, [&] {
        asked_while_playing = stand_in.stream_requests();
        player->store(0); // the player stopped
    });
    const CheckRun run = check_links(live_targets(stand_in, 3), options);
    QCOMPARE(asked_while_playing, 0);
    QCOMPARE(count_of(run, Status::Working), 3);
    // One message when the wait begins and an empty one when it ends, not one for each of the
    // three links.
    QCOMPARE(run.waiting.size(), 2);
    QVERIFY(run.waiting.front().startsWith("Paused: the player uses the account's connection"));
    QVERIFY(run.waiting.back().isEmpty());
}

#endif

// Sockets, timers and the local event loops need an application object; this main creates one that
// needs no display.
QTEST_GUILESS_MAIN(XtreamClientTest)
#include "tst_xtream_client.moc"
