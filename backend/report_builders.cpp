/*
 * Turns channel lists and the view state into the JSON payloads of the reports. The builders are
 * layered: CountMap tallies texts, build_source_quality_payload sums up one list of rows, and the
 * view-level builders put such summaries beside the file and filter texts. Each payload is
 * computed afresh from the rows it is given, in one or more passes, and the builders keep no state
 * between calls. Whether a figure covers the whole workset or only the visible rows depends on the
 * list a builder passes on.
 */
#include "report_builders.h"

#include "link_masking.h"

#include "channel_facts.h"
#include "duplicate_analysis.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace queldrax {

namespace {

// Counts by key in the order the keys were first met; a hash index keeps it linear.
class CountMap {
public:
    // The index maps a key to its position in the counts, so a repeated key costs one hash look-up
    // and no new string.
    void add(std::string_view key) {
        const auto found = index.find(key);
        if (found != index.end()) {
            ++counts[found->second].second;
            return;
        }
        // The position must be taken before the append: the size at this moment is where the new
        // pair will land.
        index.emplace(std::string(key), counts.size());
        counts.emplace_back(std::string(key), 1);
    }

    // Highest count first, equal counts by key in code-point order.
    void sort_by_count() {
        // This moves the pairs but leaves the index with their old positions, so a later add would
        // raise the wrong count. Sort only once all keys are in.
        std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
    }

    Json to_json() const {
        Json out = Json::object();
        // Members are appended straight to the object's storage, which skips the look-up for an
        // existing key. That relies on add keeping each key once in the counts.
        auto& object = out.get_ref<Json::object_t&>();
        object.reserve(counts.size());
        for (const auto& [key, count] : counts)
            object.emplace_back(key, Json(count));
        return out;
    }

private:
    // The transparent hash, together with std::equal_to<>, lets find take a string_view without
    // building a std::string first.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;
    std::vector<std::pair<std::string, std::int64_t>> counts;
};

// Sizes become signed 64-bit numbers, the same type the tallies of CountMap use.
std::int64_t count_of(std::size_t n) {
    return static_cast<std::int64_t>(n);
}

std::string qtext(const QString& text) {
    return to_std(text);
}

Json domain_rows_json(const ChannelList& rows) {
    Json out = Json::array();
    for (const DomainReportRow& row : build_domain_report(rows))
        out.push_back(row.to_json());
    return out;
}

std::int64_t checked_count(const ChannelList& rows) {
    return std::count_if(rows.begin(), rows.end(),
                         [](const ChannelPtr& record) { return record->checked(); });
}

} // namespace

// Looks through the whole workset, not just the visible rows, and keeps its order. The result
// holds the same record pointers, not copies of the records.
ChannelList ViewState::checked() const {
    ChannelList out;
    for (const ChannelPtr& record : workset)
        if (record->checked())
            out.push_back(record);
    return out;
}

// Does not test the check marks: "checked_count" is simply the number of rows passed in, so the
// choice of rows is the caller's. The three tallies keep the order in which their keys were first
// met.
Json build_checked_report_payload(const ChannelList& rows) {
    CountMap statuses;
    CountMap types;
    CountMap groups;
    std::string scratch;
    for (const ChannelPtr& record : rows) {
        const ChannelFacts& facts = channel_facts(*record);
        statuses.add(status_text(facts.bucket));
        types.add(content_type_text(facts.type));
        // The scratch string is reused for every record; add copies a new key, so the view need
        // not last beyond this turn.
        const std::string_view group = record->text_view("group", scratch);
        groups.add(group.empty() ? std::string_view("Ungrouped") : group);
    }
    Json out = Json::object();
    out["checked_count"] = count_of(rows.size());
    out["status_counts"] = statuses.to_json();
    out["type_counts"] = types.to_json();
    out["group_counts"] = groups.to_json();
    return out;
}

// Gathers the tallies in one pass over the rows, then leaves duplicates and domains to their own
// analyses of the same list.
Json build_source_quality_payload(const ChannelList& rows) {
    CountMap statuses;
    CountMap types;
    CountMap schemes;
    CountMap extensions;
    std::int64_t invalid_urls = 0;
    std::int64_t no_domain = 0;
    for (const ChannelPtr& record : rows) {
        const ChannelFacts& facts = channel_facts(*record);
        statuses.add(status_text(facts.bucket));
        types.add(content_type_text(facts.type));
        const UrlSummary summary = get_url_summary(*record);
        const std::string scheme = lower_text(summary.scheme);
        // Rows without a scheme are counted as "none", so the scheme counts add up to the row
        // count. Lower case puts "HTTP" and "http" under one key.
        schemes.add(scheme.empty() ? std::string_view("none") : std::string_view(scheme));
        // Rows without an extension are left out, so these counts may add up to less than the row
        // count.
        if (!summary.extension.empty())
            extensions.add(lower_text(summary.extension));
        invalid_urls += summary.valid ? 0 : 1;
        no_domain += facts.domain().empty() ? 1 : 0;
    }
    // Must come after the loop and before to_json. Only the extensions are ranked by count; the
    // other tallies stay in first-met order.
    extensions.sort_by_count();
    Json out = Json::object();
    out["row_count"] = count_of(rows.size());
    out["status_counts"] = statuses.to_json();
    out["type_counts"] = types.to_json();
    out["scheme_counts"] = schemes.to_json();
    out["extension_counts"] = extensions.to_json();
    out["duplicate_url_count"] = count_of(duplicate_url_keys(rows).size());
    out["duplicate_name_count"] = count_of(duplicate_name_keys(rows).size());
    out["invalid_url_rows"] = invalid_urls;
    out["no_domain_rows"] = no_domain;
    out["domain_report"] = domain_rows_json(rows);
    return out;
}

Json filters_object(const FilterTexts& filters) {
    Json out = Json::object();
    out["search"] = qtext(filters.search);
    out["group"] = qtext(filters.group);
    out["type"] = qtext(filters.type);
    out["status"] = qtext(filters.status);
    return out;
}

Json file_and_filters(const ViewState& view) {
    Json out = Json::object();
    // The current path may be a link, so its account details are masked before they reach a
    // report. The filter texts go out as typed.
    out["current_file"] = qtext(masked_link(view.current_path));
    out["filters"] = filters_object(view.filters);
    return out;
}

// Without a current row the result is an empty object, so "current_row" is present in a snapshot
// either way. The status is the record's own text, while the status tallies use the bucket from
// its facts.
Json current_row_object(const Channel* record) {
    Json out = Json::object();
    if (!record)
        return out;
    out["name"] = record->text("name");
    out["group"] = record->text("group");
    out["status"] = record->text("status");
    out["type"] = std::string(content_type_text(detect_content_type(*record)));
    out["domain"] = get_channel_domain(*record);
    out["url_summary"] = get_url_summary(*record).to_json();
    return out;
}

// The view supplies only the file and filter texts here; rows and current record come from the
// caller and may differ from the view's own.
Json build_focus_snapshot_payload_for_rows(const ViewState& view, const ChannelList& rows,
                                           const Channel* current) {
    Json out = file_and_filters(view);
    out["visible_summary"] = build_source_quality_payload(rows);
    out["checked_visible_count"] = checked_count(rows);
    out["current_row"] = current_row_object(current);
    return out;
}

Json build_focus_snapshot_payload(const ViewState& view) {
    return build_focus_snapshot_payload_for_rows(view, view.visible, view.current);
}

// The same summary twice, once for the workset and once for the visible rows, so the two can be
// compared member by member.
Json build_source_quality_report_payload(const ViewState& view) {
    Json out = file_and_filters(view);
    out["full_dataset"] = build_source_quality_payload(view.workset);
    out["visible_dataset"] = build_source_quality_payload(view.visible);
    return out;
}

Json build_current_view_audit_payload(const ViewState& view) {
    Json out = file_and_filters(view);
    out["visible_count"] = count_of(view.visible.size());
    out["checked_visible_count"] = checked_count(view.visible);
    out["quality"] = build_source_quality_payload(view.visible);
    // The snapshot summarises the same visible rows again, so its "visible_summary" holds the same
    // figures as "quality".
    out["focus_snapshot"] = build_focus_snapshot_payload(view);
    return out;
}

Json build_domain_report_document(const ViewState& view) {
    Json out = Json::object();
    out["source_path"] = qtext(masked_link(view.current_path));
    out["total_rows"] = count_of(view.workset.size());
    out["visible_rows"] = count_of(view.visible.size());
    // Checked rows and domains are taken from the whole workset here, unlike
    // "checked_visible_count" in the snapshot and audit payloads.
    out["checked_rows"] = checked_count(view.workset);
    out["domains"] = domain_rows_json(view.workset);
    return out;
}

// Status and type tallies cover the whole workset whatever the filters hide; only "visible" in the
// totals reflects them. The filter texts are top-level members here, not a nested "filters"
// object.
Json build_ready_report_payload(const ViewState& view) {
    CountMap statuses;
    CountMap types;
    for (const ChannelPtr& record : view.workset) {
        const ChannelFacts& facts = channel_facts(*record);
        statuses.add(status_text(facts.bucket));
        types.add(content_type_text(facts.type));
    }
    Json totals = Json::object();
    totals["total"] = count_of(view.workset.size());
    totals["visible"] = count_of(view.visible.size());
    totals["checked"] = checked_count(view.workset);
    Json out = Json::object();
    out["current_file"] = qtext(masked_link(view.current_path));
    out["search"] = qtext(view.filters.search);
    out["group_filter"] = qtext(view.filters.group);
    out["type_filter"] = qtext(view.filters.type);
    out["status_filter"] = qtext(view.filters.status);
    out["totals"] = std::move(totals);
    out["status_counts"] = statuses.to_json();
    out["type_counts"] = types.to_json();
    return out;
}

// The scheme is only a label: the rows are not tested against it, so the caller passes the
// matching ones. The nested "checked_count" equals "row_count", since both are the size of the
// same list.
Json build_scheme_report_document(const QString& scheme, const ChannelList& rows) {
    Json out = Json::object();
    out["scheme"] = qtext(scheme);
    out["row_count"] = count_of(rows.size());
    out["report"] = build_checked_report_payload(rows);
    return out;
}

} // namespace queldrax
