#include "classification.h"

#include "url_split.h"

#include <optional>

namespace queldrax {

namespace {

constexpr std::string_view XTREAM_PREFIX = "xtream://";

std::string_view pad_label(std::string_view label) {
    // Labels are padded to ten characters before ": ".
    static constexpr std::string_view spaces = "          ";
    // "Status" has 6 characters and gets 4 spaces. The size test keeps the unsigned subtraction
    // from wrapping for a label longer than ten.
    return spaces.substr(0, label.size() < 10 ? 10 - label.size() : 0);
}

void append_line(std::string& out, std::string_view label, std::string_view value) {
    out.append(label).append(pad_label(label)).append(": ").append(value).push_back('\n');
}

} // namespace

// ChannelFilter finds its wanted type by comparing the list's value with these texts, so a changed
// text here must be changed in the list as well.
std::string_view content_type_text(ContentType type) {
    switch (type) {
    case ContentType::Vod:
        return "VOD";
    case ContentType::Series:
        return "Series";
    case ContentType::Live:
        break;
    }
    return "Live";
}

std::string_view status_text(Status status) {
    switch (status) {
    case Status::Working:
        return STATUS_WORKING;
    case Status::BadUrl:
        return STATUS_BAD_URL;
    case Status::Dead:
        return STATUS_DEAD;
    case Status::Unverified:
        break;
    }
    return STATUS_UNVERIFIED;
}

// Exact, unlike status_bucket_of: "working" in lower case gives nothing here but counts as Working
// there.
std::optional<Status> status_named(std::string_view text) {
    for (Status status : {Status::Working, Status::BadUrl, Status::Dead, Status::Unverified})
        if (status_text(status) == text)
            return status;
    return std::nullopt;
}

// A record without a status key gives false even for Unverified, and a stored "alive" is not
// Working here although its bucket is.
bool has_status(const Channel& record, Status status) {
    std::string scratch;
    const Json* stored = record.find("status");
    return stored && value_text_view(stored, scratch) == status_text(status);
}

Json UrlSummary::to_json() const {
    Json out = Json::object();
    out["valid"] = valid;
    out["scheme"] = scheme;
    out["host"] = host;
    out["path"] = path;
    out["extension"] = extension;
    return out;
}

bool is_probably_url(std::string_view raw) {
    const std::string_view text = trim_text(link_without_headers(trim_text(raw)));
    if (text.empty())
        return false;
    // The prefix alone is enough, and it is matched in lower case only; nothing after it is looked
    // at.
    if (text.starts_with(XTREAM_PREFIX))
        return true;
    UrlView parts;
    std::string scratch;
    if (!split_url_view(text, parts, scratch))
        return false;
    if (scheme_is(parts.scheme, "file"))
        return true;
    if (parts.netloc.empty())
        return false;
    for (std::string_view scheme : {"http", "https", "rtmp", "rtsp", "rtp", "udp", "mms"})
        if (scheme_is(parts.scheme, scheme))
            return true;
    return false;
}

// The view returned points at a literal, not into the link, so it stays valid after the link's
// text is gone. The plausibility test comes first, so an rtmp link without a host gives nothing.
std::optional<std::string_view> uncontacted_scheme(std::string_view link) {
    const std::string_view text = trim_text(link_without_headers(trim_text(link)));
    if (!is_probably_url(text))
        return std::nullopt;
    if (text.starts_with(XTREAM_PREFIX))
        return "xtream";
    UrlView parts;
    std::string scratch;
    if (!split_url_view(text, parts, scratch))
        return std::nullopt;
    for (std::string_view scheme : {"rtmp", "rtp", "udp", "mms"})
        if (scheme_is(parts.scheme, scheme))
            return scheme;
    return std::nullopt;
}

bool is_probably_url(const Json& value) {
    if (value.is_string())
        return is_probably_url(std::string_view(value.get_ref<const std::string&>()));
    // A value that is not a string is judged by its text form; that temporary lives until the call
    // has returned, so the view on it holds.
    return is_probably_url(std::string_view(value_text(value)));
}

// Leaves `out` as it was for an empty text, an xtream link or one that cannot be split.
// get_url_summary differs here: it does give a host for xtream links.
void append_link_domain(std::string& out, std::string_view url) {
    const std::string_view text = trim_text(link_without_headers(trim_text(url)));
    if (text.empty() || text.starts_with(XTREAM_PREFIX))
        return;
    UrlView parts;
    std::string split_scratch;
    if (split_url_view(text, parts, split_scratch))
        append_lower_text(out, parts.netloc);
}

std::string get_channel_domain(const Channel& record) {
    std::string scratch;
    std::string domain;
    append_link_domain(domain, record.text_view("url", scratch));
    return domain;
}

namespace {

// The type an xtream_type value names, trimmed and in any case; none for other values.
std::optional<ContentType> named_content_type(std::string_view xtream_type) {
    const std::string_view xtream = trim_text(xtream_type);
    if (equals_ci(xtream, "live"))
        return ContentType::Live;
    if (equals_ci(xtream, "vod"))
        return ContentType::Vod;
    if (equals_ci(xtream, "series"))
        return ContentType::Series;
    return std::nullopt;
}

} // namespace

// An xtream_type that names a type decides alone; the link, group and name are searched only when
// it does not. Each field has its own scratch string because the views of three of them are in use
// together. A change to the rule must be made in content_type_of_lowered too, or the two will
// disagree about the same record.
ContentType detect_content_type(const Channel& record) {
    std::string scratch[4];
    if (const std::optional<ContentType> named =
            named_content_type(record.text_view("xtream_type", scratch[0])))
        return *named;
    const std::string_view url = link_without_headers(record.text_view("url", scratch[1]));
    const std::string_view name = record.text_view("name", scratch[2]);
    const std::string_view group = record.text_view("group", scratch[3]);
    // "/series/" as "/movie/" is for VOD: the path of an xtream server's series episodes (and of
    // "xtream://series/" links).
    if (contains_ci(url, "/series/") || contains_ci(group, "series") || contains_ci(name, "series"))
        return ContentType::Series;
    // Tested after series, so a group called "VOD Series" counts as Series.
    if (contains_ci(url, "/movie/") || contains_ci(group, "vod") || contains_ci(name, "vod"))
        return ContentType::Vod;
    return ContentType::Live;
}

// The searches here are case-sensitive, so a capital left in name, group or url would be missed.
// Only xtream_type may come in any case.
ContentType content_type_of_lowered(std::string_view xtream_type, std::string_view name,
                                    std::string_view group, std::string_view url) {
    if (const std::optional<ContentType> named = named_content_type(xtream_type))
        return *named;
    url = link_without_headers(url);
    if (contains(url, "/series/") || contains(group, "series") || contains(name, "series"))
        return ContentType::Series;
    if (contains(url, "/movie/") || contains(group, "vod") || contains(name, "vod"))
        return ContentType::Vod;
    return ContentType::Live;
}

// The whole trimmed text must match, in any case: " HLS " is Working, but "hls ok" is Unverified,
// as is an empty status.
Status status_bucket_of(std::string_view status) {
    const std::string_view word = trim_text(status);
    for (std::string_view working :
         {"alive", "hls", "dash", "playlist", "reachable", "protocol ok", "working"})
        if (equals_ci(word, working))
            return Status::Working;
    for (std::string_view bad : {"bad url", "invalid url", "malformed url"})
        if (equals_ci(word, bad))
            return Status::BadUrl;
    if (equals_ci(word, "dead"))
        return Status::Dead;
    return Status::Unverified;
}

Status status_bucket(const Channel& record) {
    std::string scratch;
    return status_bucket_of(record.text_view("status", scratch));
}

UrlSummary get_url_summary(const Channel& record) {
    std::string scratch;
    const std::string_view text =
        trim_text(link_without_headers(trim_text(record.text_view("url", scratch))));
    UrlSummary summary;
    if (text.empty())
        return summary;
    if (text.starts_with(XTREAM_PREFIX)) {
        const std::string_view after = text.substr(text.find("://") + 3);
        const std::size_t slash = after.find('/');
        summary.valid = true;
        summary.scheme = "xtream";
        summary.host.assign(after.substr(0, slash));
        if (slash != std::string_view::npos)
            summary.path.assign(after.substr(slash)); // "/" and what follows the first slash
        return summary;
    }
    auto parts = split_url(text);
    if (!parts)
        return summary;
    // The parts below are filled in even when this is false, so a link that splits but has a
    // scheme the program does not accept still shows its host and path.
    summary.valid = is_probably_url(text);
    summary.scheme = std::move(parts->scheme);
    summary.host = lower_text(parts->netloc);
    summary.path = std::move(parts->path);
    const std::size_t last_slash = summary.path.rfind('/');
    const std::size_t last_dot = summary.path.rfind('.');
    // The dot must come after the last slash: "/live/1.TS" gives "ts", while in "/a.b/list" the
    // dot at 2 lies before the slash at 4 and there is no extension.
    if (last_dot != std::string::npos && (last_slash == std::string::npos || last_dot > last_slash))
        summary.extension = lower_text(std::string_view(summary.path).substr(last_dot + 1));
    return summary;
}

std::string build_details_text(const Channel* record) {
    if (!record)
        return {};
    const std::string domain = get_channel_domain(*record);
    const std::string logo = record->text("logo");
    // The stored text is shown as it is and its bucket on a line of its own, so "alive" appears
    // beside "Working". The default is for a missing key, not for an empty value.
    const std::string status =
        record->contains("status") ? record->text("status") : std::string(STATUS_UNVERIFIED);
    std::string out;
    out.append("CHANNEL\n");
    append_line(out, "Name", record->text("name"));
    append_line(out, "Group", record->text("group"));
    append_line(out, "Type", content_type_text(detect_content_type(*record)));
    append_line(out, "Domain", domain.empty() ? std::string_view("N/A") : std::string_view(domain));
    append_line(out, "Status", status);
    append_line(out, "Bucket", status_text(status_bucket(*record)));
    append_line(out, "Logo", logo.empty() ? std::string_view("N/A") : std::string_view(logo));
    out.append("\nLINK\n");
    out.append(record->text("url")).push_back('\n');
    return out;
}

} // namespace queldrax
