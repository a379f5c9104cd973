// Which rows the filter bar, the focus, scheme and duplicate views take, and which files a folder
// import reads.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "channel_filter.h"
#include "grid_view.h"
#include "test_records.h"
#include "workset_views.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using namespace queldrax;
using queldrax::testing::names_of;
using queldrax::testing::records_from;

namespace {

// One workset for every table: groups with blanks, domains with ports and sub-domains,
// extensions in any case, schemes in any case, duplicates that differ in case and blanks.
// Single quotes stand for double quotes.
ChannelList rows() {
    // The tables name rows by position, from CNN at 0 to Dir at 7, so a new row belongs at the
    // end. Adding one may also change the expected members, since each view is run over the whole
    // list.
    std::string json = "["
                       "{'name': 'CNN', 'url': 'http://media.test/live/a.ts', 'group': 'News'},"
                       "{'name': 'cnn', 'url': 'http://cdn.media.test/b.TS', 'group': ' News '},"
                       "{'name': 'CNN ', 'url': 'HTTP://media.test/live/a.ts ', 'group': 'news'},"
                       "{'name': 'Film', 'url': 'https://h:8080/vod/film.mp4?x=1', 'group': 'Movies'},"
                       "{'name': 'Show', 'url': 'xtream://series/1', 'group': 'Series'},"
                       "{'name': 'Radio', 'url': '', 'group': ''},"
                       "{'name': 'Radio 2', 'url': '  ', 'group': 'Music'},"
                       "{'name': 'Dir', 'url': 'http://media.test/dir/', 'group': 'News'}"
                       "]";
    // All single quotes are turned, so a value in this list cannot contain an apostrophe.
    std::replace(json.begin(), json.end(), '\'', '"');
    return records_from(json.c_str());
}

} // namespace

// These tests call the filter and view functions directly on records, without a window. Most are
// table-driven: a _data slot fills the table and the slot of the same name runs once for each row.
class WorksetViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kind travels as an int, since a column of type FocusKind would need that type declared
    // to Qt's meta-type system. The test casts it back.
    void focus_keys_and_rows_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");     // the current row
        QTest::addColumn<QString>("key"); // empty: the row has no key of that kind
        QTest::addColumn<QStringList>("members");
        // Row 1 holds ' News ' and matches once trimmed; row 2 holds 'news' and stays out because
        // of its case.
        QTest::newRow("group, trimmed and case-sensitive")
            << int(FocusKind::Group) << 0 << QStringLiteral("News") << QStringList{"CNN", "cnn", "Dir"};
        // Row 2 writes its scheme in capitals and ends in a blank, and still belongs to
        // media.test. Row 1 is on cdn.media.test, which is a domain of its own.
        QTest::newRow("domain exact, sub-domains apart")
            << int(FocusKind::Domain) << 0 << QStringLiteral("media.test")
            << QStringList{"CNN", "CNN ", "Dir"};
        QTest::newRow("domain keeps the port")
            << int(FocusKind::Domain) << 3 << QStringLiteral("h:8080") << QStringList{"Film"};
        // The word after :// is "series", which sits where a host would, but it is not taken for
        // one.
        QTest::newRow("xtream link has no domain")
            << int(FocusKind::Domain) << 4 << QString() << QStringList{};
        QTest::newRow("name trimmed, case-sensitive")
            << int(FocusKind::Name) << 0 << QStringLiteral("CNN") << QStringList{"CNN", "CNN "};
        // The key comes from row 1, whose link ends in .TS. It is lowered to ts and so also finds
        // the two links ending in .ts, one of them with a trailing blank.
        QTest::newRow("extension lower-cased")
            << int(FocusKind::Extension) << 1 << QStringLiteral("ts") << QStringList{"CNN", "cnn", "CNN "};
        QTest::newRow("extension without the query")
            << int(FocusKind::Extension) << 3 << QStringLiteral("mp4") << QStringList{"Film"};
        // The path ends in a slash, so there is no file name to take an extension from.
        QTest::newRow("a folder link has no extension")
            << int(FocusKind::Extension) << 7 << QString() << QStringList{};
        QTest::newRow("empty group") << int(FocusKind::Group) << 5 << QString() << QStringList{};
    }
    void focus_keys_and_rows() {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QStringList, members);
        const ChannelList records = rows();
        const auto focus = static_cast<FocusKind>(kind);
        QCOMPARE(to_qstring(focus_key(*records[static_cast<std::size_t>(row)], focus)), key);
        // With an empty key focus_rows() is not called, so the empty member lists in those rows
        // are placeholders and say nothing about its result.
        if (!key.isEmpty())
            QCOMPARE(names_of(focus_rows(records, focus, to_std(key))), members);
    }

    void group_and_name() {
        const ChannelList records = rows();
        // Both parts must match with their case. Row 1 is in the group but is named cnn; row 2 has
        // the name once trimmed, but its group is 'news'.
        QCOMPARE(names_of(group_and_name_rows(records, "News", "CNN")), QStringList{"CNN"});
    }

    void schemes_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("http, any letter case and blanks")
            << "http" << QStringList{"CNN", "cnn", "CNN ", "Dir"};
        QTest::newRow("https") << "https" << QStringList{"Film"};
        QTest::newRow("xtream") << "xtream" << QStringList{"Show"};
        QTest::newRow("any other scheme") << "rtmp" << QStringList{};
        // Case is ignored in the link but not in the argument: a caller has to pass the scheme in
        // lower case.
        QTest::newRow("upper-case scheme value") << "HTTP" << QStringList{};
    }
    void schemes() {
        QFETCH(QString, scheme);
        QFETCH(QStringList, members);
        QCOMPARE(names_of(scheme_rows(rows(), to_std(scheme))), members);
    }

    void duplicates() {
        const ChannelList records = rows();
        // Links that differ in case and blanks are duplicates, empty links are not; names likewise.
        QCOMPARE(names_of(duplicate_rows(records)), (QStringList{"CNN", "cnn", "CNN "}));
        const KeySet urls = duplicate_url_keys(records);
        // The link keys leave out blank links, both the empty one in row 5 and the one made of two
        // blanks in row 6. Without that, all rows without a link would count as copies of each
        // other.
        QVERIFY(has_url_key(*records[2], urls));
        QVERIFY(!has_url_key(*records[5], urls));
        QVERIFY(!has_url_key(*records[6], urls));
        // A single row has nothing to repeat, so the result is empty.
        QVERIFY(duplicate_rows(records_from("[{\"name\": \"A\", \"url\": \"u\"}]")).empty());
    }

    // The filter bar's rule, as the grid applies it.
    void filter_data() {
        // The five texts follow the order of the ChannelFilter constructor, and filter() reads
        // them by position.
        QTest::addColumn<QStringList>("filter"); // search, group, type, status, hide adult ("1")
        QTest::addColumn<QStringList>("shown");
        // An empty text puts no limit on its field, and "All" in the next row means the same.
        QTest::newRow("nothing set") << QStringList{"", "", "", "", ""}
                                     << QStringList{"CNN", "Film Night", "XXX Hot", "Sussex Radio", "Dir"};
        QTest::newRow("All everywhere") << QStringList{"", "All", "All", "All", ""}
                                        << QStringList{"CNN", "Film Night", "XXX Hot", "Sussex Radio", "Dir"};
        // No name here contains this text, so both hits come from the links.
        QTest::newRow("search trimmed, any case, link too")
            << QStringList{"  MEDIA.TEST ", "All", "All", "All", ""} << QStringList{"CNN", "Dir"};
        QTest::newRow("group exactly")
            << QStringList{"", "News", "All", "All", ""} << QStringList{"CNN", "Sussex Radio", "Dir"};
        QTest::newRow("type") << QStringList{"", "All", "VOD", "All", ""} << QStringList{"Film Night"};
        // The record holds 'bad url' in lower case, and choosing "Bad URL" still finds it.
        QTest::newRow("status by what it counts as")
            << QStringList{"", "All", "All", "Bad URL", ""} << QStringList{"Sussex Radio"};
        // XXX Hot has no status at all and Dir is stored as 'Checking'; both count as Unverified.
        QTest::newRow("no status is Unverified")
            << QStringList{"", "All", "All", "Unverified", ""} << QStringList{"XXX Hot", "Dir"};
        // Sussex contains "sex" inside a longer word and stays visible, while XXX stands alone and
        // is hidden.
        QTest::newRow("adult words, whole words only")
            << QStringList{"", "All", "All", "All", "1"}
            << QStringList{"CNN", "Film Night", "Sussex Radio", "Dir"};
        // An unknown value hides all rows and is not ignored, which sets it apart from an empty
        // one. The same goes for an unknown type.
        QTest::newRow("a status outside the list")
            << QStringList{"", "All", "All", "Nope", ""} << QStringList{};
        QTest::newRow("a type outside the list")
            << QStringList{"", "All", "Radio", "All", ""} << QStringList{};
        // All conditions must hold together. Sussex Radio and Dir are in News too, but their
        // statuses rule them out, so CNN alone is left.
        QTest::newRow("all at once") << QStringList{"n", "News", "Live", "Working", "1"}
                                     << QStringList{"CNN"};
    }
    void filter() {
        QFETCH(QStringList, filter);
        QFETCH(QStringList, shown);
        // This list is separate from rows(), because the filter also needs statuses and adult
        // words, which the other tables do not use.
        std::string json =
            "["
            "{'name': 'CNN', 'url': 'http://media.test/live/a.ts', 'group': 'News', 'status': 'Working'},"
            "{'name': 'Film Night', 'url': 'http://v.test/movie/f.mp4', 'group': 'Films', 'status': 'dead'},"
            "{'name': 'XXX Hot', 'url': 'http://x.test/1', 'group': 'Night'},"
            "{'name': 'Sussex Radio', 'url': 'http://r.test/1', 'group': 'News', 'status': 'bad url'},"
            "{'name': 'Dir', 'url': 'http://media.test/dir/', 'group': 'News', 'status': 'Checking'}"
            "]";
        std::replace(json.begin(), json.end(), '\'', '"');
        const ChannelFilter rule(to_std(filter[0]), to_std(filter[1]), to_std(filter[2]), to_std(filter[3]),
                                 filter[4] == "1");
        ChannelList kept;
        // The loop keeps the returned list alive until it ends, and the kept pointers share the
        // records after that.
        for (const ChannelPtr& record : records_from(json.c_str()))
            if (rule.accepts(*record))
                kept.push_back(record);
        QCOMPARE(names_of(kept), shown);
    }

    // Whether a new filter can only hide rows the old one showed: then the proxy filters only
    // the rows shown now.
    void filter_narrows_data() {
        // A wrong true would be costly: rows hidden by the old filter would not be looked at again
        // and would stay missing. A false just means that all rows are filtered anew.
        QTest::addColumn<QStringList>("before"); // search, group, type, status, hide adult
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("longer search") << QStringList{"cn", "All", "All", "All", ""}
                                       << QStringList{"cnn", "All", "All", "All", ""} << true;
        // A text that contains "cnn" also contains "n", so the old text may sit anywhere in the
        // new one, not just at its start.
        QTest::newRow("search holding the old one") << QStringList{"n", "News", "All", "All", "1"}
                                                    << QStringList{"cnn", "News", "All", "All", "1"} << true;
        QTest::newRow("same filter") << QStringList{"a", "All", "VOD", "Dead", ""}
                                     << QStringList{"a", "All", "VOD", "Dead", ""} << true;
        // If "" and "All" counted as different groups, types or statuses, this pair would give
        // false.
        QTest::newRow("empty and All are one")
            << QStringList{"", "", "", "", ""} << QStringList{"x", "All", "All", "All", ""} << true;
        // Rows containing "cn" but not "cnn" were hidden before and have to come back, so the rows
        // shown now are not enough.
        QTest::newRow("shorter search") << QStringList{"cnn", "All", "All", "All", ""}
                                        << QStringList{"cn", "All", "All", "All", ""} << false;
        QTest::newRow("other text") << QStringList{"cnn", "All", "All", "All", ""}
                                    << QStringList{"bbc", "All", "All", "All", ""} << false;
        // Changing the group gives false even when the old value was "All"; the same holds for
        // ticking the adult box below.
        QTest::newRow("a group chosen")
            << QStringList{"", "All", "All", "All", ""} << QStringList{"", "News", "All", "All", ""} << false;
        QTest::newRow("adult box ticked")
            << QStringList{"", "All", "All", "All", ""} << QStringList{"", "All", "All", "All", "1"} << false;
    }
    void filter_narrows() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, narrows);
        const auto rule = [](const QStringList& f) {
            return ChannelFilter(to_std(f[0]), to_std(f[1]), to_std(f[2]), to_std(f[3]), f[4] == "1");
        };
        QCOMPARE(rule(after).narrows(rule(before)), narrows);
        // Equality is expected for one data row alone, found by its tag, so renaming that tag
        // breaks this check.
        QCOMPARE(rule(after) == rule(before), QByteArray(QTest::currentDataTag()) == "same filter");
    }

    // The view the window holds: the bar's rule with what a view adds, kept across a new bar
    // and gone with a new view; a view's condition is part of the rule's identity.
    void grid_view_adds_to_the_bar() {
        // Each record serves one check: a plain row, one with an adult word, and one without a
        // link.
        const ChannelList records = records_from("[{\"name\": \"CNN\", \"url\": \"http://media.test/a\"},"
                                                 "{\"name\": \"XXX Hot\", \"url\": \"http://x.test/1\"},"
                                                 "{\"name\": \"No Link\"}]");
        // The rule is taken from the view at each call, so the result reflects the view's state at
        // that moment.
        const auto shown = [&records](const GridView& view) {
            ChannelList kept;
            const ChannelFilter rule = view.rule();
            for (const ChannelPtr& record : records)
                if (rule.accepts(*record))
                    kept.push_back(record);
            return names_of(kept);
        };
        // The inner texts are search, group, type and status; the true after them is the Hide
        // Adult box.
        GridView view(GridView::Bar{{"", "All", "All", "All"}, true});
        QVERIFY(!view.adds_to_bar());
        QCOMPARE(shown(view), (QStringList{"CNN", "No Link"}));
        // The bar still asks to hide adult rows, but the view switches that off and XXX Hot
        // appears.
        view.set_adult_rule(false);
        QCOMPARE(shown(view), (QStringList{"CNN", "XXX Hot", "No Link"}));
        // The condition is held by a shared pointer, and it is this pointer that tells one
        // condition from another further down.
        const auto with_link = std::make_shared<const ViewCondition>(ViewCondition{
            "rows with a link", [](const Channel& record) { return !record.text("url").empty(); }});
        view.set_condition(with_link);
        QVERIFY(view.adds_to_bar());
        QCOMPARE(shown(view), (QStringList{"CNN", "XXX Hot"}));
        // A refresh reads the bar again and keeps the additions.
        const ChannelFilter before = view.rule();
        // The new bar changes just the search. The condition set before stays in force, so the new
        // rule can narrow the old one: "cnn" contains the empty search, and both use the same
        // condition.
        view.set_bar(GridView::Bar{{"cnn", "All", "All", "All"}, true});
        QCOMPARE(shown(view), (QStringList{"CNN"}));
        QVERIFY(view.rule().narrows(before));
        QCOMPARE(view.bar().texts.search, QString("cnn"));
        // The same texts under another condition are another rule; a new view has none.
        GridView other = view;
        // The copy has the same label and the same function but is another object, and that is
        // enough to make the rules differ. A view must therefore pass on the same pointer if its
        // rule is to stay the same.
        other.set_condition(std::make_shared<const ViewCondition>(*with_link));
        QVERIFY(!(other.rule() == view.rule()));
        QVERIFY(!other.rule().narrows(view.rule()));
        // Building a view from the bar alone takes over the texts and the box, not the condition.
        QCOMPARE(shown(GridView(view.bar())), (QStringList{"CNN"}));
        QVERIFY(!GridView(view.bar()).adds_to_bar());
    }

    void import_files() {
        QTemporaryDir dir;
        const auto touch = [&dir](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        // Suffixes match in any case, so b.M3U is taken. The names .json and ..m3u have nothing
        // but dots before the suffix and are left out, while .x.m3u has a real name and is read
        // although it is hidden.
        for (const char* name : {"b.M3U", "A.json", "c.txt", ".json", "z.m3u8", "..m3u", ".x.m3u"})
            touch(name);
        // A folder is not read as a playlist, even when its name ends in a listed suffix.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("d.m3u")));
        // A link to a file counts under its own name, so z.m3u8 is reached twice. The next link
        // points to nothing and is skipped.
        QVERIFY(QFile::link(dir.filePath("z.m3u8"), dir.filePath("linked.m3u")));
        QVERIFY(QFile::link(dir.filePath("missing.m3u"), dir.filePath("broken.m3u")));
        // Opening a named pipe for reading would wait until some process writes to it, so an
        // import that took it could hang.
        QVERIFY(mkfifo(QFile::encodeName(dir.filePath("pipe.m3u")).constData(), 0600) == 0);
        const QStringList suffixes = {".m3u", ".json", ".m3u8"};
        QStringList names;
        for (const QString& path : collect_import_files(dir.path(), suffixes))
            names << QFileInfo(path).fileName();
        // The list comes back sorted by name, so the import order does not depend on how the file
        // system lists the folder.
        QCOMPARE(names, (QStringList{".x.m3u", "A.json", "b.M3U", "linked.m3u", "z.m3u8"}));
        // A path that is a file, or that does not exist, gives an empty list just like a folder
        // without matches, so the caller cannot tell these cases apart from the result.
        QCOMPARE(collect_import_files(dir.filePath("A.json"), suffixes), QStringList());
        QCOMPARE(collect_import_files(dir.filePath("nowhere"), suffixes), QStringList());
    }
};

// This main makes an application object without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(WorksetViewsTest)
#include "tst_workset_views.moc"
