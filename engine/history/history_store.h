#pragma once

#include "classification.h"
#include "text_rules.h"
#include "verify/link_probe.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace queldrax {

// How a link is known in the history: a keyed SHA-256 of the link without its credentials, so the
// file holds no password and a changed password keeps the link's past.
class LinkKey {
public:
    LinkKey() = default;
    explicit LinkKey(const QByteArray& secret);
    bool valid() const { return !inner_pad.isEmpty(); }
    // The link as it is kept for display: trimmed, its request headers and account details left out.
    static QString shown_link(const QString& link);
    // The digest of the shown link (32 bytes).
    QByteArray digest(const QString& link) const;
    QByteArray digest_of_shown(const QString& shown) const;

private:
    QByteArray inner_pad;
    QByteArray outer_pad;
};

// One verdict as the history keeps it.
struct HistoryCheck {
    QString link;  // as the row holds it
    qint64 at = 0; // Unix seconds
    Status verdict = Status::Unverified;
    QString reason; // the verdict's reason
    VerifyDepth depth = VerifyDepth::Link;
    int elapsed_ms = -1; // -1: not measured
    Json stream_info;    // at stream depth, for a link that plays
};

// What the history says of one link at a moment.
struct LinkSummary {
    qint64 first_seen = 0;   // Unix seconds of its first check
    qint64 last_checked = 0; // of its latest check, counted or not
    qint64 last_working = 0; // of its latest counted working check; 0: never
    qint64 down_since = 0;   // while it fails: its first failed check in a row; else 0
    int streak = 0;          // counted checks in a row with the latest verdict: > 0 working, < 0 dead
    int checks_7 = 0;        // counted checks of the last 7 days, and how many worked
    int working_7 = 0;
    int checks_30 = 0; // the same over 30 days: the uptime
    int working_30 = 0;

    bool known() const { return first_seen > 0; }
    // Working now with a failure in the last 30 days, or dead now with a success in them.
    bool flaky() const { return (streak > 0 && working_30 < checks_30) || (streak < 0 && working_30 > 0); }
    // Whether its latest working check is at most `days` days before `now` (0 days: never).
    bool worked_within(int days, qint64 now) const {
        return days > 0 && last_working > 0 && now - last_working <= qint64(days) * 86400;
    }
};

// "just now", "5 min ago", "2 h ago", "3 d ago".
QString time_ago_text(qint64 seconds_ago);
// The grid's texts: "9/10" (empty with no counted check), and "2 h ago" or "never" (empty for a
// link the history does not know).
QString uptime_text(const LinkSummary& summary);
QString last_working_text(const LinkSummary& summary, qint64 now);
// The Inspector's line: "History: working 9 of the last 10 checks (30 days), last working 2 h
// ago, down since 2027-01-02 03:00".
QString history_line(const LinkSummary& summary, qint64 now);

// A run as the report and the command's summary tell it.
struct HistoryRun {
    qint64 id = 0;
    qint64 started = 0;
    qint64 ended = 0; // 0: never ended (the program stopped mid-run)
    VerifyDepth depth = VerifyDepth::Link;
    QString source;
    qint64 links = 0;
    qint64 working = 0;
    qint64 dead = 0;
    qint64 unverified = 0;
    std::optional<bool> counts; // empty while running or never ended; false: a failed run
};

// The steps that carry a history file from each schema version to the next: step i takes
// version i to i + 1, so the newest version the program knows is the number of steps.
struct SchemaStep {
    QStringList statements;
};
const std::vector<SchemaStep>& history_schema_steps();

// "the disk is full", "it is a symbolic link", …: why a history file cannot be used.
struct HistoryProblem {
    QString reason;
    QString path;
    // "History unavailable: {reason} ({path})."
    QString message() const;
};

// Whether a run's failures say the network was down rather than the links: no host answered, or
// name look-ups and connections failed for more than nine of ten hosts. `hosts_answered` counts
// hosts with a contacted verdict that got past the connection, `hosts_unreached` those without.
bool run_failed(int hosts_answered, int hosts_unreached);
// Whether a reason says the host was never reached (no name, no connection).
bool host_unreached(const QString& reason);

// "2027-01-04T18:02:11+01:00" in local time, or empty for 0 (never).
QString history_time(qint64 seconds);
// One link's summary as a report and `history --format json` write it.
Json link_summary_object(const QString& shown, const LinkSummary& summary);

// The default history file: history.sqlite in the data folder.
QString default_history_path();

// The history file, opened on the calling thread and used only on it. Writes are transactions
// that wait at most five seconds for another program's.
class HistoryStore {
public:
    enum class Access { ReadWrite, ReadOnly };
    // Opens (and for ReadWrite creates and carries forward) the file; a file of a newer schema is
    // opened read only, with `problem()` saying so.
    static std::unique_ptr<HistoryStore> open(const QString& path, Access access = Access::ReadWrite,
                                              const std::vector<SchemaStep>& steps = history_schema_steps());
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Set when the file could not be opened or a write failed; the store records nothing then.
    const std::optional<HistoryProblem>& problem() const { return problem_; }
    bool usable() const { return opened && !problem_; }
    bool writable() const { return usable() && !read_only; }
    bool readable() const { return opened; }
    int schema_version() const { return version; }
    const QString& path() const { return file_path; }
    const LinkKey& key() const { return link_key; }

    // A run: its checks are kept as they come; whether they count is known at its end.
    qint64 begin_run(qint64 started, VerifyDepth depth, const QString& source, qint64 links);
    bool add_checks(qint64 run, const std::vector<HistoryCheck>& checks);
    // Ends the run: counted unless its failures say the network was down. Gives whether the run
    // counts (empty when it could not be written).
    std::optional<bool> end_run(qint64 run, qint64 ended);

    // Summaries of the given links (by their digest) at `now`, or of every link when `digests` is
    // empty; links the history does not know are left out.
    QHash<QByteArray, LinkSummary> summaries(qint64 now, const std::vector<QByteArray>& digests = {});
    // Every link with its shown text and summary, newest check first.
    struct LinkRow {
        QByteArray digest;
        QString shown;
        LinkSummary summary;
    };
    std::vector<LinkRow> link_rows(qint64 now);
    std::vector<HistoryRun> runs();
    // Deletes the checks and day counts older than `days` days before `now`, and the runs left
    // empty, then gives the space back. Gives the checks deleted, or -1 on failure.
    qint64 prune(int days, qint64 now);

    // Caps the file at this many pages, as a full disk would (tests).
    void limit_pages(int pages) { exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)); }

private:
    HistoryStore() = default;
    bool exec(const QString& statement);
    bool fail(const QString& what);
    bool migrate(const std::vector<SchemaStep>& steps);
    bool begin();
    bool commit();
    void rollback();
    QString connection;
    QString file_path;
    LinkKey link_key;
    std::optional<HistoryProblem> problem_;
    int version = 0;
    bool opened = false;
    bool read_only = false;
    // What a running run has gathered, to decide at its end whether it counts.
    struct RunCheck {
        qint64 link = 0;
        qint64 at = 0;
        Status verdict = Status::Unverified;
        VerifyDepth depth = VerifyDepth::Link;
        int host = 0;
        bool unreached = false;
    };
    struct OpenRun {
        std::vector<RunCheck> checks;
        QHash<QString, int> hosts;
    };
    QHash<qint64, OpenRun> open_runs;
    QHash<QString, qint64> reason_ids;
};

// The history report: per link its summary, per run its counts.
Json history_report(HistoryStore& store, qint64 now);

} // namespace queldrax
