#include "playlist_writer.h"

#include "classification.h"
#include "playlist_reader.h"

#include <algorithm>

namespace queldrax {

namespace {

std::string with_single_quotes(std::string text) {
    std::replace(text.begin(), text.end(), '"', '\'');
    return text;
}

// Length of the reader's line separator at `at`, or 0.
std::size_t separator_length(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return line_separator_at(p + at, p + text.size());
}

bool has_separator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (separator_length(text, i) != 0)
            return true;
    return false;
}

// An attribute value on one line: double quotes become single quotes, line separators blanks.
void append_attribute_value(std::string& out, std::string_view value) {
    for (std::size_t i = 0; i < value.size();) {
        if (const std::size_t n = separator_length(value, i)) {
            out.push_back(' ');
            i += n;
            continue;
        }
        out.push_back(value[i] == '"' ? '\'' : value[i]);
        ++i;
    }
}

void append_attributes(std::string& out, const Json* attributes) {
    if (!attributes || !attributes->is_object())
        return;
    std::string scratch;
    for (const auto& [key, value] : attributes->get_ref<const Json::object_t&>()) {
        if (!is_attribute_key(key) || key == "group-title" || key == "tvg-logo")
            continue;
        out.push_back(' ');
        out.append(key);
        out.append("=\"");
        append_attribute_value(out, value_text_view(&value, scratch));
        out.push_back('"');
    }
}

// Option lines a player reads between the entry line and the link. Entry lines and headers would
// start or end entries, and a group line could contradict the group written as group-title.
void append_directives(std::string& out, const Json* directives) {
    if (!directives || !directives->is_array())
        return;
    for (const Json& item : *directives) {
        if (!item.is_string())
            continue;
        const std::string_view line = item.get_ref<const std::string&>();
        if (!line.starts_with('#') || line.starts_with("#EXTINF") || line.starts_with("#EXTM3U") ||
            line.starts_with("#EXTGRP") || has_separator(line))
            continue;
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

RowCopies keep_playable(RowCopies copies) {
    std::erase_if(copies.rows, [](const ChannelPtr& row) {
        const std::string url = row->text("url");
        const std::string_view link = trim_text(url);
        return !is_probably_url(link) || link.starts_with("xtream://");
    });
    return copies;
}

} // namespace

std::string export_channels_to_m3u(const ChannelList& records) {
    std::string out = "#EXTM3U\n";
    for (const ChannelPtr& record : records) {
        const std::string raw_url = record->text("url");
        const std::string_view url = trim_text(raw_url);
        if (url.empty())
            continue;
        std::string name = record->text("name");
        if (name.empty())
            name = "Unknown";
        out.append("#EXTINF:-1");
        append_attributes(out, record->find(M3U_ATTRIBUTES_KEY));
        out.append(" group-title=\"");
        out.append(with_single_quotes(record->text("group")));
        out.append("\" tvg-logo=\"");
        out.append(with_single_quotes(sanitize_logo_value(record->text("logo"))));
        out.append("\",");
        out.append(trim_text(name));
        out.push_back('\n');
        append_directives(out, record->find(M3U_DIRECTIVES_KEY));
        out.append(url);
        out.push_back('\n');
    }
    return out;
}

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
