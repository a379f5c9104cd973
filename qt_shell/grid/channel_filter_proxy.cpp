#include "channel_filter_proxy.h"

#include "channel_facts.h"

#include <initializer_list>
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
        return facts.name;
    case ChannelTableModel::GroupColumn:
        return facts.group;
    case ChannelTableModel::TypeColumn:
        return content_type_text(facts.type);
    case ChannelTableModel::DomainColumn:
        return facts.domain;
    case ChannelTableModel::StatusColumn:
        return facts.status;
    default:
        return {};
    }
}

} // namespace

ChannelFilterProxy::ChannelFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    setSortCaseSensitivity(Qt::CaseSensitive);
    setSortLocaleAware(false);
}

ChannelTableModel* ChannelFilterProxy::channel_model() const {
    return static_cast<ChannelTableModel*>(sourceModel());
}

void ChannelFilterProxy::set_filters(const QString& search, const QString& group, const QString& type,
                                     const QString& status, bool adult) {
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
    invalidate();
}

namespace {

// The proxy tests the rows in order; asking for the memory of the rows ahead hides most of the
// latency of reaching each record, its facts and its search text.
void read_ahead(const ChannelList& channels, std::size_t row) {
    const std::size_t count = channels.size();
    if (row + 16 < count)
        __builtin_prefetch(channels[row + 16].get());
    if (row + 8 < count)
        __builtin_prefetch(channels[row + 8]->cached_facts());
    if (row + 4 < count)
        if (const ChannelFacts* facts = channels[row + 4]->cached_facts())
            __builtin_prefetch(facts->search_text.data());
}

} // namespace

bool ChannelFilterProxy::filterAcceptsRow(int source_row, const QModelIndex&) const {
    const ChannelTableModel* model = channel_model();
    if (model && source_row >= 0)
        read_ahead(model->channels, static_cast<std::size_t>(source_row));
    const Channel* record = model ? model->record_at(source_row) : nullptr;
    if (!record)
        return false;
    if (unknown_type || unknown_status)
        return false;
    const ChannelFacts& facts = channel_facts(*record);
    if (by_group && facts.group != group_utf8)
        return false;
    if (by_type && facts.type != wanted_type)
        return false;
    if (by_status && facts.bucket != wanted_bucket)
        return false;
    if (hide_adult && facts.looks_adult)
        return false;
    if (!search_utf8.empty() && facts.search_text.find(search_utf8) == std::string::npos)
        return false;
    return true;
}

void ChannelFilterProxy::rank_records(int column) const {
    const ChannelTableModel* model = channel_model();
    const std::size_t count = model->channels.size();
    struct Key {
        std::uint64_t prefix; // the first eight bytes, big-endian: most comparisons end here
        std::string_view text;
        std::uint32_t row;
    };
    std::vector<Key> keys;
    keys.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const std::string_view text = sort_text(*model->channels[row], column);
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
        keys.push_back({prefix, text, static_cast<std::uint32_t>(row)});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int order = a.text.compare(b.text);
        return order != 0 ? order < 0 : a.row < b.row;
    });
    // Equal texts share a rank, so the proxy's stable sort keeps their workset order.
    sort_ranks.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const bool same = i > 0 && keys[i].prefix == keys[i - 1].prefix && keys[i].text == keys[i - 1].text;
        sort_ranks[keys[i].row] = same ? sort_ranks[keys[i - 1].row] : static_cast<std::uint32_t>(i);
    }
    ranked_column = column;
    ranked_generation = model->generation;
}

bool ChannelFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const ChannelTableModel* model = channel_model();
    const int column = left.column();
    if (!model || column == ChannelTableModel::CheckColumn || column != right.column())
        return false;
    if (ranked_column != column || ranked_generation != model->generation ||
        sort_ranks.size() != model->channels.size())
        rank_records(column);
    const auto a = static_cast<std::size_t>(left.row());
    const auto b = static_cast<std::size_t>(right.row());
    return a < sort_ranks.size() && b < sort_ranks.size() && sort_ranks[a] < sort_ranks[b];
}

void ChannelFilterProxy::sort(int column, Qt::SortOrder order) {
    // Every row shows the same empty text in the check column, so sorting by it keeps the workset
    // order; not sorting at all gives that order without comparing every pair on each refilter.
    QSortFilterProxyModel::sort(column == ChannelTableModel::CheckColumn ? -1 : column, order);
}

} // namespace queldrax
