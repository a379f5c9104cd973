#pragma once

#include "channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace queldrax {

enum class ContentType : std::uint8_t { Live, Vod, Series };
// The statuses the program writes (marks and verdicts), and what any stored status counts as.
enum class Status : std::uint8_t { Working, BadUrl, Dead, Unverified };

std::string_view content_type_text(ContentType type); // "Live", "VOD", "Series"
std::string_view status_text(Status status);          // "Working", "Bad URL", "Dead", "Unverified"
// The status whose text this is exactly; nothing for any other text.
std::optional<Status> status_named(std::string_view text);
// Whether the record's status is stored as exactly this status's text.
bool has_status(const Channel& record, Status status);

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
// A link this program never contacts: plausible, and of a scheme that is none of http, https and
// file (udp, rtp, rtmp, mms, and "xtream" for xtream:// links); rtsp links are asked. Gives the scheme in
// lower case; nothing for a link it contacts or a text that is no link. Verification and the ready rows both
// decide by this, so a row kept as "cannot be checked" is one the check never contacted.
std::optional<std::string_view> uncontacted_scheme(std::string_view link);
// The reason of a provider's link refused while its account had no connection left: the link is
// not known to be dead, so it stays to be checked, as a link that cannot be checked does.
inline constexpr std::string_view PROVIDER_LIMIT_REASON = "provider connection limit reached";

std::string get_channel_domain(const Channel& record);
// The domain of a link as text (the url key's value), appended to `out`.
void append_link_domain(std::string& out, std::string_view url);
ContentType detect_content_type(const Channel& record);
// The same rule over the record's xtream_type as stored and its name, group and url lower-cased
// already (lower_text), for callers that lower them anyway.
ContentType content_type_of_lowered(std::string_view xtream_type, std::string_view name,
                                    std::string_view group, std::string_view url);
Status status_bucket(const Channel& record);
Status status_bucket_of(std::string_view status);
UrlSummary get_url_summary(const Channel& record);

// The printable description of a record; empty text for none.
std::string build_details_text(const Channel* record);

} // namespace queldrax
