/*
 * Finds repeated channels and totals the records of each domain. Repeats are judged on trimmed,
 * lower-cased text: dedupe_channels wants url, name and group all equal, while the two key
 * functions look at a single field through keys_seen_twice. The domain report relies on the
 * classification functions, so its columns follow the same rules as the details text.
 */
#include "duplicate_analysis.h"

#include "classification.h"

#include <algorithm>
#include <unordered_map>

namespace queldrax {

namespace {

KeySet keys_seen_twice(const ChannelList& records, std::string_view key) {
    std::unordered_map<std::string, int> counts;
    counts.reserve(records.size());
    for (const ChannelPtr& record : records) {
        std::string value = trim_lower(record->text(key));
        // Empty values are not counted, so records without a url are not taken for duplicates of
        // one another.
        if (!value.empty())
            ++counts[std::move(value)];
    }
    KeySet out;
    for (auto& [value, count] : counts)
        if (count > 1)
            out.insert(value);
    return out;
}

} // namespace

ChannelList dedupe_channels(const ChannelList& records) {
    std::unordered_set<std::string> seen;
    seen.reserve(records.size());
    ChannelList kept;
    for (const ChannelPtr& record : records) {
        // Length-prefixed fields, so no text can make two different triples collide.
        std::string key;
        // The url "a", the name "bc" and an empty group give the key "1:a2:bc0:".
        for (std::string_view field : {"url", "name", "group"}) {
            const std::string value = trim_lower(record->text(field));
            key.append(std::to_string(value.size())).push_back(':');
            key.append(value);
        }
        // insert reports true only for a new key, so the first record of each triple is kept and
        // the input order is preserved.
        if (seen.insert(std::move(key)).second)
            kept.push_back(record);
    }
    return kept;
}

KeySet duplicate_url_keys(const ChannelList& records) {
    return keys_seen_twice(records, "url");
}

KeySet duplicate_name_keys(const ChannelList& records) {
    return keys_seen_twice(records, "name");
}

Json DomainReportRow::to_json() const {
    Json out = Json::object();
    out["domain"] = domain;
    out["total"] = total;
    out["checked"] = checked;
    out["working"] = working;
    out["dead"] = dead;
    out["bad_url"] = bad_url;
    out["unverified"] = unverified;
    out["live"] = live;
    out["vod"] = vod;
    out["series"] = series;
    return out;
}

std::vector<DomainReportRow> build_domain_report(const ChannelList& records) {
    std::vector<DomainReportRow> rows;
    std::unordered_map<std::string, std::size_t> index;
    for (const ChannelPtr& record : records) {
        std::string domain = get_channel_domain(*record);
        if (domain.empty())
            domain = "NO_DOMAIN";
        // The map copies the domain, which leaves it free to be moved into the new row;
        // rows.size() is the index that row will get. The reference below is taken after
        // push_back, as growth can move the rows.
        auto [it, added] = index.try_emplace(domain, rows.size());
        if (added)
            rows.push_back(DomainReportRow{std::move(domain)});
        DomainReportRow& row = rows[it->second];
        ++row.total;
        if (record->checked())
            ++row.checked;
        // Each record adds one to a single status column and a single type column, so either set
        // adds up to total.
        switch (status_bucket(*record)) {
        case Status::Working:
            ++row.working;
            break;
        case Status::Dead:
            ++row.dead;
            break;
        case Status::BadUrl:
            ++row.bad_url;
            break;
        case Status::Unverified:
            ++row.unverified;
            break;
        }
        switch (detect_content_type(*record)) {
        case ContentType::Live:
            ++row.live;
            break;
        case ContentType::Vod:
            ++row.vod;
            break;
        case ContentType::Series:
            ++row.series;
            break;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const DomainReportRow& a, const DomainReportRow& b) {
        // Largest total first, then by domain; domains are unique, so no two rows tie.
        return a.total != b.total ? a.total > b.total : a.domain < b.domain;
    });
    return rows;
}

} // namespace queldrax
