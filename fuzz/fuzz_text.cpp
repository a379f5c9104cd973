// The text rules: repair gives valid UTF-8, trimming and lower-casing keep it valid, the
// matching shortcuts agree with lowering, and Qt text carries every character there and back.
#include "fuzz_check.h"
#include "text_rules.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string dropped = sanitize_utf8(raw, InvalidUtf8::Drop);
    const std::string replaced = sanitize_utf8(raw, InvalidUtf8::Replace);
    FUZZ_CHECK(is_valid_utf8(dropped) && is_valid_utf8(replaced));
    FUZZ_CHECK(is_valid_utf8(raw) == (dropped == raw));
    std::string in_place = raw;
    drop_invalid_utf8(in_place);
    FUZZ_CHECK(in_place == dropped);

    const std::string_view trimmed = trim_text(replaced);
    FUZZ_CHECK(trim_text(trimmed) == trimmed && is_valid_utf8(trimmed));

    const std::string lowered = lower_text(replaced);
    FUZZ_CHECK(is_valid_utf8(lowered));
    FUZZ_CHECK(trim_lower(replaced) == lower_text(trimmed));
    for (std::string_view needle : {"news", "sport", "xtream://", "s", "vod"}) {
        FUZZ_CHECK(contains_ci(replaced, needle) == (lowered.find(needle) != std::string::npos));
        FUZZ_CHECK(starts_with_ci(replaced, needle) == lowered.starts_with(needle));
    }

    FUZZ_CHECK(to_std(to_qstring(replaced)) == replaced);
    FUZZ_CHECK(is_valid_utf8(percent_decode(replaced)));
    return 0;
}
