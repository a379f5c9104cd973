#pragma once

#include "channel.h"
#include "duplicate_analysis.h"
#include "refusal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace queldrax {

// The four keys a focus view takes from the current row.
enum class FocusKind { Group, Domain, Name, Extension };

// The record's key of that kind: group or name trimmed, domain, URL extension trimmed and
// lower-cased. Empty when the record has none.
std::string focus_key(const Channel& record, FocusKind kind);
// The current record's key of that kind, or the box that refuses it: "No Row Selected" without a
// record, the kind's own box ("No Group", "No Domain", ...) for an empty key.
struct FocusKey {
    std::string key;
    std::optional<Refusal> refusal;
};
FocusKey focus_key_of(const Channel* current, FocusKind kind);
// The kind's word in log lines ("group", "domain", "name", "extension").
QString focus_kind_noun(FocusKind kind);

// The records whose key equals `key`, the same objects, in workset order.
ChannelList focus_rows(const ChannelList& records, FocusKind kind, std::string_view key);
// The records whose trimmed group equals `group` and whose trimmed name equals `name`.
ChannelList group_and_name_rows(const ChannelList& records, std::string_view group, std::string_view name);

// The records whose link, trimmed and lower-cased, begins with the scheme's prefix ("http://",
// "https://", "xtream://"); any other scheme gives none.
ChannelList scheme_rows(const ChannelList& records, std::string_view scheme);

// Whether the record's trimmed, lower-cased link (name) is one of the keys.
bool has_url_key(const Channel& record, const KeySet& keys);
bool has_name_key(const Channel& record, const KeySet& keys);
// The records that are link or name duplicates of others, in workset order.
ChannelList duplicate_rows(const ChannelList& records);

// The files of a folder a folder import reads, in import order: direct entries that are regular
// files (through links) with one of the suffixes, by lower-cased name in code-point order, ties
// in the order the folder lists them. Empty for a path that is not a folder.
QStringList collect_import_files(const QString& folder, const QStringList& suffixes);

} // namespace queldrax
