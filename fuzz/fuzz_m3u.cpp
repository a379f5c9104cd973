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
    for (std::string_view separator : {"\n", "\r", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\xc2\x85",
                                       "\xe2\x80\xa8", "\xe2\x80\xa9"})
        if (text.find(separator) != std::string_view::npos)
            return true;
    return false;
}

// Text the writer writes and the reader gives back unchanged.
bool plain_field(std::string_view text) {
    return !text.empty() && trim_text(text) == text && text.find(',') == std::string_view::npos &&
           text.find('"') == std::string_view::npos && !has_line_separator(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const JsonList records = parse_playlist_text(text);
    for (const Json& record : records) {
        FUZZ_CHECK(record.is_object() && record.size() == 7);
        for (const auto& [key, value] : record.items())
            FUZZ_CHECK(value.is_string() && is_valid_utf8(value.get_ref<const std::string&>()));
        FUZZ_CHECK(!json_text(record, "name").empty());
    }

    ChannelList plain;
    for (const Json& record : records) {
        const std::string url = json_text(record, "url");
        if (plain_field(json_text(record, "name")) && plain_field(json_text(record, "group")) &&
            !trim_text(url).empty() && !url.starts_with('#'))
            plain.push_back(Channel::create(record));
    }
    const JsonList again = parse_playlist_text(export_channels_to_m3u(plain));
    FUZZ_CHECK(again.size() == plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        FUZZ_CHECK(json_text(again[i], "name") == plain[i]->text("name"));
        FUZZ_CHECK(json_text(again[i], "group") == plain[i]->text("group"));
        FUZZ_CHECK(json_text(again[i], "url") == trim_text(plain[i]->text("url")));
    }

    // The load path over the same records: preparation and marking never fail.
    const NormalizedChannels loaded = prepare_and_mark_loaded_channels(records);
    FUZZ_CHECK(loaded.records.size() == records.size());
    return 0;
}
