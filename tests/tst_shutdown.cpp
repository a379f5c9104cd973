// Closing the window ends the process at once, whatever a verification or a guide read is waiting for.
#include "loopback_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using queldrax::testing::LoopbackServer;

namespace {

// A port whose accept queue is full: the kernel drops further connection attempts, so a
// client stays in the middle of connecting.
class FullBacklogPort {
public:
    // The address starts zeroed, so the port is 0 and the kernel picks a free one. getsockname()
    // then reads the chosen port back into the same structure, which the connects below reuse.
    FullBacklogPort() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot set up the listening socket");
        // The kernel gives the port in network byte order; the links need it in host order.
        port = ntohs(address.sin_port);
        // Fill the queue; connect() returns once the handshake is done, or fails when dropped.
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, so a connect that the full queue leaves pending does not hold up the
            // constructor. The result is ignored, since a pending connect is expected here.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            // The sockets stay open until the destructor, so that the connections keep their
            // places in the queue.
            fillers.push_back(filler);
        }
        // Gives the handshakes time to finish, so the queue is filled before a client under test
        // connects.
        QTest::qWait(200);
    }
    ~FullBacklogPort() {
        for (int filler : fillers)
            ::close(filler);
        ::close(listener);
    }
    quint16 port = 0;

private:
    int listener = -1;
    std::vector<int> fillers;
};

} // namespace

// The window runs in a separate program, SHUTDOWN_DRIVER, because the end of a whole process is
// what is measured. The two servers stay in the test process and serve all rows, and the directory
// holds the playlists, settings and data of the driver runs.
class ShutdownTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<LoopbackServer> http;
    std::unique_ptr<FullBacklogPort> backlog;

private Q_SLOTS:
    // Qt Test calls this before any data function, and the rows below already need the port and
    // the server's links.
    void initTestCase() {
        http = std::make_unique<LoopbackServer>();
        backlog = std::make_unique<FullBacklogPort>();
    }

    void close_while_verifying_ends_the_process_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("guide"); // read instead of verifying, when given
        // The connection never completes, so the client is still connecting when the window
        // closes.
        QTest::newRow("connecting") << QStringLiteral("http://127.0.0.1:%1/x").arg(backlog->port)
                                    << QString();
        QTest::newRow("waiting for headers") << http->url(QStringLiteral("/hang")) << QString();
        QTest::newRow("headers dripping a byte every 4 s") << http->url(QStringLiteral("/drip")) << QString();
        // A read where no stop reaches: a guide that is a named pipe nothing writes into.
        const QString pipe = dir.filePath(QStringLiteral("stuck_guide.xml"));
        // mkfifo() fails on a path that already exists.
        QFile::remove(pipe);
        // Opening a named pipe for reading blocks until some process opens it for writing, and
        // here none does.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QTest::newRow("reading a guide that never comes") << http->url(QStringLiteral("/ok")) << pipe;
    }

    void close_while_verifying_ends_the_process() {
        QFETCH(QString, link);
        QFETCH(QString, guide);
        const QString playlist = dir.filePath(QStringLiteral("slow.m3u"));
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A playlist with a single entry, whose link decides where the verification gets stuck.
        file.write(QStringLiteral("#EXTM3U\n#EXTINF:-1,Slow\n%1\n").arg(link).toUtf8());
        file.close();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUELDRAX_QT_NO_MEDIA"), QStringLiteral("1"));
        // Settings and data go below the temporary directory, so a run neither reads nor changes
        // those of the user who starts the tests.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        // Set just for the guide row; the other rows leave it out, and the driver verifies the
        // link instead.
        if (!guide.isEmpty())
            environment.insert(QStringLiteral("QUELDRAX_DRIVER_GUIDE"), guide);
        program.setProcessEnvironment(environment);
        // The driver's errors appear directly in the test's own error output, while its standard
        // output stays readable for the loop below.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SHUTDOWN_DRIVER), {playlist});
        QVERIFY(program.waitForStarted());
        QElapsedTimer since_close;
        // The driver reports "closing" on its standard output. Waiting for that word keeps
        // start-up and loading out of the measured time.
        while (!program.readAllStandardOutput().contains("closing")) {
            // Without this check a driver that ended early would keep the loop waiting for a word
            // that can no longer come.
            QVERIFY2(program.state() == QProcess::Running, "the program ended before its window closed");
            program.waitForReadyRead(100);
        }
        since_close.start();
        // Generous: the suite runs under the sanitizers. A hang lasts for ever.
        const bool ended = program.waitForFinished(5000);
        // Killed before the check, because a failing QVERIFY2 leaves the function at once.
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the process is still running 5 s after its window closed");
        // A crash would also count as finished in time, so the kind of exit is checked as well as
        // the code.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        qInfo("ended %lld ms after the close", since_close.elapsed());
    }

    // A large workset: the window goes before the workset is written, and the process ends soon
    // after the write.
    void close_hides_the_window_before_the_recovery_write() {
        // 200000 rows make the write long enough for its order against hiding the window to
        // matter.
        const QString playlist = dir.filePath(QStringLiteral("large.m3u"));
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text("#EXTM3U\n");
        for (int i = 0; i < 200000; ++i)
            text.append("#EXTINF:-1 group-title=\"G\",Row ")
                .append(QByteArray::number(i))
                .append("\nhttp://h.example/live/")
                .append(QByteArray::number(i))
                .append(".ts\n");
        file.write(text);
        file.close();

        // A data folder of its own, so the recovery file found at the end cannot come from another
        // test's run.
        const QString data = dir.filePath(QStringLiteral("large_data"));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUELDRAX_QT_NO_MEDIA"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUELDRAX_DRIVER_CLOSE_ONLY"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("large_config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SHUTDOWN_DRIVER), {playlist});
        QVERIFY(program.waitForStarted());
        // Generous: the suite runs under the sanitizers.
        QVERIFY(program.waitForFinished(120000));
        // Taken right after the process has finished, so that reading and checking the output does
        // not add to the time.
        const QDateTime ended = QDateTime::currentDateTime();
        QCOMPARE(program.exitCode(), 0);
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        // Confirms that the whole playlist was loaded; with fewer rows the timing below would say
        // little.
        QVERIFY2(output.contains(QStringLiteral("rows 200000")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("hidden before the recovery write")), qPrintable(output));
        const QFileInfo recovery(data + QStringLiteral("/QUELDRAX/ReVidaz/recovery_session.json"));
        QVERIFY(recovery.isFile());
        // The time from the file's last change to the end of the process. With a write at 10.0 s
        // and an end seen at 11.2 s this is 1200 ms, within the limit of 3000.
        const qint64 after_write = recovery.lastModified().msecsTo(ended);
        qInfo("ended %lld ms after the recovery write", after_write);
        QVERIFY2(after_write < 3000, qPrintable(QString::number(after_write)));
    }
};

// No GUI application is needed in this process, as the window belongs to the driver.
QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
