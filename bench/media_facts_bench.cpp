// What reading a stream's facts costs: ffmpeg makes a 1080p H.264 and a 2160p HEVC segment (two
// seconds of MPEG-TS each), and their first 256 KiB (what a check reads of a segment) are read
// as a check reads them, N times each (20 by default):
//   media_facts_bench [--rounds N]
// prints the processor time and the wall time of one reading.
#include "verify/media_facts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace queldrax;

// For each clip ffmpeg writes a file, its first bytes are loaded into memory, and only the
// repeated readings of those bytes are timed. The first failure ends the run with 1, so clips
// after it are not measured.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 20;
    const QStringList arguments = app.arguments();
    // The loop stops one short of the last argument so that arguments[i + 1] exists; a --rounds
    // with nothing after it is ignored. toInt gives 0 for text that is no number, and max raises
    // that to 1, which keeps the divisions by rounds below from dividing by zero.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QStringLiteral("--rounds"))
            rounds = std::max(1, arguments[i + 1].toInt());
    QTemporaryDir dir;
    struct Clip {
        const char* name;
        QStringList arguments;
    };
    const QList<Clip> clips = {
        {"1080p H.264",
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=2"), QStringLiteral("-c:v"),
          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
          QStringLiteral("-b:v"), QStringLiteral("5M"), QStringLiteral("-f"), QStringLiteral("mpegts")}},
        {"2160p HEVC",
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc2=size=3840x2160:rate=25:duration=2"), QStringLiteral("-c:v"),
          QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
          QStringLiteral("-x265-params"), QStringLiteral("log-level=none"), QStringLiteral("-b:v"),
          QStringLiteral("15M"), QStringLiteral("-f"), QStringLiteral("mpegts")}},
    };
    for (const Clip& clip : clips) {
        // Both clips use the same path: ffmpeg's -y lets the second replace the first without a
        // question that would never be answered here.
        const QString path = dir.filePath(QStringLiteral("clip.ts"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                 QStringLiteral("error"), QStringLiteral("-y")} +
                         clip.arguments + QStringList{path});
        // waitForFinished is false both when ffmpeg did not start and when it ran past five
        // minutes (300,000 ms).
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", clip.name);
            return 1;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // Read before either clock starts, so the disk has no part in the figures. A shorter file
        // gives just the bytes it has.
        const QByteArray bytes = file.read(256 * 1024);
        MediaFacts facts;
        const std::clock_t cpu = std::clock();
        QElapsedTimer wall;
        wall.start();
        // Each round overwrites facts, so the line printed below describes the last reading.
        for (int round = 0; round < rounds; ++round)
            facts = read_media_facts({}, bytes);
        // With 20 rounds, 200,000 ticks at 1,000,000 ticks a second are 0.2 s, so 1000 * 0.2 / 20
        // gives 10 ms a reading.
        const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC / rounds;
        // Held in a variable of its own because printf is given a pointer into it.
        const QByteArray problem =
            facts.problem.isEmpty() ? QByteArray() : (QStringLiteral(", ") + facts.problem).toUtf8();
        std::printf(
            "%s, 256 KiB: %.1f ms of processor time and %.1f ms of wall time a reading (%s %dx%d%s)\n",
            clip.name, cpu_ms, static_cast<double>(wall.elapsed()) / rounds,
            facts.video.value("codec", std::string("?")).c_str(), facts.video.value("width", 0),
            facts.video.value("height", 0), problem.constData());
    }
    return 0;
}
