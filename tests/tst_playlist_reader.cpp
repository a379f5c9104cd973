/*
 * Checks how playlist text and JSON become channel records, and how those records are then
 * normalised and marked. The rows feed the same input through several routes (text in memory, a
 * file on disk, and the single pass that reads and prepares together) and require equal results.
 * Records are compared as compact JSON strings, so key order counts as much as the values.
 * Fixtures go into one temporary directory shared by the tests, written just before the load that
 * needs them. The later tests turn to input that must be refused: pipes, overlong lines, deep
 * nesting, and files that change during a read.
 */
#include "classification.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "test_records.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace queldrax;
using queldrax::testing::dump;

namespace {

std::string u8(const QString& text) {
    return to_std(text);
}

// The records as compact JSON, one per line: key order and values at a glance.
QString dump(const JsonList& records) {
    QStringList lines;
    for (const Json& record : records)
        lines << to_qstring(record.dump());
    return lines.join(QLatin1Char('\n'));
}

// Builds the expected string for a record with the seven reader keys. The keys are assigned in the
// order the readers emit them, and since results are compared as strings, moving a line here
// breaks the expectations. The two xtream keys are fixed to empty text, because M3U entries carry
// no value for them; a row that expects one writes its JSON out by hand.
QString reader_record(const char* name, const char* url, const char* group, const char* logo = "",
                      const char* status = "Unverified") {
    Json record = Json::object();
    record["name"] = name;
    record["url"] = url;
    record["group"] = group;
    record["status"] = status;
    record["logo"] = logo;
    record["xtream_type"] = "";
    record["xtream_id"] = "";
    return to_qstring(record.dump());
}

// A reader record with the keys of a JSON object appended, in order.
QString with_keys(const QString& record, const char* keys) {
    // Parsing and dumping again keeps the existing keys in place and puts new ones at the end,
    // which is where the readers put m3u_attributes and m3u_directives. A key already in the
    // record would be overwritten where it stands instead of being appended.
    Json out = Json::parse(u8(record));
    const Json added = Json::parse(keys);
    for (const auto& [key, value] : added.items())
        out[key] = value;
    return to_qstring(out.dump());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data first fills the
// table of rows for the slot it is named after. The temporary directory lives as long as the
// object, so files from one test stay visible to later ones; a name used twice is simply
// overwritten.
class PlaylistReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Creates or truncates a file in the shared directory and returns its full path. The local
    // QFile is closed, and so flushed, before the caller gets the path, which means a load can
    // follow at once.
    QString write(const QString& name, const QByteArray& bytes);

private Q_SLOTS:
    void m3u_text_data();
    void m3u_text();

    void headers_and_options_data();
    void headers_and_options();

    void split_extinf_data();
    void split_extinf();

    void comma_separated_attributes();
    void written_names_read_back_whole();

    void invalid_bytes_are_dropped();

    void large_file_matches_text_reader();

    void json_data_shapes_data();
    void json_data_shapes();

    void json_files();

    void suffix_decides_the_reader_data();
    void suffix_decides_the_reader();

    void unreadable_paths();

    void hostile_json_data();
    void hostile_json();
    void error_position_in_a_large_file();

    void only_regular_files_are_read();
    void overlong_line_is_refused();
    void file_changing_while_read_is_an_error_data();
    void file_changing_while_read_is_an_error();

    void normalisation();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

QString PlaylistReaderTest::write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure as well. qFatal ends the whole run, because a fixture that
    // is cut off would make later comparisons meaningless.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

// Rows of M3U text beside the dump the readers must give; an empty string means no records. Known
// attributes such as group-title and tvg-logo land in their own keys, and the rest go to
// m3u_attributes, a key that is left out altogether when there is nothing to hold.
void PlaylistReaderTest::m3u_text_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("records");
    QTest::newRow("attributes, header and key order")
        << QByteArray("#EXTM3U x-tvg-url=\"http://e/g.xml\"\n"
                      "#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"http://l/a.png\" group-title=\" News \",CNN \n"
                      " http://h/cnn.m3u8 \n")
        << with_keys(reader_record("CNN", "http://h/cnn.m3u8", " News ", "http://l/a.png"),
                     R"({"m3u_attributes": {"tvg-id": "a"}})");
    QTest::newRow("no header needed")
        << QByteArray("#EXTINF:-1,A\nhttp://h/a\n") << reader_record("A", "http://h/a", "Other");
    QTest::newRow("header alone") << QByteArray("#EXTM3U\n") << QString();
    // Text editors may put these three bytes first. Unless they are dropped, the line does not
    // begin with #EXTINF, and the entry would be lost along with its link.
    QTest::newRow("byte-order mark does not hide the first entry")
        << QByteArray("\xef\xbb\xbf#EXTINF:-1,A\nhttp://h/a\n") << reader_record("A", "http://h/a", "Other");
    QTest::newRow("comma inside a quoted attribute")
        << QByteArray("#EXTINF:-1 tvg-id=\"cnn,us\" group-title=\"News\",CNN\nhttp://h/c\n")
        << with_keys(reader_record("CNN", "http://h/c", "News"),
                     R"({"m3u_attributes": {"tvg-id": "cnn,us"}})");
    // Only the first comma separates here: the name is "News, Sports" with both words kept. No
    // group is given, so it is guessed from the name, and "Sports" wins over "News".
    QTest::newRow("name keeps its own commas") << QByteArray("#EXTINF:-1,News, Sports\nhttp://h/n\n")
                                               << reader_record("News, Sports", "http://h/n", "Sports");
    // The number is the position of the entry, so the first one becomes "Channel 1". The stray
    // quote row further down shows a second entry becoming "Channel 2".
    QTest::newRow("no comma gives a numbered name")
        << QByteArray("#EXTINF:-1\nhttp://h/1\n") << reader_record("Channel 1", "http://h/1", "Other");
    QTest::newRow("empty group-title is guessed")
        << QByteArray("#EXTINF:-1 group-title=\"\",ESPN 2\nhttp://h/e\n")
        << reader_record("ESPN 2", "http://h/e", "Sports");
    // The quotes must be double ones. Here group-title='Kids' is ignored, so the group is guessed
    // from "Film One" and comes out as Movies, the logo stays empty, and neither attribute shows
    // up in m3u_attributes.
    QTest::newRow("single-quoted attributes are not read")
        << QByteArray("#EXTINF:-1 group-title='Kids' tvg-logo='/a.png',Film One\nhttp://h/f\n")
        << reader_record("Film One", "http://h/f", "Movies");
    // The quote opened before Open never closes, so the comma looks quoted. Splitting at the last
    // comma still finds the name, and the value then runs to the end of the attribute part, giving
    // the group "Open".
    QTest::newRow("unclosed quote: the name after the last comma")
        << QByteArray("#EXTINF:-1 group-title=\"Open,Name\nhttp://h/o\n")
        << reader_record("Name", "http://h/o", "Open");
    // Between an entry line and its link, lines starting with # are collected in order with their
    // outer blanks trimmed. Blank lines and a repeated #EXTM3U are passed over. The line after the
    // link belongs to no entry, as none follows, and is dropped.
    QTest::newRow("option lines, blank lines and headers before the link")
        << QByteArray("#EXTINF:-1,A\n  #EXTVLCOPT:http-user-agent=x  \n\n#KODIPROP:inputstream=adaptive\n"
                      "#EXTM3U\n#EXT-X-SOMETHING\n http://h/a \n#EXTVLCOPT:after the link\n")
        << with_keys(reader_record("A", "http://h/a", "Other"),
                     R"({"m3u_directives": ["#EXTVLCOPT:http-user-agent=x", "#KODIPROP:inputstream=adaptive",
                                            "#EXT-X-SOMETHING"]})");
    // A new #EXTINF closes the entry that is still open. A is kept with an empty link and the
    // directive it had gathered, so a channel without a link stays visible instead of stealing the
    // link of B.
    QTest::newRow("an entry line before any link ends the entry")
        << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:x\n#EXTINF:-1,B\nhttp://h/b\n")
        << with_keys(reader_record("A", "", "Other"), R"({"m3u_directives": ["#EXTVLCOPT:x"]})") +
               QLatin1Char('\n') + reader_record("B", "http://h/b", "Other");
    // An entry line with nothing after it yields no record. The next three rows mark the border:
    // as soon as another line follows, even an empty one, the entry is kept with an empty link.
    QTest::newRow("entry line at the end is ignored") << QByteArray("#EXTINF:-1,A\n") << QString();
    // Both rules meet here: A is closed by the second entry line and kept, while B is the last
    // line of the text and is dropped. The text also lacks a final line end, so the last line has
    // to be recognised without one.
    QTest::newRow("entry line followed by an entry line at the end")
        << QByteArray("#EXTINF:-1,A\r\n#EXTINF:-1,B") << reader_record("A", "", "Other");
    QTest::newRow("text ends before the link")
        << QByteArray("#EXTINF:-1,A\n\n#EXTGRP:News\n")
        << with_keys(reader_record("A", "", "News"), R"({"m3u_directives": ["#EXTGRP:News"]})");
    QTest::newRow("empty link line") << QByteArray("#EXTINF:-1,A\n\n") << reader_record("A", "", "Other");
    // Trimming covers Unicode blanks too: a no-break space stands before the second #EXTINF and an
    // ideographic space after its name. The lower-case #extinf opens no entry, so the link below
    // it has nothing to attach to and is ignored.
    QTest::newRow("indented entries count, lower case does not")
        << QByteArray(
               "  #EXTINF:-1 tvg-id=\"a\",A\n\thttp://h/a\n\xc2\xa0#EXTINF:-1,B \xe3\x80\x80\nhttp://h/b\n"
               "#extinf:-1,C\nhttp://h/c\n")
        << with_keys(reader_record("A", "http://h/a", "Other"), R"({"m3u_attributes": {"tvg-id": "a"}})") +
               QLatin1Char('\n') + reader_record("B", "http://h/b", "Other");
    // The group is chosen in steps. A non-empty group-title wins (C stays News); otherwise the
    // last #EXTGRP counts (A gets Kids, not Old); if that is blank too, the name is used for a
    // guess (ESPN gives Sports). The lines are kept as directives whichever way the choice falls.
    QTest::newRow("group line when group-title is absent or empty")
        << QByteArray("#EXTINF:-1,A\n#EXTGRP:Old\n#EXTGRP:  Kids \nhttp://h/a\n"
                      "#EXTINF:-1 group-title=\"\",B\n#EXTGRP:Music\nhttp://h/b\n"
                      "#EXTINF:-1 group-title=\"News\",C\n#EXTGRP:Music\nhttp://h/c\n"
                      "#EXTINF:-1,ESPN\n#EXTGRP: \nhttp://h/d\n")
        << QStringList{with_keys(reader_record("A", "http://h/a", "Kids"),
                                 R"({"m3u_directives": ["#EXTGRP:Old", "#EXTGRP:  Kids"]})"),
                       with_keys(reader_record("B", "http://h/b", "Music"),
                                 R"({"m3u_directives": ["#EXTGRP:Music"]})"),
                       with_keys(reader_record("C", "http://h/c", "News"),
                                 R"({"m3u_directives": ["#EXTGRP:Music"]})"),
                       with_keys(reader_record("ESPN", "http://h/d", "Sports"),
                                 R"({"m3u_directives": ["#EXTGRP:"]})")}
               .join(QLatin1Char('\n'));
    // A value ends at the next double quote, so tvg-name is cut to "Say ". A key needs a blank
    // before it, which rules out x glued to "3", and a.b is refused for its dot. The first of two
    // equal keys wins: tvg-id stays "x,y" and "dup" is lost. An empty value, as in X_Custom-1, is
    // still recorded.
    QTest::newRow("attributes: quotes, commas, repeats and odd keys")
        << QByteArray("#EXTINF:-1 tvg-id=\"x,y\" tvg-name=\"Say \"Hi\"\" a.b=\"z\" =\"e\" tvg-chno=\"7\"\t"
                      "X_Custom-1=\"\" tvg-id=\"dup\" group-title=\"G\" tvg-logo=\"http://l/a.png\" "
                      "catchup=\"default\" catchup-days=\"3\"x=\"glued\",Name\nhttp://h/n\n")
        << with_keys(
               reader_record("Name", "http://h/n", "G", "http://l/a.png"),
               R"({"m3u_attributes": {"tvg-id": "x,y", "tvg-name": "Say ", "tvg-chno": "7", "X_Custom-1": "",
                                            "catchup": "default", "catchup-days": "3"}})");
    // Scanning has to step over a whole value before it looks for the next key. Otherwise b=
    // inside the text "a b=" would be taken for a key and the real key c would be misread.
    QTest::newRow("key inside a value is not a key")
        << QByteArray("#EXTINF:-1 tvg-name=\"a b=\" c=\"d\",N\nhttp://h/n\n")
        << with_keys(reader_record("N", "http://h/n", "Other"),
                     R"({"m3u_attributes": {"tvg-name": "a b=", "c": "d"}})");
    // Besides LF, CR and CR LF, lines end at vertical tab, form feed, the three separators 0x1C to
    // 0x1E, and the Unicode characters U+0085, U+2028 and U+2029. Each of the five entries uses a
    // different pair, so a separator that is missed merges two lines and alters a record.
    QTest::newRow("every line separator")
        << QByteArray(
               "#EXTINF:-1,A\r\nhttp://h/a\r#EXTINF:-1,B\x0bhttp://h/b\x0c#EXTINF:-1,C\xc2\x85http://h/c"
               "\xe2\x80\xa8#EXTINF:-1,D\xe2\x80\xa9http://h/d\x1c#EXTINF:-1,E\x1dhttp://h/e\x1e")
        << QStringList{reader_record("A", "http://h/a", "Other"), reader_record("B", "http://h/b", "Other"),
                       reader_record("C", "http://h/c", "Other"), reader_record("D", "http://h/d", "Other"),
                       reader_record("E", "http://h/e", "Other")}
               .join(QLatin1Char('\n'));
    // A logo loses the HTML-escaped quotes around it, and a bare file name such as a.png is
    // accepted. The text " Liv" is not taken as an image location and becomes empty, while its
    // channel is kept.
    QTest::newRow("logo sanitised")
        << QByteArray("#EXTINF:-1 tvg-logo=\"&quot;http://l/a.png&quot;\",A\nhttp://h/a\n#EXTINF:-1 "
                      "tvg-logo=\"a.png\",B\nhttp://h/b\n#EXTINF:-1 tvg-logo=\" Liv\",C\nhttp://h/c\n")
        << reader_record("A", "http://h/a", "Other", "http://l/a.png") + QLatin1Char('\n') +
               reader_record("B", "http://h/b", "Other", "a.png") + QLatin1Char('\n') +
               reader_record("C", "http://h/c", "Other");
}

// Runs one row along three routes: text in memory, the same bytes from a file, and the single pass
// that also prepares and marks.
void PlaylistReaderTest::m3u_text() {
    QFETCH(QByteArray, text);
    QFETCH(QString, records);
    // The length is passed explicitly, so the string takes the bytes as they are and does not
    // depend on a terminating zero.
    const std::string raw(text.constData(), static_cast<std::size_t>(text.size()));
    QCOMPARE(dump(parse_playlist_text(raw)), records);
    // The file reader gives the same records as the text reader.
    const QString path = write(QStringLiteral("case.m3u"), text);
    const LoadResult loaded = load_channels_from_path(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error.message));
    QCOMPARE(dump(loaded.records), records);
    // The single-pass load equals reading, then preparing and marking.
    const NormalizedChannels two_steps = prepare_and_mark_loaded_channels(loaded.records);
    // This result must match the two separate steps in both the records and the number flagged.
    // The file is the one written above, so any difference comes from the code and not from the
    // input.
    const NormalizedLoad one_pass = read_and_prepare_channels(path);
    QVERIFY(one_pass.error.ok());
    QCOMPARE(dump(one_pass.records), dump(two_steps.records));
    QCOMPARE(one_pass.flagged, two_steps.flagged);
}

// Adds a third column, the file header as JSON. "null" means that no #EXTM3U line was seen, which
// differs from a header that is present but empty, written as {"attributes":{},"lines":[]}.
void PlaylistReaderTest::headers_and_options_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("header");
    // The header is found although a byte-order mark, blank lines and an indent come before it,
    // and unlike an entry line it may hold unquoted values such as catchup-days=7. Guide addresses
    // under a repeated x-tvg-url are joined with commas in order. Comment lines go to the header,
    // #KODIPROP goes to the first entry, and a line without # is dropped.
    QTest::newRow("guide lists, catch-up defaults, app lines and properties before the first entry")
        << QByteArray("\xef\xbb\xbf\n  \n #EXTM3U x-tvg-url=\"http://g/a.xml.gz,http://g/b.xml\" "
                      "url-tvg=\"http://g/a.xml.gz\" catchup=append catchup-days=7\t"
                      "catchup-source=\"?utc={utc}&lutc={lutc}\" tvg-shift=-1 x-tvg-url=\"http://g/c.xml\" "
                      "refresh=\"3600\"\n#EXT-X-APP VLC\n#PLAYLIST:My list\n"
                      "#KODIPROP:inputstream=adaptive\n# comment\nnot a line of the header\n"
                      "#EXTINF:-1 tvg-id=\"a\",A\nhttp://h/a\n")
        << with_keys(
               reader_record("A", "http://h/a", "Other"),
               R"({"m3u_attributes": {"tvg-id": "a"}, "m3u_directives": ["#KODIPROP:inputstream=adaptive"]})")
        << QString::fromUtf8(
               R"({"attributes":{"x-tvg-url":"http://g/a.xml.gz,http://g/b.xml,http://g/c.xml","url-tvg":"http://g/a.xml.gz",)"
               R"("catchup":"append","catchup-days":"7","catchup-source":"?utc={utc}&lutc={lutc}","tvg-shift":"-1",)"
               R"("refresh":"3600"},"lines":["#EXT-X-APP VLC","#PLAYLIST:My list","# comment"]})");
    // Properties written between two entries belong to the entry that follows, so both #KODIPROP
    // lines go to B, ahead of the option found after its #EXTINF. #EXT-X-OTHER in the same gap is
    // no property and is dropped. So is the option after the last link.
    QTest::newRow("properties before the entry line come first")
        << QByteArray("#EXTM3U\n#EXTINF:-1,A\nhttp://h/a\n"
                      "#KODIPROP:inputstream.adaptive.license_type=clearkey\n#EXT-X-OTHER\n"
                      "#KODIPROP:inputstream.adaptive.license_key=k\n\n#EXTINF:-1,B\n"
                      "#EXTVLCOPT:http-user-agent=UA\nhttp://h/b\n#EXTVLCOPT:after the last link\n")
        << reader_record("A", "http://h/a", "Other") + QLatin1Char('\n') +
               with_keys(reader_record("B", "http://h/b", "Other"),
                         R"({"m3u_directives": ["#KODIPROP:inputstream.adaptive.license_type=clearkey",
                            "#KODIPROP:inputstream.adaptive.license_key=k", "#EXTVLCOPT:http-user-agent=UA"]})")
        << QStringLiteral(R"({"attributes":{},"lines":[]})");
    // Without #EXTM3U there is nowhere to keep "# made by hand". A group line waits for the next
    // entry instead: A receives Kids and then Music, and the later one sets its group. The second
    // Kids, written after the link of A, applies to B.
    QTest::newRow("no header: comment lines stay unread, a group line before the entry counts")
        << QByteArray("# made by hand\n#EXTGRP:Kids\n#EXTINF:-1,A\n#EXTGRP:Music\nhttp://h/a\n"
                      "#EXTGRP:Kids\n#EXTINF:-1,B\nhttp://h/b\n")
        << with_keys(reader_record("A", "http://h/a", "Music"),
                     R"({"m3u_directives": ["#EXTGRP:Kids", "#EXTGRP:Music"]})") +
               QLatin1Char('\n') +
               with_keys(reader_record("B", "http://h/b", "Kids"), R"({"m3u_directives": ["#EXTGRP:Kids"]})")
        << QStringLiteral("null");
    // Further headers are merged into the first. A guide address already listed is not repeated
    // (a.xml appears once, b.xml is added), an ordinary key keeps its first value (tvg-shift stays
    // "1"), and a new key is added (catchup). Comment lines are joined likewise, without the
    // duplicate.
    QTest::newRow("files joined together add to the first header")
        << QByteArray(
               "#EXTM3U x-tvg-url=\"http://g/a.xml\" tvg-shift=\"1\"\n#EXT-X-APP one\n"
               "#EXTINF:-1,A\nhttp://h/a\n"
               "#EXTM3U x-tvg-url=\"http://g/a.xml,http://g/b.xml\" tvg-shift=\"2\" catchup=\"default\"\n"
               "#EXT-X-APP one\n#EXT-X-APP two\n#EXTINF:-1,B\nhttp://h/b\n")
        << reader_record("A", "http://h/a", "Other") + QLatin1Char('\n') +
               reader_record("B", "http://h/b", "Other")
        << QStringLiteral(R"({"attributes":{"x-tvg-url":"http://g/a.xml,http://g/b.xml","tvg-shift":"1",)"
                          R"("catchup":"default"},"lines":["#EXT-X-APP one","#EXT-X-APP two"]})");
    // The first entry has five double quotes, so its final comma seems to lie inside a value, and
    // the split falls back to the last comma. In the second entry the quotes are balanced and the
    // comma in "A, B" is truly quoted: there is no name, and the entry is numbered by its
    // position, 2.
    QTest::newRow("a stray quote keeps the name")
        << QByteArray(
               "#EXTINF:-1 tvg-id=\"bj\" zz-definition=HD\" catchup=\"default\",\xe5\x8c\x97\xe4\xba\xac"
               "\xe5\xbd\xb1\xe8\xa7\x86\nhttp://h/bj\n"
               "#EXTINF:-1 tvg-name=\"A, B\" group-title=\"News\"\nhttp://h/n\n")
        << with_keys(
               reader_record("\xe5\x8c\x97\xe4\xba\xac\xe5\xbd\xb1\xe8\xa7\x86", "http://h/bj", "Other"),
               R"({"m3u_attributes": {"tvg-id": "bj", "catchup": "default"}})") +
               QLatin1Char('\n') +
               with_keys(reader_record("Channel 2", "http://h/n", "News"),
                         R"({"m3u_attributes": {"tvg-name": "A, B"}})")
        << QStringLiteral("null");
    // Decoding a full link could change its meaning: %26 and %23 in the query would turn into &
    // and #, splitting a parameter or starting a fragment. The link is therefore left as written,
    // while an encoded path such as %2Fimg%2Fa.png is decoded to /img/a.png.
    QTest::newRow("logos: a link as written, a path decoded")
        << QByteArray(
               "#EXTINF:-1 tvg-logo=\"https://l/Canal%20(HD)%28b%29%C3%B3.png?a=1%26b=2%23c\",A\nhttp://h/a\n"
               "#EXTINF:-1 tvg-logo=\"%2Fimg%2Fa.png\",B\nhttp://h/b\n")
        << reader_record("A", "http://h/a", "Other",
                         "https://l/Canal%20(HD)%28b%29%C3%B3.png?a=1%26b=2%23c") +
               QLatin1Char('\n') + reader_record("B", "http://h/b", "Other", "/img/a.png")
        << QStringLiteral("null");
}

void PlaylistReaderTest::headers_and_options() {
    QFETCH(QByteArray, text);
    QFETCH(QString, records);
    QFETCH(QString, header);
    // Turns an absent header into the word null, so that both cases fit the string column of the
    // table.
    const auto header_text = [](const OptionalHeader& read) {
        return read ? to_qstring(read->to_json().dump()) : QStringLiteral("null");
    };
    // The text reader hands the header back through an optional pointer argument, which the other
    // tests leave out. The two file routes carry it as a member of their result, and all three
    // must agree.
    OptionalHeader read;
    const std::string raw(text.constData(), static_cast<std::size_t>(text.size()));
    QCOMPARE(dump(parse_playlist_text(raw, &read)), records);
    QCOMPARE(header_text(read), header);
    const QString path = write(QStringLiteral("header.m3u"), text);
    const LoadResult loaded = load_channels_from_path(path);
    QCOMPARE(dump(loaded.records), records);
    QCOMPARE(header_text(loaded.header), header);
    QCOMPARE(header_text(read_and_prepare_channels(path).header), header);
}

// Rows for the function that cuts an entry line into its attribute part and its name. Both halves
// come back trimmed, and the name is empty when no comma separates one.
void PlaylistReaderTest::split_extinf_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral(" #EXTINF:-1 a=\"b\", Name ")
                           << QStringLiteral("#EXTINF:-1 a=\"b\"") << QStringLiteral("Name");
    QTest::newRow("first comma outside quotes")
        << QStringLiteral("#EXTINF:-1 t=\"x,y\",A, B, C") << QStringLiteral("#EXTINF:-1 t=\"x,y\"")
        << QStringLiteral("A, B, C");
    // The separating comma comes before the first quote, so whatever follows is name and its
    // quotes play no part. Counting quotes over the whole line would be wrong here.
    QTest::newRow("quote inside the name")
        << QStringLiteral("#EXTINF:-1,The \"Late\", Show") << QStringLiteral("#EXTINF:-1")
        << QStringLiteral("The \"Late\", Show");
    QTest::newRow("no comma") << QStringLiteral("#EXTINF:-1 a=\"1\"") << QStringLiteral("#EXTINF:-1 a=\"1\"")
                              << QString();
    QTest::newRow("comma only inside quotes")
        << QStringLiteral("#EXTINF:-1 a=\"1,2\"") << QStringLiteral("#EXTINF:-1 a=\"1,2\"") << QString();
    // Two quotes around x, one after HD and two around d make five. From the third on, inside and
    // outside are swapped, and no comma is left outside. The last comma is then the best place to
    // split.
    QTest::newRow("a stray quote hides every comma: the last one splits")
        << QStringLiteral("#EXTINF:-1 a=\"x\" b=HD\" c=\"d\", Name")
        << QStringLiteral("#EXTINF:-1 a=\"x\" b=HD\" c=\"d\"") << QStringLiteral("Name");
    QTest::newRow("empty") << QStringLiteral("   ") << QString() << QString();
    // A comma followed by another key="value" is a separator between attributes, not the start of
    // the name. Stopping at the first unquoted comma would make group-title="数字" part of the
    // channel name.
    QTest::newRow("attributes go on after a comma")
        << QString::fromUtf8(
               "#EXTINF:-1 tvg-name=\"重温经典\",group-title=\"数字\" zz-definition=\"HD\",重温经典")
        << QString::fromUtf8("#EXTINF:-1 tvg-name=\"重温经典\",group-title=\"数字\" zz-definition=\"HD\"")
        << QString::fromUtf8("重温经典");
    QTest::newRow("a blank before the next key")
        << QStringLiteral("#EXTINF:-1 a=\"1\", b=\"2\",Name") << QStringLiteral("#EXTINF:-1 a=\"1\", b=\"2\"")
        << QStringLiteral("Name");
    QTest::newRow("a name with commas after attributes")
        << QStringLiteral("#EXTINF:-1 tvg-id=\"a\",Thirteen, The Channel")
        << QStringLiteral("#EXTINF:-1 tvg-id=\"a\"") << QStringLiteral("Thirteen, The Channel");
    QTest::newRow("a comma inside a value")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"A, B\",Name")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"A, B\"") << QStringLiteral("Name");
    // The counterpart of the two rows on attributes after a comma: what follows this comma is
    // "Say", not a key with its value, so the name starts here even though x="y" appears later in
    // it.
    QTest::newRow("a name that holds key=\"value\"")
        << QStringLiteral("#EXTINF:-1,Say x=\"y\" loudly") << QStringLiteral("#EXTINF:-1")
        << QStringLiteral("Say x=\"y\" loudly");
}

void PlaylistReaderTest::split_extinf() {
    QFETCH(QString, line);
    const auto [attributes, name] = split_extinf_line(u8(line));
    // QTEST fetches the named column itself and compares against it, so the two expected values
    // need no QFETCH.
    QTEST(to_qstring(attributes), "attributes");
    QTEST(to_qstring(name), "name");
}

// Takes the comma-separated form through the whole reader. Splitting the line correctly is not
// enough: the attribute scan must also accept a comma before a key, or group-title and tvg-id
// would be missing.
void PlaylistReaderTest::comma_separated_attributes() {
    const QByteArray text =
        QString::fromUtf8("#EXTM3U\n#EXTINF:-1 tvg-name=\"重温经典\",group-title=\"数字\" "
                          "zz-definition=\"HD\",tvg-id=\"cq.cn\",重温经典\nhttp://h/1\n")
            .toUtf8();
    const JsonList records =
        parse_playlist_text(std::string(text.constData(), static_cast<std::size_t>(text.size())));
    // Checked first, since QCOMPARE leaves the test when it fails and the lines below index the
    // first record.
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(to_qstring(records[0]["name"].get<std::string>()), QString::fromUtf8("重温经典"));
    QCOMPARE(to_qstring(records[0]["group"].get<std::string>()), QString::fromUtf8("数字"));
    const Json& attributes = records[0]["m3u_attributes"];
    QCOMPARE(to_qstring(attributes["zz-definition"].get<std::string>()), QStringLiteral("HD"));
    QCOMPARE(to_qstring(attributes["tvg-id"].get<std::string>()), QStringLiteral("cq.cn"));
    QCOMPARE(to_qstring(attributes["tvg-name"].get<std::string>()), QString::fromUtf8("重温经典"));
}

// Names in Cyrillic, Arabic and Chinese, one with an emoji outside the basic plane, must come
// through without loss. The first line also has backslash-escaped quotes and a comma in its group.
// With four quotes in total, the comma after the value is outside again and starts the name.
void PlaylistReaderTest::written_names_read_back_whole() {
    const QByteArray text =
        QStringLiteral("#EXTINF:-1 group-title=\"A, \\\"B\\\"\",Новости, Погода\nhttp://h/1\n"
                       "#EXTINF:-1,الجزيرة\nhttp://h/2\n#EXTINF:-1,中央电视台 🎬\nhttp://h/3\n")
            .toUtf8();
    const JsonList records =
        parse_playlist_text(std::string(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(records.size(), std::size_t(3));
    QCOMPARE(to_qstring(records[0]["name"].get<std::string>()), QStringLiteral("Новости, Погода"));
    QCOMPARE(to_qstring(records[1]["name"].get<std::string>()), QStringLiteral("الجزيرة"));
    QCOMPARE(to_qstring(records[2]["name"].get<std::string>()), QStringLiteral("中央电视台 🎬"));
}

void PlaylistReaderTest::invalid_bytes_are_dropped() {
    // In a single-byte encoding these letters are lone bytes that are not valid UTF-8. They are
    // removed one by one and their neighbours stay, so the group reads "Franais". The literals are
    // broken after \xe7 and \xe9 because a hex escape would otherwise swallow the letters a, b, e
    // and c that follow.
    const QString path = write(QStringLiteral("cp1252.m3u"), QByteArray("#EXTINF:-1 group-title=\"Fran\xe7"
                                                                        "ais\",T\xe9l\xe9 Qu\xe9"
                                                                        "bec\r\n"
                                                                        "http://h/t\xff\r\n"));
    const LoadResult loaded = load_channels_from_path(path);
    QVERIFY(loaded.ok());
    QCOMPARE(dump(loaded.records), reader_record("Tl Qubec", "http://h/t", "Franais"));
}

// Reads cross buffer boundaries: the same records as reading the whole text at once.
void PlaylistReaderTest::large_file_matches_text_reader() {
    QByteArray text("#EXTM3U\r\n");
    // A CR LF pair split across the first read: the link must not become an empty line.
    const int first_read = 4 << 20;
    const QByteArray entry("#EXTINF:-1 group-title=\"Boundary\",Boundary");
    // The filler is one long comment line. Its length leaves room for the entry (42 bytes) plus
    // three: the CR LF ending the filler and the CR after the entry. After the first append the
    // text holds 10 bytes, so 4194304 - 10 - 42 - 3 = 4194249 bytes are filled in.
    text.append('#').append(QByteArray(first_read - text.size() - entry.size() - 3, 'x')).append("\r\n");
    text.append(entry).append("\r\nhttp://h/boundary\r\n");
    // Proves the arithmetic above: the CR sits at offset 4194303, the last byte of the first
    // block, and its LF opens the second.
    QCOMPARE(text.indexOf("Boundary\r\n") + 8, first_read - 1);
    static const char* separators[] = {"\n", "\r\n", "\r", "\xc2\x85", "\xe2\x80\xa8", "\n\n"};
    // The fixed seed makes each run build the same file, so a failure can be repeated. The bound
    // used below must stay equal to the number of separators in the array.
    QRandomGenerator random(7);
    // Entries vary in length and contain multi-byte letters and separators, so later block borders
    // fall at arbitrary places, possibly in the middle of a character. The total passes 10 MiB,
    // more than two blocks of the size above.
    for (int i = 0; text.size() < (10 << 20); ++i) {
        const char* sep = separators[random.bounded(6)];
        text.append("#EXTINF:-1 tvg-id=\"id,")
            .append(QByteArray::number(i))
            .append("\",Канал ")
            .append(QByteArray::number(i))
            .append(sep)
            .append("http://h/")
            .append(QByteArray::number(i))
            .append(sep);
    }
    const JsonList from_text =
        parse_playlist_text(std::string(text.constData(), static_cast<std::size_t>(text.size())));
    const LoadResult from_file = load_channels_from_path(write(QStringLiteral("large.m3u8"), text));
    QVERIFY(from_file.ok());
    // The sizes are compared first because that failure shows two numbers, while the comparison of
    // the full lists can only say that they differ.
    QCOMPARE(from_file.records.size(), from_text.size());
    QVERIFY(from_file.records == from_text);
    QCOMPARE(from_file.records.front()["url"].get<std::string>(), std::string("http://h/boundary"));
}

// Rows for JSON that is already parsed. A list is taken from the top-level array or from a member
// of an object, and its elements are reduced to the reader keys.
void PlaylistReaderTest::json_data_shapes_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("records");
    // Unknown keys such as extra are dropped and the rest put into the usual order, whatever order
    // the input had. The number 12 becomes the text "12". Blanks around the values stay, as
    // trimming belongs to the normalisation step.
    QTest::newRow("array, reader keys only, values untrimmed")
        << QString::fromUtf8(
               R"([{"extra": 1, "url": " http://h/a ", "name": " A ", "group": "G", "status": "HLS",
                              "logo": "http://l/a.png", "xtream_type": "live", "xtream_id": 12}])")
        << QString::fromUtf8(
               R"({"name":" A ","url":" http://h/a ","group":"G","status":"HLS","logo":"http://l/a.png","xtream_type":"live","xtream_id":"12"})");
    // Attributes come out before directives even when the input has them the other way round. They
    // are carried over whole or not at all: attributes must be an object of strings and directives
    // an array of strings, so the number 7 or a null among them discards that key. Empty
    // containers pass.
    QTest::newRow("carried M3U keys after the reader keys, in their order")
        << QString::fromUtf8(
               R"([{"m3u_directives": ["#EXTVLCOPT:a", "#KODIPROP:b"], "url": "u", "name": "A",
                    "m3u_attributes": {"tvg-id": "a.uk", "tvg-chno": "7"}},
                   {"url": "v", "name": "B", "m3u_attributes": {"tvg-chno": 7}, "m3u_directives": "#EXTVLCOPT:a"},
                   {"url": "w", "name": "C", "m3u_attributes": ["tvg-id"], "m3u_directives": ["#X", null]},
                   {"url": "x", "name": "D", "m3u_attributes": {}, "m3u_directives": []}])")
        << QStringList{with_keys(reader_record("A", "u", "Other"),
                                 R"({"m3u_attributes": {"tvg-id": "a.uk", "tvg-chno": "7"},
                                     "m3u_directives": ["#EXTVLCOPT:a", "#KODIPROP:b"]})"),
                       reader_record("B", "v", "Other"), reader_record("C", "w", "Other"),
                       with_keys(reader_record("D", "x", "Other"),
                                 R"({"m3u_attributes": {}, "m3u_directives": []})")}
               .join(QLatin1Char('\n'));
    QTest::newRow("fallback keys")
        << QString::fromUtf8(
               R"([{"title": "CNN", "stream_url": "http://h/c", "group-title": "N", "tvg-logo": "/a.png"}])")
        << reader_record("CNN", "http://h/c", "N", "/a.png");
    // A fallback key is used when the main key is absent, not when it is empty. So name null gives
    // an empty name although title holds "T", the empty group is not guessed, and a null status
    // does not turn into "Unverified".
    QTest::newRow("present key wins even when empty or null")
        << QString::fromUtf8(
               R"([{"name": null, "title": "T", "url": "http://h/a", "group": "", "status": null}])")
        << reader_record("", "http://h/a", "", "", "");
    // The count covers elements that yield no record. The number 1 and the element with an empty
    // link take positions 1 and 2, so the only record is called "Channel 3".
    QTest::newRow("missing name uses the position among all elements")
        << QString::fromUtf8(R"([1, {"url": ""}, {"url": "http://h/3"}])")
        << reader_record("Channel 3", "http://h/3", "Other");
    QTest::newRow("missing group is guessed")
        << QString::fromUtf8(R"([{"name": "ESPN", "url": "u"}])") << reader_record("ESPN", "u", "Sports");
    QTest::newRow("no link gives no record")
        << QString::fromUtf8(R"([{"name": "A"}, {"name": "B", "url": ""}, {"name": "C", "url": null}])")
        << QString();
    // The link test looks for empty text without trimming, so two blanks pass here. They are
    // reduced to an empty link later, as the normalisation test shows with its last input.
    QTest::newRow("spaces are a link here")
        << QString::fromUtf8(R"([{"name": "A", "url": "  "}])") << reader_record("A", "  ", "Other");
    QTest::newRow("channels member")
        << QString::fromUtf8(
               R"({"channels": [{"name": "A", "url": "u"}], "items": [{"name": "B", "url": "v"}]})")
        << reader_record("A", "u", "Other");
    // The type decides, not the presence: an object under channels is passed over and items is
    // read. An empty array is still an array, so in the next row channels wins and the result has
    // no records.
    QTest::newRow("items when channels is not an array")
        << QString::fromUtf8(R"({"channels": {"name": "A"}, "items": [{"name": "B", "url": "v"}]})")
        << reader_record("B", "v", "Other");
    QTest::newRow("empty channels wins over items")
        << QString::fromUtf8(R"({"channels": [], "items": [{"name": "B", "url": "v"}]})") << QString();
    // One channel on its own is not a list. An object without a usable channels or items array
    // gives no records and no error, as do the scalar and null below.
    QTest::newRow("bare object") << QString::fromUtf8(R"({"name": "A", "url": "u"})") << QString();
    QTest::newRow("scalar") << QStringLiteral("\"http://h/a\"") << QString();
    QTest::newRow("null") << QStringLiteral("null") << QString();
}

void PlaylistReaderTest::json_data_shapes() {
    QFETCH(QString, json);
    QFETCH(QString, records);
    QCOMPARE(dump(parse_json_data(Json::parse(u8(json)))), records);
}

void PlaylistReaderTest::json_files() {
    // Two things at once: the suffix is matched without regard to case, and a lone byte that is
    // not UTF-8 is dropped from JSON too, leaving "Caf".
    const LoadResult good = load_channels_from_path(
        write(QStringLiteral("list.JSON"), QByteArray("[{\"name\": \"Caf\xe9\", \"url\": \"http://h/a\"}]")));
    QVERIFY2(good.ok(), qPrintable(good.error.message));
    QCOMPARE(dump(good.records), reader_record("Caf", "http://h/a", "Other"));

    // Unlike the M3U reader, which skips a byte-order mark, the JSON reader refuses it and says so
    // in the message.
    const LoadResult bom = load_channels_from_path(
        write(QStringLiteral("bom.json"), QByteArray("\xef\xbb\xbf[{\"name\": \"A\", \"url\": \"u\"}]")));
    QVERIFY(!bom.ok());
    QVERIFY(bom.error.message.contains(QStringLiteral("byte-order mark")));
    QVERIFY(bom.records.empty());

    const LoadResult broken = load_channels_from_path(
        write(QStringLiteral("broken.json"), QByteArray("[\n  {\"name\": \"A\",\n   \"url\": }\n]")));
    QVERIFY(!broken.ok());
    // The fault is the closing brace where a value should be. On the third line there are three
    // blanks, "url" in columns 4 to 8, the colon in 9 and a blank in 10, so the brace is in column
    // 11.
    QVERIFY2(broken.error.message.contains(QStringLiteral("line 3, column 11")),
             qPrintable(broken.error.message));
    QVERIFY(broken.error.message.contains(QStringLiteral("broken.json")));

    // Rows of an array are taken as they are read: a fault after them still leaves no records.
    const LoadResult late = load_channels_from_path(write(
        QStringLiteral("late.json"),
        QByteArray(
            "[{\"name\": \"A\", \"url\": \"http://h/a\"}, {\"name\": \"B\", \"url\": \"http://h/b\"}] x")));
    QVERIFY(!late.ok());
    QVERIFY2(late.error.message.contains(QStringLiteral("unexpected text after the value")),
             qPrintable(late.error.message));
    QVERIFY(late.records.empty());
    // The same rows in an array and in an object's list make the same records.
    const QByteArray rows =
        "[{\"name\": \"A\", \"url\": \"http://h/a\"}, 7, {\"url\": \"http://h/b\", \"tvg-logo\": \"l.png\"}]";
    const LoadResult bare = load_channels_from_path(write(QStringLiteral("bare.json"), rows));
    const LoadResult wrapped =
        load_channels_from_path(write(QStringLiteral("wrapped.json"), "{\"channels\": " + rows + "}"));
    QVERIFY(bare.ok() && wrapped.ok());
    // Two records from three elements, since the 7 is passed over. The last has no name, so the
    // comparison of the dumps also shows that both forms count positions alike.
    QCOMPARE(bare.records.size(), std::size_t(2));
    QCOMPARE(dump(bare.records), dump(wrapped.records));
}

// A suffix is what follows the last dot, provided something other than dots stands before it.
// Names like .json and ..json therefore have none and are read as M3U text.
void PlaylistReaderTest::suffix_decides_the_reader_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("json");
    QTest::newRow("json") << QStringLiteral("a.json") << true;
    QTest::newRow("upper case") << QStringLiteral("a.Json") << true;
    QTest::newRow("double suffix") << QStringLiteral("a.m3u.json") << true;
    QTest::newRow("name is only the suffix") << QStringLiteral(".json") << false;
    QTest::newRow("leading dots") << QStringLiteral("..json") << false;
    QTest::newRow("m3u8") << QStringLiteral("a.m3u8") << false;
    QTest::newRow("other") << QStringLiteral("a.txt") << false;
    QTest::newRow("none") << QStringLiteral("playlist") << false;
}

void PlaylistReaderTest::suffix_decides_the_reader() {
    QFETCH(QString, name);
    QFETCH(bool, json);
    // Text that is both a JSON array and an M3U entry: which reader ran shows in the name.
    const QByteArray text("[{\"name\": \"J\", \"url\": \"u\"}]\n#EXTINF:-1,M\nhttp://h/m\n");
    // path_suffix returns lower case, which is why a.Json matches here as well.
    QCOMPARE(path_suffix(dir.filePath(name)) == QStringLiteral(".json"), json);
    // For JSON the text is cut after its first line, because anything behind the array would be an
    // error. The M3U reader gets it whole and passes over the first line, which belongs to no
    // entry.
    const LoadResult loaded =
        load_channels_from_path(write(name, json ? text.left(text.indexOf('\n')) : text));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error.message));
    QCOMPARE(loaded.records.size(), std::size_t(1));
    QCOMPARE(loaded.records[0]["name"].get<std::string>(), std::string(json ? "J" : "M"));
}

void PlaylistReaderTest::unreadable_paths() {
    const LoadResult missing = load_channels_from_path(dir.filePath(QStringLiteral("missing.m3u")));
    QVERIFY(!missing.ok());
    QVERIFY(missing.error.message.contains(QStringLiteral("does not exist")));
    // The single-pass load must report the same error as the plain one, so callers can treat both
    // alike.
    QCOMPARE(read_and_prepare_channels(dir.filePath(QStringLiteral("missing.m3u"))).error, missing.error);
    const LoadResult missing_json = load_channels_from_path(dir.filePath(QStringLiteral("missing.json")));
    QVERIFY(missing_json.error.message.contains(QStringLiteral("does not exist")));

    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.m3u")));
    const LoadResult folder = load_channels_from_path(dir.filePath(QStringLiteral("folder.m3u")));
    QVERIFY(folder.error.message.contains(QStringLiteral("folder")));

    // Root may read a file whatever its mode, so the check below could not fail as intended.
    // Skipping comes last in the test so that the checks above still run for root.
    if (geteuid() == 0)
        QSKIP("file permissions do not apply to root");
    const QString locked = write(QStringLiteral("locked.m3u"), QByteArray("#EXTINF:-1,A\nu\n"));
    // Removes the read permission once the content is in place. The mode leaves write access for
    // the owner alone, so opening for reading fails.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const LoadResult denied = load_channels_from_path(locked);
    QVERIFY(denied.error.message.contains(QStringLiteral("permission denied")));
}

// Rows of JSON meant to strain the parser. The error column holds a part of the expected message,
// with the position where that matters.
void PlaylistReaderTest::hostile_json_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: the file loads
    // The largest double is about 1.8e308, so 1e999 has no finite value. The file is refused even
    // though n is a key the reader does not use.
    QTest::newRow("number beyond the double range")
        << QByteArray(R"([{"url":"http://h/a","n":1e999}])") << QStringLiteral("number overflow");
    QTest::newRow("nested 50,000 levels deep")
        << QByteArray(50000, '[') + QByteArray(50000, ']') << QStringLiteral("nested deeper than 512 levels");
    // Pins the limit from both sides: 512 open brackets load, and the next one is reported at its
    // own column, 513. The file with 512 levels has no channel objects and simply gives no
    // records.
    QTest::newRow("513 levels") << QByteArray(513, '[') + QByteArray(513, ']')
                                << QStringLiteral("line 1, column 513: values nested deeper");
    QTest::newRow("512 levels load") << QByteArray(512, '[') + QByteArray(512, ']') << QString();
    // The 5000 brackets are text and must not count as levels. The escaped quote after them does
    // not end the text either; the quote that follows it does.
    QTest::newRow("brackets inside text do not nest")
        << QByteArray(R"([{"url":"http://h/a","x":")") + QByteArray(5000, '[') + QByteArray(R"(\""}])")
        << QString();
    // The two backslashes are one escaped backslash, so the next quote ends the text and the
    // brackets behind it count. Six characters come first and the outer array is level 1, so the
    // 512th inner bracket is level 513, in column 6 + 512 = 518. Taking that quote as escaped
    // would hide the nesting.
    QTest::newRow("an escaped backslash ends the text before deep nesting")
        << QByteArray(R"(["\\",)") + QByteArray(512, '[') + QByteArray(512, ']') + QByteArray("]")
        << QStringLiteral("line 1, column 518: values nested deeper");
    // The document fills 22 columns and the NUL is in column 23. A reader that treats NUL as the
    // end of the text would accept the file and miss what follows.
    QTest::newRow("NUL after a valid document")
        << QByteArray(R"([{"url":"http://h/a"}])") + QByteArray(1, '\0') + QByteArray("garbage")
        << QStringLiteral("line 1, column 23: a NUL byte");
    QTest::newRow("NUL inside text") << QByteArray(R"([{"url":"http://h/)") + QByteArray(1, '\0') +
                                            QByteArray(R"("}])")
                                     << QStringLiteral("a NUL byte");
}

void PlaylistReaderTest::hostile_json() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = write(QStringLiteral("hostile.json"), bytes);
    const LoadResult loaded = load_channels_from_path(path);
    const NormalizedLoad prepared = read_and_prepare_channels(path);
    // Compared before the branch, so the two loads must agree for files that load as well as for
    // those that are refused.
    QCOMPARE(prepared.error, loaded.error);
    if (error.isEmpty()) {
        QVERIFY2(loaded.ok(), qPrintable(loaded.error.message));
        return;
    }
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.records.empty());
    QVERIFY2(loaded.error.message.contains(error), qPrintable(loaded.error.message));
    // The message names the file, so that the error can be understood without knowing which load
    // was running.
    QVERIFY(loaded.error.message.contains(path));
}

// Past a few megabytes the reader gives the text it has parsed back to the system; the position of
// a fault behind that point is still exact.
void PlaylistReaderTest::error_position_in_a_large_file() {
    const QByteArray row = QByteArray(R"({"url":"http://h/a","name":"Ã©Ã©"},)") + '\n';
    // A row is 40 bytes, and 24 MiB divided by 40 gives 629145 rows, enough to pass the point
    // where parsed text is released.
    const int rows = 24 * (1 << 20) / row.size();
    QByteArray bytes = "[\n";
    bytes.reserve(rows * row.size() + 64);
    for (int i = 0; i < rows; ++i)
        bytes += row;
    // The x stands where a member name in quotes must begin. The non-ASCII letters before it make
    // the byte offset differ from the column in characters.
    const QByteArray faulty_line = QByteArray(R"(  {"url": "Ã©", x})");
    bytes += faulty_line + "\n]";
    const QString path = write(QStringLiteral("large.json"), bytes);
    const LoadResult loaded = load_channels_from_path(path);
    QVERIFY(!loaded.ok());
    // Columns count characters, not bytes. The part before x is decoded first and has 16
    // characters, so the column is 17; counting its 18 bytes would give 19.
    const int column =
        static_cast<int>(QString::fromUtf8(faulty_line.left(faulty_line.indexOf('x'))).size()) + 1;
    const QString expected =
        QStringLiteral("line %1, column %2: expected a member name").arg(rows + 2).arg(column);
    QVERIFY2(loaded.error.message.contains(expected),
             qPrintable(loaded.error.message + QStringLiteral(" / ") + expected));
}

void PlaylistReaderTest::only_regular_files_are_read() {
    // A pipe without a writer would block in open for ever; a device may never end.
    for (const QString& name : {QStringLiteral("pipe.m3u"), QStringLiteral("pipe.json")}) {
        const QString fifo = dir.filePath(name);
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const LoadResult loaded = load_channels_from_path(fifo);
        QVERIFY2(loaded.error.message.contains(QStringLiteral("not a regular file")),
                 qPrintable(loaded.error.message));
    }
    // A device without a suffix, so it goes the way of M3U text. It delivers zero bytes without
    // end, and reading it to the end would not finish.
    const LoadResult zero = load_channels_from_path(QStringLiteral("/dev/zero"));
    QVERIFY2(zero.error.message.contains(QStringLiteral("not a regular file")),
             qPrintable(zero.error.message));
    // A link to a regular file is read through.
    const QString target = write(QStringLiteral("target.m3u"), QByteArray("#EXTINF:-1,A\nhttp://h/a\n"));
    const QString link = dir.filePath(QStringLiteral("link.m3u"));
    // The kind of file is judged on the target and not on the link itself, so a linked playlist
    // works like the file it points to.
    QVERIFY(QFile::link(target, link));
    QCOMPARE(load_channels_from_path(link).records.size(), std::size_t(1));
}

void PlaylistReaderTest::overlong_line_is_refused() {
    // A sparse file of one line of 64 MiB and a byte, without a line end.
    const QString path = dir.filePath(QStringLiteral("one_line.m3u"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Growing the file fills it with zero bytes, none of which ends a line, while hardly any disk
    // space is used. The reader has to give up at its limit instead of gathering the whole line in
    // memory.
    QVERIFY(file.resize((qint64(64) << 20) + 9));
    file.close();
    const LoadResult loaded = load_channels_from_path(path);
    QVERIFY2(loaded.error.message.contains(QStringLiteral("longer than 64 MiB")),
             qPrintable(loaded.error.message));
    QVERIFY(loaded.records.empty());
}

void PlaylistReaderTest::file_changing_while_read_is_an_error_data() {
    QTest::addColumn<qint64>("new_size");
    QTest::newRow("shrinks") << qint64(1);
    // The original is a little over 8 MiB, so 12 MiB is a true growth and 1 byte a true cut.
    QTest::newRow("grows") << (qint64(12) << 20);
}

void PlaylistReaderTest::file_changing_while_read_is_an_error() {
    QFETCH(qint64, new_size);
    QByteArray text;
    // The file must be larger than the first block. Otherwise it would have been read completely
    // before the callback runs, and the change would come too late to matter.
    for (int i = 0; text.size() < (8 << 20); ++i)
        text.append("#EXTINF:-1,Channel\nhttp://h/").append(QByteArray::number(i)).append('\n');
    const QString path = write(QStringLiteral("changing.m3u"), text);
    // Another program rewrites the file while the first block is being parsed.
    bool changed = false;
    // The callback receives records while the reader is still at work, which makes it a fixed
    // point for changing the file in mid-read. The flag limits the resize to the first record.
    const ReadError error = read_channels_from_path(path, [&](Json) {
        if (!changed)
            QFile::resize(path, new_size);
        changed = true;
    });
    // Shows that the callback ran at all; without it, an error raised before the first record
    // could be mistaken for the one under test.
    QVERIFY(changed);
    QCOMPARE(error.kind, ReadError::Kind::Failed);
    QVERIFY2(error.message.contains(QStringLiteral("changed while it was read")), qPrintable(error.message));
}

void PlaylistReaderTest::normalisation() {
    // Seven elements, two of which are not objects. The others cover fallback keys, blank and null
    // names, a number as id, an unusual link scheme in both cases, and a link made of blanks.
    const Json input = Json::parse(R"([
        "text", 7,
        {"title": " T ", "extra": [1], "url": " http://h/1 ", "xtream_id": 12},
        {"name": "  ", "stream_url": "XTREAM://live/1", "status": " ", "tvg-logo": " a.png ", "group": " G "},
        {"name": null, "url": "xtream://live/1", "status": "HLS", "xtream_type": " vod "},
        {"name": "B", "url": "#EXTVLCOPT:x", "status": "Bad URL"},
        {"name": "C", "url": "  "}
    ])");
    PreparedChannels prepared = prepare_loaded_channels(JsonList(input.begin(), input.end()));
    // The text and the 7 are skipped and do not take a number. The object with the blank name is
    // the fourth element but the second object, so it becomes "Channel 2", whereas parse_json_data
    // counts all elements.
    QCOMPARE(prepared.skipped, 2);
    // Existing keys stay where they are and missing ones are appended in reader order. Values
    // found under a fallback key are copied to the main key in trimmed form: tvg-logo keeps "
    // a.png " and logo gets "a.png". A blank status becomes "Unverified", and a missing group
    // stays empty here instead of being guessed.
    QCOMPARE(
        dump(prepared.records),
        (QStringList{
            QString::fromUtf8(
                R"({"title":" T ","extra":[1],"url":"http://h/1","xtream_id":"12","name":"T","group":"","status":"Unverified","logo":"","xtream_type":""})"),
            QString::fromUtf8(
                R"({"name":"Channel 2","stream_url":"XTREAM://live/1","status":"Unverified","tvg-logo":" a.png ","group":"G","url":"XTREAM://live/1","logo":"a.png","xtream_type":"","xtream_id":""})"),
            QString::fromUtf8(
                R"({"name":"Channel 3","url":"xtream://live/1","status":"HLS","xtream_type":"vod","group":"","logo":"","xtream_id":""})"),
            QString::fromUtf8(
                R"({"name":"B","url":"#EXTVLCOPT:x","status":"Bad URL","group":"","logo":"","xtream_type":"","xtream_id":""})"),
            QString::fromUtf8(
                R"({"name":"C","url":"","group":"","status":"Unverified","logo":"","xtream_type":"","xtream_id":""})")}
             .join(QLatin1Char('\n'))));

    const MarkedChannels marked = mark_obvious_bad_urls(prepared.records);
    QCOMPARE(marked.flagged, 2); // the upper-case xtream link and the directive line, already marked
    const QStringList statuses = {QStringLiteral("Unverified"), QStringLiteral("Bad URL"),
                                  QStringLiteral("HLS"), QStringLiteral("Bad URL"),
                                  QStringLiteral("Unverified")};
    for (std::size_t i = 0; i < marked.records.size(); ++i) {
        QCOMPARE(to_qstring(marked.records[i]->text("status")), statuses[static_cast<qsizetype>(i)]);
        QVERIFY(marked.records[i] != prepared.records[i]); // copies
    }
    // The list that went in keeps its old status, which confirms that marking worked on copies; a
    // caller may go on using the prepared records.
    QCOMPARE(to_qstring(prepared.records[1]->text("status")), QStringLiteral("Unverified"));

    // Records laid out as the readers make them take a shorter road to the same values.
    const Json reader_made = Json::parse(R"([
        {"name": " A ", "url": " http://h/a ", "group": " G ", "status": " ", "logo": " /a.png ",
         "xtream_type": " live ", "xtream_id": " 7 ", "m3u_attributes": {"tvg-id": " x "}},
        {"name": "", "url": "bad link", "group": "", "status": "HLS", "logo": "", "xtream_type": "",
         "xtream_id": ""}
    ])");
    JsonList shuffled;
    // Puts an extra key in front of the others. The records then no longer have the layout the
    // readers produce, and preparing them must take the general way.
    for (const Json& record : reader_made) {
        Json moved = Json::object({{"first", 1}});
        for (const auto& [key, value] : record.items())
            moved[key] = value;
        shuffled.push_back(std::move(moved));
    }
    const NormalizedChannels short_road =
        prepare_and_mark_loaded_channels(JsonList(reader_made.begin(), reader_made.end()));
    const NormalizedChannels long_road = prepare_and_mark_loaded_channels(shuffled);
    QCOMPARE(short_road.flagged, 1);
    QCOMPARE(long_road.flagged, 1);
    for (std::size_t i = 0; i < short_road.records.size(); ++i) {
        // Works on a copy, from which the extra key is removed before comparing. What remains must
        // equal the short way in both values and key order.
        Json expected = long_road.records[i]->json();
        expected.erase("first");
        QCOMPARE(to_qstring(short_road.records[i]->json().dump()), to_qstring(expected.dump()));
    }
    // The empty name is replaced on the short way too, by position: the second record becomes
    // "Channel 2".
    QCOMPARE(to_qstring(short_road.records[1]->text("name")), QStringLiteral("Channel 2"));

    // The combined call must give the same counts and records as preparing and marking separately
    // above, on the input with the irregular elements.
    const NormalizedChannels together =
        prepare_and_mark_loaded_channels(JsonList(input.begin(), input.end()));
    QCOMPARE(together.skipped, 2);
    QCOMPARE(together.flagged, 2);
    QCOMPARE(dump(together.records), dump(marked.records));
}

#endif

// Provides a main function that needs no display, as nothing here uses a window. The moc output
// included after it is needed because the class with Q_OBJECT is defined in a source file instead
// of a header.
QTEST_GUILESS_MAIN(PlaylistReaderTest)
#include "tst_playlist_reader.moc"
