/*
 * Tests the path from channel records to M3U text and back, together with the helpers that copy,
 * deduplicate and count records. JSON literals are turned into channel rows, the writer makes text
 * from them, and the playlist reader takes that text in again, so a field that breaks the format
 * shows up as a changed text or record count. The tests share no state and can run in any order.
 * Expected texts are compared whole, so a change in attribute order, spacing or line ends fails a
 * test even where a player would not care.
 */
#include "classification.h"
#include "duplicate_analysis.h"
#include "io/json_writer.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "io/playlist_writer.h"
#include "test_records.h"

#include <QTest>

using namespace queldrax;
using queldrax::testing::dump;
using queldrax::testing::records_from;

namespace {

// The reverse of to_qstring: table cells are QString, while the JSON parser and records_from take
// standard strings.
std::string u8(const QString& text) {
    return to_std(text);
}

// Joins the records as one line of JSON apiece, so that comparing two lists also compares their
// order, and a mismatch is printed as readable text. This overload takes plain JSON lists; the one
// imported from queldrax::testing is used for channel rows.
QString dump(const JsonList& records) {
    QStringList lines;
    for (const Json& record : records)
        lines << to_qstring(record.dump());
    return lines.join(QLatin1Char('\n'));
}

// Makes channel rows from plain JSON in the same order, because the reader returns JSON records
// and the writer is given rows.
ChannelList channels_of(const JsonList& values) {
    ChannelList records;
    for (const Json& value : values)
        records.push_back(Channel::create(value));
    return records;
}

// Puts the keys in a fixed order before comparing, so that the tests don't depend on the order in
// which a KeySet is walked.
QStringList sorted(const KeySet& keys) {
    QStringList out;
    for (const std::string& key : keys)
        out << to_qstring(key);
    out.sort();
    return out;
}

} // namespace

// A slot ending in _data fills a table for the slot that shares its name, and Qt Test runs that
// slot once for each row. The pairs therefore have to keep matching names, and a column fetched by
// the test must exist in its table under the same name and type.
class PlaylistWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void m3u_text_data();
    void m3u_text();

    void header_and_one_line_fields_data();
    void header_and_one_line_fields();

    void round_trip();

    void carried_keys_survive_data();
    void carried_keys_survive();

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
    // A playlist without entries still has its first line, so the result is a valid empty playlist
    // and not an empty text.
    QTest::newRow("empty list") << QStringLiteral("[]") << QStringLiteral("#EXTM3U\n");
    // Name and link lose their outer blanks. A double quote inside an attribute would end the
    // value early, so it is written as an apostrophe: A "B" becomes A 'B'.
    QTest::newRow("entry line")
        << QString::fromUtf8(
               R"([{"name": " CNN ", "url": " http://h/c ", "group": "A \"B\"", "logo": "http://l/\"x\".png"}])")
        << QStringLiteral(
               "#EXTM3U\n#EXTINF:-1 group-title=\"A 'B'\" tvg-logo=\"http://l/'x'.png\",CNN\nhttp://h/c\n");
    // An absent name and an empty one both give Unknown. The group keeps its blanks, unlike the
    // name and the link, and a logo of " :" is written as an empty value.
    QTest::newRow("missing name and group, bare logo kept, junk logo blanked")
        << QString::fromUtf8(
               R"([{"url": "u", "logo": "a.png"}, {"name": "", "url": "v", "group": " G ", "logo": " :"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"a.png\",Unknown\nu\n"
                          "#EXTINF:-1 group-title=\" G \" tvg-logo=\"\",Unknown\nv\n");
    // The choice of Unknown comes before trimming: three spaces are not an empty name, so they
    // pass that test and are then trimmed to nothing after the comma.
    QTest::newRow("name of spaces is not unknown")
        << QString::fromUtf8(R"([{"name": "   ", "url": "u"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",\nu\n");
    // A link of blanks counts as no link. The xtream link is written here, although
    // build_external_row_exports leaves such a row out.
    QTest::newRow("records without a link are left out")
        << QString::fromUtf8(
               R"([{"name": "A", "url": "  "}, {"name": "B"}, {"name": "C", "url": "xtream://live/1"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",C\nxtream://live/1\n");
    // Carried attributes keep their order and stand before group-title and tvg-logo, which come
    // from the record's own fields, so the carried "Old" and "x" are dropped. Names that are empty
    // or hold a blank or a dot are dropped as well; 7 becomes "7" and null an empty value. A \r\n
    // pair gives one blank. Option lines go between the #EXTINF line and the link, and just two of
    // the ten qualify: those left out start like an entry, header or group line, lack a leading #,
    // contain a line break or aren't strings.
    QTest::newRow("carried attributes and option lines")
        << QString::fromUtf8(
               R"([{"name": "A", "url": "http://h/a", "group": "G", "logo": "",
                    "m3u_attributes": {"tvg-id": "a.uk", "tvg-name": "Say \"Hi\"\r\nnow\u2028!\u000b", "tvg-chno": 7,
                                       "group-title": "Old", "tvg-logo": "x", "bad key": "v", "a.b": "v", "": "v",
                                       "X_1-y": null},
                    "m3u_directives": ["#EXTVLCOPT:a=1", "#EXTGRP:Old", "#EXTINF:-1,B", "#EXTM3U", 5,
                                       "no hash", "#KODIPROP:x\ny", "#KODIPROP:x\u0085y", " #EXTVLCOPT:lead",
                                       "#KODIPROP:b=2"]}])")
        << QStringLiteral(
               "#EXTM3U\n#EXTINF:-1 tvg-id=\"a.uk\" tvg-name=\"Say 'Hi' now ! \" tvg-chno=\"7\" "
               "X_1-y=\"\" group-title=\"G\" tvg-logo=\"\",A\n#EXTVLCOPT:a=1\n#KODIPROP:b=2\nhttp://h/a\n");
    // A list in place of the attribute object, or a string in place of the list of lines, adds
    // nothing and doesn't stop the entry from being written.
    QTest::newRow("carried keys of other shapes are ignored")
        << QString::fromUtf8(
               R"([{"name": "A", "url": "u", "m3u_attributes": ["tvg-id"], "m3u_directives": "#X"}])")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"\",A\nu\n");
}

void PlaylistWriterTest::m3u_text() {
    QFETCH(QString, records);
    QTEST(to_qstring(export_channels_to_m3u(records_from(u8(records).c_str()))), "m3u");
}

void PlaylistWriterTest::header_and_one_line_fields_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("m3u");
    // A header object with nothing in it gives the same first line as a playlist written without a
    // header.
    QTest::newRow("bare header") << QStringLiteral("[]")
                                 << QStringLiteral(R"({"attributes": {}, "lines": []})")
                                 << QStringLiteral("#EXTM3U\n");
    // Header attributes follow the same rules for names and values as those of an entry, and the
    // comma between two guide links stays. Of the header lines, those that would read as an entry
    // or a second header are dropped, like those with a break inside; the two left stand before
    // the first entry.
    QTest::newRow("header attributes and lines")
        << QString::fromUtf8(R"([{"name": "A", "url": "http://h/a", "group": "G", "logo": ""}])")
        << QString::fromUtf8(
               R"({"attributes": {"x-tvg-url": "http://g/a.xml,http://g/b.xml", "catchup": "append",
                                  "tvg-name": "Say \"Hi\"\r\nnow\u2029!", "bad key": "v", "": "v", "a.b": "v"},
                   "lines": ["#EXT-X-APP VLC", "#EXTINF:-1,Fake", "#EXTM3U again", "no hash", "#X\nY",
                             "#X\u0085Y", "#PLAYLIST:Mine"]})")
        << QStringLiteral("#EXTM3U x-tvg-url=\"http://g/a.xml,http://g/b.xml\" catchup=\"append\" "
                          "tvg-name=\"Say 'Hi' now !\"\n#EXT-X-APP VLC\n#PLAYLIST:Mine\n"
                          "#EXTINF:-1 group-title=\"G\" tvg-logo=\"\",A\nhttp://h/a\n");
    // No field can add an entry: each separator of the reader becomes a blank, or in a link its
    // percent-encoded bytes.
    QTest::newRow("line separators in every field")
        << QString::fromUtf8(
               R"([{"name": "Good\n#EXTINF:-1,Injected\nhttp://elsewhere", "url": "http://h/a\r\nb\u2028c\u000bd\u001ce",
                    "group": "News\u0085\u000c#EXTINF:-1,G", "logo": "http://l/a\rb.png"}])")
        << QStringLiteral("null")
        << QStringLiteral(
               "#EXTM3U\n#EXTINF:-1 group-title=\"News  #EXTINF:-1,G\" tvg-logo=\"http://l/a b.png\","
               "Good #EXTINF:-1,Injected http://elsewhere\n"
               "http://h/a%0D%0Ab%E2%80%A8c%0Bd%1Ce\n");
    // A logo that already starts with a scheme or a slash keeps its percent signs: decoding
    // /img/100%2541.png twice would end in /img/100A.png, another file. The last logo is encoded
    // as a whole, its slash included, and is written decoded.
    QTest::newRow("logos are written as stored, never decoded twice")
        << QString::fromUtf8(R"([{"name": "A", "url": "u", "logo": "http://l/a%28b%29%26c.png"},
                                 {"name": "B", "url": "v", "logo": "/img/100%2541.png"},
                                 {"name": "C", "url": "w", "logo": "%2Fimg%2Fc.png"}])")
        << QStringLiteral("null")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"\" tvg-logo=\"http://l/a%28b%29%26c.png\",A\nu\n"
                          "#EXTINF:-1 group-title=\"\" tvg-logo=\"/img/100%2541.png\",B\nv\n"
                          "#EXTINF:-1 group-title=\"\" tvg-logo=\"/img/c.png\",C\nw\n");
}

void PlaylistWriterTest::header_and_one_line_fields() {
    QFETCH(QString, records);
    QFETCH(QString, header);
    QFETCH(QString, m3u);
    const ChannelList rows = records_from(u8(records).c_str());
    // The rows with the text null test writing without a header; their expected text starts with
    // the bare first line.
    const OptionalHeader written_header = PlaylistHeader::from_json(Json::parse(u8(header)));
    const std::string text = export_channels_to_m3u(rows, written_header);
    QCOMPARE(to_qstring(text), m3u);
    // Read again: one record for each record written, with the link as it was written.
    const JsonList again = parse_playlist_text(text);
    // An injected entry would make this count larger. The comparison holds because each record in
    // the table has a link; one without would be left out by the writer and make the count
    // smaller.
    QCOMPARE(again.size(), rows.size());
}

// Names, groups and logos survive writing and reading again.
void PlaylistWriterTest::round_trip() {
    // The values hold what could upset the parsing: commas and a pipe in groups, commas and quotes
    // in names, non-Latin text, an @ in a link and backslashes in a logo. Quotes survive in a
    // name, which stands after the comma, but would come back as apostrophes from a group or logo,
    // so those have none here.
    const ChannelList records = records_from(R"([
        {"name": "News, Weather & Sports", "url": "http://h/1", "group": "UK | News, Local", "logo": "http://l/1.png"},
        {"name": "The \"Late\" Show, Extra", "url": "http://h/2", "group": "Talk", "logo": "/img/2.png"},
        {"name": "Новости, Погода", "url": "rtmp://h/3", "group": "Россия", "logo": ""},
        {"name": "🎬 Movies 24/7", "url": "udp://@239.0.0.1:1234", "group": "Movies", "logo": "C:\\l\\4.png"}
    ])");
    const JsonList read = parse_playlist_text(export_channels_to_m3u(records));
    // Must come before the loop: on a mismatch QCOMPARE leaves the test, so records[i] can't run
    // past the end.
    QCOMPARE(read.size(), records.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        for (const char* key : {"name", "url", "group", "logo"})
            QCOMPARE(to_qstring(read[i][key].get<std::string>()), to_qstring(records[i]->text(key)));
}

// The test asks more of a list than that it loads: it needs a header, more than one entry with a
// link and at least one #EXTVLCOPT line. A file added here has to provide these.
void PlaylistWriterTest::carried_keys_survive_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("every layout") << QStringLiteral("kept_entries.m3u");
    QTest::newRow("shapes of real lists") << QStringLiteral("real_shapes.m3u");
    QTest::newRow("generated list") << QStringLiteral("generated_3000.m3u");
}

// Attributes and option lines come back from a written playlist, a row file and a session.
void PlaylistWriterTest::carried_keys_survive() {
    QFETCH(QString, file);
    const LoadResult loaded = load_channels_from_path(QStringLiteral(QUELDRAX_TEST_DATA_DIR "/") + file);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error.message));
    // A link starting with # would mean that the reader had taken an option line for the link of
    // an entry.
    for (const Json& record : loaded.records)
        QVERIFY2(!record["url"].get<std::string>().starts_with('#'), record.dump().c_str());

    // Written as M3U and read again: the same records, apart from those without a link, which are
    // not written, and the group lines, whose group is written as group-title.
    JsonList linked;
    // Taken by value, since the record is cut down and moved from below, while loaded.records must
    // stay whole for the later comparisons.
    for (Json record : loaded.records) {
        if (record["url"].get<std::string>().empty())
            continue;
        // The key goes when its last line does, because an entry read without option lines has no
        // such key, and an empty list would make the dumps differ.
        if (auto found = record.find("m3u_directives"); found != record.end()) {
            auto& lines = found->get_ref<Json::array_t&>();
            std::erase_if(lines,
                          [](const Json& line) { return line.get<std::string>().starts_with("#EXTGRP"); });
            if (lines.empty())
                record.erase(found);
        }
        linked.push_back(std::move(record));
    }
    // With an empty or nearly empty list the comparisons below would pass without testing
    // anything.
    QVERIFY(linked.size() > 1);
    QVERIFY(loaded.header);
    // The writer gets the unfiltered records, so leaving out rows without a link and dropping
    // group lines is its own work, and linked is merely the expected result.
    const std::string m3u = export_channels_to_m3u(channels_of(loaded.records), loaded.header);
    OptionalHeader header_again;
    const JsonList reread = parse_playlist_text(m3u, &header_again);
    QCOMPARE(dump(reread), dump(linked));
    QVERIFY(header_again == loaded.header);
    // Writing what was read gives the same text again, so saving a playlist repeatedly doesn't
    // change it step by step.
    QCOMPARE(export_channels_to_m3u(channels_of(reread), header_again), m3u);

    // A row file read by the JSON reader keeps them too; its rows without a link give no record.
    Json rows = Json::array();
    for (const Json& record : loaded.records)
        rows.push_back(record);
    // Built from the loaded records and not from linked, because JSON keeps the #EXTGRP lines that
    // M3U writing drops.
    JsonList expected_rows;
    for (const Json& record : loaded.records)
        if (!record["url"].get<std::string>().empty())
            expected_rows.push_back(record);
    QCOMPARE(dump(parse_json_data(Json::parse(to_json_text(rows)))), dump(expected_rows));

    // A session keeps whole rows: loaded back, the playlist it writes is the same.
    const NormalizedChannels first = prepare_and_mark_loaded_channels(loaded.records);
    Json session = Json::array();
    for (const ChannelPtr& record : first.records)
        session.push_back(record->json());
    const Json parsed = Json::parse(to_json_text(session));
    const NormalizedChannels again = prepare_and_mark_loaded_channels(JsonList(parsed.begin(), parsed.end()));
    QCOMPARE(export_channels_to_m3u(again.records), export_channels_to_m3u(first.records));
    // Makes sure that the two equal texts above really hold option lines; both would also be equal
    // if the lines had been lost on the first load.
    QVERIFY(export_channels_to_m3u(first.records).find("#EXTVLCOPT") != std::string::npos);
}

void PlaylistWriterTest::row_copies() {
    const ChannelList records = records_from(R"([
        {"name": "A", "url": "http://h/a", "_checked": true, "x": 1},
        {"name": "B", "url": "xtream://live/1", "_checked": false},
        {"name": "C", "url": "ftp://h/c"},
        {"name": "D", "url": " rtsp://h/d "}
    ])");
    // With false, the internal _checked flag stays in the copies, so their content equals the
    // originals while the row objects are new ones.
    const RowCopies kept = build_clean_row_exports(records, false);
    QCOMPARE(dump(kept.rows), dump(records));
    QVERIFY(kept.rows[0] != records[0]);

    const RowCopies clean = build_clean_row_exports(records);
    QCOMPARE(clean.skipped, 0);
    QCOMPARE(to_qstring(clean.rows[0]->json().dump()),
             QString::fromUtf8(R"({"name":"A","url":"http://h/a","x":1})"));
    QVERIFY(records[0]->checked()); // the originals keep their flags

    // The xtream and ftp rows are left out and the http and rtsp rows stay. The blanks around the
    // rtsp link don't count against it, and they remain in the copy.
    const RowCopies external = build_external_row_exports(records);
    QCOMPARE(dump(external.rows), QString::fromUtf8(R"({"name":"A","url":"http://h/a","x":1})"
                                                    "\n"
                                                    R"({"name":"D","url":" rtsp://h/d "})"));

    // The number, the string and the null aren't objects, which gives the three skipped. The flag
    // is removed from E although it is a number here and not a boolean.
    const Json values = Json::parse(R"([1, "x", {"name": "E", "url": "http://h/e", "_checked": 1}, null])");
    const RowCopies from_values = build_external_row_exports(JsonList(values.begin(), values.end()));
    QCOMPARE(from_values.skipped, 3);
    QCOMPARE(dump(from_values.rows), QString::fromUtf8(R"({"name":"E","url":"http://h/e"})"));
}

// The key is made of link, name and group, compared without outer blanks and letter case. Records
// 0, 1 and 3 share one key, record 2 differs in its group, and the empty object equals record 4,
// whose fields are empty. That leaves records 0, 2 and 4.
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

// Keys come back trimmed and in lower case, so "a" and " A" give the single key a. Empty values
// are not reported although two records have an empty link. Σ becomes σ in lower case, which is
// not the final form ς, so these two names don't count as equal.
void PlaylistWriterTest::duplicate_keys() {
    const ChannelList records = records_from(R"([
        {"url": "a", "name": "X"}, {"url": " A", "name": "x "}, {"url": "", "name": ""}, {"url": "", "name": " "},
        {"url": "b", "name": "Σ"}, {"name": "ς"}
    ])");
    QCOMPARE(sorted(duplicate_url_keys(records)), QStringList{QStringLiteral("a")});
    QCOMPARE(sorted(duplicate_name_keys(records)), QStringList{QStringLiteral("x")});
    QVERIFY(duplicate_url_keys({}).empty());
}

// Rows are ordered by total, largest first, and equal totals by domain, where capitals sort before
// small letters: NO_DOMAIN and c.example have four each, a.example and b.example three. NO_DOMAIN
// gathers the xtream link, the empty record, the broken address and the file link. HLS counts as
// working, a record without a status as unverified, and the number 1 as checked.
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

// Runs without a GUI application, so no display is needed. The moc file has to be included here
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(PlaylistWriterTest)
#include "tst_playlist_writer.moc"
