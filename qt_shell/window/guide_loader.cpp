/*
 * Reads guide files one after another on a worker thread and merges each into a private guide,
 * which the window gets back through take(). The worker fills `outcome` without a lock, so the
 * window may touch it only after `finished`, and take() joins the thread before it moves the
 * result out. Progress and the stop request cross the threads as relaxed atomics, since no other
 * data depends on their order.
 */
#include "window/guide_loader.h"

#include <QFile>

#include <algorithm>
#include <new>

namespace queldrax {

GuideLoader::GuideLoader(QStringList paths, QStringList shown, std::shared_ptr<const Guide> held, qint64 bound,
                         QObject* parent)
    : QObject(parent), files(std::move(paths)), names(std::move(shown)), earlier(std::move(held)), skip_before(bound) {}

// Joins before the members go, because run() uses them; destroying a std::thread that is still
// joinable would also end the program.
GuideLoader::~GuideLoader() {
    stop();
    if (thread.joinable())
        thread.join();
}

void GuideLoader::start() {
    thread = std::thread([this] { run(); });
}

void GuideLoader::stop() {
    control.stop.store(true, std::memory_order_relaxed);
}

double GuideLoader::fraction() const {
    const qint64 total = control.total.load(std::memory_order_relaxed);
    const qint64 done = control.done.load(std::memory_order_relaxed);
    // With file_index 1 of 4 files and 50 of 200 done, `within` is 0.25 and the result (1 + 0.25)
    // / 4 = 0.3125.
    const double within = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0.0;
    return files.isEmpty() ? 1.0 : (file_index.load(std::memory_order_relaxed) + within) / static_cast<double>(files.size());
}

GuideLoader::Outcome GuideLoader::take() {
    if (thread.joinable())
        thread.join();
    return std::move(outcome);
}

void GuideLoader::run() {
    try {
        // Merging into a copy leaves the shared earlier guide unchanged for its other holders.
        auto guide = earlier ? std::make_shared<Guide>(*earlier) : std::make_shared<Guide>();
        for (qsizetype index = 0; index < files.size(); ++index) {
            file_index.store(static_cast<int>(index), std::memory_order_relaxed);
            control.done.store(0, std::memory_order_relaxed);
            Guide one;
            QFile file(files[index]);
            const QString name = names.value(index, files[index]);
            ReadError error;
            if (!file.open(QIODevice::ReadOnly))
                error = ReadError::failed(
                    QStringLiteral("Cannot read the guide \"%1\": %2").arg(name, file.errorString()));
            else
                error = read_guide(file, name, one, skip_before, &outcome.counts, &control);
            if (!error.ok()) {
                // The kind is read before the error is moved from. After the break `outcome.guide`
                // stays null, so a failed or stopped read delivers no partial guide.
                outcome.stopped = error.kind == ReadError::Kind::Stopped;
                outcome.error = std::move(error);
                break;
            }
            guide->merge(std::move(one));
        }
        if (outcome.error.ok()) {
            guide->seal();
            outcome.guide = std::move(guide);
        }
    } catch (const std::bad_alloc&) {
        // An exception that left the thread's function would terminate the program.
        outcome.error = ReadError::failed(QStringLiteral("There is not enough memory for the guide."));
    }
    Q_EMIT finished();
}

} // namespace queldrax
