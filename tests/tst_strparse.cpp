/*
 * Runs table-driven checks of the string helpers StrGetField, StrFieldCount, StrLeft, StrRight and
 * StrStripChar. Qt Test calls a _data slot first, then runs the slot of the same name once per
 * row, so the column names and types must agree with the QFETCH lines. Text sits in the tables as
 * QByteArray and goes to the helpers as std::string; both keep a length, so NUL bytes survive the
 * trip. Fields are numbered from 1, and a field that does not exist is expected to come back
 * empty.
 */
#include "studylist/strparse.h"

#include <QTest>

using namespace Vantoro::StudyList;

using namespace std::string_literals;

class TestStrParse : public QObject {
    Q_OBJECT

private slots:
    void getField_data();
    void getField();
    void fieldCount_data();
    void fieldCount();
    void leftRight_data();
    void leftRight();
    void stripChar();
};

void TestStrParse::getField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("first") << QByteArray("a|b|c") << 1 << '|' << QByteArray("a");
    QTest::newRow("middle") << QByteArray("a|b|c") << 2 << '|' << QByteArray("b");
    QTest::newRow("last") << QByteArray("a|b|c") << 3 << '|' << QByteArray("c");
    QTest::newRow("past_last") << QByteArray("a|b|c") << 4 << '|' << QByteArray();
    QTest::newRow("field_zero") << QByteArray("a|b|c") << 0 << '|' << QByteArray();
    QTest::newRow("negative_field") << QByteArray("a|b|c") << -1 << '|' << QByteArray();
    // The int limits guard the counting arithmetic: subtracting 1 from INT_MIN or adding 1 to
    // INT_MAX would overflow.
    QTest::newRow("most_negative_field") << QByteArray("a|b") << INT_MIN << '|' << QByteArray();
    QTest::newRow("huge_field") << QByteArray("a|b") << INT_MAX << '|' << QByteArray();
    // Two separators in a row enclose an empty field that still takes a number, so "c" in "a||c"
    // is field 3.
    QTest::newRow("empty_between") << QByteArray("a||c") << 2 << '|' << QByteArray();
    QTest::newRow("after_empty") << QByteArray("a||c") << 3 << '|' << QByteArray("c");
    QTest::newRow("no_separator_whole") << QByteArray("abc") << 1 << '|' << QByteArray("abc");
    QTest::newRow("no_separator_second") << QByteArray("abc") << 2 << '|' << QByteArray();
    QTest::newRow("empty_text") << QByteArray() << 1 << '|' << QByteArray();
    QTest::newRow("leading_separator") << QByteArray("|b") << 1 << '|' << QByteArray();
    QTest::newRow("trailing_separator") << QByteArray("a|") << 2 << '|' << QByteArray();
    QTest::newRow("separator_alone_1") << QByteArray("|") << 1 << '|' << QByteArray();
    QTest::newRow("separator_alone_2") << QByteArray("|") << 2 << '|' << QByteArray();
    QTest::newRow("blanks_kept") << QByteArray(" a | b ") << 2 << '|' << QByteArray(" b ");
    QTest::newRow("score_caption") << QByteArray("12/350") << 1 << '/' << QByteArray("12");
    // Bytewise: the trail byte 0x7C of a Shift-JIS character is a separator here.
    QTest::newRow("sjis_trail_1") << QByteArray("\x92|x") << 1 << '|' << QByteArray("\x92");
    QTest::newRow("sjis_trail_2") << QByteArray("\x92|x") << 2 << '|' << QByteArray("x");
    // The explicit lengths are needed because a QByteArray built from a bare literal stops at the
    // first NUL. The five bytes are a, NUL, b, the separator and c, and field 1 is the first
    // three.
    QTest::newRow("nul_bytes") << QByteArray("a\0b|c", 5) << 1 << '|' << QByteArray("a\0b", 3);
}

void TestStrParse::getField()
{
    QFETCH(QByteArray, text);
    QFETCH(int, field);
    QFETCH(char, separator);
    QFETCH(QByteArray, expected);
    const std::string result = StrGetField(text.toStdString(), field, separator);
    QCOMPARE(QByteArray::fromStdString(result), expected);
}

void TestStrParse::fieldCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("no_separator") << QByteArray("abc") << 1;
    QTest::newRow("trailing") << QByteArray("a|") << 2;
    QTest::newRow("alone") << QByteArray("|") << 2;
    QTest::newRow("three") << QByteArray("a|b|c") << 3;
    // The count is the number of separators plus one: four separators give five empty fields, and
    // empty text still has one.
    QTest::newRow("runs") << QByteArray("||||") << 5;
}

void TestStrParse::fieldCount()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QCOMPARE(StrFieldCount(text.toStdString(), '|'), count);
}

// The text is fixed as "abc" in leftRight(), so a row holds just the count and the two expected
// ends.
void TestStrParse::leftRight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::newRow("longer_than_text") << 5 << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("one_past_length") << 4 << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("exact") << 3 << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("part") << 2 << QByteArray("ab") << QByteArray("bc");
    QTest::newRow("zero") << 0 << QByteArray() << QByteArray();
    QTest::newRow("negative") << -1 << QByteArray() << QByteArray();
    QTest::newRow("most_negative") << INT_MIN << QByteArray() << QByteArray();
    QTest::newRow("most_positive") << INT_MAX << QByteArray("abc") << QByteArray("abc");
}

void TestStrParse::leftRight()
{
    QFETCH(int, count);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QCOMPARE(QByteArray::fromStdString(StrLeft("abc", count)), left);
    QCOMPARE(QByteArray::fromStdString(StrRight("abc", count)), right);
    // The same counts, both limits included, are tried on empty text, where there is nothing to
    // take from either end.
    QCOMPARE(QByteArray::fromStdString(StrLeft("", count)), QByteArray());
    QCOMPARE(QByteArray::fromStdString(StrRight("", count)), QByteArray());
}

void TestStrParse::stripChar()
{
    QCOMPARE(StrStripChar("|a||b|", '|'), "ab"s);
    QCOMPARE(StrStripChar("", '|'), ""s);
    // The s suffix keeps all three characters. As a plain literal the text would end at the NUL
    // and the test would compare "a".
    QCOMPARE(StrStripChar("a\0b"s, '\0'), "ab"s);
}

// The macro defines main() without creating an application object. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestStrParse)
#include "tst_strparse.moc"
