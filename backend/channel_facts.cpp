#include "channel_facts.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

namespace queldrax {

const std::string_view ADULT_PATTERNS[11] = {"adult",   "xxx",      "porn",    "sex",     "erotic",  "18+",
                                             "18 plus", "onlyfans", "playboy", "hustler", "brazzers"};

// Keep the block's header small: a million of them live at once.
static_assert(sizeof(ChannelFacts) == 48);

namespace {

bool letter_at(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return false;
    return QChar::isLetter(next_code_point(text, at));
}

bool letter_before(std::string_view text, std::size_t at) {
    if (at == 0)
        return false;
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return QChar::isLetter(next_code_point(text, start));
}

} // namespace

bool contains_adult_word(std::string_view lowered) {
    for (std::string_view pattern : ADULT_PATTERNS)
        for (std::size_t at = lowered.find(pattern); at != std::string_view::npos;
             at = lowered.find(pattern, at + 1))
            if (!letter_before(lowered, at) && !letter_at(lowered, at + pattern.size()))
                return true;
    return false;
}

namespace {

// A text of the grid: a view into the record when the value is text, else its text form, which
// goes to the end of the facts' block.
struct DraftText {
    std::string_view stored;
    std::string converted;
    bool is_converted = false;
};

// Gives whether the key is there.
bool draft_text(const Channel& record, std::string_view key, DraftText& text) {
    text.is_converted = false;
    const Json* value = record.find(key);
    if (!value)
        text.stored = {};
    else if (value->is_string())
        text.stored = value->get_ref<const std::string&>();
    else {
        text.converted = value_text(*value);
        text.is_converted = true;
    }
    return value != nullptr;
}

std::size_t extra_size(const DraftText& text) {
    return text.is_converted ? text.converted.size() : 0;
}

// Points the facts at the text; a converted text is copied to `room`, which moves past it.
void place(const DraftText& text, const char*& at, std::uint32_t& size, char*& room) {
    if (!text.is_converted) {
        at = text.stored.data();
        size = static_cast<std::uint32_t>(text.stored.size());
        return;
    }
    std::memcpy(room, text.converted.data(), text.converted.size());
    at = room;
    size = static_cast<std::uint32_t>(text.converted.size());
    room += text.converted.size();
}

std::string_view view_of(const DraftText& text) {
    return text.is_converted ? std::string_view(text.converted) : text.stored;
}

} // namespace

void FactsRelease::operator()(ChannelFacts* facts) const noexcept {
    facts->~ChannelFacts();
    ::operator delete(facts);
}

const ChannelFacts& channel_facts(const Channel& record) {
    if (record.facts_fresh())
        return *record.facts_cache;
    // The texts first, into scratch space of this thread; then one block of the right size.
    thread_local DraftText name;
    thread_local DraftText group;
    thread_local DraftText status;
    draft_text(record, "name", name);
    draft_text(record, "group", group);
    const bool has_status = draft_text(record, "status", status);
    if (!has_status)
        status.stored = STATUS_UNVERIFIED;
    std::string url_scratch;
    const std::string_view url = record.text_view("url", url_scratch);
    std::string scratch;
    // The lowered name, group and url are the start of the search text and what the content type
    // and adult tests read.
    thread_local std::string text;
    text.clear();
    append_lower_text(text, view_of(name));
    const std::size_t name_end = text.size();
    text.push_back(' ');
    const std::size_t group_begin = text.size();
    append_lower_text(text, view_of(group));
    const std::size_t group_end = text.size();
    text.push_back(' ');
    const std::size_t url_begin = text.size();
    append_lower_text(text, url);
    const std::string_view lowered = text;
    const ContentType type = content_type_of_lowered(
        record.text_view("xtream_type", scratch), lowered.substr(0, name_end),
        lowered.substr(group_begin, group_end - group_begin), lowered.substr(url_begin));
    const bool looks_adult = contains_adult_word(lowered);
    // Lowering the parts one by one equals lowering the joined text: the spaces end words.
    text.push_back(' ');
    // The search sees the status as stored: empty when the key is missing.
    append_lower_text(text, has_status ? view_of(status) : std::string_view());
    text.push_back(' ');
    append_lower_text(text, content_type_text(type));
    text.push_back(' ');
    const std::size_t domain_begin = text.size();
    append_link_domain(text, url);
    const std::size_t domain_size = text.size() - domain_begin;

    const std::size_t block_size =
        sizeof(ChannelFacts) + text.size() + extra_size(name) + extra_size(group) + extra_size(status);
    FactsPointer facts(new (::operator new(block_size)) ChannelFacts());
    char* room = reinterpret_cast<char*>(facts.get() + 1);
    std::memcpy(room, text.data(), text.size());
    room += text.size();
    facts->search_size = static_cast<std::uint32_t>(text.size());
    facts->domain_size = static_cast<std::uint32_t>(domain_size);
    place(name, facts->name_at, facts->name_size, room);
    place(group, facts->group_at, facts->group_size, room);
    place(status, facts->status_at, facts->status_size, room);
    facts->type = type;
    // The bucket reads the status as stored: empty text without the key.
    facts->bucket = status_bucket_of(has_status ? view_of(status) : std::string_view());
    facts->looks_adult = looks_adult;
    record.facts_cache = std::move(facts);
    record.facts_version = record.version();
    record.naming_touched = false;
    return *record.facts_cache;
}

} // namespace queldrax

namespace queldrax {

std::vector<std::string_view> distinct_groups(const ChannelList& records) {
    // Neighbouring rows often share their group.
    std::unordered_set<std::string_view> seen;
    std::vector<std::string_view> groups;
    std::string_view previous;
    bool have_previous = false;
    const std::size_t count = records.size();
    for (std::size_t row = 0; row < count; ++row) {
        // A million rows are a million trips to memory: several are kept on the way at once.
        if (row + 16 < count)
            __builtin_prefetch(records[row + 16].get());
        if (row + 8 < count)
            if (const ChannelFacts* facts = records[row + 8]->cached_facts())
                __builtin_prefetch(facts);
        if (row + 4 < count)
            if (const ChannelFacts* facts = records[row + 4]->cached_facts())
                __builtin_prefetch(facts->group_at);
        const std::string_view group = channel_facts(*records[row]).group();
        if (have_previous && group == previous)
            continue;
        previous = group;
        have_previous = true;
        if (trim_text(group).empty() || !seen.insert(group).second)
            continue;
        groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

} // namespace queldrax
