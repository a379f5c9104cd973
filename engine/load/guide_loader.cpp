/*
 * Reads guide files one after another on a worker thread and merges them into a guide built apart
 * from the one held so far. Loader and thread share one State by pointer, so it lives until both
 * have let go. Progress and the stop request cross through its atomics, while the mutex guards the
 * flags by which the destructor and the end of the run settle who is still there. The outcome has
 * no lock of its own: the thread fills it, and take() joins before reading it.
 */
#include "load/guide_loader.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace queldrax {

namespace {

std::atomic<int> detached_reads{0};

} // namespace

struct GuideLoader::State {
    QStringList files;
    QStringList names;
    std::shared_ptr<const Guide> earlier;
    qint64 skip_before = 0;
    ReadControl control;
    // Written by the thread alone; fraction() reads it while the run goes on.
    std::atomic<int> file_index{0};
    Outcome outcome;

    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    GuideLoader* owner = nullptr; // null once the loader is gone: nobody to tell
    bool detached = false;
};

GuideLoader::GuideLoader(QStringList paths, QStringList shown, std::shared_ptr<const Guide> held,
                         qint64 bound, QObject* parent)
    : QObject(parent), state(std::make_shared<State>()) {
    state->files = std::move(paths);
    state->names = std::move(shown);
    state->earlier = std::move(held);
    state->skip_before = bound;
    state->owner = this;
}

GuideLoader::~GuideLoader() {
    stop();
    // Not joinable means never started, or already joined by take().
    if (!thread.joinable())
        return;
    std::unique_lock lock(state->mutex);
    // run() emits under this same mutex, so it either signalled before this line or finds null; it
    // cannot signal a loader that is gone.
    state->owner = nullptr;
    const bool ended =
        state->ended_signal.wait_for(lock, std::chrono::milliseconds(500), [this] { return state->ended; });
    if (!ended) {
        // Stuck where no stop reaches (a hung file system): it ends on its own, holding its state.
        state->detached = true;
        // Counted before the lock is released, so the thread's own subtraction cannot come first.
        detached_reads.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        thread.detach();
        return;
    }
    lock.unlock();
    thread.join();
}

int GuideLoader::reads_left() {
    return detached_reads.load(std::memory_order_relaxed);
}

void GuideLoader::start() {
    // The lambda copies the pointer, not `this`, which lets the thread outlast the loader.
    thread = std::thread([shared = state] { run(shared); });
}

void GuideLoader::stop() {
    state->control.stop.store(true, std::memory_order_relaxed);
}

double GuideLoader::fraction() const {
    const qint64 total = state->control.total.load(std::memory_order_relaxed);
    const qint64 done = state->control.done.load(std::memory_order_relaxed);
    // With no total yet the file counts as 0. In the third of four files, 50 of 200 done gives (2
    // + 0.25) / 4 = 0.5625.
    const double within =
        total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0.0;
    const auto files = static_cast<double>(state->files.size());
    return state->files.isEmpty() ? 1.0
                                  : (state->file_index.load(std::memory_order_relaxed) + within) / files;
}

GuideLoader::Outcome GuideLoader::take() {
    // The signal goes out shortly before the thread returns; joining covers those last steps. The
    // outcome is moved out, so take it once.
    if (thread.joinable())
        thread.join();
    return std::move(state->outcome);
}

void GuideLoader::run(const std::shared_ptr<State>& state) {
    Outcome& outcome = state->outcome;
    try {
        // The earlier guide is shared and const, so the merging is done on a copy.
        auto guide = state->earlier ? std::make_shared<Guide>(*state->earlier) : std::make_shared<Guide>();
        for (qsizetype index = 0; index < state->files.size(); ++index) {
            state->file_index.store(static_cast<int>(index), std::memory_order_relaxed);
            state->control.done.store(0, std::memory_order_relaxed);
            // A fresh guide per file keeps a half-read file out of the merged one.
            Guide one;
            QFile file(state->files[index]);
            const QString name = state->names.value(index, state->files[index]);
            ReadError error;
            if (!file.open(QIODevice::ReadOnly))
                error = ReadError::failed(
                    QStringLiteral("Cannot read the guide \"%1\": %2").arg(name, file.errorString()));
            else
                error = read_guide(file, name, one, state->skip_before, &outcome.counts, &state->control);
            if (!error.ok()) {
                outcome.stopped = error.kind == ReadError::Kind::Stopped;
                outcome.error = std::move(error);
                break;
            }
            // Catches a stop that came after the reader's last look at the flag.
            if (state->control.stop.load(std::memory_order_relaxed)) {
                outcome.stopped = true;
                outcome.error = ReadError::stopped();
                break;
            }
            guide->merge(std::move(one));
        }
        // After an error or a stop the guide stays null, even if earlier files were merged.
        if (outcome.error.ok()) {
            guide->seal();
            outcome.guide = std::move(guide);
        }
    } catch (const std::bad_alloc&) {
        // An exception leaving the thread's function would end the whole program.
        outcome.error = ReadError::failed(QStringLiteral("There is not enough memory for the guide."));
    }
    {
        // The loader, while there is one, hears of the end; the signal is queued to the window.
        std::lock_guard lock(state->mutex);
        state->ended = true;
        if (state->owner)
            Q_EMIT state->owner->finished();
        if (state->detached)
            detached_reads.fetch_sub(1, std::memory_order_relaxed);
    }
    state->ended_signal.notify_all();
}

} // namespace queldrax
