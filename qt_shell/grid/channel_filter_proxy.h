#pragma once

#include "channel_filter.h"
#include "grid/channel_table_model.h"

#include <QAbstractProxyModel>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace queldrax {

// Hides the records that fail the filter bar and sorts the rest by the clicked column: text
// columns in code-point order, equal texts in workset order; the check column keeps the workset
// order. Its source is the workset model, whose change notices it follows. It keeps its own mapping: each
// column's order is computed once per change of the records' data, and filtering is one pass over the records
// in that order, so a keystroke costs no comparisons and a check mark, which no filter or order reads, costs
// no pass at all.
class ChannelFilterProxy : public QAbstractProxyModel {
    Q_OBJECT

public:
    static const QStringList ADULT_PATTERNS;

    explicit ChannelFilterProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxy_index) const override;
    QModelIndex mapFromSource(const QModelIndex& source_index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int sort_column() const { return sorted_column; }
    Qt::SortOrder sort_order() const { return sorted_order; }

    void set_filters(const QString& search, const QString& group, const QString& type, const QString& status,
                     bool adult = false);
    // Narrows by the rule (the same rule again changes nothing).
    void set_rule(ChannelFilter next);
    const ChannelFilter& filter() const { return rule; }

private:
    const ChannelTableModel* channel_model() const { return workset; }
    // The records in the order of the current sort (all of them, filtered or not).
    const std::vector<std::uint32_t>* sorted_rows() const;
    void refresh_order(int column) const;
    // Filters again; `narrowing`: the new filters can only hide rows the old ones showed.
    void refilter(bool narrowing);
    // The rows the filters show, in the current order.
    std::vector<int> filtered_rows(bool narrowing) const;
    // Installs a new mapping, moving the views' persistent indexes along.
    void install(std::vector<int> rows);
    void rebuild_without_signals();
    void map_rows(std::vector<int> rows); // sets both directions of the mapping
    void source_changed(const WorksetChange& change);
    // Statuses of rows anywhere changed: rows that now show or hide move, the rest stay.
    void follow_statuses(const WorksetChange& change);
    // Repaints the rows from `first` to `last` (model rows) where they are shown.
    void repaint_rows(int first, int last, const QList<int>& roles);
    bool update_order_for_row(int column, std::uint32_t row);

    std::vector<int> visible;  // proxy row → source row
    std::vector<int> position; // source row → proxy row, or -1
    int sorted_column = -1;
    Qt::SortOrder sorted_order = Qt::AscendingOrder;

    // Per sortable column: every source row in ascending order (equal texts by row), and the
    // descending order (equal texts still by row), each valid for one data generation.
    struct Order {
        std::vector<std::uint32_t> ascending;
        std::vector<std::uint32_t> descending;
        std::uint64_t generation = ~std::uint64_t(0);
        bool has_descending = false;
    };
    mutable std::array<Order, 6> orders;
    // A history column's order, valid for one data and history generation.
    struct HistoryOrder {
        std::vector<std::uint32_t> rows;
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        std::uint64_t data_generation = ~std::uint64_t(0);
        std::uint64_t history_generation = ~std::uint64_t(0);
    };
    mutable HistoryOrder history_order;
    const std::vector<std::uint32_t>* history_rows() const;
    void history_updated();
    mutable std::vector<std::uint32_t> identity; // the workset order
    std::vector<QMetaObject::Connection> source_connections;
    const ChannelTableModel* workset = nullptr; // the source, when it is the workset
    ChannelFilter rule;
    bool filtered_once = false; // set_filters has run
};

} // namespace queldrax
