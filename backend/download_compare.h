#pragma once

#include "channel.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace queldrax {

// What tells one channel of a provider's list from the next download's: its tvg-id when it has
// one, else its name (trimmed and lower-cased as the duplicate rule compares), spelt with what
// it is ("tvg-id:cnn.us", "name:cnn hd").
std::string download_key(const Channel& record);

// A row as the views of a comparison find it again after the workset was replaced: its key and
// its link.
std::string download_row_identity(const Channel& record);

// One row of the difference between two downloads.
struct DownloadChange {
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Added;
    std::string key;
    ChannelPtr record; // the new row; the old one for a removal
    ChannelPtr before; // Changed: the old row
};

// Two downloads compared: rows of one key in one download are paired in order with the other's;
// a pair whose link, name, group or logo differs is changed.
struct DownloadComparison {
    std::vector<DownloadChange> changes; // added and changed in the new order, then removed in the old
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t changed = 0;
    std::size_t previous_rows = 0;
    std::size_t current_rows = 0;

    bool empty() const { return changes.empty(); }
    // "Since the last download: 12 channels added, 3 removed, 40 changed."
    QString summary() const;
    // One line a change: "added|removed|changed<TAB>key<TAB>name<TAB>link", the links without
    // their account details.
    std::string tsv() const;
};
DownloadComparison compare_downloads(const ChannelList& previous, const ChannelList& current);

// A download that must not replace the last one unasked: nothing, or less than half of it (a
// provider's passing error must never wipe the list).
bool download_shrank(std::size_t previous_rows, std::size_t current_rows);
// "The new download has 212 rows; the last had 20,118. Use it anyway?"
QString shrink_question(std::size_t previous_rows, std::size_t current_rows);
// "the source shrank: 212 rows against 20,118; --accept-shrink takes it"
QString shrink_refusal(std::size_t previous_rows, std::size_t current_rows);

} // namespace queldrax
