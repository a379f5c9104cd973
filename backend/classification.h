#pragma once

#include "channel.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace queldrax {

enum class ContentType : std::uint8_t { Live, Vod, Series };
enum class StatusBucket : std::uint8_t { Working, BadUrl, Dead, Unverified };

std::string_view content_type_text(ContentType type);     // "Live", "VOD", "Series"
std::string_view status_bucket_text(StatusBucket bucket); // "Working", "Bad URL", "Dead", "Unverified"

struct UrlSummary {
    bool valid = false;
    std::string scheme;
    std::string host;
    std::string path;
    std::string extension;

    bool operator==(const UrlSummary&) const = default;
    Json to_json() const;
};

// Whether the text, trimmed, looks like a stream link a player could open.
bool is_probably_url(std::string_view text);
bool is_probably_url(const Json& value);

std::string get_channel_domain(const Channel& record);
// The domain of a link as text (the url key's value), appended to `out`.
void append_link_domain(std::string& out, std::string_view url);
ContentType detect_content_type(const Channel& record);
// The same rule over the record's xtream_type as stored and its name, group and url lower-cased
// already (lower_text), for callers that lower them anyway.
ContentType content_type_of_lowered(std::string_view xtream_type, std::string_view name,
                                    std::string_view group, std::string_view url);
StatusBucket status_bucket(const Channel& record);
StatusBucket status_bucket_of(std::string_view status);
UrlSummary get_url_summary(const Channel& record);

// The printable description of a record; empty text for none.
std::string build_details_text(const Channel* record);

} // namespace queldrax
