// The history file: its schema and steps, what a sequence of checks sums to, the file's safety
// and its failures, and two programs writing at once. Real SQLite files in a temporary folder.
#include "history/history_recorder.h"
#include "history/history_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace queldrax;

namespace {

// Noon of a day, so that hour offsets stay inside it.
constexpr qint64 NOW = 1800000000 / 86400 * 86400 + 12 * 3600;
constexpr qint64 DAY = 86400;

mode_t mode_of(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// Runs read from text: "-2L:W -1S:D 0L:X" is three runs of one check each: days before NOW,
// link or stream depth, and Working, Dead, Unverified or X (refused: a run no host answered).
void record_sequence(HistoryStore& store, const QString& link, const QString& sequence) {
    int hour = 0;
    for (const QString& token : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = token.indexOf(QLatin1Char(':'));
        const qint64 at = NOW + token.left(colon - 1).toInt() * DAY - 6 * 3600 + hour++ * 60;
        const VerifyDepth depth =
            token.at(colon - 1) == QLatin1Char('S') ? VerifyDepth::Stream : VerifyDepth::Link;
        const QChar code = token.at(colon + 1);
        HistoryCheck check{link, at, Status::Working, QStringLiteral("HTTP 200, 0.10 s"), depth, 100, {}};
        if (code == QLatin1Char('D'))
            check = {link, at, Status::Dead, QStringLiteral("HTTP 404"), depth, 50, {}};
        else if (code == QLatin1Char('U'))
            check = {link, at, Status::Unverified, QStringLiteral("rtsp links are not probed"), depth,
                     -1,   {}};
        else if (code == QLatin1Char('X'))
            check = {link, at, Status::Dead, QStringLiteral("connection refused"), depth, 1, {}};
        const qint64 run = store.begin_run(at, depth, QStringLiteral("list.m3u"), 1);
        QVERIFY(run > 0);
        QVERIFY(store.add_checks(run, {check}));
        QVERIFY(store.end_run(run, at + 1).has_value());
    }
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    void a_new_file_is_made_owner_only_in_wal_mode();
    void a_step_carries_an_older_file_forward();
    void a_newer_file_opens_read_only();
    void summaries_of_sequences_data();
    void summaries_of_sequences();
    void failed_runs_data();
    void failed_runs();
    void no_password_reaches_the_file();
    void files_that_are_refused_data();
    void files_that_are_refused();
    void a_full_disk_rolls_back();
    void a_locked_file_is_waited_for_within_the_bound();
    void two_processes_write_at_once();
    void the_recorder_writes_on_its_own_thread();
    void prune_deletes_old_checks();
    void many_links_read_at_once();
    void stream_facts_only_when_they_change();
    void a_run_that_cannot_end_in_time_is_left_to_the_exit();
};

void HistoryTest::a_new_file_is_made_owner_only_in_wal_mode() {
    const QString file = path("new/history.sqlite");
    {
        const auto store = HistoryStore::open(file);
        QVERIFY2(store->usable(), qPrintable(store->problem() ? store->problem()->message() : QString()));
        QCOMPARE(store->schema_version(), static_cast<int>(history_schema_steps().size()));
        record_sequence(*store, QStringLiteral("http://a.example/1"), QStringLiteral("0L:W"));
        QCOMPARE(mode_of(file), mode_t(0600));
        QCOMPARE(mode_of(file + QStringLiteral("-wal")), mode_t(0600));
        QCOMPARE(mode_of(file + QStringLiteral("-shm")), mode_t(0600));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(query.exec(QStringLiteral("SELECT version FROM schema_version")) && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QVERIFY(query.exec(QStringLiteral("SELECT length(value) FROM meta WHERE name = 'link_key'")) &&
                query.next());
        QCOMPARE(query.value(0).toInt(), 32);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    // Opened again: the same key, so the same link has the same past.
    const auto again = HistoryStore::open(file);
    const QByteArray digest = again->key().digest(QStringLiteral("http://a.example/1"));
    QCOMPARE(again->summaries(NOW, {digest}).value(digest).checks_30, 1);
}

void HistoryTest::a_step_carries_an_older_file_forward() {
    const QString file = path("older.sqlite");
    {
        const auto store = HistoryStore::open(file);
        QCOMPARE(store->schema_version(), 1);
        record_sequence(*store, QStringLiteral("http://a.example/1"), QStringLiteral("-1L:W 0L:D"));
    }
    std::vector<SchemaStep> steps = history_schema_steps();
    steps.push_back({{QStringLiteral("ALTER TABLE links ADD COLUMN note TEXT"),
                      QStringLiteral("UPDATE links SET note = 'carried'")}});
    const auto store = HistoryStore::open(file, HistoryStore::Access::ReadWrite, steps);
    QVERIFY(store->usable());
    QCOMPARE(store->schema_version(), 2);
    const QByteArray digest = store->key().digest(QStringLiteral("http://a.example/1"));
    const LinkSummary summary = store->summaries(NOW, {digest}).value(digest);
    QCOMPARE(summary.checks_30, 2);
    QCOMPARE(summary.streak, -1);
    // Opened again with the same steps: nothing left to do, and it still records.
    const auto later = HistoryStore::open(file, HistoryStore::Access::ReadWrite, steps);
    QVERIFY(later->writable());
    QCOMPARE(later->schema_version(), 2);
}

void HistoryTest::a_newer_file_opens_read_only() {
    const QString file = path("newer.sqlite");
    std::vector<SchemaStep> steps = history_schema_steps();
    steps.push_back({{QStringLiteral("CREATE TABLE later(x)")}});
    steps.push_back({{QStringLiteral("CREATE TABLE later_still(x)")}});
    {
        const auto store = HistoryStore::open(file, HistoryStore::Access::ReadWrite, steps);
        QCOMPARE(store->schema_version(), 3);
        record_sequence(*store, QStringLiteral("http://a.example/1"), QStringLiteral("0L:W"));
    }
    const auto store = HistoryStore::open(file);
    QVERIFY(!store->writable());
    QVERIFY(store->readable());
    QVERIFY(store->problem());
    QCOMPARE(store->problem()->message(),
             QStringLiteral("History unavailable: its schema version 3 is newer than this program knows (1); "
                            "it is read only (%1).")
                 .arg(file));
    QCOMPARE(store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("x"), 1), qint64(0));
    // What it holds can still be read.
    const QByteArray digest = store->key().digest(QStringLiteral("http://a.example/1"));
    QCOMPARE(store->summaries(NOW, {digest}).value(digest).working_30, 1);
}

void HistoryTest::summaries_of_sequences_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("checks_30");
    QTest::addColumn<int>("working_30");
    QTest::addColumn<int>("checks_7");
    QTest::addColumn<int>("streak");
    QTest::addColumn<bool>("flaky");
    QTest::addColumn<int>("last_working_day"); // days before NOW; 99: never
    QTest::addColumn<int>("down_since_day");   // 99: not down
    QTest::newRow("always working") << QStringLiteral("-2L:W -1L:W 0L:W") << 3 << 3 << 3 << 3 << false << 0
                                    << 99;
    QTest::newRow("gone for two days")
        << QStringLiteral("-2L:W -1L:D 0L:D") << 3 << 1 << 3 << -2 << true << -2 << -1;
    QTest::newRow("back after a failure")
        << QStringLiteral("-2L:D 0L:W") << 2 << 1 << 2 << 1 << true << 0 << 99;
    QTest::newRow("never worked") << QStringLiteral("-1L:D 0L:D") << 2 << 0 << 2 << -2 << false << 99 << -1;
    QTest::newRow("unverified counts neither way")
        << QStringLiteral("-1L:W 0L:U") << 1 << 1 << 1 << 1 << false << -1 << 99;
    QTest::newRow("a failed run counts neither way")
        << QStringLiteral("-1L:W 0L:X") << 1 << 1 << 1 << 1 << false << -1 << 99;
    QTest::newRow("stream outranks link on its day")
        << QStringLiteral("-1S:D -1L:W") << 1 << 0 << 1 << -1 << false << 99 << -1;
    QTest::newRow("a later stream check stands for the day")
        << QStringLiteral("0L:W 0S:D") << 1 << 0 << 1 << -1 << false << 0 << 0;
    QTest::newRow("older checks leave the windows")
        << QStringLiteral("-40L:D -10L:D -1L:W") << 2 << 1 << 1 << 1 << true << -1 << 99;
    QTest::newRow("a long streak") << QStringLiteral("-40L:W -20L:W -5L:W 0L:W") << 3 << 3 << 2 << 4 << false
                                   << 0 << 99;
}

void HistoryTest::summaries_of_sequences() {
    QFETCH(QString, sequence);
    const QString file =
        path(QStringLiteral("sequence-%1.sqlite").arg(QString::fromUtf8(QTest::currentDataTag())));
    const auto store = HistoryStore::open(file);
    const QString link = QStringLiteral("http://a.example/live/1.ts");
    record_sequence(*store, link, sequence);
    const QByteArray digest = store->key().digest(link);
    // One link asked alone, and every link read at once, sum up the same.
    for (const LinkSummary& summary :
         {store->summaries(NOW, {digest}).value(digest), store->summaries(NOW).value(digest)}) {
        QVERIFY(summary.known());
        QTEST(summary.checks_30, "checks_30");
        QTEST(summary.working_30, "working_30");
        QTEST(summary.checks_7, "checks_7");
        QTEST(summary.streak, "streak");
        QTEST(summary.flaky(), "flaky");
        QFETCH(int, last_working_day);
        QFETCH(int, down_since_day);
        if (last_working_day == 99)
            QCOMPARE(summary.last_working, qint64(0));
        else
            QCOMPARE(summary.last_working / DAY, (NOW + last_working_day * DAY) / DAY);
        if (down_since_day == 99)
            QCOMPARE(summary.down_since, qint64(0));
        else
            QCOMPARE(summary.down_since / DAY, (NOW + down_since_day * DAY) / DAY);
    }
}

void HistoryTest::failed_runs_data() {
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("unreached");
    QTest::addColumn<bool>("failed");
    QTest::newRow("nothing contacted") << 0 << 0 << false;
    QTest::newRow("no host answered") << 0 << 3 << true;
    QTest::newRow("nine of ten unreached") << 1 << 9 << false;
    QTest::newRow("ten of eleven unreached") << 1 << 10 << true;
    QTest::newRow("half") << 5 << 5 << false;
}

void HistoryTest::failed_runs() {
    QFETCH(int, answered);
    QFETCH(int, unreached);
    QTEST(run_failed(answered, unreached), "failed");
    // The same through a run: hosts that refuse, hosts that answer (even with 404).
    const auto store = HistoryStore::open(
        path(QStringLiteral("run-%1.sqlite").arg(QString::fromUtf8(QTest::currentDataTag()))));
    const qint64 run =
        store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("list.m3u"), answered + unreached);
    std::vector<HistoryCheck> checks;
    for (int i = 0; i < answered; ++i)
        checks.push_back({QStringLiteral("http://up%1.example/a").arg(i),
                          NOW,
                          i % 2 ? Status::Working : Status::Dead,
                          QStringLiteral("HTTP 404"),
                          VerifyDepth::Link,
                          5,
                          {}});
    for (int i = 0; i < unreached; ++i)
        checks.push_back({QStringLiteral("http://down%1.example/a").arg(i),
                          NOW,
                          Status::Dead,
                          i % 2 ? QStringLiteral("host not found") : QStringLiteral("time-out connecting"),
                          VerifyDepth::Link,
                          5,
                          {}});
    checks.push_back({QStringLiteral("rtsp://cam.example/1"),
                      NOW,
                      Status::Unverified,
                      QStringLiteral("rtsp links are not probed"),
                      VerifyDepth::Link,
                      -1,
                      {}});
    QVERIFY(store->add_checks(run, checks));
    QFETCH(bool, failed);
    QCOMPARE(store->end_run(run, NOW + 1), std::optional<bool>(!failed));
    const std::vector<HistoryRun> runs = store->runs();
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs.front().counts, std::optional<bool>(!failed));
    QCOMPARE(runs.front().unverified, qint64(1));
}

void HistoryTest::no_password_reaches_the_file() {
    const QString file = path("secrets.sqlite");
    const QStringList links = {
        QStringLiteral("http://viewer:Hunter2Secret@host.example/live.m3u8"),
        QStringLiteral("http://host.example/get.php?username=viewer&password=Hunter2Secret&type=m3u"),
        QStringLiteral("http://host.example:8080/live/viewer/Hunter2Secret/1234.ts"),
        QStringLiteral("http://host.example/play/1|Cookie=session%3DHunter2Secret&User-Agent=TV"),
    };
    {
        const auto store = HistoryStore::open(file);
        const qint64 run = store->begin_run(
            NOW, VerifyDepth::Link, QStringLiteral("http://host.example/get.php?password=Hunter2Secret"), 4);
        std::vector<HistoryCheck> checks;
        for (const QString& link : links)
            checks.push_back(
                {link, NOW, Status::Working, QStringLiteral("HTTP 200"), VerifyDepth::Link, 1, {}});
        QVERIFY(store->add_checks(run, checks));
        QVERIFY(store->end_run(run, NOW + 1));
        // A changed password is the same link.
        QCOMPARE(
            store->key().digest(links[2]),
            store->key().digest(QStringLiteral("http://host.example:8080/live/viewer/NewPassword/1234.ts")));
        QVERIFY(store->key().digest(links[2]) !=
                store->key().digest(QStringLiteral("http://host.example:8080/live/viewer/x/1235.ts")));
        const std::vector<HistoryStore::LinkRow> rows = store->link_rows(NOW);
        QCOMPARE(rows.size(), std::size_t(4));
        // Shown with the account masked; the request headers are not part of the link.
        for (const HistoryStore::LinkRow& row : rows)
            QVERIFY2(row.shown.contains(QString::fromUtf8("\u2022\u2022\u2022")) ||
                         row.shown == QStringLiteral("http://host.example/play/1"),
                     qPrintable(row.shown));
        for (const QString& side : {QString(), QStringLiteral("-wal")}) {
            QFile bytes(file + side);
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            const QByteArray all = bytes.readAll();
            QVERIFY(!all.isEmpty());
            QVERIFY2(!all.contains("Hunter2Secret"), qPrintable(side));
            QVERIFY(!all.contains(QString(QStringLiteral("Hunter2Secret")).toUtf8().toHex()));
        }
    }
}

void HistoryTest::files_that_are_refused_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not SQLite") << QStringLiteral("garbage")
                                << QStringLiteral("the file is not a history file or is damaged");
    QTest::newRow("a symbolic link") << QStringLiteral("link")
                                     << QStringLiteral("refused.sqlite is a symbolic link");
    QTest::newRow("its write-ahead log a link")
        << QStringLiteral("wal-link") << QStringLiteral("refused.sqlite-wal is a symbolic link");
    QTest::newRow("its journal a link")
        << QStringLiteral("journal-link") << QStringLiteral("refused.sqlite-journal is a symbolic link");
    QTest::newRow("another user's") << QStringLiteral("other-user")
                                    << QStringLiteral("refused.sqlite belongs to another user");
}

void HistoryTest::files_that_are_refused() {
    QFETCH(QString, setup);
    QTemporaryDir here;
    const QString file = here.filePath(QStringLiteral("refused.sqlite"));
    const QString target = here.filePath(QStringLiteral("elsewhere"));
    QFile::remove(target);
    {
        QFile made(target);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    if (setup == QStringLiteral("garbage")) {
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(8192, 'x'));
    } else if (setup == QStringLiteral("link")) {
        QVERIFY(QFile::link(target, file));
    } else if (setup == QStringLiteral("wal-link")) {
        QVERIFY(QFile::link(target, file + QStringLiteral("-wal")));
    } else if (setup == QStringLiteral("journal-link")) {
        QVERIFY(QFile::link(target, file + QStringLiteral("-journal")));
    } else if (setup == QStringLiteral("other-user")) {
        if (::geteuid() != 0)
            QSKIP("needs to give a file away: run as root");
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    }
    const auto store = HistoryStore::open(file);
    QVERIFY(!store->usable());
    QVERIFY(store->problem());
    QFETCH(QString, reason);
    QCOMPARE(store->problem()->message(), QStringLiteral("History unavailable: %1 (%2).").arg(reason, file));
    QCOMPARE(store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("x"), 1), qint64(0));
    QVERIFY(store->summaries(NOW).isEmpty());
    // Nothing was written through a link.
    QCOMPARE(QFileInfo(target).size(), qint64(0));
}

void HistoryTest::a_full_disk_rolls_back() {
    const QString file = path("full.sqlite");
    const auto store = HistoryStore::open(file);
    record_sequence(*store, QStringLiteral("http://a.example/1"), QStringLiteral("-1L:W"));
    store->limit_pages(1); // below what it holds: every page more is refused
    const qint64 run = store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("list.m3u"), 2000);
    std::vector<HistoryCheck> checks;
    for (int i = 0; i < 2000; ++i)
        checks.push_back({QStringLiteral("http://b.example/%1").arg(i),
                          NOW,
                          Status::Working,
                          QStringLiteral("HTTP 200"),
                          VerifyDepth::Link,
                          1,
                          {}});
    QVERIFY(!store->add_checks(run, checks));
    QVERIFY(store->problem());
    QCOMPARE(store->problem()->message(),
             QStringLiteral("History unavailable: the disk is full; the last checks were not recorded (%1).")
                 .arg(file));
    // The transaction went whole: none of the 2,000 links is there, the earlier one is.
    const auto reader = HistoryStore::open(file, HistoryStore::Access::ReadOnly);
    const QHash<QByteArray, LinkSummary> all = reader->summaries(NOW);
    QCOMPARE(all.size(), qsizetype(1));
    QCOMPARE(all.begin()->working_30, 1);
}

void HistoryTest::a_locked_file_is_waited_for_within_the_bound() {
    const QString file = path("locked.sqlite");
    { HistoryStore::open(file); }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        QSqlQuery lock(db);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Another program holds the file: the store waits five seconds, then says so.
        QElapsedTimer clock;
        clock.start();
        const auto store = HistoryStore::open(file);
        const qint64 run = store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("x"), 1);
        QCOMPARE(run, qint64(0));
        QVERIFY(clock.elapsed() >= 4500);
        QVERIFY(store->problem());
        QVERIFY2(store->problem()->reason.contains(QStringLiteral("more than 5 s")),
                 qPrintable(store->problem()->message()));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // Released: it records again.
    const auto store = HistoryStore::open(file);
    QVERIFY(store->begin_run(NOW, VerifyDepth::Link, QStringLiteral("x"), 1) > 0);
}

void HistoryTest::two_processes_write_at_once() {
    const QString file = path("shared.sqlite");
    QList<QProcess*> writers;
    for (const QString& tag : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        auto* process = new QProcess(this);
        process->start(QStringLiteral(HISTORY_TOOL), {file, QStringLiteral("20"), QStringLiteral("50"), tag});
        writers << process;
    }
    // This process writes too, while they do.
    const auto store = HistoryStore::open(file);
    QVERIFY2(store->usable(), qPrintable(store->problem() ? store->problem()->message() : QString()));
    record_sequence(*store, QStringLiteral("http://here.example/1"),
                    QStringLiteral("-3L:W -2L:W -1L:D 0L:W"));
    for (QProcess* process : writers) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()).trimmed(), QStringLiteral("recorded"));
        QCOMPARE(process->exitCode(), 0);
    }
    // Every write is there, and the file is sound.
    QCOMPARE(store->runs().size(), std::size_t(3 * 20 + 4));
    QCOMPARE(store->summaries(NOW).size(), qsizetype(3 * 50 + 1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM checks")) && query.next());
        QCOMPARE(query.value(0).toInt(), 3 * 20 * 50 + 4);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void HistoryTest::the_recorder_writes_on_its_own_thread() {
    const QString file = path("recorder.sqlite");
    HistoryRecorder recorder(file);
    recorder.begin_run(NOW, VerifyDepth::Stream, QStringLiteral("list.m3u"), 3);
    Json facts = Json::object();
    facts["resolution"] = "1920x1080";
    for (int i = 0; i < 3; ++i)
        recorder.add_checks({{QStringLiteral("http://a.example/%1").arg(i), NOW, Status::Working,
                              QStringLiteral("plays"), VerifyDepth::Stream, 20, facts}});
    const HistoryRecorder::RunEnd end = recorder.end_run(NOW + 1);
    QVERIFY(end.in_time);
    QCOMPARE(end.counts, std::optional<bool>(true));
    QVERIFY(!recorder.take_problem());
    const Qt::HANDLE caller = QThread::currentThreadId();
    Qt::HANDLE writer = nullptr;
    QVERIFY(recorder.call([&](HistoryStore& store) {
        writer = QThread::currentThreadId();
        QCOMPARE(store.summaries(NOW).size(), qsizetype(3));
    }));
    QVERIFY(writer != nullptr && writer != caller);
    QVERIFY(recorder.finish(1000));
    // A file it cannot use is told once.
    HistoryRecorder refused(path("recorder.sqlite") + QStringLiteral("/not-a-folder/h.sqlite"));
    refused.begin_run(NOW, VerifyDepth::Link, QStringLiteral("x"), 1);
    QCOMPARE(refused.end_run(NOW).counts, std::optional<bool>());
    QVERIFY(refused.take_problem());
    QVERIFY(!refused.take_problem());
}

void HistoryTest::prune_deletes_old_checks() {
    const QString file = path("prune.sqlite");
    const auto store = HistoryStore::open(file);
    record_sequence(*store, QStringLiteral("http://a.example/1"), QStringLiteral("-50L:D -40L:W -1L:W 0L:W"));
    QCOMPARE(store->prune(30, NOW), qint64(2));
    QCOMPARE(store->runs().size(), std::size_t(2));
    const QByteArray digest = store->key().digest(QStringLiteral("http://a.example/1"));
    const LinkSummary summary = store->summaries(NOW, {digest}).value(digest);
    QCOMPARE(summary.checks_30, 2);
    QCOMPARE(summary.streak, 3); // the link's own row keeps what it learnt
    QCOMPARE(store->prune(30, NOW), qint64(0));
}

// Many links: both tables read once, each answer where it belongs.
void HistoryTest::many_links_read_at_once() {
    const auto store = HistoryStore::open(path("many.sqlite"));
    for (int night = 0; night < 2; ++night) {
        const qint64 at = NOW - (1 - night) * DAY;
        const qint64 run = store->begin_run(at, VerifyDepth::Link, QStringLiteral("list.m3u"), 5000);
        std::vector<HistoryCheck> checks;
        for (int i = 0; i < 5000; ++i)
            checks.push_back({QStringLiteral("http://h%1.example/%2").arg(i % 50).arg(i),
                              at,
                              (i % 3 == 0 && night == 1) ? Status::Dead : Status::Working,
                              QStringLiteral("HTTP 200"),
                              VerifyDepth::Link,
                              1,
                              {}});
        QVERIFY(store->add_checks(run, checks));
        QVERIFY(store->end_run(run, at + 1));
    }
    std::vector<QByteArray> digests;
    for (int i = 0; i < 5000; ++i)
        digests.push_back(store->key().digest(QStringLiteral("http://h%1.example/%2").arg(i % 50).arg(i)));
    const QHash<QByteArray, LinkSummary> all = store->summaries(NOW, digests);
    QCOMPARE(all.size(), qsizetype(5000));
    for (int i = 0; i < 5000; ++i) {
        const LinkSummary& summary = all[digests[static_cast<std::size_t>(i)]];
        QCOMPARE(summary.checks_30, 2);
        QCOMPARE(summary.working_30, i % 3 == 0 ? 1 : 2);
        QCOMPARE(summary.streak, i % 3 == 0 ? -1 : 2);
    }
}

void HistoryTest::stream_facts_only_when_they_change() {
    const QString file = path("facts.sqlite");
    {
        const auto store = HistoryStore::open(file);
        Json hd = Json::object();
        hd["video"] = "H.264 1920x1080";
        Json sd = Json::object();
        sd["video"] = "H.264 720x576";
        for (const Json& facts : {hd, hd, hd, sd, hd}) {
            const qint64 run = store->begin_run(NOW, VerifyDepth::Stream, QStringLiteral("list.m3u"), 1);
            QVERIFY(store->add_checks(run, {{QStringLiteral("http://a.example/1"), NOW, Status::Working,
                                             QStringLiteral("plays"), VerifyDepth::Stream, 300, facts}}));
            QVERIFY(store->end_run(run, NOW + 1));
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("facts"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*), count(facts) FROM checks")) && query.next());
        QCOMPARE(query.value(0).toInt(), 5);
        QCOMPARE(query.value(1).toInt(), 3); // HD, then SD, then HD again
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("facts"));
}

// Another program holds the file as the window closes: the run's end does not come within the
// bound, and the recorder is left to the process's exit (which rolls an open transaction back).
void HistoryTest::a_run_that_cannot_end_in_time_is_left_to_the_exit() {
    const QString file = path("held.sqlite");
    { HistoryStore::open(file); }
    auto* recorder = new HistoryRecorder(file); // never destroyed once left running
    recorder->begin_run(NOW, VerifyDepth::Link, QStringLiteral("list.m3u"), 1);
    QVERIFY(recorder->call([](HistoryStore&) {}));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        QSqlQuery lock(db);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        recorder->add_checks({{QStringLiteral("http://a.example/1"),
                               NOW,
                               Status::Working,
                               QStringLiteral("HTTP 200"),
                               VerifyDepth::Link,
                               1,
                               {}}});
        const int before = HistoryRecorder::left_running();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!recorder->end_run(NOW + 1, 1000).in_time);
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!recorder->finish(0));
        QCOMPARE(HistoryRecorder::left_running(), before + 1);
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Its jobs end on their own (the test waits for them so that nothing runs at its exit).
    QVERIFY(recorder->call([](HistoryStore&) {}, 20000));
    const auto store = HistoryStore::open(file, HistoryStore::Access::ReadOnly);
    QVERIFY(store->readable());
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
