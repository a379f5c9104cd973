// Closing the window ends the process at once, whatever a verification is waiting for.
#include "loopback_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using queldrax::testing::LoopbackServer;

namespace {

// A port whose accept queue is full: the kernel drops further connection attempts, so a
// client stays in the middle of connecting.
class FullBacklogPort {
public:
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
        port = ntohs(address.sin_port);
        // Fill the queue; connect() returns once the handshake is done, or fails when dropped.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            fillers.push_back(filler);
        }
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

class ShutdownTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<LoopbackServer> http;
    std::unique_ptr<FullBacklogPort> backlog;

private Q_SLOTS:
    void initTestCase() {
        http = std::make_unique<LoopbackServer>();
        backlog = std::make_unique<FullBacklogPort>();
    }

    void close_while_verifying_ends_the_process_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("connecting") << QStringLiteral("http://127.0.0.1:%1/x").arg(backlog->port);
        QTest::newRow("waiting for headers") << http->url(QStringLiteral("/hang"));
        QTest::newRow("headers dripping a byte every 4 s") << http->url(QStringLiteral("/drip"));
    }

    void close_while_verifying_ends_the_process() {
        QFETCH(QString, link);
        const QString playlist = dir.filePath(QStringLiteral("slow.m3u"));
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#EXTM3U\n#EXTINF:-1,Slow\n%1\n").arg(link).toUtf8());
        file.close();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QUELDRAX_QT_NO_MEDIA"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SHUTDOWN_DRIVER), {playlist});
        QVERIFY(program.waitForStarted());
        QElapsedTimer since_close;
        while (!program.readAllStandardOutput().contains("closing")) {
            QVERIFY2(program.state() == QProcess::Running, "the program ended before its window closed");
            program.waitForReadyRead(100);
        }
        since_close.start();
        // Generous: the suite runs under the sanitizers. A hang lasts for ever.
        const bool ended = program.waitForFinished(5000);
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the process is still running 5 s after its window closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        qInfo("ended %lld ms after the close", since_close.elapsed());
    }
};

QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
