#pragma once

#include "channel.h"
#include "io/file_writer.h"
#include "refusal.h"
#include "report_builders.h"
#include "workset_rules.h"
#include "workset_views.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace queldrax {

// A text made fit for a file name: every code point that is not a Unicode letter or number, "-",
// "." or "_" becomes "_".
QString safe_label(const QString& text);
// The default file stem of a scope label: lower-cased, each blank "_".
QString scope_file_stem(const QString& label);
// A text in a proposed file name never names a folder: "/" and NUL become "_".
QString file_name_text(QString text);
// The stem of a chosen base path: its last component without a final ".m3u8", ".m3u" or ".json"
// (any letter case); a name that is nothing but one of these stays whole.
QString package_stem(const QString& base_path);
// The folder of a chosen base path, where the package files go.
QString package_folder(const QString& base_path);

// The default names a focus key's commands propose: the row file's scope label
// ("{key}_group_rows", "{safe name}_name_rows", ...), the playlist file (group, domain and name
// only) and the package's label ("queldrax_{label}_package").
QString focus_row_file_label(FocusKind kind, const QString& key);
QString focus_playlist_name(FocusKind kind, const QString& key);
QString focus_package_label(FocusKind kind, const QString& key);
// "queldrax_{stem}.json" for a scope label.
QString row_file_name(const QString& label);

// Boxes several commands share.
Refusal no_checked_rows();
Refusal no_scheme_rows(const QString& scheme, const QString& purpose); // purpose: "report", "package"
Refusal nothing_to_save();

// The rows a clean list keeps: the working records, and the records whose link this program
// cannot contact (uncontacted_scheme) or could not for the provider's limit, unless they are
// marked Bad URL or Dead; workset order.
// Dead rows whose link worked lately (kept_recent) are kept too.
ChannelList kept_rows(const ChannelList& workset, const RecentWork& worked_lately = {});
// Whether the record is kept only because its link cannot be checked (not working, a link of a
// scheme that is never contacted, or a provider's link refused at its account's connection
// limit).
bool kept_unchecked(const Channel& record);
// The kept records that are playable, de-duplicated: the workset's objects (the files they go to
// are written without check flags).
ChannelList build_ready_rows(const ChannelList& workset, const RecentWork& worked_lately = {});
// "Ready export wrote {count} rows to {path}: …" naming the rows kept whose links cannot be
// checked and their schemes, or the plain line when every row is working.
QString ready_export_line(const ChannelList& ready, const QString& path);

// One file a command writes: a playlist, a JSON document, or a row file of records.
struct PlannedFile {
    enum class Kind { Playlist, Document, Rows, Produced };
    QString name; // bare file name
    Kind kind = Kind::Document;
    Json value;            // the document
    ChannelList rows;      // the records of a playlist or a row file (written without check flags)
    OptionalHeader header; // a playlist's header
    std::function<void(const ChunkSink&)> produce; // a text made in pieces as it is written
    // What goes on disk, in pieces.
    void write_to(const ChunkSink& sink) const;
    // The content as a JSON value (the text of a playlist).
    Json content() const;
};
PlannedFile playlist_file(const QString& name, const ChannelList& rows,
                          const OptionalHeader& header = std::nullopt);
PlannedFile document_file(const QString& name, Json value);
PlannedFile rows_file(const QString& name, ChannelList rows);
PlannedFile produced_file(const QString& name, std::function<void(const ChunkSink&)> produce);

// The row file text: the records as a JSON array, without check flags; whole, or in pieces of
// about a megabyte.
std::string row_file_text(const ChannelList& rows);
void write_row_file(const ChannelList& rows, const ChunkSink& sink);
// The records that a player outside can open (trimmed link plausible, not "xtream://"); the same
// objects, in order.
ChannelList playable_rows(const ChannelList& rows);

// The rows a playlist of some rows holds (the playable ones, de-duplicated when asked), and what
// it leaves out and why, so that its line can count both.
struct PlaylistRows {
    ChannelList rows;
    std::size_t without_link = 0; // trimmed link empty
    std::size_t unplayable = 0;   // a link no player outside opens (implausible, xtream://)
    std::size_t duplicates = 0;
    std::size_t hidden_adult = 0; // of a view's rows: held back by Hide Adult
};
PlaylistRows playlist_rows(const ChannelList& rows, bool dedupe);
// "39 rows without a link, 2 rows whose link no player can open, 4 duplicate rows and 855 adult
// rows hidden by Hide Adult left out", or empty when nothing was.
QString left_out_text(const PlaylistRows& share);
// A write line ending in "." with the left-out text after a "; " when there is one.
QString with_left_out(QString line, const PlaylistRows& share);

// ---- Sessions -------------------------------------------------------------------------------

// The session file text: current_path, then the rows without their check flags, then the
// workset's playlist header as "m3u_header" when it has one.
std::string session_text(const QString& current_path, const ChannelList& rows,
                         const OptionalHeader& header = std::nullopt);
void write_session(const QString& current_path, const ChannelList& rows, const ChunkSink& sink,
                   const OptionalHeader& header = std::nullopt);
// The same as a JSON value.
Json session_document(const QString& current_path, const ChannelList& rows,
                      const OptionalHeader& header = std::nullopt);

struct UnpackedSession {
    QString source_path;
    JsonList rows;
    OptionalHeader header; // from "m3u_header" when it is an object
    QString error;         // one of the two shape messages; empty on success
    bool ok() const { return error.isEmpty(); }
};
UnpackedSession unpack_session_payload(const Json& payload);
// The same, taking the rows over from the payload instead of copying them.
UnpackedSession unpack_session_payload(Json&& payload);
// A session row object that holds none of the keys the load reads (name, title, url, stream_url,
// group, group-title, status, logo, tvg-logo, xtream_type, xtream_id): a row of nothing, which a
// session load leaves out rather than make a full row of it.
bool is_empty_session_row(const Json& row);

// ---- Packages -------------------------------------------------------------------------------

// What a package command does up to its dialog, and the files it then writes for a stem.
struct FocusPackage {
    std::optional<Refusal> refusal;
    ChannelList playable; // before de-duplication
    QString proposed;     // the base name the dialog proposes
};
FocusPackage prepare_focus_package(const ChannelList& rows, const QString& safe_label);
std::vector<PlannedFile> focus_package_files(const FocusPackage& package, const QString& stem,
                                             const OptionalHeader& header = std::nullopt);

struct WorksetPackage {
    std::optional<Refusal> refusal; // before the dialog
    QString proposed;
};
WorksetPackage prepare_visible_workset_package(const ChannelList& rows, const QString& default_stem);
// After the dialog: the copies to write, or the refusal when none is left.
// The files for the stem; each extra file's name is its suffix, written as "{stem}_{suffix}.json".
std::vector<PlannedFile> visible_workset_package_files(const ChannelList& rows, const QString& stem,
                                                       Json quality, Json focus,
                                                       std::vector<PlannedFile> extra_files = {},
                                                       const OptionalHeader& header = std::nullopt);

// The documents of "Package Current View" and "Quarantine Then Package".
Json current_view_quality_payload(const ViewState& view);
struct QuarantinePackage {
    ChannelList clean;      // visible rows that are not bad URLs, view order
    ChannelList quarantine; // the bad-URL visible rows, view order
    Json quality;
    Json focus;
};
QuarantinePackage prepare_quarantine_then_package(const ViewState& view);

// The rows a bad-URL quarantine writes and keeps.
struct BadUrlQuarantine {
    ChannelList bad;  // workset order
    ChannelList kept; // the records whose bucket is not "Bad URL"
};
BadUrlQuarantine split_bad_url_rows(const ChannelList& workset);

// The records whose status bucket is "Bad URL" ("Working"), workset order.
ChannelList bad_url_rows(const ChannelList& workset);
ChannelList working_rows(const ChannelList& workset);

} // namespace queldrax
