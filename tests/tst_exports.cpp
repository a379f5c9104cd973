// Names, stems, session shapes, report blocks and the translation pieces of the exports.
#include "command_plans.h"
#include "export_rules.h"
#include "io/json_writer.h"
#include "report_builders.h"
#include "test_records.h"
#include "translation_rules.h"

#include <QTest>

using namespace queldrax;
using queldrax::testing::records_from;

namespace {

// Single quotes stand for double quotes, so that JSON reads without escapes.
ChannelList records(std::string json) {
    // The text is taken by value, so the swap touches a copy. It also turns an apostrophe inside a
    // value into a double quote, which would end the value early; test data has to do without
    // them.
    std::replace(json.begin(), json.end(), '\'', '"');
    return records_from(json.c_str());
}

// Unlike records(), this takes JSON of whatever shape, such as a bare number or null, which the
// session tests need.
Json parse(std::string json) {
    std::replace(json.begin(), json.end(), '\'', '"');
    return Json::parse(json);
}

// Comparing this one-line text checks the order of the members along with their values, so a
// reordered member fails a test.
QString compact(const Json& value) {
    return to_qstring(value.dump());
}

// Gives a view in which nothing is filtered out: visible is the whole workset and the current row
// is its first.
ViewState view_of(const ChannelList& workset) {
    ViewState view;
    view.workset = workset;
    view.visible = workset;
    // A plain pointer into a record that the view's own lists keep alive. An empty workset has no
    // front() to take, hence the null.
    view.current = workset.empty() ? nullptr : workset.front().get();
    view.filters = {QStringLiteral(""), QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("All")};
    return view;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which Qt Test
// then runs once per row. The other slots run once.
class ExportsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void safe_labels_data();
    void safe_labels();
    void default_names_data();
    void default_names();
    void package_stems_data();
    void package_stems();
    void session_shapes_data();
    void session_shapes();
    void session_header();
    void empty_session_rows();
    void header_merges();
    void written_text_forms();
    void report_blocks();
    void plans();
    void ready_rows_keep_what_cannot_be_checked_data();
    void ready_rows_keep_what_cannot_be_checked();
    void ready_line();
    void translation_pieces();
};

#ifndef Q_MOC_RUN

// Letters and numbers of any script stay, as do dot, hyphen and underscore; another character
// becomes one underscore.
void ExportsTest::safe_labels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::newRow("blanks and slashes") << QStringLiteral("Sky Sports/1") << QStringLiteral("Sky_Sports_1");
    QTest::newRow("accented letters stay") << QString::fromUtf8("Télé 5") << QString::fromUtf8("Télé_5");
    QTest::newRow("port colon") << QStringLiteral("media.test:8080") << QStringLiteral("media.test_8080");
    QTest::newRow("other scripts") << QString::fromUtf8("中央 台 Россия")
                                   << QString::fromUtf8("中央_台_Россия");
    // These are number characters but not decimal digits, so a test for 0 to 9, or for decimal
    // digits alone, would lose them.
    QTest::newRow("numbers of any kind") << QString::fromUtf8("½ ²3") << QString::fromUtf8("½_²3");
    QTest::newRow("kept punctuation") << QStringLiteral("a-b.c_d") << QStringLiteral("a-b.c_d");
    // One underscore per code point, not per UTF-16 unit; a letter beyond U+FFFF stays.
    QTest::newRow("emoji is one character") << QString::fromUtf8("🎬 Film") << QStringLiteral("__Film");
    // The letter takes two UTF-16 units. Judged unit by unit, neither half is a letter and the
    // label would start with two underscores.
    QTest::newRow("letter beyond the BMP") << QString::fromUtf8("𝐀 x") << QString::fromUtf8("𝐀_x");
}

void ExportsTest::safe_labels() {
    QFETCH(QString, text);
    // QTEST compares with the named column of the current row, so that column needs no QFETCH.
    QTEST(safe_label(text), "label");
}

void ExportsTest::default_names_data() {
    // The focus kind travels as an int and is cast back in default_names, so the enum itself needs
    // no place in Qt's meta-type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("row_file");
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("package");
    // One key, three rules: the row file is in lower case with underscores, the playlist keeps
    // capitals and blanks, and the package keeps capitals but not blanks.
    QTest::newRow("group with blanks")
        << int(FocusKind::Group) << QStringLiteral("Sports HD")
        << QStringLiteral("queldrax_sports_hd_group_rows.json")
        << QStringLiteral("queldrax_Sports HD_group.m3u8") << QStringLiteral("queldrax_Sports_HD_package");
    // The colon stays in the row file's name and is replaced in the other two.
    QTest::newRow("domain with a port") << int(FocusKind::Domain) << QStringLiteral("media.test:8080")
                                        << QStringLiteral("queldrax_media.test:8080_domain_rows.json")
                                        << QStringLiteral("queldrax_media.test_8080_domain.m3u8")
                                        << QStringLiteral("queldrax_media.test_8080_package");
    QTest::newRow("name with a slash and capitals") << int(FocusKind::Name) << QString::fromUtf8("İSTANBUL/1")
                                                    << QString::fromUtf8("queldrax_i̇stanbul_1_name_rows.json")
                                                    << QString::fromUtf8("queldrax_İSTANBUL_1_name.m3u8")
                                                    << QString::fromUtf8("queldrax_İSTANBUL_1_package");
    // A slash never names a folder, in any name built from a key.
    QTest::newRow("group with a slash")
        << int(FocusKind::Group) << QStringLiteral("News/World")
        << QStringLiteral("queldrax_news_world_group_rows.json")
        << QStringLiteral("queldrax_News_World_group.m3u8") << QStringLiteral("queldrax_News_World_package");
    // The NUL is joined on as a QChar, which makes it part of the string. It becomes an underscore
    // in all three names.
    QTest::newRow("group with a NUL")
        << int(FocusKind::Group) << QString(QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B"))
        << QStringLiteral("queldrax_a_b_group_rows.json") << QStringLiteral("queldrax_A_B_group.m3u8")
        << QStringLiteral("queldrax_A_B_package");
    // In the row file's name just the slash is replaced; the playlist and the package replace the
    // colon and the at sign too.
    QTest::newRow("domain with user information")
        << int(FocusKind::Domain) << QStringLiteral("u:p/x@h")
        << QStringLiteral("queldrax_u:p_x@h_domain_rows.json")
        << QStringLiteral("queldrax_u_p_x_h_domain.m3u8") << QStringLiteral("queldrax_u_p_x_h_package");
    // An extension has no playlist of its own, so the expected name is empty.
    QTest::newRow("extension") << int(FocusKind::Extension) << QStringLiteral("m3u8")
                               << QStringLiteral("queldrax_m3u8_extension_rows.json") << QString()
                               << QStringLiteral("queldrax_m3u8_package");
}

void ExportsTest::default_names() {
    QFETCH(int, kind);
    QFETCH(QString, key);
    const auto focus = static_cast<FocusKind>(kind);
    QTEST(row_file_name(focus_row_file_label(focus, key)), "row_file");
    QTEST(focus_playlist_name(focus, key), "playlist");
    // The label is only the middle part; the test itself puts the words around it that the
    // expected names have.
    QTEST(QStringLiteral("queldrax_%1_package").arg(focus_package_label(focus, key)), "package");
}

// The base may be a full path. The stem is its last part, without a playlist or document suffix if
// it has one.
void ExportsTest::package_stems_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("stem");
    QTest::newRow("proposed name") << QStringLiteral("/w/queldrax_checked_package")
                                   << QStringLiteral("queldrax_checked_package");
    // Only a playlist's or document's suffix goes, so dotted names never share files.
    QTest::newRow("other extension stays") << QStringLiteral("night.list") << QStringLiteral("night.list");
    // Cutting at the last dot would make "backup.2024" of this and of backup.2024.02 alike, and
    // the second package would write over the first.
    QTest::newRow("several dots") << QStringLiteral("/w/backup.2024.01") << QStringLiteral("backup.2024.01");
    QTest::newRow("domain in the name") << QStringLiteral("queldrax_cdn.media.test_package")
                                        << QStringLiteral("queldrax_cdn.media.test_package");
    QTest::newRow("playlist suffix") << QStringLiteral("/w/night.m3u8") << QStringLiteral("night");
    // The suffix is recognized in capitals as well.
    QTest::newRow("suffix in capitals") << QStringLiteral("/w/night.M3U") << QStringLiteral("night");
    QTest::newRow("document suffix") << QStringLiteral("/w/cdn.media.org.Json")
                                     << QStringLiteral("cdn.media.org");
    // One suffix goes, not a run of them: a.m3u.m3u8 keeps its .m3u.
    QTest::newRow("only the last suffix") << QStringLiteral("/w/a.m3u.m3u8") << QStringLiteral("a.m3u");
    QTest::newRow("ends in a dot") << QStringLiteral("/w/name.") << QStringLiteral("name.");
    QTest::newRow("hidden name") << QStringLiteral("/w/.hidden") << QStringLiteral(".hidden");
    // Taking the suffix off would leave an empty stem and files with no name, so the text stays
    // whole.
    QTest::newRow("nothing but a suffix") << QStringLiteral("/w/.m3u8") << QStringLiteral(".m3u8");
    // The dot belongs to a folder, so it must not be taken for the start of a suffix.
    QTest::newRow("dot in the folder only") << QStringLiteral("/w/dir.d/file") << QStringLiteral("file");
}

void ExportsTest::package_stems() {
    QFETCH(QString, base);
    QTEST(package_stem(base), "stem");
}

void ExportsTest::session_shapes_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");
    // Two different failures: an object that has no usable list, and a payload that is neither an
    // array nor an object.
    const QString missing = QStringLiteral("Session file is missing a valid channels list.");
    const QString shape = QStringLiteral("Session file must contain a channels list or a session object.");
    // The number 1 is counted as a row too. Unpacking hands on the elements as they are and
    // doesn't judge them.
    QTest::newRow("array") << QStringLiteral("[{}, 1]") << QString() << 2 << QString();
    // Both lists are present and 'channels' wins, which gives 1 row and not 2.
    QTest::newRow("channels") << QStringLiteral(
                                     "{'current_path': '/a.m3u', 'channels': [{}], 'items': [{}, {}]}")
                              << QStringLiteral("/a.m3u") << 1 << QString();
    // Without 'channels' the 'items' list is taken, and without 'current_path' the 'source_path'.
    QTest::newRow("items") << QStringLiteral("{'items': [{}, {}], 'source_path': '/s.json'}")
                           << QStringLiteral("/s.json") << 2 << QString();
    // An empty object is not a list, so the search goes on to 'rows' and doesn't end in an error.
    QTest::newRow("rows when channels is not an array")
        << QStringLiteral("{'channels': {}, 'rows': [{}]}") << QString() << 1 << QString();
    // For the path, being present is what counts: a null still stops the search and gives an empty
    // text. An empty channels list is valid as well, with 0 rows and no error.
    QTest::newRow("null current_path hides source_path")
        << QStringLiteral("{'current_path': null, 'source_path': '/s', 'channels': []}") << QString() << 0
        << QString();
    QTest::newRow("path read as text")
        << QStringLiteral("{'current_path': 12, 'channels': []}") << QStringLiteral("12") << 0 << QString();
    QTest::newRow("object without a list")
        << QStringLiteral("{'channels': 'x'}") << QString() << 0 << missing;
    QTest::newRow("text") << QStringLiteral("'x'") << QString() << 0 << shape;
    QTest::newRow("number") << QStringLiteral("7") << QString() << 0 << shape;
    QTest::newRow("null") << QStringLiteral("null") << QString() << 0 << shape;
}

void ExportsTest::session_shapes() {
    QFETCH(QString, payload);
    // Errors come back as text in the result, so the source and rows are compared for failing
    // payloads too, where both are empty.
    const UnpackedSession unpacked = unpack_session_payload(parse(to_std(payload)));
    QTEST(unpacked.error, "error");
    QTEST(unpacked.source_path, "source");
    QTEST(int(unpacked.rows.size()), "rows");
    QVERIFY(!unpacked.header); // no header member, no header
}

void ExportsTest::empty_session_rows() {
    QVERIFY(is_empty_session_row(parse("{}")));
    // Members that mean nothing to a row, and the check flag, don't keep it from being empty.
    QVERIFY(is_empty_session_row(parse("{'other_tool': 1, '_checked': true}")));
    // One known member is enough, whatever its value: null still makes the row count as filled.
    // The key is passed as the message so that a failure names it.
    for (const char* key : {"name", "title", "url", "stream_url", "group", "group-title", "status", "logo",
                            "tvg-logo", "xtream_type", "xtream_id"})
        QVERIFY2(!is_empty_session_row(parse("{'" + std::string(key) + "': null}")), key);
    QVERIFY(!is_empty_session_row(parse("7"))); // not an object: counted as invalid, not as empty
}

// The workset's header goes into a session after its two members and comes back; a session
// without one writes as before.
void ExportsTest::session_header() {
    // Covers both directions, writing with and without a header and reading back, including
    // headers of the wrong shape.
    const ChannelList rows = records("[{'name': 'A', 'url': 'http://h/a'}]");
    const OptionalHeader header = PlaylistHeader::from_json(parse(
        "{'attributes': {'x-tvg-url': 'http://g/a.xml', 'catchup': 'append'}, 'lines': ['#EXT-X-APP x']}"));
    const std::string text = session_text(QStringLiteral("/l/a.m3u"), rows, header);
    // The header has to be the last member, after the list of rows, with its attributes in the
    // order given and an indent of two spaces.
    QVERIFY(QByteArray::fromStdString(text).endsWith(
        "  ],\n  \"m3u_header\": {\n    \"attributes\": {\n      \"x-tvg-url\": \"http://g/a.xml\",\n"
        "      \"catchup\": \"append\"\n    },\n    \"lines\": [\n      \"#EXT-X-APP x\"\n    ]\n  }\n}"));
    // session_text and session_document are two ways to the same text, and a change to the layout
    // of one has to be made in the other.
    QCOMPARE(text, to_json_text(session_document(QStringLiteral("/l/a.m3u"), rows, header)));
    const UnpackedSession unpacked = unpack_session_payload(Json::parse(text));
    QVERIFY(unpacked.header == header);
    // Passing no header and leaving the argument out give the same text.
    QCOMPARE(session_text(QStringLiteral("/l/a.m3u"), rows, std::nullopt),
             session_text(QStringLiteral("/l/a.m3u"), rows));
    QVERIFY(session_text(QStringLiteral("/l/a.m3u"), rows).find("m3u_header") == std::string::npos);
    // A header member of another shape is no header; odd members inside it are passed over.
    QVERIFY(!unpack_session_payload(parse("{'channels': [], 'm3u_header': 'x'}")).header);
    const UnpackedSession odd = unpack_session_payload(
        parse("{'channels': [], 'm3u_header': {'attributes': {'a': 1, 'b': 'c'}, 'lines': [2, '#L']}}"));
    // 'a' is dropped because its value is a number, and so is the 2 among the lines; the text
    // members beside them are kept.
    QCOMPARE(compact(odd.header->to_json()),
             QStringLiteral("{\"attributes\":{\"b\":\"c\"},\"lines\":[\"#L\"]}"));
}

// Headers are merged one after another into the same optional, and the earlier ones have
// precedence.
void ExportsTest::header_merges() {
    OptionalHeader merged;
    // Nothing merged into nothing must stay without a header and not become an empty one.
    merge_header(merged, std::nullopt);
    QVERIFY(!merged);
    merge_header(merged, PlaylistHeader::from_json(parse(
                             "{'attributes': {'url-tvg': 'http://g/a.xml,http://g/b.xml', 'tvg-shift': '1'},"
                             " 'lines': ['#A', '#A']}")));
    // A list without a header, coming between two that have one, leaves the merged header as it
    // is.
    merge_header(merged, std::nullopt);
    // Guide links are joined: b is known already, the gap between the two commas is skipped, and c
    // is added. The first 'tvg-shift' stays, a new attribute is appended, and '#A' isn't added
    // again.
    merge_header(merged, PlaylistHeader::from_json(parse(
                             "{'attributes': {'url-tvg': 'http://g/b.xml,,http://g/c.xml', 'tvg-shift': '2',"
                             " 'x-tvg-url': 'http://g/d.xml'}, 'lines': ['#B', '#A']}")));
    // The first header's own two '#A' lines both remain, since repeats are left out only when they
    // come from a later header.
    QCOMPARE(compact(merged->to_json()),
             QStringLiteral(
                 "{\"attributes\":{\"url-tvg\":\"http://g/a.xml,http://g/b.xml,http://g/c.xml\","
                 "\"tvg-shift\":\"1\",\"x-tvg-url\":\"http://g/d.xml\"},\"lines\":[\"#A\",\"#A\",\"#B\"]}"));
}

// Row files and sessions are written from the records themselves; the text is the one JSON form,
// without check flags, byte for byte.
void ExportsTest::written_text_forms() {
    // The doubled backslashes reach the JSON parser as escapes, so the first name holds an
    // accented letter and a letter beyond U+FFFF.
    const ChannelList rows =
        records("[{'name': 'Caf\\u00e9 \\ud835\\udc00', 'url': 'http://h/a', '_checked': true, 'n': [1, {}]},"
                " {'_checked': false}, {'x': '\\n\\t/'}]");
    // Characters outside ASCII are written as lower-case escapes, the one beyond U+FFFF as a pair,
    // while the slash stays plain. The second row held a check flag and nothing else, so it is
    // written as {} and keeps its place in the list.
    const std::string expected = "[\n"
                                 "  {\n"
                                 "    \"name\": \"Caf\\u00e9 \\ud835\\udc00\",\n"
                                 "    \"url\": \"http://h/a\",\n"
                                 "    \"n\": [\n"
                                 "      1,\n"
                                 "      {}\n"
                                 "    ]\n"
                                 "  },\n"
                                 "  {},\n"
                                 "  {\n"
                                 "    \"x\": \"\\n\\t/\"\n"
                                 "  }\n"
                                 "]";
    QCOMPARE(QByteArray::fromStdString(row_file_text(rows)), QByteArray::fromStdString(expected));
    QCOMPARE(row_file_text({}), std::string("[]"));
    QVERIFY(rows[0]->checked()); // the workset keeps its flags
    // The empty list is tried as well, since a writer that works row by row has to treat it as a
    // case of its own.
    for (const ChannelList& list : {rows, ChannelList{}}) {
        QCOMPARE(
            QByteArray::fromStdString(session_text(QString::fromUtf8("/l/é.m3u"), list)),
            QByteArray::fromStdString(to_json_text(session_document(QString::fromUtf8("/l/é.m3u"), list))));
    }
    // Here the letters come out as themselves: the escapes belong to the file's text and not to
    // the document's values.
    QCOMPARE(
        compact(session_document(QString(), rows).at("channels")),
        QStringLiteral("[{\"name\":\"Café 𝐀\",\"url\":\"http://h/a\",\"n\":[1,{}]},{},{\"x\":\"\\n\\t/\"}]"));
}

void ExportsTest::report_blocks() {
    // With no rows the payload still has all its members, with zeros and empty blocks, so a reader
    // needn't ask whether they exist.
    const Json empty = build_source_quality_payload({});
    QCOMPARE(compact(empty),
             QStringLiteral("{\"row_count\":0,\"status_counts\":{},\"type_counts\":{},\"scheme_counts\":{},"
                            "\"extension_counts\":{},\"duplicate_url_count\":0,\"duplicate_name_count\":0,"
                            "\"invalid_url_rows\":0,\"no_domain_rows\":0,\"domain_report\":[]}"));
    // A, B and C have one link, written with other capitals and a blank at the end. G has a link
    // of its own scheme, and H has none.
    const ChannelList rows = records("["
                                     "{'name': 'A', 'url': 'http://h/a.ts', 'status': 'Dead'},"
                                     "{'name': 'B', 'url': 'HTTP://H/A.TS'},"
                                     "{'name': 'C', 'url': 'http://h/a.ts ', 'status': 'alive'},"
                                     "{'name': 'D', 'url': 'http://h/b.m3u8', 'group': ' '},"
                                     "{'name': 'E', 'url': 'http://h/c.M3U8', 'group': ''},"
                                     "{'name': 'F', 'url': 'http://h/d.mp4'},"
                                     "{'name': 'G', 'url': 'xtream://live/1'},"
                                     "{'name': 'H'}"
                                     "]");
    const Json quality = build_source_quality_payload(rows);
    // The six rows without a status count as Unverified and 'alive' counts as Working. This block
    // is ordered by text, not by count.
    QCOMPARE(compact(quality["status_counts"]),
             QStringLiteral("{\"Dead\":1,\"Unverified\":6,\"Working\":1}"));
    // A to F are http, B in spite of its capitals. H has no link and is counted under "none", so
    // the block adds up to all 8 rows.
    QCOMPARE(compact(quality["scheme_counts"]), QStringLiteral("{\"http\":6,\"xtream\":1,\"none\":1}"));
    // By count, then by text: two m3u8 and three ts come as ts, m3u8, mp4.
    QCOMPARE(compact(quality["extension_counts"]), QStringLiteral("{\"ts\":3,\"m3u8\":2,\"mp4\":1}"));
    // Counts links that repeat, not the surplus rows: three rows with one link give 1, not 2.
    QCOMPARE(quality["duplicate_url_count"].get<int>(), 1);
    QCOMPARE(quality["invalid_url_rows"].get<int>(), 1);
    // G and H. G's link is valid but its host is no domain, so just H is among the invalid ones
    // above.
    QCOMPARE(quality["no_domain_rows"].get<int>(), 2);
    // None of these rows is checked, yet all 8 are counted: the report describes the list it is
    // given, and choosing the rows is up to the caller.
    const Json checked = build_checked_report_payload(rows);
    // Missing and empty groups count as "Ungrouped"; a blank is a group of its own.
    QCOMPARE(compact(checked["group_counts"]), QStringLiteral("{\"Ungrouped\":7,\" \":1}"));

    ViewState view = view_of(rows);
    // Without a current row the block is an empty object, not null and not missing.
    view.current = nullptr;
    QCOMPARE(compact(build_focus_snapshot_payload(view)["current_row"]), QStringLiteral("{}"));
    // This points into rows, which outlives the view.
    view.current = rows[6].get();
    // Status and group are shown as stored, so a missing one is empty here and not "Unverified" or
    // "Ungrouped" as in the counts. The summary gives "live" as the host while the domain is
    // empty.
    QCOMPARE(compact(build_current_view_audit_payload(view)["focus_snapshot"]["current_row"]),
             QStringLiteral(
                 "{\"name\":\"G\",\"group\":\"\",\"status\":\"\",\"type\":\"Live\",\"domain\":\"\","
                 "\"url_summary\":{\"valid\":true,\"scheme\":\"xtream\",\"host\":\"live\",\"path\":\"/1\","
                 "\"extension\":\"\"}}"));
    // The ready report describes the whole workset, dead rows included.
    QCOMPARE(compact(build_ready_report_payload(view)["status_counts"]), compact(quality["status_counts"]));
}

void ExportsTest::plans() {
    // The second row is the first again but for capitals and a blank. X can't be played outside,
    // and B has no valid link and is the one row not checked.
    const ChannelList rows =
        records("["
                "{'name': 'A', 'url': 'http://h/a', 'status': 'Working', '_checked': true},"
                "{'name': 'a', 'url': 'HTTP://H/A ', 'status': 'alive', '_checked': true},"
                "{'name': 'X', 'url': 'xtream://live/1', 'status': 'Working', '_checked': true},"
                "{'name': 'B', 'url': 'nope', 'status': 'Bad URL'}"
                "]");
    // The lists of the view are the whole workset, so the plans below differ by their kind alone.
    const ViewState view = view_of(rows);
    // Xtream rows are never playable outside, so their package always stops before its dialog.
    QCOMPARE(plan_package(view, PackageKind::Xtream).refusal->text,
             QStringLiteral("No rows with valid external URLs are available for package export."));
    QCOMPARE(plan_package(view, PackageKind::Https).refusal->text,
             QStringLiteral("There are no https rows to package."));
    const PackagePlan checked = plan_package(view, PackageKind::Checked);
    QVERIFY(!checked.refusal);
    // Three rows are checked: X is left out because no player can open it and the second row as a
    // duplicate, which leaves 1.
    QCOMPARE(checked.count, 1); // what the playlist holds, and what it leaves out
    QCOMPARE(left_out_text(checked.left_out),
             QStringLiteral("1 rows whose link no player can open and 1 duplicate rows left out"));
    // The stem is chosen after planning, so files() takes it as an argument and puts it before
    // each suffix.
    const std::vector<PlannedFile> files = checked.files(QStringLiteral("s"));
    QCOMPARE(files.size(), std::size_t(2));
    QCOMPARE(files[0].name, QStringLiteral("s.m3u8"));
    QCOMPARE(QString::fromStdString(files[0].content().get<std::string>()).count(QStringLiteral("#EXTINF")),
             1); // de-duplicated
    // The document counts 2 checked rows where the playlist holds 1, so one number can't stand in
    // for the other.
    QCOMPARE(files[1].value["checked_count"].get<int>(), 2);
    // Three rows are working, but the duplicate and X drop out here too.
    QCOMPARE(build_ready_rows(rows).size(), std::size_t(1));

    // The one visible row has a bad link. Once it is set aside there is nothing left to package,
    // so the plan is refused.
    ViewState only_bad = view_of({rows[3]});
    QCOMPARE(plan_package(only_bad, PackageKind::QuarantineThen).refusal->title,
             QStringLiteral("No Visible Rows"));
    // The view is a temporary that is gone before files() is called, so the plan has to hold its
    // rows itself.
    const PackagePlan quarantine = plan_package(view_of({rows[0]}), PackageKind::QuarantineThen);
    const std::vector<PlannedFile> quarantine_files = quarantine.files(QStringLiteral("q"));
    // The quarantine file comes last, and it is written even if nothing was set aside; its content
    // is then an empty list.
    QCOMPARE(quarantine_files.back().name, QStringLiteral("q_quarantine_bad_url.json"));
    QCOMPARE(compact(quarantine_files.back().content()), QStringLiteral("[]"));
    QCOMPARE(quarantine_files[2].value["quarantined_bad_url_count"].get<int>(), 0);

    // A session is refused after the dialog, through a call of its own, where a package carries
    // its refusal in the plan.
    QCOMPARE(plan_session(view_of({}), SessionKind::All).refusal_after_dialog()->title,
             QStringLiteral("Nothing to Save"));
    // 'alive' counts as Working, and X is included: a session keeps rows that no outside player
    // can open, and duplicates too.
    QCOMPARE(plan_session(view, SessionKind::Working).rows.size(), std::size_t(3));
    QCOMPARE(plan_report(view, ReportKind::Xtream).title, QStringLiteral("XTREAM Report"));
    QCOMPARE(plan_report(view, ReportKind::Xtream).proposed, QStringLiteral("queldrax_xtream_report.json"));
    // Just B goes. X stays because its link is valid, even if it isn't playable outside.
    QCOMPARE(plan_bad_url_quarantine(view).rows.kept.size(), std::size_t(3));

    // Every package's playlist starts with the workset's header.
    ViewState with_header = view;
    with_header.header = PlaylistHeader::from_json(parse("{'attributes': {'url-tvg': 'http://g/a.xml'}}"));
    // Https and Xtream are not in this list because both are refused for these rows, as seen
    // above, and would have no playlist to look at.
    for (const PackageKind kind :
         {PackageKind::Checked, PackageKind::Http, PackageKind::CurrentView, PackageKind::CleanupSnapshot,
          PackageKind::QuarantineThen, PackageKind::Ready}) {
        const PackagePlan plan = plan_package(with_header, kind);
        QVERIFY(!plan.refusal);
        // The playlist is the first of the files, and the header has to be its very first line.
        QVERIFY(plan.files(QStringLiteral("p"))
                    .front()
                    .content()
                    .get<std::string>()
                    .starts_with("#EXTM3U url-tvg=\"http://g/a.xml\"\n"));
    }
}

// Where a link can be checked, a row needs a working status to be kept. Where it can't, the row is
// kept unless its status says that it is dead or bad.
void ExportsTest::ready_rows_keep_what_cannot_be_checked_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("ready"); // kept, and playable outside
    QTest::newRow("working http") << "http://h/a.ts"
                                  << "Working" << true << true;
    QTest::newRow("alive counts as working") << "http://h/a.ts"
                                             << "alive" << true << true;
    QTest::newRow("unverified http") << "http://h/a.ts"
                                     << "Unverified" << false << false;
    QTest::newRow("dead http") << "http://h/a.ts"
                               << "Dead" << false << false;
    QTest::newRow("udp never checked") << "udp://@239.0.0.1:1234"
                                       << "Unverified" << true << true;
    // A status text of no known meaning doesn't count against a link that can't be checked.
    QTest::newRow("rtp with another status text") << "rtp://239.0.0.2:5000"
                                                  << "queued" << true << true;
    // rtsp links are asked now: one never asked is kept as any Unverified row is not.
    QTest::newRow("rtsp, asked") << " RTSP://cam.example/live "
                                 << "Unverified" << false << false;
    // An empty status here means that the row has no status member at all.
    QTest::newRow("rtmp") << "rtmp://r/live"
                          << "" << true << true;
    QTest::newRow("mms") << "mms://m/s"
                         << "Unverified" << true << true;
    // A bad status outweighs the scheme: that the link can't be checked doesn't save the row.
    QTest::newRow("udp marked dead") << "udp://@239.0.0.1:1234"
                                     << "Dead" << false << false;
    QTest::newRow("udp marked bad") << "udp://@239.0.0.1:1234"
                                    << "Bad URL" << false << false;
    QTest::newRow("udp marked working") << "udp://@239.0.0.1:1234"
                                        << "Working" << true << true;
    // The one case where the two columns differ: the row is kept, but an outside player has no use
    // for it.
    QTest::newRow("xtream kept, never playable") << "xtream://live/1"
                                                 << "Unverified" << true << false;
    QTest::newRow("file is checked") << "file:///tmp/a.ts"
                                     << "Unverified" << false << false;
    // The scheme alone isn't enough. Without a host this is no valid link, so the exception for
    // links that can't be checked doesn't apply.
    QTest::newRow("rtmp without host is no link") << "rtmp:///live"
                                                  << "Unverified" << false << false;
    QTest::newRow("no link") << ""
                             << "Unverified" << false << false;
}

void ExportsTest::ready_rows_keep_what_cannot_be_checked() {
    QFETCH(QString, url);
    QFETCH(QString, status);
    QFETCH(bool, kept);
    QFETCH(bool, ready);
    Json row = Json::object();
    row["name"] = "A";
    row["url"] = to_std(url);
    // Leaves the member out for an empty status, which tests a row without a status and not one
    // with an empty text.
    if (!status.isEmpty())
        row["status"] = to_std(status);
    const ChannelList rows{std::make_shared<Channel>(row)};
    // kept_rows applies the status rule, and build_ready_rows also asks for a link that is
    // playable outside, so a ready row is a kept one too.
    QCOMPARE(kept_rows(rows).size(), std::size_t(kept ? 1 : 0));
    QCOMPARE(build_ready_rows(rows).size(), std::size_t(ready ? 1 : 0));
}

void ExportsTest::ready_line() {
    // A is working; B, C and D have links that can't be checked, with and without a status; E is
    // dead and drops out, which leaves 4.
    const ChannelList rows = records("["
                                     "{'name': 'A', 'url': 'http://h/a.ts', 'status': 'Working'},"
                                     "{'name': 'B', 'url': 'udp://@239.0.0.1:1', 'status': 'Unverified'},"
                                     "{'name': 'C', 'url': 'rtmp://r/c'},"
                                     "{'name': 'D', 'url': 'udp://@239.0.0.1:2'},"
                                     "{'name': 'E', 'url': 'http://h/e.ts', 'status': 'Dead'}"
                                     "]");
    const ChannelList ready = build_ready_rows(rows);
    QCOMPARE(ready.size(), std::size_t(4));
    // The two counts add up to the rows written, 1 + 3 = 4, and udp is named once though B and D
    // both have it.
    QCOMPARE(ready_export_line(ready, QStringLiteral("/t/r.m3u8")),
             QStringLiteral("Ready export wrote 4 rows to /t/r.m3u8: 1 working and 3 whose links cannot be "
                            "checked (udp, rtmp)."));
    // When all rows are working, the line has another wording and no word on links that can't be
    // checked.
    QCOMPARE(ready_export_line({rows[0]}, QStringLiteral("/t/r.m3u8")),
             QStringLiteral("Ready export wrote 1 cleaned working rows to /t/r.m3u8."));
}

void ExportsTest::translation_pieces() {
    // One row with a translated name, one whose saved name is blank, one with a translated group,
    // and one never translated.
    const ChannelList rows =
        records("["
                "{'name': 'News', 'original_name': ' Nachrichten ', 'translated_name': 'News', 'group': 'G'},"
                "{'name': 'N', 'original_name': '  ', 'translated_name': 'N', 'url': 'u'},"
                "{'name': 'M', 'group': 'Kids', 'original_group': 'Kinder', 'translated_group': 'Kids'},"
                "{'name': 'P'}"
                "]");
    QVERIFY(is_row_translated(*rows[0]));
    QVERIFY(!is_row_translated(*rows[1])); // a blank saved name does not count
    // A translated group is enough; the name of this row was never touched.
    QVERIFY(is_row_translated(*rows[2]));
    QCOMPARE(translated_rows(rows).size(), std::size_t(2));

    // Works on a copy, because the report below still needs the saved names in rows.
    Channel restored = *rows[0];
    restore_row_field(restored, "name");
    // The name comes back without its outer blanks, and both saved members are gone, so the row no
    // longer counts as translated.
    QCOMPARE(compact(restored.json()), QStringLiteral("{\"name\":\"Nachrichten\",\"group\":\"G\"}"));
    Channel blank = *rows[1];
    restore_row_field(blank, "name");
    // A blank saved name isn't put back, which would leave the row nameless. The name N stays, and
    // the saved members are removed all the same.
    QCOMPARE(compact(blank.json()), QStringLiteral("{\"name\":\"N\",\"url\":\"u\"}"));

    const Json report = build_translation_report_payload(rows, QStringLiteral("de"));
    QCOMPARE(report["translated_row_count"].get<int>(), 2);
    // The report shows the original name as stored, blanks included, where restoring trims it. A
    // missing link is given as an empty text.
    QCOMPARE(
        compact(report["name_changes"]),
        QStringLiteral(
            "[{\"current_name\":\"News\",\"original_name\":\" Nachrichten \",\"translated_name\":\"News\","
            "\"group\":\"G\",\"url\":\"\"}]"));
    QCOMPARE(report["translated_group_count"].get<int>(), 1);
    QVERIFY(!translation_report_refusal(report));
    // With no translated row the payload is still complete, and it is from this payload that
    // translation_report_refusal tells there is nothing to report.
    const Json none = build_translation_report_payload({rows[3]}, QStringLiteral("en"));
    QCOMPARE(
        compact(none),
        QStringLiteral("{\"target_language\":\"en\",\"translated_row_count\":0,\"translated_name_count\":0,"
                       "\"translated_group_count\":0,\"name_changes\":[],\"group_changes\":[]}"));
    QCOMPARE(translation_report_refusal(none)->title, QStringLiteral("No Translations"));
}

#endif

// As in the other tests, main() makes a QCoreApplication and no windows; the .moc include has to
// follow for the class declared above.
QTEST_GUILESS_MAIN(ExportsTest)
#include "tst_exports.moc"
