// The player's rules without a window: time texts, speeds, queue steps and snapshot names.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "player_rules.h"

#include <QTest>

using namespace queldrax;

// Qt Test runs a slot once for each row of the slot that has the same name plus _data. QFETCH and
// QTEST find a column by its name, and the type they use must be the type the column was added
// with.
class PlayerRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void time_texts_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        // Milliseconds are cut off, not rounded: 59999 / 1000 gives 59 whole seconds, so a minute
        // does not show a millisecond early.
        QTest::newRow("just under a minute") << qint64(59999) << "00:59";
        QTest::newRow("a minute and a second") << qint64(61000) << "01:01";
        QTest::newRow("just under an hour") << qint64(3599999) << "59:59";
        QTest::newRow("an hour") << qint64(3600000) << "01:00:00";
        // The hour field grows past two digits: 360000000 / 3600000 = 100.
        QTest::newRow("a hundred hours") << qint64(360000000) << "100:00:00";
        QTest::newRow("negative") << qint64(-5000) << "00:00";
    }
    void time_texts() {
        QFETCH(qint64, milliseconds);
        QTEST(format_player_time(milliseconds), "text");
    }

    void speeds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rate");
        QTest::newRow("item") << "1.50x" << 1.5;
        QTest::newRow("blanks and x") << " 0.75 x" << 0.75;
        // Readable speeds are held between 0.25 and 3.0, so 0.10 is raised and 9 is lowered. Text
        // without a number, as in the last two rows, gives normal speed instead of a bound.
        QTest::newRow("too slow") << "0.10x" << 0.25;
        QTest::newRow("too fast") << "9x" << 3.0;
        QTest::newRow("unreadable") << "fast" << 1.0;
        QTest::newRow("empty") << "" << 1.0;
    }
    void speeds() {
        QFETCH(QString, text);
        QFETCH(double, rate);
        QCOMPARE(parse_playback_rate(text), rate);
    }

    void queue_steps_data() {
        QTest::addColumn<QList<int>>("queue");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("place"); // -1: stopped at an end
        QTest::addColumn<int>("end");
        const QList<int> checked = {2, 5, 9};
        QTest::newRow("next from inside") << checked << 2 << 1 << false << 1 << int(QueueEnd::None);
        QTest::newRow("prev from inside") << checked << 9 << -1 << false << 1 << int(QueueEnd::None);
        // Row 3 is not in {2, 5, 9}. Going forward it counts as place 0, so one step gives place
        // 1; going back it counts as the last place, 2, and one step gives place 1 again.
        QTest::newRow("next from outside plays the second")
            << checked << 3 << 1 << false << 1 << int(QueueEnd::None);
        QTest::newRow("prev from outside plays the last but one")
            << checked << 3 << -1 << false << 1 << int(QueueEnd::None);
        QTest::newRow("next at the end stops") << checked << 9 << 1 << false << -1 << int(QueueEnd::PastEnd);
        QTest::newRow("next at the end loops") << checked << 9 << 1 << true << 0 << int(QueueEnd::None);
        QTest::newRow("prev at the start stops")
            << checked << 2 << -1 << false << -1 << int(QueueEnd::BeforeStart);
        QTest::newRow("prev at the start loops") << checked << 2 << -1 << true << 2 << int(QueueEnd::None);
        QTest::newRow("one row, no loop") << QList<int>{4} << 4 << 1 << false << -1 << int(QueueEnd::PastEnd);
        QTest::newRow("one row, loop") << QList<int>{4} << 4 << 1 << true << 0 << int(QueueEnd::None);
        QTest::newRow("a step of zero counts as next")
            << checked << 5 << 0 << false << 2 << int(QueueEnd::None);
        // Place -1 comes with QueueEnd::None here although loop is on, so a caller cannot read -1
        // by itself as having run past an end.
        QTest::newRow("empty queue") << QList<int>{} << 0 << 1 << true << -1 << int(QueueEnd::None);
    }
    void queue_steps() {
        QFETCH(QList<int>, queue);
        QFETCH(int, current);
        QFETCH(int, step);
        QFETCH(bool, loop);
        const QueueStep next = adjacent_queue_place(queue, current, step, loop);
        QTEST(next.place, "place");
        QTEST(int(next.end), "end");
    }

    void snapshot_stems_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        // Each replaced character becomes an underscore of its own, so the colon and the blank
        // give two. The one from the exclamation mark lies at the edge and is cut off.
        QTest::newRow("punctuation") << "Sky Sports: News!"
                                     << "Sky_Sports__News";
        QTest::newRow("empty") << ""
                               << "player_snapshot";
        QTest::newRow("only punctuation") << "!!"
                                          << "player_snapshot";
        QTest::newRow("any script") << QString::fromUtf8("Ελληνικά 24") << QString::fromUtf8("Ελληνικά_24");
        // These letters take two UTF-16 units each. A test of single units would see halves of a
        // pair, not letters, and replace them.
        QTest::newRow("beyond U+FFFF") << QString::fromUtf8("𝐀𝐁 tv") << QString::fromUtf8("𝐀𝐁_tv");
        QTest::newRow("dash and underscore stay") << "_a-b_"
                                                  << "a-b";
    }
    void snapshot_stems() {
        QFETCH(QString, name);
        QTEST(snapshot_stem(name), "stem");
    }
};

QTEST_GUILESS_MAIN(PlayerRulesTest)
#include "tst_player_rules.moc"
