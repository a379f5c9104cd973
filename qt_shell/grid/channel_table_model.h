#pragma once

#include "channel.h"
#include "classification.h"
#include "history/history_store.h"
#include "playlist_header.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace queldrax {

class ChannelTableModel;

// What one change of the workset touched: the model sends one after every operation, and the
// views' caches (the proxy's orders and mapping, the counts, the group list) follow it.
struct WorksetChange {
    enum class Scope : std::uint8_t {
        Replaced, // a new set of records (a model reset)
        AllRows,  // any record may have changed
        Rows,     // the model rows from `first` to `last`
        RowSet,   // the model rows listed in `rows` (ascending), anywhere in the workset
    };
    // Which parts of the records changed.
    enum Facet : std::uint8_t {
        Checks = 1,   // check marks, which nothing filters or sorts by
        Statuses = 2, // the status (and the reason that goes with it)
        Texts = 4,    // name, group, link or any other key
    };
    // Rows up to this many are followed one by one; more are treated as every row.
    static constexpr int FEW_ROWS = 64;

    Scope scope = Scope::Replaced;
    std::uint8_t facets = Checks | Statuses | Texts;
    int first = 0;
    int last = -1;
    std::vector<int> rows{}; // RowSet only
    // The model's data generation before and after the change: a summary of the records' data
    // made at `data_before` may follow the change row by row and is then valid at `data_after`.
    std::uint64_t data_before = 0;
    std::uint64_t data_after = 0;
    // Whether the set of groups may differ after the change.
    bool groups_may_change = true;

    bool touches(Facet facet) const { return (facets & facet) != 0; }
    bool marks_only() const { return scope != Scope::Replaced && facets == Checks; }
    // A few rows whose data changed, which summaries may follow one by one.
    bool few_rows() const { return scope == Scope::Rows && last - first < FEW_ROWS; }
};

// The workset: the ordered channel records the grid shows and every command reads and changes.
// It owns them: every change goes through one of its operations, which sends exactly one notice
// of what changed (`workset_changed`) and the item model's own signals.
class ChannelTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static const QStringList HEADERS;
    enum Column {
        CheckColumn = 0,
        NameColumn,
        GroupColumn,
        TypeColumn,
        DomainColumn,
        StatusColumn,
        UptimeColumn,      // from the verdicts' history, hidden until asked for
        LastWorkingColumn, //
        NumberColumn,      // the channel number (tvg-chno), hidden until asked for
        ResolutionColumn,  // the stream's picture as its bytes say (else as declared), hidden too
    };
    // What the history says of a record's link (null: nothing), and the clock its ages are told by.
    using HistoryLookup = std::function<const LinkSummary*(const Channel&)>;

    explicit ChannelTableModel(ChannelList records = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // ---- Reading ----
    // The records in workset order. Writing to them goes through the operations below.
    const ChannelList& channels() const { return records; }
    ChannelList checked_channels() const;
    // The record at a model row, or null outside the workset.
    Channel* record_at(int row) const;
    // The model row of a record of the workset, or -1.
    int row_of(const Channel* record) const;
    // The model row of each given record (-1 for one the workset does not hold): one pass.
    std::vector<int> rows_of(const ChannelList& chosen) const;
    // The workset's own handle of a record it holds, or null.
    ChannelPtr held(const Channel* record) const;

    // ---- Replacing the workset ----
    // Replaces the workset with new records around the data of `records` (shared until written,
    // so that undo levels share what did not change), each given a false check flag when it has
    // none, followed by `fresh`: records a reader or copier has just made, which no handle can
    // reach yet, taken as they are. A handle to any record held before the call never reaches
    // the new workset.
    void set_channels(const ChannelList& records, ChannelList fresh = {});
    // The workset and header as a snapshot kept them; the snapshot stays as it is.
    void restore_snapshot(const WorksetSnapshot& snapshot, OptionalHeader header);

    // ---- Check marks ----
    // Every record's mark from the test; gives how many are checked.
    int set_checks(const std::function<bool(const Channel&)>& test);
    // Checks the given records, which the model handed out (lists of its own records).
    void check_records(const ChannelList& chosen);
    int invert_checks();
    void set_checked(Channel* record, bool value);

    // ---- Statuses and texts ----
    // The status of the given records, the model's own (one record: a narrow change).
    void set_status(const ChannelList& chosen, Status status);
    void set_status(Channel* record, Status status);
    // Runs `write` on each given record, in the order given, then announces the change of
    // `facets` (WorksetChange::Facet). The records are the model's own, as it handed them out;
    // results of a background task go through apply_results instead.
    void change_records(const ChannelList& chosen, std::uint8_t facets,
                        const std::function<void(Channel&)>& write);
    // The same for one record: a narrow change, which keeps the views' orders where it can.
    void change_record(Channel* record, std::uint8_t facets, const std::function<void(Channel&)>& write);
    // Results of a background task: `write(result, record)` for each result whose handle still
    // names a record of the workset; the others change nothing. A result's `row`, the record's
    // row when the task began, spares the search while the rows have not moved.
    template <typename Result, typename Write>
    void apply_results(const std::vector<Result>& results, std::uint8_t facets, Write write);

    // ---- History ----
    // The history columns read from the lookup; history_changed() repaints them when its answers
    // change (they are no data of the records: no notice of the workset is sent).
    void set_history(HistoryLookup lookup, std::function<qint64()> clock);
    void history_changed();
    std::uint64_t history_generation() const { return history_generation_; }
    // The order of the columns sorted by a number rather than their text: the uptime as a ratio
    // (-1 for none), the last working time (0 for never, -1 for a link the history does not know),
    // the channel number (rows without one after every number).
    double keyed_sort_key(int row, int column) const;
    static bool is_keyed_column(int column) {
        return column == UptimeColumn || column == LastWorkingColumn || column == NumberColumn ||
               column == ResolutionColumn;
    }

    // The workset's counts the statistics line shows, made again only after a change.
    struct Tally {
        int checked = 0;
        int working = 0;
        int bad_url = 0;
        int dead = 0;
        int adult = 0; // rows the adult filter hides when it is on
    };
    const Tally& tally() const;

    // The playlist header that goes with the records: one value for the whole workset, which
    // the grid does not show.
    OptionalHeader playlist_header;
    // Counts the changes of what the records hold apart from their check marks: orders and
    // other summaries of the records' data made at one value stay valid while it stays.
    std::uint64_t data_generation() const { return data_generation_; }
    // Which chunks of WorksetSnapshot::CHUNK_ROWS rows the operations may have changed since
    // mark_snapshot(serial) was called with the snapshot of that serial; null for any other
    // snapshot (it has to be compared row by row).
    const std::vector<std::uint8_t>* touched_since(std::uint64_t snapshot_serial) const {
        return snapshot_serial == marked_snapshot && marked_snapshot != 0 ? &touched_chunks : nullptr;
    }
    void mark_snapshot(std::uint64_t snapshot_serial);
    // About how many bytes of data that snapshots share left the workset since the last call
    // (rows removed or replaced, records copied on their first write): what the newest snapshot
    // now holds alone.
    std::size_t take_released_bytes() { return std::exchange(released_bytes, 0); }

Q_SIGNALS:
    // After every change; for a replacement after the reset has ended.
    void workset_changed(const queldrax::WorksetChange& change);
    // The history's answers changed: the history columns read anew.
    void history_updated();

private:
    // Records what a change did to the counts, moves the generations and sends the signals.
    void announce(WorksetChange change, std::optional<int> checked_now = std::nullopt);
    void announce_rows(int first, int last, std::uint8_t facets);
    void note_release(std::size_t bytes) { released_bytes += bytes; }
    void note_write(const Channel& record) {
        if (record.shares_data())
            released_bytes += record.approx_bytes();
    }
    // Counts and group set followed row by row over the changed rows, when they can be.
    void follow_rows(WorksetChange& change, const std::vector<int>& rows);
    // Notes the chunks of rows a change may have touched since the marked snapshot.
    void touch_rows(const WorksetChange& change);
    void set_checked_at(int row, bool value);

    ChannelList records;
    HistoryLookup history_lookup;
    std::function<qint64()> history_clock;
    std::uint64_t history_generation_ = 0;
    std::uint64_t data_generation_ = 0;
    std::size_t released_bytes = 0;
    std::vector<std::uint8_t> touched_chunks;
    std::uint64_t marked_snapshot = 0;
    // The status counts follow the records' data, the checked count their marks.
    mutable Tally counted;
    mutable std::uint64_t buckets_generation = ~std::uint64_t(0);
    mutable std::uint64_t checks_counted = ~std::uint64_t(0);
    std::uint64_t checks_generation = 0;
};

template <typename Result, typename Write>
void ChannelTableModel::apply_results(const std::vector<Result>& results, std::uint8_t facets, Write write) {
    std::optional<std::unordered_map<const Channel*, int>> workset; // made only when a hint misses
    std::vector<int> changed;
    changed.reserve(results.size());
    for (const Result& result : results) {
        const ChannelPtr record = result.record.lock();
        if (!record)
            continue;
        int row = result.row;
        if (row < 0 || static_cast<std::size_t>(row) >= records.size() ||
            records[static_cast<std::size_t>(row)] != record) {
            if (!workset) {
                workset.emplace();
                workset->reserve(records.size());
                for (std::size_t i = 0; i < records.size(); ++i)
                    workset->emplace(records[i].get(), static_cast<int>(i));
            }
            const auto found = workset->find(record.get());
            if (found == workset->end())
                continue;
            row = found->second;
        }
        note_write(*record);
        write(result, *record);
        changed.push_back(row);
    }
    if (changed.empty())
        return;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    WorksetChange change{WorksetChange::Scope::RowSet, facets};
    change.rows = std::move(changed);
    announce(std::move(change));
}

// The model's records as a list that is always the current workset: what the window keeps to
// count rows, never assigned.
class WorksetView {
public:
    WorksetView() = default;
    explicit WorksetView(const ChannelTableModel* source) : model(source) {}
    const ChannelList& list() const;
    operator const ChannelList&() const { return list(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    ChannelList::const_iterator begin() const { return list().begin(); }
    ChannelList::const_iterator end() const { return list().end(); }
    const ChannelPtr& operator[](std::size_t row) const { return list()[row]; }

private:
    const ChannelTableModel* model = nullptr;
};

} // namespace queldrax
