/*
 * Holds a TV programme guide in memory, pairs playlist rows with its channels, and converts XMLTV
 * times and writes XMLTV text. Channels are added first and programmes refer to them by number,
 * with the programme texts packed into arena blocks and addressed by offset. seal() has to run
 * after the last change: it sorts the programmes and builds the ranges that lookups by channel
 * read, and until then those lookups find nothing. Rows meet channels through a trimmed,
 * lower-cased tvg-id, or through display names when suggesting ids and when writing the guide.
 */
#include "guide.h"

#include "text_rules.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

namespace queldrax {

namespace {

// Index keys and looked-up ids both go through here, so "One.UK " and "one.uk" name the same
// channel; a key made another way could be missed.
std::string lowered_id(std::string_view id) {
    return trim_lower(id);
}

} // namespace

// ---- The guide ------------------------------------------------------------------------------

std::optional<std::uint32_t> Guide::find_lowered(const std::string& lowered) const {
    const auto found = index.find(lowered);
    if (found == index.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> Guide::find(std::string_view id) const {
    if (id.empty())
        return std::nullopt;
    return find_lowered(lowered_id(id));
}

// Returns the number of a known id instead of adding it twice, and the first spelling stays as the
// channel's id. The number is the channel's position in channels_, which programmes and the index
// both store, so channels must not be removed or reordered.
std::uint32_t Guide::add_channel(std::string id) {
    std::string key = lowered_id(id);
    if (const auto found = index.find(key); found != index.end())
        return found->second;
    const auto number = static_cast<std::uint32_t>(channels_.size());
    index.emplace(std::move(key), number);
    channels_.push_back({std::string(trim_text(id)), {}, {}});
    sealed = false;
    return number;
}

void Guide::add_name(std::uint32_t channel, std::string name) {
    std::vector<std::string>& names = channels_[channel].names;
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

// The first icon that is not empty stays, which in merge() lets this guide's icon win over the
// other's.
void Guide::set_icon(std::uint32_t channel, std::string icon) {
    if (channels_[channel].icon.empty())
        channels_[channel].icon = std::move(icon);
}

// Packs the text's place into one number: the block index above BLOCK_BITS, the position in the
// block below. A text 10 bytes into the third block gets (2 << BLOCK_BITS) | 10. An offset stays
// right when append moves the block's memory, where a pointer would not.
std::uint64_t Guide::store_text(std::string_view text) {
    if (arena.empty() || arena.back().size() + text.size() > BLOCK_MASK + 1)
        arena.emplace_back();
    std::string& block = arena.back();
    const std::uint64_t offset = (std::uint64_t(arena.size() - 1) << BLOCK_BITS) | block.size();
    block.append(text);
    return offset;
}

bool Guide::add_programme(std::uint32_t channel, qint64 start, qint64 stop, std::string_view title,
                          std::string_view description) {
    // The limit is checked before any text is stored, so a refused programme leaves nothing behind
    // in the arena.
    if (programmes_.size() >= MAX_PROGRAMMES)
        return false;
    GuideProgramme programme;
    programme.start = start;
    programme.stop = stop;
    programme.channel = channel;
    programme.title = store_text(title);
    programme.title_length = static_cast<std::uint32_t>(title.size());
    programme.description = store_text(description);
    programme.description_length = static_cast<std::uint32_t>(description.size());
    programmes_.push_back(programme);
    sealed = false;
    return true;
}

// Orders the programmes by channel and start, drops repeats and records where each channel's run
// begins. Run it again after an add or a merge, since programmes_of gives nothing while sealed is
// false.
void Guide::seal() {
    const auto earlier = [](const GuideProgramme& a, const GuideProgramme& b) {
        return a.channel != b.channel ? a.channel < b.channel : a.start < b.start;
    };
    // Guides list programmes channel by channel, in time: most need no sorting at all.
    if (!std::is_sorted(programmes_.begin(), programmes_.end(), earlier))
        std::stable_sort(programmes_.begin(), programmes_.end(), earlier);
    // Two guides, or one twice, may list the same programme: the first stays.
    programmes_.erase(std::unique(programmes_.begin(), programmes_.end(),
                                  [](const GuideProgramme& a, const GuideProgramme& b) {
                                      // The title does not count, so a repeat with another title
                                      // goes too. std::unique compares neighbours, hence the sort
                                      // before it, and the sort being stable makes the survivor
                                      // the one added first.
                                      return a.channel == b.channel && a.start == b.start;
                                  }),
                      programmes_.end());
    // The extra slot closes the last channel's range. With three channels and programmes on
    // channels 0, 0 and 2, first_of becomes 0, 2, 2, 3, so channel 1 gets the empty range from 2
    // to 2.
    first_of.assign(channels_.size() + 1, 0);
    std::size_t at = 0;
    for (std::uint32_t channel = 0; channel <= channels_.size(); ++channel) {
        while (at < programmes_.size() && programmes_[at].channel < channel)
            ++at;
        first_of[channel] = static_cast<std::uint32_t>(at);
    }
    sealed = true;
}

// Takes over the other guide's texts and programmes, translating their channel numbers and
// offsets. For a channel both know, the id here stays and new names go at the end. The other
// guide's contents are moved from, so it must not be read afterwards.
void Guide::merge(Guide&& other) {
    if (empty()) {
        *this = std::move(other);
        return;
    }
    std::vector<std::uint32_t> mapped(other.channels_.size());
    for (std::size_t i = 0; i < other.channels_.size(); ++i) {
        GuideChannel& channel = other.channels_[i];
        const std::uint32_t number = add_channel(channel.id);
        for (std::string& name : channel.names)
            add_name(number, std::move(name));
        if (!channel.icon.empty())
            set_icon(number, std::move(channel.icon));
        mapped[i] = number;
    }
    // Taken before the other guide's blocks are added, so it counts this guide's blocks alone.
    // With three blocks here, the other's block 0 becomes block 3: adding base raises the block
    // index by three and leaves the position in the block as it was.
    const std::uint64_t base = std::uint64_t(arena.size()) << BLOCK_BITS;
    for (std::string& block : other.arena)
        arena.push_back(std::move(block));
    programmes_.reserve(programmes_.size() + other.programmes_.size());
    // These go after this guide's own programmes, so where channel and start are the same, seal()
    // keeps this guide's. Those past MAX_PROGRAMMES are left out.
    for (GuideProgramme programme : other.programmes_) {
        if (programmes_.size() >= MAX_PROGRAMMES)
            break;
        programme.channel = mapped[programme.channel];
        programme.title += base;
        programme.description += base;
        programmes_.push_back(programme);
    }
    sealed = false;
}

// Returns a half-open range in start order, or two null pointers for an unsealed guide or an
// unknown channel; these compare equal, like the range of a channel without programmes. The
// pointers lead into programmes_, so an add, merge or seal can leave them dangling.
std::pair<const GuideProgramme*, const GuideProgramme*> Guide::programmes_of(std::uint32_t channel) const {
    if (!sealed || channel + 1 >= first_of.size())
        return {nullptr, nullptr};
    const GuideProgramme* base = programmes_.data();
    return {base + first_of[channel], base + first_of[channel + 1]};
}

Guide::NowNext Guide::now_next(std::uint32_t channel, qint64 now) const {
    const auto [first, last] = programmes_of(channel);
    NowNext found;
    if (first == last)
        return found;
    // The first programme that starts after `now`; the one before it may be running.
    const GuideProgramme* after =
        std::upper_bound(first, last, now,
                         [](qint64 time, const GuideProgramme& programme) { return time < programme.start; });
    if (after != first) {
        const GuideProgramme* before = after - 1;
        // A stop of 0 means no end is given, so the programme runs until the next one starts. With
        // 100 to 200 followed by a start at 300, time 250 falls in a gap: nothing is on and 300 is
        // next. Were the first stop 0, that programme would still be on.
        const qint64 end = before->stop > 0 ? before->stop : (after != last ? after->start : before->start);
        // The last programme without a stop has no end to test against, so it counts as running
        // from its start on.
        if (now < end || (before->stop == 0 && after == last))
            found.now = before;
    }
    if (after != last)
        found.next = after;
    return found;
}

std::size_t Guide::memory_bytes() const {
    std::size_t bytes = programmes_.capacity() * sizeof(GuideProgramme) +
                        first_of.capacity() * sizeof(std::uint32_t) +
                        channels_.capacity() * sizeof(GuideChannel);
    for (const std::string& block : arena)
        bytes += block.capacity();
    for (const GuideChannel& channel : channels_) {
        bytes +=
            channel.id.capacity() + channel.icon.capacity() + channel.names.capacity() * sizeof(std::string);
        for (const std::string& name : channel.names)
            bytes += name.capacity();
    }
    return bytes + index.size() * 64;
}

// ---- Rows and the guide ---------------------------------------------------------------------

std::string_view guide_state_text(GuideState state) {
    switch (state) {
    case GuideState::Guide:
        return "Guide";
    case GuideState::NoGuide:
        return "No Guide";
    case GuideState::NoId:
        break;
    }
    return "No ID";
}

// Gives an empty text for a missing attribute object, a missing id or an id that is not a string,
// so callers have one case to test. The letter case stays as the row has it.
std::string row_guide_id(const Channel& record) {
    const Json* attributes = record.find(M3U_ATTRIBUTES_KEY);
    if (!attributes || !attributes->is_object())
        return {};
    const Json* id = json_find(*attributes, "tvg-id");
    return id && id->is_string() ? std::string(trim_text(id->get_ref<const std::string&>())) : std::string();
}

GuideState guide_state(const Channel& record, const Guide& guide) {
    const std::string id = row_guide_id(record);
    if (id.empty())
        return GuideState::NoId;
    // Knowing the channel is enough: one listed without a single programme still gives Guide.
    return guide.find(id) ? GuideState::Guide : GuideState::NoGuide;
}

std::vector<GuideState> guide_states(const ChannelList& records, const Guide& guide) {
    std::vector<GuideState> states;
    states.reserve(records.size());
    for (const ChannelPtr& record : records)
        states.push_back(guide_state(*record, guide));
    return states;
}

namespace {

bool is_word_letter(char32_t c) {
    return QChar::isLetterOrNumber(c);
}

bool is_quality_mark(std::string_view word) {
    static constexpr std::array<std::string_view, 8> marks = {"hd", "fhd",  "uhd",  "4k",
                                                              "sd", "hevc", "720p", "1080p"};
    return std::find(marks.begin(), marks.end(), word) != marks.end();
}

// "us |", "uk:", "[fr]", "fr -" at the start of lower-cased text: the letters and the length of
// the whole prefix, blanks after it included.
std::optional<std::pair<std::string, std::size_t>> country_prefix(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const bool bracket = at < text.size() && text[at] == '[';
    if (bracket)
        ++at;
    const std::size_t letters = at;
    while (at < text.size() && text[at] >= 'a' && text[at] <= 'z')
        ++at;
    const std::size_t count = at - letters;
    // Two or three letters pass without a list of countries to check against, so the mark test and
    // the bracket or separator below are what hold back other words.
    if (count < 2 || count > 3)
        return std::nullopt;
    std::string country(text.substr(letters, count));
    if (is_quality_mark(country))
        return std::nullopt; // "[HD] Name": a mark, no country
    if (bracket) {
        if (at >= text.size() || text[at] != ']')
            return std::nullopt;
        ++at;
    } else {
        while (at < text.size() && text[at] == ' ')
            ++at;
        // A bare prefix needs its separator: "us news" is all name, while "us | news" gives "us"
        // and the length 5.
        if (at >= text.size() || (text[at] != '|' && text[at] != ':' && text[at] != '-'))
            return std::nullopt;
        ++at;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    // A prefix that is all the name is the name.
    if (at >= text.size())
        return std::nullopt;
    return std::pair{std::move(country), at};
}

} // namespace

// Gives the form in which guide names and row names are compared: "UK: Channel-One HD" becomes
// country "uk" and name "channel one". A text of quality marks alone gives an empty name, which
// suggest_guide_ids skips.
NormalizedName normalized_guide_name(std::string_view text) {
    NormalizedName out;
    std::string lowered = lower_text(trim_text(text));
    std::string_view rest = lowered;
    if (const auto prefix = country_prefix(rest)) {
        out.country = prefix->first;
        rest.remove_prefix(prefix->second);
    }
    // Words of letters and digits; quality marks dropped.
    std::string word;
    const auto end_word = [&] {
        if (!word.empty() && !is_quality_mark(word)) {
            if (!out.name.empty())
                out.name.push_back(' ');
            out.name += word;
        }
        word.clear();
    };
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const std::size_t begin = pos;
        const char32_t c = next_code_point(rest, pos);
        if (is_word_letter(c))
            word.append(rest.substr(begin, pos - begin));
        else
            end_word();
    }
    end_word();
    return out;
}

std::string group_country(std::string_view group) {
    const std::string lowered = lower_text(trim_text(group));
    const auto prefix = country_prefix(lowered);
    return prefix ? prefix->first : std::string();
}

// Offers channels for rows without a guide match: the row's normalized name is looked up among the
// guide's display names, then a country narrows the hits. A row without a hit gets no entry, so
// each suggestion carries its row index.
std::vector<GuideSuggestion> suggest_guide_ids(const ChannelList& records, const Guide& guide) {
    std::unordered_map<std::string, std::vector<std::uint32_t>> by_name;
    by_name.reserve(guide.channels().size() * 2);
    for (std::uint32_t number = 0; number < guide.channels().size(); ++number)
        for (const std::string& display : guide.channels()[number].names) {
            const NormalizedName name = normalized_guide_name(display);
            if (name.name.empty())
                continue;
            std::vector<std::uint32_t>& list = by_name[name.name];
            // One channel's names may reduce to the same text, such as "One" and "One HD", and the
            // channel should be offered once.
            if (std::find(list.begin(), list.end(), number) == list.end())
                list.push_back(number);
        }
    std::vector<GuideSuggestion> suggestions;
    std::unordered_map<std::string, std::string> group_hints; // groups repeat: each read once
    for (std::size_t row = 0; row < records.size(); ++row) {
        const Channel& record = *records[row];
        if (guide_state(record, guide) == GuideState::Guide)
            continue;
        const NormalizedName name = normalized_guide_name(record.text("name"));
        const auto found = by_name.find(name.name);
        if (name.name.empty() || found == by_name.end())
            continue;
        std::string hint = name.country;
        if (hint.empty()) {
            const std::string group = record.text("group");
            auto known = group_hints.find(group);
            if (known == group_hints.end())
                known = group_hints.emplace(group, group_country(group)).first;
            hint = known->second;
        }
        GuideSuggestion suggestion{row, found->second};
        if (!hint.empty()) {
            const std::string ending = "." + hint;
            // Candidates "one.uk" and "one.fr" with the hint "uk" leave "one.uk". When no id has
            // the ending the full list stays, so a hint never empties a suggestion.
            std::vector<std::uint32_t> narrowed;
            for (std::uint32_t number : suggestion.candidates)
                if (ends_with_ci(guide.channels()[number].id, ending))
                    narrowed.push_back(number);
            if (!narrowed.empty())
                suggestion.candidates = std::move(narrowed);
        }
        suggestions.push_back(std::move(suggestion));
    }
    return suggestions;
}

// Changes a copy of the attributes and sets it back whole, so the row's other attributes survive.
// Attributes that are not an object are replaced by one holding just the id.
void set_row_guide_id(Channel& record, const std::string& id) {
    Json attributes = Json::object();
    if (const Json* kept = record.find(M3U_ATTRIBUTES_KEY); kept && kept->is_object())
        attributes = *kept;
    attributes["tvg-id"] = id;
    record.set(M3U_ATTRIBUTES_KEY, std::move(attributes));
}

// ---- Times ------------------------------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 days_from_civil(qint64 year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day last, so the month formula needs no leap-year
    // case. For 1970-01-01 this gives year 1969, era 4, year_of_era 369 and day_of_year 306, and
    // the result is 0.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // The -3 wraps in the unsigned sum and comes out as month - 3: March is 0, January 10 and
    // February 11.
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<qint64>(day_of_era) - 719468;
}

// The inverse of days_from_civil, with the same March years: mp is 0 for March and 11 for
// February, and January and February get their calendar year back by adding 1.
void civil_from_days(qint64 days, int& year, unsigned& month, unsigned& day) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned mp = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<qint64>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

// Gives seconds since 1970 in UTC, or nothing when any part of the text cannot be read. Missing
// hours, minutes and seconds count as 0, and a time without a zone is taken as UTC.
std::optional<qint64> parse_xmltv_time(std::string_view text) {
    text = trim_text(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // YYYYMMDD at least; then hh, mm, ss in pairs.
    if (digits < 8 || digits > 14 || digits % 2 != 0)
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    const int hour = digits >= 10 ? number(8, 2) : 0;
    const int minute = digits >= 12 ? number(10, 2) : 0;
    const int second = digits >= 14 ? number(12, 2) : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qint64 seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                     hour * 3600 + minute * 60 + second;
    std::string_view zone = trim_text(text.substr(digits));
    if (zone.empty() || zone == "Z" || zone == "UTC" || zone == "GMT")
        return seconds;
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') &&
        std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int offset =
            ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 + ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
        // The offset says how far local time is ahead of UTC, so a plus is taken off:
        // "202401011200 +0130" is 10:30 UTC.
        return zone[0] == '+' ? seconds - offset : seconds + offset;
    }
    return std::nullopt;
}

std::string xmltv_time_text(qint64 seconds) {
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 has to borrow a day: -1 becomes day -1
    // and second 86399, written as "19691231235959 +0000".
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u%02d%02d%02d +0000", year, month, day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
                  static_cast<int>(rest % 60));
    return buffer;
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

// Text and attribute values escaped; characters XML cannot hold at all dropped.
void append_xml_text(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        const char32_t c = next_code_point(text, pos);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 does not allow these even as numeric references, and a single one can make a
            // parser reject the whole document.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                (c >= 0xD800 && c <= 0xDFFF))
                break;
            out.append(text.substr(begin, pos - begin));
            break;
        }
    }
}

std::string row_attribute(const Channel& record, std::string_view key) {
    const Json* attributes = record.find(M3U_ATTRIBUTES_KEY);
    if (!attributes || !attributes->is_object())
        return {};
    const Json* value = json_find(*attributes, key);
    return value && value->is_string() ? std::string(trim_text(value->get_ref<const std::string&>()))
                                       : std::string();
}

// The guide channels the rows are paired with, in row order, each once: by tvg-id (with the id
// the first row spells), and for a row whose id the guide does not know, as TV clients pair it,
// by a display name equal to its tvg-name or else its name (any letter case; the guide's id).
std::vector<std::pair<std::uint32_t, std::string>> channels_for_rows(const Guide& guide,
                                                                     const ChannelList& rows) {
    std::vector<std::pair<std::uint32_t, std::string>> chosen;
    std::unordered_set<std::uint32_t> seen;
    std::unordered_map<std::string, std::uint32_t> by_name; // lower-cased display name: first channel
    // The name index is built for the first row that needs it, so rows that all match by id never
    // cost a pass over the guide's names.
    bool names_indexed = false;
    const auto named = [&](const std::string& text) -> std::optional<std::uint32_t> {
        if (text.empty())
            return std::nullopt;
        if (!names_indexed) {
            names_indexed = true;
            for (std::uint32_t number = 0; number < guide.channels().size(); ++number)
                for (const std::string& name : guide.channels()[number].names)
                    by_name.emplace(lower_text(trim_text(name)), number);
        }
        const auto it = by_name.find(lower_text(text));
        return it == by_name.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    };
    for (const ChannelPtr& record : rows) {
        std::string id = row_guide_id(*record);
        if (const std::optional<std::uint32_t> number = id.empty() ? std::nullopt : guide.find(id)) {
            if (seen.insert(*number).second)
                chosen.emplace_back(*number, std::move(id));
            continue;
        }
        std::optional<std::uint32_t> number = named(row_attribute(*record, "tvg-name"));
        if (!number)
            number = named(std::string(trim_text(record->text("name"))));
        // Shares seen with the id matches, so a channel reached both ways is written once, under
        // the id of whichever row came first.
        if (number && seen.insert(*number).second)
            chosen.emplace_back(*number, guide.channels()[*number].id);
    }
    return chosen;
}

} // namespace

std::size_t guide_channels_for_rows(const Guide& guide, const ChannelList& rows) {
    return channels_for_rows(guide, rows).size();
}

// Channels come first and programmes after them, the order XMLTV asks for, both under the id held
// in chosen so that a reader can pair them. The guide has to be sealed, or no programmes are
// written.
void write_guide_for_rows(const Guide& guide, const ChannelList& rows,
                          const std::function<bool(std::string_view)>& sink) {
    constexpr std::size_t PIECE = std::size_t(1) << 20;
    const auto chosen = channels_for_rows(guide, rows);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"QUELDRAX TOLVERANE\">\n";
    for (const auto& [number, id] : chosen) {
        const GuideChannel& channel = guide.channels()[number];
        out += "  <channel id=\"";
        append_xml_text(out, id);
        out += "\">\n";
        for (const std::string& name : channel.names) {
            out += "    <display-name>";
            append_xml_text(out, name);
            out += "</display-name>\n";
        }
        if (!channel.icon.empty()) {
            out += "    <icon src=\"";
            append_xml_text(out, channel.icon);
            out += "\"/>\n";
        }
        out += "  </channel>\n";
    }
    for (const auto& [number, id] : chosen) {
        const auto [first, last] = guide.programmes_of(number);
        for (const GuideProgramme* programme = first; programme != last; ++programme) {
            out += "  <programme start=\"" + xmltv_time_text(programme->start) + "\"";
            // A stop of 0 is an unknown end, so the attribute is left out rather than written as a
            // time in 1970.
            if (programme->stop > 0)
                out += " stop=\"" + xmltv_time_text(programme->stop) + "\"";
            out += " channel=\"";
            append_xml_text(out, id);
            out += "\">\n    <title>";
            append_xml_text(out, guide.title(*programme));
            out += "</title>\n";
            if (programme->description_length > 0) {
                out += "    <desc>";
                append_xml_text(out, guide.description(*programme));
                out += "</desc>\n";
            }
            out += "  </programme>\n";
            // Tested after a whole programme, so a piece ends between elements and may run over
            // PIECE. A false from the sink ends the writing at once, without the closing tag.
            if (out.size() >= PIECE) {
                if (!sink(out))
                    return;
                out.clear();
            }
        }
    }
    out += "</tv>\n";
    sink(out);
}

} // namespace queldrax
