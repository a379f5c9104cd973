/*
 * Finds what changed between a provider's last download and the new one. Each row gets a text key,
 * the old rows are sorted by the hash of theirs, and every new row in turn claims the first
 * unclaimed old row of its key. A claimed pair is compared by its texts, an unmatched new row
 * counts as added, and old rows still unclaimed at the end count as removed. The shrink rules at
 * the bottom work from row counts alone and need no comparison.
 */
#include "download_compare.h"

#include "hash_order.h"
#include "link_masking.h"
#include "parallel_shares.h"
#include "text_rules.h"
#include "workset_rules.h"

#include <algorithm>

namespace queldrax {

namespace {

// The keys of every row, made on every core (a key reads its row only).
std::vector<std::string> keys_of(const ChannelList& rows) {
    // The vector has its full size before the shares start, so each share writes its own slots and
    // none needs a lock.
    std::vector<std::string> keys(rows.size());
    for_each_share(rows.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = download_key(*rows[i]);
    });
    return keys;
}

// Case counts here though the key ignores it: "CNN" becoming "cnn" keeps its key and is a change.
bool same_channel_texts(const Channel& a, const Channel& b) {
    std::string one;
    std::string two;
    const auto same = [&](std::string_view key) {
        return trim_text(a.text_view(key, one)) == trim_text(b.text_view(key, two));
    };
    return same("url") && same("name") && same("group") &&
           trim_text(a.first_text("logo", "tvg-logo")) == trim_text(b.first_text("logo", "tvg-logo"));
}

} // namespace

// A row with neither id nor name gets the bare "name:", so all such rows share a key and pair up
// by position. Without a tvg-id, a rename usually shows as one row removed and one added.
std::string download_key(const Channel& record) {
    if (std::string id = trim_lower(entry_attribute(record, "tvg-id")); !id.empty())
        return "tvg-id:" + id;
    std::string scratch;
    return "name:" + trim_lower(record.text_view("name", scratch));
}

std::string download_row_identity(const Channel& record) {
    std::string scratch;
    return download_key(record) + '\x1f' + std::string(trim_text(record.text_view("url", scratch)));
}

DownloadComparison compare_downloads(const ChannelList& previous, const ChannelList& current) {
    DownloadComparison comparison;
    comparison.previous_rows = previous.size();
    comparison.current_rows = current.size();
    const std::vector<std::string> old_keys = keys_of(previous);
    const std::vector<std::string> new_keys = keys_of(current);
    // The old rows by their key's hash, each key's rows in their order: a new row takes the first
    // of its key's rows not yet taken (the keys compared, so a collision pairs nothing).
    struct Entry {
        std::uint64_t hash;
        std::size_t row;
        // The row breaks ties, so {hash, 0} sorts above no entry of that hash and lower_bound
        // lands on the first of the run.
        bool operator<(const Entry& other) const {
            return hash != other.hash ? hash < other.hash : row < other.row;
        }
    };
    std::vector<Entry> order(previous.size());
    for_each_share(previous.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            order[i] = {std::hash<std::string>{}(old_keys[i]), i};
    });
    sort_by_hash(order); // made in row order: each hash's rows stay in order
    // For the first entry of each hash's run: where its untaken entries start.
    std::vector<std::size_t> run_start(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        run_start[i] = i;
    std::vector<bool> taken(previous.size(), false);
    for (std::size_t i = 0; i < current.size(); ++i) {
        const std::string& key = new_keys[i];
        const std::uint64_t hash = std::hash<std::string>{}(key);
        const auto first = std::lower_bound(order.begin(), order.end(), Entry{hash, 0});
        const std::size_t run = static_cast<std::size_t>(first - order.begin());
        std::size_t found = order.size();
        if (run < order.size() && order[run].hash == hash) {
            std::size_t at = run_start[run];
            // Moving the start past taken entries for good keeps many rows of one key from
            // rescanning the run. With old keys A, B, A and three new A rows, the first takes row
            // 0, the second row 2, and the third finds none and is added.
            while (at < order.size() && order[at].hash == hash && taken[order[at].row])
                ++at;
            run_start[run] = at;
            // An entry of another key with the same hash stays untaken and holds the start back,
            // so later entries may be taken already and are tested again here.
            for (; at < order.size() && order[at].hash == hash; ++at)
                if (!taken[order[at].row] && old_keys[order[at].row] == key) {
                    found = order[at].row;
                    break;
                }
        }
        if (found == order.size()) {
            comparison.changes.push_back({DownloadChange::Kind::Added, key, current[i], nullptr});
            ++comparison.added;
            continue;
        }
        taken[found] = true;
        if (!same_channel_texts(*previous[found], *current[i])) {
            comparison.changes.push_back({DownloadChange::Kind::Changed, key, current[i], previous[found]});
            ++comparison.changed;
        }
    }
    for (std::size_t i = 0; i < previous.size(); ++i)
        if (!taken[i]) {
            comparison.changes.push_back({DownloadChange::Kind::Removed, old_keys[i], previous[i], nullptr});
            ++comparison.removed;
        }
    return comparison;
}

QString DownloadComparison::summary() const {
    return QStringLiteral("Since the last download: %1 channels added, %2 removed, %3 changed.")
        .arg(grouped_count(added), grouped_count(removed), grouped_count(changed));
}

std::string DownloadComparison::tsv() const {
    std::string text;
    text.reserve(changes.size() * 96);
    for (const DownloadChange& change : changes) {
        switch (change.kind) {
        case DownloadChange::Kind::Added:
            text += "added";
            break;
        case DownloadChange::Kind::Removed:
            text += "removed";
            break;
        case DownloadChange::Kind::Changed:
            text += "changed";
            break;
        }
        // One scratch string serves both name and link, since each text is appended before the
        // next is read.
        std::string scratch;
        text += '\t';
        text += one_line(change.key);
        text += '\t';
        text += one_line(std::string(trim_text(change.record->text_view("name", scratch))));
        text += '\t';
        text += one_line(to_std(link_without_account(change.record->text_view("url", scratch))));
        text += '\n';
    }
    return text;
}

// An empty download counts as shrunk even after an empty one. Exactly half passes: after 100 rows,
// 50 are accepted and 49 are not, as 98 < 100.
bool download_shrank(std::size_t previous_rows, std::size_t current_rows) {
    return current_rows == 0 || current_rows * 2 < previous_rows;
}

// The text names the new count first, the reverse of the parameter order.
QString shrink_question(std::size_t previous_rows, std::size_t current_rows) {
    return QStringLiteral("The new download has %1 rows; the last had %2. Use it anyway?")
        .arg(grouped_count(current_rows), grouped_count(previous_rows));
}

QString shrink_refusal(std::size_t previous_rows, std::size_t current_rows) {
    return QStringLiteral("the source shrank: %1 rows against %2; --accept-shrink takes it")
        .arg(grouped_count(current_rows), grouped_count(previous_rows));
}

} // namespace queldrax
