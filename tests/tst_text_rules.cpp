/*
 * Runs the text helpers over tables of input and expected output: trimming, lowering, matching
 * without regard to case, JSON values as text, UTF-8 repair, percent decoding and sort order.
 * Tests with a data function get one run for each row and fetch the columns by name, so the names
 * in both must agree. Inputs written as QString are turned into UTF-8 before the call and the
 * results are turned back for comparison. Most checks therefore lean on that conversion, which the
 * byte-order mark test examines by itself. The tests share no state.
 */
#include "text_rules.h"

#include <QTest>

#include <algorithm>
#include <vector>

using namespace queldrax;

namespace {

std::string u8(const QString& text) {
    return to_std(text);
}
// Copies the bytes as they are, without decoding. Broken UTF-8 must reach the functions this way,
// since a QString could not carry it.
std::string bytes(const QByteArray& raw) {
    return std::string(raw.constData(), static_cast<std::size_t>(raw.size()));
}

} // namespace

class TextRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trim_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii spaces") << QStringLiteral("  a b  ") << QStringLiteral("a b");
        QTest::newRow("tab to carriage return") << QStringLiteral("\t\n\v\f\ra\r") << QStringLiteral("a");
        // The literal is split because a is a hex digit: \x1fa would be read as one escape.
        QTest::newRow("information separators") << QStringLiteral("\x1c\x1d\x1e\x1f"
                                                                  "a\x1f")
                                                << QStringLiteral("a");
        QTest::newRow("next line and no-break space")
            << QStringLiteral("\u0085\u00a0a\u00a0") << QStringLiteral("a");
        QTest::newRow("ogham and en quad to hair space")
            << QStringLiteral("\u1680\u2000\u2005\u200aa\u200a") << QStringLiteral("a");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("\u2028a\u2029") << QStringLiteral("a");
        QTest::newRow("narrow, math and ideographic spaces")
            << QStringLiteral("\u202f\u205f\u3000a\u3000") << QStringLiteral("a");
        // This character and the two in the rows below look blank or invisible, but Unicode does
        // not class them as white space, so trimming must leave them alone.
        QTest::newRow("zero width space is kept")
            << QStringLiteral("\u200ba\u200b") << QStringLiteral("\u200ba\u200b");
        QTest::newRow("byte-order mark is kept") << QStringLiteral("\ufeffa") << QStringLiteral("\ufeffa");
        QTest::newRow("mongolian vowel separator is kept")
            << QStringLiteral("\u180ea") << QStringLiteral("\u180ea");
        // Nothing is left, and the result is empty. QCOMPARE treats a null QString and an empty
        // one as equal.
        QTest::newRow("only spaces") << QStringLiteral(" \u3000\t ") << QString();
        QTest::newRow("non-ascii text untouched")
            << QStringLiteral(" Россия 24 ") << QStringLiteral("Россия 24");
    }
    void trim() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(to_qstring(trim_text(u8(input))), expected);
    }

    void lower_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral("CNN Intl") << QStringLiteral("cnn intl");
        // The result is longer than the input: 8 characters become 9, as the capital turns into i
        // and a combining dot. A mapping of one character to one would fail here.
        QTest::newRow("dotted capital I becomes two characters")
            << QStringLiteral("İSTANBUL") << QStringLiteral("i\u0307stanbul");
        // The replace sets the fourth letter to the final sigma U+03C2 explicitly, whichever form
        // the literal holds.
        QTest::newRow("word-final sigma")
            << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος").replace(3, 1, QChar(0x03c2));
        QTest::newRow("sigma inside a word") << QStringLiteral("ΣΑΣΑ") << QStringLiteral("σασα");
        // The full stop is skipped like the apostrophe below. What ends the word is the space
        // after it, because no letter follows directly.
        QTest::newRow("sigma before punctuation ends the word")
            << QStringLiteral("ΑΣ. Β") << QStringLiteral("α\u03c2. β");
        // No letter stands before it, so it does not end a word and takes the ordinary form.
        QTest::newRow("lone sigma") << QStringLiteral("Σ") << QStringLiteral("σ");
        // The apostrophe is looked through, and the letter behind it keeps the sigma medial.
        QTest::newRow("sigma across a case-ignorable apostrophe")
            << QStringLiteral("ΑΣ'Α") << QStringLiteral("\u03b1\u03c3'\u03b1");
        // Cased by property, not by category: the sigma after them ends a word.
        QTest::newRow("sigma after a Roman numeral")
            << QStringLiteral("\u2160\u03a3") << QStringLiteral("\u2170\u03c2");
        // This sign has no other case and stays as it is, yet it counts as a letter before the
        // sigma. A test for upper or lower case by category would miss it.
        QTest::newRow("sigma after a feminine ordinal")
            << QStringLiteral("\u00aa\u03a3") << QStringLiteral("\u00aa\u03c2");
        QTest::newRow("sigma after a circled letter")
            << QStringLiteral("\u24d0\u03a3") << QStringLiteral("\u24d0\u03c2");
        // The circled capital is lowered too, from U+24B6 to U+24D0.
        QTest::newRow("sigma before a circled capital stays medial")
            << QStringLiteral("\u0391\u03a3\u24b6") << QStringLiteral("\u03b1\u03c3\u24d0");
        // Three bytes of UTF-8 become the single ASCII letter k, so the text can shrink as well as
        // grow.
        QTest::newRow("kelvin sign") << QStringLiteral("\u212a") << QStringLiteral("k");
        QTest::newRow("latin, cyrillic, greek")
            << QStringLiteral("ÀÉÎ ПРИВЕТ ΕΡΤ") << QStringLiteral("àéî привет ερτ");
        // In UTF-16 this is a surrogate pair, so the mapping has to work on whole code points.
        QTest::newRow("beyond U+FFFF") << QStringLiteral("\U00010400") << QStringLiteral("\U00010428");
        QTest::newRow("emoji and cjk unchanged") << QStringLiteral("🎬 中央") << QStringLiteral("🎬 中央");
    }
    void lower() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(to_qstring(lower_text(u8(input))), expected);
    }

    // The allocation-free tests must agree with lowering the whole text first.
    void case_insensitive_matching_agrees_with_lowering() {
        const std::vector<QString> texts = {
            QStringLiteral("Sky Sports"), QStringLiteral("S\u212aY SPORTS"),   QStringLiteral("NİCK"),
            QStringLiteral("VOD Ελλάς"),  QStringLiteral("xtream://SERIES/1"), QStringLiteral("")};
        // The needles are already in lower case; the haystack alone is lowered. The empty one is
        // found in each text but equals just the empty text.
        const std::vector<std::string> needles = {"sky sports", "nick", "vod", "xtream://series/", "s", ""};
        for (const QString& text : texts) {
            const std::string raw = u8(text);
            const std::string lowered = lower_text(raw);
            for (const std::string& needle : needles) {
                QCOMPARE(contains_ci(raw, needle), lowered.find(needle) != std::string::npos);
                QCOMPARE(starts_with_ci(raw, needle), lowered.starts_with(needle));
                QCOMPARE(ends_with_ci(raw, needle), lowered.ends_with(needle));
                QCOMPARE(equals_ci(raw, needle), lowered == needle);
                // Just the outcome of the search has to agree here. The two lowered texts
                // themselves are not compared.
                QCOMPARE(lower_for_matching(raw).find(needle) != std::string::npos,
                         lowered.find(needle) != std::string::npos);
            }
        }
    }

    void byte_order_marks_survive_the_bridge_data() {
        QTest::addColumn<int>("marks");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void byte_order_marks_survive_the_bridge() {
        QFETCH(int, marks);
        std::string text;
        for (int i = 0; i < marks; ++i)
            text += "\xEF\xBB\xBF";
        // One more mark inside the text, where it is an ordinary character. With three in front,
        // four must come through.
        text += "a\xEF\xBB\xBF";
        const QString bridged = to_qstring(text);
        // The count matters: a conversion that takes the first mark as an encoding sign would
        // return one too few.
        QCOMPARE(bridged, QString(marks, QChar(0xFEFF)) + QStringLiteral("a\ufeff"));
        // The way back must restore the same bytes, so nothing is lost in either direction.
        QCOMPARE(to_std(bridged), text);
    }

    // Null, false, zero and empty containers all give empty text. A string comes out without
    // quotes and with its blanks, and a filled container as compact JSON.
    void value_as_text_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QStringLiteral("\" x \"") << QStringLiteral(" x ");
        QTest::newRow("null") << QStringLiteral("null") << QString();
        QTest::newRow("false") << QStringLiteral("false") << QString();
        QTest::newRow("true") << QStringLiteral("true") << QStringLiteral("true");
        QTest::newRow("zero") << QStringLiteral("0") << QString();
        QTest::newRow("integer") << QStringLiteral("42") << QStringLiteral("42");
        QTest::newRow("negative integer") << QStringLiteral("-7") << QStringLiteral("-7");
        QTest::newRow("fraction") << QStringLiteral("1.5") << QStringLiteral("1.5");
        QTest::newRow("zero fraction") << QStringLiteral("0.0") << QString();
        QTest::newRow("empty array") << QStringLiteral("[]") << QString();
        QTest::newRow("array") << QStringLiteral("[1, \"a\"]") << QStringLiteral("[1,\"a\"]");
        QTest::newRow("empty object") << QStringLiteral("{}") << QString();
        // The key b stays before a, so the order of the input is kept and not sorted.
        QTest::newRow("object") << QStringLiteral("{\"b\": 1, \"a\": 2}")
                                << QStringLiteral("{\"b\":1,\"a\":2}");
    }
    void value_as_text() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(to_qstring(value_text(Json::parse(u8(json)))), expected);
    }

    // Each input has two results: bad bytes removed, and bad bytes replaced by U+FFFD.
    void invalid_utf8_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("valid") << QByteArray("caf\xc3\xa9 \xf0\x9f\x8e\xac") << QStringLiteral("café 🎬")
                               << QStringLiteral("café 🎬");
        QTest::newRow("stray byte") << QByteArray("a\xff"
                                                  "b")
                                    << QStringLiteral("ab") << QStringLiteral("a\ufffdb");
        // The two bytes begin a three-byte character that never ends. Together they give one
        // replacement, and the A after them is kept.
        QTest::newRow("truncated sequence then ascii") << QByteArray("\xe2\x82"
                                                                     "A")
                                                       << QStringLiteral("A") << QStringLiteral("\ufffdA");
        QTest::newRow("truncated at the end")
            << QByteArray("abc\xe2\x82") << QStringLiteral("abc") << QStringLiteral("abc\ufffd");
        // 0xA0 may not follow 0xED, so the sequence breaks at once and each of the three bytes is
        // replaced separately.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QString() << QStringLiteral("\ufffd\ufffd\ufffd");
        // 0xC0 cannot begin any character and 0xAF cannot stand alone, which makes two
        // replacements. It must not decode to a slash.
        QTest::newRow("overlong slash")
            << QByteArray("\xc0\xaf") << QString() << QStringLiteral("\ufffd\ufffd");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QString() << QStringLiteral("\ufffd\ufffd\ufffd\ufffd");
        // 0xE9 would begin a three-byte character, but a space follows. The byte goes and the
        // space stays.
        QTest::newRow("cp1252 accent")
            << QByteArray("Caf\xe9 TV") << QStringLiteral("Caf TV") << QStringLiteral("Caf\ufffd TV");
    }
    void invalid_utf8() {
        QFETCH(QByteArray, input);
        QFETCH(QString, dropped);
        QFETCH(QString, replaced);
        QCOMPARE(to_qstring(sanitize_utf8(bytes(input), InvalidUtf8::Drop)), dropped);
        QCOMPARE(to_qstring(sanitize_utf8(bytes(input), InvalidUtf8::Replace)), replaced);
        std::string in_place = bytes(input);
        // The version that works in place must give the same text as the Drop mode.
        drop_invalid_utf8(in_place);
        QCOMPARE(to_qstring(in_place), dropped);
        // Replacing leaves a U+FFFD for bad input and dropping does not, so the two expected texts
        // are equal just for valid input.
        QCOMPARE(is_valid_utf8(bytes(input)), dropped == replaced);
    }

    void percent_decoding_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slashes") << QStringLiteral("%2Fimg%2fa.png") << QStringLiteral("/img/a.png");
        // Three escapes form one character, so the bytes must be gathered before they are decoded.
        // The hex digits may be in either case.
        QTest::newRow("multi-byte") << QStringLiteral("%e2%82%ac %C3%A9") << QStringLiteral("€ é");
        // %C3 gives a lead byte without its second byte. It is replaced, not dropped, and the x
        // survives.
        QTest::newRow("invalid sequence replaced") << QStringLiteral("%C3x") << QStringLiteral("\ufffdx");
        QTest::newRow("lone percent") << QStringLiteral("100%") << QStringLiteral("100%");
        // Neither part is a percent sign with two hex digits, so both stay as written.
        QTest::newRow("not hex") << QStringLiteral("%zz%4") << QStringLiteral("%zz%4");
        // Turning a plus into a space belongs to form data, not to plain percent decoding.
        QTest::newRow("plus stays") << QStringLiteral("a+b") << QStringLiteral("a+b");
    }
    void percent_decoding() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(to_qstring(percent_decode(u8(input))), expected);
    }

    // UTF-16 comparison would put U+1F600 before U+E000; the text order is by code point.
    void sorting_is_by_code_point() {
        // In UTF-16 U+1F600 starts with the surrogate 0xD83D, which is below 0xE000. In UTF-8 it
        // starts with 0xF0, above the 0xEE and 0xEF of the other two.
        std::vector<std::string> texts = {
            u8(QStringLiteral("\U0001F600")), u8(QStringLiteral("\ue000")), "b", "a", "B",
            u8(QStringLiteral("\uffff")),     u8(QStringLiteral("é"))};
        // std::string compares bytes as unsigned values, and for UTF-8 that equals code point
        // order. Plain sorting is enough and needs no comparator.
        std::sort(texts.begin(), texts.end());
        const std::vector<std::string> expected = {"B",
                                                   "a",
                                                   "b",
                                                   u8(QStringLiteral("é")),
                                                   u8(QStringLiteral("\ue000")),
                                                   u8(QStringLiteral("\uffff")),
                                                   u8(QStringLiteral("\U0001F600"))};
        QVERIFY(texts == expected);
    }
};

QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_text_rules.moc"
