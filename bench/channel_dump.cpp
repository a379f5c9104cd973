// Prints, as one JSON object, everything the channel data library makes of one playlist file.
#include "classification.h"
#include "duplicate_analysis.h"
#include "io/json_writer.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "io/playlist_writer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

using namespace queldrax;

namespace {

// Sorting fixes the order of the keys, so that two runs over the same playlist can be compared as
// text whatever order the set iterates in.
Json sorted_keys(const KeySet& keys) {
    std::vector<std::string> list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return Json(list);
}

Json rows_json(const ChannelList& rows) {
    Json out = Json::array();
    for (const ChannelPtr& row : rows)
        out.push_back(row->json());
    return out;
}

// Computed from the record alone and returned as a new object: main nests it in each row under
// "_derived", raw_section extends it with two more keys.
Json derived(const Channel& record) {
    Json out = Json::object();
    out["type"] = std::string(content_type_text(detect_content_type(record)));
    out["bucket"] = std::string(status_text(status_bucket(record)));
    out["domain"] = get_channel_domain(record);
    const Json* url = record.find("url");
    // A record with no "url" key counts as false here; the check is not run on it.
    out["probably_url"] = url ? is_probably_url(*url) : false;
    out["url_summary"] = get_url_summary(record).to_json();
    return out;
}

Json domain_report_json(const ChannelList& records) {
    Json out = Json::array();
    for (const DomainReportRow& row : build_domain_report(records))
        out.push_back(row.to_json());
    return out;
}

// Turns the deduplicated list back into positions in the input. Rows are matched by address, not
// by content, so a position appears only when dedupe_channels hands back the very object it was
// given. If rows a, b, c go in and a and c come back, the result is [0, 2].
Json kept_indices(const ChannelList& records) {
    const ChannelList kept = dedupe_channels(records);
    std::unordered_set<const Channel*> kept_set;
    for (const ChannelPtr& record : kept)
        kept_set.insert(record.get());
    Json out = Json::array();
    // The walk goes over the input rather than over the kept list, so the positions come out
    // ascending.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (kept_set.count(records[i].get()))
            out.push_back(i);
    return out;
}

// The array the JSON reader reads, elements unchanged.
JsonList raw_rows(const QString& path) {
    const JsonDocument document = read_json_document(path, Utf8Errors::Drop);
    const Json* rows = playlist_rows(document.value);
    // The elements are copied out because the document ends with this function. A document without
    // a playlist array gives an empty list.
    return rows ? JsonList(rows->begin(), rows->end()) : JsonList();
}

// Runs the same unchanged elements through the load path, the clean export and the external
// export, so that the three results stand side by side under one key.
Json raw_section(const JsonList& rows) {
    Json out = Json::object();
    PreparedChannels prepared = prepare_loaded_channels(rows);
    const MarkedChannels marked = mark_obvious_bad_urls(prepared.records);
    out["records"] = rows_json(marked.records);
    out["skipped"] = prepared.skipped;
    out["flagged"] = marked.flagged;
    const RowCopies clean = build_clean_row_exports(rows);
    out["clean_rows"] = rows_json(clean.rows);
    out["clean_skipped"] = clean.skipped;
    const RowCopies external = build_external_row_exports(rows);
    out["external_rows"] = rows_json(external.rows);
    out["external_skipped"] = external.skipped;
    // Everything from here on is made from these rows, so the positions in "dedupe_kept" count
    // within them and not within "records" above, where skipped elements may shift the numbering.
    const ChannelList objs = build_clean_row_exports(rows, false).rows;
    Json derived_rows = Json::array();
    for (const ChannelPtr& obj : objs) {
        Json d = derived(*obj);
        d["checked"] = obj->checked();
        d["details"] = build_details_text(obj.get());
        derived_rows.push_back(std::move(d));
    }
    out["rows_derived"] = std::move(derived_rows);
    out["m3u"] = export_channels_to_m3u(objs);
    out["dedupe_kept"] = kept_indices(objs);
    out["duplicate_url_keys"] = sorted_keys(duplicate_url_keys(objs));
    out["duplicate_name_keys"] = sorted_keys(duplicate_name_keys(objs));
    out["domain_report"] = domain_report_json(objs);
    return out;
}

void print(const Json& value) {
    // The text is written by its length, so a zero byte inside it would not cut the output short.
    const std::string text = to_json_text(value) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: channel_dump FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    LoadResult loaded = load_channels_from_path(path);
    // A playlist that cannot be loaded is a result too: it goes to standard output as an object
    // with the single key "error", and the exit code stays 0. Callers have to look for that key.
    if (!loaded.ok()) {
        Json error = Json::object();
        error["error"] = to_std(loaded.error.message);
        print(error);
        return 0;
    }
    // Only the records are moved out; loaded.header is still needed below for the playlist text
    // and the "header" entry.
    PreparedChannels prepared = prepare_loaded_channels(std::move(loaded.records));
    const MarkedChannels marked = mark_obvious_bad_urls(prepared.records);
    const ChannelList& records = marked.records;

    Json out = Json::object();
    Json listed = Json::array();
    for (const ChannelPtr& record : records) {
        // A copy of the row, so that "_derived" does not reach the exports made from the same
        // records further down.
        Json row = record->json();
        row["_derived"] = derived(*record);
        listed.push_back(std::move(row));
    }
    out["records"] = std::move(listed);
    out["skipped"] = prepared.skipped;
    out["flagged"] = marked.flagged;
    out["m3u"] = export_channels_to_m3u(records, loaded.header);
    out["dedupe_count"] = dedupe_channels(records).size();
    out["duplicate_url_keys"] = sorted_keys(duplicate_url_keys(records));
    out["duplicate_name_keys"] = sorted_keys(duplicate_name_keys(records));
    out["domain_report"] = domain_report_json(records);
    Json details = Json::array();
    for (const ChannelPtr& record : records)
        details.push_back(build_details_text(record.get()));
    out["details"] = std::move(details);
    out["dedupe_kept"] = kept_indices(records);
    const RowCopies external = build_external_row_exports(records);
    out["external_rows"] = rows_json(external.rows);
    out["external_skipped"] = external.skipped;
    out["header"] = loaded.header ? loaded.header->to_json() : Json(nullptr);
    // For a JSON playlist the file is read a second time, without the load's preparation. For
    // other suffixes the "raw" key is absent, not null.
    if (path_suffix(path) == QStringLiteral(".json"))
        out["raw"] = raw_section(raw_rows(path));
    print(out);
    return 0;
}
