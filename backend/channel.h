#pragma once

#include "text_rules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace queldrax {

class Channel;
struct ChannelFacts;
// The facts and their texts are one block (channel_facts.cpp).
struct FactsRelease {
    void operator()(ChannelFacts* facts) const noexcept;
};
using FactsPointer = std::unique_ptr<ChannelFacts, FactsRelease>;
using ChannelPtr = std::shared_ptr<Channel>;
using ChannelList = std::vector<ChannelPtr>;
using JsonList = std::vector<Json>;

// Key look-up on a JSON object (null for other values). Reading as text follows value_text:
// a missing key gives empty text.
const Json* json_find(const Json& object, std::string_view key);
std::string json_text(const Json& object, std::string_view key);
// The first of the two keys that is present, read as text, even when it is null or empty.
std::string json_first_text(const Json& object, std::string_view key, std::string_view fallback_key);

// Whether a stored check value counts as checked: true, a non-zero number, or non-empty
// text, array or object.
bool json_counts_as_checked(const Json& value);

// One playlist entry: an insertion-ordered JSON object. Identity is the shared pointer; every
// write goes through the setters so that the version counter tells caches when to recompute.
class Channel {
public:
    Channel();
    // `object` must be a JSON object.
    explicit Channel(Json object);
    // Copies take the data (a copy of their own), never the cached facts of the original.
    Channel(const Channel& other)
        : data(share_json(*other.data)), version_(other.version_), check_slot(other.check_slot),
          checked_flag(other.checked_flag) {}
    Channel& operator=(const Channel& other) {
        if (this != &other)
            data = share_json(*other.data);
        ++version_;
        checked_flag = other.checked_flag;
        check_slot = other.check_slot;
        facts_cache.reset();
        return *this;
    }
    // What share() uses: the same data block, not a copy of it.
    struct Sharing {};
    Channel(const Channel& other, Sharing);
    Channel(Channel&&) noexcept = default;
    Channel& operator=(Channel&&) noexcept = default;

    static ChannelPtr create(Json object) { return std::make_shared<Channel>(std::move(object)); }
    // A new record with the same keys and values, one spare slot for a key added later; without cached facts.
    ChannelPtr copy() const;
    // A new record object with this one's data, shared until either of them writes it (as a
    // snapshot shares it) and the same check mark; without cached facts.
    ChannelPtr share() const;

    const Json& json() const { return *data; }
    const Json* find(std::string_view key) const { return json_find(*data, key); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return data->size(); }

    // The key read as text: missing or null gives empty text.
    std::string text(std::string_view key) const { return json_text(*data, key); }
    std::string first_text(std::string_view key, std::string_view fallback_key) const {
        return json_first_text(*data, key, fallback_key);
    }
    // The key as text without a copy when it is stored as text; valid while the record is unchanged.
    std::string_view text_view(std::string_view key, std::string& scratch) const {
        return value_text_view(find(key), scratch);
    }

    // An existing key keeps its place; a new key goes to the end. A new status or link drops the
    // verification's reason and the stream's facts, which explained the old one.
    void set(std::string_view key, Json value);
    void set_text(std::string_view key, std::string value) { set(key, Json(std::move(value))); }
    // Removing closes the gap. Gives whether the key was there.
    bool remove(std::string_view key);

    bool checked() const { return checked_flag; }
    // Whether "_checked" is there, in any form; a plain true or false is known without a search.
    bool has_check_key() const { return check_slot != NO_SLOT || contains("_checked"); }
    void set_checked(bool value);

    // Counts the writes to every key but the check flag, which nothing derived depends on: a
    // check toggle keeps the cached facts. It may wrap; only equality is ever asked.
    std::uint32_t version() const { return version_; }

    // Whether the facts computed last are those of the record as it is now.
    bool facts_fresh() const { return facts_cache && facts_version == version_; }
    // The facts computed last, possibly stale or null: for reading ahead in long loops only.
    const ChannelFacts* cached_facts() const { return facts_cache.get(); }
    // The facts computed before the last change of the record, when nothing has asked for them
    // since: what the record showed before. Null otherwise.
    // Only its plain values (kinds, flags) may be read: its texts may point into data since
    // replaced.
    const ChannelFacts* facts_before_change() const {
        return facts_cache && facts_version != version_ ? facts_cache.get() : nullptr;
    }
    // Whether the name or the group (what the record's group is made of) was written since the
    // facts were computed last.
    bool naming_changed_since_facts() const { return naming_touched; }

    // Whether a snapshot (or another holder) shares this record's data: its next write copies it.
    bool shares_data() const { return data.use_count() > 1; }
    // The data block the record reads: the same for the records made around the same data (an undo
    // level, a replaced workset) until one of them is written. Never dereferenced by callers.
    const void* data_identity() const { return data.get(); }
    // About how many bytes the record's data takes in memory.
    std::size_t approx_bytes() const;

private:
    friend const ChannelFacts& channel_facts(const Channel& record);
    friend class WorksetSnapshot;

    // The object for a write: a snapshot may share it, and then every write but one of the check
    // mark (which a snapshot keeps for itself) first gives this record a copy of its own.
    Json::object_t& writable(bool check_mark_in_place);

    // Finds where "_checked" holds a plain true or false, so that marks are read and written
    // without a search of the keys.
    void locate_check_slot();
    static constexpr std::uint32_t NO_SLOT = ~std::uint32_t(0);

    // The data shares one small block with its reference count.
    static std::shared_ptr<Json> share_json(Json value);

    // A million records live at once: the members are ordered to leave no padding.
    std::shared_ptr<Json> data;
    // Derived values, valid while facts_version equals version_ (channel_facts).
    mutable FactsPointer facts_cache;
    std::uint32_t version_ = 0;
    mutable std::uint32_t facts_version = 0;
    std::uint32_t check_slot = NO_SLOT;
    bool checked_flag = false;           // the stored check value as read, kept by the setters
    mutable bool naming_touched = false; // cleared when the facts are computed
};

// The workset as it was at one moment, for undo. Taking it copies nothing: it shares each
// record's data until the record is written (the write then copies that record alone), and keeps
// each record's check mark for itself, so checking rows copies nothing either. Its rows lie in
// chunks, which a snapshot taken after another shares where nothing in them changed: a level for
// a command that changed a few rows costs the chunks of those rows.
class WorksetSnapshot {
public:
    static constexpr std::size_t CHUNK_ROWS = 1024;

    WorksetSnapshot() = default;
    // `previous`, when given, lends the chunks that are still the same. `touched`, when given,
    // says which chunks may have changed since `previous` was taken (one entry a chunk, non-zero:
    // maybe); the others are taken from it without a look.
    explicit WorksetSnapshot(const ChannelList& records, const WorksetSnapshot* previous = nullptr,
                             const std::vector<std::uint8_t>* touched = nullptr);
    // The same as assigning a new snapshot of `records` that borrows from this one.
    void retake(const ChannelList& records);

    bool empty() const { return rows == 0; }
    std::size_t size() const { return rows; }
    // The bytes of its chunks and chunk list, apart from the records' data it shares.
    std::size_t own_bytes() const;
    // The same, leaving out chunks already in `seen` (which it adds its own to): what a set of
    // snapshots sharing chunks holds in all.
    std::size_t bytes_not_in(std::unordered_set<const void*>& seen) const;
    // New records with the keys and values the records had when the snapshot was taken.
    ChannelList restore() const;
    // Tells one snapshot from another taken later.
    std::uint64_t serial() const { return taken; }

private:
    // The "_checked" value then: none, false, true, or (any other value) the next of odd_checks.
    enum class Check : std::uint8_t { None, False, True, Odd };
    // Two arrays rather than one of pairs: 17 bytes a row instead of 24.
    struct Chunk {
        std::vector<std::shared_ptr<const Json>> data;
        std::vector<Check> checks;
        std::vector<Json> odd_checks; // in row order
        std::size_t bytes() const;
    };
    static Check check_of(const Channel& record, const Json*& odd);
    static bool same_rows(const Chunk& chunk, const ChannelList& records, std::size_t first);

    std::vector<std::shared_ptr<const Chunk>> chunks;
    std::size_t rows = 0;
    std::uint64_t taken = 0;
};

// About how many bytes `records` take in memory, data and record objects, from a sample of them.
std::size_t estimate_records_bytes(const ChannelList& records);
// Of those, the bytes of data some snapshot shares (which stay held when the records go).
std::size_t estimate_shared_bytes(const ChannelList& records);

// The well-known statuses the system writes.
inline constexpr std::string_view STATUS_UNVERIFIED = "Unverified";
inline constexpr std::string_view STATUS_WORKING = "Working";
inline constexpr std::string_view STATUS_DEAD = "Dead";
inline constexpr std::string_view STATUS_BAD_URL = "Bad URL";

// What an M3U entry carries beyond the reader's own keys: its other EXTINF attributes (an object
// of texts) and its option lines (an array of texts).
inline constexpr std::string_view M3U_ATTRIBUTES_KEY = "m3u_attributes";
inline constexpr std::string_view M3U_DIRECTIVES_KEY = "m3u_directives";
// Why the last verification gave the record its status; it goes when the status or link changes.
inline constexpr std::string_view VERIFY_DETAIL_KEY = "verify_detail";
// What a link that plays serves (a stream check's facts); it goes with the reason.
inline constexpr std::string_view STREAM_INFO_KEY = "stream_info";

} // namespace queldrax
