/*
 * Checks JSON parsing and writing, and the writing of files, against real files, pipes, devices
 * and threads. The JSON tests go from text through the parser to a value and mostly back to text;
 * the file tests hand bytes or a producer to write_file_atomically, then read the target back and
 * look at the returned error. The slots run in the order they are declared and share one temporary
 * directory, so a file left by one slot is still there for the later ones. A slot ending in _data
 * supplies the rows for the slot named without that ending.
 */
#include "io/file_writer.h"
#include "io/json_parser.h"
#include "io/json_writer.h"
#include "io/playlist_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <thread>
#include <vector>

using namespace queldrax;

namespace {

// A file that cannot be opened and an empty file both give an empty array, so a caller that must
// tell "missing" from "matches" has to check for emptiness first.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The size is passed along with the pointer, so a zero byte inside the text does not cut the copy
// short.
QByteArray bytes_of(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// A failed QVERIFY or QCOMPARE returns from the function it stands in, which inside a thread's
// lambda would end just that lambda. The threaded tests therefore set a flag or count failures and
// check the result on the main thread after the join.
class JsonAndFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Escapes, indentation, key order and number forms, byte for byte.
    void json_text_matches_golden_file() {
        const QByteArray input = read_all(QStringLiteral(QUELDRAX_TEST_DATA_DIR "/json_writer_input.json"));
        const QByteArray golden = read_all(QStringLiteral(QUELDRAX_TEST_DATA_DIR "/json_writer_golden.json"));
        // Without this check two unreadable files would come back as two empty arrays, and the
        // failure would point at the parser instead of the missing data.
        QVERIFY(!input.isEmpty() && !golden.isEmpty());
        const Json value = Json::parse(input.constData(), input.constData() + input.size());
        QCOMPARE(bytes_of(to_json_text(value)), golden);
    }

    void json_text_small_forms_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty object") << QStringLiteral("{}") << QByteArray("{}");
        QTest::newRow("empty array") << QStringLiteral("[]") << QByteArray("[]");
        QTest::newRow("scalar") << QStringLiteral("\"a/b\"") << QByteArray("\"a/b\"");
        // Containers with content put each element on its own line, two spaces deeper per level:
        // the member stands at two spaces, the array's element at four. Empty containers, in the
        // rows above, stay on one line.
        QTest::newRow("one member") << QStringLiteral("{\"k\": [true]}")
                                    << QByteArray("{\n  \"k\": [\n    true\n  ]\n}");
    }
    void json_text_small_forms() {
        QFETCH(QString, json);
        QFETCH(QByteArray, text);
        QCOMPARE(bytes_of(to_json_text(Json::parse(to_std(json)))), text);
    }

    // JSON values made on one thread and freed on another, by threads that then end, and reused.
    void json_values_cross_threads() {
        // Each value carries its own number, seed + i, so make(5000, 203) names its first value
        // "value 203" and its second "value 204". Memory handed to two values at once would show
        // up as a wrong name.
        const auto make = [](int count, int seed) {
            std::vector<Json> values;
            for (int i = 0; i < count; ++i)
                values.push_back(Json::object(
                    {{"name", "value " + std::to_string(seed + i)}, {"list", Json::array({i})}}));
            return values;
        };
        // The seed must be the one given to make, since the expected names are computed again from
        // it.
        const auto valid = [](const std::vector<Json>& values, int seed) {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]["name"] != "value " + std::to_string(seed + static_cast<int>(i)))
                    return false;
            return true;
        };
        // More values than one chunk holds, so that threads carve and hand back several.
        std::vector<Json> from_worker;
        // The join comes before the first look at the values, so the thread that made them has
        // already ended when they are read here and freed further down.
        std::thread([&] { from_worker = make(20000, 0); }).join();
        QVERIFY(valid(from_worker, 0));
        std::vector<Json> from_main = make(20000, 7);
        bool worker_ok = false;
        std::thread([&] {
            from_main.clear(); // freed here, handed over when the thread ends
            // Made after this thread has freed the 20000 values of the main thread, so the new
            // values may be placed in memory that another thread first obtained.
            const std::vector<Json> own = make(30000, 3);
            worker_ok = valid(own, 3);
        }).join();
        QVERIFY(worker_ok);
        from_worker.clear();
        std::vector<std::thread> threads;
        std::atomic<int> failures = 0;
        // Each thread and round has a seed of its own: thread 2 in round 3 uses 203. The vector
        // lives just for the one call, so the threads make and free at the same time.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round)
                    if (!valid(make(5000, t * 100 + round), t * 100 + round))
                        ++failures;
            });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(valid(make(50000, 1), 1));
    }

    // Object keys are shared texts up to a bound; past it, and for long keys, a key owns its text.
    // Either way a key reads, compares, copies and writes the same.
    void object_keys_of_any_kind() {
        // One byte separates the two keys, 65 against 64, so that they stand on either side of a
        // length bound. They use different letters, so neither is a prefix of the other.
        const std::string long_key(65, 'k');
        const std::string edge_key(64, 'e');
        const std::string text = "{\"\": 1, \"name\": 2, \"" + long_key + "\": 3, \"" + edge_key +
                                 "\": 4, \"\\u00e9t\\u00e9\": 5, \"a\\u0000b\": 6}";
        const JsonDocument parsed = parse_json_text(text, QStringLiteral("keys.json"), Utf8Errors::Refuse);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error.message));
        const Json& object = parsed.value;
        QCOMPARE(object.size(), std::size_t(6));
        int expected = 1;
        // The list follows the order of the numbers in the text, 1 to 6, which lets a single
        // counter supply the expected values. The last key is built with an explicit length of 3,
        // since a plain literal would end at its zero byte.
        for (const std::string& key : {std::string(), std::string("name"), long_key, edge_key,
                                       std::string("\xc3\xa9t\xc3\xa9"), std::string("a\0b", 3)}) {
            QVERIFY2(object.contains(key), key.c_str());
            QCOMPARE(object.at(key).get<int>(), expected++);
        }
        const Json copy = object;
        QVERIFY(copy == object);
        QCOMPARE(bytes_of(to_json_text(copy)), bytes_of(to_json_text(object)));
        Json changed = copy;
        {
            // A copy shares an owned text and outlives the object it was copied from.
            auto original = std::make_unique<Json>(object);
            // The copy is taken before the reset, and the read comes after it, so a text owned by
            // the destroyed object alone would be gone by then.
            const Json survivor = *original;
            original.reset();
            QCOMPARE(survivor.at(long_key).get<int>(), 3);
        }
        // Writing through the copy must not reach the object it came from: there the value under
        // this key is still 3.
        changed[long_key] = 30;
        QVERIFY(changed != object);
        QCOMPARE(object.at(long_key).get<int>(), 3);
        const auto& members = object.get_ref<const Json::object_t&>();
        // The third member is the third key of the text. Members keep the order in which they were
        // parsed; sorting by key would put another one here.
        QCOMPARE(std::string(std::next(members.begin(), 2)->first), long_key);
        QVERIFY(std::next(members.begin(), 2)->first == long_key &&
                std::next(members.begin())->first == "name");

        // More distinct keys than are shared, made and dropped on several threads at once.
        std::vector<std::thread> threads;
        std::atomic<int> failures = 0;
        // 4 threads, 200 rounds and 100 keys make 80000 distinct keys, as thread, round and index
        // are all part of the text: "2-17-5" occurs once.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&failures, t] {
                for (int round = 0; round < 200; ++round) {
                    std::string source = "{";
                    for (int i = 0; i < 100; ++i)
                        source += (i ? ",\"" : "\"") + std::to_string(t) + "-" + std::to_string(round) + "-" +
                                  std::to_string(i) + "\":" + std::to_string(i);
                    source += "}";
                    const JsonDocument document =
                        parse_json_text(source, QStringLiteral("many.json"), Utf8Errors::Refuse);
                    int i = 0;
                    for (const auto& [key, value] : document.value.get_ref<const Json::object_t&>()) {
                        const std::string wanted =
                            std::to_string(t) + "-" + std::to_string(round) + "-" + std::to_string(i);
                        // The index moves on inside the condition, and just when the key matched.
                        // After one wrong key it stays behind, so the following keys and the final
                        // count of 100 fail as well.
                        if (key != wanted || value.get<int>() != i++ || !document.value.contains(wanted))
                            ++failures;
                    }
                    if (i != 100)
                        ++failures;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
    }

    // Text that is not valid UTF-8 still gives valid ASCII JSON.
    void invalid_text_is_escaped_as_replacement() {
        // The literal is split because a hexadecimal escape takes every hex digit that follows it:
        // "\xffb" in one piece would be a single escape, not the byte ff followed by the letter b.
        QCOMPARE(bytes_of(to_json_text(Json(std::string("a\xff"
                                                        "b")))),
                 QByteArray("\"a\\ufffdb\""));
    }

    void atomic_write_replaces_whole_file() {
        const QString path = dir.filePath(QStringLiteral("out.json"));
        // The first content is much longer than the second, so any tail of the old file left
        // behind would make the later comparison fail.
        QVERIFY(write_file_atomically(path, std::string(100000, 'x')).ok());
        const std::string text = "#EXTM3U\nline \xc3\xa9\n";
        const WriteResult result = write_file_atomically(path, text);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(read_all(path), bytes_of(text));
        // The exact listing shows that no extra file is left beside the target. It relies on the
        // slots before this one putting nothing into the shared directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.json")});
    }

    void failed_write_names_path_and_reason() {
        const QString blocker = dir.filePath(QStringLiteral("plain_file"));
        QVERIFY(write_file_atomically(blocker, "keep").ok());
        // A path that goes through a regular file cannot exist, so the write must fail whatever
        // the user's rights are, even for root.
        const QString inside_file = blocker + QStringLiteral("/out.json");
        const WriteResult result = write_file_atomically(inside_file, "x");
        QVERIFY(!result.ok());
        QVERIFY(result.error.contains(inside_file));
        QCOMPARE(read_all(blocker), QByteArray("keep"));

        const WriteResult folder = write_file_atomically(dir.path(), "x");
        QVERIFY(!folder.ok());
        QVERIFY(folder.error.contains(QStringLiteral("folder")));
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // A full disk is met on a small file system of our own, mounted in a private namespace:
    // already full, and filling up in the middle of the write (a short write, which sets no
    // error of its own).
    void full_disk_names_the_reason_data() {
        QTest::addColumn<QString>("filler");
        QTest::addColumn<QString>("bytes");
        // The file system holds 64 KiB, which is 65536 bytes. The first row fills it completely;
        // the second leaves 65536 - 16384 = 49152 bytes, fewer than the 204800 to be written, so
        // writing can start and then runs out of room.
        QTest::newRow("full before the write") << QStringLiteral("65536") << QStringLiteral("100");
        QTest::newRow("full in the middle of the write")
            << QStringLiteral("16384") << QStringLiteral("204800");
    }
    void full_disk_names_the_reason() {
        QFETCH(QString, filler);
        QFETCH(QString, bytes);
        const QString mount_point = dir.filePath(QStringLiteral("small_disk"));
        QVERIFY(QDir().mkpath(mount_point));
        QProcess process;
        // The new user namespace makes the caller root inside it, which the mount needs. The
        // arguments after the script become $0, the mount point, $1, the tool, $2, the filler
        // size, and $3, the bytes to write. A failed mount ends with code 3; otherwise exec puts
        // the tool in the shell's place, so its exit code is the one seen here.
        process.start(
            QStringLiteral("unshare"),
            {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" || { echo no-mount; exit 3; }; "
                            "head -c \"$2\" /dev/zero > \"$0/filler\" 2>/dev/null; "
                            "exec \"$1\" \"$0/out.json\" \"$3\""),
             mount_point, QStringLiteral(WRITE_FILE_TOOL), filler, bytes});
        QVERIFY(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (process.exitCode() == 3 || process.error() == QProcess::FailedToStart)
            QSKIP("no private mount namespace here");
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(output.contains(QStringLiteral("out.json")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("No space left on device")), qPrintable(output));
    }

    void failed_write_keeps_the_earlier_file() {
        if (geteuid() == 0)
            QSKIP("file permissions do not apply to root");
        const QString sub = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(sub));
        const QString path = sub + QStringLiteral("/out.m3u");
        QVERIFY(write_file_atomically(path, "old").ok());
        // Taking write permission from the folder, not from the file, is what blocks the
        // replacement: no entry can be created or renamed in such a folder.
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const WriteResult result = write_file_atomically(path, "new");
        // Restored before any check, because a failing check returns at once and would leave a
        // folder whose contents the temporary directory could not delete.
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!result.ok());
        QCOMPARE(read_all(path), QByteArray("old"));
    }

    // Asked to, the writer refuses a target that is a symbolic link and leaves its target alone.
    void links_are_refused_when_asked() {
        const QString target = dir.filePath(QStringLiteral("elsewhere.json"));
        QVERIFY(write_file_atomically(target, "theirs").ok());
        const QString link = dir.filePath(QStringLiteral("planted.json"));
        QVERIFY(QFile::link(target, link));
        const auto produce = [](const ChunkSink& sink) { sink("ours"); };
        const WriteResult refused =
            write_file_atomically(link, produce, FileMode::Text, FileAccess::OwnerOnly, FileLinks::Refuse);
        // The text behind the link, the link itself and the reason are all checked, as replacing
        // the link by a regular file would also leave the target's text alone.
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(QStringLiteral("symbolic link")), qPrintable(refused.error));
        QCOMPARE(read_all(target), QByteArray("theirs"));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(write_file_atomically(link, produce).ok()); // the default writes through, as before
        QCOMPARE(read_all(target), QByteArray("ours"));
    }

    // A named pipe or a character device is written into, never replaced by a new file; a pipe
    // nobody reads is refused at once, a socket or a block device always.
    void devices_and_pipes_are_written_into() {
        // The second chunk is offered just when the sink accepted the first, so a producer stops
        // as soon as writing fails.
        const auto produce = [](const ChunkSink& sink) { sink("one\n") && sink("two\n"); };
        const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const WriteResult unread = write_file_atomically(fifo, produce);
        QVERIFY(!unread.ok());
        QVERIFY2(unread.error.contains(QStringLiteral("nothing is reading from %1").arg(fifo)),
                 qPrintable(unread.error));

        // Opened without blocking, since a plain open for reading would wait for a writer and the
        // test has one thread. The reader must exist before the second write, which otherwise
        // fails like the first.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(write_file_atomically(fifo, produce).ok());
        // Filled with zeros and larger than the 8 bytes expected, four per chunk, so the array
        // built from it ends right after the data.
        char read_back[64] = {};
        QCOMPARE(::read(reader, read_back, sizeof read_back), ssize_t(8));
        QCOMPARE(QByteArray(read_back), QByteArray("one\ntwo\n"));
        ::close(reader);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &status) == 0 && S_ISFIFO(status.st_mode));

        const QString socket_path = dir.filePath(QStringLiteral("out.sock"));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socket_path);
        // The path must be shorter than the field, not equal to it, so that the zeroed address
        // keeps a terminating zero after the copied bytes.
        QVERIFY(native.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
        // Binding is what creates the socket's entry in the directory, and so the target for the
        // write below.
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const WriteResult socket_result = write_file_atomically(socket_path, produce);
        ::close(listener);
        QVERIFY2(socket_result.error.endsWith(QStringLiteral("it is a socket.")),
                 qPrintable(socket_result.error));

        if (geteuid() != 0)
            QSKIP("making device nodes needs root");
        const QString null_device = dir.filePath(QStringLiteral("null"));
        const QString full_device = dir.filePath(QStringLiteral("full"));
        // On Linux the character device 1, 3 is the null device, which accepts everything, and 1,
        // 7 is the full device, where writing fails with "no space left". Together they give a
        // success and a late failure without touching the system's own nodes.
        QCOMPARE(::mknod(QFile::encodeName(null_device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        QCOMPARE(::mknod(QFile::encodeName(full_device).constData(), S_IFCHR | 0600, makedev(1, 7)), 0);
        QVERIFY(write_file_atomically(null_device, produce).ok());
        const WriteResult full = write_file_atomically(full_device, produce);
        QVERIFY2(full.error.contains(QStringLiteral("No space left on device")), qPrintable(full.error));
        for (const QString& node : {null_device, full_device})
            QVERIFY(::stat(QFile::encodeName(node).constData(), &status) == 0 && S_ISCHR(status.st_mode));
        // A link to a device is followed, as /dev/stdout is.
        const QString link = dir.filePath(QStringLiteral("to_null"));
        QVERIFY(QFile::link(null_device, link));
        QVERIFY(write_file_atomically(link, produce).ok());
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // Lines are counted only for a failure, also one far into a large file whose text before it
    // was already given back: then the file is read again for its line and column.
    void a_late_failure_in_a_large_file_names_its_line_data() {
        QTest::addColumn<bool>("invalid_bytes"); // dropped on reading: the offsets are the dropped text's
        QTest::newRow("valid text") << false;
        QTest::newRow("with bytes that are no UTF-8") << true;
    }
    void a_late_failure_in_a_large_file_names_its_line() {
        QFETCH(bool, invalid_bytes);
        const QString path = dir.filePath(QStringLiteral("large_broken.json"));
        QByteArray text = "[\n";
        int line = 1;
        const QByteArray row = "  {\"name\": \"\xc3\xa9" + QByteArray(invalid_bytes ? "\xff" : "") +
                               "t\u00e9\", \"url\": \"http://h.example/live/stream\", \"group\": \"G\"},\n";
        // 24 << 20 is 25165824 bytes. The line count starts at 1 for the bracket and grows with
        // each row, so after the first row it is 2, that row's own line.
        while (text.size() < (24 << 20)) {
            text += row;
            ++line;
        }
        // The comma between the two members is missing. Counting from 1, the brace is at column 3,
        // "name" at 4 to 9, the colon at 10, "last" at 12 to 17, so the unexpected quote of "url"
        // stands at 19, the column the message must name.
        text += "  {\"name\": \"last\" \"url\": \"x\"}\n]";
        ++line;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
        file.close();
        const JsonDocument read =
            read_json_document(path, invalid_bytes ? Utf8Errors::Drop : Utf8Errors::Refuse);
        QVERIFY(!read.ok());
        QVERIFY2(
            read.error.message.contains(QStringLiteral("JSON syntax error at line %1, column 19").arg(line)),
            qPrintable(read.error.message));
    }

    // A parse can be stopped from another thread: it ends soon, as "stopped".
    void a_parse_stops_when_asked() {
        std::string text = "[";
        for (int i = 0; i < 20000; ++i)
            text += "{\"a\": 1},";
        text += "{}]";
        // The flag is set before the parse begins, so the outcome does not depend on timing. The
        // text itself is valid JSON, which leaves the flag as the reason for the failure.
        std::atomic<bool> stop{true};
        const JsonParse stopped = parse_json_value_releasing(text, &stop);
        QVERIFY(!stopped.ok());
        QCOMPARE(QString::fromStdString(stopped.reason), QStringLiteral("stopped"));
    }
};

// Runs the slots under an application object without a GUI, so no display is needed. The moc
// output has to be included here because the class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(JsonAndFilesTest)
#include "tst_json_and_files.moc"
