/*
 * Checks how channel records are read into derived facts: link parts, plausibility, domain,
 * content type, status bucket, guessed group, logo and adult wording. Most checks are
 * table-driven: a data slot fills rows, and the slot of the same name without the suffix fetches
 * one row, calls the function under test and compares. Text goes in as QString, is turned into
 * std::string for the library and comes back for comparison, so a failure prints readable text.
 * The last test instead walks a single record through a series of writes, where the order of the
 * steps matters.
 */
#include "channel_facts.h"
#include "classification.h"
#include "io/playlist_reader.h"
#include "url_split.h"

#include <QTest>

using namespace queldrax;

namespace {

// moc cannot read raw strings inside QStringLiteral; JSON in raw strings writes "//" as "//",
// which moc would take for a comment.

std::string u8(const QString& text) {
    return to_std(text);
}

Channel record_from(const QString& json) {
    return Channel(Json::parse(u8(json)));
}

// The link goes in through set_text instead of JSON text, so rows may hold backslashes, quotes or
// control characters without a second layer of escaping.
Channel record_with_url(const QString& url) {
    Channel record;
    record.set_text("url", u8(url));
    return record;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in declaration order. A slot
// named x_data is not a test itself: it runs before x, and x then runs once for each row. Renaming
// one slot of such a pair without the other leaves the test with no rows to fetch.
class ClassificationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void url_split_data();
    void url_split();

    void plausible_links_data();
    void plausible_links();

    // Has no data slot, so it runs once, with its values written in the body.
    void non_text_values_are_not_links();

    void domain_data();
    void domain();

    void content_type_data();
    void content_type();

    void status_buckets_data();
    void status_buckets();

    void url_summary_data();
    void url_summary();

    void details_text();

    void group_guess_data();
    void group_guess();

    void facts_follow_every_write();
    void adult_words_data();
    void adult_words();
    void logo_values_data();
    void logo_values();
    void written_logos_data();
    void written_logos();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

void ClassificationTest::url_split_data() {
    // Column names and types form a contract with url_split(): QFETCH and QTEST look columns up by
    // these strings at run time, so a mismatch shows up only when the test runs, not when it is
    // compiled.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("netloc");
    QTest::addColumn<QString>("path");
    // The defaulted parts keep rejected rows short. For those rows the empty scheme, netloc and
    // path are never compared, because url_split() returns as soon as it has seen that the split
    // failed.
    auto row = [](const char* name, const QString& url, bool ok, const QString& scheme = {},
                  const QString& netloc = {},
                  const QString& path = {}) { QTest::newRow(name) << url << ok << scheme << netloc << path; };
    // Only the scheme is lower-cased here; the network location keeps its case. Callers that need
    // a lower-case host, such as the domain and the summary, must get it in a later step.
    row("plain", QStringLiteral("HTTP://H:8080/x"), true, QStringLiteral("http"), QStringLiteral("H:8080"),
        QStringLiteral("/x"));
    row("leading controls dropped", QStringLiteral("\x01 http://h/x"), true, QStringLiteral("http"),
        QStringLiteral("h"), QStringLiteral("/x"));
    // Tabs and line breaks vanish from the middle of the link too, before the scheme is looked
    // for: "ht<tab>tp" joins up to "http", and "/<newline>x" becomes "/x".
    row("tabs and breaks removed", QStringLiteral("ht\ttp://h/\nx\r"), true, QStringLiteral("http"),
        QStringLiteral("h"), QStringLiteral("/x"));
    // The split itself accepts a Windows path, with "c" as its scheme, so a successful split does
    // not prove a link. Rejecting such paths is left to is_probably_url, which has a row for this.
    row("drive letter is a scheme", QStringLiteral("C:\\tv\\a.m3u"), true, QStringLiteral("c"), QString(),
        QStringLiteral("\\tv\\a.m3u"));
    // A digit cannot open a scheme, so nothing is cut off and the whole text, slashes included,
    // becomes the path.
    row("scheme must start with a letter", QStringLiteral("1http://x"), true, QString(), QString(),
        QStringLiteral("1http://x"));
    row("no slashes, no network location", QStringLiteral("http:example.com"), true, QStringLiteral("http"),
        QString(), QStringLiteral("example.com"));
    row("scheme-relative", QStringLiteral("//host/p"), true, QString(), QStringLiteral("host"),
        QStringLiteral("/p"));
    // The fragment "#f" and the query "?q" go first, leaving "/a;b/c;d". Then only the parameters
    // of the last segment are cut, at the semicolon behind the last slash, which gives "/a;b/c".
    // The semicolon in "a;b" belongs to an earlier segment and stays.
    row("semicolon after the last slash ends an http path", QStringLiteral("http://h/a;b/c;d?q#f"), true,
        QStringLiteral("http"), QStringLiteral("h"), QStringLiteral("/a;b/c"));
    // Cutting parameters depends on the scheme: for rtmp the semicolon is an ordinary path
    // character.
    row("semicolon kept for rtmp", QStringLiteral("rtmp://h/a;b"), true, QStringLiteral("rtmp"),
        QStringLiteral("h"), QStringLiteral("/a;b"));
    row("fragment before query", QStringLiteral("http://h/p#frag?x"), true, QStringLiteral("http"),
        QStringLiteral("h"), QStringLiteral("/p"));
    // A question mark ends the network location just as a slash does. The slash in "x/y" is
    // already part of the query and must not start a path.
    row("query right after the host", QStringLiteral("http://h?x/y"), true, QStringLiteral("http"),
        QStringLiteral("h"), QString());
    // Brackets may follow user information that ends in "@", and a port may follow the closing
    // bracket. The rejected rows further down vary both places.
    row("bracketed ipv6 with port", QStringLiteral("http://u@[::1]:80/x"), true, QStringLiteral("http"),
        QStringLiteral("u@[::1]:80"), QStringLiteral("/x"));
    row("ipv6 with zone", QStringLiteral("http://[fe80::1%eth0]/"), true, QStringLiteral("http"),
        QStringLiteral("[fe80::1%eth0]"), QStringLiteral("/"));
    row("ipv6 with embedded ipv4", QStringLiteral("http://[::ffff:1.2.3.4]/"), true, QStringLiteral("http"),
        QStringLiteral("[::ffff:1.2.3.4]"), QStringLiteral("/"));
    // The bracketed form for future address versions is a "v", hexadecimal digits, a dot and some
    // text. This row and the next cover both cases of the letter, a hexadecimal version and a
    // colon in the text.
    row("ip future, lower v", QStringLiteral("http://[v1.x]/"), true, QStringLiteral("http"),
        QStringLiteral("[v1.x]"), QStringLiteral("/"));
    row("ip future, upper V", QStringLiteral("http://[V1f.a:b]/"), true, QStringLiteral("http"),
        QStringLiteral("[V1f.a:b]"), QStringLiteral("/"));
    // The fullwidth letter normalises to a plain "h", which is no delimiter, so the host is
    // accepted and returned as it was written. Compare the last two rows, where normalising brings
    // out a slash.
    row("compatibility letters that stay letters", QStringLiteral("http://ｈé/x"), true,
        QStringLiteral("http"), QStringLiteral("ｈé"), QStringLiteral("/x"));
    row("open bracket only", QStringLiteral("http://[::1/x"), false);
    row("close bracket only", QStringLiteral("http://::1]/x"), false);
    row("ipv4 in brackets", QStringLiteral("http://[1.2.3.4]/"), false);
    row("not an address in brackets", QStringLiteral("http://[abc]/"), false);
    row("ip future without text after the dot", QStringLiteral("http://[v1.]/"), false);
    // Behind the closing bracket only a colon with the port may follow; here an "x" stands in
    // between.
    row("text between bracket and port", QStringLiteral("http://[::1]x:80/"), false);
    row("text before the bracket", QStringLiteral("http://a[::1]/"), false);
    // The host is "h", so the brackets sit in the user information, where they are refused even
    // though they are balanced and hold a valid address.
    row("brackets only in user information", QStringLiteral("http://[::1]@h/"), false);
    row("nine groups", QStringLiteral("http://[1:2:3:4:5:6:7:8:9]/"), false);
    row("two elisions", QStringLiteral("http://[1::2::3]/"), false);
    row("leading zero in embedded ipv4", QStringLiteral("http://[::1.2.3.04]/"), false);
    row("empty zone", QStringLiteral("http://[fe80::1%]/"), false);
    // U+2100 looks like one character but its compatibility form is "a/c". Accepting it would let
    // the host end at a different place once the text is normalised.
    row("character that normalises to a slash", QStringLiteral("http://a\u2100b/x"), false);
    row("fullwidth solidus", QStringLiteral("http://h\uff0fx/"), false);
}

void ClassificationTest::url_split() {
    QFETCH(QString, url);
    QFETCH(bool, ok);
    const auto parts = split_url(u8(url));
    QCOMPARE(parts.has_value(), ok);
    // A failed split leaves the optional empty, so the function has to end here before parts is
    // dereferenced below.
    if (!ok)
        return;
    QTEST(to_qstring(parts->scheme), "scheme");
    QTEST(to_qstring(parts->netloc), "netloc");
    QTEST(to_qstring(parts->path), "path");
}

void ClassificationTest::plausible_links_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("plausible");
    const std::pair<const char*, bool> rows[] = {
        {"http://h/x", true},
        {" HTTPS://H ", true},
        {"rtmp://h/live", true},
        {"rtsp://h", true},
        {"rtp://@239.0.0.1:1234", true},
        {"udp://@239.1.1.1:1234", true},
        {"mms://h/x", true},
        {"file:///C:/x.m3u", true},
        {"file:relative.ts", true},
        {"xtream://live/1", true},
        {"XTREAM://live/1", false},
        {"http:example.com", false},
        {"ftp://h/x", false},
        {"rtsps://h/x", false},
        {"udp://", false},
        {"http//x", false},
        {"not a link", false},
        {"", false},
        {"   ", false},
        {"http://[::1/x", false},
        {"#EXTVLCOPT:http-user-agent=x", false},
        {"C:\\tv\\a.ts", false},
        {"/srv/tv/a.ts", false},
        {"http://h/s.m3u8|User-Agent=Foo&Referer=http://r/", true},
        {"http://h|User-Agent=Foo", true},
        {"not a link|Referer=http://r/", false},
    };
    // The link doubles as the row's name, so a failure shows directly which one it was.
    for (const auto& [url, plausible] : rows)
        QTest::newRow(url) << QString::fromUtf8(url) << plausible;
}

void ClassificationTest::plausible_links() {
    QFETCH(QString, url);
    QFETCH(bool, plausible);
    // The view points into a temporary string, which lives until the end of the full expression
    // and so outlasts the call. Both overloads, for plain text and for a Json value, have to give
    // the same answer.
    QCOMPARE(is_probably_url(std::string_view(u8(url))), plausible);
    QCOMPARE(is_probably_url(Json(u8(url))), plausible);
}

void ClassificationTest::non_text_values_are_not_links() {
    QVERIFY(!is_probably_url(Json()));
    QVERIFY(!is_probably_url(Json(42)));
    // An array is not searched for links: even one that holds a good link counts as no link.
    QVERIFY(!is_probably_url(Json::array({"http://h/x"})));
}

void ClassificationTest::domain_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("domain");
    QTest::newRow("port kept, lower-cased") << QStringLiteral("http://H:8080/x") << QStringLiteral("h:8080");
    // The domain is the whole network location in lower case, so the user name and password are
    // lower-cased along with the host.
    QTest::newRow("user information kept")
        << QStringLiteral("http://User:Pw@Host.EXAMPLE/x") << QStringLiteral("user:pw@host.example");
    QTest::newRow("trimmed") << QStringLiteral("  rtmp://A.B/c  ") << QStringLiteral("a.b");
    QTest::newRow("non-ascii host lower-cased")
        << QStringLiteral("http://ÉCOLE.tv/x") << QStringLiteral("école.tv");
    // For xtream links the part behind the slashes is not reported as a domain, so "live" must not
    // appear here, although get_channel_domain could split it off like a host.
    QTest::newRow("xtream") << QStringLiteral("xtream://live/1") << QString();
    QTest::newRow("unbalanced bracket") << QStringLiteral("http://[::1/x") << QString();
    QTest::newRow("file link") << QStringLiteral("file:///srv/a.ts") << QString();
    QTest::newRow("bare path") << QStringLiteral("/srv/a.ts") << QString();
    QTest::newRow("empty") << QString() << QString();
    // There is no slash behind the host, so without cutting at "|" the network location would run
    // on to the end and give "h|user-agent=x.y@z".
    QTest::newRow("header suffix left out")
        << QStringLiteral("http://H|User-Agent=x.y@z") << QStringLiteral("h");
}

void ClassificationTest::domain() {
    QFETCH(QString, url);
    QTEST(to_qstring(get_channel_domain(record_with_url(url))), "domain");
}

void ClassificationTest::content_type_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("type");
    // The record's own type outranks the other hints: the name says series and the path says
    // movie, yet the answer is Live. The value is trimmed and compared without regard to case.
    QTest::newRow("xtream type wins, trimmed and any case")
        << QString::fromUtf8(R"({"xtream_type": " LIVE ", "name": "Series X", "url": "http://h/movie/1"})")
        << QStringLiteral("Live");
    QTest::newRow("xtream vod") << QString::fromUtf8(R"({"xtream_type": "vod"})") << QStringLiteral("VOD");
    QTest::newRow("xtream series") << QString::fromUtf8(R"({"xtream_type": "Series"})")
                                   << QStringLiteral("Series");
    QTest::newRow("unknown xtream type falls through")
        << QString::fromUtf8(R"({"xtream_type": "radio", "url": "xtream://series/9"})")
        << QStringLiteral("Series");
    QTest::newRow("series group") << QString::fromUtf8(R"({"group": "TV SERIES"})")
                                  << QStringLiteral("Series");
    // Both words occur and the path is a movie path as well; the series test comes first and
    // decides.
    QTest::newRow("series before vod")
        << QString::fromUtf8(R"({"name": "VOD Series", "url": "http://h/movie/1"})")
        << QStringLiteral("Series");
    // In names and groups the word is found anywhere, even inside a longer word: "Vodka" contains
    // "vod".
    QTest::newRow("vod in a name") << QString::fromUtf8(R"({"name": "Vodka Live"})") << QStringLiteral("VOD");
    QTest::newRow("movie path any case")
        << QString::fromUtf8(R"({"url": "http://h/MOVIE/u/p/1.mkv"})") << QStringLiteral("VOD");
    QTest::newRow("series path of an xtream server, any case")
        << QString::fromUtf8(R"({"url": "http://h:8080/SERIES/user/pass/1234.mkv", "name": "Episode 1"})")
        << QStringLiteral("Series");
    // Paths are stricter than names. A path counts only with a whole "/series/" segment, so
    // "webseries2" does not make this a series, though the same letters in a name would.
    QTest::newRow("a series word in a path segment is not a series path")
        << QString::fromUtf8(R"({"url": "http://h/webseries2/1.ts"})") << QStringLiteral("Live");
    QTest::newRow("xtream link is not a series by itself")
        << QString::fromUtf8(R"({"url": "xtream://live/1"})") << QStringLiteral("Live");
    QTest::newRow("no keys at all") << QStringLiteral("{}") << QStringLiteral("Live");
    // Characters whose lower case is ASCII, and a sigma whose lower case depends on its place.
    QTest::newRow("dotted capital I")
        << QString::fromUtf8(R"({"group": "SER\u0130ES"})") << QStringLiteral("Live");
    // The long s is already a lower-case letter, so lower-casing leaves it alone and "series" is
    // not found. Comparing by case folding would turn it into "s" and change the answer. The
    // escape is decoded by the JSON parser, since a raw string passes it through untouched.
    QTest::newRow("long s is not s") << QString::fromUtf8(R"({"name": "\u017feries"})")
                                     << QStringLiteral("Live");
    QTest::newRow("vod after a sigma")
        << QString::fromUtf8(R"({"name": "\u03a3VOD"})") << QStringLiteral("VOD");
    // The referer holds "/movie/", which would turn this live link into VOD if the header suffix
    // were searched too.
    QTest::newRow("a header suffix is not part of the path")
        << QString::fromUtf8(R"({"url": "http://h/live/1.ts|Referer=http://r/movie/x"})")
        << QStringLiteral("Live");
    // A number is not a usable type, so detection moves on to the group instead of failing.
    QTest::newRow("number xtream type")
        << QString::fromUtf8(R"({"xtream_type": 5, "group": "Vod"})") << QStringLiteral("VOD");
}

void ClassificationTest::content_type() {
    QFETCH(QString, record);
    // fromUtf8 reads up to a terminating zero, so the text behind data() has to be
    // zero-terminated. The same holds for status_text below.
    QTEST(QString::fromUtf8(content_type_text(detect_content_type(record_from(record))).data()), "type");
    // The grid's facts reach the type from the texts they lower anyway: the same answer.
    QTEST(QString::fromUtf8(content_type_text(channel_facts(record_from(record)).type).data()), "type");
}

void ClassificationTest::status_buckets_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("bucket");
    // The status is trimmed and compared as a whole, without regard to case: " Dead " counts but
    // "dead!" does not. Words outside the known set, empty text, null and a missing key all end up
    // as Unverified.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"status": "HLS"})", "Working"},
        {R"({"status": " Dead "})", "Dead"},
        {R"({"status": "Protocol OK"})", "Working"},
        {R"({"status": "alive"})", "Working"},
        {R"({"status": "DASH"})", "Working"},
        {R"({"status": "playlist"})", "Working"},
        {R"({"status": "Reachable"})", "Working"},
        {R"({"status": "working"})", "Working"},
        {R"({"status": "BAD URL"})", "Bad URL"},
        {R"({"status": "invalid url"})", "Bad URL"},
        {R"({"status": "Malformed URL"})", "Bad URL"},
        {R"({"status": "offline"})", "Unverified"},
        {R"({"status": ""})", "Unverified"},
        {R"({"status": null})", "Unverified"},
        {R"({})", "Unverified"},
        {R"({"status": "dead!"})", "Unverified"},
    };
    for (const auto& [record, bucket] : rows)
        QTest::newRow(record) << QString::fromUtf8(record) << QString::fromUtf8(bucket);
}

void ClassificationTest::status_buckets() {
    QFETCH(QString, record);
    QTEST(QString::fromUtf8(status_text(status_bucket(record_from(record))).data()), "bucket");
}

void ClassificationTest::url_summary_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("summary");
    // Host and extension come out in lower case while the path keeps its own: "/live/a.M3U8" gives
    // "m3u8". The query is gone before the extension is taken.
    QTest::newRow("extension lower-cased, query dropped")
        << QStringLiteral("http://H/live/a.M3U8?t=1")
        << QString::fromUtf8(
               R"({"valid":true,"scheme":"http","host":"h","path":"/live/a.M3U8","extension":"m3u8"})");
    // The extension is looked for only behind the last slash; otherwise "a.b/c" would yield "b/c".
    QTest::newRow("dot only in an earlier segment")
        << QStringLiteral("http://h/a.b/c")
        << QString::fromUtf8(R"({"valid":true,"scheme":"http","host":"h","path":"/a.b/c","extension":""})");
    QTest::newRow("trailing dot gives an empty extension")
        << QStringLiteral("http://h/x/file.")
        << QString::fromUtf8(R"({"valid":true,"scheme":"http","host":"h","path":"/x/file.","extension":""})");
    // The xtream form goes its own way: the text up to the first slash is the host with its case
    // kept, the rest is the path. An http host would have become "live".
    QTest::newRow("xtream keeps the host's case")
        << QStringLiteral(" xtream://Live/123 ")
        << QString::fromUtf8(
               R"({"valid":true,"scheme":"xtream","host":"Live","path":"/123","extension":""})");
    QTest::newRow("xtream without a slash")
        << QStringLiteral("xtream://abc")
        << QString::fromUtf8(R"({"valid":true,"scheme":"xtream","host":"abc","path":"","extension":""})");
    // "valid" reports whether the link is plausible, not whether it could be split. An ftp link is
    // refused as a channel link, yet its parts are still filled in.
    QTest::newRow("implausible but split")
        << QStringLiteral("ftp://H/a.TS")
        << QString::fromUtf8(R"({"valid":false,"scheme":"ftp","host":"h","path":"/a.TS","extension":"ts"})");
    QTest::newRow("file link without host")
        << QStringLiteral("file:a.txt")
        << QString::fromUtf8(R"({"valid":true,"scheme":"file","host":"","path":"a.txt","extension":"txt"})");
    // The suffix ends in "a.ts", so leaving it on would report "ts" as the extension.
    QTest::newRow("header suffix left out")
        << QStringLiteral("http://h/s.M3U8|User-Agent=Foo&Referer=http://r/a.ts")
        << QString::fromUtf8(
               R"({"valid":true,"scheme":"http","host":"h","path":"/s.M3U8","extension":"m3u8"})");
    QTest::newRow("failed split") << QStringLiteral("http://[::1/x")
                                  << QString::fromUtf8(
                                         R"({"valid":false,"scheme":"","host":"","path":"","extension":""})");
    QTest::newRow("empty") << QStringLiteral("  ")
                           << QString::fromUtf8(
                                  R"({"valid":false,"scheme":"","host":"","path":"","extension":""})");
}

void ClassificationTest::url_summary() {
    QFETCH(QString, url);
    QFETCH(QString, summary);
    // Comparing the dumped text pins the order of the keys and the compact layout as well as the
    // values, so reordering the fields in to_json() breaks these rows.
    QCOMPARE(to_qstring(get_url_summary(record_with_url(url)).to_json().dump()), summary);
}

void ClassificationTest::details_text() {
    // A null record is allowed and gives empty text.
    QCOMPARE(build_details_text(nullptr), std::string());
    const Channel full = record_from(QString::fromUtf8(
        R"({"name": "CNN", "url": "http://H:8080/x", "group": "News", "status": "HLS", "logo": "http://l/a.png"})"));
    // "Status" shows the stored word while "Bucket" shows the class it falls into, here HLS and
    // Working. The domain is lower-cased, but the link is printed as stored.
    QCOMPARE(
        to_qstring(build_details_text(&full)),
        QStringLiteral("CHANNEL\nName      : CNN\nGroup     : News\nType      : Live\nDomain    : h:8080\n"
                       "Status    : HLS\nBucket    : Working\nLogo      : http://l/a.png\n\nLINK\n"
                       "http://H:8080/x\n"));
    const Channel bare = record_from(QString::fromUtf8(R"({"url": "xtream://series/1"})"));
    // Missing values are not treated alike: name and group stay blank, domain and logo read "N/A",
    // and the status reads "Unverified". The type still comes out as Series, from the link alone.
    QCOMPARE(to_qstring(build_details_text(&bare)),
             QStringLiteral("CHANNEL\nName      : \nGroup     : \nType      : Series\nDomain    : N/A\n"
                            "Status    : Unverified\nBucket    : Unverified\nLogo      : N/A\n\nLINK\n"
                            "xtream://series/1\n"));
}

void ClassificationTest::group_guess_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    // The name fits both groups, so this row fixes the order in which the keyword lists are tried.
    QTest::newRow("sports before news") << QStringLiteral("ESPN News") << QStringLiteral("Sports");
    QTest::newRow("nick inside a word") << QStringLiteral("Nicknack TV") << QStringLiteral("Kids");
    QTest::newRow("news") << QStringLiteral("BBC World") << QStringLiteral("News");
    QTest::newRow("movies") << QStringLiteral("HBO Family") << QStringLiteral("Movies");
    QTest::newRow("music") << QStringLiteral("MTV Hits") << QStringLiteral("Music");
    // U+212A is a separate character whose lower case is the plain "k", so the name is searched as
    // "sky sports".
    QTest::newRow("kelvin sign lower-cases to k")
        << QStringLiteral("S\u212aY SPORTS") << QStringLiteral("Sports");
    QTest::newRow("no keyword") << QStringLiteral("Россия 24") << QStringLiteral("Other");
    QTest::newRow("empty") << QString() << QStringLiteral("Other");
}

void ClassificationTest::group_guess() {
    QFETCH(QString, name);
    QTEST(to_qstring(get_group(u8(name))), "group");
}

void ClassificationTest::logo_values_data() {
    // Each value is a piece of JSON, which lets the rows pass null, false and 0 as well as text.
    // Backslashes are therefore doubled even inside raw strings: "C:\\logos" in a row means a
    // single backslash.
    QTest::addColumn<QString>("value"); // JSON text of the value
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const QString& value, const QString& expected) {
        QTest::newRow(name) << value << expected;
    };
    row("web link", QString::fromUtf8(R"("http://x/a.png")"), QStringLiteral("http://x/a.png"));
    row("drive path with backslashes", QString::fromUtf8(R"("C:\\logos\\a.png")"),
        QStringLiteral("C:\\logos\\a.png"));
    // A drive path is recognised by its backslash only; the same path with a forward slash gives
    // an empty logo.
    row("drive path with slashes", QString::fromUtf8(R"("C:/logos/a.png")"), QString());
    row("bare file name", QString::fromUtf8(R"("a.png")"), QStringLiteral("a.png"));
    row("an svg path", QString::fromUtf8(R"("/img/a.svg")"), QStringLiteral("/img/a.svg"));
    row("a relative folder", QString::fromUtf8(R"("logos/fifteen.png")"),
        QStringLiteral("logos/fifteen.png"));
    row("not an image", QString::fromUtf8(R"("/img/a.txt")"), QString());
    row("a bare name with a blank", QString::fromUtf8(R"("my logo.png")"), QString());
    row("a scheme that is no link", QString::fromUtf8(R"("data:image/png")"), QString());
    row("junk letter", QString::fromUtf8(R"("h")"), QString());
    row("junk colon", QString::fromUtf8(R"(" :")"), QString());
    row("junk word", QString::fromUtf8(R"(" Liv")"), QString());
    // A path is decoded, so "%2F" turns into "/". Links are treated differently, as the rows
    // further down show.
    row("percent-encoded path", QString::fromUtf8(R"("%2Fimg%2Fa.png")"), QStringLiteral("/img/a.png"));
    row("list of bare names keeps the first", QString::fromUtf8(R"("a.png,b.png")"), QStringLiteral("a.png"));
    row("list of paths keeps the first", QString::fromUtf8(R"("/a.png, /b.png")"), QStringLiteral("/a.png"));
    // A comma may be part of a URL, so text that starts as a web link is not cut at one, unlike
    // the two lists of names and paths above.
    row("list of web links kept whole", QString::fromUtf8(R"("http://x/a.png,http://y/b.png")"),
        QStringLiteral("http://x/a.png,http://y/b.png"));
    // Blanks and both kinds of quote are peeled off in layers: a double quote, a single quote and
    // a blank on one side, the reverse on the other.
    row("quotes stripped", QString::fromUtf8(R"("\"' http://x/a.png '\"")"),
        QStringLiteral("http://x/a.png"));
    row("html quotes", QString::fromUtf8(R"("&quot;https://l/a.webp&quot;")"),
        QStringLiteral("https://l/a.webp"));
    row("network path", QString::fromUtf8(R"("\\\\server\\share\\a.JPG")"),
        QStringLiteral("\\\\server\\share\\a.JPG"));
    row("dot-relative", QString::fromUtf8(R"("./a.png")"), QStringLiteral("./a.png"));
    row("parent-relative", QString::fromUtf8(R"("../a.gif")"), QStringLiteral("../a.gif"));
    row("relative without dot", QString::fromUtf8(R"("img/a.png")"), QStringLiteral("img/a.png"));
    row("suffix in any case", QString::fromUtf8(R"("/IMG/A.PNG")"), QStringLiteral("/IMG/A.PNG"));
    row("drive letter outside ascii", QString::fromUtf8(R"("é:\\a.ico")"), QStringLiteral("é:\\a.ico"));
    // A link is kept as it was written: its escapes say what it points at.
    row("link keeps its escapes", QString::fromUtf8(R"("http://l/a%28b%29%20c.png")"),
        QStringLiteral("http://l/a%28b%29%20c.png"));
    row("link keeps encoded letters", QString::fromUtf8(R"(" 'https://l/%C3%B3.png' ")"),
        QStringLiteral("https://l/%C3%B3.png"));
    // Decoding would change the target: "%26" would become "&" and start a second query parameter,
    // and "%23" would become "#" and start a fragment.
    row("link keeps an encoded query and fragment", QString::fromUtf8(R"("http://l/a.png?x=1%26y=2%23z")"),
        QStringLiteral("http://l/a.png?x=1%26y=2%23z"));
    row("null", QStringLiteral("null"), QString());
    row("false", QStringLiteral("false"), QString());
    row("zero", QStringLiteral("0"), QString());
    row("spaces", QString::fromUtf8(R"("   ")"), QString());
}

void ClassificationTest::logo_values() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const Json json = Json::parse(u8(value));
    QCOMPARE(to_qstring(sanitize_logo_value(json)), expected);
    // What the readers stored is written as it is: never decoded a second time.
    QCOMPARE(to_qstring(logo_for_writing(sanitize_logo_value(json))), expected);
}

void ClassificationTest::written_logos_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    // "%25" stands for "%", so decoding on writing would give "a%41.png" and a further round
    // "aA.png". Text that already starts as a path is taken as decoded and written unchanged.
    QTest::newRow("a read path that holds an escape")
        << QStringLiteral("/img/a%2541.png") << QStringLiteral("/img/a%2541.png");
    QTest::newRow("a link") << QStringLiteral("http://l/a%2541.png") << QStringLiteral("http://l/a%2541.png");
    // Here the slashes themselves are still encoded, so the value is not yet a path and is decoded
    // once on writing.
    QTest::newRow("an encoded path from a session")
        << QStringLiteral("%2Fimg%2Fa.png") << QStringLiteral("/img/a.png");
    QTest::newRow("a bare name") << QStringLiteral("a.png") << QStringLiteral("a.png");
    QTest::newRow("a relative path") << QStringLiteral("logos/Sixteen.WEBP")
                                     << QStringLiteral("logos/Sixteen.WEBP");
    // Junk is dropped on writing too, so a stored value that did not pass through
    // sanitize_logo_value is still filtered.
    QTest::newRow("junk") << QStringLiteral(" Liv") << QString();
    QTest::newRow("blanks and quotes around a link")
        << QStringLiteral(" \"http://l/a.png\" ") << QStringLiteral("http://l/a.png");
}

void ClassificationTest::written_logos() {
    QFETCH(QString, stored);
    QTEST(to_qstring(logo_for_writing(u8(stored))), "written");
}

void ClassificationTest::adult_words_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("adult");
    // A word counts only when no letter touches it on either side. In "essex" letters stand before
    // it, and in "adults" below one stands behind it.
    QTest::newRow("a place name holds the word") << QStringLiteral("essex radio") << false;
    QTest::newRow("at the end of a word") << QStringLiteral("bbc sussex") << false;
    QTest::newRow("a word of its own") << QStringLiteral("sex tv") << true;
    QTest::newRow("bounded by punctuation and digits") << QStringLiteral("xxx2 http://h/adult/1.ts") << true;
    QTest::newRow("a pattern with a sign") << QStringLiteral("cinema 18+") << true;
    // The search must go on after a hit inside a longer word: the first "sex" sits in "essex" and
    // is refused, the later one stands alone and decides.
    QTest::newRow("a later whole occurrence counts") << QStringLiteral("essex, then sex") << true;
    // The letter before "xxx" is outside ASCII and takes more than one byte in UTF-8. It still has
    // to count as a letter, or the bytes would pass for a word boundary.
    QTest::newRow("letters of other scripts bound no word") << QString::fromUtf8("éxxx") << false;
    QTest::newRow("a longer word") << QStringLiteral("adults only") << false;
}

void ClassificationTest::adult_words() {
    QFETCH(QString, text);
    QTEST(contains_adult_word(u8(text)), "adult");
}

void ClassificationTest::facts_follow_every_write() {
    // The name ends its first word in a capital sigma, whose lower case there is the final form,
    // as the search text below expects. The group is a number and is read as the text "7".
    Channel record(Json::parse(R"({"name": "ΟΔΟΣ News", "url": "http://H.example/movie/1", "group": 7})"));
    // This is a reference to facts kept for the record, not a copy. It is used only until the
    // first write that changes them; after that the test asks channel_facts again.
    const ChannelFacts& facts = channel_facts(record);
    QCOMPARE(facts.type, ContentType::Vod);
    QCOMPARE(facts.group(), std::string_view("7"));
    QCOMPARE(facts.status(), std::string_view("Unverified"));
    QCOMPARE(facts.domain(), std::string_view("h.example"));
    QCOMPARE(to_qstring(facts.search_text()),
             QString::fromUtf8("οδος news 7 http://h.example/movie/1  vod h.example"));
    QVERIFY(!facts.looks_adult);

    const auto version = record.version();
    record.set_checked(true); // the check flag changes nothing derived
    QCOMPARE(record.version(), version);
    QVERIFY(record.checked());
    // Equal addresses show that the kept facts were reused: the version did not move, so nothing
    // was worked out again.
    QCOMPARE(&channel_facts(record), &facts);

    // Both writes touch texts that facts depend on, so the next call must give a new bucket,
    // status and adult flag. The group is in upper case, which shows that the facts lower the text
    // before looking for words.
    record.set_text("status", "Dead");
    record.set_text("group", "XXX Movies");
    QCOMPARE(channel_facts(record).bucket, Status::Dead);
    QCOMPARE(channel_facts(record).status(), std::string_view("Dead"));
    QVERIFY(channel_facts(record).looks_adult);
    // The check mark is stored under this key, so removing the key clears it.
    record.remove("_checked");
    QVERIFY(!record.checked());

    const ChannelPtr copy = record.copy();
    QVERIFY(!copy->checked());
    // The copy has its own values and facts: changing its link makes it a series, while the
    // original must still answer VOD from its movie path.
    copy->set_text("url", "xtream://series/1");
    QCOMPARE(channel_facts(*copy).type, ContentType::Series);
    QCOMPARE(channel_facts(record).type, ContentType::Vod);
}

#endif

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included after
// it because the class with Q_OBJECT is defined in this source file and must be complete before
// the generated code is compiled.
QTEST_GUILESS_MAIN(ClassificationTest)
#include "tst_classification.moc"
