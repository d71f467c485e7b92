// EUC-JP by table against Qt's EUC-JP decoder: whatever the table decodes, the decoder
// decodes without an error to the same text, and the table leaves nothing out that the
// decoder reads cleanly as one character.

#include "import/eucjp.h"
#include "import/kanjidic.h"
#include "import/outputfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTest>

#include <optional>
#include <string>

using namespace Vantoro::Import;

namespace {

std::optional<QString> ByDecoder(const std::string &bytes)
{
    QStringDecoder decoder("EUC-JP", QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The table may leave a clean text to the decoder, never decode one otherwise.
void CheckAgrees(const std::string &bytes)
{
    const std::optional<QString> byTable = DecodeEucJpByTable(bytes);
    if (!byTable)
        return;
    const std::optional<QString> byDecoder = ByDecoder(bytes);
    QVERIFY2(byDecoder.has_value(), QByteArray::fromStdString(bytes).toHex(' ').constData());
    QCOMPARE(*byTable, *byDecoder);
}

} // namespace

class TestEucJp : public QObject {
    Q_OBJECT

private slots:
    void textsByTable_data();
    void textsByTable();
    void everySequence();
    void afterEveryAsciiRun_data();
    void afterEveryAsciiRun();
    void debianKanjidicLines();
};

void TestEucJp::textsByTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The table decodes it; what it does not, the decoder does, with its errors.
    QTest::addColumn<bool>("taken");

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii_codes") << QByteArray("U4e9c B1 G8 S7 F1509 {Asia}\t~\\") << true;
    QTest::newRow("control_bytes") << QByteArray("a\x01\x1A\x7F", 4) << true;
    QTest::newRow("kanji_and_kana") << QByteArray("\xB0\xA1 \xA5\xA2 \xA4\xC4.\xA4\xB0") << true;
    QTest::newRow("long_ascii_run_then_kanji")
        << QByteArray("0123456789abcdefghij\xC6\xFC") << true;
    QTest::newRow("half_width_katakana") << QByteArray("\x8E\xB1\x8E\xDF") << true;
    QTest::newRow("lead_cut_at_end") << QByteArray("\xB0\xA1\xB0") << false;
    QTest::newRow("lead_then_ascii") << QByteArray("\xB0 x") << false;
    QTest::newRow("single_shift_2_then_ascii") << QByteArray("\x8E"
                                                             "A")
                                               << false;
    QTest::newRow("single_shift_3_cut") << QByteArray("\x8F\xB0") << false;
    QTest::newRow("single_shift_3_then_ascii") << QByteArray("\x8F\xB0"
                                                             "A")
                                               << false;
    QTest::newRow("byte_0x80") << QByteArray("a\x80"
                                             "b")
                               << false;
    QTest::newRow("byte_0xA0") << QByteArray("a\xA0"
                                             "b")
                               << false;
    QTest::newRow("byte_0xFF") << QByteArray("a\xFF"
                                             "b")
                               << false;
    QTest::newRow("utf8_text") << QByteArray("\xE3\x81\x82") << false;
}

void TestEucJp::textsByTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    const std::string text = bytes.toStdString();
    QCOMPARE(DecodeEucJpByTable(text).has_value(), taken);
    CheckAgrees(text);
}

void TestEucJp::everySequence()
{
    // Each byte alone, each pair of bytes, and each three-byte JIS X 0212 code with the
    // bytes around its cell range.
    for (int first = 0; first < 256; ++first) {
        CheckAgrees(std::string(1, char(first)));
        for (int second = 0; second < 256; ++second) {
            const std::string pair{char(first), char(second)};
            CheckAgrees(pair);
            if (QTest::currentTestFailed())
                return;
            // A code the decoder reads cleanly as one character is the table's too.
            const bool cell = second >= 0xA1 && second <= 0xFE;
            if (cell && ((first >= 0xA1 && first <= 0xFE) || first == 0x8E)) {
                const std::optional<QString> byDecoder = ByDecoder(pair);
                if (byDecoder && byDecoder->size() == 1) {
                    QVERIFY2(DecodeEucJpByTable(pair).has_value(),
                             QByteArray::fromStdString(pair).toHex(' ').constData());
                }
            }
        }
    }
    for (int row = 0xA0; row <= 0xFF; ++row) {
        for (int cell = 0xA0; cell <= 0xFF; ++cell) {
            const std::string code{'\x8F', char(row), char(cell)};
            CheckAgrees(code);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestEucJp::afterEveryAsciiRun_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("taken");
    QTest::newRow("kanji") << QByteArray("\xB0\xA1") << true;
    QTest::newRow("half_width_katakana") << QByteArray("\x8E\xB1") << true;
    QTest::newRow("byte_0xFF") << QByteArray("\xFF") << false;
    QTest::newRow("byte_0x80") << QByteArray("\x80") << false;
    QTest::newRow("byte_0xA0") << QByteArray("\xA0") << false;
    QTest::newRow("lead_then_ascii") << QByteArray("\xB0 ") << false;
    QTest::newRow("single_shift_2_then_ascii") << QByteArray("\x8E"
                                                             "A")
                                               << false;
}

void TestEucJp::afterEveryAsciiRun()
{
    // The table takes ASCII eight bytes at a time: the piece after every length of ASCII
    // run, at the end of the line or before more text, is taken or left as it is alone.
    QFETCH(QByteArray, piece);
    QFETCH(bool, taken);
    for (const char *before : {"", "\xC6\xFC"})
        for (int run = 0; run <= 4 * 8; ++run)
            for (const char *after : {"", "0123456789", "\xC6\xFC"}) {
                const std::string text =
                    (before + QByteArray(run, 'a') + piece + after).toStdString();
                const QByteArray where = QByteArray::fromStdString(text).toHex(' ');
                QVERIFY2(DecodeEucJpByTable(text).has_value() == taken, where.constData());
                QVERIFY2(IsPlainEucJp(text) == taken, where.constData());
                CheckAgrees(text);
                if (QTest::currentTestFailed())
                    return;
            }
}

void TestEucJp::debianKanjidicLines()
{
    // kanjidic is one of the packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");
    const std::string bytes = ReadInputFile(KanjidicDefaultPath);
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < bytes.size();) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(begin, end - begin);
        QVERIFY2(DecodeEucJpByTable(line).has_value(), line.c_str());
        CheckAgrees(line);
        begin = end + 1;
        ++lines;
    }
    QVERIFY(lines > 6355);
}

QTEST_GUILESS_MAIN(TestEucJp)
#include "tst_eucjp.moc"
