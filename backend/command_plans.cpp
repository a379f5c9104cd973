/*
 * Works out what a report, package or session command will do, without showing a dialog or writing
 * a file. A plan function takes the view's state, picks the rows and texts for the kind asked for,
 * and sets a refusal when there is nothing to work on. Reports carry their finished document,
 * whereas packages carry a callback that makes the files once a stem is chosen. Check the refusal
 * first: a refused package has an empty callback, and calling it throws.
 */
#include "command_plans.h"

#include "translation_rules.h"
#include "workset_views.h"

namespace queldrax {

namespace {

// Meant for the three scheme kinds; any other kind would come out as "xtream".
QString scheme_of(ReportKind kind) {
    return kind == ReportKind::Http    ? QStringLiteral("http")
           : kind == ReportKind::Https ? QStringLiteral("https")
                                       : QStringLiteral("xtream");
}

QString scheme_of(PackageKind kind) {
    return kind == PackageKind::Http    ? QStringLiteral("http")
           : kind == PackageKind::Https ? QStringLiteral("https")
                                        : QStringLiteral("xtream");
}

// SelectedExtension takes the default branch, as would any kind that is not a selection, so call
// this for the four Selected kinds only.
FocusKind focus_kind_of(PackageKind kind) {
    switch (kind) {
    case PackageKind::SelectedGroup:
        return FocusKind::Group;
    case PackageKind::SelectedDomain:
        return FocusKind::Domain;
    case PackageKind::SelectedName:
        return FocusKind::Name;
    default:
        break;
    }
    return FocusKind::Extension;
}

} // namespace

PackagePlan plan_focus_package(const ChannelList& rows, const QString& label, const QString& title,
                               const OptionalHeader& header) {
    PackagePlan plan;
    plan.shape = PackageShape::Focus;
    plan.title = title;
    // The engine decides whether the rows can be packaged at all. On refusal the plan keeps its
    // shape and title but has no rows, count or files.
    FocusPackage package = prepare_focus_package(rows, label);
    if (package.refusal) {
        plan.refusal = package.refusal;
        return plan;
    }
    plan.proposed = package.proposed;
    // Run for its tallies: the number of rows is read first, then the rows are dropped so that
    // left_out carries just the counts of what the playlist omits.
    PlaylistRows share = playlist_rows(rows, true);
    plan.count = static_cast<int>(share.rows.size());
    share.rows.clear();
    plan.left_out = std::move(share);
    // Has to be copied before the next statement moves the package into the callback. The callback
    // then owns the package and a copy of the header, so it can run after the caller's rows are
    // gone.
    plan.rows = package.playable;
    plan.files = [package = std::move(package), header](const QString& stem) {
        return focus_package_files(package, stem, header);
    };
    return plan;
}

namespace {

// Gives the caller a plan with the reason and title set and everything else at its default,
// including the empty callback.
PackagePlan refused(PackageShape shape, const QString& title, Refusal refusal) {
    PackagePlan plan;
    plan.shape = shape;
    plan.title = title;
    plan.refusal = std::move(refusal);
    return plan;
}

// The shared path of the packages made from a whole list of rows. Only the refusal and the
// proposed name are taken from the prepared package; the files come from the callback passed in,
// which is dropped if the engine refuses.
PackagePlan workset_plan(const ChannelList& rows, const QString& title, const QString& default_stem,
                         std::function<std::vector<PlannedFile>(const QString&)> files) {
    PackagePlan plan;
    plan.shape = PackageShape::VisibleWorkset;
    plan.title = title;
    const WorksetPackage package = prepare_visible_workset_package(rows, default_stem);
    if (package.refusal) {
        plan.refusal = package.refusal;
        return plan;
    }
    plan.proposed = package.proposed;
    plan.count = static_cast<int>(rows.size());
    plan.rows = rows;
    plan.files = std::move(files);
    return plan;
}

} // namespace

// The match is exact, so "HTTP" in capitals falls through to Xtream.
ReportKind scheme_report_kind(const QString& scheme) {
    return scheme == QStringLiteral("http")    ? ReportKind::Http
           : scheme == QStringLiteral("https") ? ReportKind::Https
                                               : ReportKind::Xtream;
}

PackageKind scheme_package_kind(const QString& scheme) {
    return scheme == QStringLiteral("http")    ? PackageKind::Http
           : scheme == QStringLiteral("https") ? PackageKind::Https
                                               : PackageKind::Xtream;
}

ReportPlan plan_report(const ViewState& view, ReportKind kind) {
    ReportPlan plan;
    const auto set = [&plan](const char* title, const char* proposed, const char* log_name) {
        plan.title = QString::fromUtf8(title);
        plan.proposed = QString::fromUtf8(proposed);
        plan.log_name = QString::fromUtf8(log_name);
    };
    switch (kind) {
    case ReportKind::Checked: {
        set("Checked Report", "queldrax_checked_report.json", "Checked report");
        // The document is built only when there are checked rows, so a refused plan has an empty
        // one.
        const ChannelList checked = view.checked();
        if (checked.empty())
            plan.refusal = no_checked_rows();
        else
            plan.document = build_checked_report_payload(checked);
        return plan;
    }
    case ReportKind::SourceQuality:
        set("Source Quality Report", "queldrax_source_quality_report.json", "Source quality report");
        plan.document = build_source_quality_report_payload(view);
        return plan;
    case ReportKind::FocusSnapshot:
        set("Focus Snapshot", "queldrax_focus_snapshot.json", "Focus snapshot");
        plan.document = build_focus_snapshot_payload(view);
        return plan;
    case ReportKind::CurrentViewAudit:
        set("Audit Current View", "queldrax_current_view_audit.json", "Current view audit");
        plan.document = build_current_view_audit_payload(view);
        return plan;
    case ReportKind::Domain:
        set("Domain Report", "queldrax_domain_report.json", "Domain report");
        plan.document = build_domain_report_document(view);
        return plan;
    case ReportKind::Ready:
        set("Ready Report", "queldrax_ready_report.json", "Ready report");
        plan.document = build_ready_report_payload(view);
        return plan;
    case ReportKind::Translation:
        set("Translation Report", "queldrax_translation_report.json", "Translation report");
        // The refusal is judged from the finished document, so the document must be built first.
        // Unlike the checked report, a refused plan still carries it.
        plan.document = build_translation_report_payload(view.workset, view.translation_target);
        plan.refusal = translation_report_refusal(plan.document);
        return plan;
    case ReportKind::Http:
    case ReportKind::Https:
    case ReportKind::Xtream:
        break;
    }
    // The three scheme kinds share this part. Https gives the title "HTTPS Report", the file name
    // "queldrax_https_report.json" and the log name "HTTPS report".
    const QString scheme = scheme_of(kind);
    const QString upper = scheme.toUpper();
    plan.title = QStringLiteral("%1 Report").arg(upper);
    plan.proposed = QStringLiteral("queldrax_%1_report.json").arg(scheme);
    plan.log_name = QStringLiteral("%1 report").arg(upper);
    // Taken from the workset, so rows hidden by the filter are reported as well.
    const ChannelList rows = scheme_rows(view.workset, to_std(scheme));
    if (rows.empty())
        plan.refusal = no_scheme_rows(scheme, QStringLiteral("report"));
    else
        plan.document = build_scheme_report_document(scheme, rows);
    return plan;
}

PackagePlan plan_package(const ViewState& view, PackageKind kind) {
    switch (kind) {
    case PackageKind::Checked: {
        const QString title = QStringLiteral("Checked Package Base Name");
        const ChannelList checked = view.checked();
        // Refused here, before the focus engine sees an empty list, so that the box speaks of
        // checked rows.
        if (checked.empty())
            return refused(PackageShape::Focus, title, no_checked_rows());
        return plan_focus_package(checked, QStringLiteral("checked"), title, view.header);
    }
    case PackageKind::Http:
    case PackageKind::Https:
    case PackageKind::Xtream: {
        // Used three ways: to pick the rows, in capitals for the title, and as the label in the
        // proposed base name.
        const QString scheme = scheme_of(kind);
        const QString title = QStringLiteral("%1 Package").arg(scheme.toUpper());
        const ChannelList rows = scheme_rows(view.workset, to_std(scheme));
        if (rows.empty())
            return refused(PackageShape::Focus, title, no_scheme_rows(scheme, QStringLiteral("package")));
        return plan_focus_package(rows, scheme, title, view.header);
    }
    case PackageKind::SelectedGroup:
    case PackageKind::SelectedDomain:
    case PackageKind::SelectedName:
    case PackageKind::SelectedExtension: {
        // Indexed by the number of the FocusKind, so the order of these titles must follow the
        // order of that enum.
        static const QString titles[] = {
            QStringLiteral("Selected Group Package"), QStringLiteral("Selected Domain Package"),
            QStringLiteral("Selected Name Package"), QStringLiteral("Selected Ext Package")};
        const FocusKind focus = focus_kind_of(kind);
        const QString& title = titles[static_cast<int>(focus)];
        // The key is read from the current row, and a row that cannot give one brings its own
        // refusal.
        const FocusKey found = focus_key_of(view.current, focus);
        if (found.refusal)
            return refused(PackageShape::Focus, title, *found.refusal);
        const QString key = to_qstring(found.key);
        // The slice is cut from the whole workset, so the package may hold rows that are not
        // visible at the moment.
        return plan_focus_package(focus_rows(view.workset, focus, found.key), focus_package_label(focus, key),
                                  title, view.header);
    }
    case PackageKind::CleanupSnapshot:
        // The callback keeps a copy of the view and builds both documents when it is called, after
        // the dialog. CurrentView below builds them beforehand.
        return workset_plan(view.visible, QStringLiteral("Cleanup Snapshot Package Base Name"),
                            QStringLiteral("queldrax_cleanup_snapshot"), [view](const QString& stem) {
                                return visible_workset_package_files(
                                    view.visible, stem, build_source_quality_report_payload(view),
                                    build_focus_snapshot_payload(view), {}, view.header);
                            });
    case PackageKind::CurrentView: {
        // Both documents are built before the engine's check and dialog.
        Json quality = current_view_quality_payload(view);
        Json focus = build_focus_snapshot_payload(view);
        return workset_plan(view.visible, QStringLiteral("Package Current View Base Name"),
                            QStringLiteral("queldrax_current_view_package"),
                            [rows = view.visible, quality = std::move(quality), focus = std::move(focus),
                             header = view.header](const QString& stem) {
                                // Nothing is moved out of the captures, so a second call with
                                // another stem gets the same rows and documents.
                                return visible_workset_package_files(rows, stem, quality, focus, {}, header);
                            });
    }
    case PackageKind::QuarantineThen: {
        const QString title = QStringLiteral("Quarantine Then Package Base Name");
        // Looks at the visible rows before the split. The rows that remain after it still pass the
        // engine's own check in workset_plan.
        if (view.visible.empty())
            return refused(
                PackageShape::VisibleWorkset, title,
                {QStringLiteral("No Visible Rows"), QStringLiteral("There are no visible rows to package.")});
        QuarantinePackage package = prepare_quarantine_then_package(view);
        // A copy is needed because workset_plan takes its rows by reference: a reference to
        // package.clean would see the list emptied by the move into the callback.
        const ChannelList clean = package.clean;
        return workset_plan(clean, title, QStringLiteral("queldrax_quarantine_package"),
                            [package = std::move(package), header = view.header](const QString& stem) {
                                std::vector<PlannedFile> extra;
                                // Made anew on each call, since it is moved into the file builder,
                                // while the package itself stays whole in the callback.
                                extra.push_back(
                                    rows_file(QStringLiteral("quarantine_bad_url"), package.quarantine));
                                return visible_workset_package_files(package.clean, stem, package.quality,
                                                                     package.focus, std::move(extra), header);
                            });
    }
    case PackageKind::Ready:
        break;
    }
    const QString title = QStringLiteral("Ready Package Base Name");
    // Chosen before the dialog, so the refusal, the count and the playlist all rest on the same
    // rows.
    ChannelList ready = build_ready_rows(view.workset, view.worked_lately);
    if (ready.empty())
        return refused(
            PackageShape::Ready, title,
            {QStringLiteral("Nothing Ready to Export"),
             QStringLiteral(
                 "No working rows with valid external URLs are available for ready package export.")});
    PackagePlan plan;
    plan.shape = PackageShape::Ready;
    plan.title = title;
    plan.proposed = QStringLiteral("queldrax_ready_package");
    plan.count = static_cast<int>(ready.size());
    // The copy and the count above must come before the capture below, which moves the list away.
    plan.rows = ready;
    // The stem "tv" gives "tv.m3u8" and then "tv_report.json", in that order. The playlist uses
    // the rows chosen above, but the report is built from the captured view at the time of the
    // call.
    plan.files = [view, ready = std::move(ready)](const QString& stem) {
        std::vector<PlannedFile> files;
        files.push_back(playlist_file(stem + QStringLiteral(".m3u8"), ready, view.header));
        files.push_back(
            document_file(stem + QStringLiteral("_report.json"), build_ready_report_payload(view)));
        return files;
    };
    return plan;
}

// The one check that covers SessionKind::All, for which plan_session sets no refusal even when the
// workset is empty.
std::optional<Refusal> SessionPlan::refusal_after_dialog() const {
    if (rows.empty())
        return nothing_to_save();
    return std::nullopt;
}

// Sets title, proposed name and rows before it tests for emptiness, so a refused plan still has
// its texts. The kinds differ in where the rows come from: the workset, the checked rows, the
// working rows or the visible ones.
SessionPlan plan_session(const ViewState& view, SessionKind kind) {
    SessionPlan plan;
    switch (kind) {
    case SessionKind::All:
        plan.title = QStringLiteral("Save Session");
        plan.proposed = QStringLiteral("queldrax_session.json");
        plan.rows = view.workset;
        return plan;
    case SessionKind::Checked:
        plan.title = QStringLiteral("Save Checked Session");
        plan.proposed = QStringLiteral("queldrax_checked_session.json");
        plan.rows = view.checked();
        if (plan.rows.empty())
            plan.refusal = no_checked_rows();
        return plan;
    case SessionKind::Working:
        plan.title = QStringLiteral("Save Working Session");
        plan.proposed = QStringLiteral("queldrax_working_session.json");
        // Drawn from the whole workset, whatever the filter shows.
        plan.rows = working_rows(view.workset);
        if (plan.rows.empty())
            plan.refusal = Refusal{QStringLiteral("No Working Rows"),
                                   QStringLiteral("There are no working rows to save.")};
        return plan;
    case SessionKind::Visible:
        break;
    }
    plan.title = QStringLiteral("Save Visible Session");
    plan.proposed = QStringLiteral("queldrax_visible_session.json");
    plan.rows = view.visible;
    if (plan.rows.empty())
        plan.refusal =
            Refusal{QStringLiteral("No Visible Rows"), QStringLiteral("There are no visible rows to save.")};
    return plan;
}

QuarantinePlan plan_bad_url_quarantine(const ViewState& view) {
    QuarantinePlan plan;
    // Splits the whole workset, not just the visible rows. Both parts stay in the plan even when
    // it is refused, and the title and file name come from the struct's defaults.
    plan.rows = split_bad_url_rows(view.workset);
    if (plan.rows.bad.empty())
        plan.refusal = Refusal{QStringLiteral("No Bad URL Rows"),
                               QStringLiteral("There are no bad URL rows to quarantine.")};
    return plan;
}

} // namespace queldrax
