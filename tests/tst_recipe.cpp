// Recipes: every matcher and action read, written and read again; files refused with where they
// are wrong; the rules replayed on a changed list.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "channel_facts.h"
#include "recipe.h"
#include "test_records.h"
#include "workset_rules.h"

#include <QTest>

#include <algorithm>

using namespace queldrax;
using queldrax::testing::names_of;
using queldrax::testing::quoted_json;
using queldrax::testing::records_from_quoted;

namespace {

// Wraps the rules in the recipe envelope, so a test gives just its rules, separated by commas and
// in single quotes. It returns a bare Recipe because the rules passed here are meant to be valid;
// refusals are tested through parse_recipe directly.
Recipe recipe_of(const std::string& rules) {
    const RecipeRead read = parse_recipe(quoted_json("{'recipe': 1, 'rules': [" + rules + "]}"));
    // QCOMPARE and QVERIFY leave the calling function with a plain return, which a function
    // returning a Recipe cannot use. qFatal ends the whole test program instead, so a typing error
    // in a test's rules stops the run with the parser's message.
    if (!read.ok())
        qFatal("%s", qPrintable(read.error));
    return read.recipe;
}

} // namespace

// Qt Test finds the private slots through moc and runs them in the order declared. The class has
// to stay outside the Q_MOC_RUN guard, as moc must see it; the bodies can be hidden because moc
// needs just the declarations.
class RecipeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_rule_round_trips();
    // Paired by name: Qt Test calls the slot ending in _data first, then runs its namesake once
    // for each row added there.
    void files_refused_with_their_place_data();
    void files_refused_with_their_place();
    void replayed_on_tomorrows_list();
    void numbering_per_group_and_in_order();
    void dead_rows_wait_for_their_verdicts();
    void a_large_list_edited_on_every_core();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

namespace {

// Tonight's download, as a provider writes it.
const char* const TONIGHT = R"([
    {'name': 'US: CNN HD', 'group': 'News', 'url': 'http://p.example/live/u/secret/1.ts', 'm3u_attributes': {'tvg-id': 'cnn.us'}},
    {'name': 'BBC One', 'group': 'UK', 'url': 'http://p.example/live/u/secret/2.ts'},
    {'name': 'Shop 24', 'group': 'Shopping', 'url': 'http://p.example/live/u/secret/3.ts'},
    {'name': 'FR - TF1', 'group': 'France', 'url': 'http://p.example/live/u/secret/4.ts'},
    {'name': 'Twin', 'group': 'Misc', 'url': 'http://p.example/live/u/secret/5.ts', 'm3u_attributes': {'tvg-id': 'twin'}},
    {'name': 'Twin', 'group': 'Misc', 'url': 'http://p.example/live/u/secret/6.ts', 'm3u_attributes': {'tvg-id': 'twin'}},
    {'name': 'Gone', 'group': 'News', 'url': 'http://p.example/live/u/secret/7.ts', 'status': 'Dead', 'verify_detail': 'HTTP 404'},
    {'name': 'BBC One', 'group': 'UK', 'url': 'http://p.example/live/u/secret/2.ts'}
])";

} // namespace

void RecipeTest::every_rule_round_trips() {
    // Order matters, as later rules look for what earlier ones wrote: 'twin.fr' exists after the
    // sixth rule has set it, and 'britain' after the second. The replacement is unescaped twice,
    // by C++ and then by JSON, so '\\\\1 (FR)' reaches the regex as \1 (FR) and 'FR - TF1' becomes
    // 'TF1 (FR)'.
    const std::string rules =
        "{'match': {'tvg-id': 'CNN.us'}, 'action': {'set_name': 'CNN'}},"
        "{'match': {'name': 'BBC One', 'group': 'UK'}, 'action': {'set_group': 'Britain'}},"
        "{'match': {'url': 'http://p.example/live/u/pw/3.ts'}, 'action': 'remove'},"
        "{'match': {'group': 'News'}, 'action': {'set_logo': 'http://l.example/n.png'}},"
        "{'match': {'pattern': {'field': 'name', 'regex': '^FR - '}}, 'action': "
        "{'replace': {'field': 'name', 'regex': '^FR - (.*)$', 'replacement': '\\\\1 (FR)'}}},"
        "{'match': {'tvg-id': 'twin'}, 'action': {'set_tvg_id': 'twin.fr'}},"
        "{'match': {'tvg-id': 'twin.fr'}, 'action': {'set_tvg_name': 'Zwilling Ü'}},"
        "{'match': {'group': 'britain'}, 'action': {'set_tvg_chno': 7}},"
        "{'match': {'name': 'Shop 24', 'group': 'Shopping'}, 'action': {'set_link': 'http://x/'}},"
        "{'action': {'keep_only': ['News', 'Britain', 'France', 'Misc']}},"
        "{'action': {'order_groups': ['Britain', 'News']}},"
        "{'action': {'number_channels': {'from': 100, 'per_group': true}}},"
        "{'action': 'remove_duplicates'},"
        "{'action': 'remove_dead_after_checking'}";
    const Recipe recipe = recipe_of(rules);
    // A rule dropped silently by the reader would also be missing from both texts compared below,
    // so the count is checked on its own.
    QCOMPARE(recipe.rules.size(), std::size_t(14));
    // Written as a person reads it: characters as themselves, two spaces, keys in order; and
    // read back the same.
    const std::string text = recipe_text(recipe);
    QVERIFY(text.find("Zwilling \xC3\x9C") != std::string::npos);
    // rfind with position 0 can match at the very start alone, which makes this a starts-with
    // test. The rule was given as 'CNN.us' and is written as 'cnn.us': matching keys are kept
    // lower-cased.
    QVERIFY(
        text.rfind(
            "{\n  \"recipe\": 1,\n  \"rules\": [\n    {\n      \"match\": {\n        \"tvg-id\": \"cnn.us\"",
            0) == 0);
    // The link is kept without its account.
    QVERIFY(text.find("pw") == std::string::npos);
    const RecipeRead again = parse_recipe(text);
    QVERIFY2(again.ok(), qPrintable(again.error));
    // Comparing the two texts covers every field that is written, without needing an equality
    // operator on Recipe.
    QCOMPARE(recipe_text(again.recipe), text);

    const RecipeOutcome outcome = apply_recipe(recipe, records_from_quoted(TONIGHT), RecipeStage::AfterRead);
    // Eight rows become five: Shop 24 is removed, the second BBC One goes as a duplicate and Gone
    // as dead with a verdict. The twins have different links, so both stay. Britain and News come
    // first as ordered; France and Misc follow in the order they already had.
    QCOMPARE(names_of(outcome.rows), (QStringList{"BBC One", "CNN", "TF1 (FR)", "Twin", "Twin"}));
    const Channel& bbc = *outcome.rows[0];
    QCOMPARE(bbc.text("group"), std::string("Britain"));
    QCOMPARE(entry_attribute(bbc, "tvg-chno"), std::string("100")); // numbered after the set
    QCOMPARE(outcome.rows[1]->text("logo"), std::string("http://l.example/n.png"));
    QCOMPARE(entry_attribute(*outcome.rows[3], "tvg-id"), std::string("twin.fr"));
    QCOMPARE(entry_attribute(*outcome.rows[3], "tvg-name"), std::string("Zwilling \xC3\x9C"));
    QCOMPARE(entry_attribute(*outcome.rows[2], "tvg-chno"), std::string("100")); // France from its own start
}

void RecipeTest::files_refused_with_their_place_data() {
    // The column names and types must match the QFETCH calls in the test. "error" holds the
    // beginning of the expected message, so a row can stop where the wording of the JSON or regex
    // library starts.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // Lines and columns count from 1. In the second line two spaces, the brace, "action", the
    // colon and a space fill columns 1 to 13, so the bare word remove starts at column 14.
    QTest::newRow("not JSON") << QByteArray("{\"rules\": [\n  {\"action\": remove}\n]}")
                              << QStringLiteral("line 2, column 14: ");
    // The 513th bracket opens the first level over the limit, and reading stops there, not at the
    // end of the 100,000. The limit keeps the nesting of a file from deciding how deep the reader
    // goes.
    QTest::newRow("nested too deep") << QByteArray(100000, '[')
                                     << QStringLiteral(
                                            "line 1, column 513: values nested deeper than 512 levels");
    // The byte 0xFF never occurs in UTF-8. This refusal concerns the whole file and gives no line
    // or column.
    QTest::newRow("not UTF-8") << QByteArray("{\"rules\": [\"\xff\"]}")
                               << QStringLiteral("the file is not UTF-8 text");
    QTest::newRow("no rules") << QByteArray("{\"recipe\": 1}")
                              << QStringLiteral("a recipe is an object with a \"rules\" array");
    // The first rule is valid, which shows that the message names the faulty rule and counts from
    // 1.
    QTest::newRow("an unknown action")
        << QByteArray("{\"rules\": [{\"action\": \"remove_duplicates\"}, {\"match\": {\"group\": \"x\"}, "
                      "\"action\": \"frobnicate\"}]}")
        << QStringLiteral("rule 2: unknown action 'frobnicate'");
    QTest::newRow("a pattern that does not compile")
        << QByteArray("{\"rules\": [{\"match\": {\"pattern\": {\"field\": \"name\", \"regex\": \"(HD\"}}, "
                      "\"action\": \"remove\"}]}")
        << QStringLiteral("rule 1: the pattern \"(HD\" does not compile: ");
    QTest::newRow("a field no pattern reads")
        << QByteArray("{\"rules\": [{\"match\": {\"pattern\": {\"field\": \"url\", \"regex\": \"x\"}}, "
                      "\"action\": \"remove\"}]}")
        << QStringLiteral("rule 1: a pattern names its \"field\"");
    QTest::newRow("a row's action without a match")
        << QByteArray("{\"rules\": [{\"action\": \"remove\"}]}")
        << QStringLiteral("rule 1: this action needs a \"match\"");
    QTest::newRow("a list's action with one")
        << QByteArray("{\"rules\": [{\"match\": {\"group\": \"x\"}, \"action\": \"remove_duplicates\"}]}")
        << QStringLiteral("rule 1: this action is of the whole list");
}

void RecipeTest::files_refused_with_their_place() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const RecipeRead read =
        parse_recipe(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QVERIFY(!read.ok());
    QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
    // A refused file gives no rules at all, not even the good ones read before the error, as with
    // the valid first rule of "an unknown action". A caller can't end up applying half a recipe.
    QVERIFY(read.recipe.rules.empty());
}

void RecipeTest::replayed_on_tomorrows_list() {
    // Tonight's curation, replayed on tomorrow's download: a group renamed by the provider, a
    // new channel, a removed one, a changed link, and a key that now names two rows.
    const Recipe recipe = recipe_of(
        "{'match': {'tvg-id': 'cnn.us'}, 'action': {'set_name': 'CNN'}},"
        "{'match': {'name': 'Shop 24', 'group': 'Shopping'}, 'action': 'remove'},"
        "{'match': {'name': 'Old Channel', 'group': 'Gone'}, 'action': 'remove'},"
        "{'match': {'tvg-id': 'twin'}, 'action': 'remove'},"
        "{'match': {'tvg-id': 'twin'}, 'action': {'set_group': 'Twins'}},"
        "{'match': {'url': 'http://p.example/live/u/x/2.ts'}, 'action': {'set_tvg_id': 'bbc1.uk'}}");
    const ChannelList tomorrow = records_from_quoted(TONIGHT);
    // Copying the list copies pointers, so both lists share the same records. A rule that wrote
    // into a record would show in both, which is why the names are compared at the end with a
    // freshly read list.
    const ChannelList before = tomorrow;
    const RecipeOutcome outcome = apply_recipe(recipe, tomorrow, RecipeStage::AfterRead);
    QCOMPARE(names_of(outcome.rows),
             (QStringList{"CNN", "BBC One", "FR - TF1", "Twin", "Twin", "Gone", "BBC One"}));
    QCOMPARE(outcome.unmatched, std::size_t(1));
    // These positions count from 0, unlike the numbers in the error messages: 2 is the third rule,
    // the one for 'Old Channel'.
    QCOMPARE(outcome.unmatched_rules, std::vector<std::size_t>{2});
    QCOMPARE(outcome.ambiguous, std::size_t(1)); // the twin's removal names two rows: neither goes
    QCOMPARE(outcome.rows[3]->text("group"), std::string("Twins"));                // an edit takes both
    QCOMPARE(entry_attribute(*outcome.rows[1], "tvg-id"), std::string("bbc1.uk")); // the other password
    QCOMPARE(entry_attribute(*outcome.rows[6], "tvg-id"), std::string("bbc1.uk"));
    // Six rules were given: the CNN, shop, twin group and BBC link rules took effect, one matched
    // nothing and one was ambiguous. An ambiguous removal is counted apart from the unmatched.
    QCOMPARE(outcome.applied, std::size_t(4));
    QCOMPARE(outcome.rows_touched, std::size_t(6)); // CNN, the shop, two twins, two BBC rows
    QCOMPARE(outcome.summary(QStringLiteral("night.recipe.json")),
             QStringLiteral("Recipe night.recipe.json: 4 rules applied to 6 rows; 1 rules matched nothing; "
                            "1 removal rules matched several rows and were not applied."));
    // The rows given are never written.
    QCOMPARE(names_of(before), names_of(records_from_quoted(TONIGHT)));
    QCOMPARE(tomorrow[0]->text("name"), std::string("US: CNN HD"));
}

void RecipeTest::numbering_per_group_and_in_order() {
    const ChannelList list = records_from_quoted(
        "[{'name': 'a', 'group': 'X'}, {'name': 'b', 'group': 'Y'}, {'name': 'c', 'group': 'X'},"
        " {'name': 'd', 'group': 'y'}]");
    // Without per_group the count runs through the whole list whatever the group, so four rows
    // from 5 get 5 to 8.
    const RecipeOutcome all =
        apply_recipe(recipe_of("{'action': {'number_channels': {'from': 5}}}"), list, RecipeStage::AfterRead);
    QStringList numbers;
    for (const ChannelPtr& record : all.rows)
        numbers << to_qstring(entry_attribute(*record, "tvg-chno"));
    QCOMPARE(numbers, (QStringList{"5", "6", "7", "8"}));
    // Each group has its own counter, while the rows keep their places: a and c are X 1 and 2, b
    // and d are Y 1 and 2, which reads 1, 1, 2, 2 down the list. The result is fed back in below,
    // where a rule that changes no row does not count as applied.
    const RecipeOutcome grouped =
        apply_recipe(recipe_of("{'action': {'number_channels': {'from': 1, 'per_group': true}}}"), list,
                     RecipeStage::AfterRead);
    numbers.clear();
    for (const ChannelPtr& record : grouped.rows)
        numbers << to_qstring(entry_attribute(*record, "tvg-chno"));
    QCOMPARE(numbers, (QStringList{"1", "1", "2", "2"})); // groups compare lower-cased
    // Numbered again with the same numbers: nothing changes.
    QCOMPARE(apply_recipe(recipe_of("{'action': {'number_channels': {'from': 1, 'per_group': true}}}"),
                          grouped.rows, RecipeStage::AfterRead)
                 .applied,
             std::size_t(0));
}

void RecipeTest::dead_rows_wait_for_their_verdicts() {
    const Recipe recipe = recipe_of("{'action': 'remove_dead_after_checking'},"
                                    "{'match': {'group': 'UK'}, 'action': {'set_group': 'Britain'}}");
    // The two dead rows differ in verify_detail alone: the first carries the result of a check,
    // the second just the status.
    ChannelList list =
        records_from_quoted("[{'name': 'Checked dead', 'status': 'Dead', 'verify_detail': 'HTTP 404'},"
                            " {'name': 'Marked dead', 'status': 'Dead'}, {'name': 'Up', 'group': 'UK'}]");
    // After a read only rows with a verdict go; after the verdicts every dead row, and nothing
    // else runs again.
    const RecipeOutcome read = apply_recipe(recipe, list, RecipeStage::AfterRead);
    QCOMPARE(names_of(read.rows), (QStringList{"Marked dead", "Up"}));
    QCOMPARE(read.rows[1]->text("group"), std::string("Britain"));
    // The second stage takes the rows the first one returned, as the recipe is meant to be
    // finished on them and not started again from the list as read.
    const RecipeOutcome verdicts = apply_recipe(recipe, read.rows, RecipeStage::AfterVerdicts);
    QCOMPARE(names_of(verdicts.rows), (QStringList{"Up"}));
    QCOMPARE(verdicts.applied, std::size_t(1));
}

void RecipeTest::a_large_list_edited_on_every_core() {
    // Enough rows for the scans and the edits to run on every core; the keys the edits move are
    // found again by the rules after them.
    ChannelList list;
    // Odd rows get the "US: " prefix. Every fourth row is News, which makes 10,000 rows of News
    // and 30,000 of Misc.
    for (int i = 0; i < 40000; ++i) {
        auto record = std::make_shared<Channel>();
        record->set_text("name", (i % 2 ? "US: Channel " : "Channel ") + std::to_string(i));
        record->set_text("group", i % 4 ? "Misc" : "News");
        record->set_text("url", "http://h/" + std::to_string(i));
        list.push_back(record);
    }
    // Each step relies on the one before: the removal looks for 'channel 3 (us)' in 'other', a
    // name and a group that exist after the first two rules have run. Stale lookups by name or
    // group would miss the row, and the logo rule would miss its rows too.
    const Recipe recipe = recipe_of(
        "{'match': {'pattern': {'field': 'name', 'regex': '^US: '}},"
        " 'action': {'replace': {'field': 'name', 'regex': '^US: (.*)$', 'replacement': '\\\\1 (US)'}}},"
        "{'match': {'group': 'misc'}, 'action': {'set_group': 'Other'}},"
        "{'match': {'name': 'channel 3 (us)', 'group': 'other'}, 'action': 'remove'},"
        "{'match': {'group': 'other'}, 'action': {'set_logo': 'http://l/o.png'}},"
        "{'action': {'number_channels': {'from': 1, 'per_group': true}}}");
    const RecipeOutcome outcome = apply_recipe(recipe, list, RecipeStage::AfterRead);
    QCOMPARE(outcome.rows.size(), std::size_t(39999));
    QCOMPARE(outcome.rows[1]->text("name"), std::string("Channel 1 (US)"));
    QCOMPARE(outcome.rows[2]->text("name"), std::string("Channel 2"));
    // One row has gone, so from here on each row stands one place before its original number.
    QCOMPARE(outcome.rows[3]->text("name"), std::string("Channel 4")); // "Channel 3 (US)" went
    std::size_t others = 0;
    for (const ChannelPtr& record : outcome.rows)
        if (record->text("group") == "Other") {
            ++others;
            QCOMPARE(record->text("logo"), std::string("http://l/o.png"));
        }
    // The 30,000 rows of Misc became Other, less the one removed. The last row, 39999, is not a
    // multiple of 4 and so belongs to Other, where it takes the last number, 29999.
    QCOMPARE(others, std::size_t(29999));
    QCOMPARE(entry_attribute(*outcome.rows.back(), "tvg-chno"), std::string("29999"));
    QCOMPARE(entry_attribute(*outcome.rows[0], "tvg-chno"), std::string("1")); // the first of News
    // The rows given are never written.
    QCOMPARE(list[1]->text("name"), std::string("US: Channel 1"));
}

#endif

// Starts the tests with a QCoreApplication, so they need no display. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(RecipeTest)
#include "tst_recipe.moc"
