/*
 * Keeps the ordered list of channel records behind the grid, answers an item view's questions
 * about it and carries out the changes made to it. Reads find a record by its row and draw on its
 * facts, its JSON entry or the history lookup. Writes alter the records first and then pass
 * through announce(), which moves the generation counters, carries the counts along where it can,
 * marks snapshot chunks and sends the signals. Replacing the list takes its own path, a model
 * reset in set_channels(). The counts in tally() are made again only when their generation lags
 * behind.
 */
#include "grid/channel_table_model.h"

#include "channel_facts.h"
#include "heap_hints.h"
#include "workset_rules.h"

#include <QColor>
#include <QtConcurrent/QtConcurrentMap>

#include <limits>
#include <numeric>

namespace queldrax {

// The order is that of the Column enum: headerData() indexes this list by column and columnCount()
// is its size. A new column needs its text here at the same place, as "No." at index 8 stands for
// NumberColumn.
const QStringList ChannelTableModel::HEADERS = {QStringLiteral("OK"),     QStringLiteral("Name"),
                                                QStringLiteral("Group"),  QStringLiteral("Type"),
                                                QStringLiteral("Domain"), QStringLiteral("Status"),
                                                QStringLiteral("Uptime"), QStringLiteral("Last Working"),
                                                QStringLiteral("No."),    QStringLiteral("Resolution")};

namespace {

// The picture a row's stream facts give: the decoded one, else the largest a playlist declares.
std::pair<int, int> picture_of(const Channel& record) {
    // {0, 0} stands for no known picture. Both callers ask for a width and a height above zero, so
    // a half-read size counts as none too.
    const Json* info = record.find(STREAM_INFO_KEY);
    if (!info || !info->is_object())
        return {0, 0};
    // A video object with two integers decides the answer, even when they are zero. When either is
    // absent or no integer, the declared size below is tried.
    if (const Json* video = json_find(*info, "video"); video && video->is_object()) {
        const Json* width = json_find(*video, "width");
        const Json* height = json_find(*video, "height");
        if (width && height && width->is_number_integer() && height->is_number_integer())
            return {width->get<int>(), height->get<int>()};
    }
    // "1920x1080" has its x at index 4, so left(4) gives 1920 and mid(5) gives 1080. Text without
    // an x, or starting with one, falls through to {0, 0}; a part that is no number becomes 0
    // through toInt().
    if (const Json* declared = json_find(*info, "max_resolution"); declared && declared->is_string()) {
        const QString text = QString::fromStdString(declared->get<std::string>());
        const qsizetype x = text.indexOf(QLatin1Char('x'));
        if (x > 0)
            return {text.left(x).toInt(), text.mid(x + 1).toInt()};
    }
    return {0, 0};
}

// The check mark wins over the status, which is why a change of marks has to repaint the colours
// as well.
QColor foreground_of(bool checked, Status bucket) {
    if (checked)
        return QColor(0xf4, 0xf7, 0xfb);
    switch (bucket) {
    case Status::Working:
        return QColor(0x4b, 0xd3, 0x7b);
    case Status::BadUrl:
        return QColor(0xff, 0x9f, 0x43);
    case Status::Dead:
        return QColor(0xff, 0x6b, 0x6b);
    // Unverified leaves the switch for the colour below it. With no default label, a compiler can
    // warn when a new status is not handled here.
    case Status::Unverified:
        break;
    }
    return QColor(0xf1, 0xd1, 0x7a);
}

// Follows the same rule as the text colour: a checked row looks the same whatever its type, and
// Live takes the colour after the switch.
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

// Goes through set_channels() so that the first records get a check flag and facts like later
// ones. Nothing can be connected yet, so the signals of this call reach nobody.
ChannelTableModel::ChannelTableModel(ChannelList initial, QObject* parent) : QAbstractTableModel(parent) {
    set_channels(initial);
}

// A valid parent is a cell, and cells of a table have no children, so the answer there must be 0.
int ChannelTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records.size());
}

int ChannelTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(HEADERS.size());
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < HEADERS.size() ? QVariant(HEADERS.at(section)) : QVariant();
    // Row headers count from 1: section 0 shows 1.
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

// The pointer is not an owner. It is only sure to stay good until the workset is next replaced;
// who needs the record for longer takes a handle from held().
Channel* ChannelTableModel::record_at(int row) const {
    return row >= 0 && row < static_cast<int>(records.size()) ? records[static_cast<std::size_t>(row)].get()
                                                              : nullptr;
}

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const {
    const Channel* record = index.isValid() ? record_at(index.row()) : nullptr;
    if (!record)
        return {};
    switch (role) {
    case Qt::CheckStateRole:
        // An empty value, unlike Qt::Unchecked, keeps a view from drawing a check box in the other
        // columns.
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
        case UptimeColumn:
        case LastWorkingColumn: {
            // The lookup may be unset, and calling an empty std::function throws, so it is tested
            // first. No lookup and no summary both show as an empty cell.
            const LinkSummary* summary = history_lookup ? history_lookup(*record) : nullptr;
            if (!summary)
                return QString();
            return index.column() == UptimeColumn ? uptime_text(*summary)
                                                  : last_working_text(*summary, history_clock());
        }
        case NumberColumn:
            return to_qstring(entry_attribute(*record, "tvg-chno"));
        case ResolutionColumn: {
            const auto [width, height] = picture_of(*record);
            return width > 0 && height > 0 ? QStringLiteral("%1x%2").arg(width).arg(height) : QString();
        }
        default:
            return QString();
        }
    }
    case Qt::ForegroundRole:
        return foreground_of(record->checked(), channel_facts(*record).bucket);
    case Qt::BackgroundRole:
        return background_of(record->checked(), channel_facts(*record).type);
    case Qt::UserRole:
        // Hands out the record's address as an untyped pointer. The receiver has to cast it back
        // to const Channel*, and it is bound by the same lifetime as the result of record_at().
        return QVariant::fromValue(static_cast<const void*>(record));
    default:
        return {};
    }
}

// The two belong together: data() calls the clock for every summary it shows as a last working
// time, so a lookup given without a clock would throw there.
void ChannelTableModel::set_history(HistoryLookup lookup, std::function<qint64()> clock) {
    history_lookup = std::move(lookup);
    history_clock = std::move(clock);
    history_changed();
}

void ChannelTableModel::history_changed() {
    // The counter moves before the signal, so that a listener comparing generations already sees
    // the new one.
    ++history_generation_;
    Q_EMIT history_updated();
}

// Gives a plain number for the columns is_keyed_column() names. Any other column would end in the
// last return and be ordered by its last working time.
double ChannelTableModel::keyed_sort_key(int row, int column) const {
    const Channel* record = record_at(row);
    if (column == ResolutionColumn) {
        const auto [width, height] = record ? picture_of(*record) : std::pair<int, int>{0, 0};
        // The area is the key: 1920x1080 gives 2073600 and sorts above 1280x720 with 921600. Rows
        // without a picture get -1, below every real size.
        return width > 0 && height > 0 ? double(width) * double(height) : -1.0;
    }
    if (column == NumberColumn) {
        bool number = false;
        const double value =
            record ? to_qstring(entry_attribute(*record, "tvg-chno")).trimmed().toDouble(&number) : 0.0;
        // Infinity puts rows without a readable number after the numbered ones in ascending order.
        // The number is read as a double, so "5.1" falls between 5 and 6.
        return number ? value : std::numeric_limits<double>::infinity();
    }
    const LinkSummary* summary = record && history_lookup ? history_lookup(*record) : nullptr;
    // 27 working checks out of 30 give 0.9. The test for checks above zero prevents a division by
    // zero and keeps "never checked" (-1) apart from "never worked" (0).
    if (column == UptimeColumn)
        return summary && summary->checks_30 > 0
                   ? static_cast<double>(summary->working_30) / static_cast<double>(summary->checks_30)
                   : -1.0;
    return summary ? static_cast<double>(summary->last_working) : -1.0;
}

bool ChannelTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Channel* record = index.isValid() ? record_at(index.row()) : nullptr;
    if (!record || index.column() != CheckColumn || role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked sets the mark; a partial state clears it. The signals come from announce(),
    // so none are sent here.
    set_checked_at(index.row(), value.toInt() == Qt::Checked);
    return true;
}

// ---- Replacing -------------------------------------------------------------------------------

void ChannelTableModel::set_channels(const ChannelList& given, ChannelList fresh) {
    // The records are made anew around the same data: what snapshots share of the rows that go
    // stays with the snapshots alone.
    if (!records.empty()) {
        // Estimates the share of rows that leave by comparing sizes only: going from 1000 rows to
        // 700 counts 300, or 0.3 of the shared bytes. `fresh` does not enter into it, and passing
        // the model's own list counts as nothing leaving.
        const std::size_t going =
            &given == &records ? 0 : records.size() - std::min(records.size(), given.size());
        // Has to run while the old records are still here, since the estimate reads them and
        // divides by their number.
        note_release(static_cast<std::size_t>(static_cast<double>(estimate_shared_bytes(records)) *
                                              static_cast<double>(going) /
                                              static_cast<double>(records.size())));
    }
    beginResetModel();
    // The old records go first (those nobody else holds), so that two worksets of a large list
    // never live side by side; `given` may be this very list.
    if (&given != &records)
        ChannelList().swap(records);
    ChannelList next;
    next.reserve(given.size() + fresh.size());
    // Records read by a load come with their facts; only the others need them now.
    std::vector<const Channel*> stale;
    // Every record enters by this path. The raw pointer is taken before the handle is moved away,
    // and it stays good because `next` owns the record until the facts are made.
    const auto add = [&next, &stale](ChannelPtr own) {
        if (!own->has_check_key())
            own->set_checked(false);
        if (!own->facts_fresh())
            stale.push_back(own.get());
        next.push_back(std::move(own));
        advise_heap_growth();
    };
    for (const ChannelPtr& record : given)
        if (record)
            add(record->share());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i + 8 < fresh.size() && fresh[i + 8])
            __builtin_prefetch(fresh[i + 8].get());
        // A count of 1 means this list holds the only handle, so the record can be taken as it is.
        // With any other handle about, a copy goes in instead, which keeps outside handles from
        // reaching the new workset.
        if (ChannelPtr& record = fresh[i])
            add(record.use_count() == 1 ? std::move(record) : record->copy());
    }
    // The facts are computed now, not on the first keystroke, by every free core: the calling
    // thread takes part and pool threads join only when idle, so busy background tasks make this
    // slower but never hold it up.
    QtConcurrent::blockingMap(stale, [](const Channel* record) { channel_facts(*record); });
    records.swap(next);
    // Both generations move before any signal goes out, so counts made for the old records are
    // seen as out of date by the first listener that calls tally().
    const std::uint64_t before = data_generation_++;
    ++checks_generation;
    endResetModel();
    // Left at its defaults, the change means Replaced with every facet and groups that may differ.
    // It is sent after endResetModel(), when listeners can already ask the model for the new rows.
    WorksetChange change;
    change.data_before = before;
    change.data_after = data_generation_;
    touch_rows(change);
    Q_EMIT workset_changed(change);
}

void ChannelTableModel::restore_snapshot(const WorksetSnapshot& snapshot, OptionalHeader header) {
    // The header is set first, so that whoever hears of the new workset finds the header that
    // belongs to it.
    playlist_header = std::move(header);
    set_channels({}, snapshot.restore());
}

// ---- Reading ---------------------------------------------------------------------------------

const ChannelList& WorksetView::list() const {
    // A view without a model still has to return a reference, so it gets one empty list that lives
    // as long as the program.
    static const ChannelList none;
    return model ? model->channels() : none;
}

ChannelList ChannelTableModel::checked_channels() const {
    ChannelList out;
    for (const ChannelPtr& record : records)
        if (record->checked())
            out.push_back(record);
    return out;
}

// Compares addresses only and never reads through the pointer, so null or a record of an older
// workset simply gives -1. The search is linear; for many records rows_of() does it in one pass.
int ChannelTableModel::row_of(const Channel* record) const {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [record](const ChannelPtr& own) { return own.get() == record; });
    return found == records.end() ? -1 : static_cast<int>(found - records.begin());
}

ChannelPtr ChannelTableModel::held(const Channel* record) const {
    const int row = row_of(record);
    return row < 0 ? nullptr : records[static_cast<std::size_t>(row)];
}

std::vector<int> ChannelTableModel::rows_of(const ChannelList& chosen) const {
    std::unordered_map<const Channel*, std::size_t> wanted;
    wanted.reserve(chosen.size());
    // emplace() keeps the first place of a record given twice: {A, A} with A at row 4 gives {4,
    // -1}.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        wanted.emplace(chosen[i].get(), i);
    std::vector<int> out(chosen.size(), -1);
    // Found records leave the map, so the pass stops early once all are placed. One that is not in
    // the workset makes it run to the end.
    for (std::size_t row = 0; row < records.size() && !wanted.empty(); ++row)
        if (const auto found = wanted.find(records[row].get()); found != wanted.end()) {
            out[found->second] = static_cast<int>(row);
            wanted.erase(found);
        }
    return out;
}

// ---- Check marks -----------------------------------------------------------------------------

int ChannelTableModel::set_checks(const std::function<bool(const Channel&)>& test) {
    int checked = 0;
    for (const ChannelPtr& record : records) {
        const bool holds = test(*record);
        record->set_checked(holds);
        checked += holds ? 1 : 0;
    }
    announce({WorksetChange::Scope::AllRows, WorksetChange::Checks}, checked);
    return checked;
}

void ChannelTableModel::check_records(const ChannelList& chosen) {
    for (const ChannelPtr& record : chosen)
        if (record)
            record->set_checked(true);
    // No count is passed, because a given record may have been checked already; tally() counts
    // anew when next asked.
    announce({WorksetChange::Scope::AllRows, WorksetChange::Checks});
}

int ChannelTableModel::invert_checks() {
    int checked = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Fetches the record eight places ahead, for writing, as the records lie scattered in
        // memory. It only affects speed, not the result.
        if (i + 8 < records.size())
            __builtin_prefetch(records[i + 8].get(), 1);
        Channel& record = *records[i];
        record.set_checked(!record.checked());
        checked += record.checked() ? 1 : 0;
    }
    announce({WorksetChange::Scope::AllRows, WorksetChange::Checks}, checked);
    return checked;
}

void ChannelTableModel::set_checked(Channel* record, bool value) {
    set_checked_at(row_of(record), value);
}

void ChannelTableModel::set_checked_at(int row, bool value) {
    Channel* record = record_at(row);
    if (!record)
        return;
    const bool was_checked = record->checked();
    record->set_checked(value);
    // One mark moves the count by one: the count stays valid.
    std::optional<int> checked_now;
    // Only a count that is up to date may be carried on. From 5 checked, marking an unchecked row
    // gives 5 + 1 - 0 = 6, and marking a checked one again gives 5. Otherwise it stays empty and
    // tally() recounts.
    if (checks_counted == checks_generation)
        checked_now = counted.checked + static_cast<int>(value) - static_cast<int>(was_checked);
    WorksetChange change{WorksetChange::Scope::Rows, WorksetChange::Checks};
    change.first = change.last = row;
    announce(change, checked_now);
}

// ---- Statuses and texts ----------------------------------------------------------------------

void ChannelTableModel::set_status(const ChannelList& chosen, Status status) {
    change_records(chosen, WorksetChange::Statuses, [status](Channel& record) {
        record.set_text("status", std::string(status_text(status)));
    });
}

void ChannelTableModel::set_status(Channel* record, Status status) {
    change_record(record, WorksetChange::Statuses,
                  [status](Channel& own) { own.set_text("status", std::string(status_text(status))); });
}

void ChannelTableModel::change_records(const ChannelList& chosen, std::uint8_t facets,
                                       const std::function<void(Channel&)>& write) {
    // One record takes the narrow path, where announce() can follow the counts. Two or more are
    // announced as a change of every row, wherever they are.
    if (chosen.size() == 1) {
        change_record(chosen.front().get(), facets, write);
        return;
    }
    for (const ChannelPtr& record : chosen) {
        if (!record)
            continue;
        // Comes before the write: it counts bytes only while the record still shares its data, and
        // a first write ends the sharing.
        note_write(*record);
        write(*record);
    }
    announce({WorksetChange::Scope::AllRows, facets});
}

void ChannelTableModel::change_record(Channel* record, std::uint8_t facets,
                                      const std::function<void(Channel&)>& write) {
    const int row = row_of(record);
    // A null pointer or a record that is no longer in the workset ends here, before anything is
    // read from it or written to it.
    if (row < 0)
        return;
    note_write(*record);
    write(*record);
    announce_rows(row, row, facets);
}

// ---- Notices ---------------------------------------------------------------------------------

void ChannelTableModel::announce_rows(int first, int last, std::uint8_t facets) {
    WorksetChange change{WorksetChange::Scope::Rows, facets};
    change.first = first;
    change.last = last;
    announce(change);
}

// Works by comparing each row's facts from before the change with new ones. The rows must be valid
// and already written, and their facts not yet made again, or the old values would be gone.
void ChannelTableModel::follow_rows(WorksetChange& change, const std::vector<int>& rows) {
    // The counts can only be carried along if they were right just before this change. If they
    // lag, the loop still runs to learn whether the groups stay the same.
    bool buckets_follow = buckets_generation == data_generation_;
    bool groups_same = true;
    for (int row : rows) {
        const Channel& record = *records[static_cast<std::size_t>(row)];
        const ChannelFacts* before = record.facts_before_change();
        // Without the old facts nothing can be subtracted. Counts already altered in this loop do
        // no harm, since buckets_generation stays behind and tally() starts again from zero.
        if (!before) {
            buckets_follow = false;
            groups_same = false;
            break;
        }
        // The old values are copied out, and the naming is compared, before channel_facts() brings
        // the facts up to date; `before` is not used after that call.
        const Status old_bucket = before->bucket;
        const bool old_adult = before->looks_adult;
        groups_same = groups_same && !record.naming_changed_since_facts();
        const ChannelFacts& now = channel_facts(record);
        if (buckets_follow)
            counted.adult += (now.looks_adult ? 1 : 0) - (old_adult ? 1 : 0);
        if (buckets_follow && old_bucket != now.bucket) {
            const auto add = [this](Status bucket, int step) {
                if (bucket == Status::Working)
                    counted.working += step;
                else if (bucket == Status::BadUrl)
                    counted.bad_url += step;
                else if (bucket == Status::Dead)
                    counted.dead += step;
            };
            // A row going from Working to Dead takes one from `working` and adds one to `dead`.
            // Unverified has no counter, so a step to or from it moves one count only.
            add(old_bucket, -1);
            add(now.bucket, 1);
        }
    }
    change.data_after = ++data_generation_;
    // Moving both numbers together, say from 7 to 8, is what declares the adjusted counts valid
    // for the new data.
    if (buckets_follow)
        buckets_generation = data_generation_;
    change.groups_may_change = !groups_same;
}

void ChannelTableModel::mark_snapshot(std::uint64_t snapshot_serial) {
    marked_snapshot = snapshot_serial;
    // Rounds up so that a last, partly filled chunk gets its flag: if a chunk had 100 rows, 250
    // rows would need (250 + 99) / 100 = 3 flags.
    touched_chunks.assign((records.size() + WorksetSnapshot::CHUNK_ROWS - 1) / WorksetSnapshot::CHUNK_ROWS,
                          0);
}

void ChannelTableModel::touch_rows(const WorksetChange& change) {
    // Serial 0 means that no snapshot is marked, and touched_since() answers null for it, so there
    // is nothing to note.
    if (marked_snapshot == 0)
        return;
    const auto touch = [this](int row) {
        const std::size_t chunk = static_cast<std::size_t>(row) / WorksetSnapshot::CHUNK_ROWS;
        if (chunk < touched_chunks.size())
            touched_chunks[chunk] = 1;
    };
    switch (change.scope) {
    case WorksetChange::Scope::Rows:
        // One row per chunk is enough, but the steps can jump past the last chunk. With chunks of
        // 100, rows 90 to 210 touch 90 and 190, and only the extra call for 210 reaches the third
        // chunk.
        for (int row = change.first; row <= change.last; row += static_cast<int>(WorksetSnapshot::CHUNK_ROWS))
            touch(row);
        touch(change.last);
        break;
    case WorksetChange::Scope::RowSet:
        for (int row : change.rows)
            touch(row);
        break;
    case WorksetChange::Scope::AllRows:
        std::fill(touched_chunks.begin(), touched_chunks.end(), std::uint8_t(1));
        break;
    case WorksetChange::Scope::Replaced:
        marked_snapshot = 0; // new records: nothing of an earlier snapshot is known to stand
        break;
    }
}

// The common end of every operation except a replacement. It expects the records to be written
// already, since it compares them with their old facts, and `checked_now` to be the count after
// the change.
void ChannelTableModel::announce(WorksetChange change, std::optional<int> checked_now) {
    // Must come before the count is stored, which is stamped with the new generation; in the other
    // order the count would look out of date at once.
    if (change.touches(WorksetChange::Checks))
        ++checks_generation;
    if (checked_now) {
        counted.checked = *checked_now;
        checks_counted = checks_generation;
    }
    const int rows = rowCount();
    if (change.scope == WorksetChange::Scope::Rows) {
        // Clamping also covers an empty workset: the last row becomes -1, the range is empty and
        // no signal goes out.
        change.first = std::max(change.first, 0);
        change.last = std::min(change.last, rows - 1);
        if (change.first > change.last)
            return;
    }
    if (change.scope == WorksetChange::Scope::RowSet) {
        if (change.rows.empty())
            return;
        // The list is ascending, so its ends are the bounds. They serve the item signal below,
        // which then covers the rows in between as well.
        change.first = change.rows.front();
        change.last = change.rows.back();
    }
    // Equal generations tell listeners that the data stayed as it was. The branches below move
    // `data_after` when more than marks changed.
    change.data_before = change.data_after = data_generation_;
    if (change.marks_only()) {
        change.groups_may_change = false;
    } else if (change.few_rows()) {
        // What a few rows showed before the change keeps the counts and the group set valid.
        std::vector<int> changed(static_cast<std::size_t>(change.last - change.first + 1));
        std::iota(changed.begin(), changed.end(), change.first);
        follow_rows(change, changed);
    } else if (change.scope == WorksetChange::Scope::RowSet) {
        follow_rows(change, change.rows);
    } else {
        // Too many rows to follow: the new generation alone makes the counts in tally() and other
        // summaries of the data out of date.
        change.data_after = ++data_generation_;
        change.groups_may_change = true;
    }
    touch_rows(change);
    // The views' caches follow the notice first; the item signals then reach what paints.
    Q_EMIT workset_changed(change);
    // With no rows there is no valid index to name in dataChanged; workset_changed has been sent
    // all the same.
    if (rows == 0)
        return;
    const bool ranged =
        change.scope == WorksetChange::Scope::Rows || change.scope == WorksetChange::Scope::RowSet;
    const int first = ranged ? change.first : 0;
    const int last = ranged ? change.last : rows - 1;
    if (change.marks_only())
        // The mark also sets the row's colours.
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1),
                           {Qt::CheckStateRole, Qt::ForegroundRole, Qt::BackgroundRole});
    else
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// Recounts in two independent halves, so a change of marks does not cost a pass over the facts,
// nor a change of status one over the marks. The reference is to the model's own counts, which
// later changes alter; copy it to keep a value.
const ChannelTableModel::Tally& ChannelTableModel::tally() const {
    if (buckets_generation != data_generation_) {
        // Starts from zero, because a change that could not be followed may have left the old
        // numbers half adjusted. `checked` is left alone, as it has its own generation.
        counted.working = counted.bad_url = counted.dead = counted.adult = 0;
        for (const ChannelPtr& record : records) {
            const ChannelFacts& facts = channel_facts(*record);
            counted.adult += facts.looks_adult ? 1 : 0;
            switch (facts.bucket) {
            case Status::Working:
                ++counted.working;
                break;
            case Status::BadUrl:
                ++counted.bad_url;
                break;
            case Status::Dead:
                ++counted.dead;
                break;
            case Status::Unverified:
                break;
            }
        }
        buckets_generation = data_generation_;
    }
    if (checks_counted != checks_generation) {
        counted.checked = static_cast<int>(std::count_if(
            records.begin(), records.end(), [](const ChannelPtr& record) { return record->checked(); }));
        checks_counted = checks_generation;
    }
    return counted;
}

} // namespace queldrax
