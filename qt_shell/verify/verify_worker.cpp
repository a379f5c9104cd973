/*
 * Asks a LinkProbe for a verdict on each copied link and pairs it with the record's handle. Each
 * link gives a log signal before its probe and a progress signal after it; the run then ends with
 * finished, with error, or with neither when the stop flag is set. The signal object is released
 * last, so nobody may use it after that.
 */
#include "verify_worker.h"

#include <exception>

namespace queldrax {

VerifyWorker::VerifyWorker(const ChannelList& channels, QString label, VerifyWorkerSignals* signal_target,
                           ProbeOptions probe_options)
    : scope_label(std::move(label)), signal_object(signal_target), options(std::move(probe_options)) {
    items.reserve(channels.size());
    for (const ChannelPtr& record : channels)
        items.push_back({record, to_qstring(record->text("url")), to_qstring(record->text("name"))});
}

QString VerifyWorker::_probe_status(const Item& channel) {
    return probe->probe_status(channel.url);
}

void VerifyWorker::run() {
    try {
        // The network manager must live on the thread that uses it.
        probe = std::make_unique<LinkProbe>(options);
        auto results = std::make_shared<VerifyResults>();
        results->reserve(items.size());
        const std::size_t total = items.size();
        // Counts from 1 to match what the user reads: an unnamed first item is logged as "Row 1".
        for (std::size_t index = 1; index <= total; ++index) {
            if (options.stop && options.stop->load())
                break; // shutting down: nobody waits for the rest
            const Item& item = items[index - 1];
            const QString name = item.name.isEmpty() ? QStringLiteral("Row %1").arg(index) : item.name;
            Q_EMIT signal_object->log(QStringLiteral("Checking %1/%2: %3").arg(index).arg(total).arg(name));
            results->push_back({item.record, _probe_status(item)});
            // Cut, not rounded: 1 of 3 gives 33, 2 of 3 gives 66, the last gives 100.
            const int percent =
                static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
            Q_EMIT signal_object->progress(percent, name);
        }
        probe.reset();
        if (!options.stop || !options.stop->load())
            Q_EMIT signal_object->finished(results, scope_label);
    } catch (const std::exception& failure) {
        // The verdicts gathered so far are dropped: the receiver gets error instead of finished.
        probe.reset();
        Q_EMIT signal_object->error(
            QString::fromUtf8(failure.what()),
            QStringLiteral("std::exception in VerifyWorker::run: %1").arg(QString::fromUtf8(failure.what())));
    }
    // Released on its own thread once the signals queued before this have been handled.
    signal_object->deleteLater();
}

} // namespace queldrax
