#pragma once

#include "channel.h"
#include "workset_rules.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace queldrax {

// A recipe: the user's edits of a list as an ordered list of rules, replayed on the provider's
// next download. Each rule has a matcher (which rows) and an action (what happens to them); a
// few actions are of the whole list and have no matcher.
struct RecipeMatcher {
    enum class Kind { TvgId, NameGroup, Url, Group, Pattern };
    Kind kind = Kind::TvgId;
    // Compared trimmed and lower-cased, as the duplicate rule compares; the link without its
    // credentials and headers.
    std::string tvg_id;
    std::string name;
    std::string group;
    std::string url;
    // Pattern: a field ("name", "group", "logo", "tvg-name") and an expression.
    std::string field;
    QRegularExpression regex;
};

struct RecipeAction {
    enum class Kind {
        Remove,
        SetName,
        SetGroup,
        SetLogo,
        SetTvgId,
        SetTvgName,
        SetTvgChno,
        SetLink,
        Replace,        // by pattern over one field, "\1" for a capture
        KeepOnly,       // the listed groups (of the list)
        OrderGroups,    // the listed groups first, in that order (of the list)
        NumberChannels, // tvg-chno from a start, in workset order, optionally per group
        RemoveDuplicates,
        RemoveDeadAfterChecking,
    };
    Kind kind = Kind::Remove;
    std::string value;               // the Set… actions
    std::string field;               // Replace
    QRegularExpression regex;        // Replace
    QString replacement;             // Replace
    std::vector<std::string> groups; // KeepOnly, OrderGroups
    long long start = 1;             // NumberChannels
    bool per_group = false;          // NumberChannels
    // Whether the action is of the whole list rather than of the rows a matcher finds.
    bool of_the_list() const;
};

struct RecipeRule {
    std::optional<RecipeMatcher> matcher; // none for the actions of the list
    RecipeAction action;
};

struct Recipe {
    std::vector<RecipeRule> rules;
};

// A recipe file's text read into rules; the error names where the text is wrong ("line 4,
// column 9: …" or "rule 3: unknown action 'frobnicate'").
struct RecipeRead {
    Recipe recipe;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
RecipeRead parse_recipe(std::string_view text);
// The same for a file (at most 64 MiB: a recipe is a small text a person edits); the error then
// also says why the file cannot be read.
RecipeRead read_recipe_file(const QString& path);
// The file as a person reads and edits it: UTF-8 as itself, 2-space indent, keys in order.
std::string recipe_text(const Recipe& recipe);

// A field as recipes read and write it: "name", "group", "url", "logo" (or "tvg-logo"), and the
// entry attributes "tvg-id", "tvg-name" and "tvg-chno". A new link drops the old verdict.
std::string curated_field(const Channel& record, const std::string& field);
void set_curated_field(Channel& record, const std::string& field, const std::string& value);

// When the rules run: after a read, "remove dead after checking" waits for the verdicts.
enum class RecipeStage { AfterRead, AfterVerdicts };

struct RecipeOutcome {
    ChannelList rows;        // the list after the rules (edited rows are copies)
    std::size_t applied = 0; // rules that changed or removed something
    std::size_t rows_touched = 0;
    std::size_t unmatched = 0;                // rules whose matcher found no row (they stay in the file)
    std::size_t ambiguous = 0;                // removal rules whose key matched several rows: not applied
    std::vector<std::size_t> unmatched_rules; // their positions (0-based)
    std::vector<std::size_t> origins;         // of each row, its place in the rows given
    // Rows new since the previous download that no rule edited, when the caller counted them.
    std::optional<std::size_t> new_uncovered;
    // "Recipe night.recipe.json: 3,214 rules applied to 2,981 rows; 41 rules matched nothing; …;
    // 12 new channels no rule covers."
    QString summary(const QString& recipe_name) const;
};
// Applies the rules of the stage to the rows, in order; the rows given are never written. The
// dead-row rule keeps the rows a clean list keeps because their link worked lately.
RecipeOutcome apply_recipe(const Recipe& recipe, const ChannelList& rows, RecipeStage stage,
                           const RecentWork& worked_lately = {});

// How many rows of the list each rule's matcher finds now, as if it ran first; none for the
// rules of the whole list.
std::vector<std::optional<std::size_t>> count_rule_matches(const Recipe& recipe, const ChannelList& rows);
// A rule in a line, as the recipe table shows it: its matcher ("tvg-id cnn.us", "name cnn, group
// news", "every row") and its action ("remove", "set name: CNN").
QString matcher_text(const RecipeRule& rule);
QString action_text(const RecipeRule& rule);
// The rules that matched nothing, a line each ("rule 12: tvg-id cnn.us: set name: CNN"), at most
// `limit` of them and then how many more.
QStringList unmatched_rule_lines(const Recipe& recipe, const RecipeOutcome& outcome, std::size_t limit);
// The same as a JSON array ({"rule": 12, "matcher": …, "action": …}), every one.
Json unmatched_rules_json(const Recipe& recipe, const RecipeOutcome& outcome);

} // namespace queldrax
