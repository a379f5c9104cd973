#pragma once

#include "recipe.h"

#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace queldrax {

// Which key a recorded rule names a row by: the most stable thing it has, its tvg-id when no
// other row of the workset shares it, else its name and group when no other row shares them,
// else its link (without its account details). Counts of the workset's ids and names, kept
// current as recorded steps add, change and remove rows.
class RowKeys {
public:
    RowKeys() = default;
    explicit RowKeys(const ChannelList& rows);

    RecipeMatcher matcher_of(const Channel& record) const;
    // The same kind of key as `matcher_of(kind_from)` chose, with the texts of `record`: a row's
    // later rules follow what its earlier rules changed.
    RecipeMatcher matcher_like(const RecipeMatcher& kind_from, const Channel& record) const;
    void add(const Channel& record);
    void drop(const Channel& record);

private:
    // By the key's hash: two keys of one hash only make a row look shared, which keys it by the
    // next thing it has.
    std::unordered_map<std::uint64_t, std::uint32_t> ids;
    std::unordered_map<std::uint64_t, std::uint32_t> names;
};

// One removal rule per row the user chose to remove, keyed as above (the keys as they stand
// before the removal).
std::vector<RecipeRule> removal_rules(const ChannelList& removed, const RowKeys& keys);
// The rules that turn a row as it was into the row as it is: its name, group, logo, tvg-name,
// tvg-chno, link and tvg-id, in that order, each rule keyed by what the earlier ones left. A
// new link that carries account details is not recorded (a recipe holds no secret): its row's
// name goes to `not_recorded`.
std::vector<RecipeRule> edit_rules(const Channel& before, const Channel& after, const RowKeys& keys,
                                   QStringList* not_recorded = nullptr);
// A rule of the whole list ("remove duplicates", "remove dead after checking") once: a recipe
// that has it already is left as it is. Gives whether it was added.
bool add_list_rule(Recipe& recipe, RecipeAction::Kind kind);

} // namespace queldrax
