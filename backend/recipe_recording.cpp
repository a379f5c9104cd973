/*
 * Turns the user's edits of rows into recipe rules that can find the same rows in a later
 * download. RowKeys counts how many rows share an id or a name and group, and from those counts
 * picks the kind of key a rule uses. removal_rules and edit_rules ask it for matchers and pair
 * them with actions; add_list_rule appends rules that have no matcher. The counts must describe
 * the rows as they stand before the edit being recorded, so add and drop have to follow the
 * workset.
 */
#include "recipe_recording.h"

#include "link_masking.h"
#include "text_rules.h"
#include "workset_rules.h"

#include <functional>

namespace queldrax {

namespace {

std::uint64_t hash_of(const std::string& key) {
    return std::hash<std::string>{}(key);
}

std::string name_key(const Channel& record) {
    std::string scratch;
    std::string both = trim_lower(record.text_view("name", scratch));
    // The separator keeps the two texts apart: without it, name "ab" with group "c" and name "a"
    // with group "bc" would share one key.
    both += '\x1f';
    both += trim_lower(record.text_view("group", scratch));
    return both;
}

std::string id_key(const Channel& record) {
    return trim_lower(entry_attribute(record, "tvg-id"));
}

void count(std::unordered_map<std::uint64_t, std::uint32_t>& counts, const std::string& key, bool up) {
    // Blank keys are not counted, so unique() finds no entry for them and matcher_of goes on to
    // the next kind. A lone separator is what name_key gives when name and group are both blank.
    if (key.empty() || key == "\x1f")
        return;
    const std::uint64_t hash = hash_of(key);
    // Going down on a key that has no entry does nothing, and an entry is erased on reaching 0, so
    // the unsigned count cannot wrap.
    if (up) {
        ++counts[hash];
    } else if (const auto it = counts.find(hash); it != counts.end() && --it->second == 0) {
        counts.erase(it);
    }
}

bool unique(const std::unordered_map<std::uint64_t, std::uint32_t>& counts, const std::string& key) {
    const auto it = counts.find(hash_of(key));
    return it != counts.end() && it->second == 1;
}

RecipeMatcher matcher_kind(RecipeMatcher::Kind kind, const Channel& record) {
    RecipeMatcher matcher;
    matcher.kind = kind;
    std::string scratch;
    switch (kind) {
    case RecipeMatcher::Kind::TvgId:
        matcher.tvg_id = id_key(record);
        break;
    case RecipeMatcher::Kind::NameGroup:
        matcher.name = trim_lower(record.text_view("name", scratch));
        matcher.group = trim_lower(record.text_view("group", scratch));
        break;
    // Group and Pattern also land here and become a link key, so the result is one of three kinds
    // whatever was asked for.
    default:
        matcher.kind = RecipeMatcher::Kind::Url;
        matcher.url = trim_lower(to_std(link_without_account(record.text_view("url", scratch))));
        break;
    }
    return matcher;
}

RecipeRule rule_of(RecipeMatcher matcher, RecipeAction::Kind kind, std::string value = {}) {
    RecipeRule rule;
    rule.matcher = std::move(matcher);
    rule.action.kind = kind;
    rule.action.value = std::move(value);
    return rule;
}

} // namespace

RowKeys::RowKeys(const ChannelList& rows) {
    ids.reserve(rows.size());
    names.reserve(rows.size());
    for (const ChannelPtr& record : rows)
        add(*record);
}

void RowKeys::add(const Channel& record) {
    count(ids, id_key(record), true);
    count(names, name_key(record), true);
}

// Needs the row's texts as they were when it was added; after an edit, drop the old record before
// adding the new one, or the old key stays counted.
void RowKeys::drop(const Channel& record) {
    count(ids, id_key(record), false);
    count(names, name_key(record), false);
}

RecipeMatcher RowKeys::matcher_of(const Channel& record) const {
    if (const std::string id = id_key(record); !id.empty() && unique(ids, id))
        return matcher_kind(RecipeMatcher::Kind::TvgId, record);
    if (unique(names, name_key(record)))
        return matcher_kind(RecipeMatcher::Kind::NameGroup, record);
    return matcher_kind(RecipeMatcher::Kind::Url, record);
}

RecipeMatcher RowKeys::matcher_like(const RecipeMatcher& kind_from, const Channel& record) const {
    return matcher_kind(kind_from.kind, record);
}

std::vector<RecipeRule> removal_rules(const ChannelList& removed, const RowKeys& keys) {
    std::vector<RecipeRule> rules;
    rules.reserve(removed.size());
    for (const ChannelPtr& record : removed)
        rules.push_back(rule_of(keys.matcher_of(*record), RecipeAction::Kind::Remove));
    return rules;
}

std::vector<RecipeRule> edit_rules(const Channel& before, const Channel& after, const RowKeys& keys,
                                   QStringList* not_recorded) {
    struct Field {
        const char* name;
        RecipeAction::Kind action;
    };
    static const Field FIELDS[] = {
        {"name", RecipeAction::Kind::SetName},        {"group", RecipeAction::Kind::SetGroup},
        {"logo", RecipeAction::Kind::SetLogo},        {"tvg-name", RecipeAction::Kind::SetTvgName},
        {"tvg-chno", RecipeAction::Kind::SetTvgChno}, {"url", RecipeAction::Kind::SetLink},
        {"tvg-id", RecipeAction::Kind::SetTvgId},
    };
    std::vector<RecipeRule> rules;
    // The kind of key is chosen once, from the row before its edit, while the key's texts follow
    // `scratch`.
    const RecipeMatcher kind = keys.matcher_of(before);
    const ChannelPtr scratch = before.copy(); // the row as the rules so far leave it
    for (const Field& field : FIELDS) {
        const std::string wanted(trim_text(curated_field(after, field.name)));
        if (std::string(trim_text(curated_field(*scratch, field.name))) == wanted)
            continue;
        if (field.action == RecipeAction::Kind::SetLink) {
            // A link with account details stays out of the file, and so does a changed password.
            const QString shown = link_without_account(wanted);
            if (to_std(shown) != wanted || shown == link_without_account(curated_field(*scratch, "url"))) {
                if (not_recorded)
                    *not_recorded << to_qstring(after.text("name"));
                continue;
            }
        }
        // For a row keyed by name "cnn" and group "news" that becomes "CNN HD" in "US", the first
        // rule matches cnn and news, the second cnn hd and news, because the first has already run
        // on replay.
        rules.push_back(rule_of(keys.matcher_like(kind, *scratch), field.action, wanted));
        set_curated_field(*scratch, field.name, wanted);
    }
    return rules;
}

// Compares the kind of action alone, so a rule of that kind with other values also counts as
// present.
bool add_list_rule(Recipe& recipe, RecipeAction::Kind kind) {
    for (const RecipeRule& rule : recipe.rules)
        if (rule.action.kind == kind)
            return false;
    RecipeRule rule;
    rule.action.kind = kind;
    recipe.rules.push_back(std::move(rule));
    return true;
}

} // namespace queldrax
