#include "channel_facts.h"

namespace queldrax {

const ChannelFacts& channel_facts(const Channel& record) {
    if (record.facts_cache && record.facts_version == record.version())
        return *record.facts_cache;
    if (!record.facts_cache)
        record.facts_cache = std::make_shared<ChannelFacts>();
    ChannelFacts& facts = *record.facts_cache;
    facts.type = detect_content_type(record);
    facts.bucket = status_bucket(record);
    facts.domain = get_channel_domain(record);
    std::string joined;
    std::string scratch;
    for (std::string_view key : {"name", "group", "url"}) {
        if (!joined.empty() || key != "name")
            joined.push_back(' ');
        joined.append(record.text_view(key, scratch));
    }
    // Lower-casing the joined text equals joining the lower-cased parts: the spaces end words.
    const std::size_t prefix = joined.size();
    joined.push_back(' ');
    joined.append(record.text_view("status", scratch));
    joined.push_back(' ');
    joined.append(content_type_text(facts.type));
    joined.push_back(' ');
    joined.append(facts.domain);
    facts.search_text = lower_text(joined);
    // Lower-casing can change byte lengths; find the prefix end again by lowering it alone.
    facts.name_group_url_length = is_ascii(std::string_view(joined).substr(0, prefix))
                                      ? prefix
                                      : lower_text(std::string_view(joined).substr(0, prefix)).size();
    record.facts_version = record.version();
    return facts;
}

} // namespace queldrax
