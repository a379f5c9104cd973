#pragma once

#include "channel.h"
#include "channel_filter.h"
#include "history/history_recorder.h"
#include "verify/verify_worker.h"
#include "workset_rules.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

class QSettings;
class QTimer;

namespace queldrax {

class ChannelTableModel;

// The verdicts' history as the window keeps it: the choices (record or not, which file, how many
// days a dead link that worked is kept), the running verification's verdicts handed to the
// history's own thread in batches, and what the history says of each workset row, read there too
// and filled in when ready. Nothing here waits for the disk on the window's thread, but the close.
class HistoryHolder : public QObject {
    Q_OBJECT

public:
    // By the records' data blocks, which survive a replaced workset and an undo level.
    using Summaries = std::unordered_map<const void*, LinkSummary>;

    explicit HistoryHolder(QSettings& settings, QObject* parent = nullptr);
    ~HistoryHolder() override;

    // ---- Choices, kept in the settings store at once ----
    bool recording() const { return record_on; }
    void set_recording(bool on);
    // The file chosen (empty: history.sqlite in the data folder) and the one used.
    const QString& chosen_file() const { return chosen; }
    QString file_path() const;
    void set_file(const QString& path);
    int keep_days() const { return days; }
    void set_keep_days(int keep);

    // The time the ages and windows are told by (tests set another).
    std::function<qint64()> clock;

    // ---- A verification's run ----
    void begin_run(qint64 links, VerifyDepth depth, const QString& source);
    void add(const VerifyResult& result);
    // Commits what is left and ends the run, on the history's thread; the summaries follow.
    void end_run(const ChannelList& workset);
    bool run_open() const { return depth_of_run.has_value(); }

    // ---- What the history says of the workset's rows ----
    // Reads the summaries of the records' links anew, off this thread.
    void refresh(const ChannelList& workset);
    const LinkSummary* summary_of(const Channel& record) const;
    bool has_summaries() const { return summaries && !summaries->empty(); }
    // The status filter's "Flaky": a new object whenever the answers change.
    const std::shared_ptr<const ViewCondition>& flaky_item() const { return flaky; }
    // Reads the summaries again a moment after the model's records were replaced or their texts
    // changed.
    void follow(const ChannelTableModel& model);
    // Whether a dead row's link worked within the kept days (empty with 0 days).
    RecentWork worked_lately() const;
    // Runs the job on the history's thread and waits for it (the report); false when the history
    // cannot be opened.
    bool read(const std::function<void(HistoryStore&)>& job);

    // At the window's close: what was gathered is committed within the bound, else rolled back
    // and said on standard error.
    void close(int bound_ms);

Q_SIGNALS:
    void summaries_changed();
    // "History unavailable: {reason} ({path})."; each problem once.
    void unavailable(const QString& message);
    // A run's verdicts are on disk: whether they count.
    void run_ended(bool counts);

private:
    HistoryRecorder* recorder(bool for_writing);
    void flush();
    void poll();
    void tell_problem();
    void snapshot_step();

    QSettings& settings;
    bool record_on = true;
    QString chosen;
    int days = 3;
    HistoryRecorder* open_recorder = nullptr; // left to the exit when it could not end in time
    bool recorder_writes = false;
    std::optional<VerifyDepth> depth_of_run;
    std::vector<HistoryCheck> batch;
    QTimer* flush_timer = nullptr;
    QTimer* poll_timer = nullptr;
    std::shared_ptr<const Summaries> summaries;
    std::shared_ptr<const ViewCondition> flaky;
    QTimer* follow_timer = nullptr;
    // What the history's thread hands back, taken by the poll.
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox;
    // The workset being read for a refresh, and copies that share its records' data (kept until the
    // answer is in, so no block's address names another), made a slice at a time so that a million
    // rows never hold up the window.
    ChannelList snapshot_of;
    ChannelList snapshot_copies;
    QTimer* snapshot_timer = nullptr;
    bool refresh_again = false;
    ChannelList next_workset; // asked for while a read was under way
    bool reading = false;
};

} // namespace queldrax
