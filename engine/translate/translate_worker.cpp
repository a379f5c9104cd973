/*
 * Runs on a pool thread over a snapshot of rows: the constructor copies the texts, run()
 * translates them one after another and reports through a signals object it does not own but does
 * dispose of. Rows with the same trimmed text share one request through a cache that lives for the
 * run. A run ends in a finished signal with the results, in an error signal, or, when the stop
 * flag is set, in neither.
 */
#include "translate/translate_worker.h"

#include <QHash>

#include <exception>

namespace queldrax {

TranslateWorker::TranslateWorker(const ChannelList& rows, QString field, QString scope, QString target,
                                 TranslateWorkerSignals* signal_target,
                                 TranslationOptions translation_options)
    : field_name(std::move(field)), scope_label(std::move(scope)), target_lang(std::move(target)),
      signal_object(signal_target), options(std::move(translation_options)) {
    // The key is read from the member, because the parameter field has already been moved from.
    const std::string key = to_std(field_name);
    items.reserve(rows.size());
    for (const ChannelPtr& record : rows)
        items.push_back({record, to_qstring(record->text(key)), to_qstring(record->text("name"))});
}

// Results hold one entry per row visited, in row order. An exception drops the results gathered so
// far and sends error instead of finished.
void TranslateWorker::run() {
    try {
        // One client for the run, made on this thread, which its network manager must live on.
        LinkProbe client(options.http);
        auto results = std::make_shared<TranslateResults>();
        results->reserve(items.size());
        // Exact texts as keys: case and inner blanks count. Nothing outlives the run.
        QHash<QString, QString> cache;
        const std::size_t total = items.size();
        // Counts from 1 so that the log and the percentage can use index directly; the item is at
        // index - 1.
        for (std::size_t index = 1; index <= total; ++index) {
            if (options.http.stop && options.http.stop->load())
                break; // shutting down: nobody waits for the rest
            const Item& item = items[index - 1];
            const QString source = item.field_text.trimmed();
            // A blank row sends no request, yet still gets an entry with empty texts and still
            // moves the progress on.
            if (source.isEmpty()) {
                results->push_back({item.record, field_name, QString(), QString()});
            } else {
                auto cached = cache.constFind(source);
                // A text whose translation failed comes back as itself and is cached that way, so
                // later rows with it do not ask again in this run.
                if (cached == cache.constEnd())
                    cached = cache.insert(source, translate_text_value(source, target_lang, options, client));
                const QString label = item.name.isEmpty() ? source : item.name;
                Q_EMIT signal_object->log(
                    QStringLiteral("Translating %1 %2/%3: %4")
                        .arg(field_name, QString::number(index), QString::number(total), label));
                results->push_back({item.record, field_name, source, *cached});
            }
            // The fraction is cut off, not rounded: row 1 of 3 gives 33, row 2 gives 66 and the
            // last row gives 100.
            const int percent =
                static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
            Q_EMIT signal_object->progress(percent, item.name.isEmpty() ? QStringLiteral("Row %1").arg(index)
                                                                        : item.name);
        }
        // Checked again after the loop, since a break leaves only part of the rows done; finished
        // must not carry such a part.
        if (!options.http.stop || !options.http.stop->load())
            Q_EMIT signal_object->finished(results, field_name, scope_label, target_lang);
    } catch (const std::exception& failure) {
        Q_EMIT signal_object->error(scope_label, QString::fromUtf8(failure.what()),
                                    QStringLiteral("std::exception in TranslateWorker::run: %1")
                                        .arg(QString::fromUtf8(failure.what())));
    }
    // Released on its own thread once the signals queued before this have been handled.
    signal_object->deleteLater();
}

} // namespace queldrax
