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

// `seconds` counts from the Unix epoch in UTC and is turned into the machine's own time zone. The
// date is dropped, so a show that runs past midnight reads 23:30–00:15.
QString clock_text(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

// The gate for the actions that need a guide: a guide without content counts as no guide. The
// callers dereference `guide` right after it returns true, so they must leave when it returns
// false; the box has already told the user why, under the action's own title.
bool MainWindow::guide_ready(const QString& title) {
    if (guide && !guide->empty())
        return true;
    dialogs->information(title,
                         QStringLiteral("Load a guide first: Tools > Guide > Load Guide File or Load Guide "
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
    // A local file has no link to be named by, so the paths serve as the names too, which keeps
    // the two lists the same length.
    read_guide_files(files, files, QStringLiteral("Guide File"));
}

// Reads guide files (downloaded ones named by their links) into the guide, in the background.
void MainWindow::read_guide_files(const QStringList& files, const QStringList& names, const QString& scope) {
    if (!refused(task_gate.may_start(TaskKind::GuideRead)))
        guide_holder.read(files, names, scope);
}

// The guide's addresses in the workset's header (x-tvg-url, url-tvg, tvg-url), http(s) only,
// each once.
QStringList MainWindow::header_guide_links() const {
    // The outer loop runs over the keys, so the result follows the key order and not the order in
    // the header. With url-tvg="A, B" and x-tvg-url="B" the list is B, A: x-tvg-url is looked at
    // first, and the second B is dropped.
    QStringList links;
    if (!model->playlist_header)
        return links;
    // "tvg-url" is a third spelling some lists use.
    for (const char* key : {"x-tvg-url", "url-tvg", "tvg-url"})
        for (const auto& [name, value] : model->playlist_header->attributes)
            if (equals_ci(name, key))
                for (const QString& part : to_qstring(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    // One attribute may hold several addresses separated by commas, often with a
                    // space after the comma, which would otherwise stay part of the link.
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
    // Asked only once there is something to download, so a header without an address gets its own
    // message even while another task would refuse this one.
    if (refused(task_gate.may_start(TaskKind::GuideDownload)))
        return;
    // Only the masked form of the links reaches the log; the download below gets the full ones.
    QStringList shown;
    for (const QString& link : links)
        shown << masked_link(link);
    append_task_log(QStringLiteral("Downloading the guide from %1.").arg(shown.join(QStringLiteral(", "))));
    stop_download_action->setEnabled(true);
    guide_holder.download(links, verify_probe_options.extra_ca_certificates);
}

void MainWindow::clear_guide() {
    if (!guide) {
        statusBar()->showMessage(QStringLiteral("No guide is loaded."), 3000);
        return;
    }
    guide_holder.clear();
    append_task_log(QStringLiteral("Guide cleared."));
    update_details();
}

// ---- States and views ----------------------------------------------------------------------

QString MainWindow::guide_line(const Channel& record) const {
    // An empty text means that no guide is loaded. Otherwise there is always a line, which tells a
    // row without an id from a row whose id the guide lacks.
    if (!guide)
        return {};
    const std::string id = row_guide_id(record);
    if (id.empty())
        return QStringLiteral("Guide: no tvg-id");
    const std::optional<std::uint32_t> channel = guide->find(id);
    if (!channel)
        return QStringLiteral("Guide: %1 is not in the guide").arg(to_qstring(id));
    const Guide::NowNext shows = guide->now_next(*channel, guide_clock().toSecsSinceEpoch());
    // The id is taken from the guide's entry and not from the row, so the line shows the guide's
    // spelling where the two differ.
    QString line = QStringLiteral("Guide: ") + to_qstring(guide->channels()[*channel].id);
    QStringList parts;
    if (shows.now) {
        // A stop of 0 or less means that the end is not known, and an ellipsis stands in its
        // place: "now: News (18:00–…)".
        const QString stop = shows.now->stop > 0 ? clock_text(shows.now->stop) : QStringLiteral("…");
        // The three texts go in with one `arg` call, so a title that itself holds "%2" is left as
        // it is.
        parts << QStringLiteral("now: %1 (%2\u2013%3)")
                     .arg(to_qstring(guide->title(*shows.now)), clock_text(shows.now->start), stop);
    } else {
        parts << QStringLiteral("now: nothing");
    }
    // Unlike "now", a missing next show gets no words of its own; the part is left out.
    if (shows.next)
        parts << QStringLiteral("next: %1 (%2)")
                     .arg(to_qstring(guide->title(*shows.next)), clock_text(shows.next->start));
    return line + QStringLiteral(" \u2014 ") + parts.join(QStringLiteral(", "));
}

void MainWindow::show_rows_by_guide(bool with_guide) {
    const QString title =
        with_guide ? QStringLiteral("Show Rows With Guide") : QStringLiteral("Show Rows Without Guide");
    if (!guide_ready(title))
        return;
    const QString all = QStringLiteral("All");
    // The filters are cleared first, so that rows hidden by an earlier search or group are shown
    // as well.
    set_filter_bar_quietly(QString(), all, all, all);
    // Every row, but adult ones while Hide Adult is ticked, as the filter bar shows them.
    const bool hide_adult = hide_adult_box->isChecked();
    show_view(GridView(filter_bar()));
    table->clearSelection();
    const Guide& held = *guide;
    const int count = check_rows_by_predicate([&held, with_guide, hide_adult](const Channel& record) {
        // Without this test, adult rows that the view hides would be checked and counted unseen.
        if (hide_adult && channel_facts(record).looks_adult)
            return false;
        // Any state other than `Guide` counts as without. For `with_guide` false, a row whose id
        // is unknown gives false == false, so it is checked.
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
    // A suggestion names its row by position in `rows` and its candidates by index into the
    // guide's channels.
    const std::vector<GuideSuggestion> found = queldrax::suggest_guide_ids(rows, *guide);
    if (found.empty()) {
        dialogs->information(
            QStringLiteral("No Suggestions"),
            QStringLiteral("No row without a matching guide id has a name the guide knows."));
        return;
    }
    // One line for each suggestion, in the same order, so that entry i of the answer belongs to
    // `found[i]`.
    std::vector<GuideReviewLine> lines;
    lines.reserve(found.size());
    for (const GuideSuggestion& suggestion : found) {
        const Channel& record = *rows[suggestion.row];
        GuideReviewLine line{to_qstring(record.text("name")), to_qstring(record.text("group")), {}, {}};
        for (const std::uint32_t candidate : suggestion.candidates) {
            const GuideChannel& channel = guide->channels()[candidate];
            line.ids << to_qstring(channel.id);
            // A channel without names still adds an empty text, or the later display names would
            // slip to the wrong ids.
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
        // A pick is an index into the row's candidates. With three candidates, 2 takes the last
        // one, while -1 or 3 leaves the row unchanged.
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
    // Reached only when at least one id was picked, so a review that applies nothing leaves no
    // snapshot behind.
    snapshot_current_workset();
    // Taken before the change, because `record_edits` needs the old rows to set against the new
    // ones.
    const ChannelList before = rows_before_edit(changed);
    // The callback is given only the record, so its id is looked up by the record's address.
    model->change_records(changed, WorksetChange::Texts, [&ids](Channel& record) {
        if (const auto found_id = ids.find(&record); found_id != ids.end())
            set_row_guide_id(record, found_id->second);
    });
    record_edits(before, changed);
    append_task_log(QStringLiteral("Guide IDs set on %1 rows.").arg(changed.size()));
    update_details();
}

// ---- Writing -------------------------------------------------------------------------------

void MainWindow::export_guide_rows(const ChannelList& rows, const QString& scope) {
    const QString title = QStringLiteral("Export Guide for %1 Rows").arg(scope);
    if (!guide_ready(title))
        return;
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"),
                             QStringLiteral("There are no %1 rows.").arg(scope.toLower()));
        return;
    }
    // Counted before the file dialog, so the user is not asked for a path when the guide written
    // would have no channels.
    const std::size_t guide_channels = guide_channels_for_rows(*guide, rows);
    if (guide_channels == 0) {
        dialogs->information(
            QStringLiteral("No Guide Channels"),
            QStringLiteral("None of the %1 rows has a tvg-id the guide knows.").arg(scope.toLower()));
        return;
    }
    const QString path =
        dialogs->save_file(title, proposed_path(QStringLiteral("queldrax_%1_guide.xml").arg(scope.toLower())),
                           QStringLiteral("XMLTV Guides (*.xml)"));
    if (path.isEmpty())
        return;
    // This second owner keeps the guide alive until the writing is done, even if the window's own
    // pointer is replaced meanwhile.
    const std::shared_ptr<const Guide> held = guide;
    // The guide goes out piece by piece through the sink. When the write reports failure, the log
    // line below is skipped.
    if (!write_output_file(
            path, [&held, &rows](const ChunkSink& sink) { write_guide_for_rows(*held, rows, sink); }))
        return;
    append_task_log(
        QStringLiteral("Exported a guide of %1 channels for %2 %3 rows to %4.")
            .arg(grouped_count(guide_channels), grouped_count(rows.size()), scope.toLower(), path));
}

// The scope word is used as it stands in the dialog title and in lower case elsewhere: "Visible"
// proposes queldrax_visible_guide.xml.
void MainWindow::export_visible_guide() {
    export_guide_rows(visible_channels(), QStringLiteral("Visible"));
}

void MainWindow::export_checked_guide() {
    export_guide_rows(model->checked_channels(), QStringLiteral("Checked"));
}

} // namespace queldrax
