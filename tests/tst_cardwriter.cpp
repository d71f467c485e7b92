// The card writer: what a card's texts may hold in each encoding the drill reads, what
// --replace writes instead, and Shift-JIS bytes that would read otherwise.

#include "import/cardwriter.h"
#include "import/table.h"
#include "importsupport.h"

#include <QTest>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

class TestCardWriter : public QObject {
    Q_OBJECT

private slots:
    void unsafeText_data();
    void unsafeText();
    void shiftJisListThatReadsAsUtf8();
    void shiftJisControlBytesOneToOne();
};

void TestCardWriter::unsafeText_data()
{
    QTest::addColumn<QStringList>("card");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<QString>("problem");      // part of the note; null: none
    QTest::addColumn<QStringList>("replaced"); // the card written with --replace

    const QStringList safe{"竹", "たけ", "ポ, bamboo"};
    QTest::newRow("safe_utf8") << safe << false << QString() << safe;
    // The second byte of 竹 and ポ is the byte of "|": no separator in a Shift-JIS list.
    QTest::newRow("safe_shift_jis_with_bar_trail_bytes") << safe << true << QString() << safe;
    QTest::newRow("bar_in_meaning")
        << QStringList{"山", "やま", "hill|mountain"} << false
        << QStringLiteral("山: a \"|\" in the meaning; the card is left out (--replace writes ｜ "
                          "for \"|\")")
        << QStringList{"山", "やま", "hill｜mountain"};
    QTest::newRow("equals_in_kanji_and_reading")
        << QStringList{"山=", "=やま", "m"} << true << QStringLiteral("an \"=\" in the kanji")
        << QStringList{"山＝", "＝やま", "m"};
    QTest::newRow("line_breaks") << QStringList{"山", "や\nま", "high\r\nmoun\rtain"} << false
                                 << QStringLiteral("a line break in the reading")
                                 << QStringList{"山", "や ま", "high moun tain"};
    QTest::newRow("line_break_in_shift_jis") << QStringList{"山", "やま", "high\nmountain"} << true
                                             << QStringLiteral("a line break in the meaning")
                                             << QStringList{"山", "やま", "high mountain"};
    QTest::newRow("end_of_file_byte") << QStringList{"山", "やま", "moun\x1Atain"} << false
                                      << QStringLiteral("the end-of-file character 0x1A")
                                      << QStringList{"山", "やま", "mountain"};
    QTest::newRow("shift_jis_lacks_characters")
        << QStringList{"山", "やま〜", "café ☃ 😀"} << true
        << QStringLiteral("\"〜\" in the reading, which Shift-JIS cannot hold")
        << QStringList{"山", "やま〓", "caf〓 〓 〓"};
    // U+00A5 has Shift-JIS bytes only one way: they read back as "\".
    QTest::newRow("shift_jis_one_way_mapping")
        << QStringList{"円", "エン", "¥"} << true << QStringLiteral("\"¥\" in the meaning")
        << QStringList{"円", "エン", "〓"};
    QTest::newRow("utf8_holds_what_shift_jis_lacks")
        << QStringList{"山", "やま〜", "café ☃ 😀 ¥"} << false << QString()
        << QStringList{"山", "やま〜", "café ☃ 😀 ¥"};
    // At the start of a list the drill would take it for a byte-order mark.
    QTest::newRow("zero_width_no_break_space_dropped")
        << QStringList{"\uFEFF山", "や\uFEFFま", "m"} << false << QString()
        << QStringList{"山", "やま", "m"};
    // As UTF-16 without a mark read as Shift-JIS gave it: no character of a text.
    const QString nul(QChar(0));
    QTest::newRow("nul_character") << QStringList{"山" + nul, "や" + nul + "ま", "m"} << false
                                   << QStringLiteral("the character U+0000 (NUL) in the kanji")
                                   << QStringList{"山", "やま", "m"};
    // A note names ten characters and counts the rest, however many the card has.
    QString greek, many;
    for (char16_t c = u'α'; c <= u'ω'; ++c)
        greek += c == u'ς' ? u'σ' : QChar(c); // ς and σ: one character, two forms
    for (char16_t c = u'가'; c < u'가' + 30; ++c)
        many += QChar(c);
    QTest::newRow("many_characters_shift_jis_lacks")
        << QStringList{"山", "やま", greek + many} << true
        << QStringLiteral("\"가\", \"각\", \"갂\", \"갃\", \"간\", \"갅\", \"갆\", \"갇\", "
                          "\"갈\", \"갉\" and 20 more in the meaning, which Shift-JIS cannot hold")
        << QStringList{"山", "やま", greek + QString(30, u'〓')};
    QTest::newRow("long_kanji_field_named_by_ten_characters")
        << QStringList{many + "|", "", ""} << false
        << QStringLiteral("가각갂갃간갅갆갇갈갉… (21 more characters): a \"|\" in the kanji")
        << QStringList{many + "｜", "", ""};
}

void TestCardWriter::unsafeText()
{
    QFETCH(QStringList, card);
    QFETCH(bool, shiftJis);
    QFETCH(QString, problem);
    QFETCH(QStringList, replaced);

    const TOutputEncoding encoding = shiftJis ? TOutputEncoding::ShiftJis : TOutputEncoding::Utf8;
    TImportCard source;
    source.Line = 7;
    for (int k = 0; k < 3; ++k)
        source.Field[k] = card[k];
    // A safe card after it shows that a card left out costs only itself.
    TImportCard after;
    after.Line = 8;
    after.Field[0] = QStringLiteral("川");
    const std::vector<TImportCard> cards{source, after};
    const TCards afterCard{{"川", "", ""}};

    const TCardList plain = WriteCardList(cards, {encoding, false});
    const TCardList replacing = WriteCardList(cards, {encoding, true});
    if (problem.isNull()) {
        QCOMPARE(ReadBack(plain.Bytes, encoding), TCards{replaced} + afterCard);
        QCOMPARE(plain.Notes.size(), 0u);
        QCOMPARE(replacing.Bytes, plain.Bytes);
        return;
    }
    QCOMPARE(ReadBack(plain.Bytes, encoding), afterCard);
    QCOMPARE(plain.LeftOut, 1);
    QCOMPARE(plain.Notes.size(), 1u);
    QCOMPARE(plain.Notes.front().Line, 7);
    QVERIFY2(plain.Notes.front().Text.contains(problem), qPrintable(plain.Notes.front().Text));

    QCOMPARE(ReadBack(replacing.Bytes, encoding), TCards{replaced} + afterCard);
    QCOMPARE(replacing.Replaced, 1);
    QCOMPARE(replacing.LeftOut, 0);
    QVERIFY(replacing.Notes.front().Text.contains(u"; written with "));
}

void TestCardWriter::shiftJisListThatReadsAsUtf8()
{
    // ﾂｱ in Shift-JIS is C2 B1, which is "±" in UTF-8: the drill would show "±".
    TImportCard card;
    card.Field[0] = QStringLiteral("ﾂｱ");
    try {
        WriteCardList({card}, {TOutputEncoding::ShiftJis, false});
        QFAIL("no error");
    } catch (const EImportError &error) {
        QVERIFY(QString::fromUtf8(error.what()).contains(u"write it in UTF-8"));
    }
    // Plain ASCII reads the same either way.
    card.Field[0] = QStringLiteral("A");
    QCOMPARE(WriteCardList({card}, {TOutputEncoding::ShiftJis, false}).Bytes, "A||\r\n");
    // Beside other cards it is Shift-JIS again.
    TImportCard other;
    other.Field[0] = QStringLiteral("山");
    card.Field[0] = QStringLiteral("ﾂｱ");
    const TCardList list = WriteCardList({card, other}, {TOutputEncoding::ShiftJis, false});
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::ShiftJis),
             (TCards{{"ﾂｱ", "", ""}, {"山", "", ""}}));
}

void TestCardWriter::shiftJisControlBytesOneToOne()
{
    // Windows-31J keeps 00..7F as ASCII. IBM's table swaps 1A, 1C and 7F: a U+001C would
    // become the byte that ends the drill's list.
    TImportCard card;
    card.Field[0] = QStringLiteral("山\x1C");
    card.Field[1] = QStringLiteral("\x7F");
    const TCardList list = WriteCardList({card}, {TOutputEncoding::ShiftJis, false});
    QCOMPARE(list.Bytes, "\x8E\x52\x1C|\x7F|\r\n");

    TTableOptions options;
    options.Encoding = TInputEncoding::ShiftJis;
    const TImportResult result =
        ConvertTable(View(QByteArray("\x8E\x52\t\x1A\x1C\x7F\n")), options);
    QCOMPARE(result.Cards.size(), 1u);
    QCOMPARE(result.Cards.front().Field[1], QStringLiteral("\x1A\x1C\x7F"));
}

QTEST_GUILESS_MAIN(TestCardWriter)
#include "tst_cardwriter.moc"