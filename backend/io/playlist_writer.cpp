/*
 * Turns channel records into M3U text and prepares stripped or filtered copies of rows for export.
 * The text path runs through write_channels_m3u, which builds a header and then one entry per
 * record in a single buffer and hands that buffer to a sink in pieces; the string export is the
 * same path with a sink that appends. Free text passes through append_field, while keys and whole
 * "#" lines are written raw and so are checked first and dropped if unfit. The line-separator rule
 * comes from the reader, so both sides agree on where a line ends.
 */
#include "io/playlist_writer.h"

#include "classification.h"
#include "io/playlist_reader.h"

#include <algorithm>
#include <array>

namespace queldrax {

namespace {

// Length of the reader's line separator at `at`, or 0.
std::size_t separator_length(std::string_view text, std::size_t at) {
    // The bytes must be unsigned: where plain char is signed, 0xC2 and 0xE2 would be negative and
    // never match.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return line_separator_at(p + at, p + text.size());
}

// Stepping one byte at a time cannot give a false match inside a UTF-8 character, since
// continuation bytes (0x80 to 0xBF) never start a separator.
bool has_separator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (separator_length(text, i) != 0)
            return true;
    return false;
}

// Bytes that may start a line separator, and the double quote (0x22).
constexpr std::array<bool, 256> SPECIAL = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {0x0A, 0x0D, 0x0B, 0x0C, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2, 0x22})
        table[c] = true;
    return table;
}();

enum class Field { Value, Name, Link };

// Appends a field so that it stays on its line. In an attribute value (Value) a double quote
// becomes a single quote and a line separator a blank; in a name a separator becomes a blank; in a
// link the separator's bytes are percent-encoded, which a link may hold and a player decodes.
void append_field(std::string& out, std::string_view text, Field field) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Start of the text not yet copied; ordinary bytes are only counted, then appended in one go
    // before each replacement and at the end.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!SPECIAL[bytes[i]]) {
            ++i;
            continue;
        }
        const std::size_t n = line_separator_at(bytes + i, bytes + text.size());
        // A special byte may still be harmless: 0xC2 also starts the pound sign (C2 A3), which
        // gives n = 0 and stays as it is. A quote is replaced only in an attribute value.
        if (n == 0 && (text[i] != '"' || field != Field::Value)) {
            ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        // Only a quote in an attribute value gets here with n = 0.
        if (n == 0) {
            out.push_back('\'');
            ++i;
        } else if (field == Field::Link) {
            // The end is fixed before the loop because i itself moves. CR LF (n = 2) becomes
            // "%0D%0A"; in a name or value it becomes a single blank.
            for (const std::size_t end = i + n; i < end; ++i) {
                out.push_back('%');
                out.push_back(hex[bytes[i] >> 4]);
                out.push_back(hex[bytes[i] & 0x0F]);
            }
        } else {
            out.push_back(' ');
            i += n;
        }
        run = i;
    }
    out.append(text.substr(run));
}

void append_attribute_value(std::string& out, std::string_view value) {
    append_field(out, value, Field::Value);
}

void append_attributes(std::string& out, const Json* attributes) {
    if (!attributes || !attributes->is_object())
        return;
    std::string scratch;
    for (const auto& [key, value] : attributes->get_ref<const Json::object_t&>()) {
        // The group and logo are written from the record's own fields by write_channels_m3u, so
        // keeping them here would put the same key on the line twice. The key goes out unescaped,
        // hence the check on its characters.
        if (!is_attribute_key(key) || key == "group-title" || key == "tvg-logo")
            continue;
        out.push_back(' ');
        out.append(key);
        out.append("=\"");
        append_attribute_value(out, value_text_view(&value, scratch));
        out.push_back('"');
    }
}

// A "#" line that can stand on its own: entry lines and headers would start or end entries.
bool writable_line(std::string_view line) {
    // These lines are written whole, without append_field, so one that holds a separator is
    // refused rather than altered. An empty line fails the first test.
    return line.starts_with('#') && !line.starts_with("#EXTINF") && !line.starts_with("#EXTM3U") &&
           !has_separator(line);
}

// Option lines a player reads between the entry line and the link. A group line could contradict
// the group written as group-title.
void append_directives(std::string& out, const Json* directives) {
    if (!directives || !directives->is_array())
        return;
    for (const Json& item : *directives) {
        if (!item.is_string())
            continue;
        const std::string_view line = item.get_ref<const std::string&>();
        if (!writable_line(line) || line.starts_with("#EXTGRP"))
            continue;
        out.append(line);
        out.push_back('\n');
    }
}

void append_header(std::string& out, const PlaylistHeader* header) {
    out.append("#EXTM3U");
    if (header) {
        for (const auto& [key, value] : header->attributes) {
            // A key with a blank, a quote or "=" would break the header line, so its whole
            // attribute is left out.
            if (!is_attribute_key(key))
                continue;
            out.push_back(' ');
            out.append(key);
            out.append("=\"");
            append_attribute_value(out, value);
            out.push_back('"');
        }
    }
    out.push_back('\n');
    if (header)
        for (const std::string& line : header->lines)
            if (writable_line(line)) {
                out.append(line);
                out.push_back('\n');
            }
}

ChannelPtr clean_copy(const Json& object, bool strip_checked) {
    auto copy = Channel::create(object);
    if (strip_checked)
        copy->remove("_checked");
    return copy;
}

// Rows dropped here are not added to skipped, which still counts only the elements that were not
// objects.
RowCopies keep_playable(RowCopies copies) {
    std::erase_if(copies.rows, [](const ChannelPtr& row) {
        const std::string url = row->text("url");
        const std::string_view link = trim_text(url);
        return !is_probably_url(link) || link.starts_with("xtream://");
    });
    return copies;
}

} // namespace

void write_channels_m3u(const ChannelList& records, const PlaylistHeader* header, const ChunkSink& sink) {
    // The size is tested after a whole entry, so a piece always ends at an entry's end and may
    // exceed 1 MiB by part of the last entry; the extra 4096 bytes reserved usually absorb that
    // without a reallocation.
    constexpr std::size_t PIECE = std::size_t(1) << 20;
    std::string out;
    out.reserve(PIECE + 4096);
    append_header(out, header);
    for (const ChannelPtr& record : records) {
        // Kept in a named string because url is a view into it until the link is written.
        const std::string raw_url = record->text("url");
        const std::string_view url = trim_text(raw_url);
        // A record without a link writes nothing, not even its "#EXTINF" line.
        if (url.empty())
            continue;
        std::string name = record->text("name");
        if (name.empty())
            name = "Unknown";
        out.append("#EXTINF:-1");
        append_attributes(out, record->find(M3U_ATTRIBUTES_KEY));
        out.append(" group-title=\"");
        append_attribute_value(out, record->text("group"));
        out.append("\" tvg-logo=\"");
        append_attribute_value(out, logo_for_writing(record->text("logo")));
        out.append("\",");
        append_field(out, trim_text(name), Field::Name);
        out.push_back('\n');
        append_directives(out, record->find(M3U_DIRECTIVES_KEY));
        append_field(out, url, Field::Link);
        out.push_back('\n');
        if (out.size() >= PIECE) {
            // A false result ends the export at once, with no final call. The buffer is cleared
            // afterwards, so a sink must use or copy the piece before it returns.
            if (!sink(out))
                return;
            out.clear();
        }
    }
    // Sends the remainder, or the header alone when no record has a link. The piece is empty if
    // the last entry written had just filled one, so a sink must accept that.
    sink(out);
}

std::string export_channels_to_m3u(const ChannelList& records, const PlaylistHeader* header) {
    std::string out;
    write_channels_m3u(records, header, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

// The rows keep the order of the input, but with skipped elements a row's index no longer matches
// its index in values.
RowCopies build_clean_row_exports(const JsonList& values, bool strip_checked) {
    RowCopies out;
    out.rows.reserve(values.size());
    for (const Json& value : values) {
        if (value.is_object())
            out.rows.push_back(clean_copy(value, strip_checked));
        else
            ++out.skipped;
    }
    return out;
}

RowCopies build_clean_row_exports(const ChannelList& records, bool strip_checked) {
    RowCopies out;
    out.rows.reserve(records.size());
    for (const ChannelPtr& record : records)
        out.rows.push_back(clean_copy(record->json(), strip_checked));
    return out;
}

RowCopies build_external_row_exports(const JsonList& values) {
    return keep_playable(build_clean_row_exports(values));
}

RowCopies build_external_row_exports(const ChannelList& records) {
    return keep_playable(build_clean_row_exports(records));
}

} // namespace queldrax
