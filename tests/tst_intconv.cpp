/*
 * Pins down which texts TextToInt accepts as a 32-bit number and what they give. Each row holds a
 * text, whether it converts and the value expected. Leading blanks, one sign and hexadecimal after
 * a dollar sign are allowed; anything after the digits is refused.
 */
#include "base/intconv.h"

#include <QTest>

using namespace Vantoro::Base;

class TestIntConv : public QObject {
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
};

void TestIntConv::convert_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << QByteArray("42") << true << 42;
    QTest::newRow("leading_spaces") << QByteArray("   7") << true << 7;
    QTest::newRow("plus") << QByteArray("+5") << true << 5;
    QTest::newRow("minus") << QByteArray("-5") << true << -5;
    QTest::newRow("leading_zeros") << QByteArray("0000012") << true << 12;
    QTest::newRow("int_max") << QByteArray("2147483647") << true << INT_MAX;
    QTest::newRow("int_min") << QByteArray("-2147483648") << true << INT_MIN;
    // One past either end of the range is refused, not wrapped or clamped.
    QTest::newRow("above_int_max") << QByteArray("2147483648") << false << 0;
    QTest::newRow("below_int_min") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("many_digits") << QByteArray("99999999999999999999999") << false << 0;
    QTest::newRow("hex") << QByteArray("$10") << true << 16;
    QTest::newRow("hex_lower_upper") << QByteArray("$aB") << true << 0xAB;
    // Hexadecimal is read as a pattern of 32 bits, so the top bit makes the number negative.
    QTest::newRow("hex_all_ones") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("hex_sign_bit") << QByteArray("$80000000") << true << INT_MIN;
    // Nine digits, yet accepted: the value must fit, not the length. The next row has nine digits
    // too and needs a 33rd bit.
    QTest::newRow("hex_leading_zeros") << QByteArray("$000000010") << true << 16;
    QTest::newRow("hex_over_32_bits") << QByteArray("$100000000") << false << 0;
    QTest::newRow("hex_spaces_before") << QByteArray("  $1F") << true << 31;
    QTest::newRow("dollar_alone") << QByteArray("$") << false << 0;
    QTest::newRow("sign_before_dollar") << QByteArray("-$10") << false << 0;
    QTest::newRow("hex_bad_digit") << QByteArray("$1G") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("blanks_only") << QByteArray("   ") << false << 0;
    QTest::newRow("sign_alone") << QByteArray("-") << false << 0;
    QTest::newRow("trailing_blank") << QByteArray("12 ") << false << 0;
    QTest::newRow("trailing_letter") << QByteArray("12a") << false << 0;
    QTest::newRow("decimal_separator") << QByteArray("12.5") << false << 0;
    QTest::newRow("tab_not_a_space") << QByteArray("\t1") << false << 0;
    QTest::newRow("double_sign") << QByteArray("+-1") << false << 0;
    QTest::newRow("c_hex_prefix") << QByteArray("0x10") << false << 0;
    // The length is given because the constructor would otherwise stop at the NUL and test a plain
    // "1".
    QTest::newRow("nul_inside") << QByteArray("1\0", 2) << false << 0;
}

void TestIntConv::convert()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, converts);
    QFETCH(int, value);
    const std::optional<std::int32_t> result =
        TextToInt(std::string_view(text.data(), text.size()));
    QCOMPARE(result.has_value(), converts);
    // A refused text has no value, so reading the result would be undefined; the 0 in those rows
    // is only a filler.
    if (converts)
        QCOMPARE(*result, value);
}

QTEST_APPLESS_MAIN(TestIntConv)
#include "tst_intconv.moc"
