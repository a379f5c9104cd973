// What a link serves: media told by its first bytes, HLS playlists read, and the check of one
// link driven request by request against a table of answers.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "content_decoding.h"
#include "gzip_bytes.h"
#include "stream_check.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace queldrax;

namespace {

// The view copies nothing, so it holds only while the byte array lives unchanged; a temporary such
// as bytes.left(4096) lasts to the end of the full expression, which is long enough for a call.
// The size is passed on its own, so zero bytes inside a body do not end it.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// MPEG-TS packets (three by default) and a little more.
QByteArray ts_bytes(int packets = 3) {
    // Three packets give 3 * 188 + 36 = 600 bytes with sync bytes at 0, 188 and 376. The "range"
    // case asks for exactly 600 bytes, so a change of the tail here must be carried over there.
    QByteArray bytes(packets * 188 + 36, '\xFF');
    for (int packet = 0; packet < packets; ++packet)
        bytes[packet * 188] = '\x47';
    // The filler is 0xFF and not 0x47, so no sync byte turns up by chance between the packets.
    return bytes;
}

// Hand-made frames: an ADTS frame of 16 bytes, an MPEG-1 layer III frame (128 kbit/s, 44.1 kHz)
// of 417, and an FLV header.
const QByteArray ADTS_FRAME = QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + QByteArray(9, '\0');
// The length follows from the header: 144 * 128000 / 44100 is 417 after rounding down, made of the
// 4 header bytes and 413 zeros. With another filler length the next header would not stand where
// this one says it does.
const QByteArray MP3_FRAME = QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(413, '\0');
// The length is given because the literal holds zero bytes, at which a plain conversion would
// stop. The last four bytes are the header's own size, 9, and the tests put the first tag right
// behind it.
const QByteArray FLV_HEADER("FLV\x01\x05\x00\x00\x00\x09", 9);

// An ftyp box alone: the start of an MP4 file without its index.
QByteArray ftyp_bytes() {
    // The box size 0x18 is 24, the whole array. The literal is split after \x18 because the "f" of
    // "ftyp" is a hex digit and would otherwise be drawn into the escape.
    return QByteArray("\x00\x00\x00\x18"
                      "ftypisom\x00\x00\x02\x00isomiso2",
                      24);
}

// A server for the check: each address answers with a status and a body, optionally after a
// redirect to another address (the final URL).
struct Site {
    // Filled by position in add(), so the order of the fields matters.
    struct Page {
        // A page stored with 206 has its body cut to the range asked for; one stored with 200 is
        // sent from its start, like a server that ignores Range.
        int status = 200;
        QByteArray body;
        QString moved_to; // the final address, when redirected
    };
    // Keyed by the exact text QUrl::toString() gives for a request. An address that was not added
    // is a refused connection in run() and a 404 in dash_manifests(), so a test can show which
    // address was chosen by adding no other.
    QHash<QString, Page> pages;
    // In the order asked, the link itself first; tests read it afterwards to see the path the
    // check took and how many bytes it was ready to accept.
    QList<StreamCheck::Request> asked;
    std::int64_t served = 0; // body bytes handed to the check

    // Adding an address again replaces its page.
    void add(const QString& url, QByteArray body, int status = 200, const QString& moved_to = {}) {
        pages.insert(url, {status, std::move(body), moved_to});
    }

    // Plays the part of the network: takes a request from next(), hands its answer back through
    // answer(), and goes on until next() has no more. The result is read only then. Requests and
    // served bytes add up in the Site, so each case starts with a fresh one.
    StreamCheck::Outcome run(const QString& link) {
        StreamCheck check{QUrl(link)};
        while (const auto request = check.next()) {
            // Noted before it is answered, so that refused requests count against the limit too.
            asked << *request;
            StreamCheck::Answer answer;
            const QString url = request->url.toString();
            if (!pages.contains(url)) {
                // The status is left as the Answer starts it: no server was reached, which is a
                // different thing from an HTTP error.
                answer.failure = "connection refused";
            } else {
                const Page& page = pages[url];
                answer.status = page.status;
                // The final address, not the one asked for, is what relative addresses in a
                // playlist must resolve against.
                answer.url = QUrl(page.moved_to.isEmpty() ? url : page.moved_to);
                QByteArray body = page.body;
                if (request->range && answer.status == 206) {
                    // With an offset at or past the end, mid() below also yields an empty body to
                    // go with the 416.
                    if (request->range->offset >= body.size())
                        answer.status = 416; // past the end
                    // A range that runs over the end is shortened to what the file has.
                    body = body.mid(request->range->offset, request->range->length);
                }
                // Decided before the cut below: a body of exactly max_bytes is complete, one byte
                // more is not. For a 206 this speaks of the part asked for, not of the whole file.
                answer.complete = body.size() <= request->max_bytes;
                answer.body = body.left(request->max_bytes);
                // Counted after the cut, so it is what the check received and can be held against
                // LINK_BYTES in bounds().
                served += answer.body.size();
            }
            check.answer(answer);
        }
        return check.result();
    }
};

// Real files of each container, made by ffmpeg from its own test sources.
QByteArray made_by_ffmpeg(const QTemporaryDir& dir, const QString& name, const QStringList& arguments) {
    // Runs in the temporary directory, so the arguments name their output relative to it and the
    // same name is passed to be read back. The files stay there for later reading by the tests.
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir.path());
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // A program that could not be started ends up here too, as the wait then returns false.
    // Callers see an empty array for each kind of failure.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    // At most the first 64 KiB come back. A test that needs a whole file, such as the MP4 with its
    // index last, opens it in the directory itself.
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

} // namespace

// One object runs the whole table of tests, so the temporary directory is shared between functions
// and rows: the DASH segments are made by the first row that needs them and found there by the
// next. File names used by different tests must therefore stay apart. The directory goes when the
// object does.
class StreamCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Qt Test calls a slot ending in _data first, to fill a table, and then the slot of the same
    // name once for each row. The two must agree on column names and types, as QFETCH looks a
    // column up by its name while the test runs.
    void real_containers_data();
    void real_containers();
    void other_bodies_data();
    void other_bodies();
    void forged_bodies_made_right_pass_data();
    void forged_bodies_made_right_pass();
    void random_bytes_never_pass();
    void playlists();
    void variant_order();
    void checks_data();
    void checks();
    void bounds();
    void compressed_bodies_data();
    void compressed_bodies();
    void dash_manifests_data();
    void dash_manifests();
    void dash_templates();
    void names_that_promise_data();
    void names_that_promise();
    void decoded_facts_in_a_line();
};

// Each row names the file to read, the arguments that make it and the text expected for its kind.
// The file name stands twice, as a column and as ffmpeg's output, and both must match or the row
// fails as if ffmpeg had.
void StreamCheckTest::real_containers_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("kind");
    // Pictures and tones come from ffmpeg's own generators, so no sample files are needed; the
    // small size and the single second keep each row quick.
    const QStringList video = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1"};
    const QStringList audio = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
    QTest::newRow("MPEG-TS") << "a.ts" << video + QStringList{"-c:v", "mpeg2video", "-f", "mpegts", "a.ts"}
                             << "MPEG-TS";
    // The faststart flag moves the moov box in front of the media, so it falls within the 4096
    // bytes that the second look in real_containers() is given.
    QTest::newRow("MP4, its index first")
        << "a.mp4" << video + QStringList{"-c:v", "mpeg4", "-movflags", "+faststart", "a.mp4"} << "MP4";
    // In this mode each 188-byte packet has a 4-byte time stamp before it, so the sync bytes lie
    // 192 apart and the first is at offset 4.
    QTest::newRow("M2TS") << "a.m2ts"
                          << video + QStringList{"-c:v", "mpeg2video", "-f", "mpegts", "-mpegts_m2ts_mode",
                                                 "1",    "a.m2ts"}
                          << "M2TS";
    // The row reads the first segment, not the playlist f.m3u8 that the muxer also writes. The
    // initialization section goes to a file of its own, so the segment has to be known without a
    // moov.
    QTest::newRow("fragmented MP4 segment")
        << "seg0.m4s"
        << video +
               QStringList{
                   "-c:v",      "mpeg4", "-f", "hls", "-hls_segment_type", "fmp4", "-hls_segment_filename",
                   "seg%d.m4s", "f.m3u8"}
        << "fragmented MP4";
    QTest::newRow("ADTS AAC") << "a.aac" << audio + QStringList{"-c:a", "aac", "-f", "adts", "a.aac"}
                              << "AAC audio";
    // Without the ID3 tag and the Xing frame the file starts with ordinary audio frames, so it can
    // be told only by the frames following one another.
    QTest::newRow("MP3 without a tag")
        << "a.mp3"
        << audio + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0", "a.mp3"}
        << "MP3 audio";
    // With ffmpeg's default tag in front the expected kind is that of the tag, "ID3 audio", and
    // not "MP3 audio".
    QTest::newRow("MP3 with a tag") << "t.mp3" << audio + QStringList{"-c:a", "libmp3lame", "t.mp3"}
                                    << "ID3 audio";
    QTest::newRow("FLV") << "a.flv" << video + QStringList{"-c:v", "flv", "a.flv"} << "FLV";
    // WebM is a profile of Matroska and shares its EBML header, hence the one name for both.
    QTest::newRow("WebM") << "a.webm" << video + QStringList{"-c:v", "libvpx", "a.webm"} << "Matroska";
}

// Sniffs the real file twice, once with up to 64 KiB and once with its first 4096 bytes, and
// expects the same kind from both.
void StreamCheckTest::real_containers() {
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, kind);
    const QByteArray bytes = made_by_ffmpeg(dir, file, arguments);
    QVERIFY2(!bytes.isEmpty(), "ffmpeg could not make the file");
    QCOMPARE(to_qstring(media_kind_text(sniff_media(view(bytes)))), kind);
    // A live stream cut anywhere after its first frames still shows what it is.
    QCOMPARE(to_qstring(media_kind_text(sniff_media(view(bytes.left(4096))))), kind);
    // The two tests must not both accept a body, or a media file could be parsed as a playlist.
    QVERIFY(!is_hls_playlist(view(bytes)));
}

// Bodies that must be refused, each with the reason shown to the user. Several differ by one frame
// or one byte from a row of forged_bodies_made_right_pass_data(), so the two tables together mark
// where the line lies.
void StreamCheckTest::other_bodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << "dead: empty body";
    // Blank characters count as nothing, so the reason is the same as for no bytes at all.
    QTest::newRow("blanks") << QByteArray(" \r\n\t") << "dead: empty body";
    QTest::newRow("web page") << QByteArray("<!DOCTYPE html><html><body>Not in your region</body></html>")
                              << "dead: a web page, not a stream";
    // A byte-order mark, blanks, capitals and a missing doctype must not hide a web page.
    QTest::newRow("web page without doctype")
        << QByteArray("\xEF\xBB\xBF\n  <HTML><HEAD><TITLE>x") << "dead: a web page, not a stream";
    QTest::newRow("text") << QByteArray("FAILED TO CONNECT") << "dead: not a media stream";
    QTest::newRow("json") << QByteArray(R"({"error": "token expired"})") << "dead: not a media stream";
    // 200 bytes hold the sync bytes at 0 and 188 but end before the third at 376: two in step are
    // not enough.
    QTest::newRow("one TS packet only") << ts_bytes().left(200) << "dead: not a media stream";
    QTest::newRow("sync bytes out of step") << [] {
        QByteArray bytes = ts_bytes();
        // 376 is 2 * 188, the third sync byte; the first two are left in place.
        bytes[376] = 'x';
        return bytes;
    }() << "dead: not a media stream";
    // The header declares a frame of 16 bytes, so the next header would be due at offset 16, where
    // an "a" stands instead.
    QTest::newRow("one ADTS header") << QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + QByteArray(40, 'a')
                                     << "dead: not a media stream";
    // Forged: each has what a weaker test would take, and no more.
    QTest::newRow("a web page with three sync bytes") << [] {
        // "G" is 0x47, the sync byte. The opening text takes 28 bytes, so offsets 188 and 376 fall
        // in the run of x and can be overwritten without harming the tags. The body then has three
        // sync bytes in step, yet the page's markup has to win.
        QByteArray page = "G<!DOCTYPE html><html><body>" + QByteArray(4000, 'x') + "</body></html>";
        page[188] = page[376] = 'G';
        return page;
    }() << "dead: a web page, not a stream";
    QTest::newRow("sync bytes that stop after 4 KiB") << [] {
        QByteArray bytes = ts_bytes(40);
        // Packet 30 starts at 30 * 188 = 5640, beyond the first 4 KiB. The other 39 sync bytes are
        // in order, so this fails if the sniffer is content with the beginning of a body.
        bytes[30 * 188] = 'x';
        return bytes;
    }() << "dead: not a media stream";
    // The brand says MP4, but without an index nothing can be played, so there is a reason of its
    // own instead of "not a media stream".
    QTest::newRow("an ftyp box alone") << ftyp_bytes() << "dead: MP4 without its index";
    // The zeros read as a box of size zero; a walk that simply added that size would stand still.
    QTest::newRow("an ftyp box and zeros")
        << ftyp_bytes() + QByteArray(100, '\0') << "dead: MP4 without its index";
    QTest::newRow("a box size that wraps around") << [] {
        // ftyp, then a box whose 64-bit size would carry the walk back before it.
        QByteArray bytes = ftyp_bytes();
        // A 32-bit size of 1 means that a 64-bit size follows the type. 0xFFFFFFFFFFFFFFF0 is -16
        // when it wraps, and this box starts at 24, so the next step would land on 8, inside ftyp,
        // and the walk could go round again.
        bytes += QByteArray("\x00\x00\x00\x01"
                            "free"
                            "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xF0",
                            16);
        bytes += QByteArray(64, '\0');
        return bytes;
    }() << "dead: MP4 without its index";
    // The moof is well formed: 16 bytes, 8 for its own header and 8 for an empty mfhd. Where the
    // mdat should follow there are zeros, so there is a fragment header without media.
    QTest::newRow("a moof without its mdat")
        << QByteArray("\x00\x00\x00\x10moof\x00\x00\x00\x08mfhd", 16) + QByteArray(100, '\0')
        << "dead: MP4 without its index";
    // Two frames agree, the second at 16, but the third header due at 32 is missing.
    QTest::newRow("two ADTS frames") << ADTS_FRAME + ADTS_FRAME + QByteArray(40, 'a')
                                     << "dead: not a media stream";
    // As with ADTS: headers at 0 and 417 agree, and none stands at 834.
    QTest::newRow("two MP3 frames") << MP3_FRAME + MP3_FRAME + QByteArray(40, 'a')
                                    << "dead: not a media stream";
    // After the 9 header bytes come a 4-byte previous tag size, zero for the first tag, and a tag
    // type; a run of "a" gives neither.
    QTest::newRow("an FLV header alone") << FLV_HEADER + QByteArray(40, 'a') << "dead: not a media stream";
    // The previous tag size is right here, so it is the type alone, 7, that has to be refused: FLV
    // knows 8 for audio, 9 for video and 18 for script data.
    QTest::newRow("an FLV tag of no known type")
        << FLV_HEADER + QByteArray("\x00\x00\x00\x00\x07", 5) + QByteArray(40, '\0')
        << "dead: not a media stream";
    // The header is sound in itself: 0x8B announces 11 bytes, which are the DocType id 42 82, its
    // length 0x88 for 8, and eight letters. Only the DocType is foreign, so the magic alone must
    // not decide.
    QTest::newRow("an EBML header of another kind")
        << QByteArray("\x1A\x45\xDF\xA3\x8B\x42\x82\x88mystuffs", 16) + QByteArray(40, '\0')
        << "dead: not a media stream";
    QTest::newRow("the EBML magic and junk")
        << QByteArray("\x1A\x45\xDF\xA3", 4) + QByteArray(40, 'j') << "dead: not a media stream";
}

// The accepted side of the line: the smallest forms that pass, built from the same pieces as the
// refused bodies.
void StreamCheckTest::forged_bodies_made_right_pass_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    // One sync byte more than the refused body of 200 bytes.
    QTest::newRow("three TS packets") << ts_bytes() << "MPEG-TS";
    // A stream joined in the middle need not begin on a packet: the first sync byte is at 1000, so
    // the sniffer has to look for a start.
    QTest::newRow("TS after other bytes") << QByteArray(1000, 'j') + ts_bytes(8) << "MPEG-TS";
    QTest::newRow("TS packets of 204 bytes") << [] {
        // The 188 bytes of a packet may be followed by 16 bytes of error correction, which puts
        // the sync bytes 204 apart; in steps of 188 they would not line up.
        QByteArray bytes(6 * 204, '\xFF');
        for (int packet = 0; packet < 6; ++packet)
            bytes[packet * 204] = '\x47';
        return bytes;
    }() << "MPEG-TS";
    // The headers stand at 0, 16 and 32, and the body ends exactly with the third frame, so no
    // fourth header may be required.
    QTest::newRow("three ADTS frames") << ADTS_FRAME + ADTS_FRAME + ADTS_FRAME << "AAC audio";
    QTest::newRow("three MP3 frames") << MP3_FRAME + MP3_FRAME + MP3_FRAME << "MP3 audio";
    // The same five bytes as in the refused tag, but with type 0x12, which is 18, script data.
    QTest::newRow("an FLV script tag")
        << FLV_HEADER + QByteArray("\x00\x00\x00\x00\x12", 5) + QByteArray(40, '\0') << "FLV";
    // 0x87 announces 7 bytes: the id 42 82, the length 0x84 for 4, and "webm".
    QTest::newRow("an EBML header of a WebM file")
        << QByteArray("\x1A\x45\xDF\xA3\x87\x42\x82\x84webm", 12) + QByteArray(40, '\0') << "Matroska";
}

// QTEST takes the expected value from the column "kind" of the current row, so it needs no QFETCH.
void StreamCheckTest::forged_bodies_made_right_pass() {
    QFETCH(QByteArray, body);
    QTEST(to_qstring(media_kind_text(sniff_media(view(body)))), "kind");
}

// Both steps are checked in the order they depend on: first that the body is no media, then the
// reason, which has a meaning only in that case.
void StreamCheckTest::other_bodies() {
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    QCOMPARE(sniff_media(view(body)), MediaKind::None);
    QCOMPARE(not_media_reason(view(body)), reason);
}

// A guard against tests that are too easily satisfied: short patterns such as an MP3 sync word
// turn up by chance in 20000 bodies of noise.
void StreamCheckTest::random_bytes_never_pass() {
    // The seed is fixed, so a failure comes back in the same round with the same bytes.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 20000; ++round) {
        // The upper bound is exclusive: lengths run from 1 to 2047. The buffer may start
        // uninitialized because the loop below writes each byte before it is read.
        QByteArray bytes(static_cast<int>(random.bounded(1, 2048)), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        QVERIFY2(sniff_media(view(bytes)) == MediaKind::None, bytes.left(16).toHex().constData());
    }
}

void StreamCheckTest::playlists() {
    // Master: CRLF, a byte-order mark, quoted attributes with commas, a variant without BANDWIDTH.
    const HlsPlaylist master = parse_hls_playlist(
        "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,"
        "mp4a.40.2\""
        "\r\nlow/index.m3u8\r\n\r\n#EXT-X-STREAM-INF:RESOLUTION=1920x1080\r\nhttp://cdn.test/hd.m3u8\r\n");
    // One STREAM-INF tag is enough to make a playlist a master; the media playlist further down
    // must come out with this flag unset.
    QVERIFY(master.master);
    QCOMPARE(master.variants.size(), std::size_t(2));
    QCOMPARE(master.variants[0].uri, std::string("low/index.m3u8"));
    QCOMPARE(master.variants[0].bandwidth, std::int64_t(800000));
    // The comma inside the quotes belongs to the value; splitting the attributes at each comma
    // would lose the audio codec.
    QCOMPARE(master.variants[0].codecs, std::string("avc1.4d401e,mp4a.40.2"));
    // -1 stands for a missing BANDWIDTH, which keeps it apart from a declared number and sorts
    // such a variant last in variants_to_try().
    QCOMPARE(master.variants[1].bandwidth, std::int64_t(-1));
    QCOMPARE(master.variants[1].resolution, std::string("1920x1080"));

    // Media: CR line ends, byte ranges (one following the last), a map with its range, a key.
    const HlsPlaylist media = parse_hls_playlist(
        "#EXTM3U\r#EXT-X-TARGETDURATION:2\r#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\r"
        "#EXTINF:2,\r#EXT-X-BYTERANGE:1000@720\rall.mp4\r#EXTINF:2,\r#EXT-X-BYTERANGE:500\rall.mp4\r"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1\r#EXTINF:2,\rs3.ts\r"
        "#EXT-X-KEY:METHOD=NONE\r#EXTINF:2,\rs4.ts\r");
    QVERIFY(!media.master);
    QCOMPARE(media.segments.size(), std::size_t(4));
    // The tag reads length@offset, and ByteRange holds them in the same order: 1000 bytes from
    // 720.
    QCOMPARE(*media.range(media.segments[0]), (ByteRange{1000, 720}));
    // Address, range and key are asked of the playlist with the segment as argument, so a segment
    // is of use only together with the playlist it came from.
    QCOMPARE(media.uri(media.segments[0]), std::string_view("all.mp4"));
    // The second range gives no offset and so goes on where the last one ended: 720 + 1000 = 1720.
    QCOMPARE(*media.range(media.segments[1]), (ByteRange{500, 1720}));
    // A range belongs to its own segment; the third has no BYTERANGE tag and must not inherit one.
    QVERIFY(!media.range(media.segments[2]));
    // A key applies from its tag onward, until METHOD=NONE ends it before the fourth segment.
    QVERIFY(media.segments[2].encrypted);
    QCOMPARE(media.key_uri(media.segments[2]), std::string_view("key.bin"));
    QVERIFY(!media.segments[3].encrypted);
    QVERIFY(media.map);
    QCOMPARE(media.map->uri, std::string("init.mp4"));
    QCOMPARE(*media.map->range, (ByteRange{720, 0}));

    // A byte-order mark may come before the tag, a blank may not.
    QVERIFY(is_hls_playlist("\xEF\xBB\xBF#EXTM3U\n"));
    QVERIFY(!is_hls_playlist(" #EXTM3U\n"));
    // A playlist without segments still parses; turning that into a dead link is left to the
    // check, as the "empty playlist" case shows.
    QVERIFY(parse_hls_playlist("#EXTM3U\n").segments.empty());
}

void StreamCheckTest::variant_order() {
    // Each address is made of the bandwidth and the position in the list, giving "100-0", "-1-1",
    // "300-2", "200-3" and "300-4", so the result shows how equal bandwidths were ordered.
    HlsPlaylist master;
    for (std::int64_t bandwidth : {100, -1, 300, 200, 300})
        master.variants.push_back(
            {std::to_string(bandwidth) + "-" + std::to_string(master.variants.size()), bandwidth, {}, {}});
    QStringList order;
    // Four of the five are asked for, and the one left out must be the variant of unknown
    // bandwidth.
    for (const HlsVariant& variant : variants_to_try(master, 4))
        order << QString::fromStdString(variant.uri);
    // Highest bandwidth first; the two of 300 keep the order of the playlist.
    QCOMPARE(order, (QStringList{"300-2", "300-4", "200-3", "100-0"}));
}

// A row carries only a key. The site and the expected outcome are built in the branch of checks()
// with that key, so a new case needs a line in both places.
void StreamCheckTest::checks_data() {
    QTest::addColumn<QString>("case_name");
    QTest::newRow("plain TS") << "ts";
    QTest::newRow("web page") << "html";
    QTest::newRow("answer 404") << "404";
    QTest::newRow("master, best variant gone") << "master";
    QTest::newRow("segment gone") << "segment 404";
    QTest::newRow("segment is a web page") << "segment html";
    QTest::newRow("empty playlist") << "empty playlist";
    QTest::newRow("master names itself") << "loop";
    QTest::newRow("encrypted") << "encrypted";
    QTest::newRow("key of the wrong size") << "bad key";
    QTest::newRow("fragmented MP4 with a map") << "fmp4";
    QTest::newRow("byte range") << "range";
    QTest::newRow("redirected playlist") << "redirect";
    QTest::newRow("no variant plays") << "no variant";
    QTest::newRow("one long key for many short segments") << "long key";
    QTest::newRow("an absurd resolution is none") << "absurd resolution";
    QTest::newRow("a programme missing its middle segment") << "middle gone";
    QTest::newRow("a live window: its newest segment") << "live";
    QTest::newRow("a placeholder clip") << "placeholder";
    QTest::newRow("MP4 with its index last") << "moov last";
    QTest::newRow("MP4 index last, Range ignored") << "moov last, no range";
    QTest::newRow("MP4 index past the file's end") << "moov past the end";
}

// Each branch fills the site and sets the expected outcome; the run and the comparisons are shared
// below. Since an address that was not added is refused, adding just the expected segment also
// proves that the check chose it.
void StreamCheckTest::checks() {
    QFETCH(QString, case_name);
    Site site;
    const QString base = "http://h.test/";
    // The "loop" case counts on this last part of the address: its playlist names "live", which
    // resolves to the link itself.
    QString link = base + "live";
    QString reason;
    bool plays = false;
    // A programme (its end listed): its middle segment first.
    const QByteArray media_list =
        "#EXTM3U\n#EXTINF:2,\ns1.ts\n#EXTINF:2,\ns2.ts\n#EXTINF:2,\ns3.ts\n#EXT-X-ENDLIST\n";
    if (case_name == "ts") {
        site.add(link, ts_bytes());
        plays = true;
        reason = "plays: MPEG-TS";
    } else if (case_name == "html") {
        site.add(link, "<html><body>geo blocked</body></html>");
        reason = "dead: a web page, not a stream";
    } else if (case_name == "404") {
        site.add(link, "", 404);
        reason = "dead: HTTP 404";
    } else if (case_name == "master") {
        site.add(
            link,
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080,CODECS=\"avc1.640028\"\n"
            "hd/list.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.4d401e\"\n"
            "sd/list.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\nmd/list.m3u8\n");
        // By bandwidth the order is hd, md, sd. The hd list is gone, so md is next although it is
        // listed last; sd is not added because the check must be done before it gets there.
        site.add(base + "hd/list.m3u8", "", 404);
        site.add(base + "md/list.m3u8", media_list);
        site.add(base + "md/s2.ts", ts_bytes());
        plays = true;
        // The summary describes what the master declares, so 1920x1080 stays the maximum although
        // that variant could not be fetched.
        reason = "plays: HLS, 3 variants up to 1920x1080, segment MPEG-TS";
    } else if (case_name == "segment 404") {
        site.add(link, media_list);
        // s1.ts and s3.ts are not added, so asking for them brings a refused connection. The
        // reason reported must still be the 404 of the middle segment.
        site.add(base + "s2.ts", "", 404);
        reason = "dead: HLS segment HTTP 404";
    } else if (case_name == "segment html") {
        site.add(link, media_list);
        site.add(base + "s2.ts", "<!doctype html><p>expired");
        reason = "dead: HLS segment: a web page, not a stream";
    } else if (case_name == "empty playlist") {
        site.add(link, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
        reason = "dead: HLS playlist without segments";
    } else if (case_name == "loop") {
        // The relative address "live" leads back to the link, which must be noticed by its
        // address, before requests are spent on it until the limit.
        site.add(link, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlive\n");
        reason = "dead: HLS playlist loop";
    } else if (case_name == "encrypted" || case_name == "bad key") {
        site.add(
            link,
            "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k\"\n#EXTINF:2,\ns1.ts\n#EXTINF:2,\ns2.ts\n");
        // The key's address starts with a slash and so resolves from the root of the host. An
        // AES-128 key has 16 bytes; "no key" has 6 and stands for an error text sent in place of a
        // key.
        site.add(base + "keys/k", case_name == "encrypted" ? QByteArray(16, 'k') : QByteArray("no key"));
        // Encrypted data shows no container, so this filler, which is no known media, must be
        // accepted once the key is good. Without an end tag the list is a live window, hence
        // s2.ts, the newest.
        site.add(base + "s2.ts", QByteArray(4096, '\x5A'));
        plays = case_name == "encrypted";
        reason = plays ? "plays: HLS, encrypted" : "dead: HLS key is not 16 bytes";
    } else if (case_name == "fmp4") {
        site.add(link, "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\nseg1.m4s\n");
        // Real sections, made by ffmpeg: the map's ftyp and moov, a segment's moof and mdat.
        made_by_ffmpeg(dir, "fmp4.m3u8",
                       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", "-f",
                        "hls", "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "fmp4_init.mp4",
                        "-hls_segment_filename", "fmp4_%d.m4s", "fmp4.m3u8"});
        // The return value of the ffmpeg run above is not looked at; if it failed, these files are
        // missing and the QVERIFY below stops the row.
        QFile init(dir.filePath("fmp4_init.mp4"));
        QFile segment(dir.filePath("fmp4_0.m4s"));
        QVERIFY(init.open(QIODevice::ReadOnly) && segment.open(QIODevice::ReadOnly));
        site.add(base + "init.mp4", init.readAll());
        site.add(base + "seg1.m4s", segment.readAll());
        plays = true;
        reason = "plays: HLS, segment fragmented MP4";
    } else if (case_name == "range") {
        site.add(link, "#EXTM3U\n#EXT-X-BYTERANGE:600@1000\n#EXTINF:2,\nall.ts\n");
        // The part of 600 bytes from 1000 is exactly the three packets behind the zeros. The page
        // is stored with 206 so that Site cuts it as asked.
        site.add(base + "all.ts", QByteArray(1000, '\0') + ts_bytes(), 206);
        plays = true;
        reason = "plays: HLS, segment MPEG-TS";
    } else if (case_name == "redirect") {
        // Relative addresses resolve against where the playlist was found.
        site.add(link, media_list, 200, "http://cdn.test/x/list.m3u8");
        site.add("http://cdn.test/x/s2.ts", ts_bytes());
        plays = true;
        reason = "plays: HLS, segment MPEG-TS";
    } else if (case_name == "absurd resolution") {
        // The first width still fits 64 bits, but multiplied by 720 it does not, so comparing
        // sizes by area would overflow. The second has signs a resolution may not have. Both count
        // as variants without a resolution, which leaves 1280x720 as the maximum.
        site.add(link, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9,RESOLUTION=1222222222222222281x720\nbig.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=8,RESOLUTION=+99999x-2\nodd.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=7,RESOLUTION=1280x720\nhd.m3u8\n");
        // A resolution that is thrown out does not disqualify its variant: with the highest
        // bandwidth it is still tried first, and it plays.
        site.add(base + "big.m3u8", media_list);
        site.add(base + "s2.ts", ts_bytes());
        plays = true;
        reason = "plays: HLS, 3 variants up to 1280x720, segment MPEG-TS";
    } else if (case_name == "long key") {
        // A key address of 16 KiB and thousands of one-letter segments in one playlist: its
        // segments share the key's text (the parse stays near the playlist's size).
        const QByteArray key_path = "/keys/" + QByteArray(16 * 1024, 'k');
        QByteArray list = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + key_path + "\"\n";
        // Each round adds 2 bytes, so the list ends below PLAYLIST_BYTES and is not refused as too
        // large. The lines count as segments without an EXTINF before them.
        while (list.size() < StreamCheck::PLAYLIST_BYTES - 8)
            list += "s\n";
        site.add(link, list);
        // The base already ends with a slash, so the one that starts the key's path is dropped.
        site.add(base + key_path.mid(1), QByteArray(16, 'k'));
        site.add(base + "s", QByteArray(4096, '\x5A'));
        plays = true;
        reason = "plays: HLS, encrypted";
    } else if (case_name == "middle gone") {
        site.add(link, media_list);
        // The middle segment is gone and the first is a web page, yet the third plays: one good
        // segment is enough for the link.
        site.add(base + "s2.ts", "", 404);
        site.add(base + "s1.ts", "<html>gone too</html>");
        site.add(base + "s3.ts", ts_bytes());
        plays = true;
        reason = "plays: HLS, segment MPEG-TS";
    } else if (case_name == "live") {
        site.add(
            link,
            "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:2,\ns1.ts\n#EXTINF:2,\ns2.ts\n#EXTINF:2,\ns3.ts\n");
        // Without an end tag the list is a live window, whose oldest entries are the first to
        // expire, so the newest is asked for.
        site.add(base + "s3.ts", ts_bytes());
        plays = true;
        reason = "plays: HLS, segment MPEG-TS";
    } else if (case_name == "placeholder") {
        // The body is good MPEG-TS; it is the file name in the final address that gives the
        // placeholder away, so the check has to look beyond the bytes.
        site.add(link, ts_bytes(), 200, "http://h.test/images/NoSignal.ts");
        reason = "dead: the provider's placeholder";
    } else if (case_name.startsWith("moov")) {
        // An MP4 made with its index after its media: the index is asked for where the boxes put it.
        QByteArray file = made_by_ffmpeg(dir, "last.mp4",
                                         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4",
                                          "-c:v", "mpeg4", "-q:v", "2", "last.mp4"});
        // Read again from disk, because made_by_ffmpeg() returns no more than 64 KiB and the index
        // lies beyond that.
        QFile whole(dir.filePath("last.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        file = whole.readAll();
        // A guard on the case itself: if the clip were small enough for the first read to hold the
        // index, the row would pass without a second request having been tested.
        QVERIFY2(file.size() > 2 * StreamCheck::MEDIA_BYTES,
                 "the clip is too small to put its index out of reach");
        QVERIFY(file.indexOf("moov") > StreamCheck::MEDIA_BYTES);
        // The cut falls 100 bytes before the word "moov", while the media box still declares its
        // full size. The place it points to is then past the end of the file, and Site answers
        // 416.
        if (case_name == "moov past the end")
            file.truncate(file.indexOf("moov") - 100);
        // With 200 the site ignores the range and sends the file from its start again, so the
        // index stays out of reach.
        site.add(link, file, case_name == "moov last, no range" ? 200 : 206);
        plays = case_name == "moov last";
        // An index past the file's end is a fault of the file, so the link is dead. An index that
        // the server will not let the check reach proves nothing either way, so that outcome is
        // unknown and its text has no "dead:".
        reason = plays                              ? "plays: MP4"
                 : case_name == "moov past the end" ? "dead: MP4 without its index"
                                                    : "MP4 index beyond the check's bounds";
    } else if (case_name == "no variant") {
        site.add(link,
                 "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nb.m3u8\n");
        // The variant with the higher bandwidth fails with 404 and the other with a web page; the
        // reason expected is that of the second one.
        site.add(base + "a.m3u8", "", 404);
        site.add(base + "b.m3u8", "<html>");
        reason = "dead: HLS variant is not a playlist";
    }
    const StreamCheck::Outcome outcome = site.run(link);
    QCOMPARE(outcome.reason, reason);
    QCOMPARE(outcome.plays, plays);
    // One case alone may be undecided; in the others a link that does not play must be plainly
    // dead.
    QCOMPARE(outcome.unknown, case_name == "moov last, no range");
    // Holds for each case, whatever path it took.
    QVERIFY(site.asked.size() <= StreamCheck::LINK_REQUESTS);
    if (case_name == "master") {
        // The text is compared as a whole, so the order of the keys counts as well. The codecs
        // follow the order of the playlist, and the variant without CODECS adds none.
        QCOMPARE(QString::fromStdString(outcome.stream_info.dump()),
                 R"({"container":"HLS","variants":3,"max_resolution":"1920x1080","max_bandwidth":5000000,)"
                 R"("codecs":["avc1.640028","avc1.4d401e"],"segment":"MPEG-TS"})");
        // Best first: the gone HD list, then 720p; the middle segment of its three.
        QCOMPARE(site.asked[1].url.toString(), base + "hd/list.m3u8");
        QCOMPARE(site.asked[2].url.toString(), base + "md/list.m3u8");
        QCOMPARE(site.asked[3].url.toString(), base + "md/s2.ts");
    }
    if (case_name == "ts")
        QCOMPARE(QString::fromStdString(outcome.stream_info.dump()), R"({"container":"MPEG-TS"})");
    if (case_name == "range") {
        // The segment's range has to reach the request, and its length also becomes the bound for
        // the body, far below what a media body may otherwise take.
        QCOMPARE(*site.asked.last().range, (ByteRange{600, 1000}));
        QCOMPARE(site.asked.last().max_bytes, std::int64_t(600));
    }
    // Facts about a stream are given only for a link that plays, so a half-examined one leaves
    // none behind.
    if (!plays)
        QVERIFY(outcome.stream_info.is_null());
}

void StreamCheckTest::bounds() {
    const QString base = "http://h.test/";
    {
        // A playlist cut at a media body's bound is asked for whole once; longer than that fails.
        Site site;
        // The lines of "#" are comment text to a playlist, so only the size matters here.
        site.add(base + "big", "#EXTM3U\n" + QByteArray(300 * 1024, '#'));
        const StreamCheck::Outcome outcome = site.run(base + "big");
        QCOMPARE(outcome.reason, "dead: HLS playlist too large");
        // First the link is read as if it were media, since nothing is known of it yet. The first
        // bytes show a playlist and the body is incomplete, so it is asked for again with the
        // larger bound; no third attempt follows.
        QCOMPARE(site.asked.size(), 2);
        QCOMPARE(site.asked[0].max_bytes, StreamCheck::MEDIA_BYTES);
        QCOMPARE(site.asked[1].max_bytes, StreamCheck::PLAYLIST_BYTES);
    }
    {
        // A playlist a little over 64 KiB plays after its second read.
        Site site;
        QByteArray list = "#EXTM3U\n";
        // More than 64 KiB and less than the playlist bound. Each entry names the same address, so
        // the one picked makes no difference to the site.
        while (list.size() < 100 * 1024)
            list += "#EXTINF:2,\nsegment.ts\n";
        site.add(base + "long", list);
        site.add(base + "segment.ts", ts_bytes());
        QCOMPARE(site.run(base + "long").reason, "plays: HLS, segment MPEG-TS");
        // The cut playlist, the whole playlist and one segment.
        QCOMPARE(site.asked.size(), 3);
    }
    {
        // A live stream that never ends costs its first 64 KiB.
        Site site;
        // 6000 packets are more than a million bytes, far beyond one media read.
        site.add(base + "endless", ts_bytes(6000));
        QCOMPARE(site.run(base + "endless").reason, "plays: MPEG-TS");
        // The cut body already shows the container, so being incomplete is no ground for another
        // request, unlike with a playlist.
        QCOMPARE(site.asked.size(), 1);
        QCOMPARE(site.asked[0].max_bytes, StreamCheck::MEDIA_BYTES);
    }
    {
        // Every variant's key and segment cost requests: the ninth is never made.
        Site site;
        // The full path would take ten requests: the master, then a list, a key and a segment for
        // each of three variants, 1 + 3 * 3. With its segment gone each variant sends the check on
        // to the next, until the limit cuts it off.
        QByteArray master = "#EXTM3U\n";
        for (int i = 0; i < 3; ++i) {
            master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(10 - i) + "\nv" +
                      QByteArray::number(i) + ".m3u8\n";
            site.add(base + "v" + QString::number(i) + ".m3u8",
                     "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:2,\ns.ts\n");
        }
        site.add(base + "master", master);
        site.add(base + "k", QByteArray(16, 'k'));
        site.add(base + "s.ts", "", 404);
        const StreamCheck::Outcome outcome = site.run(base + "master");
        QCOMPARE(outcome.reason, "dead: too many requests");
        // The limit has to be used up and not merely respected.
        QCOMPARE(site.asked.size(), StreamCheck::LINK_REQUESTS);
    }
    {
        // Bodies of one link never add up past 512 KiB: each request asks for what is left.
        Site site;
        QByteArray master = "#EXTM3U\n";
        for (int i = 0; i < 3; ++i)
            master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(10 - i) + "\nv" +
                      QByteArray::number(i) + ".m3u8\n";
        // The master and the three lists come to about 800 KiB together, while each one alone is
        // within the playlist bound, so it is the sum that has to stop the check.
        master += QByteArray(200 * 1024, '#');
        site.add(base + "master", master);
        for (int i = 0; i < 3; ++i)
            site.add(base + "v" + QString::number(i) + ".m3u8", "#EXTM3U\n" + QByteArray(200 * 1024, '#'));
        // Running out of bytes is reported in the same words as running out of requests.
        QCOMPARE(site.run(base + "master").reason, "dead: too many requests");
        QVERIFY2(site.served <= StreamCheck::LINK_BYTES, QByteArray::number(qint64(site.served)).constData());
    }
}

// Two marks stand in the column "decoded" instead of bytes: "-" where nothing may come out, and
// "?" where only the beginning can be foretold.
void StreamCheckTest::compressed_bodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QByteArray>("decoded"); // what comes out; "-" for nothing
    QTest::addColumn<bool>("complete");
    const QByteArray text = "#EXTM3U\n#EXTINF:2,\ns.ts\n";
    QTest::newRow("gzip") << testing::gzip(text) << QByteArray("gzip") << qint64(1024) << text << true;
    // qCompress() puts the length in four bytes before the zlib stream, and mid(4) takes them off.
    // The capital letter in "Deflate" shows that the case of the name must not matter.
    QTest::newRow("deflate, zlib-wrapped")
        << qCompress(text).mid(4) << QByteArray("Deflate") << qint64(1024) << text << true;
    QTest::newRow("deflate, raw") <<
        [&] {
            // Some servers send deflate without its wrapper. Two header bytes and the four of the
            // checksum are removed, six in all, so the decoder has to accept both forms under one
            // name.
            QByteArray raw = qCompress(text).mid(4);
            return raw.mid(2, raw.size() - 6); // without the zlib header and its checksum
        }() << QByteArray("deflate")
                                  << qint64(1024) << text << true;
    // Eight million bytes pack into very few, so the bound must hold for what comes out and not
    // for what goes in. The 1000 bytes are kept and marked as incomplete.
    QTest::newRow("a bomb stops at the bound")
        << testing::gzip(QByteArray(8 << 20, 'a')) << QByteArray("gzip") << qint64(1000)
        << QByteArray(1000, 'a') << false;
    QByteArray lines;
    // The factor scatters the numbers (0, 7919, 15838 and so on), so the text does not pack so
    // well that 2000 bytes would hold the whole of it. The first is segment0, which the test looks
    // for.
    for (int i = 0; i < 20000; ++i)
        lines += "#EXTINF:2,\nsegment" + QByteArray::number(i * 7919 % 100003) + ".ts\n";
    // The text is about half a million bytes, below the bound of 1 MiB, so it is the end of the
    // input that stops the decoding. What came out before must still be delivered.
    QTest::newRow("cut in the middle") << testing::gzip(lines).left(2000) << QByteArray("gzip")
                                       << qint64(1 << 20) << QByteArray("?") << false;
    QTest::newRow("not gzip at all") << QByteArray("#EXTM3U\n") << QByteArray("gzip") << qint64(1024)
                                     << QByteArray("-") << false;
    // An encoding that is not supported yields nothing, and does not pass the bytes through as if
    // they were plain.
    QTest::newRow("another encoding")
        << QByteArray("xyz") << QByteArray("br") << qint64(1024) << QByteArray("-") << false;
}

void StreamCheckTest::compressed_bodies() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, bound);
    QFETCH(QByteArray, decoded);
    QFETCH(bool, complete);
    // An empty optional means that the body could not be decoded at all; a body cut short by its
    // bound or its end is a result with complete unset.
    const std::optional<DecodedBody> out = decode_content(view(body), view(encoding), bound);
    if (decoded == "-") {
        QVERIFY(!out);
        return;
    }
    QVERIFY(out);
    QCOMPARE(out->complete, complete);
    if (decoded == "?") {
        // How much comes out of 2000 packed bytes depends on the compressor, so only limits are
        // checked: something, but far from the whole text.
        QVERIFY(!out->bytes.isEmpty() && out->bytes.size() < 100000);
        QVERIFY(out->bytes.startsWith("#EXTINF:2,\nsegment0.ts\n"));
        return;
    }
    QCOMPARE(out->bytes, decoded);
}

// The key picks the branch in dash_manifests(), and the reason is compared word for word. The line
// numbers in the errors refer to the manifest's text, so its line breaks must not be moved.
void StreamCheckTest::dash_manifests_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("static, template and timeline")
        << "timeline"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("static, template by duration")
        << "duration"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("dynamic, timeline: the live edge")
        << "dynamic timeline"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("dynamic, by duration: the live edge")
        << "dynamic duration"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("static, $Time$ through a timeline")
        << "time"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("dynamic, the period of the live edge")
        << "periods"
        << "plays: DASH, 1 representation up to 320x240, segment fMP4";
    QTest::newRow("segment list") << "list"
                                  << "plays: DASH, 2 representations up to 640x480, segment fMP4";
    // This representation declares no width or height, so the summary has no "up to".
    QTest::newRow("segment base with an index range") << "base"
                                                      << "plays: DASH, 1 representation, segment fMP4";
    QTest::newRow("the best representation gone")
        << "fallback"
        << "plays: DASH, 2 representations up to 640x480, segment fMP4";
    QTest::newRow("protected") << "drm"
                               << "plays: DASH, DRM (Widevine): needs a DRM player";
    QTest::newRow("every segment gone") << "gone"
                                        << "dead: DASH segment HTTP 404";
    QTest::newRow("entities")
        << "entities"
        << "dead: the DASH manifest cannot be read (line 2): it declares entities, which a manifest may not";
    // The limit on depth is met before the missing end tags are, which is why the reason speaks of
    // nesting.
    QTest::newRow("nested without end")
        << "deep"
        << "dead: the DASH manifest cannot be read (line 1): its elements nest deeper than 16";
    QTest::newRow("larger than a playlist may be") << "huge"
                                                   << "dead: DASH manifest too large";
    QTest::newRow("a manifest without periods")
        << "no period"
        << "dead: the DASH manifest cannot be read (line 1): it has no period";
}

void StreamCheckTest::dash_manifests() {
    QFETCH(QString, case_name);
    QFETCH(QString, reason);
    // Real segments, made by ffmpeg: an initialization section and four one-second fragments.
    const QString folder = dir.filePath("dash");
    // Encoding is the slow part, so it is done by the first row that comes here; later rows find
    // the files in the shared directory.
    if (!QFile::exists(folder + "/init-stream0.m4s")) {
        QVERIFY(QDir().mkpath(folder));
        // A key frame every 25 pictures at 25 a second allows a cut at each full second, which is
        // what makes four segments of one second out of the four-second clip.
        const QStringList video = {"-f",   "lavfi",   "-i", "testsrc2=size=320x240:rate=25:duration=4",
                                   "-c:v", "libx264", "-g", "25"};
        QVERIFY(!made_by_ffmpeg(dir, "dash/made.mpd",
                                video + QStringList{"-f", "dash", "-seg_duration", "1", "-use_template", "1",
                                                    "-use_timeline", "1", "dash/made.mpd"})
                     .isEmpty());
        // A single file for the "base" case: empty_moov puts an index without samples in front,
        // and the fragments follow it.
        QVERIFY(
            !made_by_ffmpeg(dir, "dash/one.mp4",
                            video + QStringList{"-t", "2", "-movflags",
                                                "frag_keyframe+empty_moov+default_base_moof", "dash/one.mp4"})
                 .isEmpty());
    }
    // Reads a whole file, without the 64 KiB limit of made_by_ffmpeg(); one that cannot be opened
    // gives an empty array.
    const auto file = [&folder](const QString& name) {
        QFile read(folder + "/" + name);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };
    const QByteArray init = file("init-stream0.m4s");
    QVERIFY(!init.isEmpty());
    Site site;
    const QString base = "http://d.test/live/";
    const QString link = base + "manifest.mpd";
    // The numbers are padded to five digits as in the $Number%05d$ templates below. All four
    // chunks are on the site, so a wrong choice would still play; it is the comparison with
    // expected_segment that finds it.
    for (int number = 1; number <= 4; ++number) {
        site.add(base + QString("chunk-stream0-%1.m4s").arg(number, 5, 10, QChar('0')),
                 file(QString("chunk-stream0-%1.m4s").arg(number, 5, 10, QChar('0'))));
    }
    site.add(base + "init-stream0.m4s", init);
    // The MPD tag is left open so that each case can add its own attributes. The declaration and
    // the comment before it also show that a manifest is recognized when MPD is not the first
    // thing in it.
    const QByteArray head =
        "<?xml version=\"1.0\"?>\n<!-- made for the test -->\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"";
    const QByteArray video_set = "<AdaptationSet contentType=\"video\" mimeType=\"video/mp4\">";
    const QByteArray representation =
        "<Representation id=\"0\" codecs=\"avc1.64000d\" bandwidth=\"311276\" width=\"320\" height=\"240\">";
    // r="3" repeats the entry three more times: four segments, at 0, 12800, 25600 and 38400, each
    // of 12800 / 12800 = 1 second.
    const QByteArray timeline_template =
        "<SegmentTemplate timescale=\"12800\" initialization=\"init-stream$RepresentationID$.m4s\" "
        "media=\"chunk-stream$RepresentationID$-$Number%05d$.m4s\" startNumber=\"1\"><SegmentTimeline>"
        "<S t=\"0\" d=\"12800\" r=\"3\"/></SegmentTimeline></SegmentTemplate>";
    // Left empty by the cases that end in an error, and by the protected one, where the last
    // address asked for is not compared.
    QString expected_segment;
    // Made before the branches because the cases with a live edge by duration must set its clock
    // before the first next().
    StreamCheck check{QUrl(link)};
    if (case_name == "timeline") {
        site.add(link, file("made.mpd"));                    // ffmpeg's own manifest
        expected_segment = base + "chunk-stream0-00003.m4s"; // the middle of four
    } else if (case_name == "duration") {
        // No segments are listed, so their count comes from the durations: 4 s at 1000 / 1000 = 1
        // s each makes four, and the third is the middle, as with the timeline.
        site.add(link, head + " type=\"static\" mediaPresentationDuration=\"PT4S\"><Period>" + video_set +
                           representation +
                           "<SegmentTemplate timescale=\"1000\" duration=\"1000\" startNumber=\"1\" "
                           "initialization=\"init-stream$RepresentationID$.m4s\" "
                           "media=\"chunk-stream$RepresentationID$-$Number%05d$.m4s\"/>"
                           "</Representation></AdaptationSet></Period></MPD>");
        expected_segment = base + "chunk-stream0-00003.m4s";
    } else if (case_name == "dynamic timeline") {
        // A dynamic manifest with a timeline lists what exists, so its last entry, number 4, can
        // be asked for without looking at the clock.
        site.add(
            link,
            head +
                " type=\"dynamic\" availabilityStartTime=\"2026-01-01T00:00:00Z\"><Period start=\"PT0S\">" +
                video_set + representation + timeline_template +
                "</Representation></AdaptationSet></Period></MPD>");
        expected_segment = base + "chunk-stream0-00004.m4s"; // the newest
    } else if (case_name == "dynamic duration") {
        // Ten seconds after the start at one second a segment: the one before the newest.
        check.set_now(QDateTime::fromString("2026-01-01T00:00:10.5Z", Qt::ISODateWithMs));
        // At 10.5 s segment 11 is still being made, so the last finished one is 10. Asking for the
        // eleventh would bring a 404 from a healthy stream.
        site.add(
            link,
            head +
                " type=\"dynamic\" availabilityStartTime=\"2026-01-01T00:00:00Z\"><Period start=\"PT0S\">" +
                video_set + representation +
                "<SegmentTemplate timescale=\"1\" duration=\"1\" startNumber=\"1\" "
                "initialization=\"init-stream0.m4s\" media=\"edge-$Number$.m4s\"/>"
                "</Representation></AdaptationSet></Period></MPD>");
        // The contents are borrowed from another chunk: what counts is that the address holds a
        // true fragment.
        site.add(base + "edge-10.m4s", file("chunk-stream0-00002.m4s"));
        expected_segment = base + "edge-10.m4s";
    } else if (case_name == "time") {
        // The middle of "0, 12800, then 40000, 52800": the times run on, a gap included.
        site.add(link, head + " type=\"static\"><Period>" + video_set + representation +
                           "<SegmentTemplate timescale=\"12800\" initialization=\"init-stream0.m4s\" "
                           "media=\"t-$Time$.m4s\"><SegmentTimeline><S t=\"0\" d=\"12800\" r=\"1\"/>"
                           "<S t=\"40000\" d=\"12800\" r=\"1\"/></SegmentTimeline></SegmentTemplate>"
                           "</Representation></AdaptationSet></Period></MPD>");
        // Entry 2 of the four times 0, 12800, 40000 and 52800. Counting on from the first entry
        // would give 25600, an address the site does not have.
        site.add(base + "t-40000.m4s", file("chunk-stream0-00003.m4s"));
        expected_segment = base + "t-40000.m4s";
    } else if (case_name == "periods") {
        // Two periods; 150 s after the start the second holds the live edge.
        check.set_now(QDateTime::fromString("2026-01-01T00:02:30Z", Qt::ISODate));
        // The clock is at 150 s and the second period begins at 100, so 50 s of it have passed: 50
        // / 10 = 5 is being made and 4 is finished, counting from startNumber 0. No "first-"
        // address is served, so choosing the wrong period fails with a 404.
        site.add(link,
                 head +
                     " type=\"dynamic\" availabilityStartTime=\"2026-01-01T00:00:00Z\">"
                     "<Period id=\"1\" start=\"PT0S\">" +
                     video_set + representation +
                     "<SegmentTemplate timescale=\"1\" duration=\"1\" initialization=\"init-stream0.m4s\" "
                     "media=\"first-$Number$.m4s\"/></Representation></AdaptationSet></Period>"
                     "<Period id=\"2\" start=\"PT100S\">" +
                     video_set + representation +
                     "<SegmentTemplate timescale=\"1\" duration=\"10\" startNumber=\"0\" "
                     "initialization=\"init-stream0.m4s\" media=\"second-$Number$.m4s\"/>"
                     "</Representation></AdaptationSet></Period></MPD>");
        // 50 s into the second period at ten seconds a segment: the one before the newest, 4.
        site.add(base + "second-4.m4s", file("chunk-stream0-00002.m4s"));
        expected_segment = base + "second-4.m4s";
    } else if (case_name == "list" || case_name == "fallback") {
        // Two representations; BaseURLs at every level; a list of segments.
        site.add(
            link,
            head + " type=\"static\"><BaseURL>http://cdn.test/</BaseURL><Period><BaseURL>p1/</BaseURL>" +
                video_set +
                "<BaseURL>v/</BaseURL>"
                "<Representation id=\"hd\" bandwidth=\"900000\" width=\"640\" "
                "height=\"480\"><BaseURL>hd/</BaseURL>"
                "<SegmentList><Initialization sourceURL=\"init.mp4\"/><SegmentURL media=\"s1.m4s\"/>"
                "<SegmentURL media=\"s2.m4s\"/><SegmentURL media=\"s3.m4s\"/></SegmentList></Representation>"
                "<Representation id=\"sd\" bandwidth=\"300000\" width=\"320\" "
                "height=\"240\"><BaseURL>sd/</BaseURL>"
                "<SegmentList><Initialization sourceURL=\"init.mp4\"/><SegmentURL media=\"s1.m4s\"/>"
                "<SegmentURL media=\"s2.m4s\"/></SegmentList></Representation>"
                "</AdaptationSet></Period></MPD>");
        for (const QString& level : {QString("hd"), QString("sd")}) {
            // Leaving out hd makes its addresses answer 404, and the check has to go on to the
            // representation with the lower bandwidth.
            if (case_name == "fallback" && level == "hd")
                continue;
            site.add("http://cdn.test/p1/v/" + level + "/init.mp4", init);
            site.add("http://cdn.test/p1/v/" + level + "/s2.m4s", file("chunk-stream0-00002.m4s"));
        }
        expected_segment =
            case_name == "list" ? "http://cdn.test/p1/v/hd/s2.m4s" : "http://cdn.test/p1/v/sd/s2.m4s";
    } else if (case_name == "base") {
        const QByteArray one = file("one.mp4");
        // A box starts with its 4-byte size, so it begins 4 bytes before its type. If "moof" were
        // not found this would be -5, which the QVERIFY below catches.
        const qsizetype media_at = one.indexOf("moof") - 4;
        QVERIFY(media_at > 0);
        // The end of indexRange is inclusive: an index from 0 to media_at - 1 puts the first media
        // byte at media_at, the offset compared at the end of this function.
        site.add(link, head + " type=\"static\"><Period>" + video_set +
                           "<Representation id=\"a\" bandwidth=\"1\"><BaseURL>one.mp4</BaseURL><SegmentBase "
                           "indexRange=\"0-" +
                           QByteArray::number(media_at - 1) +
                           "\"/></Representation></AdaptationSet></Period></MPD>");
        site.add(base + "one.mp4", one, 206);
        expected_segment = base + "one.mp4";
    } else if (case_name == "drm") {
        // The first ContentProtection names only the general scheme; the second holds the id of
        // the DRM system, here in capitals, which must be matched all the same.
        site.add(link,
                 head + " type=\"static\"><Period>" + video_set +
                     "<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/>"
                     "<ContentProtection schemeIdUri=\"urn:uuid:EDEF8BA9-79D6-4ACE-A3C8-27DCD51D21ED\"/>" +
                     representation + timeline_template + "</Representation></AdaptationSet></Period></MPD>");
    } else if (case_name == "gone") {
        site.add(link, head + " type=\"static\"><Period>" + video_set + representation +
                           "<SegmentTemplate media=\"missing-$Number$.m4s\" "
                           "duration=\"1\"/></Representation></AdaptationSet>"
                           "</Period></MPD>");
    } else if (case_name == "entities") {
        // The DOCTYPE stands on the second line, which the expected reason names. Entities are
        // refused where they are declared, before one is expanded.
        site.add(link, "<?xml version=\"1.0\"?>\n<!DOCTYPE MPD [<!ENTITY a \"aaaaaaaaaa\">]>\n<MPD "
                       "type=\"static\"><Period>&a;</Period></MPD>");
    } else if (case_name == "deep") {
        // Forty periods inside one another, none of them closed.
        site.add(link, "<MPD type=\"static\">" + QByteArray("<Period>").repeated(40) + "</MPD>");
    } else if (case_name == "huge") {
        // The start is a proper MPD tag, so the first read already shows a DASH manifest and the
        // reason can speak of one; the comment in it does nothing but add size.
        site.add(link, head + "><!--" + QByteArray(300 * 1024, 'x') + "--></MPD>");
    } else if (case_name == "no period") {
        site.add(link, "<MPD type=\"static\"></MPD>");
    }
    StreamCheck::Outcome outcome;
    // Unlike Site::run, this loop answers an unknown address with 404 and not with a failed
    // connection, and it knows no redirects. It is written out here because the check already
    // exists, with its clock set, while run() makes its own.
    while (const auto request = check.next()) {
        // The site's answers, through the same steps as Site::run.
        site.asked << *request;
        StreamCheck::Answer answer;
        const QString url = request->url.toString();
        if (!site.pages.contains(url)) {
            answer.status = 404;
            answer.url = request->url;
        } else {
            const Site::Page& page = site.pages[url];
            answer.status = page.status;
            answer.url = request->url;
            QByteArray body = page.body;
            if (request->range && answer.status == 206)
                body = body.mid(request->range->offset, request->range->length);
            answer.complete = body.size() <= request->max_bytes;
            answer.body = body.left(request->max_bytes);
        }
        check.answer(answer);
    }
    outcome = check.result();
    QCOMPARE(outcome.reason, reason);
    QVERIFY(site.asked.size() <= StreamCheck::LINK_REQUESTS);
    // The last request must be the segment itself, so nothing may be asked for once it has been
    // judged.
    if (!expected_segment.isEmpty())
        QCOMPARE(site.asked.last().url.toString(), expected_segment);
    // Size, bitrate and codec come from ffmpeg's own manifest, so a change to the encoding
    // arguments above can change this line too.
    if (case_name == "timeline")
        QCOMPARE(QString::fromStdString(stream_info_text(outcome.stream_info)),
                 QString("DASH, 1 representation, up to 320x240, 0.3 Mbit/s, avc1.64000d, segment fMP4"));
    if (case_name == "drm")
        QCOMPARE(QString::fromStdString(outcome.stream_info.value("drm", std::string())),
                 QString("Widevine"));
    if (case_name == "base") // the media from the end of the index, as a part of the file
        QCOMPARE(site.asked.last().range->offset, std::int64_t(file("one.mp4").indexOf("moof") - 4));
}

void StreamCheckTest::dash_templates() {
    QCOMPARE(
        fill_dash_template("$RepresentationID$/$Number%05d$-$Time$-$Bandwidth$.m4s$$", "v1", 800, 42, 9000),
        QString("v1/00042-9000-800.m4s$"));
    // An unknown name is left as it stands with both its dollar signs, so an address is not
    // shortened silently.
    QCOMPARE(fill_dash_template("a$Unknown$b$", "x", 1, 2, 3), QString("a$Unknown$b$"));
    // A byte-order mark, the XML declaration, blanks and a comment may all come before the MPD
    // tag.
    QVERIFY(is_dash_manifest("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\n<MPD xmlns=\"x\">"));
    // The name must end where MPD ends, and in the line after this one MPD must be the root and
    // not an element further in.
    QVERIFY(!is_dash_manifest("<MPDX>"));
    QVERIFY(!is_dash_manifest("<html><MPD>"));
}

// The column "lines" is the picture height that the name or group promises, 0 for none; "kept"
// says whether the given width and height live up to it.
void StreamCheckTest::names_that_promise_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("kept");
    QTest::newRow("4K that is 720p") << "Sports 4K"
                                     << "UK" << 1280 << 720 << 2160 << false;
    // 1600 lines are fewer than 2160, but the full width of 3840 is enough: a wide film has its
    // black bars cut off.
    QTest::newRow("UHD, cinema width") << "Film UHD"
                                       << "" << 3840 << 1600 << 2160 << true;
    // Here it is the other way round: 1440 is narrower than Full HD, but the 1080 lines are there.
    QTest::newRow("FHD, anamorphic 1440") << "CNN FHD"
                                          << "" << 1440 << 1080 << 1080 << true;
    QTest::newRow("HD+ is HD") << "TVP 1 HD+"
                               << "" << 1024 << 576 << 720 << false;
    QTest::newRow("the group's mark") << "News"
                                      << "UK | 1080p" << 1920 << 1080 << 1080 << true;
    QTest::newRow("SD promises nothing") << "Channel SD"
                                         << "" << 320 << 240 << 0 << true;
    // Letters inside a longer word are no mark, neither the HD in "HDTV" nor the one in "SHD".
    QTest::newRow("inside a word: none") << "HDTV Classics"
                                         << "SHD" << 320 << 240 << 0 << true;
    // With two marks the higher one is the promise, so 1920x1080 falls short although it would
    // satisfy "HD".
    QTest::newRow("the highest mark") << "HD / 4K"
                                      << "" << 1920 << 1080 << 2160 << false;
}

void StreamCheckTest::names_that_promise() {
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, lines);
    QFETCH(bool, kept);
    const std::string name_text = name.toStdString();
    const std::string group_text = group.toStdString();
    QCOMPARE(promised_lines(name_text, group_text), lines);
    // Uses the expected lines and not the result of the call above, so the two functions are
    // judged apart. A promise of 0 is kept even by a picture of 320x240.
    QCOMPARE(meets_promise(width, height, lines), kept);
}

void StreamCheckTest::decoded_facts_in_a_line() {
    // Both the declared and the decoded facts are present. The line must lead with the decoded
    // picture, 1280x720, keep the playlist's 1920x1080 as merely declared, and give the measured
    // bitrate in place of max_bandwidth.
    const Json info = Json::parse(R"({"container":"HLS","variants":3,"max_resolution":"1920x1080",
        "max_bandwidth":5000000,"codecs":["avc1.640028"],"segment":"MPEG-TS","bitrate":2400000,
        "video":{"codec":"h264","profile":"High","width":1280,"height":720,"fps":29.97},
        "audio":{"codec":"aac","channels":2,"rate":48000},"black":true,"below_name":true})");
    QCOMPARE(
        QString::fromStdString(stream_info_text(info)),
        QString("HLS, 3 variants, 1280x720 29.97 fps h264 High, declared up to 1920x1080, aac 2 ch 48 kHz, "
                "2.4 Mbit/s, segment MPEG-TS, black picture, smaller than its name says"));
    // Without decoded video or audio the line is just the container and the state of the decoding.
    QCOMPARE(QString::fromStdString(
                 stream_info_text(Json::parse(R"({"container":"MPEG-TS","decode":"encrypted"})"))),
             QString("MPEG-TS, encrypted"));
}

// Runs with a core application only, so the tests need no display. The generated file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StreamCheckTest)
#include "tst_stream_check.moc"
