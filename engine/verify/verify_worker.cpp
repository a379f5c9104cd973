/*
 * Checks the links of a channel list and turns the outcome into records and display text. The
 * constructor copies what each request needs into items; run hands these to a ProbeEngine on the
 * calling thread and reports through signals: each verdict as it comes, then links that serve the
 * same media, then the full results. The run itself does not write to the records: write_verdict
 * and write_same_picture do that, in this order, since the second adds to what the first stored.
 * The remaining functions word rates, remaining times and transfers.
 */
#include "verify/verify_worker.h"

#include "settings_table.h"
#include "stream_check.h"
#include "url_split.h"
#include "verify/probe_engine.h"

#include <QElapsedTimer>
#include <QUrl>

#include <map>

#include <algorithm>
#include <cmath>
#include <exception>

namespace queldrax {

namespace {

// The fields not set keep their defaults: the engine reads the address from `link`, and tries
// HEAD, then GET.
ProbeTarget target_of(const VerifyWorker::Item& item) {
    ProbeTarget target;
    target.link = item.url;
    target.user_agent = item.user_agent;
    target.referrer = item.referrer;
    target.headers = item.headers;
    return target;
}

} // namespace

// Stores one result in its channel. A result without stream info removes what an earlier check
// stored, so old facts do not stand beside a new status.
void write_verdict(const VerifyResult& result, Channel& record) {
    record.set_text("status", std::string(status_text(result.verdict)));
    if (!result.detail.isEmpty())
        record.set_text(VERIFY_DETAIL_KEY, to_std(result.detail));
    if (result.stream_info.is_object()) {
        // A copy, because the mark set below depends on this record's name and group and does not
        // belong in the shared result.
        Json info = result.stream_info;
        // A name that promises more lines than the picture has.
        if (const Json* video = json_find(info, "video"); video && video->is_object()) {
            const int width = video->value("width", 0);
            const int height = video->value("height", 0);
            // Two scratch strings, because both views are in use in the same call and must not
            // share storage.
            std::string name_scratch;
            std::string group_scratch;
            const int lines = promised_lines(record.text_view("name", name_scratch),
                                             record.text_view("group", group_scratch));
            // An unknown height reads as 0 and leaves the name unjudged.
            if (height > 0 && !meets_promise(width, height, lines))
                info["below_name"] = true;
        }
        record.set(STREAM_INFO_KEY, std::move(info));
    } else
        record.remove(STREAM_INFO_KEY);
}

// Groups results by host and media hash, and returns copies marked with the size of their group.
// The copies come group by group, not in the order of the input.
VerifyResults same_picture_results(const VerifyResults& results) {
    std::map<std::pair<QString, QByteArray>, std::vector<std::size_t>> groups;
    // Results without a hash are skipped, or they would all count as serving the same thing; the
    // info must be an object to take the mark. The host is read from the link without its header
    // suffix, in lower case.
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i].media_hash.isEmpty() && results[i].stream_info.is_object())
            groups
                [{QUrl(to_qstring(trim_text(link_without_headers(to_std(results[i].link))))).host().toLower(),
                  results[i].media_hash}]
                    .push_back(i);
    VerifyResults same;
    for (const auto& [key, members] : groups) {
        // Five links with the same media yield nothing; six yield six results, each with same_as
        // 6.
        if (members.size() <= 5)
            continue;
        for (const std::size_t i : members) {
            VerifyResult result = results[i];
            result.stream_info["same_as"] = static_cast<std::int64_t>(members.size());
            same.push_back(std::move(result));
        }
    }
    return same;
}

// Adds only same_as to the info the record already holds, so a below_name set by write_verdict
// survives. A record without stream info is left alone.
void write_same_picture(const VerifyResult& result, Channel& record) {
    const Json* info = record.find(STREAM_INFO_KEY);
    if (!info || !info->is_object() || !result.stream_info.is_object())
        return;
    Json facts = *info;
    facts["same_as"] = result.stream_info.value("same_as", Json());
    record.set(STREAM_INFO_KEY, std::move(facts));
}

// 50 of 200 links in 10000 ms give 5.0 links/s, and the other 150 "about 30 s left".
RunPace run_pace(std::size_t done, std::size_t total, qint64 elapsed_ms) {
    // Ten links give a rate worth showing.
    if (done < 10 || elapsed_ms <= 0)
        return {};
    const double per_second = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
    RunPace pace;
    pace.rate = per_second < 10.0 ? QStringLiteral("%1 links/s").arg(per_second, 0, 'f', 1)
                                  : QStringLiteral("%1 links/s").arg(std::llround(per_second));
    // Nothing is left to estimate, and the unsigned subtraction below would wrap if `done` were
    // above `total`.
    if (done >= total)
        return pace;
    pace.left = time_left_text(static_cast<double>(total - done) / per_second);
    return pace;
}

// Seconds are rounded up, so 0.2 reads as 1 s and not 0; from a minute on the nearest minute is
// shown: 90 s gives (90 + 30) / 60 = 2 min.
QString time_left_text(double seconds_left) {
    const auto seconds = static_cast<long long>(std::ceil(seconds_left));
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("about %1 min left").arg((seconds + 30) / 60);
    return QStringLiteral("about %1 h %2 min left").arg(seconds / 3600).arg((seconds % 3600 + 30) / 60);
}

// An estimate made before a run: 5 s per link at stream depth, else 1 s, plus the pause, shared
// among the connections. 1000 links at stream depth with a 500 ms pause and 4 connections give
// 1000 * 5.5 / 4 = 1375 s, "about 23 min at 4 connections".
QString check_time_text(std::size_t links, int connections, int pause_ms, VerifyDepth depth) {
    // At least 1, since it divides the time below.
    const int at_once = std::max(1, connections);
    const double per_link = (depth == VerifyDepth::Stream ? 5.0 : 1.0) + std::max(0, pause_ms) / 1000.0;
    const auto seconds = static_cast<long long>(std::ceil(static_cast<double>(links) * per_link / at_once));
    // Minutes are rounded before they are split into hours, so "60 min" cannot follow an hour:
    // 7190 s becomes 120 min and reads "about 2 h". From ten hours on, only whole hours are shown.
    QString time;
    if (seconds < 60)
        time = QStringLiteral("about %1 s").arg(std::max(1LL, seconds));
    else if (seconds < 3600)
        time = QStringLiteral("about %1 min").arg((seconds + 30) / 60);
    else if (const long long minutes = (seconds + 30) / 60; seconds < 10 * 3600 && minutes % 60 > 0)
        time = QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    else
        time = QStringLiteral("about %1 h").arg((seconds + 1800) / 3600);
    return at_once == 1 ? time + QStringLiteral(" at 1 connection")
                        : time + QStringLiteral(" at %1 connections").arg(at_once);
}

// An unknown total gives 0, and more bytes than announced stay at 100.
int transfer_percent(qint64 received, qint64 total) {
    return total > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / total)) : 0;
}

// 12 MB of 50 after 6 s reads "12.0 MB | 2.0 MB/s | about 19 s left". During the first second the
// pace is empty and only the amount is shown.
QString transfer_text(qint64 received, qint64 total, qint64 elapsed_ms) {
    QString text = QStringLiteral("%1 MB").arg(static_cast<double>(received) / (1024.0 * 1024.0), 0, 'f', 1);
    const RunPace pace = transfer_pace(received, total, elapsed_ms);
    for (const QString& part : {pace.rate, pace.left})
        if (!part.isEmpty())
            text += QStringLiteral(" | ") + part;
    return text;
}

RunPace transfer_pace(qint64 received, qint64 total, qint64 elapsed_ms) {
    // A second of data gives a rate worth showing.
    if (elapsed_ms < 1000 || received <= 0)
        return {};
    const double per_second = static_cast<double>(received) * 1000.0 / static_cast<double>(elapsed_ms);
    RunPace pace;
    pace.rate = QStringLiteral("%1 MB/s").arg(per_second / (1024.0 * 1024.0), 0, 'f', 1);
    // With an unknown total, given as 0, or once all has arrived, only the rate is returned.
    if (total > received)
        pace.left = time_left_text(static_cast<double>(total - received) / per_second);
    return pace;
}

VerifyConcurrency verify_concurrency_from(const QSettings& settings) {
    return {settings::verify_parallel.read(settings), settings::verify_per_host.read(settings)};
}

// Reads each record's texts once, so run needs only the items and passes the record pointers on.
// `rows` may be shorter than `channels`; an item without a row gets -1.
VerifyWorker::VerifyWorker(const ChannelList& channels, QString label, VerifyWorkerSignals* signal_target,
                           ProbeOptions probe_options, VerifyConcurrency links_at_once,
                           std::shared_ptr<const std::atomic_bool> cancel_flag, const std::vector<int>& rows)
    : scope_label(std::move(label)), signal_object(signal_target), options(std::move(probe_options)),
      concurrency(links_at_once), cancel(std::move(cancel_flag)) {
    items.reserve(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelPtr& record = channels[i];
        std::string scratch;
        const std::string_view link = trim_text(record->text_view("url", scratch));
        // Needs the link with its header suffix still on, as the headers are read from there.
        EntryHttpOptions http = entry_http_options(record->find(M3U_DIRECTIVES_KEY), link);
        // The request goes to the link without its header suffix.
        items.push_back({record, to_qstring(trim_text(link_without_headers(link))),
                         to_qstring(record->text("name")), std::move(http.user_agent),
                         std::move(http.referrer), std::move(http.headers), i < rows.size() ? rows[i] : -1,
                         to_qstring(link)});
    }
}

// Checks a single link through an engine of its own and keeps only the status; the worker's cancel
// flag is not passed on.
Status VerifyWorker::_probe_status(const Item& channel) {
    return ProbeEngine::probe_one(options, target_of(channel)).status;
}

// Blocks until the engine is done. Verdicts may arrive in any order, so they are kept by item
// index.
void VerifyWorker::run() {
    try {
        const std::size_t total = items.size();
        std::vector<ProbeTarget> targets;
        targets.reserve(total);
        for (const Item& item : items)
            targets.push_back(target_of(item));
        // An empty entry marks a link left without a verdict by a stop, which is not the same as a
        // dead one.
        std::vector<std::optional<ProbeVerdict>> verdicts(total);
        std::vector<int> elapsed_ms(total, -1);
        const auto name_of = [this](std::size_t index) {
            const QString& name = items[index].name;
            return name.isEmpty() ? QStringLiteral("Row %1").arg(index + 1) : name;
        };
        std::size_t done = 0;
        QElapsedTimer clock;
        clock.start();
        // -1 means not started; a verdict that comes without a start reports -1 as its elapsed
        // time.
        std::vector<qint64> started(total, -1);
        const auto elapsed_of = [&](std::size_t index) {
            return started[index] < 0 ? -1 : static_cast<int>(clock.elapsed() - started[index]);
        };
        {
            // The network objects live on this thread, for this run only.
            ProbeEngine engine(options, concurrency.parallel, concurrency.per_host);
            engine.set_waiting([this](const QString& why) { Q_EMIT signal_object->waiting(why); });
            // The callbacks hold references to the locals above, which works because this call
            // returns only after the last of them has run.
            engine.run(
                targets,
                [&](std::size_t index) {
                    started[index] = clock.elapsed();
                    Q_EMIT signal_object->log(
                        QStringLiteral("Checking %1/%2: %3").arg(index + 1).arg(total).arg(name_of(index)));
                },
                [&](std::size_t index, ProbeVerdict verdict) {
                    const QString name = name_of(index);
                    Q_EMIT signal_object->log(
                        QStringLiteral("%1: %2 \u2014 %3")
                            .arg(to_qstring(status_text(verdict.status)), name, verdict.detail));
                    const int elapsed = elapsed_of(index);
                    elapsed_ms[index] = elapsed;
                    // The signal takes its values from `verdict` before the move below empties it.
                    Q_EMIT signal_object->verdict({items[index].record, verdict.status, verdict.detail,
                                                   verdict.stream_info, items[index].row, elapsed,
                                                   items[index].whole_link, verdict.media_hash});
                    verdicts[index] = std::move(verdict);
                    ++done;
                    // Cut to a whole number: 3 of 8 links give 37. `total` cannot be 0 here, as
                    // one link has just finished.
                    const int percent =
                        static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
                    Q_EMIT signal_object->progress(percent, name);
                },
                cancel.get());
        }
        // Only the shutdown flag drops the closing signals; after a cancel the verdicts reached so
        // far are still delivered.
        if (!options.stop || !options.stop->load()) { // shutting down: nobody waits for the rest
            if (done < total)
                Q_EMIT signal_object->log(
                    QStringLiteral("Verification stopped: %1 of %2 links were left unprobed.")
                        .arg(total - done)
                        .arg(total));
            auto results = std::make_shared<VerifyResults>();
            results->reserve(done);
            // Puts the results back into the order of the items, leaving out links without a
            // verdict.
            for (std::size_t index = 0; index < total; ++index)
                if (verdicts[index])
                    results->push_back({items[index].record, verdicts[index]->status, verdicts[index]->detail,
                                        std::move(verdicts[index]->stream_info), items[index].row,
                                        elapsed_ms[index], items[index].whole_link,
                                        std::move(verdicts[index]->media_hash)});
            // Sent before finished, and built from copies, so the full results keep their info
            // without the same_as mark.
            if (VerifyResults same = same_picture_results(*results); !same.empty())
                Q_EMIT signal_object->same_pictures(std::make_shared<VerifyResults>(std::move(same)));
            Q_EMIT signal_object->finished(results, scope_label);
        }
    } catch (const std::exception& failure) {
        // An exception ends the run with this signal instead of leaving the worker; results not
        // yet sent are dropped.
        Q_EMIT signal_object->error(
            QString::fromUtf8(failure.what()),
            QStringLiteral("std::exception in VerifyWorker::run: %1").arg(QString::fromUtf8(failure.what())));
    }
    // Released on its own thread once the signals queued before this have been handled.
    signal_object->deleteLater();
}

} // namespace queldrax
