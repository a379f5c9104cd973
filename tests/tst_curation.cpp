// What changed between two downloads, the keys recorded rules name rows by, and find and
// replace with its presets: the engine of the curation commands.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "curation_edits.h"
#include "download_compare.h"
#include "recipe_recording.h"
#include "test_records.h"
#include "workset_rules.h"

#include <QTest>

#include <algorithm>

using namespace queldrax;
using queldrax::testing::names_of;
using queldrax::testing::quoted_json;
using queldrax::testing::records_from_quoted;

namespace {

// The recipe's text of one rule, for comparing what was recorded.
std::string rule_text(const RecipeRule& rule) {
    // Writes the rule as the single rule of a recipe, strips the layout and cuts the rule's object
    // out, so tests compare the written form and not the fields in memory.
    Recipe recipe;
    recipe.rules.push_back(rule);
    std::string text = recipe_text(recipe);
    // Blanks inside values go too, not just the layout's, so expected texts hold none: the name
    // 'Shared Id' is compared as "sharedid".
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
               text.end());
    // The cut runs from the brace after the first "[{" to the brace of the last "}]". In [{"a":1}]
    // start is 1 and rfind gives 7, so 7 + 1 - 1 = 7 characters remain: {"a":1}.
    const std::size_t start = text.find("[{") + 1;
    return text.substr(start, text.rfind("}]") + 1 - start);
}

} // namespace

// Qt Test runs the private slots as tests, except that find_and_replace_data fills the table over
// which find_and_replace runs once per row. The class has no fields, so a slot can't lean on what
// an earlier one left behind.
class CurationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void two_downloads_compared();
    void a_shrunken_download_is_told();
    void rules_name_rows_by_their_most_stable_key();
    void an_edit_recorded_field_by_field();
    void find_and_replace_data();
    void find_and_replace();
    void a_bad_pattern_changes_nothing();
    void numbers_in_order_and_per_group();
};

#ifndef Q_MOC_RUN

// The moc tool defines Q_MOC_RUN, so it reads the class above but skips the bodies from here to
// the #endif.
void CurationTest::two_downloads_compared() {
    // Two rows share the name and group of Twin and have no id, so their key alone can't tell them
    // apart; their order in the list has to.
    const ChannelList yesterday = records_from_quoted(R"([
        {'name': 'CNN', 'group': 'News', 'url': 'http://p/u/pw/1.ts', 'm3u_attributes': {'tvg-id': 'CNN.us'}},
        {'name': 'Twin', 'group': 'A', 'url': 'http://p/u/pw/2.ts'},
        {'name': 'Twin', 'group': 'A', 'url': 'http://p/u/pw/3.ts'},
        {'name': 'Gone', 'group': 'A', 'url': 'http://p/u/pw/4.ts'},
        {'name': 'Same', 'group': 'B', 'url': 'http://p/u/pw/5.ts', 'logo': 'http://l/1.png'}
    ])");
    // Same carries its logo as 'tvg-logo' here and as 'logo' in the older list. Both spellings
    // mean one field, so the row must not count as changed. The id of CNN differs in case only and
    // must still pair.
    const ChannelList today = records_from_quoted(R"([
        {'name': 'Fresh', 'group': 'A', 'url': 'http://p/u/pw/9.ts'},
        {'name': 'CNN HD', 'group': 'News', 'url': 'http://p/u/pw/1.ts', 'm3u_attributes': {'tvg-id': 'cnn.us'}},
        {'name': ' twin ', 'group': 'A', 'url': 'http://p/u/pw/2.ts'},
        {'name': 'Twin', 'group': 'A', 'url': 'http://p/u/pw/33.ts'},
        {'name': 'Same', 'group': 'B', 'url': 'http://p/u/pw/5.ts', 'tvg-logo': 'http://l/1.png'}
    ])");
    // The older list comes first. With the two swapped, Fresh would be told as removed and Gone as
    // added.
    const DownloadComparison comparison = compare_downloads(yesterday, today);
    QCOMPARE(comparison.added, std::size_t(1));
    QCOMPARE(comparison.removed, std::size_t(1));
    // CNN renamed under the same id; the second twin's link changed (twins pair in order; the
    // first twin's name differs in blanks and case only, which the key ignores but a change
    // does not).
    QCOMPARE(comparison.changed, std::size_t(3));
    // The words stay plural for a count of one.
    QCOMPARE(comparison.summary(),
             QString("Since the last download: 1 channels added, 1 removed, 3 changed."));
    // Columns are the kind of change, the key, the name and the link. The key shows what paired
    // the row: the id where there is one, else the name in lower case. Names lose their outer
    // blanks (' twin ' is listed as twin), and the two account parts of the path are masked.
    QCOMPARE(comparison.tsv(), std::string("added\tname:fresh\tFresh\thttp://p/•••/•••/9.ts\n"
                                           "changed\ttvg-id:cnn.us\tCNN HD\thttp://p/•••/•••/1.ts\n"
                                           "changed\tname:twin\ttwin\thttp://p/•••/•••/2.ts\n"
                                           "changed\tname:twin\tTwin\thttp://p/•••/•••/33.ts\n"
                                           "removed\tname:gone\tGone\thttp://p/•••/•••/4.ts\n"));
    // The lists name links without their account (above, an account's path).
    const ChannelList with_account =
        records_from_quoted("[{'name': 'X', 'url': 'http://h/get?username=u&password=secret'}]");
    // Against an empty older list the row counts as added, which puts its link into the text to be
    // checked.
    const std::string listed = compare_downloads({}, with_account).tsv();
    QVERIFY(listed.find("secret") == std::string::npos);
    // Even with two rows under one key, a list compared with itself must pair them without a
    // difference.
    QVERIFY(compare_downloads(today, today).empty());
}

// The row count of the last download comes first, then that of the new one.
void CurationTest::a_shrunken_download_is_told() {
    QVERIFY(download_shrank(20118, 212));
    QVERIFY(download_shrank(10, 0));
    // An empty download is told even when the last one was empty too, so a count of 0 can't pass
    // as "nothing lost".
    QVERIFY(download_shrank(0, 0));
    // Exactly half is still accepted: 2 x 10,059 = 20,118.
    QVERIFY(!download_shrank(20118, 10059));
    QVERIFY(!download_shrank(0, 5));
    // The counts are written with a comma between thousands. The question and the refusal below
    // take their arguments in the same order as download_shrank, though their texts name the new
    // count first.
    QCOMPARE(shrink_question(20118, 212),
             QString("The new download has 212 rows; the last had 20,118. Use it anyway?"));
    QCOMPARE(shrink_refusal(20118, 212),
             QString("the source shrank: 212 rows against 20,118; --accept-shrink takes it"));
}

// A row is named by its tvg-id if no other row has it, else by name and group if that pair is
// unique, else by its link.
void CurationTest::rules_name_rows_by_their_most_stable_key() {
    // 'shared' and 'SHARED' are one id, and Twin in G and twin in g are one name and group,
    // because keys ignore case. The link is all that sets the last two rows apart.
    const ChannelList list = records_from_quoted(R"([
        {'name': 'Own Id', 'group': 'G', 'url': 'http://h/1', 'm3u_attributes': {'tvg-id': 'own.id'}},
        {'name': 'Shared Id', 'group': 'G', 'url': 'http://h/2', 'm3u_attributes': {'tvg-id': 'shared'}},
        {'name': 'Other', 'group': 'G', 'url': 'http://h/3', 'm3u_attributes': {'tvg-id': 'SHARED'}},
        {'name': 'Twin', 'group': 'G', 'url': 'http://u:pw@h/4'},
        {'name': 'twin', 'group': 'g', 'url': 'http://h/5'}
    ])");
    // RowKeys has to be built from the whole list, since whether a key is unique depends on the
    // other rows. It isn't const here because drop() takes rows out of that reckoning.
    RowKeys keys(list);
    const std::vector<RecipeRule> rules = removal_rules(list, keys);
    // Name and group would name this row just as well; the id goes first.
    QCOMPARE(rule_text(rules[0]), std::string(R"({"match":{"tvg-id":"own.id"},"action":"remove"})"));
    QCOMPARE(rule_text(rules[1]),
             std::string(R"({"match":{"name":"sharedid","group":"g"},"action":"remove"})"));
    // Neither id nor name and group name one row: the link, without its account.
    QCOMPARE(rule_text(rules[3]).find("pw"), std::string::npos);
    QCOMPARE(rules[3].matcher->kind, RecipeMatcher::Kind::Url);
    // Once the other twin is gone, the name and group name one row.
    keys.drop(*list[4]);
    QCOMPARE(keys.matcher_of(*list[3]).kind, RecipeMatcher::Kind::NameGroup);
    // With Other gone, 'shared' belongs to one row again, so the id takes over from name and
    // group.
    keys.drop(*list[2]);
    QCOMPARE(keys.matcher_of(*list[1]).kind, RecipeMatcher::Kind::TvgId);
    // Each rule of a kind once.
    Recipe recipe;
    // The result tells whether the rule was added. The second call returns false and leaves the
    // recipe at one rule.
    QVERIFY(add_list_rule(recipe, RecipeAction::Kind::RemoveDuplicates));
    QVERIFY(!add_list_rule(recipe, RecipeAction::Kind::RemoveDuplicates));
    QCOMPARE(recipe.rules.size(), std::size_t(1));
}

void CurationTest::an_edit_recorded_field_by_field() {
    const ChannelList list = records_from_quoted(R"([
        {'name': 'US: CNN', 'group': 'News', 'url': 'http://h/1'},
        {'name': 'BBC', 'group': 'UK', 'url': 'http://h/2', 'm3u_attributes': {'tvg-id': 'bbc'}}
    ])");
    const RowKeys keys(list);
    // The edit is made on a copy, because edit_rules needs the row as it was beside the row as it
    // is, and the replay below starts from the unedited list.
    const ChannelPtr after = list[0]->copy();
    after->set_text("name", "CNN");
    after->set_text("group", "USA");
    set_entry_attribute(*after, "tvg-id", "cnn.us");
    // Three fields differ, so three rules come out, in the order name, group, id.
    const std::vector<RecipeRule> rules = edit_rules(*list[0], *after, keys);
    QCOMPARE(rules.size(), std::size_t(3));
    // Each rule keys the row as the rules before it left it.
    QCOMPARE(rule_text(rules[0]),
             std::string(R"({"match":{"name":"us:cnn","group":"news"},"action":{"set_name":"CNN"}})"));
    // By now the first rule has renamed the row, so this one looks for "cnn". Run before the
    // first, it would look for a name that the list doesn't have yet.
    QCOMPARE(rule_text(rules[1]),
             std::string(R"({"match":{"name":"cnn","group":"news"},"action":{"set_group":"USA"}})"));
    // The row gets its id through this very rule, so the rule still has to find it by name and
    // group.
    QCOMPARE(rule_text(rules[2]),
             std::string(R"({"match":{"name":"cnn","group":"usa"},"action":{"set_tvg_id":"cnn.us"}})"));
    // Replayed on the same download, the rules give the edited row.
    Recipe recipe;
    recipe.rules = rules;
    // The outcome holds rows of its own to compare; the rules run in the order recorded, each
    // relying on the one before.
    const RecipeOutcome outcome = apply_recipe(recipe, list, RecipeStage::AfterRead);
    QCOMPARE(outcome.rows[0]->text("group"), std::string("USA"));
    QCOMPARE(entry_attribute(*outcome.rows[0], "tvg-id"), std::string("cnn.us"));
    // A new link with a password stays out of the file; one without is a fixed typo.
    const ChannelPtr secret = list[1]->copy();
    secret->set_text("url", "http://user:pw@h/2");
    QStringList left_out;
    // The link is the one field that differs, so holding it back leaves no rule at all. The name
    // goes to left_out, which lets the caller tell the user what was not recorded.
    QVERIFY(edit_rules(*list[1], *secret, keys, &left_out).empty());
    QCOMPARE(left_out, QStringList{"BBC"});
    const ChannelPtr typo = list[1]->copy();
    typo->set_text("url", "http://h/22");
    // The id 'bbc' is unique in the list, so the rule is keyed by it and doesn't depend on the old
    // link.
    QCOMPARE(rule_text(edit_rules(*list[1], *typo, keys).front()),
             std::string(R"({"match":{"tvg-id":"bbc"},"action":{"set_link":"http://h/22"}})"));
}

// The column names and types must match the QFETCH lines of find_and_replace, and the values of a
// row follow the order of the columns.
void CurationTest::find_and_replace_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<bool>("case_sensitive");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QStringList>("names");
    // The same five names in the same order as the records built in find_and_replace. A change to
    // one list needs the same change in the other.
    const QStringList given = {"US: CNN HD", "[NL] NPO 1 FHD", "FR - TF1 ᴴᴰ", "UK | BBC  One", "Hdtv Test"};
    // "US: CNN HD" loses "HD" and then the blank left at its end. The small raised letters of TF1
    // are other characters than "hd", so they stay.
    QTest::newRow("text, any case") << "name"
                                    << "hd" << false << false << ""
                                    << QStringList{"US: CNN", "[NL] NPO 1 F", "FR - TF1 ᴴᴰ", "UK | BBC  One",
                                                   "tv Test"};
    // With case observed, Hdtv is left alone, while FHD becomes FHQ because a text is also found
    // inside a word.
    QTest::newRow("text, exact case")
        << "name"
        << "HD" << false << true << "HQ"
        << QStringList{"US: CNN HQ", "[NL] NPO 1 FHQ", "FR - TF1 ᴴᴰ", "UK | BBC  One", "Hdtv Test"};
    // None of the names has a dot, so nothing changes. Read as a pattern, the dot would match each
    // character and empty the names.
    QTest::newRow("a text is no pattern") << "name"
                                          << "." << false << false << "" << given;
    // In "US: CNN HD" the first group takes US and the second CNN HD. The other names don't begin
    // with a word and a colon, so they stay.
    QTest::newRow("captures") << "name"
                              << "^(\\w+): (.*)$" << true << false << "\\2 (\\1)"
                              << QStringList{"CNN HD (US)", "[NL] NPO 1 FHD", "FR - TF1 ᴴᴰ", "UK | BBC  One",
                                             "Hdtv Test"};
    // The presets are taken by position: 0 for prefixes, 1 for quality marks, 2 for blanks.
    // Reordering them breaks these rows. The two blanks in "BBC  One" survive here, so tidying
    // after a replacement doesn't reach inside the name.
    QTest::newRow("country prefixes")
        << "name" << find_replace_presets()[0].pattern << true << true << ""
        << QStringList{"CNN HD", "NPO 1 FHD", "TF1 ᴴᴰ", "BBC  One", "Hdtv Test"};
    // Unlike the plain text "hd" above, the preset takes FHD whole, takes the raised letters, and
    // spares Hdtv.
    QTest::newRow("quality marks") << "name" << find_replace_presets()[1].pattern << true << false << ""
                                   << QStringList{"US: CNN", "[NL] NPO 1", "FR - TF1", "UK | BBC  One",
                                                  "Hdtv Test"};
    QTest::newRow("doubled blanks") << "name" << find_replace_presets()[2].pattern << true << true << " "
                                    << QStringList{"US: CNN HD", "[NL] NPO 1 FHD", "FR - TF1 ᴴᴰ",
                                                   "UK | BBC One", "Hdtv Test"};
    // The group of each record is "Group", which has no x, so the plan is empty and the names
    // stay.
    QTest::newRow("another field") << "group"
                                   << "x" << false << false << "y" << given;
}

void CurationTest::find_and_replace() {
    QFETCH(QString, field);
    QFETCH(QString, find);
    QFETCH(bool, pattern);
    QFETCH(bool, case_sensitive);
    QFETCH(QString, replacement);
    QFETCH(QStringList, names);
    ChannelList list;
    for (const char* name : {"US: CNN HD", "[NL] NPO 1 FHD", "FR - TF1 ᴴᴰ", "UK | BBC  One", "Hdtv Test"}) {
        auto record = std::make_shared<Channel>();
        record->set_text("name", name);
        record->set_text("group", "Group");
        list.push_back(record);
    }
    // The members are filled by position: field, text, pattern, case, replacement. The two flags
    // are both bool, so swapping them would still compile.
    const FindReplace replace{to_std(field), find, pattern, case_sensitive, replacement};
    QVERIFY2(replace.error().isEmpty(), qPrintable(replace.error()));
    // plan.rows holds the indexes of rows that change and plan.values the new text at the same
    // position; the rest of the list isn't mentioned.
    const FindReplacePlan plan = plan_find_replace(replace, list);
    QStringList out;
    for (const ChannelPtr& record : list)
        out << to_qstring(record->text("name"));
    // For another field the values are not names, so they must not land in the list of names.
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        if (field == "name")
            out[static_cast<qsizetype>(plan.rows[i])] = to_qstring(plan.values[i]);
    QCOMPARE(out, names);
    // The recorded rule does the same to the same rows.
    Recipe recipe;
    recipe.rules.push_back(find_replace_rule(replace));
    // The rule passes through its written form, so a pattern's backslashes and an empty
    // replacement have to survive writing and parsing for the replay to agree.
    const RecipeRead again = parse_recipe(recipe_text(recipe));
    QVERIFY2(again.ok(), qPrintable(again.error));
    // The plan's values went into out and not into the records, so the replay starts from the same
    // given names.
    const RecipeOutcome replayed = apply_recipe(again.recipe, list, RecipeStage::AfterRead);
    QStringList replayed_names;
    for (const ChannelPtr& record : replayed.rows)
        replayed_names << to_qstring(record->text("name"));
    QCOMPARE(replayed_names, names);
}

void CurationTest::a_bad_pattern_changes_nothing() {
    // The text has nine characters, so offset 9 is its end, where the closing parenthesis is
    // missed.
    const FindReplace replace{"name", "(unclosed", true, false, ""};
    QVERIFY(replace.error().contains("offset 9"));
    // The row's name is the pattern's own text, so falling back to a plain search would find it
    // and fail here.
    QVERIFY(plan_find_replace(replace, records_from_quoted("[{'name': '(unclosed'}]")).rows.empty());
    // The outer parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    QCOMPARE((FindReplace{"name", "", false, false, "x"}).error(), QString("Enter the text to find."));
    // A stop asked before the work ends it with nothing planned.
    std::atomic<bool> stop{true};
    ChannelList many;
    for (int i = 0; i < 30000; ++i) {
        auto record = std::make_shared<Channel>();
        record->set_text("name", "HD " + std::to_string(i));
        many.push_back(record);
    }
    const FindReplacePlan stopped =
        plan_find_replace(FindReplace{"name", "HD", false, true, ""}, many, &stop);
    // Empty rows could also mean that nothing was found; the flag is what tells a stopped plan
    // from that.
    QVERIFY(stopped.stopped);
    QVERIFY(stopped.rows.empty());
    const FindReplacePlan all = plan_find_replace(FindReplace{"name", "HD", false, true, ""}, many);
    QCOMPARE(all.rows.size(), std::size_t(30000));
    // "HD 29999" leaves " 29999" once HD is gone, and the blank in front is trimmed.
    QCOMPARE(all.values[29999], std::string("29999"));
}

void CurationTest::numbers_in_order_and_per_group() {
    const ChannelList list =
        records_from_quoted("[{'name': 'a', 'group': 'X'}, {'name': 'b', 'group': 'Y'},"
                            " {'name': 'c', 'group': 'x', 'm3u_attributes': {'tvg-chno': '2'}}]");
    // One count runs through the whole list from 10, whatever the groups, and replaces the number
    // 2 that c has.
    NumberPlan plan = plan_channel_numbers(list, 10, false);
    QCOMPARE(plan.rows, (std::vector<std::size_t>{0, 1, 2}));
    QCOMPARE(plan.values, (std::vector<std::string>{"10", "11", "12"}));
    // Each group counts from 1 on its own. X and x are one group, so a is its number 1 and c its
    // number 2.
    plan = plan_channel_numbers(list, 1, true);
    QCOMPARE(plan.rows, (std::vector<std::size_t>{0, 1})); // c is number 2 of its group already
    QCOMPARE(plan.values, (std::vector<std::string>{"1", "1"}));
    // There is no "match" member, because the rule numbers the list and doesn't look for a single
    // row.
    QCOMPARE(rule_text(numbering_rule(1, true)),
             std::string(R"({"action":{"number_channels":{"from":1,"per_group":true}}})"));
}

#endif

// Makes a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(CurationTest)
#include "tst_curation.moc"
