// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "channel_facts.h"
#include "grid/channel_filter_proxy.h"
#include "grid/channel_table_model.h"
#include "model_tester.h"
#include "test_records.h"

#include <unordered_set>

#include <QColor>
#include <QTest>

using namespace queldrax;
using queldrax::testing::records_from;

namespace {

// Checks the grid's table model, its filter and sort proxy and the workset snapshots: records are
// built from JSON, the public calls are made, and the cells, headers, counts or restored records
// are compared with expected values. Where a proxy is used it sits on a model, so a change to the
// model has to reach the proxy's rows by signals. The hardest test compares the proxy with a plain
// filter and stable sort written here, over a generated list full of equal and nearly equal texts.
// The test class has no fields, so its tests share no state and need no order.
QStringList column_texts(const QAbstractItemModel& model, int column) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, column).data().toString();
    return out;
}

} // namespace

// A slot whose name ends in _data fills a table, and Qt Test then runs the slot of the same name
// once for each row of it. The slots must stay private slots, since Qt Test finds the tests
// through them.
class ChannelModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_model();
    void set_channels_copies_and_adds_check_flag();
    void check_flag_as_read_data();
    void check_flag_as_read();
    void cells_data();
    void cells();
    void check_column_editing();
    void filters_data();
    void filters();
    void sorting_keeps_workset_positions_in_row_headers();
    void channel_numbers_sort_as_numbers();
    void model_and_proxy_pass_the_model_tester();
    void results_move_only_rows_that_show_or_hide();
    void snapshot_isolation();
    void snapshots_share_untouched_chunks();
    void order_matches_a_plain_reference_data();
    void order_matches_a_plain_reference();
};

// The bodies are hidden from moc, whose tokenizer misreads raw string literals.
#ifndef Q_MOC_RUN

void ChannelModelTest::empty_model() {
    // A model without records must still describe its columns, because a view asks for headers
    // before anything is loaded.
    ChannelTableModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 10); // the six of the grid, the two of the history, number, resolution
    QVERIFY(model.checked_channels().empty());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("OK"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Status"));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Uptime"));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Last Working"));
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("No."));
    QCOMPARE(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Resolution"));
    // Row headers give workset positions counted from one, so section 6 reads 7, here even without
    // a row to belong to.
    QCOMPARE(model.headerData(6, Qt::Vertical).toInt(), 7);
    // A header answers no tooltip role, so the variant has to be invalid and not an empty text.
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void ChannelModelTest::check_flag_as_read_data() {
    // The value is JSON source and not a plain text, so a row for a JSON string carries its own
    // quotes.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("checked");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("non-zero number") << QByteArray("-2") << true;
    QTest::newRow("zero fraction") << QByteArray("0.0") << false;
    QTest::newRow("text") << QByteArray("\"x\"") << true;
    QTest::newRow("empty text") << QByteArray("\"\"") << false;
    // A list counts by whether it has elements and not by what they are: [0] is checked although
    // its one element is zero, while [] is not.
    QTest::newRow("array") << QByteArray("[0]") << true;
    QTest::newRow("empty array") << QByteArray("[]") << false;
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void ChannelModelTest::check_flag_as_read() {
    QFETCH(QByteArray, value);
    QFETCH(bool, checked);
    // The value is pasted into the record's source before parsing, so the flag reaches the record
    // in its raw type. The joined string is a temporary, but it lives until the end of this
    // statement, by which time the parse is done.
    const ChannelList records =
        records_from(("[{\"name\": \"A\", \"_checked\": " + value.toStdString() + "}]").c_str());
    QCOMPARE(records[0]->checked(), checked);
    ChannelTableModel model(records);
    // The model's own list of checked records must agree with the record's reading of the flag.
    QCOMPARE(model.checked_channels().size(), std::size_t(checked ? 1 : 0));
}

void ChannelModelTest::set_channels_copies_and_adds_check_flag() {
    // Three forms of the flag: a boolean, a number and no key at all.
    ChannelList given =
        records_from(R"([{"name": "A", "_checked": true}, {"name": "B", "_checked": 1}, {"name": "C"}])");
    ChannelTableModel model;
    model.set_channels(given);
    QCOMPARE(model.rowCount(), 3);
    for (std::size_t i = 0; i < given.size(); ++i)
        QVERIFY(model.channels()[i] != given[i]); // the caller still holds them: copies
    // The record that came without the flag gets it as false behind its other keys, so the keys it
    // had keep their order.
    QCOMPARE(QString::fromStdString(model.channels()[2]->json().dump()),
             QStringLiteral(R"({"name":"C","_checked":false})"));
    // The flag was added to the model's copy, and the caller's record is left as it was given.
    QVERIFY(!given[2]->contains("_checked"));
    // A and B count as checked, B through the number 1, and C does not.
    QCOMPARE(model.checked_channels().size(), std::size_t(2));
    // The checked list hands out the model's own records, so an edit made through it reaches the
    // workset.
    QVERIFY(model.checked_channels()[0] == model.channels()[0]);

    // A handle taken before the call never reaches the new workset, even when the list handed
    // over is the workset itself.
    const std::weak_ptr<Channel> handle = model.channels()[0];
    // The handle is weak on purpose: a strong one would keep the old record alive and the next
    // check could not hold. It expires here because the model puts copies in place of its records
    // and lets the old ones go.
    model.set_channels(model.channels());
    QVERIFY(handle.expired());
    // The handle locks to null by now, so this also shows that no entry of the new workset is
    // null.
    for (const ChannelPtr& record : model.channels())
        QVERIFY(record != handle.lock());

    // Fresh records, which nothing else knows, are taken as they are and follow the copies.
    ChannelList fresh = records_from(R"([{"name": "D"}])");
    // The address is noted before the move, because the list is not to be read after it has been
    // handed over.
    const Channel* raw = fresh[0].get();
    // This second holder makes the record a shared one, so the model must copy it for position 0.
    // The fresh record has no other holder and has to turn up at position 1 as the same object.
    const ChannelPtr kept = model.channels()[1];
    model.set_channels({kept}, std::move(fresh));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.channels()[0] != kept);
    QCOMPARE(model.channels()[1].get(), raw);
}

// Each row of the table holds one record and the look expected of its whole grid row. The colours
// are single values because all six cells must share them.
void ChannelModelTest::cells_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("texts"); // columns 1 to 5
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("checked");
    // The texts start at column 1, since the check column shows a mark and no text.
    auto row = [](const char* name, const char* record, const QStringList& texts, const char* fg,
                  const char* bg, bool checked) {
        QTest::newRow(name) << QString::fromUtf8(record) << texts << QString::fromLatin1(fg)
                            << QString::fromLatin1(bg) << checked;
    };
    row("checked dead",
        R"({"name": "A", "url": "http://H:1/x", "group": "G", "status": "Dead", "_checked": true})",
        {QStringLiteral("A"), QStringLiteral("G"), QStringLiteral("Live"), QStringLiteral("h:1"),
         QStringLiteral("Dead")},
        "#f4f7fb", "#2b303b", true);
    // With neither a group nor a link, the name is all there is to tell the type from, and it is
    // enough to make the record VOD.
    row("unchecked dead vod", R"({"name": "VOD A", "status": "Dead", "_checked": false})",
        {QStringLiteral("VOD A"), QString(), QStringLiteral("VOD"), QString(), QStringLiteral("Dead")},
        "#ff6b6b", "#1d2430", false);
    // The cell keeps the stored word HLS.
    row("hls is working", R"({"name": "S", "group": "Series", "status": "HLS"})",
        {QStringLiteral("S"), QStringLiteral("Series"), QStringLiteral("Series"), QString(),
         QStringLiteral("HLS")},
        "#4bd37b", "#241f30", false);
    // A link without a readable host leaves the domain cell empty, and the type falls back to
    // Live.
    row("bad url", R"({"name": "B", "url": "nope", "status": "Bad URL"})",
        {QStringLiteral("B"), QString(), QStringLiteral("Live"), QString(), QStringLiteral("Bad URL")},
        "#ff9f43", "#171b22", false);
    // A missing status is shown as Unverified, and a flag of 0 as an empty check box.
    row("no status key", R"({"name": "N", "_checked": 0})",
        {QStringLiteral("N"), QString(), QStringLiteral("Live"), QString(), QStringLiteral("Unverified")},
        "#f1d17a", "#171b22", false);
}

void ChannelModelTest::cells() {
    QFETCH(QString, record);
    QFETCH(QStringList, texts);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QFETCH(bool, checked);
    ChannelTableModel model(records_from(("[" + record.toStdString() + "]").c_str()));
    // The expected texts lack the check column, so the index is one lower than the column: column
    // 3, the type, is compared with entry 2.
    for (int column = 0; column < 6; ++column) {
        const QModelIndex index = model.index(0, column);
        QCOMPARE(index.data().toString(), column == 0 ? QString() : texts.at(column - 1));
        // The colours are asked of each column in turn, because a row painted in part would pass a
        // test of one cell.
        QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>().name(), foreground);
        QCOMPARE(index.data(Qt::BackgroundRole).value<QColor>().name(), background);
        // An invalid variant outside the first column keeps a view from drawing a check box there.
        QCOMPARE(index.data(Qt::CheckStateRole).isValid(), column == 0);
    }
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(),
             checked ? int(Qt::Checked) : int(Qt::Unchecked));
    // In the type column the user role carries the address of the model's own record, not of a
    // copy, and it is compared as a plain pointer.
    QCOMPARE(model.index(0, 3).data(Qt::UserRole).value<const void*>(),
             static_cast<const void*>(model.channels()[0].get()));
}

// Ticking is the one edit the grid takes. The flags tell a view so, and setData has to hold to it
// by itself as well.
void ChannelModelTest::check_column_editing() {
    ChannelTableModel model(records_from(R"([{"name": "A", "status": "Dead"}])"));
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsEnabled);

    // Three refusals, each with one thing wrong: the column, the role, and an index that points
    // nowhere. The return value is false in all three.
    QVERIFY(!model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole));
    QVERIFY(!model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));

    // Collects the roles of each dataChanged signal. It is connected after the refused calls, so
    // what it holds comes from the two accepted ones below.
    QList<QList<int>> roles;
    connect(
        &model, &QAbstractItemModel::dataChanged, this,
        [&roles](const QModelIndex&, const QModelIndex&, const QList<int>& changed) { roles << changed; });
    QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.channels()[0]->checked());
    // The tick was set in column 0 and the colour is read in column 2, which shows that the mark
    // reaches the whole row. Taking it off brings back the colour of Dead.
    QCOMPARE(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>().name(), QStringLiteral("#f4f7fb"));
    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>().name(), QStringLiteral("#ff6b6b"));
    // The whole row: the mark also sets its colours.
    const QList<int> marks{Qt::CheckStateRole, Qt::ForegroundRole, Qt::BackgroundRole};
    // The comparison is exact: one signal for the tick and one for its removal, each naming the
    // same three roles. A missing colour role would leave the other cells painted as before.
    QCOMPARE(roles, (QList<QList<int>>{marks, marks}));
}

void ChannelModelTest::filters_data() {
    QTest::addColumn<QStringList>("filter"); // search, group, type, status, hide adult ("1")
    QTest::addColumn<QStringList>("names");
    const QString all = QStringLiteral("All");
    auto row = [&all](const char* name, const QString& search, const QString& group, const QString& type,
                      const QString& status, bool adult, const QStringList& names) {
        // The five filter values travel as one list of texts, so the adult switch becomes "1" for
        // on and an empty text for off.
        QTest::newRow(name) << QStringList{search, group, type, status,
                                           adult ? QStringLiteral("1") : QString()}
                            << names;
    };
    // These are the names of the records in filters(), in the same order. The two lists must be
    // changed together.
    const QStringList everyone = {QStringLiteral("City News"),  QStringLiteral("Essex Radio"),
                                  QStringLiteral("Toons"),      QStringLiteral("Late Show"),
                                  QStringLiteral("Movie Club"), QStringLiteral("Film A"),
                                  QStringLiteral("Новости")};
    row("nothing", {}, all, all, all, false, everyone);
    row("empty values mean all", {}, {}, {}, {}, false, everyone);
    // The search is trimmed and lower-cased and runs over the name and group as one text. "City
    // News" followed by "Sports" holds "news sports" across the seam, which neither field has
    // alone.
    row("search joins name and group", QStringLiteral("  NEWS sports "), all, all, all, false,
        {QStringLiteral("City News")});
    row("search finds the content type", QStringLiteral("series"), all, all, all, false,
        {QStringLiteral("Late Show")});
    // Only a stored status is searched: a record without one is not found by "unverified".
    row("search finds the stored status", QStringLiteral("unverified"), all, all, all, false,
        {QStringLiteral("Toons")});
    // The port belongs to the searched domain, so a search may include it.
    row("search finds the domain", QStringLiteral("cdn.example:8080"), all, all, all, false,
        {QStringLiteral("Film A")});
    // Capitals are folded outside ASCII too, or this search in capitals would miss the name.
    row("search in another script", QStringLiteral("НОВОСТИ"), all, all, all, false,
        {QStringLiteral("Новости")});
    // The group is stored as "News " with a space at its end. The plain word finds nothing, and
    // the next row finds the record by giving the space.
    row("group is exact", {}, QStringLiteral("News"), all, all, false, {});
    row("group with its spaces", {}, QStringLiteral("News "), all, all, false,
        {QStringLiteral("Movie Club")});
    row("type", {}, all, QStringLiteral("VOD"), all, false,
        {QStringLiteral("Movie Club"), QStringLiteral("Film A")});
    // The filter goes by the status bucket and not by the stored word: City News has "HLS", the
    // other record a lower-case "working", and both count as Working.
    row("status bucket", {}, all, all, QStringLiteral("Working"), false,
        {QStringLiteral("City News"), QStringLiteral("Новости")});
    // An unknown type must not be taken for All, or a mistyped filter would show the whole list.
    row("unknown type matches nothing", {}, all, QStringLiteral("Radio"), all, false, {});
    // Whole words only: "Essex" is no adult channel.
    row("adult patterns in name, group and link", {}, all, all, all, true,
        {QStringLiteral("City News"), QStringLiteral("Essex Radio"), QStringLiteral("Movie Club"),
         QStringLiteral("Новости")});
    // The filters all have to pass. Film A meets the search, the type and the status, and the
    // adult switch alone removes it because of its group, as the next row shows. It has no stored
    // status, yet it passes as Unverified, unlike in a search for that word.
    row("combined", QStringLiteral("film"), all, QStringLiteral("VOD"), QStringLiteral("Unverified"), true,
        {});
    row("combined without adult", QStringLiteral("film"), all, QStringLiteral("VOD"),
        QStringLiteral("Unverified"), false, {QStringLiteral("Film A")});
}

void ChannelModelTest::filters() {
    QFETCH(QStringList, filter);
    QFETCH(QStringList, names);
    // Three records carry one adult sign each in a different field: Toons in its group, Late Show
    // in its link, Film A in its group again. Essex Radio has the letters inside a longer word.
    ChannelTableModel model(records_from(R"([
        {"name": "City News", "group": "Sports", "url": "http://a.example/1", "status": "HLS"},
        {"name": "Essex Radio", "group": "Talk", "url": "http://b.example/2"},
        {"name": "Toons", "group": "Adult Cartoons", "url": "http://c.example/3", "status": "Unverified"},
        {"name": "Late Show", "group": "TV Series", "url": "http://d.example/sex/4", "status": "Dead"},
        {"name": "Movie Club", "group": "News ", "url": "http://e.example/movie/5"},
        {"name": "Film A", "group": "Adult VOD", "url": "http://cdn.example:8080/movie/6"},
        {"name": "Новости", "group": "Россия", "url": "http://f.example/7", "status": "working"}
    ])"));
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.set_filters(filter[0], filter[1], filter[2], filter[3], !filter[4].isEmpty());
    // No sort is set, so the proxy keeps the workset order and the expected names can be written
    // in that order.
    QCOMPARE(column_texts(proxy, 1), names);
}

void ChannelModelTest::sorting_keeps_workset_positions_in_row_headers() {
    // Names repeat or differ in case alone here, while the hosts are all different, so the domain
    // column can tell equal names apart.
    ChannelTableModel model(records_from(R"([
        {"name": "beta", "url": "http://z.example/1"}, {"name": "Alpha", "url": "http://a.example/1"},
        {"name": "alpha", "url": "http://m.example/1"}, {"name": "😀", "url": "http://b.example/1"},
        {"name": "\ue000", "url": "http://c.example/1"}, {"name": "beta", "url": "http://y.example/1"}
    ])"));
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    // Sorting by the check column must leave the rows in workset order.
    proxy.sort(0);
    QCOMPARE(column_texts(proxy, 4), (QStringList{QStringLiteral("z.example"), QStringLiteral("a.example"),
                                                  QStringLiteral("m.example"), QStringLiteral("b.example"),
                                                  QStringLiteral("c.example"), QStringLiteral("y.example")}));
    // A plain QString comparison goes by UTF-16 units, where the emoji starts with D83D and would
    // come before U+E000. The expected order has it last, so the sort has to go by whole code
    // points.
    proxy.sort(1);
    // Code-point order: capitals first, U+E000 before U+1F600, equal names keep their order.
    QCOMPARE(column_texts(proxy, 1),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta"),
                          QStringLiteral("beta"), QStringLiteral("\ue000"), QStringLiteral("😀")}));
    QStringList headers;
    for (int row = 0; row < proxy.rowCount(); ++row)
        headers << proxy.headerData(row, Qt::Vertical).toString();
    // The numbers follow the records to their new rows: Alpha was second and alpha third, the two
    // betas first and sixth, U+E000 fifth and the emoji fourth. The rising 1 and 6 also prove that
    // equal names kept their order.
    QCOMPARE(headers, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1"),
                                   QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4")}));
    proxy.sort(4, Qt::DescendingOrder);
    QCOMPARE(column_texts(proxy, 4).first(), QStringLiteral("z.example"));
}

void ChannelModelTest::channel_numbers_sort_as_numbers() {
    ChannelTableModel model(records_from(R"([
        {"name": "ten", "m3u_attributes": {"tvg-chno": "10"}}, {"name": "none"},
        {"name": "two", "m3u_attributes": {"tvg-chno": "2"}}, {"name": "one", "m3u_attributes": {"tvg-chno": " 1 "}},
        {"name": "word", "m3u_attributes": {"tvg-chno": "x"}}
    ])"));
    // The numbers come from text attributes. " 1 " has spaces and still counts as one, while "x"
    // is no number and is placed like a missing one.
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(ChannelTableModel::NumberColumn);
    // Not by text ("10" before "2"); rows without a number after every number, in workset order.
    QCOMPARE(column_texts(proxy, 1),
             (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("ten"),
                          QStringLiteral("none"), QStringLiteral("word")}));
    // Sorting reads the number, but the cell shows the text as stored, spaces included.
    QCOMPARE(column_texts(proxy, ChannelTableModel::NumberColumn).first(), QStringLiteral(" 1 "));
    // Descending order puts the two rows without a number first, so the comparison skips two rows
    // and reads the three numbered ones.
    proxy.sort(ChannelTableModel::NumberColumn, Qt::DescendingOrder);
    QCOMPARE(column_texts(proxy, 1).mid(2),
             (QStringList{QStringLiteral("ten"), QStringLiteral("two"), QStringLiteral("one")}));

    // The picture, by pixels: the decoded one over a declared one; none last.
    ChannelTableModel pictures(records_from(R"([
        {"name": "4k", "stream_info": {"video": {"width": 3840, "height": 2160}}},
        {"name": "none"},
        {"name": "declared", "stream_info": {"max_resolution": "1920x1080"}},
        {"name": "decoded", "stream_info": {"max_resolution": "1920x1080", "video": {"width": 1280, "height": 720}}}
    ])"));
    // Descending by width times height: 8294400 for the 4k row, 2073600 for the declared one and
    // 921600 for the decoded one. Had its declared size been used, the last of these would tie
    // with the second.
    ChannelFilterProxy by_picture;
    by_picture.setSourceModel(&pictures);
    by_picture.sort(ChannelTableModel::ResolutionColumn, Qt::DescendingOrder);
    QCOMPARE(column_texts(by_picture, 1), (QStringList{QStringLiteral("4k"), QStringLiteral("declared"),
                                                       QStringLiteral("decoded"), QStringLiteral("none")}));
    // The cells must show the size that the sort used, so the decoded row reads 1280x720 and not
    // its declared size.
    QCOMPARE(column_texts(by_picture, ChannelTableModel::ResolutionColumn),
             (QStringList{QStringLiteral("3840x2160"), QStringLiteral("1920x1080"),
                          QStringLiteral("1280x720"), QString()}));
}

// Statuses set by results anywhere in the workset: the filtered, sorted view equals one filtered
// and sorted afresh, rows entering and leaving alike, and the counts follow.
void ChannelModelTest::results_move_only_rows_that_show_or_hide() {
    ChannelTableModel model(records_from(R"([
        {"name": "E", "url": "http://h/e", "status": "Working"}, {"name": "B", "url": "http://h/b"},
        {"name": "D", "url": "http://h/d", "status": "Working"}, {"name": "A", "url": "http://h/a"},
        {"name": "C", "url": "http://h/c", "status": "Working"}, {"name": "F", "url": "http://h/f"}
    ])"));
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    // Attached before the sort and the filter, so the rows that enter and leave later are watched
    // as they do.
    const auto proxy_tester = queldrax::testing::attach_model_tester(&proxy);
    proxy.sort(ChannelTableModel::NameColumn);
    proxy.set_filters(QString(), QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("Working"));
    // E, D and C are the Working records, shown by name. B, A and F have no status and stay
    // hidden.
    QCOMPARE(column_texts(proxy, 1), (QStringList{"C", "D", "E"}));
    QCOMPARE(model.tally().working, 3);
    // The caller chooses the result type, and apply_results is given a function that writes one
    // result into its record. The weak handle says which record is meant, and the row is a mere
    // hint: B stands in row 1, is passed with row 5 below and must still get its status.
    struct Result {
        std::weak_ptr<Channel> record;
        int row = -1;
        Status status = Status::Working;
    };
    const auto apply = [&model](std::vector<Result> results) {
        // The change kind must cover what the function writes, because the model and proxy learn
        // from it what may have moved.
        model.apply_results(results, WorksetChange::Statuses, [](const Result& result, Channel& record) {
            record.set_text("status", std::string(status_text(result.status)));
        });
    };
    // Two rows enter (one with a stale row hint), one leaves.
    apply({{model.channels()[3], 3, Status::Working},
           {model.channels()[1], 5, Status::Working},
           {model.channels()[2], 2, Status::Dead}});
    // A and B came in at their sorted places, D went out, and C and E stayed.
    QCOMPARE(column_texts(proxy, 1), (QStringList{"A", "B", "C", "E"}));
    // Rows only leave.
    apply({{model.channels()[0], 0, Status::Dead}, {model.channels()[4], 4, Status::Dead}});
    QCOMPARE(column_texts(proxy, 1), (QStringList{"A", "B"}));
    QCOMPARE(model.tally().working, 2);
    // D, E and C are Dead by now and F still has no status, so the count is 3.
    QCOMPARE(model.tally().dead, 3);
    // A record the workset no longer holds gets nothing.
    const ChannelPtr gone = Channel::create(Json::object());
    // The hint points at row 0, where E stands. Had the row been trusted without the record, E
    // would turn Working, so the next line reads its status.
    apply({{gone, 0, Status::Working}});
    QCOMPARE(QString::fromStdString(model.channels()[0]->text("status")), "Dead");
    proxy.set_filters(QString(), QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("All"));
    // With the filter off, the full list has to be in name order, including rows that were hidden
    // while their status changed.
    QCOMPARE(column_texts(proxy, 1), (QStringList{"A", "B", "C", "D", "E", "F"}));
}

void ChannelModelTest::model_and_proxy_pass_the_model_tester() {
    ChannelTableModel model;
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    const auto model_tester = queldrax::testing::attach_model_tester(&model);
    const auto proxy_tester = queldrax::testing::attach_model_tester(&proxy);
    // The records come after both testers are attached, so the reset itself is watched in the
    // model and through the proxy.
    model.set_channels(
        records_from(R"([{"name": "B", "group": "G"}, {"name": "A", "group": "H", "status": "Dead"}])"));
    proxy.sort(1);
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // The search leaves record A alone.
    proxy.set_filters(QStringLiteral("a"), QStringLiteral("All"), QStringLiteral("All"),
                      QStringLiteral("All"));
    QCOMPARE(proxy.rowCount(), 1);
    // The new name "Ba" contains the searched letter, so a text change has to bring a hidden row
    // in without the filter being set again.
    model.change_records(model.channels(), WorksetChange::Texts, [](Channel& record) {
        if (record.text("name") == "B")
            record.set_text("name", "Ba");
    });
    QCOMPARE(proxy.rowCount(), 2);
    // Emptying the workset under an active sort and filter must leave no row in the proxy.
    model.set_channels({});
    QCOMPARE(proxy.rowCount(), 0);
}

namespace {

// A list with repeated, differently cased and non-ASCII texts, in every group, type and status.
ChannelList generated_records() {
    // Texts that agree in their first eight bytes and differ after them, or only in length.
    const std::vector<std::string> names = {"News",
                                            "news",
                                            "Sport",
                                            "Alpha",
                                            "alpha",
                                            "Ünïcode",
                                            "\ue000x",
                                            "😀 tv",
                                            "Film",
                                            "film 2",
                                            "",
                                            "Zed",
                                            "Channel 10",
                                            "Channel",
                                            "Channel 9",
                                            "Chan",
                                            std::string("Chan\0", 5),
                                            "Channel 1"};
    // "Sports HD" and "Sports H" agree in eight bytes and differ in length after that, so a
    // comparison of the first eight alone would take them for equal.
    const std::vector<std::string> groups = {"Adult",  "Kids", "News",      "Movies",
                                             "Series", "",     "Sports HD", "Sports H"};
    // Empty, "Unverified" and the lower-case "working" are here to keep the shown text, which is
    // sorted, apart from the bucket, which is filtered.
    const std::vector<std::string> statuses = {"Working", "Dead", "Bad URL", "", "Unverified", "working"};
    const std::vector<std::string> links = {"http://a.example/live/1",
                                            "https://b.example/movie/2.mp4",
                                            "http://c.example/series/3",
                                            "rtsp://d.example/4",
                                            "not a link",
                                            "http://b.example/5.m3u8"};
    ChannelList records;
    // The four factors share no divisor with the lengths of their lists, so each list is used in
    // full. With 18 names over 240 records, a name comes at least 13 times, which gives the stable
    // sort many ties. Record 1, for example, takes name 7, group 5, link 5 and status 1: the emoji
    // name, an empty group, the m3u8 link and Dead.
    for (std::size_t i = 0; i < 240; ++i) {
        Json object = Json::object();
        object["name"] = names[(i * 7) % names.size()];
        object["group"] = groups[(i * 5) % groups.size()];
        object["url"] = links[(i * 11) % links.size()];
        object["status"] = statuses[(i * 13) % statuses.size()];
        records.push_back(Channel::create(std::move(object)));
    }
    return records;
}

// The grid's rows (as workset rows) by a plain reading of the rules: the filter over each row,
// then a stable sort of the display texts by code point (UTF-8 bytes), equal texts in workset
// order; the check column keeps the workset order.
std::vector<int> reference_rows(const ChannelTableModel& model, int column, Qt::SortOrder order,
                                const QStringList& filter) {
    // An empty search is found at position 0 of any text, so it needs no case of its own.
    const std::string search = lower_text(trim_text(filter[0].toStdString()));
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const ChannelFacts& facts = channel_facts(*model.channels()[static_cast<std::size_t>(row)]);
        // Each row is judged by itself, with nothing carried over from an earlier filter. This is
        // what makes it a fair measure for a proxy whose filters change step by step.
        if ((filter[1] == QStringLiteral("All") || facts.group() == filter[1].toStdString()) &&
            (filter[2] == QStringLiteral("All") ||
             content_type_text(facts.type) == filter[2].toStdString()) &&
            (filter[3] == QStringLiteral("All") || status_text(facts.bucket) == filter[3].toStdString()) &&
            (filter[4] != QStringLiteral("1") || !facts.looks_adult) &&
            facts.search_text().find(search) != std::string::npos)
            rows.push_back(row);
    }
    if (column > 0) {
        // std::string compares bytes as unsigned values, and UTF-8 bytes sort like the code points
        // they encode, so no special comparison is needed. Its length is stored, so a zero byte
        // inside a name takes part too.
        const auto text = [&model, column](int row) {
            return model.index(row, column).data().toString().toStdString();
        };
        // Descending is a second stable sort with the comparison turned round. Reversing the
        // ascending list would also reverse equal texts, which have to stay in workset order both
        // ways.
        if (order == Qt::AscendingOrder)
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return text(a) < text(b); });
        else
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return text(a) > text(b); });
    }
    return rows;
}

// Gives workset rows in place of texts, because many generated names are equal and a list of texts
// would hide a wrong order among them.
std::vector<int> proxy_rows(const ChannelFilterProxy& proxy) {
    std::vector<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows.push_back(proxy.mapToSource(proxy.index(row, 0)).row());
    return rows;
}

} // namespace

void ChannelModelTest::snapshot_isolation() {
    // Three kinds of flag: a text, none and a boolean. A snapshot has to give back each as it was,
    // down to a key that is missing.
    ChannelList live = records_from(R"([
        {"name": "A", "_checked": "yes", "url": "http://a/1", "status": "Dead"},
        {"name": "B", "url": "http://b/2"},
        {"name": "C", "_checked": false, "group": "G"}
    ])");
    const auto dump = [](const ChannelList& records) {
        std::string text;
        for (const ChannelPtr& record : records)
            text += record->json().dump() + "\n";
        return text;
    };
    // The compact JSON keeps key order and value types, so comparing it finds more than a
    // comparison of single fields would.
    const std::string then = dump(live);
    const WorksetSnapshot snapshot(live);
    QCOMPARE(snapshot.size(), std::size_t(3));

    // Later edits of every kind never reach the snapshot.
    live[0]->set_text("name", "A2");
    // The text "yes" becomes false in its old place between the name and the link.
    live[0]->set_checked(false);
    live[1]->set_checked(true); // a new key on a shared record
    live[1]->set_text("extra", "x");
    live[2]->set_checked(true);
    live[2]->remove("group");
    // Confirms first that the edits took effect in the live records, since an unchanged snapshot
    // would otherwise prove nothing. The flag new to B stands behind its link, and C has lost its
    // group.
    QCOMPARE(dump(live), std::string(R"({"name":"A2","_checked":false,"url":"http://a/1","status":"Dead"})"
                                     "\n"
                                     R"({"name":"B","url":"http://b/2","_checked":true,"extra":"x"})"
                                     "\n"
                                     R"({"name":"C","_checked":true})"
                                     "\n"));
    const ChannelList restored = snapshot.restore();
    // The old text has to match in full, so the flag of A comes back as "yes" and not as true, and
    // B comes back without one.
    QCOMPARE(dump(restored), then);
    QVERIFY(restored[0]->checked()); // "yes" counts as checked, as it did
    QVERIFY(!restored[1]->checked());

    // Restoring gives copies: editing them leaves the snapshot as it was, for a second restore.
    restored[0]->set_text("name", "changed");
    restored[2]->set_checked(true);
    live[0]->set_checked(true);
    // The live record was edited once more as well, so this second restore depends on neither the
    // live list nor the first restored one.
    QCOMPARE(dump(snapshot.restore()), then);
    QVERIFY(snapshot.restore()[0] != restored[0]);

    // Taken again over the same storage: the edits since are in, and later ones are not; a
    // shorter and then a longer workset leave nothing of the earlier rows behind.
    WorksetSnapshot again(live);
    // The serial names one taking of the snapshot. A retake needs a new one, or changes noted
    // against the earlier content would be held against the later.
    const std::uint64_t first_serial = again.serial();
    live[1]->set_text("name", "B2");
    // Taken after B2 and before B3, so it tells whether the retake stopped at the right moment.
    const std::string now = dump(live);
    again.retake(live);
    QVERIFY(again.serial() != first_serial);
    live[1]->set_text("name", "B3");
    live[1]->set_checked(false);
    live[2]->set(std::string("_checked"), Json("odd"));
    // The snapshot still has B2, and C has the flag true from before, not the text set one line
    // above.
    QCOMPARE(dump(again.restore()), now);
    // Goes from three records to one. A row left over from the longer workset would show up as
    // extra lines, and the flag must keep its text form.
    again.retake({live[2]});
    QCOMPARE(dump(again.restore()), std::string(R"({"name":"C","_checked":"odd"})"
                                                "\n"));
    live[2]->set_checked(true);
    // Growing again from one record to three has to fill all the rows afresh, including C, whose
    // flag has changed since.
    again.retake(live);
    QCOMPARE(dump(again.restore()), dump(live));
}

// A snapshot taken after another borrows the chunks of rows nothing changed, skipping those the
// model says no operation touched, and still sees every change made through the model.
void ChannelModelTest::snapshots_share_untouched_chunks() {
    // Two full chunks and ten rows more make three chunks, so there is a middle one to leave alone
    // and a short one at the end.
    const std::size_t rows = 2 * WorksetSnapshot::CHUNK_ROWS + 10;
    ChannelList records;
    for (std::size_t i = 0; i < rows; ++i) {
        Json object = Json::object();
        object["name"] = "R" + std::to_string(i);
        object["url"] = "http://h/" + std::to_string(i);
        records.push_back(Channel::create(std::move(object)));
    }
    ChannelTableModel model;
    model.set_channels(records);
    const auto dump = [](const ChannelList& list) {
        std::string text;
        for (const ChannelPtr& record : list)
            text += record->json().dump() + "\n";
        return text;
    };
    const WorksetSnapshot first(model.channels());
    // Null says that nothing is known about this serial, which differs from a list saying that
    // nothing was touched. The model starts to keep track with the mark on the next line, so the
    // mark has to come before the first edit.
    QVERIFY(!model.touched_since(first.serial()));
    model.mark_snapshot(first.serial());
    const std::string before = dump(model.channels());
    // A status in the last chunk, a mark in the first.
    model.set_status(model.record_at(static_cast<int>(rows - 1)), Status::Dead);
    model.set_checked(model.record_at(3), true);
    const std::vector<std::uint8_t>* touched = model.touched_since(first.serial());
    QVERIFY(touched);
    // One entry for each chunk: row 3 lies in the first, the last row in the third, and the middle
    // one is 0.
    QCOMPARE(*touched, (std::vector<std::uint8_t>{1, 0, 1}));
    // Takes the earlier snapshot and the touched list together. Chunks marked 0 may be borrowed
    // without a look at their rows, so a change that the model had missed would be lost here.
    const WorksetSnapshot second(model.channels(), &first, touched);
    // The middle chunk is shared: the second level costs the first and last chunks.
    std::unordered_set<const void*> seen;
    // The set collects the storage already counted, so the order of these two calls matters: the
    // first snapshot is charged in full and the second for what it does not share.
    const std::size_t first_bytes = first.bytes_not_in(seen);
    const std::size_t second_bytes = second.bytes_not_in(seen);
    // The second should cost about half of the first, one full chunk of two plus the ten rows. The
    // upper bound of three quarters fails when the middle chunk is copied, the lower bound of one
    // third when the first chunk is wrongly shared.
    QVERIFY(second_bytes < first_bytes * 3 / 4);
    QVERIFY(second_bytes > first_bytes / 3);
    QCOMPARE(dump(second.restore()), dump(model.channels()));
    // Sharing must not let the new status and mark into the older snapshot.
    QCOMPARE(dump(first.restore()), before);
    // A new workset: nothing of the marked snapshot is known to stand.
    model.set_channels(model.channels());
    // The records look the same but are new copies, so a later snapshot must not borrow chunks on
    // the strength of the old mark.
    QVERIFY(!model.touched_since(first.serial()));
}

void ChannelModelTest::order_matches_a_plain_reference_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("filter"); // search, group, type, status, hide adult ("1")
    const QString all = QStringLiteral("All");
    const QList<QPair<QString, QStringList>> filters = {
        {QStringLiteral("none"), {QString(), all, all, all, QString()}},
        {QStringLiteral("search"), {QStringLiteral("a"), all, all, all, QString()}},
        {QStringLiteral("group and search"),
         {QStringLiteral("example"), QStringLiteral("News"), all, all, QString()}},
        {QStringLiteral("status"), {QString(), all, all, QStringLiteral("Dead"), QString()}},
        {QStringLiteral("type, no adult"), {QString(), all, QStringLiteral("VOD"), all, QStringLiteral("1")}},
    };
    // Six columns, two orders and five filters give 60 cases, each with a label of its own so that
    // a failure names its combination.
    for (int column = 0; column <= ChannelTableModel::StatusColumn; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
            for (const auto& [label, filter] : filters)
                QTest::addRow("column %d %s, %s", column, order == Qt::AscendingOrder ? "up" : "down",
                              qPrintable(label))
                    << column << static_cast<int>(order) << filter;
}

void ChannelModelTest::order_matches_a_plain_reference() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, filter);
    const auto sort_order = static_cast<Qt::SortOrder>(order);
    ChannelTableModel model(generated_records());
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    const auto tester = queldrax::testing::attach_model_tester(&proxy);
    // The sort is set before the filters, so each filter change has to keep an order that already
    // stands.
    proxy.sort(column, sort_order);
    // Filters narrowed one character at a time, as typing does, then set whole.
    const QString search = filter[0];
    // The loop begins with an empty search and ends with the whole one: "example" takes eight
    // calls, from nothing through "e" and "ex" to the full word. Rows dropped at one step must be
    // right for the next, and an empty search still gets its one call.
    for (qsizetype length = 0; length <= search.size(); ++length)
        proxy.set_filters(search.left(length), filter[1], filter[2], filter[3],
                          filter[4] == QStringLiteral("1"));
    QCOMPARE(proxy_rows(proxy), reference_rows(model, column, sort_order, filter));

    // Check marks never move a row.
    const std::vector<int> before = proxy_rows(proxy);
    // Ticks rows 0, 3, 6 and so on, 80 of the 240. This holds for the check column as well, which
    // is sorted in some cases but never by its marks.
    for (int row = 0; row < model.rowCount(); row += 3)
        QVERIFY(model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(proxy_rows(proxy), before);
    // Turns all marks over at once, so 160 are ticked afterwards.
    model.invert_checks();
    QCOMPARE(proxy_rows(proxy), before);

    // The statistics follow every kind of change without counting again.
    const auto tally_is_fresh = [&model] {
        // Counts from the records themselves and compares with the tally the model keeps up to
        // date, so a change that the model fails to count shows as a difference.
        int checked = 0;
        int dead = 0;
        int working = 0;
        for (const ChannelPtr& record : model.channels()) {
            checked += record->checked() ? 1 : 0;
            dead += channel_facts(*record).bucket == Status::Dead ? 1 : 0;
            working += channel_facts(*record).bucket == Status::Working ? 1 : 0;
        }
        const ChannelTableModel::Tally& tally = model.tally();
        return tally.checked == checked && tally.dead == dead && tally.working == working;
    };
    QVERIFY(tally_is_fresh());
    // One row's data changes, announced for that row: the rows are those of a full refresh.
    for (int row : {5, 17, 200}) {
        // Both kinds are named because a text and a status change together. The new name moves the
        // row in a name sort, and Dead can bring it into the status filter or change its place in
        // a status sort.
        model.change_record(model.record_at(row), WorksetChange::Texts | WorksetChange::Statuses,
                            [row](Channel& record) {
                                record.set_text("name", "Aardvark " + std::to_string(row));
                                record.set_text("status", "Dead");
                            });
        QCOMPARE(proxy_rows(proxy), reference_rows(model, column, sort_order, filter));
        QVERIFY(tally_is_fresh());
    }
    // Row 3 was ticked above and cleared by the inversion, so this sets the state it already has.
    // The call must still succeed, and the count of checked records must not drop a second time.
    QVERIFY(model.setData(model.index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    model.set_status(model.record_at(4), Status::Working);
    QVERIFY(tally_is_fresh());
    // Row 9 had an empty group, so it can now enter the filter on News, and its name goes far down
    // in an ascending name sort.
    model.change_record(model.record_at(9), WorksetChange::Texts, [](Channel& record) {
        record.set_text("name", "zzz");
        record.set_text("group", "News");
    });
    QCOMPARE(proxy_rows(proxy), reference_rows(model, column, sort_order, filter));
    // Many rows changed at once.
    ChannelList every_other;
    // A list of its own holds the records while they change, in place of the model's list.
    for (std::size_t row = 0; row < model.channels().size(); row += 2)
        every_other.push_back(model.channels()[row]);
    // The generated News rows are 2, 10, 18 and so on, all even, so they all leave that group here
    // and row 9 is the one that remains in it. The group filter thus loses nearly all its rows in
    // a single call, and a sort by group has to move half the workset.
    model.change_records(every_other, WorksetChange::Texts,
                         [](Channel& record) { record.set_text("group", "Kids"); });
    QCOMPARE(proxy_rows(proxy), reference_rows(model, column, sort_order, filter));
}

#endif

// Provides main with the application object the tests need. The class is declared in this source
// file, so the code moc generates for it has to be included after it.
QTEST_MAIN(ChannelModelTest)
#include "tst_channel_model.moc"
