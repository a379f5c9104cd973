/*
 * Picks rows out of a workset by focus key, link scheme or duplicate key, and lists the files of a
 * folder import. focus_key_of turns the current row into a key or a refusal, and focus_rows then
 * gathers the rows that share such a key; the two match because both normalise a record's value
 * alike. The row lists share the record pointers and keep the order of the input.
 */
#include "workset_views.h"

#include "channel_facts.h"
#include "classification.h"
#include "io/playlist_reader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace queldrax {

// Returns an owned string, since a view backed by the local `scratch` could not outlive the call.
std::string focus_key(const Channel& record, FocusKind kind) {
    std::string scratch;
    switch (kind) {
    case FocusKind::Group:
        return std::string(trim_text(record.text_view("group", scratch)));
    case FocusKind::Name:
        return std::string(trim_text(record.text_view("name", scratch)));
    case FocusKind::Domain:
        return std::string(channel_facts(record).domain());
    case FocusKind::Extension:
        return lower_text(trim_text(get_url_summary(record).extension));
    }
    return {};
}

// Exactly one of key and refusal is filled: a non-empty key returns without a refusal, an empty
// one always gets the box of its kind.
FocusKey focus_key_of(const Channel* current, FocusKind kind) {
    FocusKey out;
    if (!current) {
        out.refusal = Refusal{QStringLiteral("No Row Selected"), QStringLiteral("Select a row first.")};
        return out;
    }
    out.key = focus_key(*current, kind);
    if (!out.key.empty())
        return out;
    switch (kind) {
    case FocusKind::Group:
        out.refusal =
            Refusal{QStringLiteral("No Group"), QStringLiteral("The selected row has no group value.")};
        break;
    case FocusKind::Domain:
        out.refusal = Refusal{QStringLiteral("No Domain"),
                              QStringLiteral("The selected row has no detectable URL domain.")};
        break;
    case FocusKind::Name:
        out.refusal =
            Refusal{QStringLiteral("No Name"), QStringLiteral("The selected row has no channel name.")};
        break;
    case FocusKind::Extension:
        out.refusal = Refusal{QStringLiteral("No Extension"),
                              QStringLiteral("The selected row has no detectable file extension.")};
        break;
    }
    return out;
}

QString focus_kind_noun(FocusKind kind) {
    switch (kind) {
    case FocusKind::Group:
        return QStringLiteral("group");
    case FocusKind::Domain:
        return QStringLiteral("domain");
    case FocusKind::Name:
        return QStringLiteral("name");
    case FocusKind::Extension:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("extension");
}

// `key` must have the form focus_key gives, trimmed and for extensions lower-cased, because it is
// compared exactly: "News" does not find "news". An empty key would match the records that have no
// value, a case focus_key_of refuses beforehand.
ChannelList focus_rows(const ChannelList& records, FocusKind kind, std::string_view key) {
    ChannelList rows;
    // One buffer serves all records; each view is compared before the next text_view call can
    // overwrite it.
    std::string scratch;
    for (const ChannelPtr& record : records) {
        bool member = false;
        switch (kind) {
        case FocusKind::Group:
            member = trim_text(record->text_view("group", scratch)) == key;
            break;
        case FocusKind::Name:
            member = trim_text(record->text_view("name", scratch)) == key;
            break;
        case FocusKind::Domain:
            member = channel_facts(*record).domain() == key;
            break;
        case FocusKind::Extension:
            // Extensions need lower-casing, so this case builds a string through focus_key, while
            // the others compare without making one per record.
            member = focus_key(*record, kind) == key;
            break;
        }
        if (member)
            rows.push_back(record);
    }
    return rows;
}

ChannelList group_and_name_rows(const ChannelList& records, std::string_view group, std::string_view name) {
    ChannelList rows;
    // Sharing the buffer between group and name works because && finishes the group comparison
    // before the name is read.
    std::string scratch;
    for (const ChannelPtr& record : records)
        if (trim_text(record->text_view("group", scratch)) == group &&
            trim_text(record->text_view("name", scratch)) == name)
            rows.push_back(record);
    return rows;
}

ChannelList scheme_rows(const ChannelList& records, std::string_view scheme) {
    std::string_view prefix;
    if (scheme == "http")
        prefix = "http://";
    else if (scheme == "https")
        prefix = "https://";
    else if (scheme == "xtream")
        prefix = "xtream://";
    else
        return {};
    ChannelList rows;
    std::string scratch;
    for (const ChannelPtr& record : records)
        if (starts_with_ci(trim_text(record->text_view("url", scratch)), prefix))
            rows.push_back(record);
    return rows;
}

namespace {

// The keys must already be trimmed and lower-cased, since only the record's value is normalised
// here. An empty set answers before the field is read.
bool has_key(const Channel& record, std::string_view field, const KeySet& keys) {
    if (keys.empty())
        return false;
    std::string scratch;
    return keys.count(trim_lower(record.text_view(field, scratch))) != 0;
}

} // namespace

bool has_url_key(const Channel& record, const KeySet& keys) {
    return has_key(record, "url", keys);
}

bool has_name_key(const Channel& record, const KeySet& keys) {
    return has_key(record, "name", keys);
}

ChannelList duplicate_rows(const ChannelList& records) {
    // Both key sets are built from the whole list before any row is chosen, so every record
    // holding a duplicated key is listed, the first one included. A record that matches by link
    // and by name still appears once.
    const KeySet urls = duplicate_url_keys(records);
    const KeySet names = duplicate_name_keys(records);
    ChannelList rows;
    for (const ChannelPtr& record : records)
        if (has_url_key(*record, urls) || has_name_key(*record, names))
            rows.push_back(record);
    return rows;
}

QStringList collect_import_files(const QString& folder, const QStringList& suffixes) {
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return {};
    // Holds the lower-cased name beside the path, so that each name is folded once instead of in
    // every comparison of the sort.
    struct Entry {
        std::string key;
        QString path;
    };
    std::vector<Entry> entries;
    // Files only (links to files included), in the order the folder lists them.
    const QFileInfoList listed = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo& file : listed) {
        // `suffixes` has to hold suffixes in the form path_suffix returns, as contains() compares
        // them case-sensitively.
        if (!file.isFile() || !suffixes.contains(path_suffix(file.fileName())))
            continue;
        // The key serves the order only; the path keeps its spelling and stays relative when
        // `folder` is. "b.m3u" and "A.m3u" come out as "A.m3u", "b.m3u", while "B.m3u" and "b.m3u"
        // share a key and keep their listed order through the stable sort.
        entries.push_back({lower_text(to_std(file.fileName())), file.filePath()});
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    QStringList files;
    files.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& entry : entries)
        files << std::move(entry.path);
    return files;
}

} // namespace queldrax
