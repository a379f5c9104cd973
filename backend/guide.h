#pragma once

#include "channel.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace queldrax {

// A programme guide (XMLTV), held beside the workset: its channels, and their programmes with
// the texts kept in one arena, so that millions of them cost little more than their letters.
struct GuideChannel {
    std::string id;                 // as the guide spells it
    std::vector<std::string> names; // display names, in order
    std::string icon;
};

struct GuideProgramme {
    qint64 start = 0; // seconds since the epoch, UTC
    qint64 stop = 0;  // 0: the guide gave none
    std::uint32_t channel = 0;
    std::uint32_t title_length = 0;
    std::uint32_t description_length = 0;
    std::uint64_t title = 0; // offsets into the arena
    std::uint64_t description = 0;
};

class Guide {
public:
    static constexpr std::size_t MAX_PROGRAMMES = 5'000'000;

    bool empty() const { return channels_.empty(); }
    const std::vector<GuideChannel>& channels() const { return channels_; }
    const std::vector<GuideProgramme>& programmes() const { return programmes_; }
    std::string_view text(std::uint64_t offset, std::uint32_t length) const {
        return std::string_view(arena[offset >> BLOCK_BITS]).substr(offset & BLOCK_MASK, length);
    }
    std::string_view title(const GuideProgramme& programme) const {
        return text(programme.title, programme.title_length);
    }
    std::string_view description(const GuideProgramme& programme) const {
        return text(programme.description, programme.description_length);
    }

    // The channel whose id this is, compared case-insensitively; its index.
    std::optional<std::uint32_t> find(std::string_view id) const;
    // The same for an id already lower-cased (trimmed) by the caller.
    std::optional<std::uint32_t> find_lowered(const std::string& lowered_id) const;

    // Building: a channel (a later one with a known id adds its names and, when it had none, its
    // icon), then programmes. `seal` sorts the programmes by channel and start and drops repeats.
    std::uint32_t add_channel(std::string id);
    void add_name(std::uint32_t channel, std::string name);
    void set_icon(std::uint32_t channel, std::string icon);
    // False when the guide holds MAX_PROGRAMMES already.
    bool add_programme(std::uint32_t channel, qint64 start, qint64 stop, std::string_view title,
                       std::string_view description);
    void seal();
    // Takes the other guide's channels and programmes in.
    void merge(Guide&& other);

    // A channel's programmes, sorted by start (after seal).
    std::pair<const GuideProgramme*, const GuideProgramme*> programmes_of(std::uint32_t channel) const;
    // What runs at `now` (its start at or before, its stop after; a programme without a stop runs
    // until the next one starts) and the one after it.
    struct NowNext {
        const GuideProgramme* now = nullptr;
        const GuideProgramme* next = nullptr;
    };
    NowNext now_next(std::uint32_t channel, qint64 now) const;

    std::size_t memory_bytes() const;

private:
    std::vector<GuideChannel> channels_;
    std::unordered_map<std::string, std::uint32_t> index; // lower-cased id
    std::vector<GuideProgramme> programmes_;
    std::vector<std::uint32_t>
        first_of; // per channel: its first programme (after seal), and one past the end
    // The texts, in blocks of at most 16 MiB that never move once full; an offset is the block's
    // number above BLOCK_BITS and the place within it below.
    static constexpr unsigned BLOCK_BITS = 24;
    static constexpr std::uint64_t BLOCK_MASK = (std::uint64_t(1) << BLOCK_BITS) - 1;
    std::uint64_t store_text(std::string_view text);
    std::vector<std::string> arena;
    bool sealed = false;
};

// ---- Rows and the guide ---------------------------------------------------------------------

enum class GuideState : std::uint8_t { Guide, NoGuide, NoId };
std::string_view guide_state_text(GuideState state); // "Guide", "No Guide", "No ID"

// The row's tvg-id, read from its attributes; trimmed.
std::string row_guide_id(const Channel& record);
GuideState guide_state(const Channel& record, const Guide& guide);
std::vector<GuideState> guide_states(const ChannelList& records, const Guide& guide);

// The name form the matching compares: lower-cased; a leading country prefix ("US |", "UK:",
// "[FR]", "FR -") removed and given as the hint; every character that is not a letter or digit a
// blank; quality marks ("hd", "fhd", "uhd", "4k", "sd", "hevc", "720p", "1080p") dropped as whole
// words; blanks collapsed and trimmed.
struct NormalizedName {
    std::string name;
    std::string country; // the removed prefix, lower-case; empty when none
};
NormalizedName normalized_guide_name(std::string_view text);
// The country a group's text names by the same prefix rule ("UK | Sports": "uk"), or empty.
std::string group_country(std::string_view group);

struct GuideSuggestion {
    std::size_t row = 0;                   // index into the rows given
    std::vector<std::uint32_t> candidates; // one: a suggestion; more: ambiguous
};
// Suggestions for the rows without a matching id (No Guide and No ID): the guide channels with an
// equal normalised display name, narrowed to those whose id ends in ".{hint}" when the row has a
// country hint and some do. Rows with no candidate are left out.
std::vector<GuideSuggestion> suggest_guide_ids(const ChannelList& records, const Guide& guide);

// The record with `tvg-id` set in its attributes (kept in its place when it has one).
void set_row_guide_id(Channel& record, const std::string& id);

// ---- Times ------------------------------------------------------------------------------------

// An XMLTV time ("YYYYMMDDhhmmss ±hhmm", or a shorter prefix of the digits, no zone meaning UTC)
// as seconds since the epoch; nothing when it is no such time.
std::optional<qint64> parse_xmltv_time(std::string_view text);
// "YYYYMMDDhhmmss +0000".
std::string xmltv_time_text(qint64 seconds);

// ---- Writing ----------------------------------------------------------------------------------

// An XMLTV document with the channels the rows point at (their ids as the rows carry them, in row
// order, each once) and those channels' programmes.
void write_guide_for_rows(const Guide& guide, const ChannelList& rows,
                          const std::function<bool(std::string_view)>& sink);
// How many of the rows' ids the guide knows (the channels such a file would hold).
std::size_t guide_channels_for_rows(const Guide& guide, const ChannelList& rows);

} // namespace queldrax
