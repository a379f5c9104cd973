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
        out.append("#EXTINF:-1 group-title=\"");
        out.append(with_single_quotes(record->text("group")));
        out.append("\" tvg-logo=\"");
        out.append(with_single_quotes(sanitize_logo_value(record->text("logo"))));
        out.append("\",");
        out.append(trim_text(name));
        out.push_back('\n');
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
