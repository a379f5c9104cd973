#include "channel_filter_proxy.h"

#include "channel_facts.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <optional>

namespace queldrax {

const QStringList ChannelFilterProxy::ADULT_PATTERNS = {
    QStringLiteral("adult"),   QStringLiteral("xxx"),      QStringLiteral("porn"),
    QStringLiteral("sex"),     QStringLiteral("erotic"),   QStringLiteral("18+"),
    QStringLiteral("18 plus"), QStringLiteral("onlyfans"), QStringLiteral("playboy"),
    QStringLiteral("hustler"), QStringLiteral("brazzers")};

namespace {

const QString ALL = QStringLiteral("All");

QString or_all(const QString& value) {
    return value.isEmpty() ? ALL : value;
}

// The value whose text is the given one.
template <typename Value>
std::optional<Value> named(const QString& text, std::initializer_list<Value> values,
                           std::string_view (*text_of)(Value)) {
    const std::string wanted = to_std(text);
    for (Value value : values)
        if (text_of(value) == wanted)
            return value;
    return std::nullopt;
}

// The grid's display text of the sortable text columns.
std::string_view sort_text(const Channel& record, int column) {
    const ChannelFacts& facts = channel_facts(record);
    switch (column) {
    case ChannelTableModel::NameColumn:
        return facts.name();
    case ChannelTableModel::GroupColumn:
        return facts.group();
    case ChannelTableModel::TypeColumn:
        return content_type_text(facts.type);
    case ChannelTableModel::DomainColumn:
        return facts.domain();
    case ChannelTableModel::StatusColumn:
        return facts.status();
    default:
        return {};
    }
}

bool is_data_column(int column) {
    return column > ChannelTableModel::CheckColumn && column <= ChannelTableModel::StatusColumn;
}

} // namespace

ChannelFilterProxy::ChannelFilterProxy(QObject* parent) : QAbstractProxyModel(parent) {}

ChannelTableModel* ChannelFilterProxy::channel_model() const {
    return static_cast<ChannelTableModel*>(sourceModel());
}

void ChannelFilterProxy::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    for (const QMetaObject::Connection& connection : source_connections)
        disconnect(connection);
    source_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        source_connections = {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); }),
            connect(source, &QAbstractItemModel::modelReset, this,
                    [this] {
                        rebuild_without_signals();
                        endResetModel();
                    }),
            connect(source, &QAbstractItemModel::layoutChanged, this,
                    &ChannelFilterProxy::source_layout_changed),
            connect(source, &QAbstractItemModel::dataChanged, this, &ChannelFilterProxy::source_data_changed),
            // The workset changes its rows only by a reset; anything else starts the mapping again.
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    [this] {
                        beginResetModel();
                        rebuild_without_signals();
                        endResetModel();
                    }),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    [this] {
                        beginResetModel();
                        rebuild_without_signals();
                        endResetModel();
                    }),
            connect(source, &QAbstractItemModel::headerDataChanged, this,
                    &QAbstractItemModel::headerDataChanged),
        };
    }
    rebuild_without_signals();
    endResetModel();
}

QModelIndex ChannelFilterProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ChannelFilterProxy::parent(const QModelIndex&) const {
    return {};
}

QModelIndex ChannelFilterProxy::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

int ChannelFilterProxy::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visible.size());
}

int ChannelFilterProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool ChannelFilterProxy::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex ChannelFilterProxy::mapToSource(const QModelIndex& proxy_index) const {
    if (!proxy_index.isValid() || !sourceModel() || proxy_index.model() != this ||
        static_cast<std::size_t>(proxy_index.row()) >= visible.size())
        return {};
    return sourceModel()->index(visible[static_cast<std::size_t>(proxy_index.row())], proxy_index.column());
}

QModelIndex ChannelFilterProxy::mapFromSource(const QModelIndex& source_index) const {
    if (!source_index.isValid() || static_cast<std::size_t>(source_index.row()) >= position.size())
        return {};
    const int row = position[static_cast<std::size_t>(source_index.row())];
    return row < 0 ? QModelIndex() : createIndex(row, source_index.column());
}

QVariant ChannelFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel())
        return {};
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    // Row headers give the workset position of the row.
    if (section < 0 || static_cast<std::size_t>(section) >= visible.size())
        return {};
    return sourceModel()->headerData(visible[static_cast<std::size_t>(section)], orientation, role);
}

void ChannelFilterProxy::set_filters(const QString& search, const QString& group, const QString& type,
                                     const QString& status, bool adult) {
    const std::string old_search = search_utf8;
    const std::string old_group = group_utf8;
    const bool old_by_group = by_group;
    const bool old_by_type = by_type;
    const bool old_by_status = by_status;
    const bool old_unknown = unknown_type || unknown_status;
    const ContentType old_type = wanted_type;
    const StatusBucket old_bucket = wanted_bucket;
    const bool old_adult = hide_adult;

    search_utf8 = lower_text(trim_text(to_std(search)));
    search_text = to_qstring(search_utf8);
    group_value = or_all(group);
    type_value = or_all(type);
    status_value = or_all(status);
    hide_adult = adult;

    group_utf8 = to_std(group_value);
    by_group = group_value != ALL;
    // A value outside the lists matches no row, as comparing the texts would.
    const auto type_found = named<ContentType>(
        type_value, {ContentType::Live, ContentType::Vod, ContentType::Series}, content_type_text);
    by_type = type_value != ALL;
    unknown_type = by_type && !type_found;
    wanted_type = type_found.value_or(ContentType::Live);
    const auto bucket = named<StatusBucket>(
        status_value,
        {StatusBucket::Working, StatusBucket::BadUrl, StatusBucket::Dead, StatusBucket::Unverified},
        status_bucket_text);
    by_status = status_value != ALL;
    unknown_status = by_status && !bucket;
    wanted_bucket = bucket.value_or(StatusBucket::Unverified);

    // A longer search text with the other filters as they were can only hide rows shown now.
    const bool same_others = by_group == old_by_group && (!by_group || group_utf8 == old_group) &&
                             by_type == old_by_type && (!by_type || wanted_type == old_type) &&
                             by_status == old_by_status && (!by_status || wanted_bucket == old_bucket) &&
                             hide_adult == old_adult && (unknown_type || unknown_status) == old_unknown;
    // The mapping follows every announced change, so the same filters again change nothing.
    if (same_others && search_utf8 == old_search && filtered_once)
        return;
    filtered_once = true;
    refilter(same_others && search_utf8.find(old_search) != std::string::npos);
}

bool ChannelFilterProxy::accepts(const Channel& record) const {
    if (unknown_type || unknown_status)
        return false;
    const ChannelFacts& facts = channel_facts(record);
    if (by_group && facts.group() != group_utf8)
        return false;
    if (by_type && facts.type != wanted_type)
        return false;
    if (by_status && facts.bucket != wanted_bucket)
        return false;
    if (hide_adult && facts.looks_adult)
        return false;
    if (!search_utf8.empty() && facts.search_text().find(search_utf8) == std::string::npos)
        return false;
    return true;
}

void ChannelFilterProxy::refresh_order(int column) const {
    const ChannelTableModel* model = channel_model();
    const ChannelList& channels = model->channels;
    Order& order = orders[static_cast<std::size_t>(column)];
    const std::size_t count = channels.size();
    // Twelve bytes a row, to keep a million-row sort small: the first eight bytes of the text,
    // big-endian, which end most comparisons, and the row. Rows whose first eight bytes agree are
    // put in order by their whole texts afterwards.
    struct Key {
        std::uint32_t high;
        std::uint32_t low;
        std::uint32_t row;
        std::uint64_t prefix() const { return (std::uint64_t(high) << 32) | low; }
    };
    std::vector<Key> keys(count);
    for (std::size_t row = 0; row < count; ++row) {
        const std::string_view text = sort_text(*channels[row], column);
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
        keys[row] = {static_cast<std::uint32_t>(prefix >> 32), static_cast<std::uint32_t>(prefix),
                     static_cast<std::uint32_t>(row)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const std::uint64_t left = a.prefix();
        const std::uint64_t right = b.prefix();
        return left != right ? left < right : a.row < b.row;
    });
    order.ascending.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        order.ascending[i] = keys[i].row;
    // A run of equal prefixes lies in row order, so its texts are read going forward through the
    // workset; most runs are one text (a group, a status) and need no sorting.
    std::vector<std::pair<std::string_view, std::uint32_t>> run;
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        while (end < count && keys[end].prefix() == keys[begin].prefix())
            ++end;
        if (end - begin > 1) {
            run.clear();
            bool one_text = true;
            for (std::size_t i = begin; i < end; ++i) {
                run.emplace_back(sort_text(*channels[keys[i].row], column), keys[i].row);
                one_text = one_text && run.back().first == run.front().first;
            }
            if (!one_text) {
                std::sort(run.begin(), run.end());
                for (std::size_t i = begin; i < end; ++i)
                    order.ascending[i] = run[i - begin].second;
            }
        }
        begin = end;
    }
    order.descending.clear();
    order.has_descending = false;
    order.generation = model->data_generation;
}

const std::vector<std::uint32_t>* ChannelFilterProxy::sorted_rows() const {
    const ChannelTableModel* model = channel_model();
    if (!model || !is_data_column(sorted_column))
        return nullptr; // the workset order
    Order& order = orders[static_cast<std::size_t>(sorted_column)];
    if (order.generation != model->data_generation || order.ascending.size() != model->channels.size())
        refresh_order(sorted_column);
    if (sorted_order == Qt::AscendingOrder)
        return &order.ascending;
    if (!order.has_descending) {
        // The groups of equal texts from the last to the first, each still in workset order.
        const std::vector<std::uint32_t>& up = order.ascending;
        order.descending.clear();
        order.descending.reserve(up.size());
        std::size_t end = up.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            const std::string_view text = sort_text(*model->channels[up[begin]], sorted_column);
            while (begin > 0 && sort_text(*model->channels[up[begin - 1]], sorted_column) == text)
                --begin;
            order.descending.insert(order.descending.end(), up.begin() + static_cast<std::ptrdiff_t>(begin),
                                    up.begin() + static_cast<std::ptrdiff_t>(end));
            end = begin;
        }
        order.has_descending = true;
    }
    return &order.descending;
}

void ChannelFilterProxy::refilter(bool narrowing) {
    if (channel_model())
        install(filtered_rows(narrowing));
}

std::vector<int> ChannelFilterProxy::filtered_rows(bool narrowing) const {
    const ChannelTableModel* model = channel_model();
    const ChannelList& channels = model->channels;
    const std::size_t count = channels.size();
    // The test runs in workset order, the order the records lie in memory, which is several
    // times faster than jumping around in a sorted order; the order only picks the rows after.
    std::vector<std::uint8_t> shown(count, 0);
    for (std::size_t row = 0; row < count; ++row) {
        if (row + 16 < count) {
            __builtin_prefetch(channels[row + 16].get());
            if (const ChannelFacts* facts = channels[row + 8]->cached_facts())
                __builtin_prefetch(facts->search_text().data());
        }
        if (narrowing && position[row] < 0)
            continue; // hidden now, hidden after
        shown[row] = accepts(*channels[row]) ? 1 : 0;
    }
    std::vector<int> rows;
    rows.reserve(narrowing ? visible.size() : count);
    if (narrowing) {
        for (int row : visible)
            if (shown[static_cast<std::size_t>(row)])
                rows.push_back(row);
    } else if (const std::vector<std::uint32_t>* order = sorted_rows()) {
        for (std::uint32_t row : *order)
            if (shown[row])
                rows.push_back(static_cast<int>(row));
    } else {
        for (std::size_t row = 0; row < count; ++row)
            if (shown[row])
                rows.push_back(static_cast<int>(row));
    }
    return rows;
}

void ChannelFilterProxy::install(std::vector<int> rows) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(index.isValid() && static_cast<std::size_t>(index.row()) < visible.size()
                              ? visible[static_cast<std::size_t>(index.row())]
                              : -1);
    map_rows(std::move(rows));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int source = sources[static_cast<std::size_t>(i)];
        const int row = source >= 0 && static_cast<std::size_t>(source) < position.size()
                            ? position[static_cast<std::size_t>(source)]
                            : -1;
        after << (row >= 0 ? createIndex(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChannelFilterProxy::rebuild_without_signals() {
    map_rows(channel_model() ? filtered_rows(false) : std::vector<int>());
}

void ChannelFilterProxy::map_rows(std::vector<int> rows) {
    visible = std::move(rows);
    position.assign(channel_model() ? channel_model()->channels.size() : 0, -1);
    for (std::size_t i = 0; i < visible.size(); ++i)
        position[static_cast<std::size_t>(visible[i])] = static_cast<int>(i);
}

void ChannelFilterProxy::sort(int column, Qt::SortOrder order) {
    if (column == sorted_column && order == sorted_order)
        return;
    const bool same_rows_order = !is_data_column(column) && !is_data_column(sorted_column);
    sorted_column = column;
    sorted_order = order;
    // The check column shows the same empty text on every row: its order is the workset's.
    if (!same_rows_order)
        refilter(false);
}

void ChannelFilterProxy::source_layout_changed() {
    // The records changed in place: filter and order again (each order is recomputed when used).
    refilter(false);
}

bool ChannelFilterProxy::update_order_for_row(int column, std::uint32_t row) {
    const ChannelTableModel* model = channel_model();
    std::vector<std::uint32_t>& up = orders[static_cast<std::size_t>(column)].ascending;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int compared =
            sort_text(*model->channels[a], column).compare(sort_text(*model->channels[b], column));
        return compared != 0 ? compared < 0 : a < b;
    };
    const auto at = std::find(up.begin(), up.end(), row);
    if (at == up.end())
        return false;
    const bool fits =
        (at == up.begin() || before(*(at - 1), row)) && (at + 1 == up.end() || before(row, *(at + 1)));
    orders[static_cast<std::size_t>(column)].has_descending =
        orders[static_cast<std::size_t>(column)].has_descending && fits;
    if (fits)
        return false;
    up.erase(at);
    up.insert(std::lower_bound(up.begin(), up.end(), row, before), row);
    orders[static_cast<std::size_t>(column)].has_descending = false;
    return true;
}

void ChannelFilterProxy::source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                             const QList<int>& roles) {
    const ChannelTableModel* model = channel_model();
    if (!model || !top_left.isValid() || !bottom_right.isValid())
        return;
    const int first = top_left.row();
    const int last = bottom_right.row();
    const bool marks_only = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [](int role) {
        return role == Qt::CheckStateRole || role == Qt::ForegroundRole || role == Qt::BackgroundRole;
    });
    if (!marks_only) {
        // The records' data changed: keep each order that was valid up to this change, row by row.
        const bool few = last - first < 64;
        bool moved = false;
        for (int column = ChannelTableModel::NameColumn; column <= ChannelTableModel::StatusColumn;
             ++column) {
            Order& order = orders[static_cast<std::size_t>(column)];
            if (!few || order.generation + 1 != model->data_generation ||
                order.ascending.size() != model->channels.size())
                continue;
            for (int row = first; row <= last; ++row) {
                const bool row_moved = update_order_for_row(column, static_cast<std::uint32_t>(row));
                moved = moved || (row_moved && column == sorted_column);
            }
            order.generation = model->data_generation;
        }
        bool shown_changes = !few;
        for (int row = first; few && row <= last && !shown_changes; ++row)
            shown_changes = accepts(*model->channels[static_cast<std::size_t>(row)]) !=
                            (position[static_cast<std::size_t>(row)] >= 0);
        if (moved || shown_changes) {
            refilter(false);
            return;
        }
    }
    // Only what the rows show changed: repaint them where they are.
    if (visible.empty())
        return;
    int top = static_cast<int>(visible.size());
    int bottom = -1;
    if (last - first + 1 >= static_cast<int>(visible.size())) {
        top = 0;
        bottom = static_cast<int>(visible.size()) - 1;
    } else {
        for (int row = first; row <= last; ++row) {
            const int shown = position[static_cast<std::size_t>(row)];
            if (shown >= 0) {
                top = std::min(top, shown);
                bottom = std::max(bottom, shown);
            }
        }
    }
    if (bottom >= 0)
        Q_EMIT dataChanged(index(top, top_left.column()), index(bottom, bottom_right.column()), roles);
}

} // namespace queldrax
