#include "channel_facts.h"

namespace queldrax {

const std::string_view ADULT_PATTERNS[11] = {"adult",   "xxx",      "porn",    "sex",     "erotic",  "18+",
                                             "18 plus", "onlyfans", "playboy", "hustler", "brazzers"};

namespace {

// The value of a key as text: a view into the record when it is text, else its text form kept
// in the facts' own slot.
std::string_view stored_text(const Channel& record, std::string_view key, ChannelFacts& facts,
                             std::size_t slot) {
    const Json* value = record.find(key);
    if (!value)
        return {};
    if (value->is_string())
        return value->get_ref<const std::string&>();
    if (!facts.converted)
        facts.converted = std::make_unique<std::array<std::string, 3>>();
    (*facts.converted)[slot] = value_text(*value);
    return (*facts.converted)[slot];
}

} // namespace

const ChannelFacts& channel_facts(const Channel& record) {
    if (record.facts_cache && record.facts_version == record.version())
        return *record.facts_cache;
    if (!record.facts_cache)
        record.facts_cache = std::make_shared<ChannelFacts>();
    ChannelFacts& facts = *record.facts_cache;
    facts.type = detect_content_type(record);
    facts.bucket = status_bucket(record);
    facts.name = stored_text(record, "name", facts, 0);
    facts.group = stored_text(record, "group", facts, 1);
    facts.status = record.contains("status") ? stored_text(record, "status", facts, 2) : STATUS_UNVERIFIED;
    const std::string domain = get_channel_domain(record);
    std::string scratch;
    std::string part;
    part.append(facts.name).push_back(' ');
    part.append(facts.group).push_back(' ');
    part.append(record.text_view("url", scratch));
    // Lowering the parts one by one equals lowering the joined text: the spaces end words.
    facts.search_text = lower_text(part);
    facts.looks_adult = false;
    for (std::string_view pattern : ADULT_PATTERNS)
        facts.looks_adult = facts.looks_adult || facts.search_text.find(pattern) != std::string::npos;
    part.clear();
    part.push_back(' ');
    // The search sees the status as stored: empty when the key is missing.
    part.append(record.contains("status") ? facts.status : std::string_view());
    part.push_back(' ');
    part.append(content_type_text(facts.type));
    part.push_back(' ');
    facts.search_text.append(lower_text(part));
    facts.search_text.append(domain);
    facts.search_text.shrink_to_fit();
    facts.domain = std::string_view(facts.search_text).substr(facts.search_text.size() - domain.size());
    record.facts_version = record.version();
    record.naming_touched = false;
    return facts;
}

} // namespace queldrax
