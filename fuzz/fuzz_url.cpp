// Link splitting and every classification of a record built around the link.
#include "classification.h"
#include "fuzz_check.h"
#include "io/playlist_reader.h"
#include "url_split.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    // Everything below gets this repaired text, so the UTF-8 checks test what the functions make
    // of valid input, not how they treat broken bytes.
    const std::string link = sanitize_utf8(raw, InvalidUtf8::Replace);

    const auto parts = split_url(link);
    UrlView view;
    std::string scratch;
    const bool viewed = split_url_view(link, view, scratch);
    // Both splitters must accept or refuse the same links.
    FUZZ_CHECK(viewed == parts.has_value());
    if (parts) {
        // The view keeps the scheme's case, so "HTTP" there has to match "http" in parts; host and
        // path are compared byte for byte.
        FUZZ_CHECK(parts->scheme == lower_text(view.scheme));
        FUZZ_CHECK(parts->netloc == view.netloc && parts->path == view.path);
    }

    Json object = Json::object();
    // The same text goes into every field, so each rule that reads a field meets arbitrary input.
    object["name"] = link;
    object["url"] = link;
    object["group"] = link;
    object["status"] = link;
    object["logo"] = link;
    object["xtream_type"] = link;
    const Channel record(object);
    const bool plausible = is_probably_url(std::string_view(link));
    const UrlSummary summary = get_url_summary(record);
    if (!trim_text(link).starts_with("xtream://"))
        FUZZ_CHECK(summary.valid == plausible);
    const std::string domain = get_channel_domain(record);
    FUZZ_CHECK(is_valid_utf8(domain) && is_valid_utf8(summary.host) && is_valid_utf8(summary.path));
    (void)detect_content_type(record);
    (void)status_bucket(record);
    FUZZ_CHECK(is_valid_utf8(build_details_text(&record)));
    FUZZ_CHECK(is_valid_utf8(sanitize_logo_value(std::string_view(link))));
    return 0;
}
