// A provider account's answers read as servers write them: the address a user pastes, the
// account's state and its refusals, categories, and rows with their links, attributes and
// catch-up forms; series episodes in order.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "test_records.h"
#include "workset_rules.h"
#include "xtream_account.h"

#include <QRegularExpression>
#include <QTest>

using namespace queldrax;
using queldrax::testing::names_of;
using queldrax::testing::quoted_json;

namespace {

// The cases write their JSON in single quotes, which JSON itself does not allow, so the text goes
// through quoted_json before the parser sees it.
Json answer(const std::string& text) {
    return Json::parse(quoted_json(text));
}

// The address has both a port and a sub-path, so a built link that loses either one fails its
// comparison. User and password are set by hand because this address has no query to carry them.
// The literal must parse, since the result is dereferenced at once.
ProviderAddress account() {
    ProviderAddress address = *parse_provider_address("http://tv.example:8080/panel");
    address.user = "viewer";
    address.password = "Hunter2";
    return address;
}

} // namespace

// Qt Test runs the private slots in declared order. A slot ending in _data is no test of its own:
// it fills the table for the slot with the same name without the suffix, which then runs once per
// row.
class XtreamTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pasted_addresses_data();
    void pasted_addresses();
    void the_source_text_holds_no_password();
    void account_states_data();
    void account_states();
    void live_rows_and_catch_up();
    void films_series_and_choices();
    void episodes_in_order();
};

#ifndef Q_MOC_RUN

// An empty base column doubles as the mark of a refusal. The user and password of such a row are
// not compared, because the test returns before it reaches them.
void XtreamTest::pasted_addresses_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("base"); // empty: refused
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("bare host") << "tv.example"
                               << "http://tv.example"
                               << ""
                               << "";
    QTest::newRow("host and port") << "http://tv.example:8080/"
                                   << "http://tv.example:8080"
                                   << ""
                                   << "";
    // Surrounding spaces and the closing slash go, while the https scheme and the sub-path stay.
    QTest::newRow("https sub-path") << " https://tv.example/panel/ "
                                    << "https://tv.example/panel"
                                    << ""
                                    << "";
    // The base is what stands before the script name, and port 80 is kept although it is the
    // default for http. The query has to be split before it is decoded: p%26w decoded first would
    // become p&w, and the password would end at p.
    QTest::newRow("player_api link") << "http://tv.example:80/player_api.php?username=u1&password=p%26w"
                                     << "http://tv.example:80"
                                     << "u1"
                                     << "p&w";
    // Only the script name is cut from the path, so the directory /x remains part of the base.
    QTest::newRow("get.php link") << "http://tv.example/x/get.php?username=u2&password=pw&type=m3u_plus"
                                  << "http://tv.example/x"
                                  << "u2"
                                  << "pw";
    QTest::newRow("no host") << "http://"
                             << ""
                             << ""
                             << "";
    QTest::newRow("another scheme") << "rtsp://tv.example"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("nothing") << "   "
                             << ""
                             << ""
                             << "";
}

void XtreamTest::pasted_addresses() {
    QFETCH(QString, pasted);
    QFETCH(QString, base);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const std::optional<ProviderAddress> address = parse_provider_address(pasted);
    // This fails both ways, for a refused address that parses and for a good one that does not.
    // Past the return below, the address is known to be present.
    QCOMPARE(address.has_value(), !base.isEmpty());
    if (!address)
        return;
    QCOMPARE(address->base(), base);
    QCOMPARE(address->user, user);
    QCOMPARE(address->password, password);
}

// A round trip through the stored text: the space in the user name is written as %20 and must come
// back as a space. The password does not survive the trip, so whoever restores an account this way
// has to supply it again.
void XtreamTest::the_source_text_holds_no_password() {
    ProviderAddress address = account();
    address.user = "a b";
    QCOMPARE(address.source_text(), QString("provider:http://a%20b@tv.example:8080/panel"));
    QVERIFY(!address.source_text().contains("Hunter2"));
    QCOMPARE(address.shown_name(), QString("provider tv.example (a b)"));
    const std::optional<ProviderAddress> back = parse_provider_source(address.source_text());
    QVERIFY(back);
    QCOMPARE(back->base(), QString("http://tv.example:8080/panel"));
    QCOMPARE(back->user, QString("a b"));
    QVERIFY(back->password.isEmpty());
    // The provider: prefix is required, so an ordinary web address is not taken for a stored
    // account.
    QVERIFY(!parse_provider_source("http://tv.example"));
    // The API's requests carry the account in the query, encoded.
    address.password = "p&w+%";
    // The password p&w+% must arrive as p%26w%2B%25. A bare & would end the value early, a bare +
    // may be read as a space, and a bare % would start an escape.
    const QString url =
        address.api_url("get_live_streams", {{"category_id", "12"}}).toString(QUrl::FullyEncoded);
    QCOMPARE(url,
             QString("http://tv.example:8080/panel/player_api.php?username=a%20b&password=p%26w%2B%25&action="
                     "get_live_streams&category_id=12"));
}

void XtreamTest::account_states_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("free");
    // Ten days ahead of the running clock, so the row does not expire as the test ages.
    const QString later = QString::number(QDateTime::currentSecsSinceEpoch() + 86400 * 10);
    QTest::newRow("active, numbers as text")
        << "{'user_info': {'auth': 1, 'status': 'Active', 'exp_date': '" + later +
               "', 'active_cons': '1', 'max_connections': '2', 'is_trial': '0'}, 'server_info': {'url': 'x'}}"
        << "" << 1;
    // With no connection figures in the answer, one free connection is expected, here and in the
    // next two rows.
    QTest::newRow("refused") << "{'user_info': {'auth': 0}}"
                             << "The server refused the user name or password." << 1;
    // A null expiry date must be readable and must not count as expired; the refusal comes from
    // the status.
    QTest::newRow("banned") << "{'user_info': {'auth': 1, 'status': 'Banned', 'exp_date': null}}"
                            << "The account is banned." << 1;
    // 1000 seconds after the epoch lies in 1970, so the date overrides a status that still says
    // Active. The expected text is only the start of the message, since the test compares by
    // prefix.
    QTest::newRow("expired by date") << "{'user_info': {'auth': '1', 'status': 'Active', 'exp_date': 1000}}"
                                     << "The account expired on" << 1;
    // Two of two in use leaves 2 - 2 = 0 free, yet the refusal stays empty: a full account is
    // busy, not refused.
    QTest::newRow("at its limit") << "{'user_info': {'auth': 1, 'active_cons': 2, 'max_connections': 2}}"
                                  << "" << 0;
    QTest::newRow("no account") << "{'error': 'x'}"
                                << "The server did not answer as an Xtream Codes server." << 0;
}

void XtreamTest::account_states() {
    QFETCH(QString, json);
    QFETCH(QString, refusal);
    QFETCH(int, free);
    const AccountRead read = read_account_state(answer(to_std(json)));
    // One clock reading serves the refusal and the summary, so both judge the expiry against the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // A read error ends the case here, so the state and the free column are checked only for
    // answers that could be read.
    if (!read.error.isEmpty()) {
        QCOMPARE(read.error, refusal);
        return;
    }
    if (refusal.isEmpty())
        QVERIFY2(read.state.refusal(now).isEmpty(), qPrintable(read.state.refusal(now)));
    else
        QVERIFY2(read.state.refusal(now).startsWith(refusal), qPrintable(read.state.refusal(now)));
    QCOMPARE(read.state.free_connections(), free);
    if (QByteArray(QTest::currentDataTag()) == "active, numbers as text") {
        QVERIFY2(read.state.summary(now).contains("days left") &&
                     read.state.summary(now).contains("connections 1 of 2 in use"),
                 qPrintable(read.state.summary(now)));
        // The server sent is_trial as the text '0', which must count as false although the string
        // is not empty.
        QVERIFY(!read.state.trial);
    }
}

void XtreamTest::live_rows_and_catch_up() {
    // One id is text and the other a number. Both must end in the same form, or the stream with
    // category_id '3' would not find the category sent as 3.
    const Json categories =
        answer("[{'category_id': '12', 'category_name': 'News'}, {'category_id': 3, 'category_name': "
               "'Sport'}, {'category_id': null}]");
    const std::optional<std::vector<ProviderCategory>> read = read_categories(categories);
    QVERIFY(read);
    QCOMPARE(read->size(), std::size_t(2)); // one without an id is no category
    // An object in place of a list gives no value instead of an empty list, which keeps a failed
    // answer apart from an account without categories.
    QVERIFY(!read_categories(answer("{'error': 1}")));
    // The rows differ on purpose: ids as text and as numbers, a null guide id, an archive switched
    // off, a category the list does not hold, and a category given only through category_ids.
    const Json streams = answer(R"([
        {'num': 1, 'name': 'Match', 'stream_id': 7, 'category_id': '3', 'epg_channel_id': null, 'tv_archive': 0},
        {'num': 2, 'name': 'CNN', 'stream_id': '5', 'category_id': '12', 'epg_channel_id': 'cnn.us',
         'stream_icon': 'http://l/cnn.png', 'tv_archive': '1', 'tv_archive_duration': '3'},
        {'num': 3, 'name': 'Lost', 'stream_id': 9, 'category_id': '99'},
        {'num': 4, 'name': 'Direct', 'stream_id': 10, 'category_ids': [12], 'direct_source': 'http://cdn/d.m3u8',
         'tv_archive': 1, 'tv_archive_duration': 2}
    ])");
    LinkChoices choices;
    // The empty set of chosen categories lets every row through. News was listed first, so CNN and
    // Direct come before Match, although the server sent Match first.
    const ChannelList rows = *stream_rows(ProviderKind::Live, streams, account(), *read, {}, choices);
    // Category order, then the server's; an unknown category goes last as "Unknown".
    QCOMPARE(names_of(rows), (QStringList{"CNN", "Direct", "Match", "Lost"}));
    const Channel& cnn = *rows[0];
    QCOMPARE(cnn.text("url"), std::string("http://tv.example:8080/panel/live/viewer/Hunter2/5.ts"));
    QCOMPARE(cnn.text("group"), std::string("News"));
    QCOMPARE(cnn.text("logo"), std::string("http://l/cnn.png"));
    QCOMPARE(cnn.text("xtream_type"), std::string("live"));
    QCOMPARE(cnn.text("xtream_id"), std::string("5"));
    QCOMPARE(entry_attribute(cnn, "tvg-id"), std::string("cnn.us"));
    QCOMPARE(entry_attribute(cnn, "tvg-name"), std::string("CNN"));
    // A .ts link: the default rule with its own source, which a TV client's xc rule would not read.
    QCOMPARE(entry_attribute(cnn, "catchup"), std::string("default"));
    QCOMPARE(entry_attribute(cnn, "catchup-days"), std::string("3"));
    QCOMPARE(
        entry_attribute(cnn, "catchup-source"),
        std::string(
            "http://tv.example:8080/panel/timeshift/viewer/Hunter2/{duration:60}/{Y}-{m}-{d}:{H}-{M}/5.ts"));
    // A .m3u8 link (here the stream's own): the xc rule, whose pattern a TV client reads.
    const Channel& direct = *rows[1];
    // The stream's own direct_source replaces the built link, so neither the account nor id 10
    // appears in it.
    QCOMPARE(direct.text("url"), std::string("http://cdn/d.m3u8"));
    QCOMPARE(entry_attribute(direct, "catchup"), std::string("xc"));
    // The pattern wants /live/ directly after the host and a numeric id before .m3u8. A base with
    // a sub-path cannot match, which is why /panel is taken out of the link before the check
    // below.
    const QRegularExpression xc_pattern("^(https?://[^/]+)/live/([^/]+)/([^/]+)/(\\d+)\\.m3u8$");
    // The category is chosen as the text "12", while Direct carries it as a number inside a list;
    // both spellings have to meet.
    ChannelList hls = *stream_rows(ProviderKind::Live, streams, account(), *read, {"12"}, {"m3u8", false});
    QCOMPARE(names_of(hls), (QStringList{"CNN", "Direct"})); // the chosen category, by either id field
    QVERIFY(xc_pattern.match(QString::fromStdString(hls[0]->text("url")).replace("/panel", "")).hasMatch());
    QCOMPARE(entry_attribute(*hls[0], "catchup"), std::string("xc"));
    // Match has tv_archive 0, so it gets no catch-up attribute at all.
    QCOMPARE(entry_attribute(*rows[2], "catchup"), std::string());
    QCOMPARE(entry_attribute(*rows[2], "tvg-id"), std::string()); // null is nothing
    QCOMPARE(rows[3]->text("group"), std::string("Unknown"));
    // The old form without live/.
    const ChannelList old = *stream_rows(ProviderKind::Live, streams, account(), *read, {"3"}, {"ts", true});
    // With the ts format the old form ends in the bare id, without an extension.
    QCOMPARE(old[0]->text("url"), std::string("http://tv.example:8080/panel/viewer/Hunter2/7"));
    // The count reads the raw answer without a category list: CNN and Direct make two for 12, and
    // 99 is counted although no category has that id.
    QCOMPARE(streams_per_category(streams),
             (std::map<std::string, std::size_t>{{"12", 2}, {"3", 1}, {"99", 1}}));
    QVERIFY(!stream_rows(ProviderKind::Live, answer("{}"), account(), *read, {}, choices));
}

void XtreamTest::films_series_and_choices() {
    const std::vector<ProviderCategory> none;
    const ChannelList films = *stream_rows(ProviderKind::Films,
                                           answer("[{'name': 'Film', 'stream_id': 3, 'container_extension': "
                                                  "'mkv', 'category_id': '1'}, {'name': 'Bare', "
                                                  "'stream_id': 4}]"),
                                           account(), none, {}, {});
    QCOMPARE(films[0]->text("url"), std::string("http://tv.example:8080/panel/movie/viewer/Hunter2/3.mkv"));
    // Without a container_extension the link falls back to mp4.
    QCOMPARE(films[1]->text("url"), std::string("http://tv.example:8080/panel/movie/viewer/Hunter2/4.mp4"));
    QCOMPARE(films[0]->text("xtream_type"), std::string("vod"));
    const ChannelList series = *stream_rows(
        ProviderKind::Series,
        answer("[{'name': 'Show', 'series_id': 77, 'cover': 'http://l/show.jpg', 'category_id': 5}]"),
        account(), {{"5", "Drama"}}, {}, {});
    // A series row has no playable link. Its url only carries the series id, in the same form as
    // the row that episodes_in_order() starts from.
    QCOMPARE(series[0]->text("url"), std::string("xtream://series/77"));
    QCOMPARE(series[0]->text("xtream_type"), std::string("series"));
    QCOMPARE(series[0]->text("group"), std::string("Drama"));
    QCOMPARE(series[0]->text("logo"), std::string("http://l/show.jpg"));
    // An account that names no output formats gets ts; m3u8 is chosen below, where it is the only
    // one offered.
    QCOMPARE(preferred_live_format(AccountState{}), QString("ts"));
    AccountState hls_only;
    hls_only.output_formats = {"m3u8"};
    QCOMPARE(preferred_live_format(hls_only), QString("m3u8"));
}

void XtreamTest::episodes_in_order() {
    // The series row supplies what the episodes lack: the name that starts each title, the group,
    // and the cover for episodes without an image.
    const Channel series = *queldrax::testing::records_from_quoted(
        "[{'name': 'Show', 'group': 'Drama', 'logo': 'http://l/show.jpg', 'url': 'xtream://series/77'}]")[0];
    // Episodes by season as an object, out of order, one with its own image, one without a title.
    const ChannelList rows = *episode_rows(answer(R"({'seasons': [], 'info': {}, 'episodes': {
        '2': [{'id': '21', 'episode_num': 1, 'title': 'Return', 'container_extension': 'mkv', 'season': 2, 'info': []}],
        '1': [{'id': 12, 'episode_num': '2', 'title': 'Second', 'container_extension': 'mp4', 'info': {'movie_image': 'http://l/e12.jpg'}},
              {'id': 11, 'episode_num': 1, 'title': '', 'info': {}}]}})"),
                                           series, account());
    // Ids 12 and 11 have no season field, so their season comes from the key '1', and sorting puts
    // 11 first although it was sent second. Its empty title leaves no trailing space. Id 21 has a
    // list as its info, which must be tolerated as holding nothing.
    QCOMPARE(names_of(rows), (QStringList{"Show S01E01", "Show S01E02 Second", "Show S02E01 Return"}));
    QCOMPARE(rows[0]->text("url"), std::string("http://tv.example:8080/panel/series/viewer/Hunter2/11.mp4"));
    QCOMPARE(rows[2]->text("url"), std::string("http://tv.example:8080/panel/series/viewer/Hunter2/21.mkv"));
    QCOMPARE(rows[1]->text("logo"), std::string("http://l/e12.jpg"));
    QCOMPARE(rows[0]->text("logo"), std::string("http://l/show.jpg")); // the cover
    QCOMPARE(rows[0]->text("group"), std::string("Drama"));
    QCOMPARE(rows[0]->text("xtream_id"), std::string("11"));
    // Some panels send the episodes as a list.
    const ChannelList listed = *episode_rows(answer("{'episodes': [[{'id': 5, 'season': 1, 'episode_num': "
                                                    "2}, {'id': 4, 'season': 1, 'episode_num': 1}]]}"),
                                             series, account());
    // The list form has no season keys, so the season is read from each episode. Id 4 is episode 1
    // and moves ahead of id 5.
    QCOMPARE(names_of(listed), (QStringList{"Show S01E01", "Show S01E02"}));
    QVERIFY(!episode_rows(answer("{'info': {}}"), series, account()));
}

#endif

// The generated moc file has to be included below because the Q_OBJECT class is declared in this
// .cpp and not in a header.
QTEST_GUILESS_MAIN(XtreamTest)
#include "tst_xtream.moc"
