// Programme guides: XMLTV times, the streaming reader (plain and gzip, and what it refuses), the
// rows' guide states, the matching of names, now and next, and the guide written for rows.
#undef QT_NO_CAST_FROM_ASCII
#include "guide.h"
#include "gzip_bytes.h"
#include "io/guide_reader.h"
#include "test_records.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace queldrax;
using queldrax::testing::gzip;
using queldrax::testing::records_from;

// Declared before the fixtures: the meta-object compiler stops at their raw strings.
class GuideTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the test once
    // per row it adds. Renaming one without the other would leave the test without its rows, and
    // its QFETCH calls would fail.
    void times_data();
    void times();
    void reads_what_guides_hold();
    void reads_gzip_and_refuses_what_it_must_data();
    void reads_gzip_and_refuses_what_it_must();
    void hostile_guides_are_bounded_while_read_data();
    void hostile_guides_are_bounded_while_read();
    void an_element_keeps_its_first_attributes();
    void a_stop_ends_the_read_inside_a_block();
    void deep_documents_are_read();
    void a_large_gzip_guide_reads_whole();
    void limits_cut_and_stop();
    void states_and_now_next();
    void names_normalise_data();
    void names_normalise();
    void suggestions();
    void written_guide_reads_back();
    void written_guide_holds_channels_paired_by_name();
};

namespace {

// Gives the expected times in seconds since the epoch, built in UTC, so the checks don't depend on
// the time zone of the machine that runs them.
qint64 utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
}

// What one read leaves behind. The error sits beside the guide and the counts, so a test can look
// at all three, including the counts of a read that failed or was stopped.
struct Read {
    Guide guide;
    ReadError error;
    GuideReadCounts counts;
};

// Reads the bytes from memory under the fixed name "guide.xml", which the error tests expect to
// find in the message. The skip_before of 0 keeps old programmes, and the default limits apply
// unless a test passes its own. No read control is given, so these reads can't be stopped.
Read read_bytes(const QByteArray& bytes, qint64 skip_before = 0, const GuideReadLimits& limits = {}) {
    Read result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    result.error =
        read_guide(buffer, "guide.xml", result.guide, skip_before, &result.counts, nullptr, limits);
    // Sealed whether or not the read succeeded, so tests check the error first and look into the
    // guide afterwards. The tests look up channels and programmes in guides that have been through
    // this call.
    result.guide.seal();
    return result;
}

// The XMLTV text the guide writes for the rows.
QByteArray written_for(const Guide& guide, const ChannelList& rows) {
    QByteArray written;
    // The guide arrives in pieces that are appended in order. A string_view need not end in a zero
    // byte, so the length is passed along with the pointer.
    write_guide_for_rows(guide, rows, [&](std::string_view piece) {
        written.append(piece.data(), static_cast<qsizetype>(piece.size()));
        return true;
    });
    return written;
}

// A guide as guides come: a DOCTYPE naming the DTD, channels with several names, unknown
// elements, CDATA, entities and character references, zones and short times.
const QByteArray FIXTURE = R"x(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd">
<tv source-info-name="fixture" generator-info-name="hand">
  <channel id="BBC1.uk">
    <display-name lang="en">BBC One</display-name>
    <display-name>BBC One HD</display-name>
    <icon src="http://logos.example/bbc1.png"/>
    <url>http://bbc.example</url>
  </channel>
  <channel id="Arte.fr"><display-name>Arte</display-name></channel>
  <programme start="20261216090000 +0100" stop="20261216100000 +0100" channel="bbc1.UK">
    <title lang="en">Morning &amp; News</title>
    <title lang="fr">Matin</title>
    <desc>Caf&#233; talk &lt;live&gt;</desc>
    <desc>second</desc>
    <category>News</category>
    <credits><presenter>Someone</presenter></credits>
  </programme>
  <programme start="20261216100000" stop="202612161030" channel="BBC1.uk"><title><![CDATA[Quiz <1>]]></title></programme>
  <programme start="2026121611" channel="BBC1.uk"><title>Open end</title></programme>
  <programme start="20261215" stop="20261215010000 -0500" channel="Arte.fr"><title>Yesterday</title></programme>
  <programme start="20261201000000" stop="20261201010000" channel="Arte.fr"><title>Long ago</title></programme>
  <programme start="not a time" channel="Arte.fr"><title>Broken</title></programme>
</tv>
)x";

} // namespace

// The rows cover the lengths a time may have (8, 10, 12 or 14 digits, with or without a zone) and
// the texts that must give no time at all.
void GuideTest::times_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: no time
    // A zone ahead of UTC is subtracted: 10:30 at +0100 is 09:30 UTC. In the next row -0500 goes
    // the other way, and 10:30 becomes 15:30 UTC.
    QTest::newRow("zone plus") << "20261216103000 +0100" << utc(2026, 12, 16, 9, 30);
    QTest::newRow("zone minus") << "20261216103000 -0500" << utc(2026, 12, 16, 15, 30);
    QTest::newRow("no zone is UTC") << "20261216103000" << utc(2026, 12, 16, 10, 30);
    QTest::newRow("minutes") << "202612161030" << utc(2026, 12, 16, 10, 30);
    QTest::newRow("hours") << "2026121610 +0000" << utc(2026, 12, 16, 10);
    QTest::newRow("date") << "20261216" << utc(2026, 12, 16);
    QTest::newRow("leap day") << "20240229120000" << utc(2024, 2, 29, 12);
    QTest::newRow("blank around") << "  20261216103000   +0000 " << utc(2026, 12, 16, 10, 30);
    // Thirteen digits end in half a seconds field. The whole text is refused, not cut back to the
    // twelve digits that would make sense.
    QTest::newRow("odd digits") << "2026121610300" << qint64(-1);
    QTest::newRow("too short") << "2026121" << qint64(-1);
    QTest::newRow("month 13") << "20261316000000" << qint64(-1);
    // A zone needs four digits after its sign. With a short one the time is refused instead of
    // being taken as UTC, which could shift a programme by hours without a word.
    QTest::newRow("bad zone") << "20261216103000 +01" << qint64(-1);
    QTest::newRow("words") << "tomorrow" << qint64(-1);
}

void GuideTest::times() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    // The parser returns an empty optional for text that is no time. The test maps that to -1, the
    // value the rows use for it, so one comparison serves both outcomes.
    const std::optional<qint64> parsed = parse_xmltv_time(to_std(text));
    QCOMPARE(parsed.value_or(-1), seconds);
    // A time that parsed is also written out and parsed again, and must come back as the same
    // second. The written guide depends on this round trip.
    if (parsed)
        QCOMPARE(parse_xmltv_time(xmltv_time_text(*parsed)).value_or(-1), seconds);
}

void GuideTest::reads_what_guides_hold() {
    // With the cut at the start of 15 December, "Yesterday" stays, since it starts at that very
    // second and stops at 06:00 UTC. "Long ago" ended on 1 December and is left out.
    const Read read = read_bytes(FIXTURE, utc(2026, 12, 15));
    QVERIFY2(read.error.ok(), qPrintable(read.error.message));
    const Guide& guide = read.guide;
    QCOMPARE(guide.channels().size(), std::size_t(2));
    const GuideChannel& bbc = guide.channels()[0];
    QCOMPARE(bbc.id, std::string("BBC1.uk"));
    QCOMPARE(bbc.names, (std::vector<std::string>{"BBC One", "BBC One HD"}));
    QCOMPARE(bbc.icon, std::string("http://logos.example/bbc1.png"));
    QCOMPARE(read.counts.channels, std::size_t(2));
    // Three programmes of BBC1.uk and "Yesterday" make four. The first of them names its channel
    // "bbc1.UK", so ids have to match without regard to case for the count and the channel's range
    // below to hold.
    QCOMPARE(read.counts.programmes, std::size_t(4));
    QCOMPARE(read.counts.past, std::size_t(1)); // "Long ago"; "Broken" has no time and is no programme

    // A channel's programmes come as a pair of pointer-like ends, the second one past the last, so
    // their difference is the number of programmes. The argument is the channel's index in
    // channels(), not its id.
    const auto [first, last] = guide.programmes_of(0);
    QCOMPARE(last - first, 3);
    QCOMPARE(first[0].start, utc(2026, 12, 16, 8));
    QCOMPARE(first[0].stop, utc(2026, 12, 16, 9));
    QCOMPARE(guide.title(first[0]), std::string_view("Morning & News")); // the first title, entities decoded
    QCOMPARE(guide.description(first[0]), std::string_view("Caf\u00e9 talk <live>"));
    QCOMPARE(guide.title(first[1]), std::string_view("Quiz <1>"));
    QCOMPARE(first[1].stop, utc(2026, 12, 16, 10, 30));
    // A stop of 0 marks a programme whose end the guide doesn't give. The now and next lookup and
    // the writer both have to treat it as unknown, not as a time in 1970.
    QCOMPARE(first[2].stop, qint64(0));
    const auto [arte, arte_end] = guide.programmes_of(1);
    QCOMPARE(arte_end - arte, 1);
    // The stop is 01:00 at -0500, hence 06:00 UTC, while the start has no zone and is taken as
    // UTC. The two ends of one programme are converted separately.
    QCOMPARE(arte->stop, utc(2026, 12, 15, 6));

    // A second guide merges in: known channels take its names, programmes join theirs.
    Read more = read_bytes(R"x(<tv><channel id="ARTE.FR"><display-name>Arte HD</display-name></channel>
        <channel id="new.de"><display-name>Neu</display-name></channel>
        <programme start="20261216120000" channel="arte.fr"><title>Noon</title></programme></tv>)x");
    QVERIFY(more.error.ok());
    // The fixture is read again because the first guide is const and merging changes its target.
    // The second guide is moved in and must not be used afterwards.
    Guide merged = read_bytes(FIXTURE, utc(2026, 12, 15)).guide;
    merged.merge(std::move(more.guide));
    // The merge adds programmes, so the guide is sealed again before its ranges are asked for.
    // Noon on the 16th then has to come after "Yesterday" in Arte's range, as the last check
    // shows.
    merged.seal();
    QCOMPARE(merged.channels().size(), std::size_t(3));
    // "ARTE.FR" is found as the known "Arte.fr", so its new name goes behind the old one and no
    // channel is added. Only new.de is new, which makes three channels.
    QCOMPARE(merged.channels()[1].names, (std::vector<std::string>{"Arte", "Arte HD"}));
    QCOMPARE(merged.programmes_of(1).second - merged.programmes_of(1).first, 2);
    QCOMPARE(merged.title(merged.programmes_of(1).first[1]), std::string_view("Noon"));
}

// Rows with an empty error must read as the whole fixture. The others name a part of the message,
// so the wording around it may change without breaking them.
void GuideTest::reads_gzip_and_refuses_what_it_must_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: read
    const QByteArray packed = gzip(FIXTURE);
    QTest::newRow("gzip") << packed << "";
    // A gzip file may hold several members one after another, and the reader has to go on into the
    // second. What that one holds is a comment after the root element, which XML allows, so the
    // counts stay those of the fixture.
    QTest::newRow("gzip members joined") << packed + gzip("<!-- more -->") << "";
    QTest::newRow("truncated gzip") << packed.left(packed.size() / 2) << "the compressed data ends early";
    // Twenty bytes keep the ten-byte gzip header intact, so the data is still recognised as gzip
    // and the failure comes while it is inflated.
    QTest::newRow("damaged gzip") << packed.left(20) + QByteArray(200, 'x')
                                  << "the compressed data is damaged";
    // The cut falls right behind the opening tag of the "Open end" programme, so both the
    // programme and tv are still open when the bytes run out. Plain XML that ends early must fail
    // just as truncated gzip does.
    QTest::newRow("stops mid-programme") << FIXTURE.left(FIXTURE.indexOf("<title>Open end"))
                                         << "the document ends before its last element closes";
    // A declared entity is refused at its declaration, even a small internal one like this.
    // Nothing is expanded, so entities that multiply each other can't grow in memory, and the next
    // row's file is never named for loading.
    QTest::newRow("entity declared")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY a \"aaaaaaaaaa\">]><tv><channel "
                      "id=\"x\"><display-name>&a;</display-name></channel></tv>")
        << "declares entities";
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE tv [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><tv>&x;</tv>")
        << "declares entities";
    // XML itself knows five named entities, and nbsp, which comes from HTML, isn't among them. The
    // reader reports it as an XML error and doesn't drop it or guess the character.
    QTest::newRow("undeclared entity")
        << QByteArray("<tv><channel id=\"x\"><display-name>&nbsp;</display-name></channel></tv>")
        << "XML error at line 1";
    // The wrong closing tag is on the third line of the text, which shows that the line in the
    // message is where the parser stopped, not where the channel began.
    QTest::newRow("malformed") << QByteArray("<tv>\n  <channel id=\"x\">\n  </chanel>\n</tv>")
                               << "XML error at line 3";
    QTest::newRow("not a guide") << QByteArray("<html><body>Not found</body></html>")
                                 << "its first element is <html>";
    QTest::newRow("empty") << QByteArray() << "the file is empty";
}

void GuideTest::reads_gzip_and_refuses_what_it_must() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const Read read = read_bytes(bytes, utc(2026, 12, 15));
    QVERIFY2(error.isEmpty() ? read.error.ok() : read.error.message.contains(error),
             qPrintable(read.error.message));
    // The counts are checked for the accepted rows, so a gzip that loses its tail without
    // reporting an error would still be caught.
    if (error.isEmpty()) {
        QCOMPARE(read.guide.channels().size(), std::size_t(2));
        QCOMPARE(read.counts.programmes, std::size_t(4));
    } else {
        // A refusal of any kind has to begin by naming the file, since a user may read several
        // guides and must see which one failed.
        QVERIFY(read.error.message.startsWith("Cannot read the guide \"guide.xml\": "));
    }
}

// Each refused row lets one kind of XML token run to 1500 characters against a limit of 1000. The
// message must name that kind, so a limit that catches the token under another name fails as well.
void GuideTest::hostile_guides_are_bounded_while_read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: read
    const QByteArray head = "<?xml version=\"1.0\"?>\n<tv>\n";
    const QByteArray long_run(1500, 'c'); // past the limit of 1000 the rows read with
    QTest::newRow("a comment") << head + "\n<!--" + long_run + "-->\n</tv>"
                               << "a comment longer than 1000 characters at line 4";
    QTest::newRow("a processing instruction")
        << head + "<?pi " + long_run + "?></tv>"
        << "a processing instruction longer than 1000 characters at line 3";
    // The section closes, but its elements never do. The expected error is still the length, so
    // the limit has to act before the end of the document is reached.
    QTest::newRow("a CDATA section") << head + "<channel id=\"c\"><display-name><![CDATA[" + long_run + "]]>"
                                     << "a CDATA section longer than 1000 characters at line 3";
    QTest::newRow("a document type") << "<!DOCTYPE tv [" + long_run + "]><tv/>"
                                     << "a document type declaration longer than 1000 characters at line 1";
    QTest::newRow("a tag") << head + "<channel id=\"" + long_run + "\"/></tv>"
                           << "a tag longer than 1000 characters at line 3";
    QTest::newRow("blanks between elements") << head + QByteArray(1500, ' ') + "</tv>"
                                             << "a text runs longer than 1000 characters";
    // The limit is for one token and starts afresh with the next: 900 characters of comment and
    // 900 of text make 1800 together, yet neither passes 1000, so this document reads.
    QTest::newRow("a comment that ends in time")
        << head + "<!--" + QByteArray(900, 'c') + "-->" + QByteArray(900, 'c') + "</tv>"
        << "";
    // Eight megabytes of blanks pack into very little gzip. A limit on the compressed size would
    // miss them, so the bound has to apply to the text as it is inflated.
    QTest::newRow("blanks in gzip, inflated a piece at a time")
        << gzip(head + QByteArray(8 << 20, ' ') + "</tv>") << "a text runs longer than 1000 characters";
}

void GuideTest::hostile_guides_are_bounded_while_read() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    GuideReadLimits limits;
    limits.max_token = 1000;
    const Read read = read_bytes(bytes, 0, limits);
    QVERIFY2(error.isEmpty() ? read.error.ok() : read.error.message.contains(error),
             qPrintable(read.error.message));
    if (!error.isEmpty())
        QVERIFY(read.error.message.startsWith("Cannot read the guide \"guide.xml\": "));
}

void GuideTest::an_element_keeps_its_first_attributes() {
    // Thousands of attributes on one element: the first 64 are read, the rest left out and counted.
    QByteArray channel = "<tv><channel id=\"many\"";
    for (int i = 0; i < 5000; ++i)
        channel += " a" + QByteArray::number(i) + "=\"v>/\"";
    // The attributes above hold ">" and "/" inside quotes, and those must not end the tag. They
    // also make it about 59,000 characters long, which the default token limit has to let through.
    channel +=
        "><display-name>Many</display-name></channel><programme start=\"20261216000000\" channel=\"many\"";
    // The second element uses single quotes, the other form XML allows, and shows that the count
    // of kept attributes starts again with each element.
    for (int i = 0; i < 100; ++i)
        channel += " x" + QByteArray::number(i) + "='1'";
    channel += "><title>Kept</title></programme></tv>";
    const Read read = read_bytes(channel);
    QVERIFY2(read.error.ok(), qPrintable(read.error.message));
    // The channel has its id and 5000 more, of which 63 fit beside the id, so 4937 are left out.
    // The programme has start, channel and 100 more, of which 62 fit, so 38 are left out: 4975 in
    // all. The needed attributes come first, which is why both elements still read.
    QCOMPARE(read.counts.skipped_attributes, std::size_t(5000 - 63 + 100 - 62));
    QCOMPARE(read.guide.channels().size(), std::size_t(1));
    QCOMPARE(read.guide.channels()[0].names, std::vector<std::string>{"Many"});
    QCOMPARE(read.counts.programmes, std::size_t(1));
}

namespace {

// A device of one block of programmes that asks the read to stop as soon as it is read, as a
// click on Stop does while a large guide is parsed.
class StoppingDevice : public QIODevice {
public:
    // The content is taken over, but the control is held by reference and has to outlive the
    // device. The test declares it before the device for that reason.
    StoppingDevice(QByteArray content, ReadControl& asked) : bytes(std::move(content)), control(asked) {}
    bool isSequential() const override { return true; }
    // Counts the calls that reach readData. QIODevice may buffer, so this is not the number of
    // read calls the reader makes.
    qint64 read_calls = 0;

protected:
    qint64 readData(char* data, qint64 most) override {
        ++read_calls;
        // Never more than what is left, so the position can't pass the end and the copy stays
        // inside the content. At the end the count is 0.
        const qint64 count = std::min<qint64>(most, bytes.size() - at);
        std::memcpy(data, bytes.constData() + at, static_cast<std::size_t>(count));
        at += count;
        // Set after the copy, so the reader gets a full block together with the request to stop.
        // It has to notice the request while it works through that block.
        control.stop.store(true);
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 at = 0;
    ReadControl& control;
};

} // namespace

void GuideTest::a_stop_ends_the_read_inside_a_block() {
    QByteArray xml = "<tv><channel id=\"c\"><display-name>C</display-name></channel>";
    std::size_t written = 0;
    // Each programme takes 74 bytes, so about 2,767 of them are written before the size passes 200
    // KB. The counter keeps the real number for the check at the end.
    for (; xml.size() < 200 * 1024; ++written)
        xml += "<programme start=\"20261216000000\" channel=\"c\"><title>T</title></programme>";
    xml += "</tv>";
    ReadControl control;
    StoppingDevice device(xml, control);
    QVERIFY(device.open(QIODevice::ReadOnly));
    Guide guide;
    GuideReadCounts counts;
    const ReadError error = read_guide(device, "guide.xml", guide, 0, &counts, &control);
    // A stop has its own kind of error, so a caller can tell a user's click from a file that
    // failed.
    QCOMPARE(error.kind, ReadError::Kind::Stopped);
    QCOMPARE(device.read_calls, qint64(1)); // one block, not all of it parsed
    // Less than half of the programmes may have been counted. A reader that looked at the request
    // only between blocks could go through far more of them before it gave up.
    QVERIFY(counts.programmes < written / 2);
}

// The unknown elements are nested, not side by side, so the reader has to keep track of the depth
// to find the programme's own closing tag again. The single counted programme shows that it did.
void GuideTest::deep_documents_are_read() {
    // Six hundred levels inside a programme: passed over, nothing recursive to exhaust.
    QByteArray deep = "<tv><channel id=\"d\"><display-name>Deep</display-name></channel>"
                      "<programme start=\"20261216000000\" channel=\"d\"><title>T</title>";
    for (int i = 0; i < 600; ++i)
        deep += "<x>";
    deep += "text";
    for (int i = 0; i < 600; ++i)
        deep += "</x>";
    deep += "</programme></tv>";
    const Read read = read_bytes(deep);
    QVERIFY2(read.error.ok(), qPrintable(read.error.message));
    QCOMPARE(read.counts.programmes, std::size_t(1));
}

void GuideTest::a_large_gzip_guide_reads_whole() {
    // Megabytes of XML from a few kilobytes: each block read from the file inflates many times over.
    QByteArray xml = "<tv><channel id=\"c\"><display-name>C</display-name></channel>";
    // The programmes start a minute apart, so each has its own start while the rest of the text
    // repeats and packs well. The last one starts 39999 minutes after the first.
    for (int i = 0; i < 40000; ++i)
        xml += "<programme start=\"" +
               QByteArray::fromStdString(xmltv_time_text(utc(2026, 12, 16) + i * 60)) +
               "\" channel=\"c\"><title>Same title</title><desc>Same description, again and "
               "again.</desc></programme>";
    xml += "</tv>";
    const QByteArray packed = gzip(xml);
    // Guards the test itself: unless the data shrinks more than twentyfold, a block from the file
    // wouldn't inflate to many times its size and the case would go untested.
    QVERIFY(packed.size() * 20 < xml.size());
    const Read read = read_bytes(packed);
    QVERIFY2(read.error.ok(), qPrintable(read.error.message));
    QCOMPARE(read.counts.programmes, std::size_t(40000));
    // The count alone wouldn't show a mangled ending. The start of the last programme proves that
    // the final inflated bytes were parsed as they were written.
    QCOMPARE(read.guide.programmes().back().start, utc(2026, 12, 16) + 39999 * 60);
}

void GuideTest::limits_cut_and_stop() {
    GuideReadLimits limits;
    // The limit counts bytes of UTF-8. An accented e takes two, so six bytes hold three of them,
    // while the plain digits of the description keep six.
    limits.max_text = 6;
    Read cut = read_bytes("<tv><programme start=\"20261216000000\" "
                          "channel=\"c\"><title>\u00e9\u00e9\u00e9\u00e9 long title</title>"
                          "<desc>0123456789</desc></programme></tv>",
                          0, limits);
    QVERIFY(cut.error.ok());
    QCOMPARE(cut.guide.title(cut.guide.programmes()[0]),
             std::string_view("\u00e9\u00e9\u00e9")); // whole characters
    QCOMPARE(cut.guide.description(cut.guide.programmes()[0]), std::string_view("012345"));
    // A programme's channel that no <channel> declares is still a channel of the guide.
    QVERIFY(cut.guide.find("C").has_value());

    // The limits are set back to their defaults before each new case, so the limit under test is
    // the only one that can cut or stop the read.
    limits = {};
    limits.max_token = 1000;
    const Read token = read_bytes("<tv><channel id=\"c\"><display-name>" + QByteArray(1500, 'a') +
                                      "</display-name></channel></tv>",
                                  0, limits);
    QVERIFY2(token.error.message.contains("a text runs longer than 1000 characters"),
             qPrintable(token.error.message));
    // Bounded in the text between two tags, not in the document.
    QByteArray many = "<tv>";
    // Ten names of 900 characters make 9000 in all, nine times the limit, but the tags between
    // them end each run of text. A limit that added them up would refuse ordinary guides.
    for (int i = 0; i < 10; ++i)
        many += "<channel id=\"c" + QByteArray::number(i) + "\"><display-name>" + QByteArray(900, 'b') +
                "</display-name></channel>";
    QVERIFY(read_bytes(many + "</tv>", 0, limits).error.ok());

    limits = {};
    // This limit is for the whole document. The fixture is far longer than 300 bytes though none
    // of its tokens is large, so the token limit couldn't have stopped it.
    limits.max_xml_bytes = 300;
    const Read big = read_bytes(FIXTURE, 0, limits);
    QVERIFY2(big.error.message.contains("more than"), qPrintable(big.error.message));
}

void GuideTest::states_and_now_next() {
    const Guide guide = read_bytes(FIXTURE, utc(2026, 12, 15)).guide;
    const ChannelList rows = records_from(R"x([
        {"name": "A", "url": "u", "m3u_attributes": {"tvg-id": "bbc1.UK"}},
        {"name": "B", "url": "u", "m3u_attributes": {"tvg-id": "Gone.uk"}},
        {"name": "C", "url": "u", "m3u_attributes": {"tvg-name": "C"}},
        {"name": "D", "url": "u", "m3u_attributes": {"tvg-id": "  "}},
        {"name": "E", "url": "u"}])x");
    // An id that the guide knows in another case gives Guide, and one it doesn't know gives
    // NoGuide. A row with only a tvg-name, a blank id or no attributes counts as having no id.
    QCOMPARE(guide_states(rows, guide),
             (std::vector<GuideState>{GuideState::Guide, GuideState::NoGuide, GuideState::NoId,
                                      GuideState::NoId, GuideState::NoId}));
    QCOMPARE(guide_state_text(GuideState::NoGuide), std::string_view("No Guide"));

    const std::uint32_t bbc = *guide.find("BBC1.UK");
    // The times are given in UTC. The result holds two pointers, null when nothing runs or nothing
    // follows, so the checks dereference them only where a programme is expected.
    const auto at = [&](int hour, int minute) {
        return guide.now_next(bbc, utc(2026, 12, 16, hour, minute));
    };
    QCOMPARE(guide.title(*at(8, 30).now), std::string_view("Morning & News"));
    QCOMPARE(guide.title(*at(8, 30).next), std::string_view("Quiz <1>"));
    // Before the first programme nothing is on, but the first one is already next. A client can so
    // show what is coming even when now is empty.
    QVERIFY(at(7, 0).now == nullptr);
    QCOMPARE(guide.title(*at(7, 0).next), std::string_view("Morning & News"));
    // Between the quiz's stop and the next start nothing runs.
    QVERIFY(at(10, 45).now == nullptr);
    QCOMPARE(guide.title(*at(10, 45).next), std::string_view("Open end"));
    // A programme without a stop runs until the next one starts, the last one on and on.
    QCOMPARE(guide.title(*at(23, 0).now), std::string_view("Open end"));
    QVERIFY(at(23, 0).next == nullptr);
}

// Each row gives a raw name, the name that is compared and the country taken from its front. An
// empty country means that no prefix was recognised.
void GuideTest::names_normalise_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("country");
    // The short code before the bar becomes the country in small letters, and HD is dropped as a
    // quality mark. What remains, "cnn", is what names are matched by.
    QTest::newRow("bar prefix, mark") << "US | CNN HD"
                                      << "cnn"
                                      << "us";
    QTest::newRow("colon prefix") << "UK: BBC One"
                                  << "bbc one"
                                  << "uk";
    QTest::newRow("bracket prefix, bracketed mark") << "[FR] TF1 (720p)"
                                                    << "tf1"
                                                    << "fr";
    QTest::newRow("dash prefix") << "FR - M6 FHD"
                                 << "m6"
                                 << "fr";
    QTest::newRow("three letters") << "DEU| Das Erste HEVC"
                                   << "das erste"
                                   << "deu";
    QTest::newRow("marks anywhere") << "[HD] Arte 4K UHD sd 1080p"
                                    << "arte"
                                    << "";
    // Marks are dropped as whole words only. HDTV begins with HD but is another word, so it stays.
    QTest::newRow("mark inside a word stays") << "HDTV Sports"
                                              << "hdtv sports"
                                              << "";
    QTest::newRow("no separator, no prefix") << "USA Network"
                                             << "usa network"
                                             << "";
    // A prefix has two or three letters. ARTE has four, so it belongs to the name, and its colon
    // merely turns into a blank.
    QTest::newRow("four letters, no prefix") << "ARTE: Uno"
                                             << "arte uno"
                                             << "";
    // UHD has three letters in brackets and would pass for a country by its form, so quality marks
    // have to be ruled out before a prefix is accepted.
    QTest::newRow("a quality mark is no country") << "[UHD] Arte"
                                                  << "arte"
                                                  << "";
    // Taking the prefix away would leave an empty name, and empty names would match one another.
    // The code is therefore kept as the name and gives no country.
    QTest::newRow("prefix alone is the name") << "UK:"
                                              << "uk"
                                              << "";
    QTest::newRow("punctuation to blanks") << "Canal+  Sport/2"
                                           << "canal sport 2"
                                           << "";
    // Letters outside ASCII are put in small letters but keep their accents, so names that differ
    // by an accent stay different.
    QTest::newRow("letters of any script") << "\u00c9COLE T\u00c9L\u00c9"
                                           << "\u00e9cole t\u00e9l\u00e9"
                                           << "";
    QTest::newRow("case and blanks") << "  NATURE   Planet  "
                                     << "nature planet"
                                     << "";
}

void GuideTest::names_normalise() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, country);
    const NormalizedName normalized = normalized_guide_name(to_std(text));
    QCOMPARE(to_qstring(normalized.name), name);
    QCOMPARE(to_qstring(normalized.country), country);
}

// Two channels share the name Sky Sport and differ in the end of their ids, so the rows show when
// a country hint picks one of them and when the choice is left to the user.
void GuideTest::suggestions() {
    const Read read = read_bytes(R"x(<tv>
        <channel id="SkySport.uk"><display-name>Sky Sport</display-name></channel>
        <channel id="SkySport.us"><display-name>Sky Sport</display-name></channel>
        <channel id="Nature.DE"><display-name>Nature Planet</display-name><display-name>Natur DE</display-name></channel>
        <channel id="Jazz.fr"><display-name>Jazz</display-name></channel></tv>)x");
    QVERIFY(read.error.ok());
    const ChannelList rows = records_from(R"x([
        {"name": "Sky Sport HD", "url": "u0", "group": "Sports"},
        {"name": "UK | Sky Sport", "url": "u1", "group": "Sports"},
        {"name": "Sky Sport (720p)", "url": "u2", "group": "US | Sport"},
        {"name": "Sky Sport", "url": "u3", "group": "FR | Sport"},
        {"name": "NATURE PLANET", "url": "u4", "group": "X"},
        {"name": "[de] Nature Planet", "url": "u5", "group": "X"},
        {"name": "Jazz", "url": "u6", "m3u_attributes": {"tvg-id": "JAZZ.FR"}},
        {"name": "Jazz", "url": "u7", "m3u_attributes": {"tvg-id": "old.fr", "tvg-name": "J"}},
        {"name": "Unknown", "url": "u8"}])x");
    const std::vector<GuideSuggestion> found = suggest_guide_ids(rows, read.guide);
    QStringList lines;
    for (const GuideSuggestion& suggestion : found) {
        QStringList ids;
        // Candidates are indexes into the guide's channels, not ids, so they mean something only
        // together with the guide that was searched.
        for (std::uint32_t candidate : suggestion.candidates)
            ids << to_qstring(read.guide.channels()[candidate].id);
        // Rows without a line had no suggestion. Row 6 already has an id the guide knows, compared
        // without case, and row 8 has a name that no channel bears.
        lines << QString("%1: %2").arg(suggestion.row).arg(ids.join(','));
    }
    QCOMPARE(lines, (QStringList{
                        "0: SkySport.uk,SkySport.us", // no hint: ambiguous
                        "1: SkySport.uk",             // the name's prefix
                        "2: SkySport.us",             // the group's prefix
                        "3: SkySport.uk,SkySport.us", // a hint no candidate ends in leaves them all
                        "4: Nature.DE",
                        "5: Nature.DE", // ids compared without case
                        "7: Jazz.fr",   // a row whose id the guide does not know
                    }));

    // Applied: the id goes into the attributes, in its place when there is one.
    set_row_guide_id(*rows[7], "Jazz.fr");
    // This row has no attributes at all, so setting the id has to create the object. Row 7 above
    // keeps its tvg-name, and only the value of its tvg-id changes.
    set_row_guide_id(*rows[8], "Other.it");
    QCOMPARE(to_qstring(rows[7]->find(M3U_ATTRIBUTES_KEY)->dump()),
             QString(R"x({"tvg-id":"Jazz.fr","tvg-name":"J"})x"));
    QCOMPARE(to_qstring(rows[8]->find(M3U_ATTRIBUTES_KEY)->dump()), QString(R"x({"tvg-id":"Other.it"})x"));
    // The row's state follows from the id just written: "old.fr" was unknown to the guide, while
    // "Jazz.fr" is one of its channels.
    QCOMPARE(guide_state(*rows[7], read.guide), GuideState::Guide);
}

// Reads the fixture, writes it for some rows and reads the result with the same reader, so a fault
// in escaping, times or ids on either side shows up as a difference.
void GuideTest::written_guide_reads_back() {
    const Guide guide = read_bytes(FIXTURE, utc(2026, 12, 15)).guide;
    const ChannelList rows = records_from(R"x([
        {"name": "A", "url": "u", "m3u_attributes": {"tvg-id": "arte.FR"}},
        {"name": "B", "url": "u", "m3u_attributes": {"tvg-id": "bbc1.uk"}},
        {"name": "B again", "url": "u", "m3u_attributes": {"tvg-id": "BBC1.UK"}},
        {"name": "C", "url": "u", "m3u_attributes": {"tvg-id": "nowhere"}}])x");
    // Four rows but two channels: both spellings of the BBC id name the same channel, which is
    // written once under the first row's spelling, and "nowhere" matches nothing.
    QCOMPARE(guide_channels_for_rows(guide, rows), std::size_t(2));
    const Read back = read_bytes(written_for(guide, rows));
    QVERIFY2(back.error.ok(), qPrintable(back.error.message));
    // The ids as the rows spell them, in row order, with names, icon and every programme.
    QCOMPARE(back.guide.channels().size(), std::size_t(2));
    QCOMPARE(back.guide.channels()[0].id, std::string("arte.FR"));
    QCOMPARE(back.guide.channels()[1].id, std::string("bbc1.uk"));
    // The rows put Arte first, so the BBC moves from index 0 in the source to index 1 in the
    // written guide. The indexes on the two sides of these checks differ for that reason.
    QCOMPARE(back.guide.channels()[1].names, guide.channels()[0].names);
    QCOMPARE(back.guide.channels()[1].icon, guide.channels()[0].icon);
    QCOMPARE(back.guide.programmes().size(), std::size_t(4));
    const auto [first, last] = back.guide.programmes_of(1);
    QCOMPARE(last - first, 3);
    QCOMPARE(first[0].start, utc(2026, 12, 16, 8));
    QCOMPARE(back.guide.title(first[0]), std::string_view("Morning & News"));
    QCOMPARE(back.guide.description(first[0]), std::string_view("Caf\u00e9 talk <live>"));
    QCOMPARE(back.guide.title(first[1]), std::string_view("Quiz <1>"));
    // The open end survives the trip as 0. Had the writer put that out as a stop time, the
    // programme would seem to have ended in 1970.
    QCOMPARE(first[2].stop, qint64(0));
}

void GuideTest::written_guide_holds_channels_paired_by_name() {
    const Guide guide = read_bytes(FIXTURE, utc(2026, 12, 15)).guide;
    // No id, and an id the guide does not know: a TV client pairs them by tvg-name, else by name.
    const ChannelList rows = records_from(R"x([
        {"name": "Whatever", "url": "u", "m3u_attributes": {"tvg-name": "bbc one hd"}},
        {"name": "ARTE", "url": "u", "m3u_attributes": {"tvg-id": "nowhere"}},
        {"name": "Arte", "url": "u"},
        {"name": "Nothing", "url": "u", "m3u_attributes": {"tvg-name": "Nobody"}}])x");
    // The first row matches the second display name of BBC1.uk without regard to case. The next
    // two both lead to Arte, which counts once, and "Nobody" leads nowhere.
    QCOMPARE(guide_channels_for_rows(guide, rows), std::size_t(2));
    const Read back = read_bytes(written_for(guide, rows));
    QVERIFY2(back.error.ok(), qPrintable(back.error.message));
    QCOMPARE(back.guide.channels().size(), std::size_t(2));
    // No row carries an id that fits this channel, so there is no row spelling to follow and the
    // guide's own id is written.
    QCOMPARE(back.guide.channels()[0].id, std::string("BBC1.uk")); // the guide's own id
    QCOMPARE(back.guide.channels()[0].names, guide.channels()[0].names);
    QCOMPARE(back.guide.channels()[1].id, std::string("Arte.fr"));
    QCOMPARE(back.guide.programmes().size(), std::size_t(4));
    // The rows keep what they carry.
    QCOMPARE(rows[1]->find(M3U_ATTRIBUTES_KEY)->dump(), std::string(R"({"tvg-id":"nowhere"})"));
}

// The macro supplies a main without a GUI application, so the tests run where there is no display.
// The .moc include has to stay below, since a class with Q_OBJECT in a .cpp file needs its
// generated code compiled where the class is already defined.
QTEST_GUILESS_MAIN(GuideTest)
#include "tst_guide.moc"
