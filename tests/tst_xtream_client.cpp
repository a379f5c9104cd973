// A provider's API over loopback as servers speak it: the account, its refusals, lists in their
// sloppy forms, pages that are no answer, cut and empty answers, a refused User-Agent, and 429
// waited for.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "loopback_server.h"
#include "provider/xtream_client.h"
#include "test_records.h"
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

struct Fetched {
    Json answer;
    QString error;
};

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
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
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

} // namespace

class XtreamClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_account_and_its_refusal();
    void lists_read_into_rows();
    void answers_that_are_not_answers();
    void too_many_requests_waited_for();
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
    QVERIFY(refused.error.isEmpty());
    QCOMPARE(read_account_state(refused.answer).state.refusal(QDateTime::currentDateTime()),
             QString("The server refused the user name or password."));
}

void XtreamClientTest::lists_read_into_rows() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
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
    QCOMPARE(one.answer.size(), std::size_t(1));
}

void XtreamClientTest::answers_that_are_not_answers() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.answers["get_vod_streams"] =
        Json::parse(R"([{"name": "Film", "stream_id": 1}, {"name": "Two", "stream_id": 2}])");
    stand_in.page_for = "get_live_categories";
    stand_in.cut_for = "get_vod_streams";
    stand_in.empty_for = "get_series";
    XtreamClient client(address_of(stand_in), "Player/1.0");
    QCOMPARE(fetch(client, "get_live_categories").error,
             QString("The server did not answer get_live_categories as an Xtream Codes server."));
    const QString cut = fetch(client, "get_vod_streams").error;
    QVERIFY2(cut.startsWith("get_vod_streams: "), qPrintable(cut));
    QVERIFY2(!cut.contains("/tmp"), qPrintable(cut)); // the answer, not a temporary file
    QCOMPARE(fetch(client, "get_series").error, QString("The server sent an empty answer for get_series."));
    // A User-Agent the server does not welcome: its HTML 403 page.
    stand_in.refused_agent = "Bad/1";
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
    QVERIFY(clock.elapsed() >= 900); // the wait the server asked for
    QCOMPARE(stand_in.api_requests(), 2);
    // Stopped while it waits: nothing more is asked.
    bool stopped = false;
    client.fetch({}, {}, [&](Json, QString error) { stopped = error == "stopped"; });
    QTRY_VERIFY(client.busy());
    QTRY_COMPARE(stand_in.api_requests(), 3); // the 429
    client.stop();
    QVERIFY(stopped);
    QTest::qWait(1500);
    QCOMPARE(stand_in.api_requests(), 3);
}

#endif

QTEST_GUILESS_MAIN(XtreamClientTest)
#include "tst_xtream_client.moc"
