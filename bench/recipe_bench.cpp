// A recipe replayed on a big list, as a nightly download would be:
//   recipe_bench [--keyed N] [--patterns P] PLAYLIST
// reads PLAYLIST, makes N rules keyed on its rows as recording keys them (renames, removals and
// group moves, a third each; 5,000 by default) and P pattern rules (20) over names, and prints
// the time of the whole apply and of one pattern rule alone; then of comparing the list with the
// one the recipe made of it, of a find and replace over every name, and of recording steps (one
// removal and one edit each, the recipe written after every step).
#include "curation_edits.h"
#include "download_compare.h"
#include "io/file_writer.h"
#include "io/load_normalization.h"
#include "recipe.h"
#include "recipe_recording.h"
#include "workset_rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace queldrax;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int keyed = 5000;
    int patterns = 20;
    QString playlist;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--keyed") && i + 1 < arguments.size())
            keyed = arguments[++i].toInt();
        else if (arguments[i] == QStringLiteral("--patterns") && i + 1 < arguments.size())
            patterns = arguments[++i].toInt();
        else if (playlist.isEmpty())
            playlist = arguments[i];
    }
    if (playlist.isEmpty()) {
        std::fprintf(stderr, "usage: recipe_bench [--keyed N] [--patterns P] PLAYLIST\n");
        return 2;
    }
    NormalizedLoad loaded = read_and_prepare_channels(playlist);
    if (!loaded.error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error.message));
        return 1;
    }
    const ChannelList& rows = loaded.records;
    // Keyed as recording keys rows: by the most stable thing each has (a unique tvg-id, else a
    // unique name and group, else the link); a third renamed, a third removed, a third moved.
    Recipe recipe;
    const RowKeys row_keys(rows);
    const std::size_t step =
        std::max<std::size_t>(1, rows.size() / static_cast<std::size_t>(std::max(keyed, 1)));
    for (int i = 0; i < keyed; ++i) {
        const Channel& row = *rows[(static_cast<std::size_t>(i) * step) % rows.size()];
        RecipeRule rule;
        rule.matcher = row_keys.matcher_of(row);
        rule.action.kind = i % 3 == 0   ? RecipeAction::Kind::SetName
                           : i % 3 == 1 ? RecipeAction::Kind::Remove
                                        : RecipeAction::Kind::SetGroup;
        rule.action.value = i % 3 == 0 ? "Renamed " + std::to_string(i) : std::string("Moved");
        recipe.rules.push_back(std::move(rule));
    }
    const char* const strip[] = {"^[A-Z]{2}: ", " HD$", " FHD$", " 4K$", "^\\[[A-Z]{2}\\] "};
    Recipe one_pattern;
    for (int i = 0; i < patterns; ++i) {
        RecipeRule rule;
        RecipeMatcher matcher;
        matcher.kind = RecipeMatcher::Kind::Pattern;
        matcher.field = "name";
        matcher.regex = QRegularExpression(QString::fromLatin1(strip[i % 5]));
        rule.matcher = std::move(matcher);
        rule.action.kind = RecipeAction::Kind::Replace;
        rule.action.field = "name";
        rule.action.regex = QRegularExpression(QString::fromLatin1(strip[i % 5]));
        if (i == 0)
            one_pattern.rules.push_back(rule);
        recipe.rules.push_back(std::move(rule));
    }
    QElapsedTimer clock;
    clock.start();
    const RecipeOutcome outcome = apply_recipe(recipe, rows, RecipeStage::AfterRead);
    const qint64 all_ms = clock.elapsed();
    clock.restart();
    apply_recipe(one_pattern, rows, RecipeStage::AfterRead);
    const qint64 pattern_ms = clock.elapsed();
    std::printf("%zu rows, %d keyed and %d pattern rules: %lld ms (one pattern rule alone: %lld ms)\n%s\n",
                rows.size(), keyed, patterns, static_cast<long long>(all_ms),
                static_cast<long long>(pattern_ms), qPrintable(outcome.summary(QStringLiteral("bench"))));

    // Tonight's download against the one the recipe made of it.
    clock.restart();
    const DownloadComparison comparison = compare_downloads(rows, outcome.rows);
    std::printf("compare two downloads of %zu and %zu rows: %lld ms (%zu added, %zu removed, %zu changed)\n",
                rows.size(), outcome.rows.size(), static_cast<long long>(clock.elapsed()), comparison.added,
                comparison.removed, comparison.changed);

    // Find and replace over every name: the quality marks' preset.
    const FindReplacePreset& marks = find_replace_presets()[1];
    const FindReplace prefix{"name", marks.pattern, true, marks.case_sensitive, marks.replacement};
    clock.restart();
    const FindReplacePlan plan = plan_find_replace(prefix, rows);
    std::printf("find and replace over %zu names: %lld ms (%zu change)\n", rows.size(),
                static_cast<long long>(clock.elapsed()), plan.rows.size());

    // Recording: the keys made once, then steps of one removal and one edit each, the recipe
    // (with the keyed rules above) written at once after every step.
    clock.restart();
    RowKeys keys(rows);
    const qint64 keys_ms = clock.elapsed();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("bench.recipe.json"));
    Recipe recorded = recipe;
    constexpr int STEPS = 50;
    qint64 slowest_us = 0;
    qint64 total_us = 0;
    for (int i = 0; i < STEPS; ++i) {
        QElapsedTimer step_clock;
        step_clock.start();
        const ChannelPtr& removed = rows[(static_cast<std::size_t>(i) * 7919) % rows.size()];
        std::vector<RecipeRule> rules = removal_rules({removed}, keys);
        keys.drop(*removed);
        const ChannelPtr& edited = rows[(static_cast<std::size_t>(i) * 104729 + 1) % rows.size()];
        const ChannelPtr after = edited->copy();
        after->set_text("name", "Edited " + std::to_string(i));
        std::vector<RecipeRule> edits = edit_rules(*edited, *after, keys);
        rules.insert(rules.end(), edits.begin(), edits.end());
        recorded.rules.insert(recorded.rules.end(), rules.begin(), rules.end());
        const std::string text = recipe_text(recorded);
        const WriteResult written =
            write_file_atomically(file, [&text](const ChunkSink& sink) { sink(text); });
        if (!written.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error));
            return 1;
        }
        const qint64 us = step_clock.nsecsElapsed() / 1000;
        slowest_us = std::max(slowest_us, us);
        total_us += us;
    }
    std::printf("recording: keys of %zu rows %lld ms once; a step with a %zu-rule recipe written %.2f ms on "
                "average, %.2f ms at most\n",
                rows.size(), static_cast<long long>(keys_ms), recorded.rules.size(),
                static_cast<double>(total_us) / STEPS / 1000.0, static_cast<double>(slowest_us) / 1000.0);
    return 0;
}
