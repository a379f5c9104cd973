#include "classification.h"
#include "duplicate_analysis.h"
#include "playlist_reader.h"
#include "playlist_writer.h"
#include "test_records.h"

#include <QTest>

using namespace queldrax;
using queldrax::testing::dump;
using queldrax::testing::records_from;

namespace {

std::string u8(const QString& text) {
    return to_std(text);
}

QStringList sorted(const KeySet& keys) {
    QStringList out;
    for (const std::string& key : keys)
        out << to_qstring(key);
    out.sort();
    return out;
}

} // namespace

class PlaylistWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void m3u_text_data();
    void m3u_text();

    void round_trip();

    void row_copies();

    void dedupe();

    void duplicate_keys();

    void domain_report();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

void PlaylistWriterTest::m3u_text_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("m3u");
    QTest::newRow("empty list") << QStringLiteral("[]") << QStringLiteral("#EXTM3U\n");
    QTest::newRow("entry line")
        << QString::fromUtf8(
               R"([{"name": " CNN ", "url": " http://h/c ", "group": "A \"B\"", "logo": "http://l/\"x\".png"}])")
        << QStringLiteral(
               "#EXTM3U\n#EXTINF:-1 group-title=\"A 'B'\" tvg-logo=\"http://l/'x'.png\",CNN\nhttp://h/c\n");
    QTest::newRow("missing name and group, bare logo")
        << QString::fromUtf8(R"([{"url": "u", "logo": "a.png"}, {"name": "", "url": "v", "group": " G "}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",Unknown\nu\n"
                          "#EXTINF:-1 group-title=\" G \" tvg-logo=\"\",Unknown\nv\n");
    QTest::newRow("name of spaces is not unknown")
        << QString::fromUtf8(R"([{"name": "   ", "url": "u"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",\nu\n");
    QTest::newRow("records without a link are left out")
        << QString::fromUtf8(
               R"([{"name": "A", "url": "  "}, {"name": "B"}, {"name": "C", "url": "xtream://live/1"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",C\nxtream://live/1\n");
}

void PlaylistWriterTest::m3u_text() {
    QFETCH(QString, records);
    QTEST(to_qstring(export_channels_to_m3u(records_from(u8(records).c_str()))), "m3u");
}

// Names, groups and logos survive writing and reading again.
void PlaylistWriterTest::round_trip() {
    const ChannelList records = records_from(R"([
        {"name": "News, Weather & Sports", "url": "http://h/1", "group": "UK | News, Local", "logo": "http://l/1.png"},
        {"name": "The \"Late\" Show, Extra", "url": "http://h/2", "group": "Talk", "logo": "/img/2.png"},
        {"name": "Новости, Погода", "url": "rtmp://h/3", "group": "Россия", "logo": ""},
        {"name": "🎬 Movies 24/7", "url": "udp://@239.0.0.1:1234", "group": "Movies", "logo": "C:\\l\\4.png"}
    ])");
    const JsonList read = parse_playlist_text(export_channels_to_m3u(records));
    QCOMPARE(read.size(), records.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        for (const char* key : {"name", "url", "group", "logo"})
            QCOMPARE(to_qstring(read[i][key].get<std::string>()), to_qstring(records[i]->text(key)));
}

void PlaylistWriterTest::row_copies() {
    const ChannelList records = records_from(R"([
        {"name": "A", "url": "http://h/a", "_checked": true, "x": 1},
        {"name": "B", "url": "xtream://live/1", "_checked": false},
        {"name": "C", "url": "ftp://h/c"},
        {"name": "D", "url": " rtsp://h/d "}
    ])");
    const RowCopies kept = build_clean_row_exports(records, false);
    QCOMPARE(dump(kept.rows), dump(records));
    QVERIFY(kept.rows[0] != records[0]);

    const RowCopies clean = build_clean_row_exports(records);
    QCOMPARE(clean.skipped, 0);
    QCOMPARE(to_qstring(clean.rows[0]->json().dump()),
             QString::fromUtf8(R"({"name":"A","url":"http://h/a","x":1})"));
    QVERIFY(records[0]->checked()); // the originals keep their flags

    const RowCopies external = build_external_row_exports(records);
    QCOMPARE(dump(external.rows), QString::fromUtf8(R"({"name":"A","url":"http://h/a","x":1})"
                                                    "\n"
                                                    R"({"name":"D","url":" rtsp://h/d "})"));

    const Json values = Json::parse(R"([1, "x", {"name": "E", "url": "http://h/e", "_checked": 1}, null])");
    const RowCopies from_values = build_external_row_exports(JsonList(values.begin(), values.end()));
    QCOMPARE(from_values.skipped, 3);
    QCOMPARE(dump(from_values.rows), QString::fromUtf8(R"({"name":"E","url":"http://h/e"})"));
}

void PlaylistWriterTest::dedupe() {
    const ChannelList records = records_from(R"([
        {"name": "News", "url": "HTTP://H/X ", "group": "G"},
        {"name": " news", "url": "http://h/x", "group": "g "},
        {"name": "News", "url": "http://h/x", "group": "Other"},
        {"name": "News", "url": "http://h/x", "group": "G"},
        {"url": "", "name": ""},
        {}
    ])");
    const ChannelList kept = dedupe_channels(records);
    QCOMPARE(kept.size(), std::size_t(3));
    QVERIFY(kept[0] == records[0]); // the same objects, first of each key
    QVERIFY(kept[1] == records[2]);
    QVERIFY(kept[2] == records[4]);
}

void PlaylistWriterTest::duplicate_keys() {
    const ChannelList records = records_from(R"([
        {"url": "a", "name": "X"}, {"url": " A", "name": "x "}, {"url": "", "name": ""}, {"url": "", "name": " "},
        {"url": "b", "name": "Σ"}, {"name": "ς"}
    ])");
    QCOMPARE(sorted(duplicate_url_keys(records)), QStringList{QStringLiteral("a")});
    QCOMPARE(sorted(duplicate_name_keys(records)), QStringList{QStringLiteral("x")});
    QVERIFY(duplicate_url_keys({}).empty());
}

void PlaylistWriterTest::domain_report() {
    const ChannelList records = records_from(R"([
        {"url": "http://b.example/1", "status": "HLS", "_checked": true},
        {"url": "http://B.example/2", "status": "Dead", "name": "VOD"},
        {"url": "http://b.example/3", "status": "Bad URL", "group": "Series"},
        {"url": "http://a.example/1"}, {"url": "http://a.example/2"}, {"url": "http://a.example/3", "_checked": 1},
        {"url": "http://c.example/1"}, {"url": "http://c.example/2"}, {"url": "http://c.example/3"},
        {"url": "http://c.example/4"},
        {"url": "xtream://live/1"}, {}, {"url": "http://[::1/x"}, {"url": "file:///srv/a.ts"}
    ])");
    Json rows = Json::array();
    for (const DomainReportRow& row : build_domain_report(records))
        rows.push_back(row.to_json());
    QCOMPARE(
        to_qstring(rows.dump()),
        QString::fromUtf8(
            R"([{"domain":"NO_DOMAIN","total":4,"checked":0,"working":0,"dead":0,"bad_url":0,"unverified":4,"live":4,"vod":0,"series":0},)"
            R"({"domain":"c.example","total":4,"checked":0,"working":0,"dead":0,"bad_url":0,"unverified":4,"live":4,"vod":0,"series":0},)"
            R"({"domain":"a.example","total":3,"checked":1,"working":0,"dead":0,"bad_url":0,"unverified":3,"live":3,"vod":0,"series":0},)"
            R"({"domain":"b.example","total":3,"checked":1,"working":1,"dead":1,"bad_url":1,"unverified":0,"live":1,"vod":1,"series":1}])"));
    QVERIFY(build_domain_report({}).empty());
}

#endif

QTEST_GUILESS_MAIN(PlaylistWriterTest)
#include "tst_playlist_writer.moc"
