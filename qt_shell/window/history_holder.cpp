#include "window/history_holder.h"

#include "channel_facts.h"
#include "grid/channel_table_model.h"
#include "settings_table.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace queldrax {

namespace {

// Copies made per turn of the event loop for a refresh: a few milliseconds' work.
constexpr std::size_t SNAPSHOT_SLICE = 50'000;

} // namespace

struct HistoryHolder::Mailbox {
    std::mutex mutex;
    std::shared_ptr<const Summaries> summaries; // a refresh's answer
    std::optional<std::optional<bool>> run_end; // a run's end: whether it counts, or unknown
    std::uint64_t serial = 0;                   // of the refresh asked last
};

HistoryHolder::HistoryHolder(QSettings& store, QObject* parent)
    : QObject(parent), settings(store), mailbox(std::make_shared<Mailbox>()) {
    clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    record_on = settings::history_record.read(settings);
    chosen = settings::history_file.read(settings);
    days = settings::history_keep_days.read(settings);
    flush_timer = new QTimer(this);
    flush_timer->setSingleShot(true);
    flush_timer->setInterval(500);
    connect(flush_timer, &QTimer::timeout, this, &HistoryHolder::flush);
    poll_timer = new QTimer(this);
    poll_timer->setInterval(50);
    connect(poll_timer, &QTimer::timeout, this, &HistoryHolder::poll);
    snapshot_timer = new QTimer(this);
    snapshot_timer->setInterval(0);
    connect(snapshot_timer, &QTimer::timeout, this, &HistoryHolder::snapshot_step);
}

HistoryHolder::~HistoryHolder() {
    close(1000);
}

void HistoryHolder::set_recording(bool on) {
    record_on = on;
    settings::history_record.write(settings, on);
}

QString HistoryHolder::file_path() const {
    return chosen.isEmpty() ? default_history_path() : chosen;
}

void HistoryHolder::set_file(const QString& path) {
    if (path.trimmed() == chosen)
        return;
    chosen = path.trimmed();
    settings::history_file.write(settings, chosen);
    // The next use opens the new file; a run in progress keeps the one it began in.
}

void HistoryHolder::set_keep_days(int keep) {
    days = std::clamp(keep, 0, 3650);
    settings::history_keep_days.write(settings, days);
}

HistoryRecorder* HistoryHolder::recorder(bool for_writing) {
    const QString path = file_path();
    // While recording, the file is opened for writing even to be read: a verification needs it
    // so, and the one recorder then serves both.
    const bool writes = for_writing || (record_on && QFileInfo::exists(path));
    const bool fits = open_recorder && open_recorder->path() == path && (recorder_writes || !writes);
    if (fits || (open_recorder && run_open()))
        return open_recorder; // a run keeps the file it began in
    if (open_recorder) {
        // A read under way ends first; one that cannot end in a second is left to the exit.
        if (open_recorder->finish(1000))
            delete open_recorder;
        open_recorder = nullptr;
        reading = false;
    }
    // Reading alone never makes a file.
    if (!writes && !QFileInfo::exists(path))
        return nullptr;
    open_recorder =
        new HistoryRecorder(path, writes ? HistoryStore::Access::ReadWrite : HistoryStore::Access::ReadOnly);
    recorder_writes = writes;
    return open_recorder;
}

void HistoryHolder::tell_problem() {
    if (!open_recorder)
        return;
    if (const std::optional<HistoryProblem> problem = open_recorder->take_problem())
        Q_EMIT unavailable(problem->message());
}

// ---- A run ------------------------------------------------------------------------------------

void HistoryHolder::begin_run(qint64 links, VerifyDepth depth, const QString& source) {
    depth_of_run.reset();
    batch.clear();
    if (!record_on)
        return;
    HistoryRecorder* history = recorder(true);
    if (!history)
        return;
    depth_of_run = depth;
    history->begin_run(clock(), depth, source, links);
    poll_timer->start();
}

void HistoryHolder::add(const VerifyResult& result) {
    if (!depth_of_run)
        return;
    batch.push_back(history_check(result, *depth_of_run, clock()));
    if (batch.size() >= 1000)
        flush();
    else if (!flush_timer->isActive())
        flush_timer->start();
}

void HistoryHolder::flush() {
    flush_timer->stop();
    if (batch.empty() || !open_recorder)
        return;
    open_recorder->add_checks(std::move(batch));
    batch.clear();
}

void HistoryHolder::end_run(const ChannelList& workset) {
    if (depth_of_run) {
        flush();
        depth_of_run.reset();
        open_recorder->end_run_then(clock(), [box = mailbox](std::optional<bool> counts) {
            std::lock_guard lock(box->mutex);
            box->run_end = counts;
        });
    }
    refresh(workset); // after the run's end: the jobs go in order
}

// ---- Summaries --------------------------------------------------------------------------------

void HistoryHolder::refresh(const ChannelList& workset) {
    if (reading) {
        // One read at a time; the newest workset is read next.
        refresh_again = true;
        next_workset = workset;
        return;
    }
    if (!recorder(false)) {
        if (summaries) {
            summaries.reset();
            flaky.reset();
            Q_EMIT summaries_changed();
        }
        return;
    }
    reading = true;
    snapshot_of = workset;
    snapshot_copies.clear();
    snapshot_copies.reserve(workset.size());
    snapshot_timer->start();
    snapshot_step();
}

void HistoryHolder::follow(const ChannelTableModel& model) {
    follow_timer = new QTimer(this);
    follow_timer->setSingleShot(true);
    follow_timer->setInterval(300);
    connect(follow_timer, &QTimer::timeout, this, [this, &model] { refresh(model.channels()); });
    connect(&model, &ChannelTableModel::workset_changed, this, [this](const WorksetChange& change) {
        if (change.scope == WorksetChange::Scope::Replaced || change.touches(WorksetChange::Texts))
            follow_timer->start();
    });
}

void HistoryHolder::snapshot_step() {
    const std::size_t end = std::min(snapshot_of.size(), snapshot_copies.size() + SNAPSHOT_SLICE);
    for (std::size_t i = snapshot_copies.size(); i < end; ++i)
        snapshot_copies.push_back(snapshot_of[i]->share());
    if (snapshot_copies.size() < snapshot_of.size())
        return;
    snapshot_timer->stop();
    if (!open_recorder) {
        reading = false;
        return;
    }
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mailbox->mutex);
        serial = ++mailbox->serial;
    }
    // The data is read through the copies alone.
    open_recorder->post(
        [box = mailbox, serial, copies = std::move(snapshot_copies), now = clock()](HistoryStore& store) {
            auto found = std::make_shared<Summaries>();
            const std::vector<LinkSummary> read = summaries_of_records(store, copies, now);
            found->reserve(read.size() / 4 + 16);
            for (std::size_t i = 0; i < read.size(); ++i)
                if (read[i].known())
                    found->emplace(copies[i]->data_identity(), read[i]);
            std::lock_guard lock(box->mutex);
            if (serial == box->serial)
                box->summaries = std::move(found);
        });
    snapshot_of.clear();
    snapshot_copies.clear();
    poll_timer->start();
}

void HistoryHolder::poll() {
    std::shared_ptr<const Summaries> answer;
    std::optional<std::optional<bool>> run_end;
    {
        std::lock_guard lock(mailbox->mutex);
        answer = std::move(mailbox->summaries);
        mailbox->summaries.reset();
        run_end = mailbox->run_end;
        mailbox->run_end.reset();
    }
    tell_problem();
    if (run_end && run_end->has_value())
        Q_EMIT run_ended(**run_end);
    if (!answer)
        return;
    summaries = std::move(answer);
    flaky = std::make_shared<const ViewCondition>(
        ViewCondition{"Flaky", [known = summaries](const Channel& record) {
                          const auto it = known->find(record.data_identity());
                          return it != known->end() && it->second.flaky();
                      }});
    reading = false;
    if (!run_open() && !refresh_again)
        poll_timer->stop();
    Q_EMIT summaries_changed();
    if (refresh_again) {
        refresh_again = false;
        refresh(std::exchange(next_workset, {}));
    }
}

const LinkSummary* HistoryHolder::summary_of(const Channel& record) const {
    if (!summaries)
        return nullptr;
    const auto it = summaries->find(record.data_identity());
    return it == summaries->end() ? nullptr : &it->second;
}

RecentWork HistoryHolder::worked_lately() const {
    if (days <= 0 || !has_summaries())
        return {};
    return [known = summaries, keep = days, now = clock()](const Channel& record) {
        const auto it = known->find(record.data_identity());
        return it != known->end() && it->second.worked_within(keep, now);
    };
}

bool HistoryHolder::read(const std::function<void(HistoryStore&)>& job) {
    HistoryRecorder* history = recorder(false);
    if (!history)
        return false;
    history->call(job);
    tell_problem();
    return true;
}

void HistoryHolder::close(int bound_ms) {
    if (follow_timer)
        follow_timer->stop();
    snapshot_timer->stop();
    poll_timer->stop();
    if (!open_recorder)
        return;
    QElapsedTimer spent;
    spent.start();
    bool in_time = true;
    if (depth_of_run) {
        flush();
        depth_of_run.reset();
        in_time = open_recorder->end_run(clock(), bound_ms).in_time;
    }
    const int left = std::max(0, bound_ms - static_cast<int>(spent.elapsed()));
    if (in_time && open_recorder->finish(left)) {
        delete open_recorder;
    } else {
        // Its open transaction dies with the process, and SQLite rolls it back.
        std::fprintf(
            stderr, "%s\n",
            qPrintable(QStringLiteral("History: the last checks could not be recorded in time; they are "
                                      "rolled back (%1).")
                           .arg(open_recorder->path())));
    }
    open_recorder = nullptr;
}

} // namespace queldrax
