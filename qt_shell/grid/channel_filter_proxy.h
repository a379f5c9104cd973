#pragma once

#include "channel_table_model.h"
#include "classification.h"

#include <QSortFilterProxyModel>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace queldrax {

// Hides the records that fail the filter bar and sorts the rest by the clicked column.
class ChannelFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    static const QStringList ADULT_PATTERNS;

    explicit ChannelFilterProxy(QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void set_filters(const QString& search, const QString& group, const QString& type, const QString& status,
                     bool adult = false);

    QString search_text;
    QString group_value = QStringLiteral("All");
    QString type_value = QStringLiteral("All");
    QString status_value = QStringLiteral("All");
    bool hide_adult = false;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    // Text columns compare by code point, straight from the records.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    ChannelTableModel* channel_model() const;
    // Orders all records by a column once, so that each comparison of the sort is two lookups.
    void rank_records(int column) const;
    mutable std::vector<std::uint32_t> sort_ranks;
    mutable int ranked_column = -1;
    mutable std::uint64_t ranked_generation = 0;

    // UTF-8 forms of the filter values, for comparing with the records without conversions.
    std::string search_utf8;
    std::string group_utf8;
    bool by_group = false;
    bool by_type = false;
    bool by_status = false;
    bool unknown_type = false;
    bool unknown_status = false;
    ContentType wanted_type = ContentType::Live;
    StatusBucket wanted_bucket = StatusBucket::Unverified;
};

} // namespace queldrax
