// What media bytes really hold, read by FFmpeg from memory: codecs, sizes, frame rates and audio
// of real files made by ffmpeg at test time, a black picture told apart, bytes that cannot be
// read said so, and playlists handed to the reader opening no connection at all.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "loopback_server.h"
#include "verify/media_facts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace queldrax;
using queldrax::testing::LoopbackServer;

// Feeds byte arrays to read_media_facts and compares the returned facts with expected JSON text or
// problem strings. Samples come from made(), which runs ffmpeg in a shared temporary directory and
// hands back the leading bytes of the named file; other files from the same run stay there for a
// test to open. The table test passes one stream with an empty first argument, while the fragment
// test passes initialization and segment separately. The remaining slots cover sound without a
// picture, unreadable bytes and playlist texts. The slots share nothing but the directory and use
// different file names, so their order does not matter.
class MediaFactsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A file ffmpeg makes from its test sources; its bytes, at most `most`.
    QByteArray made(const QString& name, const QStringList& arguments, qsizetype most = 256 * 1024) {
        QProcess ffmpeg;
        // Relative output names resolve here, including the extra initialization and segment files
        // that one HLS run writes beside its playlist.
        ffmpeg.setWorkingDirectory(dir.path());
        ffmpeg.start("ffmpeg",
                     QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments + QStringList{name});
        // A program that cannot start, a run longer than two minutes and a non-zero exit all end
        // as an empty array, so callers check for emptiness before they read facts.
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return {};
        // A longer file is cut at `most` bytes, 262144 by default, so the facts may have to come
        // from a stream that stops in mid-picture.
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.read(most) : QByteArray();
    }

private Q_SLOTS:
    void real_streams_data();
    void real_streams();
    void fragments_with_their_initialization();
    void bytes_that_cannot_be_read();
    void no_connection_of_its_own();
};

#ifndef Q_MOC_RUN

void MediaFactsTest::real_streams_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("video"); // the facts' JSON, as read
    QTest::addColumn<QString>("audio");
    QTest::addColumn<bool>("black");
    // An empty audio string adds no second input; the file then has no sound track and its row
    // expects the JSON text null.
    const auto source = [](const QString& video, const QString& audio) {
        QStringList inputs = {"-f", "lavfi", "-i", video};
        if (!audio.isEmpty())
            inputs += QStringList{"-f", "lavfi", "-i", audio};
        return inputs;
    };
    // The sine source has a single channel, so -ac 2 is what makes the expected channel count 2.
    QTest::newRow("H.264 720p 25 fps, AAC stereo, MPEG-TS")
        << "hd.ts"
        << source("testsrc2=size=1280x720:rate=25:duration=1",
                  "sine=frequency=440:sample_rate=48000:duration=1") +
               QStringList{"-ac",      "2",    "-c:v", "libx264", "-preset",
                           "veryfast", "-c:a", "aac",  "-f",      "mpegts"}
        << R"({"codec":"h264","profile":"High","width":1280,"height":720,"fps":25.0})"
        << R"({"codec":"aac","channels":2,"rate":48000})" << false;
    // Here -ac 6 spreads the single sine channel over a 5.1 layout. The x265 parameter silences
    // the encoder's own log, which ffmpeg's -loglevel does not govern.
    QTest::newRow("HEVC 1080p 50 fps, AC-3 5.1, Matroska")
        << "fhd.mkv"
        << source("testsrc2=size=1920x1080:rate=50:duration=0.5",
                  "sine=frequency=440:sample_rate=48000:duration=0.5") +
               QStringList{"-ac",     "6",         "-c:v",         "libx265",
                           "-preset", "ultrafast", "-x265-params", "log-level=none",
                           "-c:a",    "ac3"}
        << R"({"codec":"hevc","profile":"Main","width":1920,"height":1080,"fps":50.0})"
        << R"({"codec":"ac3","channels":6,"rate":48000})" << false;
    // With +faststart the MP4 index moves to the front, where the cut in made() leaves it in
    // place; ffmpeg otherwise writes it after the media data. The rate 30000/1001 is 29.97003 and
    // is expected as 29.97.
    QTest::newRow("H.264 at 29.97 fps, MP4, no audio")
        << "ntsc.mp4"
        << source("testsrc2=size=640x360:rate=30000/1001:duration=1", {}) +
               QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-movflags", "+faststart"}
        << R"({"codec":"h264","profile":"Constrained Baseline","width":640,"height":360,"fps":29.97})"
        << "null" << false;
    // The ultrafast preset drops the coding tools that need a higher profile, hence Constrained
    // Baseline here and High in the veryfast row. This is the one row that expects black to be
    // true.
    QTest::newRow("a black picture")
        << "black.ts"
        << source("color=c=black:size=640x360:rate=25:duration=1", {}) +
               QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-f", "mpegts"}
        << R"({"codec":"h264","profile":"Constrained Baseline","width":640,"height":360,"fps":25.0})"
        << "null" << true;
}

void MediaFactsTest::real_streams() {
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    QFETCH(bool, black);
    const QByteArray bytes = made(file, arguments);
    // Checked before reading, so a missing or failing ffmpeg is not reported as a failure of the
    // reader.
    QVERIFY2(!bytes.isEmpty(), "ffmpeg could not make the file");
    const MediaFacts facts = read_media_facts({}, bytes);
    QVERIFY2(facts.problem.isEmpty(), qPrintable(facts.problem));
    // The comparison is between texts, so key order and number spelling count too: a rate of 25
    // has to appear as 25.0.
    QCOMPARE(QString::fromStdString(facts.video.dump()), video);
    QCOMPARE(QString::fromStdString(facts.audio.dump()), audio);
    QCOMPARE(facts.black, black);
}

void MediaFactsTest::fragments_with_their_initialization() {
    // At 24 frames a second, -g 24 puts a keyframe at each full second, so the two-second source
    // can be cut into f_0.m4s and f_1.m4s. The returned playlist text only proves that the run
    // succeeded.
    QVERIFY(!made("f.m3u8", {"-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=854x480:rate=24:duration=2",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-g",
                             "24",
                             "-f",
                             "hls",
                             "-hls_segment_type",
                             "fmp4",
                             "-hls_time",
                             "1",
                             "-hls_fmp4_init_filename",
                             "f_init.mp4",
                             "-hls_segment_filename",
                             "f_%d.m4s"})
                 .isEmpty());
    QFile init(dir.filePath("f_init.mp4"));
    QFile segment(dir.filePath("f_1.m4s"));
    QVERIFY(init.open(QIODevice::ReadOnly) && segment.open(QIODevice::ReadOnly));
    // A fragmented MP4 segment carries no codec setup of its own; that is in the initialization
    // file, so both parts go in together. Using the second segment shows that reading need not
    // begin at the start of the stream.
    const MediaFacts facts = read_media_facts(init.readAll(), segment.readAll());
    QVERIFY2(facts.problem.isEmpty(), qPrintable(facts.problem));
    // The fallback 0 makes an absent key fail the comparison.
    QCOMPARE(facts.video.value("width", 0), 854);
    QCOMPARE(facts.video.value("height", 0), 480);
    QCOMPARE(facts.video.value("fps", 0.0), 24.0);
}

void MediaFactsTest::bytes_that_cannot_be_read() {
    const QByteArray audio =
        made("a.aac", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", "-f", "adts"});
    QVERIFY(!audio.isEmpty());
    MediaFacts facts = read_media_facts({}, audio);
    // Sound without a picture is reported as a problem, yet the audio facts are still filled in
    // and the video facts stay null.
    QCOMPARE(facts.problem, QString("audio only"));
    QCOMPARE(facts.audio.value("codec", std::string()), std::string("aac"));
    QVERIFY(facts.video.is_null());
    // A run of one repeated byte matches no container, and the empty array below must give the
    // same kind of problem text.
    facts = read_media_facts({}, QByteArray(4096, '\x5A'));
    QVERIFY2(facts.problem.startsWith("not readable: "), qPrintable(facts.problem));
    QVERIFY(read_media_facts({}, {}).problem.startsWith("not readable: "));
}

void MediaFactsTest::no_connection_of_its_own() {
    // Bodies that would make FFmpeg's own readers fetch addresses: none is opened.
    LoopbackServer server;
    const QString ts = server.url("/endless");
    // An HLS playlist, a DASH manifest, an ffconcat script and a PLS list, each naming the
    // loopback address that would reveal a fetch.
    const QList<QByteArray> bodies = {
        ("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + ts + "\n#EXTINF:2,\n" + ts + "\n").toUtf8(),
        ("<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
         "type=\"static\"><Period><AdaptationSet>"
         "<Representation id=\"1\" bandwidth=\"1\"><BaseURL>" +
         ts + "</BaseURL></Representation></AdaptationSet></Period></MPD>")
            .toUtf8(),
        ("ffconcat version 1.0\nfile '" + ts + "'\n").toUtf8(),
        ("[playlist]\nFile1=" + ts + "\nNumberOfEntries=1\n").toUtf8(),
    };
    for (const QByteArray& body : bodies) {
        const MediaFacts facts = read_media_facts({}, body);
        QVERIFY2(facts.problem.startsWith("not readable: "), qPrintable(facts.problem));
    }
    // Runs the event loop a little longer, so that a connection arriving late would still be
    // counted.
    QTest::qWait(200);
    QCOMPARE(server.connections().size(), 0);
}

#endif

// Needs no display: this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(MediaFactsTest)
#include "tst_media_facts.moc"
