// M3U reading, and reading back what the M3U writer wrote.
#include "fuzz_check.h"
#include "load_normalization.h"
#include "playlist_reader.h"
#include "playlist_writer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace queldrax;

bool has_line_separator(std::string_view text) {
    for (std::string_view separator :
         {"\n", "\r", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"})
        if (text.find(separator) != std::string_view::npos)
            return true;
    return false;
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
    const JsonList records = parse_playlist_text(text);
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
    const JsonList again = parse_playlist_text(export_channels_to_m3u(plain));
    FUZZ_CHECK(again.size() == plain.size());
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

    // The load path over the same records: preparation and marking never fail.
    const NormalizedChannels loaded = prepare_and_mark_loaded_channels(records);
    FUZZ_CHECK(loaded.records.size() == records.size());
    return 0;
}
