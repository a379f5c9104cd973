// JSON playlist reading: any text gives records or the reader's error, never a crash, and what
// the JSON writer writes of a document reads back as the same document.
#include "fuzz_check.h"
#include "json_writer.h"
#include "load_normalization.h"
#include "playlist_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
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
