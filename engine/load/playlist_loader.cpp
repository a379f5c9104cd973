/*
 * Reads the given files one after another on a thread of its own, prepares each row as a record
 * and hands the records in batches to a private pool that computes their facts. start() launches
 * run(), which alone writes the outcome until it ends; meanwhile other threads look only at the
 * atomics. A stop is a flag that the reading notices at its next check, and the outcome then
 * carries no records. A file that fails is noted with its error and the next one is read.
 */
#include "load/playlist_loader.h"

#include "channel_facts.h"
#include "export_rules.h"
#include "heap_hints.h"
#include "io/load_normalization.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <new>

namespace queldrax {

namespace {

// Records a facts task takes at once: big enough to cost nothing to hand over, small enough
// that the last one ends soon after the reading.
constexpr std::size_t FACTS_BATCH = 8192;

QString memory_error(const QString& path) {
    return QStringLiteral("Cannot read \"%1\": there is not enough memory for its rows.").arg(path);
}

} // namespace

PlaylistLoader::PlaylistLoader(QStringList paths, Source kind, QObject* parent, bool facts)
    : QObject(parent), files(std::move(paths)), source(kind), grid_facts(facts) {}

// A std::thread that is still joinable when destroyed ends the program, so the thread is asked to
// stop and then joined before the members it uses go.
PlaylistLoader::~PlaylistLoader() {
    stop();
    wait();
}

void PlaylistLoader::start() {
    // Before the reading thread and the facts threads make their heaps.
    prepare_heap_growth();
    thread = std::thread([this] { run(); });
}

void PlaylistLoader::stop() {
    // The flag guards no other data, so relaxed order is enough; the thread's results become
    // visible through the join or the queued signal.
    control.stop.store(true, std::memory_order_relaxed);
}

void PlaylistLoader::wait() {
    if (thread.joinable())
        thread.join();
}

double PlaylistLoader::file_fraction() const {
    // The two counters are loaded separately and may not belong together for a moment, hence the
    // clamp. 50 of 200 gives 0.25; a total of 0 gives 0.
    const qint64 total = control.total.load(std::memory_order_relaxed);
    const qint64 done = control.done.load(std::memory_order_relaxed);
    return total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0.0;
}

ReadError PlaylistLoader::read_session(const QString& path, const std::function<void(Json)>& take,
                                       OptionalHeader& header, int& empty) {
    // Here bytes that are not UTF-8 are an error, not dropped.
    JsonDocument document = read_json_document(path, Utf8Errors::Refuse, &control);
    if (!document.ok())
        return document.error;
    UnpackedSession unpacked = unpack_session_payload(std::move(document.value));
    document.value = Json();
    if (!unpacked.ok())
        return ReadError::failed(unpacked.error);
    outcome.source_path = unpacked.source_path;
    header = std::move(unpacked.header);
    for (Json& row : unpacked.rows) {
        // The document is fully parsed by now, so the stop has to be looked for here, row by row.
        if (control.stop.load(std::memory_order_relaxed))
            return ReadError::stopped();
        if (is_empty_session_row(row)) {
            ++empty;
            continue;
        }
        take(std::move(row));
        row = Json(); // what the record took leaves nothing behind
    }
    return {};
}

void PlaylistLoader::run() {
    // With a pool of its own, waitForDone() waits for the facts tasks alone. Eight cores give
    // seven facts threads; one core still gives one.
    QThreadPool facts_pool;
    // The reading keeps one core; the facts take the others (one at least).
    facts_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    for (qsizetype index = 0; index < files.size(); ++index) {
        control.total.store(0, std::memory_order_relaxed);
        control.done.store(0, std::memory_order_relaxed);
        file_index.store(static_cast<int>(index), std::memory_order_relaxed);
        if (control.stop.load(std::memory_order_relaxed)) {
            outcome.stopped = true;
            break;
        }
        Q_EMIT file_started(static_cast<int>(index));
        FileOutcome file{files[index], {}, 0, 0};
        ChannelPreparer preparer(true);
        OptionalHeader header;
        std::size_t handed = 0;
        // Passes on the records from `handed` to the end as plain pointers. They stay valid while
        // the preparer's list grows, because the list holds smart pointers and the records
        // themselves do not move.
        const auto hand_over = [&] {
            const ChannelList& records = preparer.records();
            std::vector<Channel*> batch;
            batch.reserve(records.size() - handed);
            for (; handed < records.size(); ++handed)
                batch.push_back(records[handed].get());
            facts_pool.start([batch = std::move(batch)] {
                for (Channel* record : batch) {
                    channel_facts(*record);
                    advise_heap_growth();
                }
            });
        };
        const auto take = [&](Json value) {
            const std::size_t before = preparer.records().size();
            preparer.add(std::move(value));
            if (preparer.records().size() == before)
                return; // not a row
            // The default mark the grid gives every row, set while the record is at hand.
            Channel& record = *preparer.records().back();
            // Done before hand_over(), after which a facts task may already be working on the
            // record.
            if (!record.has_check_key())
                record.set_checked(false);
            // Without grid facts `handed` keeps up with the list, so nothing is ever left to hand
            // over. With them, 20000 records go as 8192, 8192 and, after the reading, the last
            // 3616.
            if (!grid_facts)
                handed = preparer.records().size();
            else if (preparer.records().size() - handed >= FACTS_BATCH)
                hand_over();
        };
        try {
            if (source == Source::Session)
                file.error = read_session(files[index], take, header, file.empty);
            else
                file.error = read_channels_from_path(files[index], take, &control, &header);
            if (file.error.ok() && handed < preparer.records().size())
                hand_over();
        } catch (const std::bad_alloc&) {
            file.error = ReadError::failed(memory_error(files[index]));
        }
        if (!file.error.ok()) {
            // The facts tasks point into these records: they end before the records go.
            facts_pool.waitForDone();
            preparer.take();
            // A stopped file gets no entry in the outcome and no file_ended.
            if (file.error.kind == ReadError::Kind::Stopped) {
                outcome.stopped = true;
                break;
            }
            outcome.files.push_back(std::move(file));
            Q_EMIT file_ended(static_cast<int>(index));
            continue;
        }
        // Facts tasks may still be running on these records. Only the smart pointers move from
        // list to list, so the tasks' pointers hold.
        NormalizedChannels prepared = preparer.take();
        file.skipped = prepared.skipped;
        file.flagged = prepared.flagged;
        merge_header(outcome.header, header);
        outcome.files.push_back(std::move(file));
        if (outcome.records.empty())
            outcome.records = std::move(prepared.records);
        else
            outcome.records.insert(outcome.records.end(), std::make_move_iterator(prepared.records.begin()),
                                   std::make_move_iterator(prepared.records.end()));
        Q_EMIT file_ended(static_cast<int>(index));
    }
    // Has to come before the records are freed or announced: the tasks write into them. The swap
    // then gives back the list's storage too, which clear() would keep.
    facts_pool.waitForDone();
    if (outcome.stopped)
        ChannelList().swap(outcome.records);
    file_index.store(static_cast<int>(files.size()), std::memory_order_relaxed);
    Q_EMIT finished();
}

} // namespace queldrax
