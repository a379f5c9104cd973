#pragma once

#include "channel.h"
#include "history/history_store.h"
#include "verify/verify_worker.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace queldrax {

// What a verdict adds to the history, checked at `at` (Unix seconds).
HistoryCheck history_check(const VerifyResult& result, VerifyDepth depth, qint64 at);
// The summary of each record's link at `now`, in the records' order (an unknown link's is empty).
std::vector<LinkSummary> summaries_of_records(HistoryStore& store, const ChannelList& records, qint64 now);

// The history file on a thread of its own: the verification hands over its verdicts and goes
// on, and neither the window's thread nor the command's waits for the disk. Jobs run in the order
// they were given.
class HistoryRecorder {
public:
    using Job = std::function<void(HistoryStore&)>;

    // Opens the file on the recorder's thread (at once, without waiting for it).
    explicit HistoryRecorder(QString path, HistoryStore::Access access = HistoryStore::Access::ReadWrite);
    // Waits for the jobs given before; see finish().
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    const QString& path() const { return file_path; }
    // Gives false (the job is dropped) once the recorder has finished.
    bool post(Job job);
    // Runs the job after the others and waits at most `timeout_ms` for it (-1: as long as it
    // takes). Gives false when it did not end in time; it still runs later.
    bool call(Job job, int timeout_ms = -1);
    // Waits at most `timeout_ms` for every job given, then ends the thread. Gives false when the
    // work did not end in time: the recorder must then be left to the process's exit (never
    // destroyed), and its open transaction dies with the process (SQLite rolls it back).
    bool finish(int timeout_ms);
    // Recorders whose finish() did not end in time: the program then ends without tearing Qt
    // down under their thread.
    static int left_running();
    // The problem the file had, the first time it is asked after it arose; empty after that.
    std::optional<HistoryProblem> take_problem();

    // A verification's run, as the window and the command record it: each call posts a job.
    void begin_run(qint64 started, VerifyDepth depth, const QString& source, qint64 links);
    void add_checks(std::vector<HistoryCheck> checks);
    // Ends the run, waiting at most `timeout_ms`: whether it ended in time, and whether it counts
    // (empty when it could not be written).
    struct RunEnd {
        bool in_time = false;
        std::optional<bool> counts;
    };
    RunEnd end_run(qint64 ended, int timeout_ms = -1);
    // The same without waiting: `done` runs on the recorder's thread with whether the run counts.
    void end_run_then(qint64 ended, std::function<void(std::optional<bool>)> done);

private:
    void work();

    QString file_path;
    HistoryStore::Access access;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closing = false;
    bool problem_told = false;
    std::optional<HistoryProblem> problem;
    qint64 run = 0; // the recorder's thread alone
    std::thread thread;
};

} // namespace queldrax
