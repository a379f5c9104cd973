/*
 * Keeps a two-way row mapping between a source model and the filtered, sorted rows that views see.
 * Changes enter through the source's signals, set_rule and sort; filtered_rows then tests records
 * against the rule and lists those that pass in the order given by sorted_rows. The result goes
 * live through install, which carries persistent indexes along, or through rebuild_without_signals
 * inside a model reset. Column orders are cached and stamped with the model's data generation, so
 * they are made when first needed and dropped when the stamp no longer matches. Both directions of
 * the mapping must be replaced together, which map_rows does.
 */
#include "grid/channel_filter_proxy.h"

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

// The grid's display text of the sortable text columns.
std::string_view sort_text(const Channel& record, int column) {
    // The result is a view, not a copy, and refresh_order holds a whole run of such views while it
    // sorts, so the text behind them must stay in place during a sort. An unlisted column gives
    // empty text, which makes all its rows equal.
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

// sorted_rows asks this before it uses a column number as an index into orders, so a column that
// passes here needs a slot in that array.
bool is_data_column(int column) {
    return column > ChannelTableModel::CheckColumn && column <= ChannelTableModel::StatusColumn;
}

} // namespace

ChannelFilterProxy::ChannelFilterProxy(QObject* parent) : QAbstractProxyModel(parent) {}

// The whole swap runs inside one model reset, because rows, columns and mapping may all differ
// afterwards and no old index can be carried over.
void ChannelFilterProxy::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Only the stored connections are cut, not everything between the two objects, so links made
    // elsewhere, such as by the base class, are left to their owners.
    for (const QMetaObject::Connection& connection : source_connections)
        disconnect(connection);
    source_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    // Only the workset model sends the notices the mapping follows; any other source shows nothing.
    workset = qobject_cast<const ChannelTableModel*>(source);
    if (workset) {
        // The source's reset is mirrored as a pair: this model's reset opens when the source's is
        // about to start and closes once the source has its new rows. The mapping is rebuilt just
        // before endResetModel, since views read the row count and data again as soon as that is
        // called.
        source_connections = {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); }),
            connect(source, &QAbstractItemModel::modelReset, this,
                    [this] {
                        rebuild_without_signals();
                        endResetModel();
                    }),
            connect(workset, &ChannelTableModel::workset_changed, this, &ChannelFilterProxy::source_changed),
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
            connect(workset, &ChannelTableModel::history_updated, this, &ChannelFilterProxy::history_updated),
        };
    }
    // This has to come after workset is set, because channel_model() decides whether there is
    // anything to map. With another kind of source it leaves an empty mapping, and rowCount is 0.
    rebuild_without_signals();
    endResetModel();
}

// The model is a flat table, so a valid parent has no children and gives an invalid index. Indexes
// carry only row and column; what they refer to is looked up in visible when they are used.
QModelIndex ChannelFilterProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ChannelFilterProxy::parent(const QModelIndex&) const {
    return {};
}

// A sibling in a flat table is just another cell, so the given index is not needed; index() still
// checks the bounds.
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

// Only the row is translated; columns are the same on both sides. An index of another model, or a
// row past the end of the mapping, gives an invalid index instead of reading outside visible.
QModelIndex ChannelFilterProxy::mapToSource(const QModelIndex& proxy_index) const {
    if (!proxy_index.isValid() || !sourceModel() || proxy_index.model() != this ||
        static_cast<std::size_t>(proxy_index.row()) >= visible.size())
        return {};
    return sourceModel()->index(visible[static_cast<std::size_t>(proxy_index.row())], proxy_index.column());
}

// A hidden source row holds -1 in position and gives an invalid index, so callers must be ready
// for a valid source index that has no counterpart here.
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
    set_rule(ChannelFilter(to_std(search), to_std(group), to_std(type), to_std(status), adult));
}

void ChannelFilterProxy::set_rule(ChannelFilter next) {
    // The mapping follows every change of the workset, so the same filters again change nothing.
    if (next == rule && filtered_once)
        return;
    // This must be worked out before the next line replaces the old rule, since it compares the
    // two. A wrong true would lose rows: filtered_rows then never looks at rows that are hidden
    // now.
    const bool narrowing = next.narrows(rule);
    rule = std::move(next);
    filtered_once = true;
    refilter(narrowing);
}

// Builds a column's ascending order in two steps: a sort of compact keys, then a repair of the
// runs whose keys tie. It is const because it only fills the mutable cache that sorted_rows reads.
void ChannelFilterProxy::refresh_order(int column) const {
    const ChannelTableModel* model = channel_model();
    const ChannelList& channels = model->channels();
    Order& order = orders[static_cast<std::size_t>(column)];
    const std::size_t count = channels.size();
    // Twelve bytes a row, to keep a million-row sort small: the first eight bytes of the text,
    // big-endian, which end most comparisons, and the row. Rows whose first eight bytes agree are
    // put in order by their whole texts afterwards.
    struct Key {
        // The prefix is kept as two halves because a single 64-bit member would normally be
        // aligned to eight bytes and pad the key to sixteen. For a million rows that is 12 MB
        // against 16 MB.
        std::uint32_t high;
        std::uint32_t low;
        std::uint32_t row;
        std::uint64_t prefix() const { return (std::uint64_t(high) << 32) | low; }
    };
    std::vector<Key> keys(count);
    for (std::size_t row = 0; row < count; ++row) {
        const std::string_view text = sort_text(*channels[row], column);
        // Bytes are packed first to last and short texts are padded with zeros, so comparing
        // numbers agrees with comparing texts. "news" gives high 0x6e657773 and low 0; "news hd"
        // has the same high but low 0x20686400, so it comes after. The cast to unsigned char keeps
        // bytes above 0x7f from being sign-extended over the rest of the prefix.
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
        keys[row] = {static_cast<std::uint32_t>(prefix >> 32), static_cast<std::uint32_t>(prefix),
                     static_cast<std::uint32_t>(row)};
    }
    // The row breaks ties, so the result is fully determined although std::sort is not stable, and
    // each run of equal prefixes comes out in row order, which the loop below relies on.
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
    // Each pass takes one run of equal prefixes, from begin up to but not including end. "sports
    // 1" and "sports 10" share their first eight bytes, so they land in one run and only their
    // whole texts decide.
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
                // Pairs compare by text first and then by row, so equal texts inside the run stay
                // in workset order.
                std::sort(run.begin(), run.end());
                for (std::size_t i = begin; i < end; ++i)
                    order.ascending[i] = run[i - begin].second;
            }
        }
        begin = end;
    }
    // The descending order was derived from the old ascending one, so it is dropped here and made
    // again by sorted_rows only if that direction is asked for.
    order.descending.clear();
    order.has_descending = false;
    order.generation = model->data_generation();
}

// Caches a single order, for one column and one direction, so switching either makes it again. It
// depends on the history generation as well as the data generation, because the keys can change
// while the records do not. The returned pointer refers to the cache and its contents change at
// the next rebuild.
const std::vector<std::uint32_t>* ChannelFilterProxy::history_rows() const {
    const ChannelTableModel* model = channel_model();
    HistoryOrder& cached = history_order;
    if (cached.column == sorted_column && cached.order == sorted_order &&
        cached.data_generation == model->data_generation() &&
        cached.history_generation == model->history_generation() &&
        cached.rows.size() == model->channels().size())
        return &cached.rows;
    const std::size_t count = model->channels().size();
    std::vector<std::pair<double, std::uint32_t>> keys(count);
    for (std::size_t row = 0; row < count; ++row)
        keys[row] = {model->keyed_sort_key(static_cast<int>(row), sorted_column),
                     static_cast<std::uint32_t>(row)};
    // Equal keys keep the workset order either way.
    const bool down = sorted_order == Qt::DescendingOrder;
    // Descending uses its own comparison instead of reversing the ascending result, which would
    // also reverse ties. With keys 5, 9, 5 for rows 0, 1, 2 this gives 1, 0, 2; a reversed
    // ascending order would give 1, 2, 0.
    std::stable_sort(keys.begin(), keys.end(), [down](const auto& a, const auto& b) {
        return down ? a.first > b.first : a.first < b.first;
    });
    cached.rows.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        cached.rows[i] = keys[i].second;
    cached.column = sorted_column;
    cached.order = sorted_order;
    cached.data_generation = model->data_generation();
    cached.history_generation = model->history_generation();
    return &cached.rows;
}

// New history can move rows only when the view is sorted by a history column. Otherwise the rows
// stay put and just the cells from the uptime to the last-working column are repainted.
void ChannelFilterProxy::history_updated() {
    if (ChannelTableModel::is_keyed_column(sorted_column)) {
        refilter(false);
        return;
    }
    if (!visible.empty())
        Q_EMIT dataChanged(index(0, ChannelTableModel::UptimeColumn),
                           index(rowCount() - 1, ChannelTableModel::LastWorkingColumn), {Qt::DisplayRole});
}

// Picks the order for the current column and direction, refreshing a stale cache first. A null
// result means that no special order applies, and callers then walk the rows from 0 upward.
const std::vector<std::uint32_t>* ChannelFilterProxy::sorted_rows() const {
    const ChannelTableModel* model = channel_model();
    if (model && ChannelTableModel::is_keyed_column(sorted_column))
        return history_rows();
    if (!model || !is_data_column(sorted_column))
        return nullptr; // the workset order
    Order& order = orders[static_cast<std::size_t>(sorted_column)];
    // The size is checked along with the generation, because callers use the entries directly as
    // row numbers into the channel list.
    if (order.generation != model->data_generation() || order.ascending.size() != model->channels().size())
        refresh_order(sorted_column);
    if (sorted_order == Qt::AscendingOrder)
        return &order.ascending;
    if (!order.has_descending) {
        // The groups of equal texts from the last to the first, each still in workset order.
        const std::vector<std::uint32_t>& up = order.ascending;
        order.descending.clear();
        order.descending.reserve(up.size());
        // Walks the ascending order from its end, finds where each group of equal texts begins and
        // copies that group forward. If rows 4, 1, 3, 2 have the texts a, b, b, c, the result is
        // 2, 1, 3, 4; a plain reversal would put 3 before 1.
        std::size_t end = up.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            const std::string_view text = sort_text(*model->channels()[up[begin]], sorted_column);
            while (begin > 0 && sort_text(*model->channels()[up[begin - 1]], sorted_column) == text)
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

// Works in two phases: mark which rows pass, then collect them in order. Narrowing needs position
// and visible to match the current workset and sort, since hidden rows are skipped and the order
// of visible is reused.
std::vector<int> ChannelFilterProxy::filtered_rows(bool narrowing) const {
    const ChannelTableModel* model = channel_model();
    const ChannelList& channels = model->channels();
    const std::size_t count = channels.size();
    // The test runs in workset order, the order the records lie in memory, which is several
    // times faster than jumping around in a sorted order; the order only picks the rows after.
    std::vector<std::uint8_t> shown(count, 0);
    for (std::size_t row = 0; row < count; ++row) {
        // The record sixteen rows ahead is fetched first, and its search text when it is eight
        // rows ahead, because finding the text means reading the record. Records without cached
        // facts are skipped here; this is only a hint and does not affect the result.
        if (row + 16 < count) {
            __builtin_prefetch(channels[row + 16].get());
            if (const ChannelFacts* facts = channels[row + 8]->cached_facts())
                __builtin_prefetch(facts->search_text().data());
        }
        if (narrowing && position[row] < 0)
            continue; // hidden now, hidden after
        shown[row] = rule.accepts(*channels[row]) ? 1 : 0;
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

// Persistent indexes are translated through source rows: old proxy row to source row with the old
// mapping, then source row to new proxy row. If proxy row 2 showed source row 7 and position[7]
// becomes 0, the index moves to row 0; if it becomes -1, the index turns invalid.
void ChannelFilterProxy::install(std::vector<int> rows) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The list is read after layoutAboutToBeChanged, as views may create persistent indexes in
    // answer to that signal. The source rows must be gathered before map_rows, which overwrites
    // visible.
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

// Emits nothing itself, so callers put it between beginResetModel and endResetModel.
void ChannelFilterProxy::rebuild_without_signals() {
    map_rows(channel_model() ? filtered_rows(false) : std::vector<int>());
}

// Afterwards position has one entry per workset row, and position[visible[i]] == i for each shown
// row. Filling with -1 first marks as hidden every row that is not in the new list.
void ChannelFilterProxy::map_rows(std::vector<int> rows) {
    visible = std::move(rows);
    position.assign(channel_model() ? channel_model()->channels().size() : 0, -1);
    for (std::size_t i = 0; i < visible.size(); ++i)
        position[static_cast<std::size_t>(visible[i])] = static_cast<int>(i);
}

void ChannelFilterProxy::sort(int column, Qt::SortOrder order) {
    if (column == sorted_column && order == sorted_order)
        return;
    // Columns that are neither data nor keyed all show the workset order, so going from one to
    // another, or flipping the direction on one, changes no row. The initial column -1 paired with
    // the check column is such a case.
    const auto ordered = [](int by) { return is_data_column(by) || ChannelTableModel::is_keyed_column(by); };
    const bool same_rows_order = !ordered(column) && !ordered(sorted_column);
    sorted_column = column;
    sorted_order = order;
    // The check column shows the same empty text on every row: its order is the workset's.
    if (!same_rows_order)
        refilter(false);
}

// Adjusts a cached ascending order after one record changed, without sorting the column again. It
// returns true only if the row was moved to another place.
bool ChannelFilterProxy::update_order_for_row(int column, std::uint32_t row) {
    const ChannelTableModel* model = channel_model();
    std::vector<std::uint32_t>& up = orders[static_cast<std::size_t>(column)].ascending;
    // Ties go to the smaller row, the same rule refresh_order uses.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int compared =
            sort_text(*model->channels()[a], column).compare(sort_text(*model->channels()[b], column));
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
    // Taking the row out before putting it back keeps each row in the list exactly once.
    up.erase(at);
    up.insert(std::lower_bound(up.begin(), up.end(), row, before), row);
    orders[static_cast<std::size_t>(column)].has_descending = false;
    return true;
}

// Takes the cheapest path that fits the change: repaint for marks, follow_statuses for a set of
// rows without text changes, a full pass for wide changes, and row-by-row upkeep for a few rows.
void ChannelFilterProxy::source_changed(const WorksetChange& change) {
    const ChannelTableModel* model = channel_model();
    if (!model || change.scope == WorksetChange::Scope::Replaced)
        return; // the reset has rebuilt the mapping
    if (change.marks_only()) {
        // No filter or order reads a mark: the rows repaint where they are.
        repaint_rows(change.scope == WorksetChange::Scope::Rows ? change.first : 0,
                     change.scope == WorksetChange::Scope::Rows ? change.last : model->rowCount() - 1,
                     {Qt::CheckStateRole, Qt::ForegroundRole, Qt::BackgroundRole});
        return;
    }
    if (change.scope == WorksetChange::Scope::RowSet && !change.touches(WorksetChange::Texts)) {
        follow_statuses(change);
        return;
    }
    if (!change.few_rows()) {
        // Any record may have changed: filter and order again (each order is made again when used).
        refilter(false);
        return;
    }
    // A few records changed: each order made before the change follows it row by row.
    bool moved = false;
    for (int column = ChannelTableModel::NameColumn; column <= ChannelTableModel::StatusColumn; ++column) {
        Order& order = orders[static_cast<std::size_t>(column)];
        // An order that was already stale before this change cannot be patched. It is skipped with
        // its old stamp, and sorted_rows makes it again when the column is next used.
        if (order.generation != change.data_before || order.ascending.size() != model->channels().size())
            continue;
        for (int row = change.first; row <= change.last; ++row) {
            const bool row_moved = update_order_for_row(column, static_cast<std::uint32_t>(row));
            moved = moved || (row_moved && column == sorted_column);
        }
        // The new stamp makes sorted_rows accept the patched order as current, so it may only be
        // set after every changed row has been handled.
        order.generation = change.data_after;
    }
    // Compares what the rule says now with whether the row is shown. One difference is enough to
    // need a new pass, so the loop stops at the first.
    bool shown_changes = false;
    for (int row = change.first; row <= change.last && !shown_changes; ++row)
        shown_changes = rule.accepts(*model->channels()[static_cast<std::size_t>(row)]) !=
                        (position[static_cast<std::size_t>(row)] >= 0);
    if (moved || shown_changes)
        refilter(false);
    else
        repaint_rows(change.first, change.last, {});
}

// The changed rows may lie anywhere, so they come as a list, not a range. Just these rows are
// tested against the rule, and the rest keep their shown or hidden state.
void ChannelFilterProxy::follow_statuses(const WorksetChange& change) {
    const ChannelTableModel* model = channel_model();
    // No text changed: every order but the status column's stays as it was.
    for (int column = ChannelTableModel::NameColumn; column <= ChannelTableModel::StatusColumn; ++column) {
        // Moving the stamp forward keeps these orders valid without touching their contents. The
        // status order keeps its old stamp and is therefore rebuilt on its next use.
        Order& order = orders[static_cast<std::size_t>(column)];
        if (column != ChannelTableModel::StatusColumn && order.generation == change.data_before)
            order.generation = change.data_after;
    }
    if (sorted_column == ChannelTableModel::StatusColumn) {
        refilter(false);
        return;
    }
    std::vector<int> flipped;
    for (int row : change.rows)
        if (rule.accepts(*model->channels()[static_cast<std::size_t>(row)]) !=
            (position[static_cast<std::size_t>(row)] >= 0))
            flipped.push_back(row);
    if (flipped.empty()) {
        // The start values are an empty range: if none of the changed rows is shown, bottom stays
        // -1 and nothing is emitted. Otherwise one signal covers the span, so changes at proxy
        // rows 4 and 9 repaint 4 to 9.
        int top = static_cast<int>(visible.size());
        int bottom = -1;
        for (int row : change.rows)
            if (const int shown = position[static_cast<std::size_t>(row)]; shown >= 0) {
                top = std::min(top, shown);
                bottom = std::max(bottom, shown);
            }
        if (bottom >= 0)
            Q_EMIT dataChanged(index(top, 0), index(bottom, columnCount() - 1));
        return;
    }
    // The rows that show or hide now change places in one pass over the current order; no other
    // row is tested again. Rows that only leave (verdicts under a status filter) need only the
    // shown rows.
    std::vector<std::uint8_t> flips(position.size(), 0);
    bool only_leaving = true;
    for (int row : flipped) {
        flips[static_cast<std::size_t>(row)] = 1;
        only_leaving = only_leaving && position[static_cast<std::size_t>(row)] >= 0;
    }
    std::vector<int> rows;
    rows.reserve(visible.size() + flipped.size());
    if (only_leaving) {
        for (int row : visible)
            if (!flips[static_cast<std::size_t>(row)])
                rows.push_back(row);
        install(std::move(rows));
        return;
    }
    // Keeps a row if it is shown and not flipped, or hidden and flipped. It reads the old
    // position, so install must wait until all rows have been taken.
    const auto take = [&](std::size_t row) {
        if ((position[row] >= 0) != (flips[row] != 0))
            rows.push_back(static_cast<int>(row));
    };
    if (const std::vector<std::uint32_t>* order = sorted_rows())
        for (std::uint32_t row : *order)
            take(row);
    else
        for (std::size_t row = 0; row < position.size(); ++row)
            take(row);
    install(std::move(rows));
}

// An empty model reaches this with first 0 and last -1, which the first check turns away.
void ChannelFilterProxy::repaint_rows(int first, int last, const QList<int>& roles) {
    if (visible.empty() || first > last)
        return;
    int top = static_cast<int>(visible.size());
    int bottom = -1;
    // When the range has at least as many rows as are shown, repainting everything shown is
    // cheaper than looking up each row. With 3 shown rows and a change of rows 0 to 999, proxy
    // rows 0 to 2 are repainted without reading position.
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
        Q_EMIT dataChanged(index(top, 0), index(bottom, columnCount() - 1), roles);
}

} // namespace queldrax
