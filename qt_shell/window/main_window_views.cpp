// Focus views on the current row's group, domain, name or extension, and the scheme, duplicate
// and bulk views.
#include "window/main_window.h"

#include "duplicate_analysis.h"
#include "workset_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>

#include <unordered_set>

namespace queldrax {

namespace {

// "domain media.test", "extension .ts": how log lines and labels name a slice.
QString slice_text(FocusKind kind, const QString& key) {
    // An extension key is held without its dot, so the dot is added here for reading and again in
    // show_focus for searching.
    return focus_kind_noun(kind) + QLatin1Char(' ') +
           (kind == FocusKind::Extension ? QStringLiteral(".") : QString()) + key;
}

} // namespace

// ---- Keys and row sets ---------------------------------------------------------------------

QString MainWindow::focus_key_of_current(FocusKind kind) {
    const FocusKey found = focus_key_of(current_channel(), kind);
    if (refused(found.refusal))
        return {};
    return to_qstring(found.key);
}

// Pairs the key with its rows, looked up in the whole model and not only in the visible part.
// After a refusal both are empty; callers test the key.
MainWindow::FocusRows MainWindow::focus_rows_of_current(FocusKind kind) {
    FocusRows result;
    result.key = focus_key_of_current(kind);
    if (!result.key.isEmpty())
        result.rows = focus_rows(model->channels(), kind, to_std(result.key));
    return result;
}

QString MainWindow::selected_group() {
    return focus_key_of_current(FocusKind::Group);
}
QString MainWindow::selected_domain() {
    return focus_key_of_current(FocusKind::Domain);
}
QString MainWindow::selected_name() {
    return focus_key_of_current(FocusKind::Name);
}
QString MainWindow::selected_extension() {
    return focus_key_of_current(FocusKind::Extension);
}
MainWindow::FocusRows MainWindow::selected_group_rows() {
    return focus_rows_of_current(FocusKind::Group);
}
MainWindow::FocusRows MainWindow::selected_domain_rows() {
    return focus_rows_of_current(FocusKind::Domain);
}
MainWindow::FocusRows MainWindow::selected_name_rows() {
    return focus_rows_of_current(FocusKind::Name);
}
MainWindow::FocusRows MainWindow::selected_extension_rows() {
    return focus_rows_of_current(FocusKind::Extension);
}

// ---- Verbs shared by the key kinds ---------------------------------------------------------

int MainWindow::set_checks_to_members(const ChannelList& rows) {
    std::unordered_set<const Channel*> members;
    members.reserve(rows.size());
    for (const ChannelPtr& record : rows)
        members.insert(record.get());
    return check_rows_by_predicate([&members](const Channel& record) { return members.count(&record) != 0; });
}

// Shows rows through the search text and not through the list from focus_rows. Extension "ts" is
// searched as ".ts"; the other kinds are searched by the bare key.
void MainWindow::show_focus(FocusKind kind, const QString& key) {
    if (kind == FocusKind::Extension)
        apply_search_focus(QLatin1Char('.') + key);
    else
        apply_search_focus(key); // the domain and name show steps are this same step
}

void MainWindow::show_focus_verb(FocusKind kind) {
    const QString key = focus_key_of_current(kind);
    if (key.isEmpty())
        return;
    show_focus(kind, key);
    append_task_log(QStringLiteral("Showing rows for %1.").arg(slice_text(kind, key)));
}

void MainWindow::review_focus_verb(FocusKind kind) {
    // Key and rows are taken once, before the search changes the view, so the search, the checks
    // and the log line speak of the same slice even if the current row changes.
    const FocusRows slice = focus_rows_of_current(kind);
    if (slice.key.isEmpty())
        return;
    show_focus(kind, slice.key);
    set_checks_to_members(slice.rows);
    append_task_log(
        QStringLiteral("Reviewing %1 rows for %2.").arg(slice.rows.size()).arg(slice_text(kind, slice.key)));
}

void MainWindow::check_focus_verb(FocusKind kind) {
    const FocusRows slice = focus_rows_of_current(kind);
    if (slice.key.isEmpty())
        return;
    set_checks_to_members(slice.rows);
    append_task_log(
        QStringLiteral("Checked %1 rows for %2.").arg(slice.rows.size()).arg(slice_text(kind, slice.key)));
}

void MainWindow::keep_focus_verb(FocusKind kind) {
    const FocusRows slice = focus_rows_of_current(kind);
    if (slice.key.isEmpty())
        return;
    keep_chosen_rows(slice.rows);
    append_task_log(
        QStringLiteral("Kept %1 rows for %2.").arg(slice.rows.size()).arg(slice_text(kind, slice.key)));
}

// Writes no log line here; the label, such as "Selected domain media.test", is handed to
// mark_rows_status with the rows.
void MainWindow::mark_focus_verb(FocusKind kind, Status status) {
    const FocusRows slice = focus_rows_of_current(kind);
    if (slice.key.isEmpty())
        return;
    const QString label = QStringLiteral("Selected %1").arg(slice_text(kind, slice.key));
    mark_rows_status(slice.rows, status, label);
}

// ---- The commands of each key kind ---------------------------------------------------------

void MainWindow::apply_domain_focus(const QString& domain) {
    apply_search_focus(domain);
}
void MainWindow::apply_name_focus(const QString& name) {
    apply_search_focus(name);
}

void MainWindow::show_selected_domain_only() {
    show_focus_verb(FocusKind::Domain);
}
void MainWindow::show_selected_name_only() {
    show_focus_verb(FocusKind::Name);
}
void MainWindow::show_selected_extension_only() {
    show_focus_verb(FocusKind::Extension);
}

void MainWindow::review_selected_domain_rows() {
    review_focus_verb(FocusKind::Domain);
}
void MainWindow::review_selected_name_rows() {
    review_focus_verb(FocusKind::Name);
}
void MainWindow::review_selected_extension_rows() {
    review_focus_verb(FocusKind::Extension);
}

// Does not go through check_focus_verb: it compares each record's trimmed group with the key
// directly and adds no log line here.
void MainWindow::check_selected_group_rows() {
    const QString group = selected_group();
    if (group.isEmpty())
        return;
    const std::string key = to_std(group);
    check_rows_by_predicate([&key](const Channel& record) {
        // text_view may return a view into this buffer, so the buffer has to live until the
        // comparison is done. Making it static or moving it out would share it between records.
        std::string scratch;
        return trim_text(record.text_view("group", scratch)) == key;
    });
}
void MainWindow::check_selected_domain_rows() {
    check_focus_verb(FocusKind::Domain);
}
void MainWindow::check_selected_name_rows() {
    check_focus_verb(FocusKind::Name);
}
void MainWindow::check_selected_extension_rows() {
    check_focus_verb(FocusKind::Extension);
}

void MainWindow::keep_selected_group_only() {
    const FocusRows slice = selected_group_rows();
    if (slice.key.isEmpty())
        return;
    keep_chosen_rows(slice.rows); // no log line for this keep
}
void MainWindow::keep_selected_domain_only() {
    keep_focus_verb(FocusKind::Domain);
}
void MainWindow::keep_selected_name_only() {
    keep_focus_verb(FocusKind::Name);
}
void MainWindow::keep_selected_extension_only() {
    keep_focus_verb(FocusKind::Extension);
}

void MainWindow::mark_selected_domain_status(Status status) {
    mark_focus_verb(FocusKind::Domain, status);
}
void MainWindow::mark_selected_name_status(Status status) {
    mark_focus_verb(FocusKind::Name, status);
}
void MainWindow::mark_selected_extension_status(Status status) {
    mark_focus_verb(FocusKind::Extension, status);
}

void MainWindow::review_selected_group_name_rows() {
    const Channel* record = current_channel();
    // Both keys are tested before anything changes, and the first refusal ends the command, so at
    // most one is reported. The dereferences of record below rely on this loop having refused a
    // null row.
    for (const FocusKind kind : {FocusKind::Group, FocusKind::Name})
        if (refused(focus_key_of(record, kind).refusal))
            return;
    // Both keys are held as strings of their own, so the record is not needed again once the
    // filters start to change.
    const std::string group = focus_key(*record, FocusKind::Group);
    const std::string name = focus_key(*record, FocusKind::Name);
    set_filter_bar_quietly(to_qstring(name), to_qstring(group), QStringLiteral("All"), QStringLiteral("All"));
    const ChannelList rows = group_and_name_rows(model->channels(), group, name);
    // The bar is filled first and the filters applied once afterwards, so the name and the group
    // take effect together. The checks follow, from a list built over the whole model.
    apply_filters();
    set_checks_to_members(rows);
    refresh_view_state();
    append_task_log(QStringLiteral("Reviewing %1 rows for group %2 and name %3.")
                        .arg(rows.size())
                        .arg(to_qstring(group), to_qstring(name)));
}

// ---- Schemes, duplicates and bulk views ----------------------------------------------------

ChannelList MainWindow::scheme_rows(const QString& scheme) const {
    // Qualified for the same reason as in duplicate_rows below: the plain name would find the
    // member, not the free function.
    return queldrax::scheme_rows(model->channels(), to_std(scheme));
}

ChannelList MainWindow::duplicate_rows() const {
    return queldrax::duplicate_rows(model->channels());
}

// Scheme, duplicate and bulk views.
void MainWindow::keep_scheme_only(const QString& scheme) {
    const ChannelList rows = scheme_rows(scheme);
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Rows"),
                             QStringLiteral("There are no %1 rows to keep.").arg(scheme));
        return;
    }
    keep_chosen_rows(rows);
    append_task_log(QStringLiteral("Kept %1 rows for scheme %2.").arg(rows.size()).arg(scheme));
}

void MainWindow::show_duplicates_of(bool by_url) {
    const KeySet keys =
        by_url ? duplicate_url_keys(model->channels()) : duplicate_name_keys(model->channels());
    set_filter_bar_quietly(QString(), QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("All"));
    // Every row, adult ones too, whatever the box shows, until the bar is set again.
    GridView every_row(filter_bar());
    every_row.set_adult_rule(false);
    show_view(std::move(every_row));
    table->clearSelection();
    const int count = check_rows_by_predicate([by_url, &keys](const Channel& record) {
        return by_url ? has_url_key(record, keys) : has_name_key(record, keys);
    });
    append_task_log(QStringLiteral("Duplicate %1 review marked %2 rows.")
                        .arg(by_url ? QStringLiteral("URL") : QStringLiteral("name"))
                        .arg(count));
}

void MainWindow::show_duplicate_urls_only() {
    show_duplicates_of(true);
}

void MainWindow::show_duplicate_names_only() {
    show_duplicates_of(false);
}

// Marks rows that share a URL or a name, each row once: with three rows found by URL, four by name
// and one of them in both, the count is 6. The filters are left alone, so a marked row may be
// hidden at the moment.
void MainWindow::review_duplicate_rows() {
    const KeySet urls = duplicate_url_keys(model->channels());
    const KeySet names = duplicate_name_keys(model->channels());
    const int count = check_rows_by_predicate([&urls, &names](const Channel& record) {
        return has_url_key(record, urls) || has_name_key(record, names);
    });
    append_task_log(QStringLiteral("Duplicate review marked %1 rows.").arg(count));
}

void MainWindow::keep_duplicate_rows_only() {
    const ChannelList rows = duplicate_rows();
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Duplicates"),
                             QStringLiteral("No duplicate rows were found."));
        return;
    }
    keep_chosen_rows(rows);
    append_task_log(QStringLiteral("Kept %1 duplicate rows in the active workset.").arg(rows.size()));
}

void MainWindow::review_bad_url_rows() {
    show_bad_url_only();
    check_bad_url_rows(); // checks exactly the bad-URL rows
    // Read after the checks are set, since the count is simply the number of checked rows. The
    // message disappears after 4000 ms.
    statusBar()->showMessage(
        QStringLiteral("Reviewing %1 bad URL rows.").arg(model->checked_channels().size()), 4000);
}

void MainWindow::check_visible_rows() {
    const ChannelList rows = visible_channels();
    // Calls the model directly and not through check_rows_by_predicate, so the statistics are
    // updated here as a separate step.
    model->check_records(rows);
    update_stats();
    append_task_log(QStringLiteral("Checked %1 visible rows.").arg(rows.size()));
}

void MainWindow::clear_checks() {
    // A predicate that is false for each record turns every check off, which works because
    // check_rows_by_predicate clears as well as sets.
    check_rows_by_predicate([](const Channel&) { return false; });
    append_task_log(QStringLiteral("Cleared every check."));
}

void MainWindow::keep_checked_only() {
    const ChannelList rows = model->checked_channels();
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Checked Rows"),
                             QStringLiteral("Check one or more rows first."));
        return;
    }
    keep_chosen_rows(rows);
}

void MainWindow::keep_visible_only() {
    const ChannelList rows = visible_channels(); // the grid's order, not the workset's
    if (rows.empty()) {
        dialogs->information(QStringLiteral("No Visible Rows"),
                             QStringLiteral("There are no visible rows to keep."));
        return;
    }
    keep_chosen_rows(rows);
}

} // namespace queldrax
