#include "channel_facts.h"

#include <cstring>
#include <new>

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

// The facts with room for `text_size` bytes of search text right after them.
ChannelFacts* new_facts(std::size_t text_size) {
    void* block = ::operator new(sizeof(ChannelFacts) + text_size);
    return new (block) ChannelFacts();
}

char* text_room(ChannelFacts* facts) {
    return reinterpret_cast<char*>(facts + 1);
}

} // namespace

void FactsRelease::operator()(ChannelFacts* facts) const noexcept {
    facts->~ChannelFacts();
    ::operator delete(facts);
}

const ChannelFacts& channel_facts(const Channel& record) {
    if (record.facts_cache && record.facts_version == record.version())
        return *record.facts_cache;
    // The texts first, into scratch space of this thread; then one block of the right size.
    thread_local ChannelFacts draft;
    draft.converted.reset();
    draft.type = detect_content_type(record);
    draft.bucket = status_bucket(record);
    draft.name = stored_text(record, "name", draft, 0);
    draft.group = stored_text(record, "group", draft, 1);
    draft.status = record.contains("status") ? stored_text(record, "status", draft, 2) : STATUS_UNVERIFIED;
    const std::string domain = get_channel_domain(record);
    thread_local std::string text;
    thread_local std::string part;
    std::string scratch;
    part.clear();
    part.append(draft.name).push_back(' ');
    part.append(draft.group).push_back(' ');
    part.append(record.text_view("url", scratch));
    // Lowering the parts one by one equals lowering the joined text: the spaces end words.
    text = lower_text(part);
    draft.looks_adult = false;
    for (std::string_view pattern : ADULT_PATTERNS)
        draft.looks_adult = draft.looks_adult || text.find(pattern) != std::string::npos;
    part.clear();
    part.push_back(' ');
    // The search sees the status as stored: empty when the key is missing.
    part.append(record.contains("status") ? draft.status : std::string_view());
    part.push_back(' ');
    part.append(content_type_text(draft.type));
    part.push_back(' ');
    text.append(lower_text(part));
    text.append(domain);

    FactsPointer facts(new_facts(text.size()));
    char* room = text_room(facts.get());
    std::memcpy(room, text.data(), text.size());
    facts->search_text = std::string_view(room, text.size());
    facts->domain = facts->search_text.substr(text.size() - domain.size());
    facts->type = draft.type;
    facts->bucket = draft.bucket;
    facts->looks_adult = draft.looks_adult;
    facts->converted = std::move(draft.converted);
    // Views into converted texts stay valid: the array moved, its strings did not.
    facts->name = draft.name;
    facts->group = draft.group;
    facts->status = draft.status;
    record.facts_cache = std::move(facts);
    record.facts_version = record.version();
    record.naming_touched = false;
    return *record.facts_cache;
}

} // namespace queldrax
