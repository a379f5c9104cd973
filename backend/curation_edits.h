#pragma once

#include "recipe.h"

#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace queldrax {

// Find and replace over one field of rows: a text or a pattern, with "\1" for a capture.
struct FindReplace {
    std::string field = "name"; // name, group, logo, tvg-name
    QString find;
    bool pattern = false; // else the text as it stands
    bool case_sensitive = false;
    QString replacement;

    // The expression both the window and a recorded rule use: a text is escaped, and a search
    // that ignores case says so inside the pattern, so the rule's file keeps it.
    QRegularExpression expression() const;
    // Empty when it compiles: "missing closing parenthesis at offset 4".
    QString error() const;
};

// The rows of `rows` the replacement changes, with their new texts, in order. Over many rows
// every core reads a share; a set `stop` ends it early (nothing planned then).
struct FindReplacePlan {
    std::vector<std::size_t> rows;
    std::vector<std::string> values;
    bool stopped = false;
};
FindReplacePlan plan_find_replace(const FindReplace& replace, const ChannelList& rows,
                                  const std::atomic<bool>* stop = nullptr);
// The rule that does the same on a later download (over every row whose field matches).
RecipeRule find_replace_rule(const FindReplace& replace);

// What users strip most, ready to pick.
struct FindReplacePreset {
    QString title;
    QString pattern;
    QString replacement;
    bool case_sensitive;
};
const std::vector<FindReplacePreset>& find_replace_presets();

// Channel numbers from `start` for the rows given, in their order, or per group with each group
// counting from `start` on its own; the rows whose number changes, with their new one.
struct NumberPlan {
    std::vector<std::size_t> rows;
    std::vector<std::string> values;
};
NumberPlan plan_channel_numbers(const ChannelList& rows, long long start, bool per_group);
// The rule that numbers a later download the same way (every row).
RecipeRule numbering_rule(long long start, bool per_group);

} // namespace queldrax
