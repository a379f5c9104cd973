// JSON playlist reading: any text gives records or the reader's error, never a crash, and what
// the JSON writer writes of a document reads back as the same document.
#include "fuzz_check.h"
#include "io/json_parser.h"
#include "io/json_writer.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

namespace {

// Equal values of equal kinds all the way down (5 and 5u are not the same here).
bool same_value(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        auto other = b.begin();
        for (auto it = a.begin(); it != a.end(); ++it, ++other)
            if (it.key() != other.key() || !same_value(it.value(), other.value()))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_value(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// The project's parser against the library's own on the same valid UTF-8 text, where the library
// can take it (no NUL, which it reads as the end; shallow enough for its recursion) and where the
// project lets it come (the library skips a leading byte-order mark, which the reader refuses first).
void compare_parsers(std::string text) {
    drop_invalid_utf8(text);
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string::npos ||
        std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{') > 400)
        return;
    const JsonParse fast = parse_json_value(text);
    Json slow;
    bool slow_ok = true;
    try {
        slow = Json::parse(text);
    } catch (const Json::exception&) {
        slow_ok = false;
    }
    FUZZ_CHECK(fast.ok() == slow_ok);
    if (slow_ok)
        FUZZ_CHECK(same_value(fast.value, slow));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    compare_parsers(text);
    const JsonDocument document =
        parse_json_text(std::move(text), QStringLiteral("fuzz.json"), Utf8Errors::Drop);
    if (!document.ok())
        return 0;
    const std::string written = to_json_text(document.value);
    FUZZ_CHECK(is_ascii(written));
    const JsonDocument again = parse_json_text(written, QStringLiteral("again.json"), Utf8Errors::Refuse);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.value == document.value);

    const JsonList records = parse_json_data(document.value);
    NormalizedChannels loaded = prepare_and_mark_loaded_channels(records);
    for (const ChannelPtr& record : loaded.records) {
        FUZZ_CHECK(!record->text("name").empty());
        FUZZ_CHECK(!record->text("status").empty());
        (void)record->checked();
    }
    if (const Json* rows = playlist_rows(document.value)) {
        JsonList elements(rows->begin(), rows->end());
        const NormalizedChannels session = prepare_and_mark_loaded_channels(std::move(elements));
        FUZZ_CHECK(session.records.size() + static_cast<std::size_t>(session.skipped) == rows->size());
    }
    return 0;
}
