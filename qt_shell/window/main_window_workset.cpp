// Filters, the view refresh, the current and visible rows, the inspector and the statistics.
#include "window/main_window.h"

#include "channel_facts.h"
#include "grid/channel_table_view.h"
#include "io/load_normalization.h"
#include "link_masking.h"
#include "stream_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <unordered_set>

namespace queldrax {

namespace {

// The entry of the filter boxes that stands for no restriction. refresh_group_filter() puts it
// first in the group list, so index 0 is a fallback that exists even with no groups.
const QString ALL = QStringLiteral("All");

// Gives the inspector a visible placeholder: an empty scheme, host, path or group reads "-"
// instead of leaving a gap between the separators.
QString or_dash(const std::string& text) {
    return text.empty() ? QStringLiteral("-") : to_qstring(text);
}

} // namespace

// Each count gets its own log line and a zero count gets none, so a load without skipped or
// flagged rows adds nothing to the task log.
void MainWindow::log_normalization(int skipped, int flagged, const QString& source_label) {
    if (skipped != 0)
        append_task_log(
            QStringLiteral("Skipped %1 invalid row(s) during %2.").arg(skipped).arg(source_label));
    if (flagged != 0)
        append_task_log(
            QStringLiteral("Flagged %1 obvious bad URL rows during %2.").arg(flagged).arg(source_label));
}

// Load normalisation with its two log lines; gives the records for the model.
ChannelList MainWindow::normalize_loaded_channels(JsonList values, const QString& source_label) {
    NormalizedChannels normalized = prepare_and_mark_loaded_channels(std::move(values));
    log_normalization(normalized.skipped, normalized.flagged, source_label);
    // The explicit move matters: a member of a local object is not moved by a plain return, so the
    // whole list would be copied.
    return std::move(normalized.records);
}

// ---- Filters -------------------------------------------------------------------------------

GridView::Bar MainWindow::filter_bar() const {
    return {
        {search_edit->text(), group_box->currentText(), type_box->currentText(), status_box->currentText()},
        hide_adult_box->isChecked()};
}

void MainWindow::apply_filters() {
    // The bar set anew: a view's additions go.
    show_view(GridView(filter_bar()));
}

void MainWindow::show_view(GridView next) {
    grid_view = std::move(next);
    grid_view.set_status_item(history_holder.flaky_item());
    proxy->set_rule(grid_view.rule());
    update_stats();
}

// Rebuilds the group box without firing its signals and keeps the user's choice where it can. The
// wanted group is the box's text, else the saved one, else "All"; a group that no longer exists
// falls back to "All".
void MainWindow::refresh_group_filter() {
    QString wanted = group_box->currentText();
    if (wanted.isEmpty())
        wanted = saved_group_filter;
    if (wanted.isEmpty())
        wanted = ALL;

    // The list is made again only when a change of the workset may have changed its groups.
    if (group_items_stale || group_items.isEmpty()) {
        // The groups are views into text owned elsewhere, so they are converted to QString here
        // and only the strings are kept in group_items.
        const std::vector<std::string_view> groups = distinct_groups(model->channels());
        QStringList items;
        items.reserve(static_cast<qsizetype>(groups.size()) + 1);
        items << ALL;
        for (std::string_view group : groups)
            items << to_qstring(group);
        group_items = std::move(items);
        group_items_stale = false;
    }

    // Clearing and refilling the box would otherwise emit change signals in the middle of a
    // refresh, with the box briefly empty.
    const QSignalBlocker blocker(group_box);
    // The box is refilled only if its entries differ from group_items, in count or in any
    // position. With thousands of groups, an unchanged list costs a comparison and no rebuild.
    bool same_items = group_box->count() == group_items.size();
    for (int i = 0; same_items && i < group_box->count(); ++i)
        same_items = group_box->itemText(i) == group_items[i];
    if (!same_items) {
        group_box->clear();
        group_box->addItems(group_items);
    }
    const int index = static_cast<int>(group_items.indexOf(wanted));
    group_box->setCurrentIndex(index >= 0 ? index : 0);
}

// Puts the whole filter bar back to its defaults, which include hiding adult rows, and then
// applies it once.
void MainWindow::reset_filters() {
    {
        // The blockers live in this inner scope so that five widget changes cause no filtering of
        // their own; signals work again before apply_filters() runs.
        const QSignalBlocker search(search_edit);
        const QSignalBlocker group(group_box);
        const QSignalBlocker type(type_box);
        const QSignalBlocker status(status_box);
        const QSignalBlocker adult(hide_adult_box);
        search_edit->clear();
        group_box->setCurrentText(ALL);
        type_box->setCurrentText(ALL);
        status_box->setCurrentText(ALL);
        hide_adult_box->setChecked(true);
    }
    // Without this, refresh_group_filter() could bring the old group back when the box has no
    // text.
    saved_group_filter = ALL;
    apply_filters();
}

// Puts the texts in the search field and the three boxes without running the filters.
void MainWindow::set_filter_bar_quietly(const QString& search_text, const QString& group_value,
                                        const QString& type_value, const QString& status_value) {
    const QSignalBlocker search(search_edit);
    const QSignalBlocker group(group_box);
    const QSignalBlocker type(type_box);
    const QSignalBlocker status(status_box);
    search_edit->setText(search_text);
    group_box->setCurrentText(group_value); // a group the box does not list leaves it where it is
    type_box->setCurrentText(type_value.isEmpty() ? ALL : type_value);
    status_box->setCurrentText(status_value.isEmpty() ? ALL : status_value);
}

// Search, type and status set together (group "All"), then filters applied and the first row selected.
void MainWindow::focus_filter_bar(const QString& search_text, const QString& type_value,
                                  const QString& status_value) {
    set_filter_bar_quietly(search_text, ALL, type_value, status_value);
    apply_filters();
    refresh_view_state(false);
}

// Takes the status first, while focus_filter_bar() takes the type first, so the two swap places
// here. For example, ("All", "Live") becomes an empty search, type "Live" and status "All".
void MainWindow::apply_focus_filters(const QString& status_value, const QString& type_value) {
    focus_filter_bar(QString(), type_value, status_value);
}

void MainWindow::apply_search_focus(const QString& text) {
    focus_filter_bar(text, ALL, ALL);
}

void MainWindow::show_bad_url_only() {
    apply_focus_filters(to_qstring(status_text(Status::BadUrl)));
}
void MainWindow::show_working_only() {
    apply_focus_filters(to_qstring(status_text(Status::Working)));
}
void MainWindow::show_dead_only() {
    apply_focus_filters(to_qstring(status_text(Status::Dead)));
}
void MainWindow::show_unverified_only() {
    apply_focus_filters(to_qstring(status_text(Status::Unverified)));
}
void MainWindow::show_live_only() {
    apply_focus_filters(ALL, QStringLiteral("Live"));
}
void MainWindow::show_vod_only() {
    apply_focus_filters(ALL, QStringLiteral("VOD"));
}
void MainWindow::show_series_only() {
    apply_focus_filters(ALL, QStringLiteral("Series"));
}

void MainWindow::show_http_only() {
    apply_search_focus(QStringLiteral("http://"));
    append_task_log(QStringLiteral("Showing rows for scheme http."));
}

void MainWindow::show_https_only() {
    apply_search_focus(QStringLiteral("https://"));
    append_task_log(QStringLiteral("Showing rows for scheme https."));
}

void MainWindow::show_xtream_only() {
    apply_search_focus(QStringLiteral("xtream://"));
    append_task_log(QStringLiteral("Showing rows for scheme xtream."));
}

void MainWindow::refresh_view_state(bool preserve_selection) {
    std::string wanted_name;
    std::string wanted_url;
    if (preserve_selection) {
        if (const Channel* current = current_channel()) {
            wanted_name = current->text("name");
            wanted_url = current->text("url");
        }
    }
    refresh_group_filter();
    // The bar as it stands now, with whatever the view added.
    GridView kept = grid_view;
    kept.set_bar(filter_bar());
    show_view(std::move(kept));
    const int rows = proxy->rowCount();
    if (rows == 0) {
        table->clearSelection();
        table->setCurrentIndex(QModelIndex());
        update_details();
        return;
    }
    int target = 0;
    if (preserve_selection && (!wanted_name.empty() || !wanted_url.empty())) {
        std::string scratch;
        for (int row = 0; row < rows; ++row) {
            const Channel* record = model->record_at(proxy->mapToSource(proxy->index(row, 0)).row());
            if (record && record->text_view("name", scratch) == wanted_name &&
                record->text_view("url", scratch) == wanted_url) {
                target = row;
                break;
            }
        }
    }
    set_active_proxy_row(target);
    update_details();
}

// ---- Rows ----------------------------------------------------------------------------------

Channel* MainWindow::current_channel() const {
    QModelIndex index;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        index = selected.first();
    else
        index = table->currentIndex();
    if (!index.isValid() && proxy->rowCount() > 0)
        index = proxy->index(0, 0);
    if (!index.isValid())
        return nullptr;
    // The view's indexes belong to the proxy, whose sorting and filtering give other row numbers
    // than the model, so they are mapped before the lookup.
    return model->record_at(proxy->mapToSource(index).row());
}

// Follows the same order of choice as current_channel(), so both name the same row. The number is
// a proxy row, or -1 when nothing is visible.
int MainWindow::current_proxy_row() const {
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        return selected.first().row();
    if (table->currentIndex().isValid())
        return table->currentIndex().row();
    return proxy->rowCount() > 0 ? 0 : -1;
}

// Out-of-range rows are ignored, so the selection stays as it was. The whole row is selected,
// which is what lets selectedRows() find it in current_channel().
void MainWindow::set_active_proxy_row(int row) {
    if (row < 0 || row >= proxy->rowCount())
        return;
    const int column = proxy->columnCount() > 1 ? ChannelTableModel::NameColumn : 0;
    // One step for both: selectRow() would move the current cell to the leftmost column.
    table->selectionModel()->setCurrentIndex(proxy->index(row, column),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Collects the filtered rows in the order the view shows them. The list elements are handles, so
// the result refers to the model's own records.
ChannelList MainWindow::visible_channels() const {
    ChannelList out;
    const int rows = proxy->rowCount();
    out.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const int source = proxy->mapToSource(proxy->index(row, 0)).row();
        // An index that does not map gives row -1, which would turn into a huge number in the cast
        // to size_t; the range test comes first for that reason.
        if (source >= 0 && source < static_cast<int>(model->channels().size()))
            out.push_back(model->channels()[static_cast<std::size_t>(source)]);
    }
    return out;
}

// Returns proxy row numbers, which hold only until the next change of filter or sorting. Any
// choice other than "Checked" queues every visible row.
QList<int> MainWindow::queued_proxy_rows() const {
    QList<int> rows;
    const bool checked_only = player_queue_box->currentText() == QStringLiteral("Checked");
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (checked_only) {
            const Channel* record = model->record_at(proxy->mapToSource(proxy->index(row, 0)).row());
            if (!record || !record->checked())
                continue;
        }
        rows << row;
    }
    return rows;
}

// Trims the link and returns an empty string both for no row and for a blank URL, so callers need
// a single test.
QString MainWindow::current_url() const {
    const Channel* record = current_channel();
    return record ? to_qstring(trim_text(record->text("url"))) : QString();
}

// ---- Statistics and inspector --------------------------------------------------------------

void MainWindow::update_stats() {
    const ChannelTableModel::Tally& tally = model->tally();
    const int checked = tally.checked;
    const int working = tally.working;
    const int bad_url = tally.bad_url;
    const int dead = tally.dead;
    const auto total = static_cast<qsizetype>(model->channels().size());
    QString text =
        QStringLiteral("Total: %1 | Visible: %2 | Checked: %3 | Working: %4 | Bad URL: %5 | Dead: %6")
            .arg(total)
            .arg(proxy->rowCount())
            .arg(checked)
            .arg(working)
            .arg(bad_url)
            .arg(dead);
    // What the adult filter holds back is said, so that no row goes missing unnoticed.
    if (proxy->filter().hide_adult() && tally.adult > 0)
        text += QStringLiteral(" | Hidden adult: %1").arg(tally.adult);
    stats_label->setText(text);
    // The source in the title; a link's account details never show.
    const QString source = current_path.isEmpty()      ? QString()
                           : is_web_link(current_path) ? masked_link(current_path)
                                                       : QFileInfo(current_path).fileName();
    const QString title = source.isEmpty() ? QStringLiteral("QUELDRAX TOLVERANE")
                                           : QStringLiteral("%1 \u2014 QUELDRAX TOLVERANE").arg(source);
    if (windowTitle() != title)
        setWindowTitle(title);
    if (verify_busy)
        strip.show_running(TaskKind::Verification, active_verify_scope, verify_run.rate_text());
    else if (translate_busy)
        strip.show_running(TaskKind::Translation, active_translate_scope);
    else if (loading_busy)
        strip.show_running(TaskKind::Loading, active_loading_scope);
    else
        strip.show_idle(total != 0);
}

void MainWindow::update_details() {
    const Channel* record = current_channel();
    editor.follow(record ? model->held(record) : nullptr);
    if (!record) {
        details->clear();
        summary_name->setText(QStringLiteral("No channel selected"));
        summary_group->setText(QStringLiteral("Group: -"));
        summary_type->setText(QStringLiteral("Type: -"));
        summary_status->setText(QStringLiteral("Status: -"));
        summary_url_meta->setText(QStringLiteral("URL: -"));
        summary_flags->setText(QStringLiteral("Flags: -"));
        // Hidden lines are emptied too: nothing of the last row stays to be read.
        for (QLabel* line : {summary_stream, summary_history, summary_tags, summary_options, summary_guide}) {
            line->clear();
            line->hide();
        }
        preview_label->setText(
            QStringLiteral("Select a row to preview its URL, metadata, and repair actions."));
        return;
    }
    const ChannelFacts& facts = channel_facts(*record);
    const UrlSummary summary = get_url_summary(*record);
    const QString type = to_qstring(content_type_text(facts.type));
    const QString bucket = to_qstring(status_text(facts.bucket));
    const std::string name = record->text("name");
    const std::string group = record->text("group");
    summary_name->setText(name.empty() ? QStringLiteral("Unnamed Channel") : to_qstring(name));
    summary_group->setText(QStringLiteral("Group: ") + or_dash(group));
    summary_type->setText(QStringLiteral("Type: ") + type);
    const QString status = record->contains("status") ? to_qstring(record->text("status"))
                                                      : to_qstring(status_text(Status::Unverified));
    const std::string detail = record->text(VERIFY_DETAIL_KEY);
    summary_status->setText(
        detail.empty() ? QStringLiteral("Status: %1 (%2)").arg(status, bucket)
                       : QStringLiteral("Status: %1 (%2) \u2014 %3").arg(status, bucket, to_qstring(detail)));
    const Json* stream = record->find(STREAM_INFO_KEY);
    summary_stream->setText(QStringLiteral("Stream: ") +
                            (stream ? to_qstring(stream_info_text(*stream)) : QStringLiteral("-")));
    summary_stream->setVisible(stream && stream->is_object());
    const LinkSummary* past = history_holder.summary_of(*record);
    summary_history->setText(past ? history_line(*past, history_holder.clock()) : QString());
    summary_history->setVisible(past != nullptr);
    QStringList tags;
    if (const Json* attributes = record->find(M3U_ATTRIBUTES_KEY); attributes && attributes->is_object())
        for (const char* key : {"tvg-id", "tvg-chno"})
            if (const std::string value = json_text(*attributes, key); !trimmed(value).empty())
                tags << QStringLiteral("%1: %2").arg(QLatin1String(key), to_qstring(value));
    summary_tags->setText(tags.join(QStringLiteral(" | ")));
    summary_tags->setVisible(!tags.isEmpty());
    QStringList options;
    if (const Json* lines = record->find(M3U_DIRECTIVES_KEY); lines && lines->is_array())
        for (const Json& line : *lines)
            if (line.is_string())
                options << to_qstring(line.get_ref<const std::string&>());
    summary_options->setText(QStringLiteral("Options: ") + options.join(QStringLiteral("  ")));
    summary_options->setVisible(!options.isEmpty());
    const QString guide_text = guide_line(*record);
    summary_guide->setText(guide_text);
    summary_guide->setVisible(!guide_text.isEmpty());
    summary_url_meta->setText(
        QStringLiteral("URL: %1 | %2 | %3")
            .arg(or_dash(summary.scheme), or_dash(summary.host), or_dash(summary.path)));
    QStringList flags = {record->checked() ? QStringLiteral("Checked") : QStringLiteral("Unchecked"),
                         summary.valid ? QStringLiteral("Valid URL") : QStringLiteral("Invalid URL")};
    if (!summary.extension.empty())
        flags << QStringLiteral(".") + to_qstring(summary.extension);
    summary_flags->setText(QStringLiteral("Flags: ") + flags.join(QStringLiteral(", ")));
    details->setPlainText(to_qstring(build_details_text(record)));
    const std::string url = trimmed(record->text("url"));
    preview_label->setText(QStringLiteral("%1 | %2\n%3")
                               .arg(type, bucket, url.empty() ? QStringLiteral("No URL") : to_qstring(url)));
}

// ---- Grid clicks and copies ----------------------------------------------------------------

void MainWindow::on_table_clicked(const QModelIndex& index) {
    if (!index.isValid() || index.column() != ChannelTableModel::CheckColumn)
        return;
    const QModelIndex source = proxy->mapToSource(index);
    const Channel* record = model->record_at(source.row());
    if (!record)
        return;
    const bool state = !record->checked();
    const auto* grid = qobject_cast<const ChannelTableView*>(table);
    const bool range = grid && grid->press_modifiers().testFlag(Qt::ShiftModifier) &&
                       check_anchor.isValid() && check_anchor.row() != index.row();
    if (range) {
        // Every row from the last clicked one to this one, in view order, takes the clicked row's new state.
        const int first = std::min(check_anchor.row(), index.row());
        const int last = std::max(check_anchor.row(), index.row());
        std::unordered_set<const Channel*> chosen;
        for (int row = first; row <= last; ++row)
            chosen.insert(model->record_at(proxy->mapToSource(proxy->index(row, 0)).row()));
        model->set_checks(
            [&chosen, state](const Channel& own) { return chosen.count(&own) ? state : own.checked(); });
        append_task_log(QStringLiteral("%1 %2 rows with a shift-click.")
                            .arg(state ? QStringLiteral("Checked") : QStringLiteral("Unchecked"))
                            .arg(last - first + 1));
    } else {
        model->setData(source, state ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    check_anchor = QPersistentModelIndex(index);
    update_stats();
    // The inspector names the current row's check mark; a click on it must not leave it stale.
    update_details();
}

// The check column is left out because clicks there toggle the mark, and a quick pair of them
// should not open the channel.
void MainWindow::on_table_double_clicked(const QModelIndex& index) {
    if (!index.isValid() || index.column() == ChannelTableModel::CheckColumn)
        return;
    open_current_url();
}

// Copies the trimmed link from current_url(), so without a selection the first visible row's link
// is taken. The status bar message goes away after 2.5 seconds.
void MainWindow::copy_current_url() {
    const QString url = current_url();
    if (url.isEmpty()) {
        dialogs->information(QStringLiteral("No URL"), QStringLiteral("Select a row with a URL first."));
        return;
    }
    QApplication::clipboard()->setText(url);
    append_task_log(QStringLiteral("URL copied to clipboard."));
    statusBar()->showMessage(QStringLiteral("URL copied to clipboard."), 2500);
}

void MainWindow::copy_current_details() {
    const Channel* record = current_channel();
    if (!record) {
        dialogs->information(QStringLiteral("No Row Selected"), QStringLiteral("Select a row first."));
        return;
    }
    // Built by the same function as the inspector's details pane, so the copied text matches what
    // is shown there.
    QApplication::clipboard()->setText(to_qstring(build_details_text(record)));
    append_task_log(QStringLiteral("Row details copied to clipboard."));
    statusBar()->showMessage(QStringLiteral("Row details copied to clipboard."), 2500);
}

} // namespace queldrax
