// `queldrax check` and `queldrax convert`: the real program as a process, without a display,
// against loopback servers the tests start; and the reading of its command line. Built once for
// each program that runs the commands (QUELDRAX_PROGRAM, named QUELDRAX_PROGRAM_NAME).
#undef QT_NO_CAST_FROM_ASCII
#undef QT_NO_CAST_TO_ASCII
#include "cli/command_line.h"
#include "cli/command_run.h"
#include "loopback_server.h"
#include "xtream_stand_in.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::RefusedPort;

namespace {

// A code of -1 covers both a run that timed out and one that crashed, so comparing it with an
// expected exit status fails in either case.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A file that is missing or cannot be opened reads as empty bytes, so the failure shows in the
// caller's comparison and not here.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper: a failed write marks the test as failed, but
// the calling test goes on. Truncation lets every data row write the same name afresh. Parent
// folders are not created, so they must exist beforehand.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An M3U as real lists come: a header with guide addresses and catch-up, lines before the first
// entry, properties and option lines before and after entries' information, and one line that is
// no link. {N} stands for the loopback server's address.
QByteArray fixture_playlist(const QString& server) {
    QByteArray text =
        "#EXTM3U x-tvg-url=\"https://epg.example.org/guide.xml.gz\" catchup=\"append\" catchup-days=\"7\" "
        "tvg-shift=0\n"
        "#EXT-X-APP VLC 3.0\n"
        "#EXTVLCOPT:network-caching=1000\n"
        "#EXTINF:-1 tvg-id=\"One.uk\" tvg-name=\"One HD\" tvg-logo=\"https://logos.example.org/one.png\" "
        "catchup-source=\"https://cu.example.org/{utc}\" group-title=\"UK\",One HD\n"
        "#KODIPROP:inputstream.adaptive.manifest_type=hls\n"
        "{N}/ok\n"
        "#EXTINF:-1 tvg-id=\"Two.uk\" group-title=\"UK\",Two\n"
        "{N}/404\n"
        "#EXTINF:-1 tvg-id=\"Three.de\" tvg-chno=\"3\" group-title=\"DE\",Three\n"
        "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (Smart TV)\n"
        "#EXTVLCOPT:http-referrer=https://three.example.de/\n"
        "{N}/redirect/2\n"
        "#EXTINF:-1 group-title=\"DE\",Four\n"
        "not a link at all\n"
        "#EXTINF:-1 tvg-id=\"Five.fr\" group-title=\"FR\",Five, Live\n"
        "#EXTGRP:France\n"
        "{N}/405head\n";
    return text.replace("{N}", server.toUtf8());
}

// The parts of an M3U text as the writer lays it out: the header (every line before the first
// entry), then each entry's lines up to its link.
struct M3uParts {
    QByteArrayList header;
    QList<QByteArrayList> entries;
};
// Splits by line prefixes alone, without the program's own reader, so the tests do not judge its
// output with its own parser. Lines after the last link are dropped, because an entry is stored
// only once its link line is met.
M3uParts m3u_parts(const QByteArray& text) {
    M3uParts parts;
    QByteArrayList current;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        // A line belongs to the header only while no entry has been stored or begun. The first
        // #EXTINF makes current non-empty, and from then on every # line goes to an entry.
        if (parts.entries.isEmpty() && current.isEmpty() && !line.startsWith("#EXTINF")) {
            parts.header << line;
            continue;
        }
        current << line;
        // Whatever does not start with # closes the entry, so "not a link at all" counts as a link
        // line and its entry is kept.
        if (!line.startsWith('#')) {
            parts.entries << current;
            current.clear();
        }
    }
    return parts;
}

// A missing or malformed file gives an empty object, in which every lookup returns a default such
// as 0 or an empty string. Tests therefore also check values that differ from those defaults.
QJsonObject json_object(const QString& path) {
    return QJsonDocument::fromJson(read_all(path)).object();
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Created in initTestCase and kept for all tests. Its request counts add up, so a test takes a
    // count beforehand or resets the connections.
    std::unique_ptr<LoopbackServer> server;
    QString home; // HOME and the XDG folders of every run

    QString path(const QString& name) const { return dir.filePath(name); }

    // Starts from the real environment, takes away what would lead to a display, and points home
    // and the XDG folders into the test folder. The settings of whoever runs the tests thus
    // neither influence a run nor get changed by it.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        return env;
    }

    // Relative paths in the arguments resolve inside the test folder. A failed start is recorded
    // here, but the caller continues, as QVERIFY2 leaves only this function.
    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(QUELDRAX_PROGRAM), arguments);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // Blocks until the program ends. waitForFinished keeps taking in both output streams
    // meanwhile, so a talkative run does not stall on a full pipe. On a timeout the result keeps
    // code -1 and empty output.
    Run run(const QStringList& arguments, int wait_ms = 60000) const {
        QProcess process;
        start(process, arguments);
        Run result;
        if (!process.waitForFinished(wait_ms)) {
            process.kill();
            // Waits for the killed process to be gone before the QProcess is destroyed at the
            // return.
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() has no meaning, so -1 stands in for it.
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The playlist holds the server's address, so it can be written only after initTestCase has
    // made the server. Returns the full path, ready to be used as an argument.
    QString write_fixture(const QString& name) {
        write_all(path(name), fixture_playlist(server->url(QString())));
        return path(name);
    }

private Q_SLOTS:
    void initTestCase();
    void history_is_recorded_and_told();
    void history_files_that_fail();
    void recipes_replay_on_the_rows();
    void downloads_compared_and_a_shrunken_one_refused();
    void a_provider_account_as_an_input();
    void a_provider_account_checked_within_its_limit();
    void parse_data();
    void parse();
    void version_and_help();
    void command_line_program_needs_a_command();
    void session_files_are_told_apart_data();
    void session_files_are_told_apart();
    void check_writes_what_was_asked();
    void output_forms_keep_what_rows_carry_data();
    void output_forms_keep_what_rows_carry();
    void convert_round_trips();
    void inputs_merge_in_order_and_dedupe();
    void playlist_link_input();
    void files_that_fail_data();
    void files_that_fail();
    void outputs_that_are_pipes_or_devices();
    void progress_on_a_pipe_and_quiet();
    void progress_on_a_terminal();
    void stop_signal_writes_what_was_gathered_data();
    void stop_signal_writes_what_was_gathered();
    void options_alone_set_parallelism_and_depth();
};

// If a check fails here, Qt Test runs none of the test functions.
void CommandLineTest::initTestCase() {
    QVERIFY(dir.isValid());
    home = path(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    server = std::make_unique<LoopbackServer>();
    // Must exist before a test puts a file in it, as write_all makes no folders. Its files are
    // reached under /files/ on the server.
    QDir().mkpath(path(QStringLiteral("served")));
    server->serve_files(path(QStringLiteral("served")));
}

void CommandLineTest::history_is_recorded_and_told() {
    // A link that works tonight and is gone tomorrow, one that never worked, an account link.
    write_all(path("served/tonight.ts"), QByteArray(188, '\x47'));
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,Tonight\n" + server->url("/files/tonight.ts").toUtf8() +
                            "\n#EXTINF:-1,Never\n" + server->url("/404").toUtf8() + "\n#EXTINF:-1,Account\n" +
                            server->url("/live/viewer/Hunter2Secret/7.ts").toUtf8() +
                            "\n#EXTINF:-1,Camera\nrtmp://127.0.0.1/cam\n";
    write_all(path("nightly.m3u"), list);
    const QString history = path("nightly.sqlite");
    const QStringList outputs = {"-o", path("nightly_ok.m3u"), "--dead", path("nightly_dead.m3u")};
    const Run first = run(QStringList{"check", path("nightly.m3u"), "--history", history} + outputs);
    QCOMPARE(first.code, 0);
    QVERIFY2(!first.err.contains("kept"), first.err.constData());
    QCOMPARE(m3u_parts(read_all(path("nightly_dead.m3u"))).entries.size(), 2);

    // The next night it is gone: a dead row that worked within three days goes to -o.
    QVERIFY(QFile::remove(path("served/tonight.ts")));
    const Run second = run(QStringList{"check", path("nightly.m3u"), "--history", history, "--report",
                                       path("nightly_report.json")} +
                           outputs);
    QCOMPARE(second.code, 0);
    QVERIFY2(second.err.contains("Dead 3, Bad URL 0; kept 1 that worked in the last 3 days."),
             second.err.constData());
    QVERIFY2(!second.err.contains("Run recorded as failed"), second.err.constData());
    const QByteArray kept = read_all(path("nightly_ok.m3u"));
    QVERIFY(kept.contains("Tonight"));
    QVERIFY(kept.contains("rtmp://127.0.0.1/cam"));
    QCOMPARE(m3u_parts(read_all(path("nightly_dead.m3u"))).entries.size(), 2);
    const QJsonArray verdicts = json_object(path("nightly_report.json"))["verdicts"].toArray();
    QCOMPARE(verdicts[0].toObject()["verdict"].toString(), QStringLiteral("Dead"));
    QCOMPARE(verdicts[0].toObject()["kept_recent"].toBool(), true);
    QVERIFY(!verdicts[1].toObject().contains("kept_recent"));
    // With no days to keep, the Parts' rule: every dead row goes.
    QCOMPARE(
        run(QStringList{"check", "-q", path("nightly.m3u"), "--history", history, "--keep-recent-days", "0"} +
            outputs)
            .code,
        0);
    QCOMPARE(m3u_parts(read_all(path("nightly_dead.m3u"))).entries.size(), 3);

    // What the history tells: every link, or the playlist's, as TSV or JSON; no password.
    const Run all = run({"history", "--history", history});
    QCOMPARE(all.code, 0);
    const QList<QByteArray> lines = all.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 5); // the header and four links
    QCOMPARE(lines[0],
             QByteArray("link\tfirst_seen\tlast_checked\tlast_working\tchecks_7\tworking_7\tchecks_30\t"
                        "working_30\tstreak"));
    QVERIFY(!all.out.contains("Hunter2Secret"));
    QVERIFY(all.out.contains("/live/\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2/"));
    QByteArray tonight;
    for (const QByteArray& line : lines)
        if (line.contains("tonight.ts"))
            tonight = line;
    const QList<QByteArray> fields = tonight.split('\t');
    QCOMPARE(fields.size(), 9);
    QVERIFY(QDateTime::fromString(QString::fromLatin1(fields[3]), Qt::ISODate).isValid()); // last working
    QVERIFY(fields[3].size() > 19);                                                        // with its offset
    QCOMPARE(fields.mid(4), (QList<QByteArray>{"3", "1", "3", "1", "-2"}));
    // The camera is never contacted: known, nothing counted.
    const Run camera = run({"history", "--history", history, "--format", "json", path("nightly.m3u")});
    QCOMPARE(camera.code, 0);
    const QJsonArray links = QJsonDocument::fromJson(camera.out).object()["links"].toArray();
    QCOMPARE(links.size(), 4);
    QCOMPARE(links[0].toObject()["flaky"].toBool(), true);
    QCOMPARE(links[3].toObject()["link"].toString(), QStringLiteral("rtmp://127.0.0.1/cam"));
    QCOMPARE(links[3].toObject()["checks_30"].toInt(), 0);
    for (const QString& side : {QString(), QStringLiteral("-wal")}) {
        QFile file(history + side);
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("Hunter2Secret"));
    }

    // A night without a network: nothing answers, nothing counts.
    RefusedPort refused;
    write_all(path("offline.m3u"),
              "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:" + QByteArray::number(refused.port()) +
                  "/a\n#EXTINF:-1,B\nhttp://127.0.0.1:" + QByteArray::number(refused.port()) + "/b\n");
    const Run offline = run({"check", path("offline.m3u"), "--history", history});
    QCOMPARE(offline.code, 0);
    QVERIFY2(offline.err.contains("Run recorded as failed: no host answered."), offline.err.constData());
    const Run after = run({"history", "--history", history, path("offline.m3u")});
    QVERIFY2(after.out.contains("\t0\t0\t0\t0\t0\n"), after.out.constData());

    // --no-history records nothing; the default file is the data folder's.
    const QString default_file = home + QStringLiteral("/data/QUELDRAX/ReVidaz/history.sqlite");
    QFile::remove(default_file);
    QCOMPARE(run({"check", "-q", "--no-history", path("offline.m3u")}).code, 0);
    QVERIFY(!QFileInfo::exists(default_file));
    QCOMPARE(run({"check", "-q", path("offline.m3u")}).code, 0);
    QVERIFY(QFileInfo::exists(default_file));
    QCOMPARE(QFileInfo(default_file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // Pruning keeps the links and drops old checks; nothing is as old as a day here.
    const Run prune = run({"history", "--history", history, "--prune", "1"});
    QCOMPARE(prune.code, 0);
    QVERIFY2(prune.err.contains("Deleted 0 checks older than 1 day"), prune.err.constData());
    const Run pruned_all = run({"history", "--history", history, "--prune", "0"});
    QCOMPARE(pruned_all.code, 0);
    QVERIFY2(pruned_all.err.startsWith("Deleted "), pruned_all.err.constData());
}

void CommandLineTest::history_files_that_fail() {
    // Not a history file: said once, the check goes on and writes its outputs.
    write_all(path("garbage.sqlite"), QByteArray(4096, 'g'));
    const QString list = write_fixture("history_fail.m3u");
    const Run garbage =
        run({"check", list, "--history", path("garbage.sqlite"), "-o", path("history_fail_ok.m3u")});
    QCOMPARE(garbage.code, 0);
    const QByteArray message = "History unavailable: the file is not a history file or is damaged (" +
                               path("garbage.sqlite").toUtf8() + ").";
    QCOMPARE(garbage.err.count(message), qsizetype(1));
    QVERIFY(QFileInfo::exists(path("history_fail_ok.m3u")));
    QCOMPARE(read_all(path("garbage.sqlite")), QByteArray(4096, 'g'));
    // Reading it is an error of its own; a missing file too.
    const Run told = run({"history", "--history", path("garbage.sqlite")});
    QCOMPARE(told.code, 3);
    QVERIFY(told.err.contains(message));
    const Run missing = run({"history", "--history", path("no_such.sqlite")});
    QCOMPARE(missing.code, 3);
    QVERIFY2(missing.err.contains("History unavailable: there is no such file"), missing.err.constData());
    QVERIFY(!QFileInfo::exists(path("no_such.sqlite")));
}

void CommandLineTest::recipes_replay_on_the_rows() {
    const QByteArray list = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",US: CNN\n" +
                            server->url("/ok").toUtf8() + "\n#EXTINF:-1 group-title=\"Shopping\",Shop\n" +
                            server->url("/ok?shop").toUtf8() + "\n#EXTINF:-1 group-title=\"News\",Gone\n" +
                            server->url("/404").toUtf8() + "\n";
    write_all(path("recipe_list.m3u"), list);
    write_all(
        path("night.recipe.json"),
        "{\"rules\": [\n"
        "  {\"match\": {\"group\": \"shopping\"}, \"action\": \"remove\"},\n"
        "  {\"match\": {\"pattern\": {\"field\": \"name\", \"regex\": \"^US: \"}},\n"
        "   \"action\": {\"replace\": {\"field\": \"name\", \"regex\": \"^US: \", \"replacement\": \"\"}}},\n"
        "  {\"action\": \"remove_dead_after_checking\"}\n]}\n");
    const Run converted = run({"convert", path("recipe_list.m3u"), "--recipe", path("night.recipe.json"),
                               "-o", path("recipe_out.m3u")});
    QCOMPARE(converted.code, 0);
    QVERIFY2(converted.err.contains("Recipe night.recipe.json: 2 rules applied to 2 rows."),
             converted.err.constData());
    QByteArray out = read_all(path("recipe_out.m3u"));
    QVERIFY(out.contains(",CNN\n"));
    QVERIFY(!out.contains("Shop"));
    QVERIFY(out.contains("Gone")); // no verdict yet: the dead-row rule waits for one
    // After the verdicts the dead row leaves every output.
    const Run checked = run({"check", "--no-history", path("recipe_list.m3u"), "--recipe",
                             path("night.recipe.json"), "--dead", path("recipe_dead.m3u"), "--verdicts",
                             path("recipe_verdicts.tsv"), "--report", path("recipe_report.json")});
    QCOMPARE(checked.code, 0);
    QVERIFY2(checked.err.contains("Recipe night.recipe.json: 1 rules applied to 1 rows."),
             checked.err.constData());
    QCOMPARE(m3u_parts(read_all(path("recipe_dead.m3u"))).entries.size(), 0);
    QCOMPARE(read_all(path("recipe_verdicts.tsv")).count('\n'), qsizetype(1));
    const QJsonObject told_recipe = json_object(path("recipe_report.json"))["recipe"].toObject();
    QCOMPARE(told_recipe["applied"].toInt(), 2);
    QCOMPARE(told_recipe["rules"].toInt(), 3);
    QVERIFY(told_recipe["unmatched"].toArray().isEmpty());
    // A recipe that cannot be read: status 3 before anything is read or written, with the place.
    write_all(path("broken.recipe.json"), "{\"rules\": [\n  {\"action\": remove}\n]}\n");
    QFile::remove(path("recipe_never.m3u"));
    const Run broken = run({"convert", path("recipe_list.m3u"), "--recipe", path("broken.recipe.json"), "-o",
                            path("recipe_never.m3u")});
    QCOMPARE(broken.code, 3);
    const QByteArray told =
        "cannot read the recipe \"" + path("broken.recipe.json").toUtf8() + "\": line 2, column 14";
    QVERIFY2(broken.err.contains(told), broken.err.constData());
    QVERIFY(!QFileInfo::exists(path("recipe_never.m3u")));
    const Run missing = run({"check", path("recipe_list.m3u"), "--recipe", path("no.recipe.json")});
    QCOMPARE(missing.code, 3);
}

void CommandLineTest::downloads_compared_and_a_shrunken_one_refused() {
    const auto list = [](const QStringList& names) {
        QByteArray text = "#EXTM3U\n";
        for (const QString& name : names)
            text += "#EXTINF:-1 group-title=\"G\"," + name.toUtf8() + "\nhttp://p.example/" +
                    name.toUtf8().toLower() + ".ts\n";
        return text;
    };
    const QString previous = path("previous.m3u");
    QFile::remove(previous);
    write_all(path("day1.m3u"), list({"One", "Two", "Three", "Four"}));
    // The first night there is nothing to compare; the download becomes the previous one.
    const Run first = run({"convert", path("day1.m3u"), "-o", path("day_out.m3u"), "--previous", previous,
                           "--update-previous"});
    QCOMPARE(first.code, 0);
    QVERIFY2(first.err.contains("No previous download at"), first.err.constData());
    QVERIFY(first.out.isEmpty());
    QCOMPARE(m3u_parts(read_all(previous)).entries.size(), 4);
    QCOMPARE(QFile::permissions(previous) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The next night: one added, one removed, one changed link.
    QByteArray day2 = list({"One", "Two", "Three", "Five"});
    day2.replace("http://p.example/two.ts", "http://p.example/two-new.ts");
    write_all(path("day2.m3u"), day2);
    write_all(path("days.recipe.json"),
              "{\"rules\": [\n"
              "  {\"match\": {\"name\": \"one\", \"group\": \"g\"}, \"action\": {\"set_name\": \"Uno\"}},\n"
              "  {\"match\": {\"name\": \"gone\", \"group\": \"g\"}, \"action\": \"remove\"}\n]}\n");
    const Run second = run({"convert", path("day2.m3u"), "-o", path("day_out.m3u"), "--previous", previous,
                            "--update-previous", "--recipe", path("days.recipe.json")});
    QCOMPARE(second.code, 0);
    // The new channel no rule covers is counted; the rule that matched nothing is named.
    QVERIFY2(
        second.err.contains("Recipe days.recipe.json: 1 rules applied to 1 rows; 1 rules matched nothing; 1 "
                            "new channels no rule covers."),
        second.err.constData());
    QVERIFY2(second.err.contains("Matched nothing: rule 2: name gone, group g: remove"),
             second.err.constData());
    // The previous download is the download, not what the recipe made of it.
    QVERIFY(read_all(previous).contains(",One\n"));
    QCOMPARE(second.out, QByteArray("changed\tname:two\tTwo\thttp://p.example/two-new.ts\n"
                                    "added\tname:five\tFive\thttp://p.example/five.ts\n"
                                    "removed\tname:four\tFour\thttp://p.example/four.ts\n"));
    QVERIFY2(second.err.contains("Since the last download: 1 channels added, 1 removed, 1 changed."),
             second.err.constData());
    QVERIFY(read_all(previous).contains("Five"));
    // A provider's passing error: one row of four. Nothing is written and the status is 4.
    write_all(path("day3.m3u"), list({"One"}));
    const QByteArray kept = read_all(path("day_out.m3u"));
    const Run shrunk = run({"convert", path("day3.m3u"), "-o", path("day_out.m3u"), "--previous", previous,
                            "--update-previous"});
    QCOMPARE(shrunk.code, 4);
    QVERIFY2(shrunk.err.contains("the source shrank: 1 rows against 4; --accept-shrink takes it"),
             shrunk.err.constData());
    QCOMPARE(read_all(path("day_out.m3u")), kept);
    QVERIFY(read_all(previous).contains("Five"));
    // Taken when asked for.
    const Run accepted = run({"convert", path("day3.m3u"), "-o", path("day_out.m3u"), "--previous", previous,
                              "--update-previous", "--accept-shrink"});
    QCOMPARE(accepted.code, 0);
    QCOMPARE(m3u_parts(read_all(previous)).entries.size(), 1);
}

void CommandLineTest::a_provider_account_as_an_input() {
    LoopbackServer provider;
    queldrax::testing::XtreamStandIn stand_in(provider);
    stand_in.answers["get_live_categories"] = Json::parse(
        R"([{"category_id": "1", "category_name": "News"}, {"category_id": "2", "category_name": "Sport"}])");
    stand_in.answers["get_live_streams"] = Json::parse(R"([
        {"name": "CNN", "stream_id": 5, "category_id": "1", "epg_channel_id": "cnn.us"},
        {"name": "Match", "stream_id": "7", "category_id": "2"}])");
    stand_in.answers["get_series_categories"] =
        Json::parse(R"([{"category_id": "9", "category_name": "Drama"}])");
    stand_in.answers["get_series"] = Json::parse(R"([{"name": "Show", "series_id": 77, "category_id": "9"},
        {"name": "Other", "series_id": 79, "category_id": "9"}, {"name": "Third", "series_id": 80, "category_id": "9"}])");
    stand_in.series_info["77"] = Json::parse(R"({"episodes": {"1": [
        {"id": "12", "episode_num": 2, "title": "Two"}, {"id": "11", "episode_num": 1, "title": "One"}]}})");
    stand_in.series_info["79"] =
        Json::parse(R"({"episodes": [{"id": "21", "season": 2, "episode_num": 1}]})");
    stand_in.series_info["80"] =
        Json::parse(R"({"episodes": {"1": [{"id": "31", "episode_num": 1, "title": "A"}]}})");
    // Three free connections: the series are read three at once, the rows still in order.
    stand_in.user_info["max_connections"] = "3";
    const QString secret = path("provider.password");
    write_all(secret, "Hunter2\n");
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList account = {"--provider", stand_in.address(), "--user",
                                 "viewer",     "--password-file",  secret};
    const Run read =
        run(QStringList{"convert", "--kinds", "live,series", "-o", path("provider.json")} + account);
    QCOMPARE(read.code, 0);
    QVERIFY2(read.err.contains("Account provider 127.0.0.1 (viewer): Active"), read.err.constData());
    QVERIFY2(!read.err.contains("Hunter2"), read.err.constData());
    const QJsonArray rows = QJsonDocument::fromJson(read_all(path("provider.json"))).array();
    QStringList names;
    for (const QJsonValue& row : rows)
        names << row.toObject()["name"].toString();
    QCOMPARE(names, (QStringList{"CNN", "Match", "Show S01E01 One", "Show S01E02 Two", "Other S02E01",
                                 "Third S01E01 A"}));
    QCOMPARE(rows[0].toObject()["url"].toString(), stand_in.address() + "/live/viewer/Hunter2/5.ts");
    QCOMPARE(rows[2].toObject()["group"].toString(), QString("Drama"));
    // Chosen categories; series kept as one row each.
    const Run chosen = run(QStringList{"convert", "--kinds", "live,series", "--categories", "live:sport",
                                       "--no-expand", "-o", path("provider_chosen.json")} +
                           account);
    QCOMPARE(chosen.code, 0);
    const QByteArray kept = read_all(path("provider_chosen.json"));
    QVERIFY(kept.contains("Match") && !kept.contains("CNN") && kept.contains("xtream://series/77"));
    // An empty list where the categories say there are films is a passing error, not an answer.
    stand_in.answers["get_vod_categories"] =
        Json::parse(R"([{"category_id": "4", "category_name": "Action"}])");
    const Run empty =
        run(QStringList{"convert", "--kinds", "vod", "-o", path("provider_never.json")} + account);
    QCOMPARE(empty.code, 3);
    QVERIFY2(empty.err.contains(
                 "The server returned no films although it lists 1 vod categories; try again later."),
             empty.err.constData());
    // A category the account does not have.
    const Run unknown = run(
        QStringList{"convert", "--categories", "live:Weather", "-o", path("provider_never.json")} + account);
    QCOMPARE(unknown.code, 3);
    QVERIFY2(unknown.err.contains("The account has no live category named Weather."),
             unknown.err.constData());
    // A password file others can read is refused as a usage error, before anything is asked.
    const int asked = stand_in.api_requests();
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const Run open_file = run(QStringList{"convert", "-o", path("provider_never.json")} + account);
    QCOMPARE(open_file.code, 2);
    QVERIFY2(open_file.err.contains("can be read by others"), open_file.err.constData());
    QCOMPARE(stand_in.api_requests(), asked);
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A refused login: status 3 with the reason, nothing written.
    write_all(secret, "wrong\n");
    const Run refused = run(QStringList{"convert", "-o", path("provider_never.json")} + account);
    QCOMPARE(refused.code, 3);
    QVERIFY2(refused.err.contains("The server refused the user name or password."), refused.err.constData());
    QVERIFY(!QFileInfo::exists(path("provider_never.json")));
}

void CommandLineTest::a_provider_account_checked_within_its_limit() {
    LoopbackServer provider;
    queldrax::testing::XtreamStandIn stand_in(provider);
    stand_in.serve_live_channels(6);
    stand_in.dead_streams = {"4"};
    const QString secret = path("limit.password");
    write_all(secret, "Hunter2\n");
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList account = {
        "--provider", stand_in.address(), "--user", "viewer",       "--password-file",
        secret,       "--provider-pause", "0.05",   "--user-agent", "Panel/1"};
    const Run checked = run(
        QStringList{"check", "-o", path("limit_ok.m3u"), "--dead", path("limit_dead.m3u"), "--no-history"} +
        account);
    QCOMPARE(checked.code, 0);
    QVERIFY2(checked.err.contains(
                 "The provider's links at most 1 at once, 0.05 s between two connections: about "),
             checked.err.constData());
    QCOMPARE(stand_in.refused_streams(), 0);
    QCOMPARE(stand_in.peak_streams(), 1);
    QCOMPARE(m3u_parts(read_all(path("limit_ok.m3u"))).entries.size(), 5);
    QCOMPARE(m3u_parts(read_all(path("limit_dead.m3u"))).entries.size(), 1);
    QCOMPARE(provider.last_headers().value("user-agent"), QByteArray("Panel/1"));

    // The account's one connection is in use elsewhere: refused unless a limit is given.
    stand_in.user_info["active_cons"] = "1";
    const int asked = stand_in.stream_requests();
    const Run busy = run(QStringList{"check", "-o", path("limit_never.m3u"), "--no-history"} + account);
    QCOMPARE(busy.code, 3);
    QVERIFY2(busy.err.contains("has no free connection: its 1 connection is in use on another device; give "
                               "--provider-limit N to check anyway"),
             busy.err.constData());
    QCOMPARE(stand_in.stream_requests(), asked);
    QVERIFY(!QFileInfo::exists(path("limit_never.m3u")));
    // Told to go on: every refusal is the limit's, so no row is dead; they are the rows left unchecked.
    const Run anyway = run(QStringList{"check", "-o", path("limit_ok.m3u"), "--dead", path("limit_dead.m3u"),
                                       "--unchecked", path("limit_unchecked.m3u"), "--provider-limit", "1",
                                       "--verdicts", path("limit.tsv"), "--no-history"} +
                           account);
    QCOMPARE(anyway.code, 0);
    QVERIFY2(anyway.err.contains("5 links were refused at the provider's connection limit, twice"),
             anyway.err.constData());
    QCOMPARE(m3u_parts(read_all(path("limit_dead.m3u"))).entries.size(), 1); // the 404
    QCOMPARE(m3u_parts(read_all(path("limit_unchecked.m3u"))).entries.size(), 5);
    QCOMPARE(m3u_parts(read_all(path("limit_ok.m3u"))).entries.size(),
             5); // kept, as links that cannot be checked
    QVERIFY(read_all(path("limit.tsv")).contains("Unverified\tprovider connection limit reached"));

    // The same rule for a list of one provider's links.
    stand_in.user_info["active_cons"] = "0";
    QByteArray list = "#EXTM3U\n";
    for (int id = 1; id <= 4; ++id)
        list += "#EXTINF:-1,C" + QByteArray::number(id) + "\n" + stand_in.address().toUtf8() +
                "/live/viewer/Hunter2/" + QByteArray::number(id) + ".ts\n";
    write_all(path("limit_list.m3u"), list);
    const Run plain = run({"check", path("limit_list.m3u"), "--provider-limit", "1", "--provider-pause", "0",
                           "--parallel", "8", "--no-history", "-o", path("limit_list_ok.m3u")});
    QCOMPARE(plain.code, 0);
    QCOMPARE(stand_in.peak_streams(), 1);
    QCOMPARE(m3u_parts(read_all(path("limit_list_ok.m3u"))).entries.size(), 3);
}

void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");  // how the error begins; empty: none
    QTest::addColumn<QString>("fields"); // what was read, for a sound line
    const auto row = [](const char* name, const QStringList& arguments, const QString& error,
                        const QString& fields) { QTest::newRow(name) << arguments << error << fields; };
    row("options after inputs",
        {"check", "a.m3u", "-o", "ok.m3u", "--parallel=8", "b.m3u", "--per-host", "2"}, "",
        "check a.m3u,b.m3u ok.m3u 8 2 link");
    row("joined short value", {"check", "-ook.m3u", "--depth", "stream", "a.m3u"}, "",
        "check a.m3u ok.m3u 16 4 stream");
    row("-- ends options", {"check", "--", "-odd.m3u"}, "", "check -odd.m3u  16 4 link");
    row("convert", {"convert", "--dedupe", "a.json", "-o", "b.session.json"}, "",
        "convert a.json b.session.json 16 4 link");
    row("help wins", {"check", "--bogus", "--help"}, "", "help");
    row("unknown option", {"check", "--bogus", "a.m3u"}, "unknown option '--bogus'", "");
    row("missing value", {"check", "a.m3u", "--report"}, "--report needs a value", "");
    row("empty value", {"check", "a.m3u", "--output="}, "--output needs a value", "");
    row("flag with value", {"check", "a.m3u", "--dedupe=yes"}, "--dedupe takes no value", "");
    row("parallel zero", {"check", "a.m3u", "--parallel", "0"},
        "--parallel takes a whole number from 1 to 64", "");
    row("per-host too many", {"check", "a.m3u", "--per-host", "65"}, "--per-host takes a whole number", "");
    row("parallel text", {"check", "a.m3u", "--parallel", "many"}, "--parallel takes a whole number", "");
    row("depth", {"check", "a.m3u", "--depth", "deep"}, "--depth is 'link' or 'stream'", "");
    row("no input", {"check", "-o", "ok.m3u"}, "no playlist given", "");
    row("convert without output", {"convert", "a.m3u"}, "convert needs an output", "");
    row("convert has no verdicts", {"convert", "a.m3u", "-o", "b.m3u", "--verdicts", "-"}, "unknown option",
        "");
    row("unknown form", {"check", "a.m3u", "-o", "ok.txt"}, "cannot tell the form of 'ok.txt'", "");
    row("dead unknown form", {"check", "a.m3u", "--dead", "dead"}, "cannot tell the form of 'dead'", "");
    row("unchecked unknown form", {"check", "a.m3u", "--unchecked", "rest"}, "cannot tell the form of 'rest'",
        "");
    row("unchecked to stdout", {"check", "a.m3u", "--unchecked", "-"},
        "only --verdicts writes to standard output", "");
    row("output to stdout", {"check", "a.m3u", "-o", "-"}, "only --verdicts writes to standard output", "");
    row("same file twice", {"check", "a.m3u", "-o", "x.m3u", "--dead", "./x.m3u"},
        "'./x.m3u' is given for two outputs", "");
    row("unchecked same as dead", {"check", "a.m3u", "--dead", "x.json", "--unchecked", "x.json"},
        "'x.json' is given for two outputs", "");
    row("unknown command", {"verify", "a.m3u"}, "unknown command 'verify'", "");
    row("update without previous", {"convert", "a.m3u", "-o", "b.m3u", "--update-previous"},
        "--update-previous needs --previous FILE", "");
    row("previous and verdicts on stdout", {"check", "a.m3u", "--previous", "p.m3u", "--verdicts", "-"},
        "--previous lists the changes on standard output", "");
    row("previous unknown form", {"convert", "a.m3u", "-o", "b.m3u", "--previous", "p.txt"},
        "cannot tell the form of 'p.txt'", "");
    row("provider without a password file",
        {"convert", "-o", "b.m3u", "--provider", "h.example", "--user", "u"},
        "--provider needs --password-file FILE", "");
    row("provider with a password in its link",
        {"convert", "-o", "b.m3u", "--provider", "http://h.example/get.php?username=u&password=p",
         "--password-file", "f"},
        "--provider must not carry the password", "");
    row("provider without a user",
        {"convert", "-o", "b.m3u", "--provider", "h.example", "--password-file", "f"},
        "--provider needs --user", "");
    row("a kind that is none", {"convert", "-o", "b.m3u", "--kinds", "live,radio"},
        "--kinds: 'radio' is no kind", "");
    row("a user without a provider", {"convert", "a.m3u", "-o", "b.m3u", "--user", "u"},
        "--user, --password-file and --categories go with --provider", "");
    row("provider limit zero", {"check", "a.m3u", "--provider-limit", "0"},
        "--provider-limit takes a whole number from 1 to 64, not '0'", "");
    row("provider pause too long", {"check", "a.m3u", "--provider-pause", "61"},
        "--provider-pause takes seconds from 0 to 60", "");
    row("convert checks no limit", {"convert", "a.m3u", "-o", "b.m3u", "--provider-limit", "1"},
        "unknown option", "");
    row("previous is the output",
        {"convert", "a.m3u", "-o", "p.m3u", "--previous", "p.m3u", "--update-previous"},
        "'p.m3u' is given for two outputs", "");
}

void CommandLineTest::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, fields);
    const ParsedCommand parsed = parse_command_line(arguments);
    QVERIFY2(error.isEmpty() ? parsed.error.isEmpty() : parsed.error.startsWith(error),
             qPrintable(parsed.error));
    if (!error.isEmpty())
        return;
    const CommandOptions& options = parsed.options;
    if (options.kind == CommandKind::Help) {
        QCOMPARE(fields, QStringLiteral("help"));
        return;
    }
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(options.command, options.inputs.join(QLatin1Char(',')), options.output)
                 .arg(options.parallel)
                 .arg(options.per_host)
                 .arg(options.depth == VerifyDepth::Stream ? "stream" : "link"),
             fields);
    QCOMPARE(options.dedupe, arguments.contains("--dedupe"));
}

void CommandLineTest::version_and_help() {
    Run version = run({"--version"});
    QCOMPARE(version.code, 0);
    QVERIFY2(QRegularExpression("^" QUELDRAX_PROGRAM_NAME " \\d+\\.\\d+")
                 .match(QString::fromUtf8(version.out))
                 .hasMatch(),
             version.out.constData());
    Run help = run({"check", "--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.startsWith("Usage: " QUELDRAX_PROGRAM_NAME " check"));
    QVERIFY(help.err.isEmpty());
    Run usage = run({"check", "--parallel", "0", "a.m3u"});
    QCOMPARE(usage.code, 2);
    QVERIFY(usage.out.isEmpty());
    QCOMPARE(usage.err.split('\n').value(1),
             QByteArray("Try '" QUELDRAX_PROGRAM_NAME " check --help' for more information."));
    // A file named like a command is opened as a path: only the first argument names a command.
    QVERIFY(is_command({"check"}));
    QVERIFY(!is_command({"./check"}));
    QVERIFY(!is_command({"list.m3u", "check"}));
}

// The command line alone has no window to open: no command, or a file in its place, is a usage
// error, and its help names no window.
void CommandLineTest::command_line_program_needs_a_command() {
    if (QByteArray(QUELDRAX_PROGRAM_NAME) != "queldrax-cli")
        QSKIP("the desktop program opens its window without a command");
    Run bare = run({});
    QCOMPARE(bare.code, 2);
    QVERIFY(bare.out.isEmpty());
    QVERIFY2(bare.err.startsWith("Usage: queldrax-cli check"), bare.err.constData());
    QVERIFY(!bare.err.contains("FOLDER"));
    QFile list(path("list.m3u"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n");
    list.close();
    Run file = run({"list.m3u"});
    QCOMPARE(file.code, 2);
    QVERIFY2(file.err.startsWith("queldrax-cli: unknown command 'list.m3u'"), file.err.constData());
    Run help = run({"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.startsWith("Usage: queldrax-cli check"));
}

void CommandLineTest::session_files_are_told_apart_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("session");
    QTest::newRow("member after the rows")
        << QByteArray("{\"channels\": [{\"url\": \"a\"}], \"current_path\": \"x\"}") << true;
    QTest::newRow("member spelt with an escape") << QByteArray("{\"current\\u005fpath\": \"x\"}") << true;
    QTest::newRow("row file") << QByteArray("[{\"current_path\": \"x\"}]") << false;
    QTest::newRow("member of a row") << QByteArray("{\"channels\": [{\"current_path\": \"x\"}]}") << false;
    QTest::newRow("member of a member") << QByteArray("{\"a\": {\"current_path\": 1}}") << false;
    QTest::newRow("a value, not a name") << QByteArray("{\"a\": \"current_path\", \"b\": 1}") << false;
    QTest::newRow("inside an escaped quote") << QByteArray("{\"a\": \"\\\"current_path\\\": 1\"}") << false;
    QTest::newRow("not JSON") << QByteArray("#EXTM3U\n") << false;
}

void CommandLineTest::session_files_are_told_apart() {
    QFETCH(QByteArray, text);
    QFETCH(bool, session);
    write_all(path("sniff.json"), text);
    QCOMPARE(json_has_top_member(path("sniff.json"), "current_path"), session);
}

void CommandLineTest::check_writes_what_was_asked() {
    const QString input = write_fixture("list.m3u");
    // Links that are never contacted, one of them marked Dead before (a check decides anew).
    write_all(path("multicast.m3u"),
              "#EXTM3U\n#EXTINF:-1 group-title=\"IPTV\",Multicast\nudp://@239.0.0.1:1234\n"
              "#EXTINF:-1 group-title=\"IPTV\",Camera\nrtmp://127.0.0.1/cam\n");
    const Run all = run({"convert", "-q", input, path("multicast.m3u"), "-o", path("all.m3u")});
    QCOMPARE(all.code, 0);
    const Run check = run({"check", input, path("multicast.m3u"), "-o", path("ok.m3u"), "--dead",
                           path("dead.m3u"), "--unchecked", path("unchecked.m3u"), "--verdicts",
                           path("verdicts.tsv"), "--report", path("report.json"), "--parallel", "2"});
    QVERIFY2(check.code == 0, check.err.constData());
    QVERIFY(check.out.isEmpty());

    // The working rows with those that cannot be checked, the dead and bad ones, and the ones never
    // contacted, each exactly as a full conversion writes them, in input order.
    const M3uParts whole = m3u_parts(read_all(path("all.m3u")));
    const M3uParts ok = m3u_parts(read_all(path("ok.m3u")));
    const M3uParts dead = m3u_parts(read_all(path("dead.m3u")));
    const M3uParts unchecked = m3u_parts(read_all(path("unchecked.m3u")));
    QCOMPARE(whole.entries.size(), 7);
    QCOMPARE(ok.header, whole.header);
    QCOMPARE(dead.header, whole.header);
    QCOMPARE(ok.entries, (QList<QByteArrayList>{whole.entries[0], whole.entries[2], whole.entries[4],
                                                whole.entries[5], whole.entries[6]}));
    QCOMPARE(dead.entries, (QList<QByteArrayList>{whole.entries[1], whole.entries[3]}));
    QCOMPARE(unchecked.entries, (QList<QByteArrayList>{whole.entries[5], whole.entries[6]}));
    QVERIFY(whole.header.value(0).contains("x-tvg-url=\"https://epg.example.org/guide.xml.gz\""));
    QVERIFY(whole.header.value(0).contains("catchup-days=\"7\""));
    QVERIFY(ok.entries[0].contains("#KODIPROP:inputstream.adaptive.manifest_type=hls"));
    QVERIFY(ok.entries[0][0].contains("catchup-source=\"https://cu.example.org/{utc}\""));
    QVERIFY(ok.entries[1].contains("#EXTVLCOPT:http-referrer=https://three.example.de/"));
    QVERIFY(ok.entries[2][0].endsWith(",Five, Live"));

    const QString base = server->url(QString());
    QCOMPARE(QString::fromUtf8(read_all(path("verdicts.tsv")))
                 .split('\n')
                 .replaceInStrings(QRegularExpression("\t[^\t]*$"), ""),
             (QStringList{base + "/ok\tWorking", base + "/404\tDead", base + "/redirect/2\tWorking",
                          "not a link at all\tBad URL", base + "/405head\tWorking",
                          "udp://@239.0.0.1:1234\tUnverified", "rtmp://127.0.0.1/cam\tUnverified", ""}));
    QVERIFY(read_all(path("verdicts.tsv")).contains("/404\tDead\tHTTP 404"));

    const QJsonObject report = json_object(path("report.json"));
    QCOMPARE(report["options"].toObject()["parallel"].toInt(), 2);
    QCOMPARE(report["options"].toObject()["depth"].toString(), QString("link"));
    QCOMPARE(report["counts"].toObject()["Working"].toInt(), 3);
    QCOMPARE(report["counts"].toObject()["Dead"].toInt(), 1);
    QCOMPARE(report["counts"].toObject()["Bad URL"].toInt(), 1);
    QCOMPARE(report["stopped"].toBool(), false);
    QCOMPARE(report["counts"].toObject()["Unverified"].toInt(), 2);
    QCOMPARE(report["links_left"].toInt(), 0);
    QVERIFY(report["started"].toString() <= report["ended"].toString());
    const QJsonArray rows = report["verdicts"].toArray();
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[1].toObject()["name"].toString(), QString("Two"));
    QCOMPARE(rows[1].toObject()["group"].toString(), QString("UK"));
    QCOMPARE(rows[1].toObject()["url"].toString(), base + "/404");
    QCOMPARE(rows[1].toObject()["verdict"].toString(), QString("Dead"));
    QCOMPARE(rows[1].toObject()["reason"].toString(), QString("HTTP 404"));
    QVERIFY(!rows[0].toObject().contains("stream_info")); // link depth: no stream facts
    QVERIFY2(check.err.contains("Checked 7 links in"), check.err.constData());
}

// The name's ending alone picks the form, and .session.json must be told from the plain .json of a
// row file.
void CommandLineTest::output_forms_keep_what_rows_carry_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("session") << "ok.session.json";
    QTest::newRow("row file") << "ok.json";
    QTest::newRow("m3u8") << "ok.m3u8";
}

void CommandLineTest::output_forms_keep_what_rows_carry() {
    // Checked into the form, then converted back: the working rows as a direct conversion writes them.
    QFETCH(QString, name);
    const QString input = write_fixture("forms.m3u");
    QCOMPARE(run({"check", "-q", input, "-o", path(name)}).code, 0);
    QCOMPARE(run({"convert", "-q", path(name), "-o", path("back.m3u")}).code, 0);
    QCOMPARE(run({"convert", "-q", input, "-o", path("all.m3u")}).code, 0);
    const M3uParts whole = m3u_parts(read_all(path("all.m3u")));
    const M3uParts back = m3u_parts(read_all(path("back.m3u")));
    QCOMPARE(back.entries, (QList<QByteArrayList>{whole.entries[0], whole.entries[2], whole.entries[4]}));
    // A row file has no place for the playlist's header; the other forms keep it.
    QCOMPARE(back.header, name == "ok.json" ? QByteArrayList{"#EXTM3U"} : whole.header);
    QCOMPARE(whole.header.size(), 2); // the #EXTM3U line and the line under it
    // Only a session records where its rows came from and what was found, so the source path and
    // the stored status are looked at for this form alone.
    if (name.endsWith(".session.json")) {
        const QJsonObject session = json_object(path(name));
        QCOMPARE(session["current_path"].toString(), input);
        QCOMPARE(session["channels"].toArray()[0].toObject()["status"].toString(), QString("Working"));
    }
}

void CommandLineTest::convert_round_trips() {
    // The shared fixture of real shapes: M3U to each form and back gives the same playlist.
    const QString input = QStringLiteral(QUELDRAX_TEST_DATA_DIR "/real_shapes.m3u");
    QCOMPARE(run({"convert", "-q", input, "-o", path("direct.m3u")}).code, 0);
    const QByteArray direct = read_all(path("direct.m3u"));
    QVERIFY(direct.startsWith("#EXTM3U x-tvg-url="));
    for (const QString& form : {QStringLiteral("rt.session.json"), QStringLiteral("rt.m3u8")}) {
        QCOMPARE(run({"convert", "-q", input, "-o", path(form)}).code, 0);
        QCOMPARE(run({"convert", "-q", path(form), "-o", path("rt.m3u")}).code, 0);
        QCOMPARE(read_all(path("rt.m3u")), direct);
    }
    QCOMPARE(run({"convert", "-q", input, "-o", path("rt.json")}).code, 0);
    QCOMPARE(run({"convert", "-q", path("rt.json"), "-o", path("rt.m3u")}).code, 0);
    QCOMPARE(m3u_parts(read_all(path("rt.m3u"))).entries, m3u_parts(direct).entries);
    QCOMPARE(m3u_parts(direct).header.size(), 3);

    // A playlist has no place for a row without a link: the line counts what it holds.
    write_all(
        path("linkless.session.json"),
        R"({"channels": [{"name": "A", "url": "http://h/a"}, {"name": "No link"}], "current_path": ""})");
    const Run linkless = run({"convert", path("linkless.session.json"), "-o", path("linkless.m3u")});
    QCOMPARE(linkless.code, 0);
    QVERIFY2(linkless.err.contains(QByteArray("Wrote 1 rows to " + path("linkless.m3u").toUtf8() +
                                              "; 1 rows without a link left out.")),
             linkless.err.constData());
    const Run all_rows = run({"convert", path("linkless.session.json"), "-o", path("linkless.json")});
    QVERIFY2(all_rows.err.contains("Wrote 2 rows to "), all_rows.err.constData());
}

void CommandLineTest::inputs_merge_in_order_and_dedupe() {
    const QString base = server->url(QString());
    write_all(path("a.m3u"), ("#EXTM3U x-tvg-url=\"https://epg.example.org/a.xml\"\n"
                              "#EXTINF:-1 group-title=\"G\",Alpha\n" +
                              base +
                              "/ok\n"
                              "#EXTINF:-1 group-title=\"G\",Beta\n" +
                              base + "/404\n")
                                 .toUtf8());
    // A row file: the same row again (other case, blanks), and a new one.
    write_all(
        path("b.json"),
        QJsonDocument(QJsonArray{
                          QJsonObject{{"name", " alpha "}, {"url", QString(base + "/OK")}, {"group", "g"}},
                          QJsonObject{{"name", "Gamma"}, {"url", QString(base + "/ok")}, {"group", "H"}},
                      })
            .toJson());
    // A session, its source named after its rows.
    write_all(path("s.json"),
              QJsonDocument(QJsonObject{
                                {"channels", QJsonArray{QJsonObject{{"name", "Delta"},
                                                                    {"url", QString(base + "/ok")},
                                                                    {"group", "S"},
                                                                    {"status", "Dead"},
                                                                    {"note", "kept whole"}}}},
                                {"current_path", "/srv/lists/old.m3u"},
                            })
                  .toJson());
    Run merged = run(
        {"convert", path("a.m3u"), path("b.json"), path("s.json"), "--dedupe", "-o", path("m.session.json")});
    QVERIFY2(merged.code == 0, merged.err.constData());
    QVERIFY2(merged.err.contains("Dropped 1 duplicate rows."), merged.err.constData());
    QJsonObject session = json_object(path("m.session.json"));
    QCOMPARE(session["current_path"].toString(), path("a.m3u"));
    QStringList names;
    for (const QJsonValue& row : session["channels"].toArray())
        names << row.toObject()["name"].toString();
    QCOMPARE(names, (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    // The session's rows come whole.
    QCOMPARE(session["channels"].toArray()[3].toObject()["note"].toString(), QString("kept whole"));
    QCOMPARE(session["channels"].toArray()[3].toObject()["status"].toString(), QString("Dead"));
    QCOMPARE(session["m3u_header"].toObject()["attributes"].toObject()["x-tvg-url"].toString(),
             QString("https://epg.example.org/a.xml"));

    // The session first: its source is the merged list's.
    QCOMPARE(run({"convert", "-q", path("s.json"), path("a.m3u"), "-o", path("m2.session.json")}).code, 0);
    QCOMPARE(json_object(path("m2.session.json"))["current_path"].toString(), QString("/srv/lists/old.m3u"));
}

void CommandLineTest::playlist_link_input() {
    write_all(path("served/remote.m3u"), fixture_playlist(server->url(QString())));
    const QString link = server->url("/files/remote.m3u?username=joe&password=secret");
    Run check = run({"check", link, "--verdicts", "-", "--report", path("link_report.json")});
    QVERIFY2(check.code == 0, check.err.constData());
    QCOMPARE(check.out.count('\n'), 5);
    QVERIFY(check.out.startsWith((server->url("/ok") + "\tWorking\t").toUtf8()));
    // The account in the link is never shown or reported.
    QVERIFY2(!check.err.contains("secret") &&
                 check.err.contains("password=\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2"),
             check.err.constData());
    QVERIFY(!read_all(path("link_report.json")).contains("secret"));
    // A link that does not answer with a list: status 3.
    Run missing = run({"check", server->url("/404"), "-o", path("never.m3u")});
    QCOMPARE(missing.code, 3);
    QVERIFY2(missing.err.contains("cannot download") && missing.err.contains("404"), missing.err.constData());
    QVERIFY(!QFile::exists(path("never.m3u")));
}

void CommandLineTest::files_that_fail_data() {
    QTest::addColumn<QStringList>("arguments"); // {good} a readable list, {dir} the test folder
    QTest::addColumn<QString>("message");
    QTest::newRow("missing input") << QStringList{"check", "{dir}/nothing.m3u", "-o", "{dir}/earlier.m3u"}
                                   << "Cannot read";
    QTest::newRow("second input missing")
        << QStringList{"check", "{good}", "{dir}/nothing.m3u", "-o", "{dir}/earlier.m3u"} << "Cannot read";
    QTest::newRow("broken JSON") << QStringList{"convert", "{dir}/broken.json", "-o", "{dir}/earlier.m3u"}
                                 << "JSON syntax error at line 3";
    QTest::newRow("folder without lists")
        << QStringList{"check", "{dir}/empty_folder", "-o", "{dir}/earlier.m3u"}
        << "holds no .m3u, .m3u8 or .json file";
    QTest::newRow("no folder for an output") << QStringList{"check",  "{good}",
                                                            "-o",     "{dir}/earlier.m3u",
                                                            "--dead", "{dir}/no/such/folder/dead.m3u"}
                                             << "does not exist";
    QTest::newRow("output is a folder")
        << QStringList{"convert", "{good}", "-o", "{dir}/folder.m3u"} << "it is a folder";
}

void CommandLineTest::files_that_fail() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    write_fixture("good.m3u");
    write_all(path("broken.json"), "[\n  {\"name\": \"A\", \"url\": \"http://a/\"\n]");
    QDir().mkpath(path("empty_folder"));
    QDir().mkpath(path("folder.m3u"));
    write_all(path("earlier.m3u"), "#EXTM3U\n#EXTINF:-1,Earlier\nhttp://earlier.example/\n");
    arguments.replaceInStrings("{good}", path("good.m3u")).replaceInStrings("{dir}", dir.path());
    const int probes_before = server->requests_starting("HEAD");
    const Run failed = run(arguments);
    QCOMPARE(failed.code, 3);
    QVERIFY2(failed.err.contains(message.toUtf8()), failed.err.constData());
    // Nothing verified, nothing written, the earlier file untouched.
    QCOMPARE(server->requests_starting("HEAD"), probes_before);
    QCOMPARE(read_all(path("earlier.m3u")),
             QByteArray("#EXTM3U\n#EXTINF:-1,Earlier\nhttp://earlier.example/\n"));
}

void CommandLineTest::outputs_that_are_pipes_or_devices() {
    const QString good = write_fixture("good.m3u");
    const QString fifo = path("unread.m3u");
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    const Run unread = run({"convert", good, "-o", fifo});
    QCOMPARE(unread.code, 3);
    QVERIFY2(unread.err.contains("nothing is reading from"), unread.err.constData());
    QVERIFY(clock.elapsed() < 10000); // refused, never waited on
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(fifo).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
    if (geteuid() != 0)
        QSKIP("making device nodes needs root");
    const QString full = path("full.json");
    const QString null_device = path("null.tsv");
    QFile::remove(full);
    QFile::remove(null_device);
    QCOMPARE(::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0600, makedev(1, 7)), 0);
    QCOMPARE(::mknod(QFile::encodeName(null_device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const Run on_full = run({"convert", good, "-o", full});
    QCOMPARE(on_full.code, 3);
    QVERIFY2(on_full.err.contains("No space left on device"), on_full.err.constData());
    const Run on_null = run({"check", "-q", good, "--verdicts", null_device, "--parallel", "4"});
    QCOMPARE(on_null.code, 0);
    for (const QString& node : {full, null_device})
        QVERIFY(::stat(QFile::encodeName(node).constData(), &status) == 0 && S_ISCHR(status.st_mode));
}

void CommandLineTest::progress_on_a_pipe_and_quiet() {
    // A run of eight seconds, one link after the other: a pipe hears one plain line every five.
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < 2; ++i)
        list += "#EXTINF:-1,Slow\n" + server->url("/slow/4000").toUtf8() + "\n";
    write_all(path("slow.m3u"), list);
    // One link at a time makes the timing predictable: the first ends at about four seconds and
    // the second at about eight. The line at five seconds therefore reads 1/2, and the next, due
    // at ten, never comes.
    const Run plain = run({"check", path("slow.m3u"), "--parallel", "1"});
    QCOMPARE(plain.code, 0);
    QVERIFY2(!plain.err.contains('\r') && !plain.err.contains('\033'), plain.err.constData());
    // The newline at the front requires another line on standard error before the progress line.
    QVERIFY2(plain.err.contains("\n1/2  50%  Working 1  Dead 0\n"), plain.err.constData());
    // Two blanks follow the total only in a progress line, so this counts those lines and passes
    // over the summary.
    QCOMPARE(plain.err.count("/2  "), 1);
    QVERIFY2(plain.err.contains("Checked 2 links in "), plain.err.constData());

    const QString input = write_fixture("quiet.m3u");
    // Quiet silences standard error only; the verdicts that were asked for still arrive in full.
    const Run quiet = run({"check", "--quiet", input, "--verdicts", "-"});
    QCOMPARE(quiet.code, 0);
    QVERIFY2(quiet.err.isEmpty(), quiet.err.constData());
    QCOMPARE(quiet.out.count('\n'), 5);
}

// A pseudo-terminal takes the place of standard error, so the program sees a real terminal there
// while the test reads the other end.
void CommandLineTest::progress_on_a_terminal() {
    // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The program's end of the terminal cannot be opened until both calls have succeeded.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied.
    const QByteArray terminal = ::ptsname(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QString input = write_fixture("terminal.m3u");
    QProcess process;
    // Runs in the child just before the program is loaded, after QProcess has set up its pipes,
    // and so replaces the pipe on standard error. Keep it to plain system calls: little else may
    // be used between fork and exec. The name is captured by value.
    process.setChildProcessModifier([terminal] {
        const int fd = ::open(terminal.constData(), O_RDWR);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    });
    start(process, {"check", input});
    QByteArray seen;
    // The master end is non-blocking, so read returns -1 when nothing is waiting and the loop
    // ends. Without that flag it would hang while the program is silent.
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, got);
    };
    // Draining during the wait matters: once the terminal's buffer is full, the program would
    // block on writing and never finish.
    while (!process.waitForFinished(50))
        drain();
    // Picks up what was written between the last pass and the exit, which includes the final state
    // checked below.
    drain();
    ::close(master);
    QCOMPARE(process.exitCode(), 0);
    // One line, rewritten in place; the last state stays.
    QVERIFY2(seen.contains("\r5/5  100%  Working 3  Dead 1  Bad URL 1"), seen.constData());
    // The sequence clears the rest of the line, so a shorter state leaves no remains of a longer
    // one. Two or more show that the line was redrawn.
    QVERIFY2(seen.count("\033[K") >= 2, seen.constData());
}

void CommandLineTest::stop_signal_writes_what_was_gathered_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void CommandLineTest::stop_signal_writes_what_was_gathered() {
    QFETCH(int, signal_number);
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < 2; ++i)
        list += "#EXTINF:-1,Quick " + QByteArray::number(i) + "\n" + server->url("/ok").toUtf8() + "\n";
    for (int i = 0; i < 6; ++i)
        list +=
            "#EXTINF:-1,Slow " + QByteArray::number(i) + "\n" + server->url("/slow/30000").toUtf8() + "\n";
    write_all(path("stop.m3u"), list);
    QFile::remove(path("stop_ok.m3u"));
    const int slow_before = server->requests_starting("HEAD /slow/30000");
    QProcess process;
    const QString history = path(QStringLiteral("stop_%1.sqlite").arg(signal_number));
    start(process, {"check", path("stop.m3u"), "--parallel", "1", "-o", path("stop_ok.m3u"), "--dead",
                    path("stop_dead.m3u"), "--unchecked", path("stop_rest.m3u"), "--report",
                    path("stop_report.json"), "--history", history});
    QTRY_VERIFY_WITH_TIMEOUT(server->requests_starting("HEAD /slow/30000") > slow_before, 20000);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(static_cast<pid_t>(process.processId()), signal_number);
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("Stopped: 6 of 8 links were left unchecked"), err.constData());
    QCOMPARE(m3u_parts(read_all(path("stop_ok.m3u"))).entries.size(), 2);
    QCOMPARE(m3u_parts(read_all(path("stop_rest.m3u"))).entries.size(), 6);
    QCOMPARE(m3u_parts(read_all(path("stop_dead.m3u"))).entries.size(), 0); // never checked is not dead
    const QJsonObject report = json_object(path("stop_report.json"));
    QCOMPARE(report["stopped"].toBool(), true);
    QCOMPARE(report["links_left"].toInt(), 6);
    QCOMPARE(report["counts"].toObject()["Unverified"].toInt(), 6);
    QCOMPARE(report["verdicts"].toArray()[2].toObject()["checked_now"].toBool(), false);
    // The verdicts gathered reached the history before the exit, and the run counts.
    const Run told = run({"history", "--history", history, path("stop.m3u")});
    QCOMPARE(told.code, 0);
    QCOMPARE(told.out.count("\t2\t2\t2\t2\t2\n"), qsizetype(1)); // the quick link, checked twice
    QCOMPARE(told.out.count("\t0\t0\t0\t0\t0\n"), qsizetype(1)); // the slow ones, never checked
}

void CommandLineTest::options_alone_set_parallelism_and_depth() {
    // The window's settings say one link at a time at stream depth; a command never reads them.
    const QString config = home + QStringLiteral("/config/QUELDRAX");
    QVERIFY(QDir().mkpath(config));
    const QByteArray settings = "[verify]\nparallel=1\nper_host=1\ndepth=stream\n";
    write_all(config + "/ReVidaz.conf", settings);

    QByteArray ts(188 * 4, '\xFF');
    for (int packet = 0; packet < 4; ++packet)
        ts[packet * 188] = '\x47';
    write_all(path("served/clip.ts"), ts);
    QByteArray list = "#EXTM3U\n#EXTINF:-1,Clip\n" + server->url("/files/clip.ts").toUtf8() + "\n";
    for (int i = 0; i < 8; ++i)
        list += "#EXTINF:-1,Slow " + QByteArray::number(i) + "\n" + server->url("/slow/700").toUtf8() + "\n";
    write_all(path("depth.m3u"), list);

    server->reset_connections();
    QCOMPARE(run({"check", "-q", path("depth.m3u"), "--parallel", "4", "--report", path("link.json")}).code,
             0);
    int most = 0;
    {
        std::vector<std::pair<qint64, int>> events;
        for (const LoopbackServer::Connection& connection : server->connections())
            if (connection.path.startsWith("/slow/")) {
                events.emplace_back(connection.opened, 1);
                events.emplace_back(connection.busy_until(), -1);
            }
        std::sort(events.begin(), events.end());
        int open = 0;
        for (const auto& event : events)
            most = std::max(most, open += event.second);
    }
    QCOMPARE(most, 4);
    QVERIFY(!json_object(path("link.json"))["verdicts"].toArray()[0].toObject().contains("stream_info"));

    QCOMPARE(
        run({"check", "-q", path("depth.m3u"), "--depth", "stream", "--report", path("stream.json")}).code,
        0);
    const QJsonObject clip = json_object(path("stream.json"))["verdicts"].toArray()[0].toObject();
    QCOMPARE(clip["stream_info"].toObject()["container"].toString().isEmpty(), false);
    QVERIFY2(clip["reason"].toString().startsWith("plays: MPEG-TS"), qPrintable(clip["reason"].toString()));

    // Nothing was written beside the settings file but the history: no settings, no cache, and in
    // the data folder that one file.
    QCOMPARE(read_all(config + "/ReVidaz.conf"), settings);
    QStringList files;
    for (const QString& sub :
         {QStringLiteral("/config"), QStringLiteral("/data"), QStringLiteral("/cache")}) {
        QDirIterator found(home + sub, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next().mid(home.size());
    }
    files.sort();
    QCOMPARE(files, (QStringList{"/config/QUELDRAX/ReVidaz.conf", "/data/QUELDRAX/ReVidaz/history.sqlite"}));
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"config", "data"}));
}

// Uses a core application without a GUI, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
