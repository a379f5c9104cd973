/*
 * Plans bulk edits over channel rows without touching them, and builds the recipe rules that
 * repeat those edits. Both planners return row indexes and new texts in two parallel vectors, so
 * `values[k]` belongs to `rows[k]`, and leave out rows that would not change. The plan and the
 * recorded rule take their regular expression from FindReplace::expression(), which keeps the two
 * matching alike.
 */
#include "curation_edits.h"

#include "parallel_shares.h"
#include "text_rules.h"
#include "workset_rules.h"

#include <map>

namespace queldrax {

QRegularExpression FindReplace::expression() const {
    QString text = pattern ? find : QRegularExpression::escape(find);
    if (!case_sensitive)
        text.prepend(QStringLiteral("(?i)"));
    return QRegularExpression(text);
}

QString FindReplace::error() const {
    if (find.isEmpty())
        return QStringLiteral("Enter the text to find.");
    const QRegularExpression compiled = expression();
    if (compiled.isValid())
        return {};
    // The offset as the user wrote the pattern, without the inline option.
    const qsizetype offset = compiled.patternErrorOffset() - (case_sensitive ? 0 : 4);
    // The inline "(?i)" is four characters long: an error at 7 in "(?i)(ab" is shown as 3. The
    // lower bound keeps the shown offset from going negative.
    return QStringLiteral("%1 at offset %2").arg(compiled.errorString()).arg(std::max<qsizetype>(offset, 0));
}

FindReplacePlan plan_find_replace(const FindReplace& replace, const ChannelList& rows,
                                  const std::atomic<bool>* stop) {
    FindReplacePlan plan;
    // An empty search or a broken pattern gives an empty plan with `stopped` false, the same as a
    // search that changes nothing; error() tells them apart.
    if (!replace.error().isEmpty())
        return plan;
    // The new texts on every core; a stop seen by any share empties the plan.
    std::atomic<bool> stopped{false};
    using NewText = std::pair<std::size_t, std::string>;
    const std::vector<NewText> found =
        in_shares<NewText>(rows.size(), [&](std::size_t begin, std::size_t end, std::vector<NewText>& out) {
            // An expression of its own: a shared compiled pattern takes a lock at each use.
            const QRegularExpression expression = replace.expression();
            for (std::size_t i = begin; i < end; ++i) {
                // The flag is read at row indexes that are multiples of 1024, which keeps its cost
                // low. Relaxed order is enough, as no other data is passed through it.
                if (stop && (i & 1023) == 0 && stop->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                const QString before = to_qstring(curated_field(*rows[i], replace.field));
                QString after = before;
                after.replace(expression, replace.replacement);
                // The untrimmed texts are compared, so outer blanks alone do not make a row
                // change. The new text is trimmed afterwards: taking "HD" from "HD News" leaves "
                // News", stored as "News".
                if (after != before)
                    out.emplace_back(i, std::string(trim_text(to_std(after))));
            }
        });
    plan.stopped = stopped;
    if (plan.stopped)
        return plan;
    plan.rows.reserve(found.size());
    plan.values.reserve(found.size());
    for (const auto& [row, value] : found) {
        plan.rows.push_back(row);
        plan.values.push_back(value);
    }
    return plan;
}

RecipeRule find_replace_rule(const FindReplace& replace) {
    RecipeRule rule;
    RecipeMatcher matcher;
    matcher.kind = RecipeMatcher::Kind::Pattern;
    matcher.field = replace.field;
    matcher.regex = replace.expression();
    rule.matcher = std::move(matcher);
    rule.action.kind = RecipeAction::Kind::Replace;
    rule.action.field = replace.field;
    rule.action.regex = replace.expression();
    rule.action.replacement = replace.replacement;
    return rule;
}

// The list is built at the first call and lives until the program ends, so the reference stays
// valid. The country pattern keeps case so that only capitals count as a prefix.
const std::vector<FindReplacePreset>& find_replace_presets() {
    // Country prefixes: "US:", "UK | ", "FR - ", "[NL] ", "(DE) " at the start of the text.
    // Quality marks: HD, FHD, UHD, SD, 4K, 8K, HEVC, H.265 as words, and the small letters some
    // lists write them in (ᴴᴰ, ᶠᴴᴰ, ᵁᴴᴰ, ⁴ᴷ).
    static const std::vector<FindReplacePreset> presets = {
        {QStringLiteral("Country prefixes (US:, [NL], FR -)"),
         QStringLiteral("^\\s*(?:\\[[A-Z]{2,3}\\]|\\([A-Z]{2,3}\\)|[A-Z]{2,3}\\s*[:|\\-])\\s*"), QString(),
         true},
        {QStringLiteral("Quality marks (HD, FHD, 4K, ᴴᴰ)"),
         QStringLiteral("\\s*(?:\\b(?:FHD|UHD|HD|SD|4K|8K|HEVC|H\\.?265)\\b|ᶠᴴᴰ|ᵁᴴᴰ|ᴴᴰ|⁴ᴷ|⁸ᴷ)"), QString(),
         false},
        {QStringLiteral("Doubled blanks"), QStringLiteral("\\s{2,}"), QStringLiteral(" "), true},
    };
    return presets;
}

NumberPlan plan_channel_numbers(const ChannelList& rows, long long start, bool per_group) {
    NumberPlan plan;
    std::map<std::string, long long> next_in_group;
    long long next = start;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        long long number = next++;
        if (per_group) {
            std::string scratch;
            // The key is trimmed and in lower case, so "Sports" and " sports" share a counter.
            // try_emplace() sets `start` at the first row of a group and leaves the running count
            // alone after that.
            auto [at, fresh] =
                next_in_group.try_emplace(lower_text(trim_text(rows[i]->text_view("group", scratch))), start);
            number = at->second++;
        }
        std::string text = std::to_string(number);
        // Numbers advance over unchanged rows too: from 5, rows holding 5, 9 and 7 plan just the
        // second, as 6. The comparison is of text, so "007" becomes "7".
        if (entry_attribute(*rows[i], "tvg-chno") != text) {
            plan.rows.push_back(i);
            plan.values.push_back(std::move(text));
        }
    }
    return plan;
}

RecipeRule numbering_rule(long long start, bool per_group) {
    RecipeRule rule;
    rule.action.kind = RecipeAction::Kind::NumberChannels;
    rule.action.start = start;
    rule.action.per_group = per_group;
    return rule;
}

} // namespace queldrax
