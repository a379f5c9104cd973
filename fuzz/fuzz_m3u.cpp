// M3U reading, and reading back what the M3U writer wrote.
#include "fuzz_check.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "io/playlist_writer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace queldrax;

constexpr std::string_view SEPARATORS[] = {"\n",   "\r",   "\x0b",     "\x0c",         "\x1c",
                                           "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};

bool has_line_separator(std::string_view text) {
    for (std::string_view separator : SEPARATORS)
        if (text.find(separator) != std::string_view::npos)
            return true;
    return false;
}

// A link as an M3U text holds it: the bytes of every separator percent-encoded.
std::string encoded_link(std::string_view url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < url.size();) {
        std::size_t length = 0;
        for (std::string_view separator : SEPARATORS)
            if (url.substr(i).starts_with(separator))
                length = separator.size();
        if (length == 0) {
            out.push_back(url[i++]);
            continue;
        }
        for (const std::size_t end = i + length; i < end; ++i) {
            out.push_back('%');
            out.push_back(hex[static_cast<unsigned char>(url[i]) >> 4]);
            out.push_back(hex[static_cast<unsigned char>(url[i]) & 0x0F]);
        }
    }
    return out;
}

// Fields made of the input with every separator in them, each followed by what would start an
// entry: written and read again, each record is still one entry, with its own link.
void check_one_entry_per_record(std::string_view text) {
    const std::string valid = sanitize_utf8(text, InvalidUtf8::Drop);
    std::vector<std::string> pieces;
    for (std::size_t from = 0; pieces.size() < 6;) {
        const std::size_t nul = valid.find('\0', from);
        pieces.push_back(valid.substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos)
            break;
        from = nul + 1;
    }
    pieces.resize(6);
    std::string injected;
    for (std::string_view separator : SEPARATORS)
        injected.append(separator).append("#EXTINF:-1,Injected");
    ChannelList rows;
    for (int i = 0; i < 3; ++i) {
        Json row = Json::object();
        row["name"] = pieces[0] + injected;
        row["url"] = "http://h/" + pieces[1] + injected + "/end";
        row["group"] = pieces[2] + injected;
        row["logo"] = "http://l/" + pieces[3] + injected + ".png";
        rows.push_back(Channel::create(std::move(row)));
    }
    PlaylistHeader header;
    header.add_attribute("x-tvg-url", pieces[4] + injected);
    header.lines.push_back("#" + pieces[5] + injected);
    header.lines.push_back("#EXT-X-APP " + pieces[5]);
    OptionalHeader header_again;
    const JsonList again = parse_playlist_text(export_channels_to_m3u(rows, &header), &header_again);
    FUZZ_CHECK(again.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(json_text(again[i], "url") == encoded_link(trim_text(rows[i]->text("url"))));
    FUZZ_CHECK(header_again && header_again->attribute("x-tvg-url") &&
               !has_line_separator(*header_again->attribute("x-tvg-url")));
}

// Text the writer writes and the reader gives back unchanged.
bool plain_field(std::string_view text) {
    return !text.empty() && trim_text(text) == text && text.find(',') == std::string_view::npos &&
           text.find('"') == std::string_view::npos && !has_line_separator(text);
}

// The reader finds group-title and tvg-logo by a plain search for `group-title="` and
// `tvg-logo="`. A written attribute forms that text when its key ends in the name, or its value in
// the name and "=" (the closing quote follows), and then hides the group or logo written after it.
bool shadows_group_or_logo(const Json& record) {
    const Json* attributes = json_find(record, M3U_ATTRIBUTES_KEY);
    if (!attributes)
        return false;
    for (const auto& [key, value] : attributes->items()) {
        const std::string_view text = value.get_ref<const std::string&>();
        if (std::string_view(key).ends_with("group-title") || std::string_view(key).ends_with("tvg-logo") ||
            text.ends_with("group-title=") || text.ends_with("tvg-logo="))
            return true;
    }
    return false;
}

// Option lines the writer writes: group lines are written as the group instead.
Json directives_without_groups(const Json& record) {
    Json out = Json::array();
    if (const Json* lines = json_find(record, M3U_DIRECTIVES_KEY))
        for (const Json& line : *lines)
            if (!line.get_ref<const std::string&>().starts_with("#EXTGRP"))
                out.push_back(line);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OptionalHeader header;
    const JsonList records = parse_playlist_text(text, &header);
    if (header) {
        for (const auto& [key, value] : header->attributes)
            FUZZ_CHECK(is_attribute_key(key) && is_valid_utf8(value));
        for (const std::string& line : header->lines)
            FUZZ_CHECK(line.starts_with('#') && !line.starts_with("#EXTINF") &&
                       !line.starts_with("#EXTM3U") && !has_line_separator(line) && is_valid_utf8(line));
    }
    for (const Json& record : records) {
        FUZZ_CHECK(record.is_object() && record.size() >= 7 && record.size() <= 9);
        for (const auto& [key, value] : record.items()) {
            if (key == M3U_ATTRIBUTES_KEY) {
                FUZZ_CHECK(value.is_object() && !value.empty());
                for (const auto& [name, item] : value.items())
                    FUZZ_CHECK(!name.empty() && item.is_string() &&
                               is_valid_utf8(item.get_ref<const std::string&>()) &&
                               item.get_ref<const std::string&>().find('"') == std::string::npos);
            } else if (key == M3U_DIRECTIVES_KEY) {
                FUZZ_CHECK(value.is_array() && !value.empty());
                for (const Json& line : value)
                    FUZZ_CHECK(line.is_string() && line.get_ref<const std::string&>().starts_with('#') &&
                               !has_line_separator(line.get_ref<const std::string&>()));
            } else {
                FUZZ_CHECK(value.is_string() && is_valid_utf8(value.get_ref<const std::string&>()));
            }
        }
        FUZZ_CHECK(!json_text(record, "name").empty());
        FUZZ_CHECK(!json_text(record, "url").starts_with('#'));
    }

    ChannelList plain;
    for (const Json& record : records) {
        const std::string url = json_text(record, "url");
        if (plain_field(json_text(record, "name")) && plain_field(json_text(record, "group")) &&
            !trim_text(url).empty() && !shadows_group_or_logo(record))
            plain.push_back(Channel::create(record));
    }
    OptionalHeader header_again;
    const JsonList again = parse_playlist_text(export_channels_to_m3u(plain, header), &header_again);
    FUZZ_CHECK(again.size() == plain.size());
    // The header comes back (every written text has one), unless an unquoted value held a double
    // quote, which is written as a single quote.
    const PlaylistHeader expected_header = header.value_or(PlaylistHeader{});
    bool quoted_values = true;
    for (const auto& [key, value] : expected_header.attributes)
        quoted_values = quoted_values && value.find('"') == std::string::npos;
    FUZZ_CHECK(header_again && (!quoted_values || *header_again == expected_header));
    for (std::size_t i = 0; i < plain.size(); ++i) {
        FUZZ_CHECK(json_text(again[i], "name") == plain[i]->text("name"));
        FUZZ_CHECK(json_text(again[i], "group") == plain[i]->text("group"));
        FUZZ_CHECK(json_text(again[i], "url") == trim_text(plain[i]->text("url")));
        const Json* attributes = plain[i]->find(M3U_ATTRIBUTES_KEY);
        const Json* attributes_again = json_find(again[i], M3U_ATTRIBUTES_KEY);
        FUZZ_CHECK((!attributes && !attributes_again) ||
                   (attributes && attributes_again && *attributes == *attributes_again));
        FUZZ_CHECK(directives_without_groups(plain[i]->json()) == directives_without_groups(again[i]));
    }

    check_one_entry_per_record(text);

    // The load path over the same records: preparation and marking never fail.
    const NormalizedChannels loaded = prepare_and_mark_loaded_channels(records);
    FUZZ_CHECK(loaded.records.size() == records.size());
    return 0;
}
