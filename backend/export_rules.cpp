/*
 * Decides which channel rows an export takes, what its files are called and what goes into them.
 * Rows are filtered by status bucket and link, deduped for playlists, and wrapped in PlannedFile
 * objects that hold rows, a JSON value or a producer function until write_to sends them to a sink
 * or content returns them as JSON. Focus and visible-workset packages take two steps: a prepare
 * function gives a refusal or a proposed name, then a files function plans the files under a stem.
 * Sessions go out through the same record writer, and the unpack functions read several shapes of
 * them back.
 */
#include "export_rules.h"

#include "channel_facts.h"
#include "classification.h"
#include "duplicate_analysis.h"
#include "io/json_writer.h"
#include "io/playlist_writer.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace queldrax {

namespace {

bool has_bucket(const Channel& record, Status bucket) {
    return channel_facts(record).bucket == bucket;
}

ChannelList rows_with_bucket(const ChannelList& workset, Status bucket) {
    ChannelList out;
    for (const ChannelPtr& record : workset)
        if (has_bucket(*record, bucket))
            out.push_back(record);
    return out;
}

Refusal nothing_to_export(const char* text) {
    return {QStringLiteral("Nothing to Export"), QString::fromUtf8(text)};
}

} // namespace

// Works on whole code points, so a letter outside the 16-bit range counts as one letter, not as
// two surrogates. Each other character becomes one underscore: "CNN HD+" gives "CNN_HD_", while "a
// b" and "a/b" both give "a_b".
QString safe_label(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'.' || c == U'_')
            out.append(QString::fromUcs4(&c, 1));
        else
            out.append(QLatin1Char('_'));
    }
    return out;
}

QString scope_file_stem(const QString& label) {
    return to_qstring(lower_text(to_std(label))).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// A slash would start a new folder and a NUL would end the name in a system call. Other characters
// stay: "News/UK" becomes "News_UK".
QString file_name_text(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QChar(u'\0'), QLatin1Char('_'));
    return text;
}

// Without a slash lastIndexOf gives -1 and the whole text is the name. At most one suffix goes, in
// upper or lower case, and not when it is the whole name: "/tv/cnn.us.M3U8" gives "cnn.us",
// "a.json.m3u" gives "a.json", and ".json" stays.
QString package_stem(const QString& base_path) {
    const QString name = base_path.mid(base_path.lastIndexOf(QLatin1Char('/')) + 1);
    // Only a playlist's or document's own suffix goes: a dotted name or domain stays whole, so two
    // packages of different names never share files.
    for (const QLatin1String suffix : {QLatin1String(".m3u8"), QLatin1String(".m3u"), QLatin1String(".json")})
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            return name.left(name.size() - suffix.size());
    return name;
}

QString package_folder(const QString& base_path) {
    return QFileInfo(base_path).absolutePath();
}

// Names go through the stricter safe_label, the other kinds through file_name_text. The Extension
// case leaves the switch, so the last return also ends the function for a value outside the enum.
QString focus_row_file_label(FocusKind kind, const QString& key) {
    switch (kind) {
    case FocusKind::Group:
        return file_name_text(key) + QStringLiteral("_group_rows");
    case FocusKind::Domain:
        return file_name_text(key) + QStringLiteral("_domain_rows");
    case FocusKind::Name:
        return safe_label(key) + QStringLiteral("_name_rows");
    case FocusKind::Extension:
        break;
    }
    return file_name_text(key) + QStringLiteral("_extension_rows");
}

// An extension gets an empty name, which a caller must test for.
QString focus_playlist_name(FocusKind kind, const QString& key) {
    switch (kind) {
    case FocusKind::Group:
        return QStringLiteral("queldrax_%1_group.m3u8").arg(file_name_text(key));
    case FocusKind::Domain:
        return QStringLiteral("queldrax_%1_domain.m3u8").arg(safe_label(key));
    case FocusKind::Name:
        return QStringLiteral("queldrax_%1_name.m3u8").arg(safe_label(key));
    case FocusKind::Extension:
        break;
    }
    return {};
}

QString focus_package_label(FocusKind kind, const QString& key) {
    return kind == FocusKind::Extension ? file_name_text(key) : safe_label(key);
}

QString row_file_name(const QString& label) {
    return QStringLiteral("queldrax_%1.json").arg(scope_file_stem(label));
}

Refusal no_checked_rows() {
    return {QStringLiteral("No Checked Rows"), QStringLiteral("Check one or more rows first.")};
}

// Both values go into one arg call, so a "%2" inside the scheme is not filled in as a placeholder.
Refusal no_scheme_rows(const QString& scheme, const QString& purpose) {
    return {QStringLiteral("No Rows"), QStringLiteral("There are no %1 rows to %2.").arg(scheme, purpose)};
}

Refusal nothing_to_save() {
    return {QStringLiteral("Nothing to Save"), QStringLiteral("No valid rows were available to save.")};
}

ChannelList playable_rows(const ChannelList& rows) {
    return playlist_rows(rows, false).rows;
}

PlaylistRows playlist_rows(const ChannelList& rows, bool dedupe) {
    PlaylistRows share;
    share.rows.reserve(rows.size());
    std::string scratch;
    for (const ChannelPtr& record : rows) {
        const std::string_view link = trim_text(record->text_view("url", scratch));
        if (link.empty())
            ++share.without_link;
        else if (!is_probably_url(link) || link.starts_with("xtream://"))
            ++share.unplayable;
        else
            share.rows.push_back(record);
    }
    if (dedupe) {
        const std::size_t before = share.rows.size();
        share.rows = dedupe_channels(share.rows);
        share.duplicates = before - share.rows.size();
    }
    return share;
}

// The hidden_adult count comes from the caller, as playlist_rows does not set it.
QString left_out_text(const PlaylistRows& share) {
    QStringList parts;
    if (share.without_link > 0)
        parts << QStringLiteral("%1 rows without a link").arg(grouped_count(share.without_link));
    if (share.unplayable > 0)
        parts << QStringLiteral("%1 rows whose link no player can open").arg(grouped_count(share.unplayable));
    if (share.duplicates > 0)
        parts << QStringLiteral("%1 duplicate rows").arg(grouped_count(share.duplicates));
    if (share.hidden_adult > 0)
        parts << QStringLiteral("%1 adult rows hidden by Hide Adult").arg(grouped_count(share.hidden_adult));
    if (parts.isEmpty())
        return {};
    // The last part comes off before the join so that "and" can stand before it; a single part is
    // used alone. Counts of 2 without a link and 3 duplicates give "2 rows without a link and 3
    // duplicate rows left out".
    const QString last = parts.takeLast();
    return (parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last) +
           QStringLiteral(" left out");
}

// The closing full stop moves behind the addition: "Saved 4 rows." becomes "Saved 4 rows; 3
// duplicate rows left out."
QString with_left_out(QString line, const PlaylistRows& share) {
    const QString left = left_out_text(share);
    if (left.isEmpty())
        return line;
    if (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    return line + QStringLiteral("; ") + left + QLatin1Char('.');
}

namespace {

// Why a row that is not working cannot be checked: its link's scheme, or the provider's limit.
std::optional<std::string_view> unchecked_cause(const Channel& record, std::string& scratch) {
    if (const std::optional<std::string_view> scheme = uncontacted_scheme(record.text_view("url", scratch)))
        return scheme;
    if (record.text_view(VERIFY_DETAIL_KEY, scratch) == PROVIDER_LIMIT_REASON)
        return "provider connection limit";
    return std::nullopt;
}

} // namespace

// A row in another bucket, dead or working for instance, is not kept by this rule, whatever its
// scheme.
bool kept_unchecked(const Channel& record) {
    const Status bucket = channel_facts(record).bucket;
    if (bucket != Status::Unverified)
        return false;
    std::string scratch;
    return unchecked_cause(record, scratch).has_value();
}

ChannelList kept_rows(const ChannelList& workset, const RecentWork& worked_lately) {
    ChannelList out;
    for (const ChannelPtr& record : workset)
        if (channel_facts(*record).bucket == Status::Working || kept_unchecked(*record) ||
            kept_recent(*record, worked_lately))
            out.push_back(record);
    return out;
}

// Deduping comes last because it keeps the first record of a key: done earlier, a dead copy could
// win over its working twin and then be filtered out, losing the channel.
ChannelList build_ready_rows(const ChannelList& workset, const RecentWork& worked_lately) {
    return dedupe_channels(playable_rows(kept_rows(workset, worked_lately)));
}

QString ready_export_line(const ChannelList& ready, const QString& path) {
    std::size_t unchecked = 0;
    // Schemes by how many rows carry them, most first.
    std::vector<std::pair<std::string_view, std::size_t>> schemes;
    std::string scratch;
    for (const ChannelPtr& record : ready) {
        // A ready row that is not working is one whose link cannot be checked.
        if (channel_facts(*record).bucket == Status::Working)
            continue;
        const std::optional<std::string_view> found = unchecked_cause(*record, scratch);
        // A row with no cause, such as one kept through worked_lately, is not counted here and so
        // falls into the working number of the sentence.
        if (!found)
            continue;
        ++unchecked;
        const std::string_view scheme = *found;
        auto it = std::find_if(schemes.begin(), schemes.end(),
                               [&](const auto& seen) { return seen.first == scheme; });
        if (it == schemes.end())
            schemes.emplace_back(scheme, 1);
        else
            ++it->second;
    }
    // The path is filled in last, so a "%1" or "%2" within it is not replaced.
    if (unchecked == 0)
        return QStringLiteral("Ready export wrote %1 cleaned working rows to %2.")
            .arg(ready.size())
            .arg(path);
    // Stable, so causes with equal counts keep the order in which they were first met: counts a 2,
    // b 5, c 2 give "b, a, c".
    std::stable_sort(schemes.begin(), schemes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList names;
    for (const auto& [scheme, count] : schemes)
        names << QString::fromLatin1(scheme.data(), static_cast<qsizetype>(scheme.size()));
    return QStringLiteral(
               "Ready export wrote %1 rows to %2: %3 working and %4 whose links cannot be checked (%5).")
        .arg(grouped_count(ready.size()), path, grouped_count(ready.size() - unchecked),
             grouped_count(unchecked), names.join(QStringLiteral(", ")));
}

ChannelList bad_url_rows(const ChannelList& workset) {
    return rows_with_bucket(workset, Status::BadUrl);
}

ChannelList working_rows(const ChannelList& workset) {
    return rows_with_bucket(workset, Status::Working);
}

namespace {

// Records as elements of an array `depth` levels deep, handed to the sink a megabyte at a time.
bool write_records(const ChannelList& rows, int depth, std::string& buffer, const ChunkSink& sink) {
    // The size is tested after a whole record, so a piece can exceed 1,048,576 bytes by the rest
    // of that record.
    constexpr std::size_t PIECE = std::size_t(1) << 20;
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    // The rows must not be empty, as the brackets would then enclose a blank line; both callers
    // write "[]" themselves.
    buffer.append("[\n");
    bool first = true;
    for (const ChannelPtr& record : rows) {
        if (!first)
            buffer.append(",\n");
        first = false;
        buffer.append(indent);
        append_json_text(buffer, record->json(), depth + 1, "_checked");
        if (buffer.size() >= PIECE) {
            // False from the sink ends the writing at once. A delivered piece is cleared from the
            // buffer, and what remains after the loop is the caller's to send.
            if (!sink(buffer))
                return false;
            buffer.clear();
        }
    }
    buffer.push_back('\n');
    // Reuses the front of the element indent for the closing bracket: 2 spaces at depth 1, none at
    // depth 0.
    buffer.append(indent, 0, static_cast<std::size_t>(depth) * 2);
    buffer.push_back(']');
    return true;
}

std::string collect(const std::function<void(const ChunkSink&)>& produce) {
    std::string out;
    produce([&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

} // namespace

void write_row_file(const ChannelList& rows, const ChunkSink& sink) {
    std::string buffer;
    if (rows.empty())
        buffer = "[]";
    else if (!write_records(rows, 0, buffer, sink))
        return;
    sink(buffer);
}

std::string row_file_text(const ChannelList& rows) {
    return collect([&rows](const ChunkSink& sink) { write_row_file(rows, sink); });
}

void PlannedFile::write_to(const ChunkSink& sink) const {
    switch (kind) {
    case Kind::Playlist:
        write_channels_m3u(rows, header, sink);
        return;
    case Kind::Rows:
        write_row_file(rows, sink);
        return;
    case Kind::Produced:
        produce(sink);
        return;
    case Kind::Document:
        break;
    }
    sink(to_json_text(value));
}

// The JSON counterpart of write_to: a playlist or produced text becomes one JSON string, rows
// become an array, and a document is its own value.
Json PlannedFile::content() const {
    switch (kind) {
    case Kind::Playlist:
        return Json(export_channels_to_m3u(rows, header));
    case Kind::Rows: {
        Json out = Json::array();
        for (const ChannelPtr& record : rows) {
            Json copy = record->json();
            copy.erase("_checked");
            out.push_back(std::move(copy));
        }
        return out;
    }
    case Kind::Produced: {
        std::string whole;
        produce([&whole](std::string_view piece) {
            whole.append(piece);
            return true;
        });
        return Json(std::move(whole));
    }
    case Kind::Document:
        break;
    }
    return value;
}

PlannedFile playlist_file(const QString& name, const ChannelList& rows, const OptionalHeader& header) {
    PlannedFile file;
    file.name = name;
    file.kind = PlannedFile::Kind::Playlist;
    // Written in pieces when the file is written, never held whole.
    file.rows = rows;
    file.header = header;
    return file;
}

PlannedFile document_file(const QString& name, Json value) {
    PlannedFile file;
    file.name = name;
    file.kind = PlannedFile::Kind::Document;
    file.value = std::move(value);
    return file;
}

// The function runs when the file is written or its content asked for, possibly more than once, so
// whatever it captures must still be valid then.
PlannedFile produced_file(const QString& name, std::function<void(const ChunkSink&)> produce) {
    PlannedFile file;
    file.name = name;
    file.kind = PlannedFile::Kind::Produced;
    file.produce = std::move(produce);
    return file;
}

PlannedFile rows_file(const QString& name, ChannelList rows) {
    PlannedFile file;
    file.name = name;
    file.kind = PlannedFile::Kind::Rows;
    file.rows = std::move(rows);
    return file;
}

// ---- Sessions -------------------------------------------------------------------------------

void write_session(const QString& current_path, const ChannelList& rows, const ChunkSink& sink,
                   const OptionalHeader& header) {
    // The frame is spelt by hand so that the channels can go out in pieces instead of being built
    // as one document. The opening lines travel in the same buffer as the first records.
    std::string buffer = "{\n  \"current_path\": ";
    append_json_text(buffer, Json(to_std(current_path)), 1);
    buffer.append(",\n  \"channels\": ");
    if (rows.empty())
        buffer.append("[]");
    else if (!write_records(rows, 1, buffer, sink))
        return;
    if (header) {
        buffer.append(",\n  \"m3u_header\": ");
        append_json_text(buffer, header->to_json(), 1);
    }
    buffer.append("\n}");
    sink(buffer);
}

std::string session_text(const QString& current_path, const ChannelList& rows, const OptionalHeader& header) {
    return collect([&](const ChunkSink& sink) { write_session(current_path, rows, sink, header); });
}

Json session_document(const QString& current_path, const ChannelList& rows, const OptionalHeader& header) {
    Json out = Json::object();
    out["current_path"] = to_std(current_path);
    // Borrows the row file's content, which leaves out "_checked" and does not use the name.
    out["channels"] = rows_file(QString(), rows).content();
    if (header)
        out["m3u_header"] = header->to_json();
    return out;
}

namespace {

// The payload's shape: its rows array (null when it has none) and source path, or the error.
const Json* session_rows(const Json& payload, UnpackedSession& out) {
    if (payload.is_array())
        return &payload;
    if (!payload.is_object()) {
        out.error = QStringLiteral("Session file must contain a channels list or a session object.");
        return nullptr;
    }
    const Json* rows = nullptr;
    // The first of these names that holds an array wins: {"channels": null, "rows": [...]} falls
    // through to "rows".
    for (std::string_view key : {"channels", "items", "rows"}) {
        const Json* member = json_find(payload, key);
        if (member && member->is_array()) {
            rows = member;
            break;
        }
    }
    if (!rows) {
        out.error = QStringLiteral("Session file is missing a valid channels list.");
        return nullptr;
    }
    // source_path is read just when current_path is absent, not when it is merely blank.
    if (const Json* path = json_find(payload, "current_path"))
        out.source_path = to_qstring(value_text(*path));
    else if (const Json* source = json_find(payload, "source_path"))
        out.source_path = to_qstring(value_text(*source));
    if (const Json* header = json_find(payload, "m3u_header"))
        out.header = PlaylistHeader::from_json(*header);
    return rows;
}

} // namespace

// The presence of a key counts, not its value: {"name": ""} is not empty, while {} and {"note": 1}
// are. A value that is no object does not count as empty either.
bool is_empty_session_row(const Json& row) {
    if (!row.is_object())
        return false;
    for (std::string_view key : {"name", "title", "url", "stream_url", "group", "group-title", "status",
                                 "logo", "tvg-logo", "xtream_type", "xtream_id"})
        if (json_find(row, key))
            return false;
    return true;
}

UnpackedSession unpack_session_payload(const Json& payload) {
    UnpackedSession out;
    if (const Json* rows = session_rows(payload, out))
        out.rows.assign(rows->begin(), rows->end());
    return out;
}

UnpackedSession unpack_session_payload(Json&& payload) {
    UnpackedSession out;
    if (const Json* rows = session_rows(payload, out)) {
        // The const comes only from the signature of session_rows; the rows sit in the caller's
        // rvalue, so moving them out spares a copy of a large session. The payload's rows are left
        // moved-from and must not be read afterwards.
        auto& array = const_cast<Json*>(rows)->get_ref<Json::array_t&>();
        out.rows.reserve(array.size());
        for (Json& row : array)
            out.rows.push_back(std::move(row));
    }
    return out;
}

// ---- Packages -------------------------------------------------------------------------------

FocusPackage prepare_focus_package(const ChannelList& rows, const QString& label) {
    FocusPackage package;
    if (rows.empty()) {
        package.refusal = nothing_to_export("No rows are available for package export.");
        return package;
    }
    package.playable = playable_rows(rows);
    if (package.playable.empty()) {
        package.refusal =
            nothing_to_export("No rows with valid external URLs are available for package export.");
        return package;
    }
    package.proposed = QStringLiteral("queldrax_%1_package").arg(label);
    return package;
}

std::vector<PlannedFile> focus_package_files(const FocusPackage& package, const QString& stem,
                                             const OptionalHeader& header) {
    std::vector<PlannedFile> files;
    // The playlist drops repeats while the report takes every playable row: of 10 with 2 repeats,
    // 8 are written and 10 reported on.
    files.push_back(playlist_file(stem + QStringLiteral(".m3u8"), dedupe_channels(package.playable), header));
    files.push_back(
        document_file(stem + QStringLiteral("_report.json"), build_checked_report_payload(package.playable)));
    return files;
}

// Only an empty view is refused. Unlike the focus package, rows without a playable link can still
// be packaged, and the playlist may then hold none.
WorksetPackage prepare_visible_workset_package(const ChannelList& rows, const QString& default_stem) {
    WorksetPackage package;
    if (rows.empty())
        package.refusal = Refusal{QStringLiteral("No Visible Rows"),
                                  QStringLiteral("There are no visible rows to package.")};
    else
        package.proposed = default_stem;
    return package;
}

std::vector<PlannedFile> visible_workset_package_files(const ChannelList& rows, const QString& stem,
                                                       Json quality, Json focus,
                                                       std::vector<PlannedFile> extra_files,
                                                       const OptionalHeader& header) {
    std::vector<PlannedFile> files;
    files.push_back(
        playlist_file(stem + QStringLiteral(".m3u8"), dedupe_channels(playable_rows(rows)), header));
    // The rows file keeps what the playlist leaves out, unplayable rows and duplicates included.
    files.push_back(rows_file(stem + QStringLiteral("_rows.json"), rows));
    files.push_back(document_file(stem + QStringLiteral("_quality.json"), std::move(quality)));
    files.push_back(document_file(stem + QStringLiteral("_focus.json"), std::move(focus)));
    for (PlannedFile& extra : extra_files) {
        // An extra file arrives with a bare suffix as its name: stem "tv" and "notes" give
        // "tv_notes.json".
        extra.name = stem + QLatin1Char('_') + extra.name + QStringLiteral(".json");
        files.push_back(std::move(extra));
    }
    return files;
}

Json current_view_quality_payload(const ViewState& view) {
    Json out = file_and_filters(view);
    out["visible_dataset"] = build_source_quality_payload(view.visible);
    return out;
}

// Splits the visible rows, each into one list, and builds both payloads from the clean part, so
// they describe what stays once the bad links are set aside; the quarantine appears in them as a
// count.
QuarantinePackage prepare_quarantine_then_package(const ViewState& view) {
    QuarantinePackage package;
    for (const ChannelPtr& record : view.visible)
        (has_bucket(*record, Status::BadUrl) ? package.quarantine : package.clean).push_back(record);
    package.quality = file_and_filters(view);
    package.quality["clean_visible_dataset"] = build_source_quality_payload(package.clean);
    package.quality["quarantined_bad_url_count"] = static_cast<std::int64_t>(package.quarantine.size());
    package.focus = build_focus_snapshot_payload_for_rows(view, package.clean, view.current);
    return package;
}

// Takes the whole workset, not the view. Both parts keep its order, and their sizes add up to its
// size.
BadUrlQuarantine split_bad_url_rows(const ChannelList& workset) {
    BadUrlQuarantine out;
    for (const ChannelPtr& record : workset)
        (has_bucket(*record, Status::BadUrl) ? out.bad : out.kept).push_back(record);
    return out;
}

} // namespace queldrax
