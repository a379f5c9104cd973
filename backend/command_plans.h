#pragma once

#include "export_rules.h"
#include "report_builders.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace queldrax {

// What a report, package or session command does with the window's state: the box it refuses
// with before its dialog, the dialog's title and proposal, and what it then writes. The window's
// commands and the report dump both run these plans.

enum class ReportKind {
    Checked,
    SourceQuality,
    FocusSnapshot,
    CurrentViewAudit,
    Domain,
    Ready,
    Translation,
    Http,
    Https,
    Xtream
};

struct ReportPlan {
    std::optional<Refusal> refusal;
    QString title;    // the save dialog's title
    QString proposed; // the proposed file name
    QString log_name; // "Checked report", ...: the log line is "{log_name} wrote summary data to {path}."
    Json document;    // built with the plan, before the dialog
};
ReportPlan plan_report(const ViewState& view, ReportKind kind);

enum class PackageKind {
    Checked,
    Http,
    Https,
    Xtream,
    SelectedGroup,
    SelectedDomain,
    SelectedName,
    SelectedExtension,
    CleanupSnapshot,
    CurrentView,
    QuarantineThen,
    Ready,
};

enum class PackageShape { Focus, VisibleWorkset, Ready };

struct PackagePlan {
    std::optional<Refusal> refusal; // before the dialog
    PackageShape shape = PackageShape::Focus;
    QString title;         // the save dialog's title; also names the package in log lines
    QString proposed;      // the proposed base name
    int count = 0;         // the rows the playlist holds (focus and ready packages)
    PlaylistRows left_out; // what the playlist of a focus package leaves out (counts only)
    ChannelList rows;      // the rows the package carries: a programme guide for it is made for them
    // The files for the stem of the chosen base path, in the order they are written; documents
    // that describe the moment after the dialog are built when this is called.
    std::function<std::vector<PlannedFile>(const QString& stem)> files;
};
PackagePlan plan_package(const ViewState& view, PackageKind kind);

// The scheme commands' kinds for "http", "https" and "xtream" (any other text: xtream), and back.
ReportKind scheme_report_kind(const QString& scheme);
PackageKind scheme_package_kind(const QString& scheme);
// The focus package engine for any rows: label names the slice in the proposed base name.
// The playlist starts with `header`.
PackagePlan plan_focus_package(const ChannelList& rows, const QString& label, const QString& title,
                               const OptionalHeader& header = std::nullopt);

enum class SessionKind { All, Checked, Working, Visible };

struct SessionPlan {
    std::optional<Refusal> refusal; // before the dialog
    QString title;
    QString proposed;
    ChannelList rows;
    // After the dialog: "Nothing to Save" when no row is left to write.
    std::optional<Refusal> refusal_after_dialog() const;
};
SessionPlan plan_session(const ViewState& view, SessionKind kind);

// The box of the bad-URL quarantine before its dialog, and the rows it writes and keeps.
struct QuarantinePlan {
    std::optional<Refusal> refusal;
    QString title = QStringLiteral("Quarantine Bad URL Rows");
    QString proposed = QStringLiteral("queldrax_bad_url_quarantine.json");
    BadUrlQuarantine rows;
};
QuarantinePlan plan_bad_url_quarantine(const ViewState& view);

} // namespace queldrax
