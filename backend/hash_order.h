#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace queldrax {

// Puts entries with a 64-bit `hash` member in the order of their hashes, equal hashes keeping
// the order they came in (a radix sort: a million entries in a few milliseconds, where a
// comparison sort takes tens of them).
template <typename Entry> void sort_by_hash(std::vector<Entry>& entries) {
    constexpr int DIGIT_BITS = 16;
    constexpr std::size_t BUCKETS = std::size_t(1) << DIGIT_BITS;
    std::vector<Entry> other(entries.size());
    std::vector<std::size_t> starts(BUCKETS);
    for (int shift = 0; shift < 64; shift += DIGIT_BITS) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Entry& entry : entries)
            ++starts[(entry.hash >> shift) & (BUCKETS - 1)];
        std::size_t at = 0;
        for (std::size_t& start : starts) {
            const std::size_t count = start;
            start = at;
            at += count;
        }
        for (const Entry& entry : entries)
            other[starts[(entry.hash >> shift) & (BUCKETS - 1)]++] = entry;
        entries.swap(other);
    }
}

} // namespace queldrax
