#pragma once

#include "channel.h"
#include "playlist_header.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>

namespace queldrax {

// The workset: the ordered channel records the grid shows and every command reads and changes.
class ChannelTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static const QStringList HEADERS;
    enum Column { CheckColumn = 0, NameColumn, GroupColumn, TypeColumn, DomainColumn, StatusColumn };

    explicit ChannelTableModel(ChannelList records = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Replaces the workset with copies of `records`, each given a false check flag when it has
    // none, followed by `fresh`: records a reader or copier has just made, which no handle can
    // reach yet, taken as they are. A handle to any record held before the call never reaches
    // the new workset.
    void set_channels(const ChannelList& records, ChannelList fresh = {});
    ChannelList checked_channels() const;

    // The record at a model row, or null outside the workset.
    Channel* record_at(int row) const;

    // A change made directly in the records: the views filter, sort and paint again.
    void announce_records_changed();
    // A change of the records from `first` to `last` (model rows), their check marks apart: the
    // views look at those rows again, and filter or sort again only when one of them moves or
    // shows or hides.
    void announce_rows_changed(int first, int last);
    // The same for one record of the workset (nothing when it is not in it).
    void announce_record_changed(const Channel* record);
    // The model row of a record of the workset, or -1.
    int row_of(const Channel* record) const;
    // Check marks changed, nothing else: nothing filters or sorts by them; the rows repaint.
    // A caller that counted the checked rows while it wrote the marks passes the count.
    void announce_checks_changed(std::optional<int> checked_now = std::nullopt);

    // The workset's counts the statistics line shows, made again only after a change.
    struct Tally {
        int checked = 0;
        int working = 0;
        int bad_url = 0;
        int dead = 0;
        int adult = 0; // rows the adult filter hides when it is on
    };
    const Tally& tally() const;

    ChannelList channels;
    // The playlist header that goes with the records: one value for the whole workset, which
    // the grid does not show.
    OptionalHeader playlist_header;
    // Counts every change the model announces; caches of the views compare it to stay valid.
    std::uint64_t generation = 0;
    // Counts the changes of what the records hold apart from their check marks: orders and
    // other summaries of the records' data stay valid while it stays.
    std::uint64_t data_generation = 0;
    // Counts the changes that may have changed the set of groups.
    std::uint64_t groups_generation = 0;

private:
    // The status counts follow the records' data, the checked count their marks.
    mutable Tally counted;
    mutable std::uint64_t buckets_generation = ~std::uint64_t(0);
    mutable std::uint64_t checks_counted = ~std::uint64_t(0);
    std::uint64_t checks_generation = 0;
};

} // namespace queldrax
