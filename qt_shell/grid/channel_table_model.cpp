#include "channel_table_model.h"

#include "channel_facts.h"
#include "heap_hints.h"

#include <QColor>
#include <QtConcurrent/QtConcurrentMap>

namespace queldrax {

const QStringList ChannelTableModel::HEADERS = {QStringLiteral("OK"),     QStringLiteral("Name"),
                                                QStringLiteral("Group"),  QStringLiteral("Type"),
                                                QStringLiteral("Domain"), QStringLiteral("Status")};

namespace {

QColor foreground_of(bool checked, StatusBucket bucket) {
    if (checked)
        return QColor(0xf4, 0xf7, 0xfb);
    switch (bucket) {
    case StatusBucket::Working:
        return QColor(0x4b, 0xd3, 0x7b);
    case StatusBucket::BadUrl:
        return QColor(0xff, 0x9f, 0x43);
    case StatusBucket::Dead:
        return QColor(0xff, 0x6b, 0x6b);
    case StatusBucket::Unverified:
        break;
    }
    return QColor(0xf1, 0xd1, 0x7a);
}

QColor background_of(bool checked, ContentType type) {
    if (checked)
        return QColor(0x2b, 0x30, 0x3b);
    switch (type) {
    case ContentType::Vod:
        return QColor(0x1d, 0x24, 0x30);
    case ContentType::Series:
        return QColor(0x24, 0x1f, 0x30);
    case ContentType::Live:
        break;
    }
    return QColor(0x17, 0x1b, 0x22);
}

} // namespace

ChannelTableModel::ChannelTableModel(ChannelList records, QObject* parent) : QAbstractTableModel(parent) {
    set_channels(records);
}

int ChannelTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(channels.size());
}

int ChannelTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(HEADERS.size());
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < HEADERS.size() ? QVariant(HEADERS.at(section)) : QVariant();
    return section + 1;
}

Qt::ItemFlags ChannelTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CheckColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

Channel* ChannelTableModel::record_at(int row) const {
    return row >= 0 && row < static_cast<int>(channels.size()) ? channels[static_cast<std::size_t>(row)].get()
                                                               : nullptr;
}

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const {
    const Channel* record = index.isValid() ? record_at(index.row()) : nullptr;
    if (!record)
        return {};
    switch (role) {
    case Qt::CheckStateRole:
        if (index.column() != CheckColumn)
            return {};
        return record->checked() ? Qt::Checked : Qt::Unchecked;
    case Qt::DisplayRole: {
        const ChannelFacts& facts = channel_facts(*record);
        switch (index.column()) {
        case NameColumn:
            return to_qstring(facts.name());
        case GroupColumn:
            return to_qstring(facts.group());
        case TypeColumn:
            return to_qstring(content_type_text(facts.type));
        case DomainColumn:
            return to_qstring(facts.domain());
        case StatusColumn:
            return to_qstring(facts.status());
        default:
            return QString();
        }
    }
    case Qt::ForegroundRole:
        return foreground_of(record->checked(), channel_facts(*record).bucket);
    case Qt::BackgroundRole:
        return background_of(record->checked(), channel_facts(*record).type);
    case Qt::UserRole:
        return QVariant::fromValue(static_cast<const void*>(record));
    default:
        return {};
    }
}

bool ChannelTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Channel* record = index.isValid() ? record_at(index.row()) : nullptr;
    if (!record || index.column() != CheckColumn || role != Qt::CheckStateRole)
        return false;
    const bool was_checked = record->checked();
    record->set_checked(value.toInt() == Qt::Checked);
    ++generation;
    // One mark moves the count by one: the count stays valid.
    const bool counted_before = checks_counted == checks_generation;
    ++checks_generation;
    if (counted_before) {
        counted.checked += static_cast<int>(record->checked()) - static_cast<int>(was_checked);
        checks_counted = checks_generation;
    }
    // The mark also sets the row's colours.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1),
                       {Qt::CheckStateRole, Qt::ForegroundRole, Qt::BackgroundRole});
    return true;
}

void ChannelTableModel::set_channels(const ChannelList& records, ChannelList fresh) {
    beginResetModel();
    // The old records go first (those nobody else holds), so that two worksets of a large list
    // never live side by side; `records` may be this very list.
    if (&records != &channels)
        ChannelList().swap(channels);
    ChannelList next;
    next.reserve(records.size() + fresh.size());
    // Records read by a load come with their facts; only the others need them now.
    std::vector<const Channel*> stale;
    const auto add = [&next, &stale](ChannelPtr own) {
        if (!own->has_check_key())
            own->set_checked(false);
        if (!own->facts_fresh())
            stale.push_back(own.get());
        next.push_back(std::move(own));
        advise_heap_growth();
    };
    for (const ChannelPtr& record : records)
        if (record)
            add(record->copy());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i + 8 < fresh.size() && fresh[i + 8])
            __builtin_prefetch(fresh[i + 8].get());
        if (ChannelPtr& record = fresh[i])
            add(record.use_count() == 1 ? std::move(record) : record->copy());
    }
    // The facts are computed now, not on the first keystroke, by every free core: the calling
    // thread takes part and pool threads join only when idle, so busy background tasks make this
    // slower but never hold it up.
    QtConcurrent::blockingMap(stale, [](const Channel* record) { channel_facts(*record); });
    channels.swap(next);
    ++generation;
    ++data_generation;
    ++checks_generation;
    ++groups_generation;
    endResetModel();
}

ChannelList ChannelTableModel::checked_channels() const {
    ChannelList out;
    for (const ChannelPtr& record : channels)
        if (record->checked())
            out.push_back(record);
    return out;
}

void ChannelTableModel::announce_records_changed() {
    ++generation;
    ++data_generation;
    ++checks_generation;
    ++groups_generation;
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

void ChannelTableModel::announce_rows_changed(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    // What a few rows showed before the change keeps the counts and the group set valid.
    const bool few = last - first < 64;
    bool buckets_follow = few && buckets_generation == data_generation;
    bool groups_same = few;
    for (int row = first; few && row <= last; ++row) {
        const Channel& record = *channels[static_cast<std::size_t>(row)];
        const ChannelFacts* before = record.facts_before_change();
        if (!before) {
            buckets_follow = false;
            groups_same = false;
            break;
        }
        const StatusBucket old_bucket = before->bucket;
        const bool old_adult = before->looks_adult;
        groups_same = groups_same && !record.naming_changed_since_facts();
        const ChannelFacts& now = channel_facts(record);
        if (buckets_follow)
            counted.adult += (now.looks_adult ? 1 : 0) - (old_adult ? 1 : 0);
        if (buckets_follow && old_bucket != now.bucket) {
            const auto add = [this](StatusBucket bucket, int step) {
                if (bucket == StatusBucket::Working)
                    counted.working += step;
                else if (bucket == StatusBucket::BadUrl)
                    counted.bad_url += step;
                else if (bucket == StatusBucket::Dead)
                    counted.dead += step;
            };
            add(old_bucket, -1);
            add(now.bucket, 1);
        }
    }
    ++generation;
    ++data_generation;
    if (buckets_follow)
        buckets_generation = data_generation;
    if (!groups_same)
        ++groups_generation;
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

const ChannelTableModel::Tally& ChannelTableModel::tally() const {
    if (buckets_generation != data_generation) {
        counted.working = counted.bad_url = counted.dead = counted.adult = 0;
        for (const ChannelPtr& record : channels) {
            const ChannelFacts& facts = channel_facts(*record);
            counted.adult += facts.looks_adult ? 1 : 0;
            switch (facts.bucket) {
            case StatusBucket::Working:
                ++counted.working;
                break;
            case StatusBucket::BadUrl:
                ++counted.bad_url;
                break;
            case StatusBucket::Dead:
                ++counted.dead;
                break;
            case StatusBucket::Unverified:
                break;
            }
        }
        buckets_generation = data_generation;
    }
    if (checks_counted != checks_generation) {
        counted.checked = static_cast<int>(std::count_if(
            channels.begin(), channels.end(), [](const ChannelPtr& record) { return record->checked(); }));
        checks_counted = checks_generation;
    }
    return counted;
}

void ChannelTableModel::announce_record_changed(const Channel* record) {
    const int row = row_of(record);
    if (row >= 0)
        announce_rows_changed(row, row);
}

int ChannelTableModel::row_of(const Channel* record) const {
    const auto found = std::find_if(channels.begin(), channels.end(),
                                    [record](const ChannelPtr& held) { return held.get() == record; });
    return found == channels.end() ? -1 : static_cast<int>(found - channels.begin());
}

void ChannelTableModel::announce_checks_changed(std::optional<int> checked_now) {
    ++generation;
    ++checks_generation;
    if (checked_now) {
        counted.checked = *checked_now;
        checks_counted = checks_generation;
    }
    if (channels.empty())
        return;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                       {Qt::CheckStateRole, Qt::ForegroundRole, Qt::BackgroundRole});
}

} // namespace queldrax
