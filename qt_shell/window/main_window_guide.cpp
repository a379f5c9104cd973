// The programme guide: reading XMLTV guides (files, or the addresses the playlist's header
// names), the rows' guide states and views, the reviewed guide-id suggestions, and the guide
// written for rows.
#include "window/main_window.h"

#include "channel_facts.h"
#include "io/file_writer.h"
#include "link_masking.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <unordered_map>

namespace queldrax {

namespace {

constexpr int GUIDE_PROGRESS_MS = 100;

QString clock_text(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

bool MainWindow::guide_ready(const QString& title) {
    if (guide && !guide->empty())
        return true;
    dialogs->information(title, QStringLiteral("Load a guide first: Tools > Guide > Load Guide File or Load Guide "
                                               "from Playlist Header."));
    return false;
}

// ---- Reading -------------------------------------------------------------------------------

void MainWindow::load_guide_file() {
    const QStringList files =
        dialogs->open_files(QStringLiteral("Load Guide File"), dialog_folder(),
                            QStringLiteral("XMLTV Guides (*.xml *.xml.gz *.gz);;All Files (*)"));
    if (!files.isEmpty())
        load_guide_files(files);
}

void MainWindow::load_guide_files(const QStringList& files) {
    read_guide_files(files, files, QStringLiteral("Guide File"));
}

void MainWindow::read_guide_files(const QStringList& files, const QStringList& names, const QString& scope) {
    if (active_guide_loader || active_download || loading_busy || verify_busy || translate_busy) {
        dialogs->information(QStringLiteral("Task Running"),
                             QStringLiteral("Wait for the current background task to finish first."));
        return;
    }
    auto* loader = new GuideLoader(files, names, guide, guide_skip_bound(guide_clock()), this);
    active_guide_loader = loader;
    start_loading_progress(scope, QStringLiteral("Reading the guide"));
    append_task_log(QStringLiteral("Reading the guide from %1 file(s).").arg(files.size()));
    auto* ticker = new QTimer(loader);
    connect(ticker, &QTimer::timeout, this, [this, loader] {
        update_loading_progress(static_cast<int>(loader->fraction() * 100.0), QString());
    });
    ticker->start(GUIDE_PROGRESS_MS);
    connect(loader, &GuideLoader::finished, this, [this, loader, scope] { finish_guide_read(loader, scope); },
            Qt::QueuedConnection);
    loader->start();
}

void MainWindow::finish_guide_read(GuideLoader* loader, const QString& scope) {
    GuideLoader::Outcome outcome = loader->take();
    active_guide_loader = nullptr;
    loader->deleteLater();
    // The downloaded files go with their downloads, now that they are read.
    for (std::unique_ptr<PlaylistDownload>& download : guide_downloads)
        download.release()->deleteLater();
    guide_downloads.clear();
    finish_loading_progress(!outcome.error.ok());
    if (task_stop->load())
        return;
    if (outcome.stopped) {
        append_task_log(QStringLiteral("Guide read stopped."));
        return;
    }
    if (!outcome.error.ok()) {
        append_task_log(QStringLiteral("Guide failed: %1").arg(outcome.error.message));
        dialogs->critical(QStringLiteral("Guide Failed"), outcome.error.message);
        return;
    }
    guide = std::move(outcome.guide);
    QString line = QStringLiteral("%1 read: %2 channels, %3 programmes; the guide holds %4 channels and %5 "
                                  "programmes.")
                       .arg(scope, grouped_count(outcome.counts.channels), grouped_count(outcome.counts.programmes),
                            grouped_count(guide->channels().size()), grouped_count(guide->programmes().size()));
    if (outcome.counts.past > 0)
        line += QStringLiteral(" %1 programmes that ended before yesterday were left out.").arg(grouped_count(outcome.counts.past));
    if (outcome.counts.over > 0)
        line += QStringLiteral(" %1 programmes past the limit of %2 were left out.")
                    .arg(grouped_count(outcome.counts.over), grouped_count(Guide::MAX_PROGRAMMES));
    if (outcome.counts.skipped_attributes > 0)
        line += QStringLiteral(" %1 attributes past the first 64 of an element were left out.")
                    .arg(grouped_count(outcome.counts.skipped_attributes));
    append_task_log(line);
    std::size_t counts[3] = {0, 0, 0};
    for (const GuideState state : guide_states(model->channels(), *guide))
        ++counts[static_cast<int>(state)];
    append_task_log(QStringLiteral("Rows: Guide %1, No Guide %2, No ID %3.")
                        .arg(grouped_count(counts[0]), grouped_count(counts[1]), grouped_count(counts[2])));
    update_details();
}

QStringList MainWindow::header_guide_links() const {
    QStringList links;
    if (!model->playlist_header)
        return links;
    // "tvg-url" is a third spelling some lists use.
    for (const char* key : {"x-tvg-url", "url-tvg", "tvg-url"})
        for (const auto& [name, value] : model->playlist_header->attributes)
            if (equals_ci(name, key))
                for (const QString& part : to_qstring(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString link = part.trimmed();
                    if (is_web_link(link) && !links.contains(link))
                        links << link;
                }
    return links;
}

void MainWindow::load_guide_from_header() {
    const QStringList links = header_guide_links();
    if (links.isEmpty()) {
        dialogs->information(QStringLiteral("No Guide Address"),
                             QStringLiteral("The playlist's header names no http or https guide address "
                                            "(x-tvg-url, url-tvg or tvg-url)."));
        return;
    }
    if (guide_busy() || active_download || loading_busy || verify_busy || translate_busy) {
        dialogs->information(QStringLiteral("Task Running"),
                             QStringLiteral("Wait for the current background task to finish first."));
        return;
    }
    QStringList shown;
    for (const QString& link : links)
        shown << masked_link(link);
    append_task_log(QStringLiteral("Downloading the guide from %1.").arg(shown.join(QStringLiteral(", "))));
    stop_download_action->setEnabled(true);
    download_next_guide(links, {}, {});
}

void MainWindow::download_next_guide(QStringList links, QStringList files, QStringList names) {
    if (links.isEmpty()) {
        stop_download_action->setEnabled(false);
        finish_loading_progress(false);
        read_guide_files(files, names, QStringLiteral("Guide"));
        return;
    }
    const QString link = links.takeFirst();
    const QString shown = masked_link(link);
    auto download = std::make_unique<PlaylistDownload>(QUrl(link), verify_probe_options.extra_ca_certificates);
    PlaylistDownload* current = download.get();
    guide_downloads.push_back(std::move(download));
    start_loading_progress(QStringLiteral("Guide Download"), QStringLiteral("Downloading"));
    connect(current, &PlaylistDownload::progress, this,
            [this, shown, started = task_clock()](qint64 received, qint64 total) {
                const int percent = total > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / total)) : 0;
                update_loading_progress(percent, shown + QStringLiteral(" | ") +
                                                     transfer_text(received, total, task_clock() - started));
            });
    connect(current, &PlaylistDownload::finished, this,
            [this, current, links, files, names, shown](bool ok, const QString& failure) mutable {
                if (task_stop->load())
                    return;
                if (!ok) {
                    stop_download_action->setEnabled(false);
                    finish_loading_progress(true);
                    for (std::unique_ptr<PlaylistDownload>& ended : guide_downloads)
                        ended.release()->deleteLater();
                    guide_downloads.clear();
                    if (failure == QStringLiteral("stopped")) {
                        append_task_log(QStringLiteral("Guide download stopped: %1.").arg(shown));
                        return;
                    }
                    append_task_log(QStringLiteral("Guide download failed: %1 (%2).").arg(shown, failure));
                    dialogs->critical(QStringLiteral("Guide Failed"),
                                      QStringLiteral("The guide could not be downloaded from %1: %2.").arg(shown, failure));
                    return;
                }
                files << current->file_path();
                names << shown;
                // Its own call: the download that reports here is never released inside its report.
                QTimer::singleShot(0, this, [this, links, files, names] { download_next_guide(links, files, names); });
            });
    current->start();
}

void MainWindow::clear_guide() {
    if (!guide) {
        statusBar()->showMessage(QStringLiteral("No guide is loaded."), 3000);
        return;
    }
    guide.reset();
    append_task_log(QStringLiteral("Guide cleared."));
    update_details();
}

// ---- States and views ----------------------------------------------------------------------

QString MainWindow::guide_line(const Channel& record) const {
    if (!guide)
        return {};
    const std::string id = row_guide_id(record);
    if (id.empty())
        return QStringLiteral("Guide: no tvg-id");
    const std::optional<std::uint32_t> channel = guide->find(id);
    if (!channel)
        return QStringLiteral("Guide: %1 is not in the guide").arg(to_qstring(id));
    const Guide::NowNext shows = guide->now_next(*channel, guide_clock().toSecsSinceEpoch());
    QString line = QStringLiteral("Guide: ") + to_qstring(guide->channels()[*channel].id);
    QStringList parts;
    if (shows.now) {
        const QString stop = shows.now->stop > 0 ? clock_text(shows.now->stop) : QStringLiteral("…");
        parts << QStringLiteral("now: %1 (%2\u2013%3)")
                     .arg(to_qstring(guide->title(*shows.now)), clock_text(shows.now->start), stop);
    } else {
        parts << QStringLiteral("now: nothing");
    }
    if (shows.next)
        parts << QStringLiteral("next: %1 (%2)").arg(to_qstring(guide->title(*shows.next)), clock_text(shows.next->start));
    return line + QStringLiteral(" \u2014 ") + parts.join(QStringLiteral(", "));
}

void MainWindow::show_rows_by_guide(bool with_guide) {
    const QString title = with_guide ? QStringLiteral("Show Rows With Guide") : QStringLiteral("Show Rows Without Guide");
    if (!guide_ready(title))
        return;
    const QString all = QStringLiteral("All");
    set_filter_bar_quietly(QString(), all, all, all);
    // Every row, but adult ones while Hide Adult is ticked, as the filter bar shows them.
    const bool hide_adult = hide_adult_box->isChecked();
    proxy->set_filters(QString(), all, all, all, hide_adult);
    table->clearSelection();
    const Guide& held = *guide;
    const int count = check_rows_by_predicate([&held, with_guide, hide_adult](const Channel& record) {
        if (hide_adult && channel_facts(record).looks_adult)
            return false;
        return (guide_state(record, held) == GuideState::Guide) == with_guide;
    });
    append_task_log(QStringLiteral("Guide review marked %1 rows %2 a guide.")
                        .arg(count)
                        .arg(with_guide ? QStringLiteral("with") : QStringLiteral("without")));
    statusBar()->showMessage(QStringLiteral("%1 rows %2 a guide, checked.")
                                 .arg(grouped_count(static_cast<std::size_t>(count)),
                                      with_guide ? QStringLiteral("with") : QStringLiteral("without")),
                             5000);
}

void MainWindow::show_rows_without_guide() {
    show_rows_by_guide(false);
}

void MainWindow::show_rows_with_guide() {
    show_rows_by_guide(true);
}

// ---- Suggestions ---------------------------------------------------------------------------

void MainWindow::suggest_guide_ids() {
    if (!guide_ready(QStringLiteral("Suggest Guide IDs")))
        return;
    const ChannelList& rows = model->channels();
    const std::vector<GuideSuggestion> found = queldrax::suggest_guide_ids(rows, *guide);
    if (found.empty()) {
        dialogs->information(QStringLiteral("No Suggestions"),
                             QStringLiteral("No row without a matching guide id has a name the guide knows."));
        return;
    }
    std::vector<GuideReviewLine> lines;
    lines.reserve(found.size());
    for (const GuideSuggestion& suggestion : found) {
        const Channel& record = *rows[suggestion.row];
        GuideReviewLine line{to_qstring(record.text("name")), to_qstring(record.text("group")), {}, {}};
        for (const std::uint32_t candidate : suggestion.candidates) {
            const GuideChannel& channel = guide->channels()[candidate];
            line.ids << to_qstring(channel.id);
            line.display_names << (channel.names.empty() ? QString() : to_qstring(channel.names.front()));
        }
        lines.push_back(std::move(line));
    }
    const std::optional<std::vector<int>> chosen = dialogs->review_guide_ids(lines);
    if (!chosen)
        return;
    ChannelList changed;
    std::unordered_map<const Channel*, std::string> ids;
    for (std::size_t i = 0; i < found.size() && i < chosen->size(); ++i) {
        const int pick = (*chosen)[i];
        if (pick < 0 || static_cast<std::size_t>(pick) >= found[i].candidates.size())
            continue;
        const ChannelPtr& record = rows[found[i].row];
        changed.push_back(record);
        ids.emplace(record.get(), guide->channels()[found[i].candidates[static_cast<std::size_t>(pick)]].id);
    }
    if (changed.empty()) {
        statusBar()->showMessage(QStringLiteral("No guide ids applied."), 3000);
        return;
    }
    snapshot_current_workset();
    model->change_records(changed, WorksetChange::Texts, [&ids](Channel& record) {
        if (const auto found_id = ids.find(&record); found_id != ids.end())
            set_row_guide_id(record, found_id->second);
    });
    append_task_log(QStringLiteral("Guide IDs set on %1 rows.").arg(changed.size()));
    update_details();
}

// ---- Writing -------------------------------------------------------------------------------

void MainWindow::export_guide_rows(const ChannelList& rows, const QString& scope) {
    const QString title = QStringLiteral("Export Guide for %1 Rows").arg(scope);
    if (!guide_ready(title))
        return;
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"), QStringLiteral("There are no %1 rows.").arg(scope.toLower()));
        return;
    }
    const std::size_t guide_channels = guide_channels_for_rows(*guide, rows);
    if (guide_channels == 0) {
        dialogs->information(QStringLiteral("No Guide Channels"),
                             QStringLiteral("None of the %1 rows has a tvg-id the guide knows.").arg(scope.toLower()));
        return;
    }
    const QString path = dialogs->save_file(
        title, proposed_path(QStringLiteral("queldrax_%1_guide.xml").arg(scope.toLower())),
        QStringLiteral("XMLTV Guides (*.xml)"));
    if (path.isEmpty())
        return;
    const std::shared_ptr<const Guide> held = guide;
    if (!write_output_file(path, [&held, &rows](const ChunkSink& sink) { write_guide_for_rows(*held, rows, sink); }))
        return;
    append_task_log(QStringLiteral("Exported a guide of %1 channels for %2 %3 rows to %4.")
                        .arg(grouped_count(guide_channels), grouped_count(rows.size()), scope.toLower(), path));
}

void MainWindow::export_visible_guide() {
    export_guide_rows(visible_channels(), QStringLiteral("Visible"));
}

void MainWindow::export_checked_guide() {
    export_guide_rows(model->checked_channels(), QStringLiteral("Checked"));
}

} // namespace queldrax
