// Recipe files: any text gives rules or the reader's error, never a crash; rules written read
// back as the same rules; replaying them on a small list never fails.
#include "fuzz_check.h"
#include "recipe.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

namespace {

// Rows 1 and 3 share the name "BBC One" and the group "UK", so a rule that goes by those two alone
// cannot tell them apart.
ChannelList small_list() {
    ChannelList rows;
    const char* const names[] = {"US: CNN HD", "BBC One", "Shop", "BBC One"};
    for (int i = 0; i < 4; ++i) {
        Json row = Json::object();
        row["name"] = names[i];
        row["group"] = i % 2 ? "UK" : "News";
        // i % 3 gives 0, 1, 2, 0: the last row repeats the first row's link under another name.
        row["url"] = "http://p.example/live/u/p/" + std::to_string(i % 3) + ".ts";
        row["status"] = i == 2 ? "Dead" : "Working";
        rows.push_back(Channel::create(std::move(row)));
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecipeRead read = parse_recipe(text);
    if (!read.ok()) {
        // A refused text must leave no rules behind, not even those read before the error.
        FUZZ_CHECK(read.recipe.rules.empty());
        return 0;
    }
    const std::string written = recipe_text(read.recipe);
    const RecipeRead again = parse_recipe(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.recipe.rules.size() == read.recipe.rules.size());
    // Compared with the first written text, not the input, which may spell the same rules
    // differently.
    FUZZ_CHECK(recipe_text(again.recipe) == written);
    const ChannelList rows = small_list();
    // Both stages start from the same four rows; the second does not see the first's outcome.
    for (RecipeStage stage : {RecipeStage::AfterRead, RecipeStage::AfterVerdicts}) {
        const RecipeOutcome outcome = apply_recipe(read.recipe, rows, stage);
        FUZZ_CHECK(outcome.rows.size() <= rows.size());
        // The sum may fall short of the rule count, but no rule may be counted twice.
        FUZZ_CHECK(outcome.unmatched + outcome.ambiguous + outcome.applied <= read.recipe.rules.size());
    }
    return 0;
}
