/*
 * Stores a record as an insertion-ordered JSON object behind a shared pointer, and takes and
 * restores snapshots of whole record lists. Writes pass through set, set_checked or remove, which
 * keep the version counter, the cached check flag and the position of the check mark in step with
 * the data. A snapshot holds references to the records' data blocks, so the reference count tells
 * writable when a record must first get its own copy. Check marks are the exception: they may
 * change inside a shared block, so each snapshot records them separately and puts them back when
 * it restores.
 */
#include "channel.h"

#include "json_allocator.h"

#include <algorithm>
#include <cassert>

namespace queldrax {

bool json_counts_as_checked(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        // The library's empty() is false for every text; the text itself decides.
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    // Null ends up here and counts as unchecked, like a missing key does in the constructor.
    default:
        return false;
    }
}

const Json* json_find(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    // A linear search in insertion order, where the first match wins. The pointer returned refers
    // into the object's own storage, so adding or removing keys can invalidate it.
    for (const auto& entry : object.get_ref<const Json::object_t&>())
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

std::string json_text(const Json& object, std::string_view key) {
    const Json* value = json_find(object, key);
    return value ? value_text(*value) : std::string();
}

std::string json_first_text(const Json& object, std::string_view key, std::string_view fallback_key) {
    const Json* value = json_find(object, key);
    if (!value)
        value = json_find(object, fallback_key);
    return value ? value_text(*value) : std::string();
}

std::shared_ptr<Json> Channel::share_json(Json value) {
    // Count and value fill one block of the JSON pool, where make_shared would take 48 bytes of heap.
    return std::allocate_shared<Json>(JsonAllocator<Json>(), std::move(value));
}

ChannelPtr Channel::copy() const {
    Json object(Json::value_t::object);
    auto& entries = object.get_ref<Json::object_t&>();
    const auto& source = data->get_ref<const Json::object_t&>();
    // Filling a reserved list leaves room for one more key, so a later set of a new key need not
    // reallocate the entries.
    entries.reserve(source.size() + 1);
    for (const auto& entry : source)
        entries.emplace_back(entry.first, entry.second);
    return std::make_shared<Channel>(std::move(object));
}

ChannelPtr Channel::share() const {
    auto out = std::make_shared<Channel>(*this, Sharing{});
    return out;
}

// The slot can be taken over as it stands because it is a position in the very block both records
// now read. The facts cache stays null, so the new record computes its own facts.
Channel::Channel(const Channel& other, Sharing)
    : data(other.data), version_(other.version_), check_slot(other.check_slot),
      checked_flag(other.checked_flag) {}

Channel::Channel() : data(share_json(Json::object())) {}

Channel::Channel(Json object) : data(share_json(std::move(object))) {
    // Everything below reads the value as an object; with assertions compiled out, get_ref in
    // locate_check_slot throws for any other type.
    assert(data->is_object());
    const Json* flag = find("_checked");
    checked_flag = flag && json_counts_as_checked(*flag);
    locate_check_slot();
}

// The slot is an index into the entries, so it must be found again whenever keys are added before
// it or removed. With name first and a plain true second, it is 1. A mark stored as the number 1
// leaves NO_SLOT although checked_flag is true, and writes then take the general path through set.
void Channel::locate_check_slot() {
    check_slot = NO_SLOT;
    const auto& object = data->get_ref<const Json::object_t&>();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->first == "_checked") {
            if (it->second.is_boolean())
                check_slot = static_cast<std::uint32_t>(it - object.begin());
            return;
        }
    }
}

void Channel::set_checked(bool value) {
    if (check_slot != NO_SLOT) {
        // In place even when a snapshot shares the data: it keeps its own marks.
        (data->get_ref<Json::object_t&>().begin() + check_slot)->second = value;
        checked_flag = value;
        return;
    }
    set("_checked", Json(value));
}

void Channel::set(std::string_view key, Json value) {
    // Flags and version are updated first, while value still holds its content; it is moved into
    // the object further down.
    naming_touched = naming_touched || key == "name" || key == "group";
    if (key == "_checked")
        checked_flag = json_counts_as_checked(value);
    else
        ++version_;
    // A mark is written in place only where it already stands as a plain value: a new key would
    // change what every sharer of the data sees.
    auto& object = writable(key == "_checked" && check_slot != NO_SLOT);
    const bool voids_detail = key == "status" || key == "url";
    for (auto& entry : object) {
        if (entry.first == key) {
            // Compared before the move below empties value. Writing the same status again
            // therefore keeps the verification keys, while a different one drops them.
            const bool changed = voids_detail && entry.second != value;
            entry.second = std::move(value);
            if (changed) {
                // Removing a key shifts the entries after it, so neither entry nor the loop may be
                // used past this point; the function returns instead of continuing.
                remove(VERIFY_DETAIL_KEY);
                remove(STREAM_INFO_KEY);
            }
            if (key == "_checked")
                locate_check_slot();
            return;
        }
    }
    object.emplace_back(JsonKey(key), std::move(value));
    // A status or url that was absent counts as changed, without a comparison.
    if (voids_detail) {
        remove(VERIFY_DETAIL_KEY);
        remove(STREAM_INFO_KEY);
    }
    if (key == "_checked")
        locate_check_slot();
}

bool Channel::remove(std::string_view key) {
    // Testing first means that removing an absent key neither copies shared data nor raises the
    // version.
    if (!contains(key))
        return false;
    naming_touched = naming_touched || key == "name" || key == "group";
    // Iterators must be taken after this call, since it may replace the whole data block.
    auto& object = writable(false);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->first == key) {
            if (key == "_checked")
                checked_flag = false;
            else
                ++version_;
            object.erase(it);
            locate_check_slot(); // the keys after it moved
            return true;
        }
    }
    return false;
}

// When the block is shared, this record moves to a fresh copy and the other holders keep the old
// one. References and iterators obtained before the call may then point into the old block.
Json::object_t& Channel::writable(bool check_mark_in_place) {
    if (!check_mark_in_place && data.use_count() > 1)
        data = share_json(*data);
    return data->get_ref<Json::object_t&>();
}

namespace {

// A recursive estimate, not a measurement. Texts of up to 15 characters add nothing beyond their
// fixed part, while one of 20 adds 21 bytes more.
std::size_t json_bytes(const Json& value) {
    constexpr std::size_t NODE = sizeof(Json);
    switch (value.type()) {
    case Json::value_t::object: {
        std::size_t total = NODE + 32;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>())
            total += sizeof(std::string) + (key.size() > 15 ? key.size() + 1 : 0) + json_bytes(member);
        return total;
    }
    case Json::value_t::array: {
        std::size_t total = NODE + 32;
        for (const Json& item : value)
            total += json_bytes(item);
        return total;
    }
    case Json::value_t::string: {
        const std::size_t length = value.get_ref<const std::string&>().size();
        return NODE + sizeof(std::string) + 16 + (length > 15 ? length + 1 : 0);
    }
    default:
        return NODE;
    }
}

// Every n-th record, up to 256 of them, and the factor that scales their sum to all records.
template <typename Visit> double sample_records(const ChannelList& records, Visit visit) {
    const std::size_t count = records.size();
    if (count == 0)
        return 0.0;
    const std::size_t samples = std::min<std::size_t>(count, 256);
    double sum = 0.0;
    // Indexes are spread evenly over the list: with 1000 records and 256 samples, i = 1 reads
    // record 3 and i = 255 reads record 996, and the sum is scaled by 1000/256. Null entries add
    // nothing but still count as samples.
    for (std::size_t i = 0; i < samples; ++i)
        if (const ChannelPtr& record = records[i * count / samples])
            sum += static_cast<double>(visit(*record));
    return sum * static_cast<double>(count) / static_cast<double>(samples);
}

} // namespace

std::size_t Channel::approx_bytes() const {
    return json_bytes(*data) + 32; // the shared block's own count
}

std::size_t estimate_records_bytes(const ChannelList& records) {
    return static_cast<std::size_t>(sample_records(records, [](const Channel& record) {
        return record.approx_bytes() + sizeof(Channel) + sizeof(ChannelPtr) + 32;
    }));
}

std::size_t estimate_shared_bytes(const ChannelList& records) {
    return static_cast<std::size_t>(sample_records(
        records, [](const Channel& record) { return record.shares_data() ? record.approx_bytes() : 0; }));
}

std::size_t WorksetSnapshot::Chunk::bytes() const {
    return sizeof(Chunk) + 32 + data.capacity() * sizeof(data[0]) + checks.capacity() * sizeof(Check) +
           odd_checks.capacity() * sizeof(Json);
}

std::size_t WorksetSnapshot::own_bytes() const {
    std::unordered_set<const void*> seen;
    return bytes_not_in(seen);
}

// The chunk list is counted for each snapshot, a chunk only the first time it is met. Two
// snapshots of three chunks that share two of them add up to four chunks when both calls get the
// same set.
std::size_t WorksetSnapshot::bytes_not_in(std::unordered_set<const void*>& seen) const {
    std::size_t total = chunks.capacity() * sizeof(chunks[0]);
    for (const std::shared_ptr<const Chunk>& chunk : chunks)
        if (seen.insert(chunk.get()).second)
            total += chunk->bytes();
    return total;
}

// A plain mark is read from the record's own flag, not from the data, because another holder of
// the block may have rewritten the stored one in place. For any other value, odd points into the
// record's data, so the caller must copy what it wants to keep.
WorksetSnapshot::Check WorksetSnapshot::check_of(const Channel& record, const Json*& odd) {
    odd = nullptr;
    if (record.check_slot != Channel::NO_SLOT)
        return record.checked_flag ? Check::True : Check::False;
    if ((odd = record.find("_checked")))
        return Check::Odd;
    return Check::None;
}

// Comparing block addresses is enough for all keys but the mark: the chunk keeps its blocks alive
// and shared, so a write to such a key moves the record to another block. The caller must ensure
// that records has a row for each one in the chunk.
bool WorksetSnapshot::same_rows(const Chunk& chunk, const ChannelList& records, std::size_t first) {
    std::size_t next_odd = 0;
    for (std::size_t j = 0; j < chunk.data.size(); ++j) {
        if (j + 8 < chunk.data.size())
            __builtin_prefetch(records[first + j + 8].get());
        const Channel& record = *records[first + j];
        const Json* odd = nullptr;
        const Check check = check_of(record, odd);
        if (record.data != chunk.data[j] || check != chunk.checks[j])
            return false;
        // The kinds of mark already matched, so the chunk has an odd value for this row, and
        // next_odd stays in step with the rows.
        if (odd && *odd != chunk.odd_checks[next_odd++])
            return false;
    }
    return true;
}

WorksetSnapshot::WorksetSnapshot(const ChannelList& records, const WorksetSnapshot* previous,
                                 const std::vector<std::uint8_t>* touched) {
    static std::uint64_t serials = 0;
    // Numbering starts at 1, so a default-constructed snapshot, whose serial is 0, differs from
    // any taken here.
    taken = ++serials;
    rows = records.size();
    // Rounds up: 2500 rows need three chunks, the last holding 452 rows.
    chunks.reserve((rows + CHUNK_ROWS - 1) / CHUNK_ROWS);
    for (std::size_t first = 0; first < rows; first += CHUNK_ROWS) {
        const std::size_t count = std::min(CHUNK_ROWS, rows - first);
        const std::size_t index = first / CHUNK_ROWS;
        // Unchanged rows cost one pass of comparisons (none when nothing touched them) and no
        // reference counting.
        if (previous && index < previous->chunks.size() && previous->chunks[index]->data.size() == count &&
            ((touched && index < touched->size() && (*touched)[index] == 0) ||
             same_rows(*previous->chunks[index], records, first))) {
            chunks.push_back(previous->chunks[index]);
            continue;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->data.reserve(count);
        chunk->checks.reserve(count);
        for (std::size_t i = first; i < first + count; ++i) {
            if (i + 8 < rows)
                __builtin_prefetch(records[i + 8].get());
            const Channel& record = *records[i];
            const Json* odd = nullptr;
            chunk->checks.push_back(check_of(record, odd));
            if (odd)
                chunk->odd_checks.push_back(*odd);
            // This extra reference is what makes the record's next ordinary write copy its data
            // first.
            chunk->data.push_back(record.data);
        }
        chunks.push_back(std::move(chunk));
    }
}

// The new snapshot is built completely before the assignment, so the old chunks are still there to
// borrow from.
void WorksetSnapshot::retake(const ChannelList& records) {
    *this = WorksetSnapshot(records, this);
}

ChannelList WorksetSnapshot::restore() const {
    ChannelList out;
    out.reserve(rows);
    for (const std::shared_ptr<const Chunk>& chunk : chunks) {
        std::size_t next_odd = 0;
        for (std::size_t i = 0; i < chunk->data.size(); ++i) {
            const Check check = chunk->checks[i];
            // Odd values are stored without row numbers, so they must be consumed in row order,
            // one for each Odd mark.
            const Json* odd = check == Check::Odd ? &chunk->odd_checks[next_odd++] : nullptr;
            Json object(Json::value_t::object);
            auto& entries = object.get_ref<Json::object_t&>();
            const auto& source = chunk->data[i]->get_ref<const Json::object_t&>();
            entries.reserve(source.size() + 1);
            for (const auto& entry : source) {
                // The check mark as it was then: the live record may have changed it in place.
                if (entry.first == "_checked") {
                    // The original form comes back: a mark stored as the text "yes" is restored as
                    // that text, not as true.
                    if (odd)
                        entries.emplace_back(entry.first, *odd);
                    else if (check != Check::None)
                        entries.emplace_back(entry.first, Json(check == Check::True));
                    continue;
                }
                entries.emplace_back(entry.first, entry.second);
            }
            // The constructor derives the check flag and slot from the rebuilt object, so they
            // agree with the restored mark.
            out.push_back(std::make_shared<Channel>(std::move(object)));
        }
    }
    return out;
}

} // namespace queldrax
