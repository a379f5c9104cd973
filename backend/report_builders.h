#pragma once

#include "channel.h"
#include "playlist_header.h"
#include "workset_rules.h"

#include <QString>

namespace queldrax {

// The filter bar's texts as they stand (the search text as typed).
struct FilterTexts {
    QString search;
    QString group;
    QString type;
    QString status;
};

// What the reports, exports, packages and sessions read of the window at the moment of a command.
struct ViewState {
    ChannelList workset;              // the model's records, workset order
    ChannelList visible;              // the grid's rows, top to bottom
    const Channel* current = nullptr; // the current record, or none
    QString current_path;             // the file or folder last loaded, or a session's path
    OptionalHeader header;            // the workset's playlist header
    FilterTexts filters;
    QString translation_target;
    // Whether a dead row's link worked lately, by the verdicts' history (empty: none did).
    RecentWork worked_lately;

    // The records that count as checked, in workset order.
    ChannelList checked() const;
};

// Block 1: checked_count, status_counts, type_counts, group_counts ("Ungrouped" for no group).
Json build_checked_report_payload(const ChannelList& rows);
// Block 2: counts by bucket, type, scheme and extension, duplicate and malformed-link counts and
// the per-domain table.
Json build_source_quality_payload(const ChannelList& rows);
// Block 3.
Json filters_object(const FilterTexts& filters);
// The object most documents begin with: current_file, then filters.
Json file_and_filters(const ViewState& view);
// Block 4; the empty object for no record.
Json current_row_object(const Channel* record);
// Block 5 for the rows and the current record.
Json build_focus_snapshot_payload_for_rows(const ViewState& view, const ChannelList& rows,
                                           const Channel* current);
// Block 5 for the visible rows and the current record.
Json build_focus_snapshot_payload(const ViewState& view);

Json build_source_quality_report_payload(const ViewState& view);
Json build_current_view_audit_payload(const ViewState& view);
Json build_domain_report_document(const ViewState& view);
Json build_ready_report_payload(const ViewState& view);
Json build_scheme_report_document(const QString& scheme, const ChannelList& rows);

} // namespace queldrax
