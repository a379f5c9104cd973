#pragma once

#include "channel.h"
#include "playlist_header.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace queldrax {

// Why a read gave no records: it failed (the message names the file and the reason), or it was
// stopped; none when it succeeded.
struct ReadError {
    enum class Kind : std::uint8_t { None, Failed, Stopped };
    Kind kind = Kind::None;
    QString message;

    static ReadError failed(QString text) { return {Kind::Failed, std::move(text)}; }
    static ReadError stopped() { return {Kind::Stopped, QStringLiteral("The read was stopped.")}; }
    bool ok() const { return kind == Kind::None; }
    bool operator==(const ReadError&) const = default;
};

struct LoadResult {
    JsonList records;
    OptionalHeader header; // the M3U header; a JSON playlist has none
    ReadError error;
    bool ok() const { return error.ok(); }
};

enum class Utf8Errors { Drop, Refuse };

struct JsonDocument {
    Json value;
    ReadError error;
    bool elements_handed = false; // an array whose elements went to the sink
    bool ok() const { return error.ok(); }
};

struct ReadControl;

// Reads and parses a whole JSON file. A leading byte-order mark is refused with its own message.
// With a control, the read reports its progress and a stop ends it (a Stopped error). With an
// element sink, a document that is an array hands each element there as it is read and comes
// back as an empty array (the elements handed are to be discarded on an error).
JsonDocument read_json_document(const QString& path, Utf8Errors utf8_errors, ReadControl* control = nullptr,
                                const std::function<void(Json)>* element_sink = nullptr);
// The same for text already read; `path` names the file in the error, and with `text_of_path`
// the text is that file's, read again for the line of a failure far into a large text.
JsonDocument parse_json_text(std::string text, const QString& path, Utf8Errors utf8_errors,
                             const std::atomic<bool>* stop = nullptr,
                             const std::function<void(Json)>* element_sink = nullptr,
                             bool text_of_path = false);

// The array a JSON playlist holds its rows in: the value itself, or the "channels" or else the
// "items" member of an object when that is an array; null for any other shape.
const Json* playlist_rows(const Json& value);

// Reads a playlist file: ".json" files as JSON, everything else as M3U text.
LoadResult load_channels_from_path(const QString& path);

// Shared between a read and a thread that watches it: how many bytes of the file are read, and
// a request to give up, which the read notices between blocks and between records.
struct ReadControl {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> stop{false};
};

// The same reading, handing over each record as soon as it is read. Gives the error, or none;
// on an error the records already handed over are to be discarded. The playlist's header goes to
// `header` when asked for.
using RecordSink = std::function<void(Json)>;
ReadError read_channels_from_path(const QString& path, const RecordSink& sink, ReadControl* control = nullptr,
                                  OptionalHeader* header = nullptr);

JsonList parse_playlist_text(std::string_view text, OptionalHeader* header = nullptr);

// The M3U line rule: length of the line separator at `p` (LF, CR, CR LF as one, VT, FF, FS, GS,
// RS, NEL, LS, PS), or 0. Bytes that are not UTF-8 never form one.
inline std::size_t line_separator_at(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x20) {
        if (b == '\r')
            return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        return (b == '\n' || b == 0x0B || b == 0x0C || b == 0x1C || b == 0x1D || b == 0x1E) ? 1 : 0;
    }
    if (b == 0xC2)
        return (p + 1 < end && p[1] == 0x85) ? 2 : 0;
    if (b == 0xE2)
        return (p + 2 < end && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) ? 3 : 0;
    return 0;
}

// An EXTINF attribute key: a run of ASCII letters, digits, "-" and "_".
constexpr bool is_attribute_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool is_attribute_key(std::string_view key);

// Attribute text and name of one "#EXTINF" line, split at the first comma outside double quotes
// (at the last comma when an unclosed quote hides every comma).
std::pair<std::string, std::string> split_extinf_line(std::string_view line);

JsonList parse_json_data(const Json& value);
// The record one element of a JSON playlist makes (its place counted from 1 names a row without a
// name); nothing for an element that is no row.
std::optional<Json> json_row_record(const Json& element, std::size_t position);

std::string get_group(std::string_view name);

std::string sanitize_logo_value(const Json& value);
std::string sanitize_logo_value(std::string_view value);
inline std::string sanitize_logo_value(const std::string& value) {
    return sanitize_logo_value(std::string_view(value));
}

// The logo an M3U entry line carries for a stored logo: a logo the readers stored is written as it
// is; any other is sanitised as the readers would.
std::string logo_for_writing(std::string_view stored);

// The lower-cased suffix of a path's last component, leading dots of the name not counted.
QString path_suffix(const QString& path);

} // namespace queldrax
