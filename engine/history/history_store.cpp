/*
 * Keeps the history of link checks in a SQLite file and turns it into summaries, texts and JSON.
 * Opening vets the file, brings its schema forward and loads the secret key that turns links into
 * digests. A run then goes through begin_run, add_checks in batches and end_run; the checks are
 * also held in memory, because the end of the run decides whether they may change the links'
 * streaks and day totals. Reading builds on those stored streaks and totals, not on the single
 * checks. Writers work in one transaction each, and the first problem met is kept in the store.
 */
#include "history/history_store.h"

#include "link_masking.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <array>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace queldrax {

namespace {

// The bound in milliseconds that SQLite waits for another connection's lock; reason_of also prints
// it in seconds, so the message follows when this changes.
constexpr int BUSY_BOUND_MS = 5000;
constexpr qint64 DAY = 86400;

// Qt keeps database connections in one process-wide table by name, so each store takes a number of
// its own. It is atomic because stores may be opened on different threads.
std::atomic<int> connection_serial{0};

// Rounds down to whole UTC days, below zero too. Plain division would round towards zero and put
// second -1 in day 0; here (-1 - 86400 + 1) / 86400 gives day -1.
qint64 day_of(qint64 seconds) {
    return seconds >= 0 ? seconds / DAY : (seconds - DAY + 1) / DAY;
}

// Bad URL and Unverified say nothing about whether the link works, so they leave streaks, day
// totals and host states alone.
bool counted(Status verdict) {
    return verdict == Status::Working || verdict == Status::Dead;
}

// Why the file (or a side file SQLite makes beside it) must not be opened: a symbolic link, or
// an entry of another user. Empty when it is safe or absent.
QString unsafe_file_reason(const QString& path) {
    struct stat status {};
    // lstat looks at the entry itself and not at what a link points to, otherwise the symbolic
    // link test below could not succeed. A failed lstat gives no reason here, which lets an absent
    // file pass.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const QString name = QFileInfo(path).fileName();
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(name);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(name);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a file").arg(name);
    return {};
}

// The reason a failed statement gives, in the words the user needs.
QString reason_of(const QSqlError& error) {
    // The driver's own text comes first, since SQLite's wording is what the tests below look for.
    // They run on a lower-case copy, and the first match wins: "database is locked" becomes the
    // message with 5 s in it.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("not a database")) || lower.contains(QStringLiteral("malformed")) ||
        lower.contains(QStringLiteral("corrupt")))
        return QStringLiteral("the file is not a history file or is damaged");
    if (lower.contains(QStringLiteral("locked")) || lower.contains(QStringLiteral("busy")))
        return QStringLiteral("another program held the file for more than %1 s").arg(BUSY_BOUND_MS / 1000);
    if (lower.contains(QStringLiteral("full")))
        return QStringLiteral("the disk is full; the last checks were not recorded");
    if (lower.contains(QStringLiteral("readonly")) || lower.contains(QStringLiteral("read-only")))
        return QStringLiteral("the file cannot be written");
    if (lower.contains(QStringLiteral("unable to open")))
        return QStringLiteral("the file cannot be opened");
    // An unrecognised error is shown as it came; a blank one, such as that of a query that ran but
    // gave no row, still yields a sentence.
    return text.trimmed().isEmpty() ? QStringLiteral("the file cannot be used") : text.trimmed();
}

// Adds the link or refreshes its row in one statement. A known link keeps its first_seen, and
// max() stops an older check from moving last_checked back. RETURNING gives the row's id in both
// cases, together with the facts stored so far, which the update does not touch.
const QString INSERT_LINK = QStringLiteral(
    "INSERT INTO links(digest, shown, first_seen, last_checked) VALUES(?, ?, ?, ?) "
    "ON CONFLICT(digest) DO UPDATE SET last_checked = max(last_checked, excluded.last_checked), "
    "shown = excluded.shown RETURNING id, facts");

} // namespace

// ---- Link identity ------------------------------------------------------------------------------

LinkKey::LinkKey(const QByteArray& secret) {
    // HMAC-SHA-256 with the pads made once: a million links are hashed for one summary.
    QByteArray key =
        secret.size() > 64 ? QCryptographicHash::hash(secret, QCryptographicHash::Sha256) : secret;
    // HMAC works on a key of exactly one SHA-256 block, 64 bytes. A 32-byte secret gets 32 zero
    // bytes; a longer one than 64 has already been hashed down to 32, so the count here cannot be
    // negative.
    key.append(QByteArray(64 - key.size(), '\0'));
    inner_pad = key;
    outer_pad = key;
    for (int i = 0; i < 64; ++i) {
        inner_pad[i] = static_cast<char>(inner_pad[i] ^ 0x36);
        outer_pad[i] = static_cast<char>(outer_pad[i] ^ 0x5c);
    }
}

// The form of a link that is stored and hashed. Links that reduce to the same shown text share one
// row and one history.
QString LinkKey::shown_link(const QString& link) {
    return link_without_account(to_std(link));
}

// The HMAC itself: the hash of the outer pad followed by the hash of the inner pad and the text.
// It expects a text that has been through shown_link; add_checks calls it directly because it
// needs the shown text as well.
QByteArray LinkKey::digest_of_shown(const QString& shown) const {
    QCryptographicHash inner(QCryptographicHash::Sha256);
    inner.addData(inner_pad);
    inner.addData(shown.toUtf8());
    QCryptographicHash outer(QCryptographicHash::Sha256);
    outer.addData(outer_pad);
    outer.addData(inner.resultView());
    return outer.result();
}

// Takes a raw link and gives the same digest add_checks stores for it, as both go through
// shown_link.
QByteArray LinkKey::digest(const QString& link) const {
    return digest_of_shown(shown_link(link));
}

// ---- Rules --------------------------------------------------------------------------------------

bool host_unreached(const QString& reason) {
    // Compared as prefixes, so a reason may carry details after these words. The comparison is
    // case-sensitive, and the words must match those the verification writes: a changed wording
    // would make the host count as answered.
    for (const char* start : {"host not found", "connection refused", "time-out connecting", "network error",
                              "connection closed while connecting", "proxy failed"})
        if (reason.startsWith(QLatin1String(start)))
            return true;
    return false;
}

// Decides whether a run says more about this machine's connection than about the links. It fails
// when no host answered or when more than nine tenths were unreached. With 1 answered and 9
// unreached, 90 > 90 is false and the run counts; with 1 and 10, 100 > 99 is true and it fails.
bool run_failed(int hosts_answered, int hosts_unreached) {
    const int hosts = hosts_answered + hosts_unreached;
    if (hosts == 0)
        return false; // nothing was contacted: nothing to count either way
    return hosts_answered == 0 || hosts_unreached * 10 > hosts * 9;
}

QString time_ago_text(qint64 seconds_ago) {
    // A time in the future, as after a clock change, reads as "just now". The units below round
    // down: 3599 s is "59 min ago" and 7199 s is "1 h ago".
    const qint64 ago = std::max<qint64>(0, seconds_ago);
    if (ago < 60)
        return QStringLiteral("just now");
    if (ago < 3600)
        return QStringLiteral("%1 min ago").arg(ago / 60);
    if (ago < DAY)
        return QStringLiteral("%1 h ago").arg(ago / 3600);
    return QStringLiteral("%1 d ago").arg(ago / DAY);
}

// Gives an empty text instead of "0/0" when the link has no counted check in the 30 days.
QString uptime_text(const LinkSummary& summary) {
    return summary.checks_30 > 0 ? QStringLiteral("%1/%2").arg(summary.working_30).arg(summary.checks_30)
                                 : QString();
}

// Separates two cases that both lack a time: an unknown link gives an empty text, a known one that
// has not worked in a counted run gives "never".
QString last_working_text(const LinkSummary& summary, qint64 now) {
    if (!summary.known())
        return {};
    return summary.last_working > 0 ? time_ago_text(now - summary.last_working) : QStringLiteral("never");
}

QString history_line(const LinkSummary& summary, qint64 now) {
    if (!summary.known())
        return QStringLiteral("History: no checks recorded");
    // A link can be known and still have no counted checks, for instance when its checks were all
    // unverified or its runs did not count, so the two texts differ.
    QString line = summary.checks_30 > 0
                       ? QStringLiteral("History: working %1 of the last %2 checks (30 days)")
                             .arg(summary.working_30)
                             .arg(summary.checks_30)
                       : QStringLiteral("History: no counted checks in 30 days");
    line += QStringLiteral(", last working %1").arg(last_working_text(summary, now));
    // down_since is 0 unless the current streak is one of dead checks (see read_summary), so a
    // working link gets no such part.
    if (summary.down_since > 0)
        line += QStringLiteral(", down since %1")
                    .arg(QDateTime::fromSecsSinceEpoch(summary.down_since)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return line;
}

// Zero stands for "did not happen" throughout the store and becomes an empty text, not a date in
// 1970.
QString history_time(qint64 seconds) {
    if (seconds <= 0)
        return {};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds);
    // Qt writes ISO dates in local time without an offset. Moving the same instant to a fixed
    // offset makes the text carry it, such as +02:00, so that it can be read in another time zone.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate);
}

// Times that did not happen appear as empty strings, so each key is present in every item.
Json link_summary_object(const QString& shown, const LinkSummary& summary) {
    Json item = Json::object();
    item["link"] = to_std(shown);
    item["first_seen"] = to_std(history_time(summary.first_seen));
    item["last_checked"] = to_std(history_time(summary.last_checked));
    item["last_working"] = to_std(history_time(summary.last_working));
    item["checks_7"] = summary.checks_7;
    item["working_7"] = summary.working_7;
    item["checks_30"] = summary.checks_30;
    item["working_30"] = summary.working_30;
    item["streak"] = summary.streak;
    item["flaky"] = summary.flaky();
    item["down_since"] = to_std(history_time(summary.down_since));
    return item;
}

// Puts the whole history in one document. A store that cannot be read gives empty lists from
// link_rows and runs, so the document keeps its shape; the caller has to look at the store's
// problem to tell that from an empty history.
Json history_report(HistoryStore& store, qint64 now) {
    Json links = Json::array();
    for (const HistoryStore::LinkRow& row : store.link_rows(now))
        links.push_back(link_summary_object(row.shown, row.summary));
    Json runs = Json::array();
    for (const HistoryRun& run : store.runs()) {
        Json item = Json::object();
        item["started"] = to_std(history_time(run.started));
        item["ended"] = to_std(history_time(run.ended));
        item["depth"] = run.depth == VerifyDepth::Stream ? "stream" : "link";
        item["source"] = to_std(run.source);
        item["links"] = run.links;
        item["working"] = run.working;
        item["dead"] = run.dead;
        item["unverified"] = run.unverified;
        // Three values: true, false, and null for a run that has no decision because it was not
        // ended.
        item["counts"] = run.counts ? Json(*run.counts) : Json(nullptr);
        runs.push_back(std::move(item));
    }
    Json document = Json::object();
    document["generated_at"] = to_std(history_time(now));
    document["history_file"] = to_std(store.path());
    // The sizes are taken before the lists are moved into the document; afterwards the moved lists
    // would no longer hold their items.
    document["link_count"] = links.size();
    document["run_count"] = runs.size();
    document["links"] = std::move(links);
    document["runs"] = std::move(runs);
    return document;
}

QString HistoryProblem::message() const {
    return QStringLiteral("History unavailable: %1 (%2).").arg(reason, path);
}

QString default_history_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("history.sqlite"));
}

// The place in the list is the schema version a step starts from, and the list's length is the
// newest version. A new step goes at the end: a file already at version 1 does not run step 0
// again, so an edit to that step would not reach it. In links, a streak above 0 counts working
// checks and one below 0 dead ones.
const std::vector<SchemaStep>& history_schema_steps() {
    static const std::vector<SchemaStep> steps = {
        // 0 → 1: the first schema.
        {{QStringLiteral("CREATE TABLE meta(name TEXT PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID"),
          QStringLiteral("CREATE TABLE links(id INTEGER PRIMARY KEY, digest BLOB NOT NULL UNIQUE, "
                         "shown TEXT NOT NULL, first_seen INTEGER NOT NULL, last_checked INTEGER NOT NULL, "
                         "last_working INTEGER NOT NULL DEFAULT 0, streak INTEGER NOT NULL DEFAULT 0, "
                         "streak_since INTEGER NOT NULL DEFAULT 0, stream_day INTEGER NOT NULL DEFAULT -1, "
                         "facts TEXT)"),
          QStringLiteral("CREATE TABLE reasons(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)"),
          QStringLiteral("CREATE TABLE runs(id INTEGER PRIMARY KEY, started INTEGER NOT NULL, ended INTEGER, "
                         "depth INTEGER NOT NULL, source TEXT NOT NULL, links INTEGER NOT NULL, "
                         "checked INTEGER NOT NULL DEFAULT 0, working INTEGER NOT NULL DEFAULT 0, "
                         "dead INTEGER NOT NULL DEFAULT 0, counts INTEGER)"),
          // The verdict is the program's status number: 0 Working, 1 Bad URL, 2 Dead, 3 Unverified.
          QStringLiteral(
              "CREATE TABLE checks(id INTEGER PRIMARY KEY, run INTEGER NOT NULL, link INTEGER NOT NULL, "
              "at INTEGER NOT NULL, verdict INTEGER NOT NULL, reason INTEGER, depth INTEGER NOT NULL, "
              "elapsed_ms INTEGER, facts TEXT)"),
          QStringLiteral("CREATE INDEX checks_by_run ON checks(run)"),
          QStringLiteral(
              "CREATE TABLE link_days(link INTEGER NOT NULL, day INTEGER NOT NULL, "
              "link_checks INTEGER NOT NULL DEFAULT 0, link_working INTEGER NOT NULL DEFAULT 0, "
              "stream_checks INTEGER NOT NULL DEFAULT 0, stream_working INTEGER NOT NULL DEFAULT 0, "
              "PRIMARY KEY(link, day)) WITHOUT ROWID")}},
    };
    return steps;
}

// ---- Opening ------------------------------------------------------------------------------------

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& path, Access access,
                                                 const std::vector<SchemaStep>& steps) {
    // The caller gets a store in every case, even after a refusal; the problem inside it tells
    // what went wrong.
    std::unique_ptr<HistoryStore> store(new HistoryStore);
    store->file_path = path;
    store->read_only = access == Access::ReadOnly;
    // Used for refusals before the file is open. It moves the local store out, so its result must
    // be returned at once and the store not touched again.
    const auto refuse = [&](const QString& reason) {
        store->problem_ = HistoryProblem{reason, path};
        return std::move(store);
    };
    // SQLite finds its side files by these name endings, so a foreign entry under one of them
    // would be used just like the main file. All four names are checked before anything is created
    // or opened.
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString reason = unsafe_file_reason(path + suffix);
        if (!reason.isEmpty())
            return refuse(reason);
    }
    const QByteArray native = QFile::encodeName(path);
    if (!store->read_only) {
        const QString folder = QFileInfo(path).absolutePath();
        // Asked before mkpath, which would make the answer true each time. A folder that was
        // already there keeps the access its owner gave it.
        const bool new_folder = !QFileInfo::exists(folder);
        if (!QDir().mkpath(folder))
            return refuse(QStringLiteral("its folder cannot be created"));
        if (new_folder) // a folder made for it is the owner's alone, as the data folder is
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Made the owner's alone before SQLite opens it; SQLite gives its side files the same access.
        const int made =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // With O_EXCL the call fails when the file exists, so a negative result is the usual case
        // and no error. A newly made file is empty, which SQLite accepts as a new database and
        // migrate sees as version 0.
        if (made >= 0)
            ::close(made);
        struct stat status {};
        // A file that was there before may be open to others: mode 0644 masked with 077 leaves
        // 044, so it is narrowed to 0600.
        if (::lstat(native.constData(), &status) == 0 && (status.st_mode & 077) != 0)
            ::chmod(native.constData(), 0600);
    } else if (!QFileInfo::exists(path)) {
        // Reading does not create anything, so the absence is reported here with a clear reason
        // instead of SQLite's.
        return refuse(QStringLiteral("there is no such file"));
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return refuse(QStringLiteral("Qt's SQLite driver is not installed"));
    // Set just before the connection is made. The destructor takes an empty name as a sign that
    // there is nothing to close, which holds for all the refusals above.
    store->connection = QStringLiteral("queldrax-history-%1").arg(connection_serial.fetch_add(1));
    {
        // The handle lives in this block alone. Later code asks for the connection by name, and no
        // handle may be left when the destructor removes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->connection);
        db.setDatabaseName(path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                .arg(BUSY_BOUND_MS)
                .arg(store->read_only ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!db.open())
            return refuse(reason_of(db.lastError()));
    }
    // From here on the file itself is open; what goes wrong below is recorded as a problem in an
    // opened store.
    store->opened = true;
    // The first statement reads the file: one that is no database fails here.
    if (!store->read_only && !store->exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return store;
    // With a write-ahead log this level may lose the last commits in a power cut but does not
    // damage the database, and it spares a disk sync at each commit.
    store->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A newer file is still read: its key and tables are kept as they were.
    if (!store->migrate(steps) && store->version < 1)
        return store;
    QSqlQuery key(QSqlDatabase::database(store->connection, false));
    // The key is read from the file and not made here: migrate writes it once, and the digests in
    // the links table depend on it.
    if (key.exec(QStringLiteral("SELECT value FROM meta WHERE name = 'link_key'")) && key.next())
        store->link_key = LinkKey(key.value(0).toByteArray());
    // Reached, for example, when an empty file is opened read only: migrate accepts version 0
    // without creating tables, so the query above finds no key. An earlier problem keeps its own
    // reason.
    if (!store->link_key.valid() && !store->problem_)
        store->fail(QStringLiteral("the file has no link key"));
    return store;
}

// Qt wants no handle left when a connection is removed, hence the inner block: the handle is gone
// before removeDatabase runs. Like other uses of the connection, this belongs on the thread that
// opened the store.
HistoryStore::~HistoryStore() {
    if (connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Runs one statement that takes no values and records a failure. The false argument tells Qt not
// to reopen a closed connection.
bool HistoryStore::exec(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (query.exec(statement))
        return true;
    return fail(reason_of(query.lastError()));
}

// Keeps the first reason, since later failures mostly follow from it. It returns false so that
// callers can write "return fail(...)" or join it with ||.
bool HistoryStore::fail(const QString& reason) {
    if (!problem_)
        problem_ = HistoryProblem{reason, file_path};
    return false;
}

bool HistoryStore::begin() {
    // The write lock at once: a reader turned writer could not wait for another's transaction.
    return exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool HistoryStore::commit() {
    if (exec(QStringLiteral("COMMIT")))
        return true;
    // A COMMIT that fails, on a full disk for instance, can leave the transaction open, and the
    // next BEGIN would then be refused.
    rollback();
    return false;
}

void HistoryStore::rollback() {
    QSqlQuery query(QSqlDatabase::database(connection, false));
    // Not run through exec, so its own failure is not recorded: SQLite ends some transactions by
    // itself after an error, and ROLLBACK then reports that none is open.
    query.exec(QStringLiteral("ROLLBACK"));
}

// Brings the file to the newest schema in one transaction, so it is left either as it was or
// complete. False with `version` above 0 means a newer file that can still be read; open relies on
// this difference.
bool HistoryStore::migrate(const std::vector<SchemaStep>& steps) {
    const auto read_version = [this]() -> std::optional<int> {
        QSqlQuery query(QSqlDatabase::database(connection, false));
        // A file without the schema_version table counts as version 0, which covers a new, empty
        // file. A table without a row is taken as damage, and an empty result is kept for
        // failures.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'")) ||
            !query.next()) {
            fail(reason_of(query.lastError()));
            return std::nullopt;
        }
        if (query.value(0).toInt() == 0)
            return 0;
        if (!query.exec(QStringLiteral("SELECT version FROM schema_version")) || !query.next()) {
            fail(QStringLiteral("the file is not a history file or is damaged"));
            return std::nullopt;
        }
        return query.value(0).toInt();
    };
    std::optional<int> found = read_version();
    if (!found)
        return false;
    const int newest = static_cast<int>(steps.size());
    // Shared by the two places that can find a newer file. It makes the store read only, as
    // writing with an older layout could break rules of the newer one, and it sets the version so
    // that reading goes on.
    const auto newer = [&](int at) {
        version = at;
        read_only = true;
        return fail(
            QStringLiteral("its schema version %1 is newer than this program knows (%2); it is read only")
                .arg(at)
                .arg(newest));
    };
    if (*found > newest)
        return newer(*found);
    // A read-only store keeps an older version as found, so `version` can be below the newest one
    // and the readers must ask for it.
    if (*found == newest || read_only) {
        version = *found;
        return true;
    }
    // Another program may be carrying the same file forward: read the version again inside the
    // transaction.
    if (!begin())
        return false;
    found = read_version();
    if (!found) {
        rollback();
        return false;
    }
    // Another program may have moved the file past this one's version between the first reading
    // and the lock.
    if (*found > newest) {
        rollback();
        return newer(*found);
    }
    // Runs the steps from the version found up to the newest: a file at 0 with one step known runs
    // steps[0]. If another program has just finished the work, the loop does nothing and the
    // version is written again unchanged.
    for (int at = *found; at < newest; ++at)
        for (const QString& statement : steps[static_cast<std::size_t>(at)].statements)
            if (!exec(statement)) {
                rollback();
                return false;
            }
    // A first file gets its version table with one row here. The UPDATE after it needs that row,
    // as an UPDATE on an empty table would change nothing and still succeed.
    bool written = *found == 0
                       ? exec(QStringLiteral("CREATE TABLE schema_version(version INTEGER NOT NULL)")) &&
                             exec(QStringLiteral("INSERT INTO schema_version VALUES(0)"))
                       : true;
    written = written && exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(newest));
    // The key is made for a file at version 0 and in the same transaction as its tables, so no
    // file is left with tables but no key. Replacing it later would cut stored links off from
    // their digests: known links would come back as new ones.
    if (written && *found == 0) {
        QSqlQuery key(QSqlDatabase::database(connection, false));
        key.prepare(QStringLiteral("INSERT INTO meta(name, value) VALUES('link_key', ?)"));
        QByteArray secret(32, '\0');
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        key.addBindValue(secret);
        written = key.exec() || fail(reason_of(key.lastError()));
    }
    if (!written) {
        rollback();
        return false;
    }
    if (!commit())
        return false;
    // Set after the commit, so a failed migration leaves the version the store had before.
    version = newest;
    return true;
}

// ---- Writing ------------------------------------------------------------------------------------

qint64 HistoryStore::begin_run(qint64 started, VerifyDepth depth, const QString& source, qint64 links) {
    if (!writable() || !begin())
        return 0;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("INSERT INTO runs(started, depth, source, links) VALUES(?, ?, ?, ?)"));
    query.addBindValue(started);
    query.addBindValue(static_cast<int>(depth));
    query.addBindValue(source.isEmpty() ? QStringLiteral("") : masked_link(source)); // never NULL
    query.addBindValue(links);
    if (!query.exec()) {
        fail(reason_of(query.lastError()));
        rollback();
        return 0;
    }
    const qint64 run = query.lastInsertId().toLongLong();
    if (!commit())
        return 0;
    // Remembered once the row is on disk, so a failed commit leaves no open run behind.
    open_runs.insert(run, {});
    return run;
}

// Writes one batch as a whole or not at all, and remembers its checks for end_run. The links'
// streaks and day totals are not touched here. An empty batch succeeds when the store is writable
// and the run's id is valid.
bool HistoryStore::add_checks(qint64 run, const std::vector<HistoryCheck>& checks) {
    if (!writable() || run <= 0 || checks.empty())
        return writable() && run > 0;
    if (!begin())
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery link_query(db);
    link_query.prepare(INSERT_LINK);
    QSqlQuery facts_query(db);
    facts_query.prepare(QStringLiteral("UPDATE links SET facts = ? WHERE id = ?"));
    QSqlQuery check_query(db);
    check_query.prepare(
        QStringLiteral("INSERT INTO checks(run, link, at, verdict, reason, depth, elapsed_ms, "
                       "facts) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery reason_query(db);
    // DO UPDATE with an unchanged text looks idle, but it is what makes RETURNING give the id of a
    // reason already stored; DO NOTHING would return no row.
    reason_query.prepare(QStringLiteral(
        "INSERT INTO reasons(text) VALUES(?) ON CONFLICT(text) DO UPDATE SET text = text RETURNING id"));
    // A reference into the hash of open runs: nothing may be inserted into open_runs while it is
    // in use.
    OpenRun& open_run = open_runs[run];
    std::vector<RunCheck> gathered;
    gathered.reserve(checks.size());
    // Ids and hosts first met in this batch wait here until the commit. Put straight into the
    // lasting tables, they would outlive a rollback and point to rows that do not exist.
    QHash<QString, qint64> new_reasons;
    QHash<QString, int> new_hosts;
    const auto abandon = [&](const QSqlQuery& failed) {
        fail(reason_of(failed.lastError()));
        rollback();
        return false;
    };
    for (const HistoryCheck& check : checks) {
        const QString shown = LinkKey::shown_link(check.link);
        link_query.bindValue(0, link_key.digest_of_shown(shown));
        link_query.bindValue(1, shown);
        link_query.bindValue(2, check.at);
        link_query.bindValue(3, check.at);
        if (!link_query.exec() || !link_query.next())
            return abandon(link_query);
        const qint64 link = link_query.value(0).toLongLong();
        const QString old_facts = link_query.value(1).toString();
        // Resets the statement so that it can be bound again for the next check and leaves no open
        // result behind at the commit.
        link_query.finish();
        // Facts only when they differ from the link's last ones: a nightly check of a stable
        // stream adds no text.
        QVariant facts(QMetaType::fromType<QString>());
        // `facts` stays NULL unless there is stream information that differs from the link's last.
        // old_facts comes from the row itself, so a link that occurs twice in one batch is
        // compared with what its first check wrote.
        if (check.stream_info.is_object() && !check.stream_info.empty()) {
            // Compact text on one line. The replace handler puts a substitute character for
            // invalid UTF-8, where the default would throw in the middle of the transaction.
            const QString text =
                to_qstring(check.stream_info.dump(-1, ' ', false, Json::error_handler_t::replace));
            if (text != old_facts) {
                facts = text;
                facts_query.bindValue(0, text);
                facts_query.bindValue(1, link);
                if (!facts_query.exec())
                    return abandon(facts_query);
            }
        }
        // A typed null, so a check without a reason gets NULL in the column and no row in reasons.
        QVariant reason(QMetaType::fromType<qint64>());
        if (!check.reason.isEmpty()) {
            // Looks among the reasons already committed, then among this batch's. Row ids start at
            // 1, so 0 can mean "not found"; a repeated reason costs one statement per batch at
            // most.
            qint64 id = reason_ids.value(check.reason, new_reasons.value(check.reason, 0));
            if (id == 0) {
                reason_query.bindValue(0, check.reason);
                if (!reason_query.exec() || !reason_query.next())
                    return abandon(reason_query);
                id = reason_query.value(0).toLongLong();
                reason_query.finish();
                new_reasons.insert(check.reason, id);
            }
            reason = id;
        }
        check_query.bindValue(0, run);
        check_query.bindValue(1, link);
        check_query.bindValue(2, check.at);
        check_query.bindValue(3, static_cast<int>(check.verdict));
        check_query.bindValue(4, reason);
        check_query.bindValue(5, static_cast<int>(check.depth));
        // A negative time is stored as NULL, which keeps it apart from a check that took 0 ms.
        check_query.bindValue(6, check.elapsed_ms >= 0 ? QVariant(check.elapsed_ms)
                                                       : QVariant(QMetaType::fromType<int>()));
        check_query.bindValue(7, facts);
        if (!check_query.exec())
            return abandon(check_query);
        // Each host gets a dense number that end_run uses as an index. With 3 hosts known and 2
        // new in this batch, the next one gets 5. After a rollback the batch's numbers are dropped
        // with it, so no gap arises.
        const QString host = QUrl(shown).host().toLower();
        int host_index = open_run.hosts.value(host, -1);
        if (host_index < 0)
            host_index = new_hosts.value(host, -1);
        if (host_index < 0) {
            host_index = static_cast<int>(open_run.hosts.size() + new_hosts.size());
            new_hosts.insert(host, host_index);
        }
        // Keeps the little that end_run needs. "Unreached" requires a dead verdict and a reason
        // that shows the connection was not made; a dead link with another reason proves that its
        // host answered.
        gathered.push_back({link, check.at, check.verdict, check.depth, host_index,
                            check.verdict == Status::Dead && host_unreached(check.reason)});
    }
    if (!commit())
        return false;
    // Only what is on disk is remembered for the run's end.
    open_run.checks.insert(open_run.checks.end(), gathered.begin(), gathered.end());
    for (auto it = new_hosts.constBegin(); it != new_hosts.constEnd(); ++it)
        open_run.hosts.insert(it.key(), it.value());
    for (auto it = new_reasons.constBegin(); it != new_reasons.constEnd(); ++it)
        reason_ids.insert(it.key(), it.value());
    return true;
}

// Closes the run: works out from the remembered checks whether it counts, writes the run's totals
// and, if it counts, carries the checks into the links' streaks and day totals. All of it is one
// transaction. An empty result means nothing was written.
std::optional<bool> HistoryStore::end_run(qint64 run, qint64 ended) {
    if (!writable() || run <= 0)
        return std::nullopt;
    // Takes the checks out of the store, even if writing fails further down, so a run can be ended
    // with its checks just once.
    const OpenRun open_run = open_runs.take(run);
    // Per host: reached when any counted check got past the connection.
    std::vector<std::uint8_t> host_state(static_cast<std::size_t>(open_run.hosts.size()),
                                         0); // 1 unreached, 2 answered
    qint64 working = 0;
    qint64 dead = 0;
    for (const RunCheck& check : open_run.checks) {
        if (!counted(check.verdict))
            continue;
        working += check.verdict == Status::Working ? 1 : 0;
        dead += check.verdict == Status::Dead ? 1 : 0;
        std::uint8_t& state = host_state[static_cast<std::size_t>(check.host)];
        // An unreached check lifts 0 to 1 but cannot lower 2, and an answered one sets 2 whatever
        // came before. So dead-unreached, working, dead-unreached ends as 2, in any order. A host
        // with uncounted checks alone stays 0 and enters neither sum.
        state = check.unreached ? std::max<std::uint8_t>(state, 1) : 2;
    }
    int answered = 0;
    int unreached = 0;
    for (std::uint8_t state : host_state) {
        answered += state == 2 ? 1 : 0;
        unreached += state == 1 ? 1 : 0;
    }
    const bool counts = !run_failed(answered, unreached);
    if (!begin())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery run_query(db);
    run_query.prepare(
        QStringLiteral("UPDATE runs SET ended = ?, checked = ?, working = ?, dead = ?, counts = ? "
                       "WHERE id = ?"));
    run_query.addBindValue(ended);
    // Includes the uncounted checks; runs() gets its unverified number from the difference.
    run_query.addBindValue(static_cast<qint64>(open_run.checks.size()));
    run_query.addBindValue(working);
    run_query.addBindValue(dead);
    run_query.addBindValue(counts ? 1 : 0);
    run_query.addBindValue(run);
    const auto abandon = [&](const QSqlQuery& failed) -> std::optional<bool> {
        fail(reason_of(failed.lastError()));
        rollback();
        return std::nullopt;
    };
    if (!run_query.exec())
        return abandon(run_query);
    // A run that failed as a whole is still recorded, with counts = 0, but leaves the links alone.
    // Without this, one evening without a network would start a dead streak for every link in the
    // list.
    if (counts) {
        QSqlQuery read_link(db);
        read_link.prepare(
            QStringLiteral("SELECT last_working, streak, streak_since, stream_day FROM links WHERE id = ?"));
        QSqlQuery write_link(db);
        write_link.prepare(QStringLiteral(
            "UPDATE links SET last_working = ?, streak = ?, streak_since = ?, stream_day = ? WHERE id = ?"));
        QSqlQuery write_day(db);
        write_day.prepare(QStringLiteral(
            "INSERT INTO link_days(link, day, link_checks, link_working, stream_checks, stream_working) "
            "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(link, day) DO UPDATE SET "
            "link_checks = link_checks + excluded.link_checks, link_working = link_working + "
            "excluded.link_working, "
            "stream_checks = stream_checks + excluded.stream_checks, "
            "stream_working = stream_working + excluded.stream_working"));
        // The run's checks by link, in the order they came.
        QHash<qint64, std::vector<const RunCheck*>> by_link;
        std::vector<qint64> order;
        for (const RunCheck& check : open_run.checks) {
            if (!counted(check.verdict))
                continue;
            auto& list = by_link[check.link];
            if (list.empty())
                order.push_back(check.link);
            list.push_back(&check);
        }
        for (qint64 link : order) {
            read_link.bindValue(0, link);
            if (!read_link.exec() || !read_link.next())
                return abandon(read_link);
            qint64 last_working = read_link.value(0).toLongLong();
            qint64 streak = read_link.value(1).toLongLong();
            qint64 since = read_link.value(2).toLongLong();
            qint64 stream_day = read_link.value(3).toLongLong();
            read_link.finish();
            // Four counters per day, in the order of the link_days columns: link checks, link
            // checks that worked, stream checks, stream checks that worked. A run that passes
            // midnight UTC fills two days.
            QHash<qint64, std::array<qint64, 4>> days;
            for (const RunCheck* check : by_link.value(link)) {
                const qint64 day = day_of(check->at);
                const bool works = check->verdict == Status::Working;
                std::array<qint64, 4>& count = days[day];
                // A working stream check raises places 2 and 3, a dead link check place 0 alone.
                // The counters are raised before the rule on streaks below, so a link check that
                // the rule skips is still in the day's numbers.
                const std::size_t base = check->depth == VerifyDepth::Stream ? 2 : 0;
                ++count[base];
                count[base + 1] += works ? 1 : 0;
                // A stream check of the same day outranks a link check.
                if (check->depth == VerifyDepth::Stream)
                    stream_day = day;
                else if (stream_day == day)
                    continue;
                // Working checks count up from 1 and dead ones down from -1. A streak of 3 becomes
                // -1 with a dead check, -2 with the next, and 1 again with a working one. A link
                // check on a day whose stream was already checked does not get here, even from a
                // later run, as stream_day is stored.
                if (works) {
                    streak = streak > 0 ? streak + 1 : 1;
                    last_working = std::max(last_working, check->at);
                } else {
                    streak = streak < 0 ? streak - 1 : -1;
                }
                // Holds exactly when a streak has just begun, so `since` keeps the time of its
                // first check. For a dead streak this becomes the link's down_since.
                if (streak == 1 || streak == -1)
                    since = check->at;
            }
            write_link.bindValue(0, last_working);
            write_link.bindValue(1, streak);
            write_link.bindValue(2, since);
            write_link.bindValue(3, stream_day);
            write_link.bindValue(4, link);
            if (!write_link.exec())
                return abandon(write_link);
            // The statement adds to a day's row if there is one, so several runs on the same day
            // sum up instead of replacing each other.
            for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
                write_day.bindValue(0, link);
                write_day.bindValue(1, it.key());
                for (int i = 0; i < 4; ++i)
                    write_day.bindValue(2 + i, it.value()[static_cast<std::size_t>(i)]);
                if (!write_day.exec())
                    return abandon(write_day);
            }
        }
    }
    if (!commit())
        return std::nullopt;
    return counts;
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

// `first` is the column where first_seen stands. The four after it must follow in the order used
// by both SELECTs in summaries().
void read_summary(const QSqlQuery& query, int first, LinkSummary& summary) {
    summary.first_seen = query.value(first).toLongLong();
    summary.last_checked = query.value(first + 1).toLongLong();
    summary.last_working = query.value(first + 2).toLongLong();
    summary.streak = query.value(first + 3).toInt();
    // streak_since also has a value while the link works; it is passed on as down_since for a dead
    // streak alone.
    summary.down_since = summary.streak < 0 ? query.value(first + 4).toLongLong() : 0;
}

// The counted checks of the last 7 and 30 days: a day's stream checks, when it has any, stand for
// its link checks. `today` is a day number, not outside text.
QString day_sums(qint64 today) {
    return QStringLiteral("SUM(CASE WHEN day >= %1 THEN (CASE WHEN stream_checks > 0 THEN stream_checks ELSE "
                          "link_checks END) "
                          "ELSE 0 END), "
                          "SUM(CASE WHEN day >= %1 THEN (CASE WHEN stream_checks > 0 THEN stream_working "
                          "ELSE link_working END) "
                          "ELSE 0 END), "
                          "SUM(CASE WHEN stream_checks > 0 THEN stream_checks ELSE link_checks END), "
                          "SUM(CASE WHEN stream_checks > 0 THEN stream_working ELSE link_working END)")
        .arg(today - 6);
}

void read_days(const QSqlQuery& query, int first, LinkSummary& summary) {
    summary.checks_7 = query.value(first).toInt();
    summary.working_7 = query.value(first + 1).toInt();
    summary.checks_30 = query.value(first + 2).toInt();
    summary.working_30 = query.value(first + 3).toInt();
}

} // namespace

// Summaries by digest, as of `now`. An empty list of digests asks for every link; a digest the
// file does not know is absent from the result. Both ways below must give the same numbers.
QHash<QByteArray, LinkSummary> HistoryStore::summaries(qint64 now, const std::vector<QByteArray>& digests) {
    QHash<QByteArray, LinkSummary> found;
    if (!readable() || version < 1)
        return found;
    const qint64 today = day_of(now);
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // A few links: looked up one by one; many: both tables read once.
    if (!digests.empty() && digests.size() < 2000) {
        QSqlQuery link(db);
        link.setForwardOnly(true);
        link.prepare(QStringLiteral("SELECT id, first_seen, last_checked, last_working, streak, streak_since "
                                    "FROM links WHERE digest = ?"));
        QSqlQuery days(db);
        days.setForwardOnly(true);
        days.prepare(QStringLiteral("SELECT %1 FROM link_days WHERE link = ? AND day >= %2")
                         .arg(day_sums(today))
                         .arg(today - 29));
        for (const QByteArray& digest : digests) {
            link.bindValue(0, digest);
            if (!link.exec() || !link.next())
                continue;
            LinkSummary summary;
            const qint64 id = link.value(0).toLongLong();
            read_summary(link, 1, summary);
            link.finish();
            days.bindValue(0, id);
            // A sum without GROUP BY gives a row even when no day matches. Its values are then
            // NULL, which read_days turns into 0.
            if (days.exec() && days.next())
                read_days(days, 0, summary);
            days.finish();
            found.insert(digest, summary);
        }
        return found;
    }
    QSet<QByteArray> wanted;
    wanted.reserve(static_cast<qsizetype>(digests.size()));
    for (const QByteArray& digest : digests)
        wanted.insert(digest);
    // Gathered in a list first: a hash's values move as it grows.
    std::vector<std::pair<QByteArray, LinkSummary>> gathered;
    // From a link's id to its place in the list, so that the day totals of the second query find
    // their link without a join.
    QHash<qint64, std::size_t> by_id;
    QSqlQuery link(db);
    link.setForwardOnly(true);
    if (!link.exec(QStringLiteral(
            "SELECT id, digest, first_seen, last_checked, last_working, streak, streak_since FROM links")))
        return found;
    while (link.next()) {
        QByteArray digest = link.value(1).toByteArray();
        if (!wanted.isEmpty() && !wanted.contains(digest))
            continue;
        LinkSummary summary;
        read_summary(link, 2, summary);
        by_id.insert(link.value(0).toLongLong(), gathered.size());
        gathered.emplace_back(std::move(digest), summary);
    }
    QSqlQuery days(db);
    days.setForwardOnly(true);
    // One row per link that has days in range. Links without any keep the zeros of a new summary,
    // and links that were not asked for are passed over.
    if (days.exec(QStringLiteral("SELECT link, %1 FROM link_days WHERE day >= %2 GROUP BY link")
                      .arg(day_sums(today))
                      .arg(today - 29)))
        while (days.next())
            if (const auto it = by_id.constFind(days.value(0).toLongLong()); it != by_id.constEnd())
                read_days(days, 1, gathered[*it].second);
    found.reserve(static_cast<qsizetype>(gathered.size()));
    for (auto& [digest, summary] : gathered)
        found.insert(digest, summary);
    return found;
}

// Every link with its shown text, the most recently checked first and the id deciding between
// equal times.
std::vector<HistoryStore::LinkRow> HistoryStore::link_rows(qint64 now) {
    std::vector<LinkRow> rows;
    if (!readable() || version < 1)
        return rows;
    const QHash<QByteArray, LinkSummary> all = summaries(now);
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT digest, shown FROM links ORDER BY last_checked DESC, id")))
        return rows;
    rows.reserve(static_cast<std::size_t>(all.size()));
    while (query.next()) {
        const QByteArray digest = query.value(0).toByteArray();
        // The summaries come from an earlier query, so a link another program added in between
        // gets an empty summary here.
        rows.push_back({digest, query.value(1).toString(), all.value(digest)});
    }
    return rows;
}

std::vector<HistoryRun> HistoryStore::runs() {
    std::vector<HistoryRun> found;
    if (!readable() || version < 1)
        return found;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, started, ended, depth, source, links, checked, working, dead, "
                                   "counts FROM runs ORDER BY id")))
        return found;
    while (query.next()) {
        HistoryRun run;
        run.id = query.value(0).toLongLong();
        run.started = query.value(1).toLongLong();
        // A run without an end time gives 0, which history_time writes as an empty text.
        run.ended = query.value(2).isNull() ? 0 : query.value(2).toLongLong();
        run.depth = query.value(3).toInt() == static_cast<int>(VerifyDepth::Stream) ? VerifyDepth::Stream
                                                                                    : VerifyDepth::Link;
        run.source = query.value(4).toString();
        run.links = query.value(5).toLongLong();
        const qint64 checked = query.value(6).toLongLong();
        run.working = query.value(7).toLongLong();
        run.dead = query.value(8).toLongLong();
        // Everything that is neither working nor dead, Bad URL included: 10 checked, 7 working and
        // 2 dead leave 1. A run that was not ended has zeros in all three columns and gives 0.
        run.unverified = checked - run.working - run.dead;
        if (!query.value(9).isNull())
            run.counts = query.value(9).toInt() != 0;
        found.push_back(run);
    }
    return found;
}

// Deletes checks older than `days` days and gives their number, or -1 on failure. Links and
// reasons stay, so streaks, first_seen and the reason ids held in memory remain valid. With 0
// days, everything before `now` goes.
qint64 HistoryStore::prune(int days, qint64 now) {
    if (!writable() || days < 0)
        return -1;
    const qint64 cutoff = now - qint64(days) * DAY;
    if (!begin())
        return -1;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM checks WHERE at < ?"));
    query.addBindValue(cutoff);
    if (!query.exec()) {
        fail(reason_of(query.lastError()));
        rollback();
        return -1;
    }
    // Read before the next statement, because SQLite keeps the number of changed rows per
    // connection and the following deletes would replace it.
    const qint64 deleted = query.numRowsAffected();
    QSqlQuery more(db);
    more.prepare(QStringLiteral("DELETE FROM link_days WHERE day < ?"));
    // Day totals cannot be split, so the day the cutoff falls in is kept whole.
    more.addBindValue(day_of(cutoff));
    bool done = more.exec();
    // Comes after the checks are deleted, as it removes ended runs that have none left. A run
    // still open, or one with a check inside the period, stays.
    done =
        done && exec(QStringLiteral("DELETE FROM runs WHERE ended IS NOT NULL AND ended < %1 AND NOT EXISTS "
                                    "(SELECT 1 FROM checks WHERE checks.run = runs.id)")
                         .arg(cutoff));
    if (!done) {
        fail(reason_of(more.lastError()));
        rollback();
        return -1;
    }
    if (!commit())
        return -1;
    // VACUUM gives the freed space back to the disk and cannot run inside a transaction, hence
    // after the commit. If it fails the result is -1, although the rows are already gone.
    if (!exec(QStringLiteral("VACUUM")))
        return -1;
    return deleted;
}

} // namespace queldrax
