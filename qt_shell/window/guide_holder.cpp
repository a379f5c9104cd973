#include "window/guide_holder.h"

#include "grid/channel_table_model.h"
#include "link_masking.h"
#include "verify/verify_worker.h"
#include "window/task_strip.h"

#include <QTimer>

namespace queldrax {

namespace {

constexpr int GUIDE_PROGRESS_MS = 100;

} // namespace

GuideHolder::GuideHolder(const ChannelTableModel& model_, TaskStrip& strip_,
                         std::shared_ptr<std::atomic_bool> task_stop_, QObject* parent)
    : QObject(parent), model(model_), strip(strip_), task_stop(std::move(task_stop_)) {}

void GuideHolder::read(const QStringList& files, const QStringList& names, const QString& scope) {
    auto* loader = new GuideLoader(files, names, guide, guide_skip_bound(guide_clock()), this);
    active_guide_loader = loader;
    strip.start_loading(scope, QStringLiteral("Reading the guide"));
    Q_EMIT state_changed();
    strip.append_log(QStringLiteral("Reading the guide from %1 file(s).").arg(files.size()));
    auto* ticker = new QTimer(loader);
    connect(ticker, &QTimer::timeout, this, [this, loader] {
        strip.update_loading(static_cast<int>(loader->fraction() * 100.0), QString());
    });
    ticker->start(GUIDE_PROGRESS_MS);
    connect(
        loader, &GuideLoader::finished, this, [this, loader, scope] { finish_read(loader, scope); },
        Qt::QueuedConnection);
    loader->start();
}

void GuideHolder::release_downloads() {
    // The downloaded files go with their downloads.
    for (std::unique_ptr<PlaylistDownload>& download : guide_downloads)
        download.release()->deleteLater();
    guide_downloads.clear();
}

void GuideHolder::finish_read(GuideLoader* loader, const QString& scope) {
    GuideLoader::Outcome outcome = loader->take();
    active_guide_loader = nullptr;
    loader->deleteLater();
    release_downloads(); // read now
    strip.finish_loading(!outcome.error.ok());
    Q_EMIT state_changed();
    if (task_stop->load())
        return;
    if (outcome.stopped) {
        strip.append_log(QStringLiteral("Guide read stopped."));
        return;
    }
    if (!outcome.error.ok()) {
        strip.append_log(QStringLiteral("Guide failed: %1").arg(outcome.error.message));
        Q_EMIT failed(QStringLiteral("Guide Failed"), outcome.error.message);
        return;
    }
    guide = std::move(outcome.guide);
    QString line =
        QStringLiteral("%1 read: %2 channels, %3 programmes; the guide holds %4 channels and %5 "
                       "programmes.")
            .arg(scope, grouped_count(outcome.counts.channels), grouped_count(outcome.counts.programmes),
                 grouped_count(guide->channels().size()), grouped_count(guide->programmes().size()));
    if (outcome.counts.past > 0)
        line += QStringLiteral(" %1 programmes that ended before yesterday were left out.")
                    .arg(grouped_count(outcome.counts.past));
    if (outcome.counts.over > 0)
        line += QStringLiteral(" %1 programmes past the limit of %2 were left out.")
                    .arg(grouped_count(outcome.counts.over), grouped_count(Guide::MAX_PROGRAMMES));
    if (outcome.counts.skipped_attributes > 0)
        line += QStringLiteral(" %1 attributes past the first 64 of an element were left out.")
                    .arg(grouped_count(outcome.counts.skipped_attributes));
    strip.append_log(line);
    std::size_t counts[3] = {0, 0, 0};
    for (const GuideState state : guide_states(model.channels(), *guide))
        ++counts[static_cast<int>(state)];
    strip.append_log(QStringLiteral("Rows: Guide %1, No Guide %2, No ID %3.")
                         .arg(grouped_count(counts[0]), grouped_count(counts[1]), grouped_count(counts[2])));
    Q_EMIT guide_changed();
}

void GuideHolder::download(const QStringList& links, const QList<QSslCertificate>& extra_ca_certificates,
                           const QByteArray& user_agent) {
    download_agent = user_agent;
    download_next(links, {}, {}, extra_ca_certificates);
}

void GuideHolder::download_next(QStringList links, QStringList files, QStringList names,
                                const QList<QSslCertificate>& extra_ca_certificates) {
    if (links.isEmpty()) {
        strip.finish_loading(false);
        Q_EMIT state_changed();
        Q_EMIT downloads_finished(files, names);
        return;
    }
    const QString link = links.takeFirst();
    const QString shown = masked_link(link);
    auto download = std::make_unique<PlaylistDownload>(QUrl(link), extra_ca_certificates);
    PlaylistDownload* current = download.get();
    if (!download_agent.isEmpty())
        current->set_user_agent(download_agent);
    guide_downloads.push_back(std::move(download));
    strip.start_loading(QStringLiteral("Guide Download"), QStringLiteral("Downloading"));
    Q_EMIT state_changed();
    connect(current, &PlaylistDownload::progress, this,
            [this, shown, started = strip.task_clock()](qint64 received, qint64 total) {
                const int percent = transfer_percent(received, total);
                strip.update_loading(percent,
                                     shown + QStringLiteral(" | ") +
                                         transfer_text(received, total, strip.task_clock() - started));
            });
    connect(current, &PlaylistDownload::finished, this,
            [this, current, links, files, names, shown,
             extra_ca_certificates](bool ok, const QString& failure) mutable {
                if (task_stop->load())
                    return;
                if (!ok) {
                    Q_EMIT downloads_ended();
                    strip.finish_loading(true);
                    Q_EMIT state_changed();
                    release_downloads();
                    if (failure == QStringLiteral("stopped")) {
                        strip.append_log(QStringLiteral("Guide download stopped: %1.").arg(shown));
                        return;
                    }
                    strip.append_log(QStringLiteral("Guide download failed: %1 (%2).").arg(shown, failure));
                    Q_EMIT failed(
                        QStringLiteral("Guide Failed"),
                        QStringLiteral("The guide could not be downloaded from %1: %2.").arg(shown, failure));
                    return;
                }
                files << current->file_path();
                names << shown;
                // Its own call: the download that reports here is never released inside its report.
                QTimer::singleShot(0, this, [this, links, files, names, extra_ca_certificates] {
                    download_next(links, files, names, extra_ca_certificates);
                });
            });
    current->start();
}

void GuideHolder::stop_download() {
    if (!guide_downloads.empty())
        guide_downloads.back()->stop();
}

void GuideHolder::stop_read() {
    if (active_guide_loader)
        active_guide_loader->stop();
}

} // namespace queldrax
