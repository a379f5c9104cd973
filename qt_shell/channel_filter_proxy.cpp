/*
 * Decides which channel rows the grid shows and in what order. set_filters turns the chosen texts
 * into UTF-8 strings, enum values and flags once, then invalidates the proxy; filterAcceptsRow
 * reads that prepared state for a row and lessThan compares two rows by their column's text. Both
 * reach the records through the source model, which must be a ChannelTableModel because
 * channel_model casts without checking.
 */
#include "channel_filter_proxy.h"

#include "channel_facts.h"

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

// Built on the first call rather than at load time, so ADULT_PATTERNS is already constructed, and
// kept afterwards so that filtering a row converts no strings.
const std::vector<std::string>& adult_patterns_utf8() {
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> out;
        for (const QString& pattern : ChannelFilterProxy::ADULT_PATTERNS)
            out.push_back(to_std(pattern));
        return out;
    }();
    return patterns;
}

// The grid's display text of the sortable text columns, as stored.
std::string_view sort_text(const Channel& record, int column, std::string& scratch) {
    switch (column) {
    case ChannelTableModel::NameColumn:
        return record.text_view("name", scratch);
    case ChannelTableModel::GroupColumn:
        return record.text_view("group", scratch);
    case ChannelTableModel::TypeColumn:
        return content_type_text(channel_facts(record).type);
    case ChannelTableModel::DomainColumn:
        return channel_facts(record).domain;
    case ChannelTableModel::StatusColumn:
        // A record that carries no status sorts under the unverified text instead of as an empty
        // string.
        return record.contains("status") ? record.text_view("status", scratch) : STATUS_UNVERIFIED;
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
    // Trimmed and lowered here once; filterAcceptsRow then does a plain byte search for it. A
    // search of blanks alone becomes empty and filters nothing.
    search_utf8 = lower_text(trim_text(to_std(search)));
    search_text = to_qstring(search_utf8);
    group_value = or_all(group);
    type_value = or_all(type);
    status_value = or_all(status);
    hide_adult = adult;

    group_utf8 = to_std(group_value);
    by_group = group_value != ALL;
    by_type = type_value != ALL;
    by_status = status_value != ALL;
    const std::string type_utf8 = to_std(type_value);
    for (ContentType candidate : {ContentType::Live, ContentType::Vod, ContentType::Series})
        if (content_type_text(candidate) == type_utf8)
            wanted_type = candidate;
    // A value outside the lists matches no row, as comparing the texts would.
    by_type = by_type && content_type_text(wanted_type) == type_utf8;
    const std::string status_utf8 = to_std(status_value);
    bool known_status = false;
    for (StatusBucket candidate :
         {StatusBucket::Working, StatusBucket::BadUrl, StatusBucket::Dead, StatusBucket::Unverified}) {
        if (status_bucket_text(candidate) == status_utf8) {
            wanted_bucket = candidate;
            known_status = true;
        }
    }
    // Chosen but unrecognised values get flags of their own: with by_type now false, such a type
    // would otherwise let the rows through instead of matching none.
    unknown_type = type_value != ALL && !by_type;
    unknown_status = by_status && !known_status;
    invalidate();
}

bool ChannelFilterProxy::filterAcceptsRow(int source_row, const QModelIndex&) const {
    const ChannelTableModel* model = channel_model();
    const Channel* record = model ? model->record_at(source_row) : nullptr;
    if (!record)
        return false;
    // The group is compared before channel_facts is asked for, so a row of another group is
    // refused without needing its facts.
    if (by_group) {
        std::string scratch;
        if (record->text_view("group", scratch) != group_utf8)
            return false;
    }
    if (unknown_type || unknown_status)
        return false;
    const ChannelFacts& facts = channel_facts(*record);
    if (by_type && facts.type != wanted_type)
        return false;
    if (by_status && facts.bucket != wanted_bucket)
        return false;
    if (hide_adult) {
        const std::string_view text = facts.name_group_url();
        for (const std::string& pattern : adult_patterns_utf8())
            if (text.find(pattern) != std::string_view::npos)
                return false;
    }
    if (!search_utf8.empty() && facts.search_text.find(search_utf8) == std::string::npos)
        return false;
    return true;
}

// Compares bytes without regard to locale, so "Zebra" comes before "apple" ('Z' is 0x5A, 'a' is
// 0x61). Missing records and the check column give false both ways, which makes the rows equal.
bool ChannelFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const ChannelTableModel* model = channel_model();
    const Channel* a = model ? model->record_at(left.row()) : nullptr;
    const Channel* b = model ? model->record_at(right.row()) : nullptr;
    if (!a || !b || left.column() == ChannelTableModel::CheckColumn)
        return false;
    // One buffer for each side: the views may point into them, and a shared one would be
    // overwritten by the second call before the comparison.
    std::string scratch_a;
    std::string scratch_b;
    return sort_text(*a, left.column(), scratch_a) < sort_text(*b, right.column(), scratch_b);
}

} // namespace queldrax
