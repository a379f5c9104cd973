/*
 * Queues history work for one background thread, which opens the store, runs the jobs in the order
 * they were posted and closes the store. Callers either post and go on, or wait for their job with
 * a time limit; the mutex guards the queue, the closing flag and the first problem seen. A run is
 * begun, given its checks and ended through this same queue, so posting order keeps the checks
 * inside their run. Two free functions build a check from a result and look up summaries for a
 * list of records.
 */
#include "history/history_recorder.h"

#include <atomic>
#include <chrono>

namespace queldrax {

namespace {

std::atomic<int> recorders_left_running{0};

} // namespace

int HistoryRecorder::left_running() {
    return recorders_left_running.load();
}

HistoryCheck history_check(const VerifyResult& result, VerifyDepth depth, qint64 at) {
    QString link = result.link;
    // The result holds its record weakly: if the record is already gone, the link stays empty.
    if (link.isEmpty())
        if (const ChannelPtr record = result.record.lock())
            link = to_qstring(record->text("url"));
    return {link, at, result.verdict, result.detail, depth, result.elapsed_ms, result.stream_info};
}

// The answer lines up with `records` by index: if only the second of three is known, found[1] is
// filled and the other two stay default. Records with the same url get the same summary.
std::vector<LinkSummary> summaries_of_records(HistoryStore& store, const ChannelList& records, qint64 now) {
    std::vector<LinkSummary> found(records.size());
    if (!store.readable() || !store.key().valid())
        return found;
    std::vector<QByteArray> digests;
    digests.reserve(records.size());
    std::string scratch;
    for (const ChannelPtr& record : records)
        digests.push_back(store.key().digest(to_qstring(record->text_view("url", scratch))));
    const QHash<QByteArray, LinkSummary> known = store.summaries(now, digests);
    if (known.isEmpty())
        return found;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (const auto it = known.constFind(digests[i]); it != known.constEnd())
            found[i] = *it;
    return found;
}

HistoryRecorder::HistoryRecorder(QString path, HistoryStore::Access how)
    : file_path(std::move(path)), access(how) {
    // Started in the body, once the path and access that `work` reads are set.
    thread = std::thread([this] { work(); });
}

HistoryRecorder::~HistoryRecorder() {
    finish(-1);
}

void HistoryRecorder::work() {
    std::unique_ptr<HistoryStore> store = HistoryStore::open(file_path, access);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            if (store->problem() && !problem)
                problem = store->problem();
            // Closing does not drop queued jobs: the loop ends only when the queue is empty too.
            wake.wait(lock, [this] { return closing || !jobs.empty(); });
            if (jobs.empty())
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Runs unlocked, so posting isn't held up by a slow write and jobs can take the mutex
        // themselves.
        job(*store);
    }
    // The connection goes on the thread that made it.
    store.reset();
}

bool HistoryRecorder::post(Job job) {
    {
        std::lock_guard lock(mutex);
        if (closing)
            return false;
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return true;
}

// False means the queue was closed or the time ran out. After a timeout the job still runs later,
// so it must own what it touches; `Done` is shared for that reason. A negative timeout waits
// without limit.
bool HistoryRecorder::call(Job job, int timeout_ms) {
    struct Done {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    if (!post([job = std::move(job), done](HistoryStore& store) {
            job(store);
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->wake.notify_all();
        }))
        return false; // the thread has ended
    std::unique_lock lock(done->mutex);
    if (timeout_ms < 0) {
        done->wake.wait(lock, [&] { return done->done; });
        return true;
    }
    return done->wake.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done->done; });
}

bool HistoryRecorder::finish(int timeout_ms) {
    if (!thread.joinable())
        return true;
    // The empty job queues behind the earlier ones, so its completion shows they have run.
    if (!call([](HistoryStore&) {}, timeout_ms)) {
        // Still writing: the caller leaves the recorder to the process's exit.
        recorders_left_running.fetch_add(1);
        return false;
    }
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    wake.notify_one();
    thread.join();
    return true;
}

std::optional<HistoryProblem> HistoryRecorder::take_problem() {
    std::lock_guard lock(mutex);
    if (!problem || problem_told)
        return std::nullopt;
    problem_told = true;
    return problem;
}

void HistoryRecorder::begin_run(qint64 started, VerifyDepth depth, const QString& source, qint64 links) {
    post([this, started, depth, source, links](HistoryStore& store) {
        // `run` is used inside jobs, on the one worker thread, so it needs no lock.
        run = store.begin_run(started, depth, source, links);
        std::lock_guard lock(mutex);
        if (store.problem() && !problem)
            problem = store.problem();
    });
}

void HistoryRecorder::add_checks(std::vector<HistoryCheck> checks) {
    post([this, checks = std::move(checks)](HistoryStore& store) {
        store.add_checks(run, checks);
        std::lock_guard lock(mutex);
        if (store.problem() && !problem)
            problem = store.problem();
    });
}

void HistoryRecorder::end_run_then(qint64 ended, std::function<void(std::optional<bool>)> done) {
    post([this, ended, done = std::move(done)](HistoryStore& store) {
        const std::optional<bool> counts = store.end_run(run, ended);
        run = 0;
        {
            std::lock_guard lock(mutex);
            if (store.problem() && !problem)
                problem = store.problem();
        }
        // Called on the worker thread with the mutex released; waiting there for another job
        // without a limit would never end.
        if (done)
            done(counts);
    });
}

HistoryRecorder::RunEnd HistoryRecorder::end_run(qint64 ended, int timeout_ms) {
    const auto counts = std::make_shared<std::optional<bool>>();
    const bool in_time = call(
        [this, ended, counts](HistoryStore& store) {
            *counts = store.end_run(run, ended);
            run = 0;
            std::lock_guard lock(mutex);
            if (store.problem() && !problem)
                problem = store.problem();
        },
        timeout_ms);
    return {in_time, in_time ? *counts : std::nullopt};
}

} // namespace queldrax
