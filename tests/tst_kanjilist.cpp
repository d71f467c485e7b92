/*
 * Checks how the bytes of a kanji list become records of three fields, and which errors a list
 * that cannot be read gives. Most tests write bytes to a file in a work folder, load it and
 * compare the records, the encoding found and the kind of line ends. Others call the layers below
 * directly: the vector scans against the bytewise rules, the counts of failing bytes that settle
 * the encoding, and the number of records mapped at once. The test of a growing file swaps the
 * read function through a global hook, which has to be taken back after the load.
 */
#include "base/cpu.h"
#include "base/errors.h"
#include "base/filehooks.h"
#include "base/utf8.h"
#include "studylist/cardline.h"
#include "studylist/cardscan.h"
#include "studylist/encoding.h"
#include "studylist/kanjilist.h"
#include "studylist/strparse.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::TestSupport;

using TRecords = QList<QByteArrayList>;

namespace {

// Copies each field out of the set, so the records stay usable when the set is a temporary, as in
// sampleWithOneLatin1LineStaysUtf8().
TRecords Records(const TRecordSet &set)
{
    TRecords records;
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        QByteArrayList record;
        for (TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            const std::string_view text = set.Text(i, column);
            record << QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
        records << record;
    }
    return records;
}

// Only EInOutError is turned into text. A load that succeeds gives an empty string, which matches
// no row of openErrors_data().
QString ErrorOf(const std::string &path)
{
    try {
        LoadKanjiList(path);
    } catch (const EInOutError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Texts that stress the fast paths: the bytes the card-line rules look at, lead bytes at
// the ends of their ranges, UTF-8 lead and continuation bytes, at every place of the
// 16- and 64-byte blocks, in lines shorter and longer than a block.
QList<QByteArray> StressTexts()
{
    QList<QByteArray> texts;
    // The braces add no closing NUL, so sizeof is the number of entries, 20. The separator is in
    // twice, as '|' and as '\x7C', and so comes up twice as often.
    const char alphabet[] = {'\r',   '\n',   '=',    '|',    'a',    ' ',    '\x81',
                             '\x9F', '\xE0', '\xFC', '\x80', '\xA0', '\xFD', '\xE3',
                             '\xBF', '\xC2', '\xED', '\xF0', '\xF4', '\x7C'};
    // The standard fixes the sequence of mt19937, so with this seed a failing text comes back on
    // the next run.
    std::mt19937 random(20261223);
    for (int n = 0; n < 3000; ++n) {
        QByteArray text;
        const int length = static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % sizeof alphabet];
        texts << text;
    }
    // A lead byte as the last byte of a 64-byte block, its trail byte "|" in the next.
    for (const char lead : {'\x81', '\x9F', '\xE0', '\xFC'})
        for (int at = 60; at < 68; ++at)
            texts << QByteArray(at, 'x') + lead + "|b|c\r\n" + QByteArray(70, 'y') + lead + "|";
    // Valid UTF-8 characters across a 16-byte block, and overlong and surrogate forms.
    for (int at = 12; at < 18; ++at)
        for (const char *character :
             {"\xE7\xAB\xB9", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE0\x80\xAF", "\xE0\x9F\xBF",
              "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"})
            texts << QByteArray(at, 'x') + character + QByteArray(40, 'y');
    return texts;
}

} // namespace

class TestKanjiList : public QObject {
    Q_OBJECT

private slots:
    void lineAndFieldRules_data();
    void lineAndFieldRules();
    void fastPathsGiveThePlainRules();
    void failingBytes_data();
    void failingBytes();
    void sampleWithOneLatin1LineStaysUtf8();
    void growingListReadToItsSizeAtOpen_data();
    void growingListReadToItsSizeAtOpen();
    void longLines_data();
    void longLines();
    void shiftJisSplitMatchesBytewiseOutsideCharacters();
    void openErrors_data();
    void openErrors();
    void unreadableList();
    void listIndexError();
    void recordsMappedAtOnce_data();
    void recordsMappedAtOnce();
};

// Text with an LF and no CR before the end mark 0x1A has unixLines set, and each LF ends a line.
// Otherwise a CR ends a line, together with an LF right after it, and any other LF is data. Text
// without a line break is not unixLines.
void TestKanjiList::lineAndFieldRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TRecords>("records");
    QTest::addColumn<bool>("shiftJis");
    QTest::addColumn<bool>("unixLines");

    const QByteArrayList abc{"a", "b", "c"}, def{"d", "e", "f"}, none{"", "", ""};
    QTest::newRow("crlf_terminated")
        << QByteArray("a|b|c\r\nd|e|f\r\n") << TRecords{abc, def} << false << false;
    QTest::newRow("crlf_last_line_unterminated")
        << QByteArray("a|b|c\r\nd|e|f") << TRecords{abc, def} << false << false;
    QTest::newRow("crlf_last_line_cr_only")
        << QByteArray("a|b|c\r\nd|e|f\r") << TRecords{abc, def} << false << false;
    QTest::newRow("cr_only") << QByteArray("a|b|c\rd|e|f\r") << TRecords{abc, def} << false
                             << false;
    QTest::newRow("two_crlf_at_end")
        << QByteArray("a|b|c\r\n\r\n") << TRecords{abc, none} << false << false;
    // The first CR ends the first line, and the CR LF after it ends an empty one, which is still a
    // record.
    QTest::newRow("cr_cr_lf_gives_empty_record")
        << QByteArray("a|b|c\r\r\nd|e|f") << TRecords{abc, none, def} << false << false;
    QTest::newRow("empty_line_in_middle")
        << QByteArray("a|b|c\r\n\r\nd|e|f\r\n") << TRecords{abc, none, def} << false << false;
    QTest::newRow("lone_lf_stays_in_crlf_file")
        << QByteArray("a\nx|b|c\r\nd|e|f\r\n") << TRecords{{"a\nx", "b", "c"}, def} << false
        << false;
    QTest::newRow("lf_only_file_one_record_per_line")
        << QByteArray("a|b|c\nd|e|f\n") << TRecords{abc, def} << false << true;
    QTest::newRow("lf_only_file_empty_line")
        << QByteArray("a|b|c\n\nd|e|f") << TRecords{abc, none, def} << false << true;
    QTest::newRow("cr_after_end_mark_does_not_count")
        << QByteArray("a|b|c\nd|e|f\x1A\r\n") << TRecords{abc, def} << false << true;
    // The literal is in two parts because d is a hex digit and the escape would run on into it;
    // the a of end_mark_first_byte likewise.
    QTest::newRow("end_mark_at_line_start") << QByteArray("a|b|c\r\n\x1A"
                                                          "d|e|f\r\n")
                                            << TRecords{abc} << false << false;
    // The mark cuts the line short. What stands before it is still a record, with the missing
    // third field empty.
    QTest::newRow("end_mark_inside_line")
        << QByteArray("a|b|c\r\nd|e\x1A|f\r\n") << TRecords{abc, {"d", "e", ""}} << false << false;
    QTest::newRow("end_mark_first_byte") << QByteArray("\x1A"
                                                       "a|b|c")
                                         << TRecords{} << false << false;
    QTest::newRow("empty_file") << QByteArray() << TRecords{} << false << false;
    QTest::newRow("key_prefix") << QByteArray("L1-01=a|b|c\r\n") << TRecords{abc} << false << false;
    // The key is whatever stands before the first "=", even across two separators, so only "y z"
    // is left.
    QTest::newRow("equals_inside_meaning")
        << QByteArray("a|b|x=y z") << TRecords{{"y z", "", ""}} << false << false;
    QTest::newRow("key_and_equals_only") << QByteArray("key=") << TRecords{none} << false << false;
    QTest::newRow("second_equals_kept")
        << QByteArray("k=a=b|c") << TRecords{{"a=b", "c", ""}} << false << false;
    QTest::newRow("four_fields_keep_three")
        << QByteArray("a|b|c|d") << TRecords{abc} << false << false;
    QTest::newRow("no_separator") << QByteArray("abc") << TRecords{{"abc", "", ""}} << false
                                  << false;
    QTest::newRow("blanks_kept") << QByteArray(" a | b |c ") << TRecords{{" a ", " b ", "c "}}
                                 << false << false;
    QTest::newRow("utf8_with_bom") << QByteArray("\xEF\xBB\xBF竹|たけ|bamboo\n")
                                   << TRecords{{"竹", "たけ", "bamboo"}} << false << true;
    // These bytes have no failure as Shift-JIS either: E7 AB is a pair and B9 a halfwidth kana.
    // Valid UTF-8 wins all the same; the tie rule further down is for texts valid in neither.
    QTest::newRow("utf8_without_bom")
        << QByteArray("竹|たけ|bamboo") << TRecords{{"竹", "たけ", "bamboo"}} << false << false;
    // 竹 is 0x92 0x7C and ポ is 0x83 0x7C in Shift-JIS: the 0x7C is no separator there.
    QTest::newRow("shiftjis_trail_byte_7c")
        << QByteArray("\x92\x7C|\x82\xBD\x82\xAF|bamboo\r\n\x83\x7C\x83\x93|pon|x")
        << TRecords{{"\x92\x7C", "\x82\xBD\x82\xAF", "bamboo"}, {"\x83\x7C\x83\x93", "pon", "x"}}
        << true << false;
    // B1 to B3 are characters of one byte, not lead bytes, so the "|" after each is a separator.
    QTest::newRow("shiftjis_halfwidth_kana_then_separator")
        << QByteArray("\xB1|\xB2|\xB3") << TRecords{{"\xB1", "\xB2", "\xB3"}} << true << false;
    // A lead byte does not take the CR as its second byte, so the line still ends there.
    QTest::newRow("shiftjis_lead_byte_at_line_end")
        << QByteArray("\x92\r\n\x92") << TRecords{{"\x92", "", ""}, {"\x92", "", ""}} << true
        << false;
    QTest::newRow("end_mark_last_after_crlf")
        << QByteArray("a|b|c\r\n\x1A") << TRecords{abc} << false << false;
    // A line longer than a 64-byte block: a lead byte as its last byte takes the "|" of
    // the next block, and lead bytes at both ends of both ranges take theirs.
    QTest::newRow("shiftjis_long_line_leads_at_range_ends")
        << QByteArray(63, 'a') + "\x9F\x7C|\xE0\x7C\xFC\x7C\x81\x7C|m"
        << TRecords{{QByteArray(63, 'a') + "\x9F\x7C", "\xE0\x7C\xFC\x7C\x81\x7C", "m"}} << true
        << false;
    QTest::newRow("utf8_character_across_16_byte_block")
        << QByteArray(15, 'a') + "\xE7\xAB\xB9|x|y"
        << TRecords{{QByteArray(15, 'a') + "\xE7\xAB\xB9", "x", "y"}} << false << false;
    // In Shift-JIS E0 80 is a pair and AF a halfwidth kana, so only UTF-8 fails on these bytes.
    QTest::newRow("overlong_3_byte_form_is_not_utf8")
        << QByteArray("\xE0\x80\xAF|b|c") << TRecords{{"\xE0\x80\xAF", "b", "c"}} << true << false;
    // Valid in neither: the one with fewer failing bytes wins, Shift-JIS on a tie.
    QTest::newRow("utf8_with_one_latin1_byte_stays_utf8")
        << QByteArray("\xE3\x80\x80|\xC3\xA0|caf\xE9")
        << TRecords{{"\xE3\x80\x80", "\xC3\xA0", "caf\xE9"}} << false << false;
    // Shift-JIS fails on FF alone, UTF-8 on 6 bytes: 92, 82, BD, 82, AF and FF.
    QTest::newRow("shiftjis_with_one_bad_byte_stays_shiftjis")
        << QByteArray("\x92\x7C|\x82\xBD\x82\xAF|\xFF")
        << TRecords{{"\x92\x7C", "\x82\xBD\x82\xAF", "\xFF"}} << true << false;
    QTest::newRow("tie_is_shiftjis")
        << QByteArray("\x80|b") << TRecords{{"\x80", "b", ""}} << true << false;
    // EF BB is a Shift-JIS pair and BF a kana, while 92 fails as UTF-8. The mark then stays in the
    // first field, though a UTF-8 file loses it.
    QTest::newRow("bom_of_shiftjis_file_is_kept")
        << QByteArray("\xEF\xBB\xBF\x92\x7C|x") << TRecords{{"\xEF\xBB\xBF\x92\x7C", "x", ""}}
        << true << false;
}

void TestKanjiList::lineAndFieldRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TRecords, records);
    QFETCH(bool, shiftJis);
    QFETCH(bool, unixLines);

    TWorkFolder folder;
    folder.Write(KanjiListFileName, bytes);
    const TRecordSet set = LoadKanjiList();
    QCOMPARE(Records(set), records);
    QCOMPARE(set.Encoding() == TListEncoding::ShiftJis, shiftJis);
    QCOMPARE(set.UnixLines(), unixLines);
}

// Runs each vector version that is built in over the stress texts, with the bytewise result as the
// reference. The checks at the end hold the bytewise rules themselves to values worked out by
// hand.
void TestKanjiList::fastPathsGiveThePlainRules()
{

    for (const QByteArray &bytes : StressTexts()) {
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
#if defined(VANTORO_FAST_UTF8)
        // The macro tells that the code was built, this call that the CPU can run it; without the
        // call an illegal instruction could end the test.
        if (HasSsse3())
            QCOMPARE(IsValidUtf8Ssse3(text), IsValidUtf8Bytewise(text));
#endif
#if defined(VANTORO_FAST_UTF8_AVX2)
        if (HasAvx2())
            QCOMPARE(IsValidUtf8Avx2(text), IsValidUtf8Bytewise(text));
#endif
#if defined(VANTORO_FAST_CARD_SCAN)
        for (const bool unixLines : {false, true})
            for (const TListEncoding encoding : {TListEncoding::Utf8, TListEncoding::ShiftJis}) {
                const std::vector<TCardPlace> plain = CardPlaces(text, unixLines, encoding);
                const bool valid =
                    encoding == TListEncoding::Utf8 || CountShiftJisFailures(text) == 0;
                // Read as a Unix file, a text with a CR stops there and is read again.
                const bool stops = unixLines && bytes.contains('\r');
                std::vector<TCardPlace> fast;
                const TScanFindings sse2 = ScanCardsSse2(text, unixLines, encoding, fast);
                QCOMPARE(sse2.FoundCr, stops);
                // A scan that meets a CR as a Unix file stops partway, so its places and validity
                // are compared only when it did not.
                if (!stops && (sse2.ValidShiftJis != valid || fast != plain))
                    QFAIL(qPrintable("the SSE2 scan differs on " + bytes.toHex(' ')));
#if defined(VANTORO_FAST_CARD_SCAN_AVX2)
                if (HasAvx2()) {
                    fast.clear();
                    const TScanFindings avx2 = ScanCardsAvx2(text, unixLines, encoding, fast);
                    QCOMPARE(avx2.FoundCr, stops);
                    if (!stops && (avx2.ValidShiftJis != valid || fast != plain))
                        QFAIL(qPrintable("the AVX2 scan differs on " + bytes.toHex(' ')));
                }
#endif
            }
#endif
    }
    // The plain rules on their own: "竹" (92 7C) keeps its "|" in Shift-JIS only.
    const std::vector<TCardPlace> places =
        CardPlaces("k=\x92\x7C|b\r\nx", false, TListEncoding::ShiftJis);
    // Start is 2, past "k=". The first field is the two bytes 92 7C, and the next "|" ends it,
    // leaving b as the second. Read as UTF-8, the 7C would already end the first field after one
    // byte.
    QCOMPARE(places.size(), std::size_t(2));
    QCOMPARE(places[0].Start, std::uint64_t(2));
    QCOMPARE(places[0].Length[0], 2u);
    QCOMPARE(places[0].Length[1], 1u);
    QCOMPARE(IsValidUtf8Bytewise("\xE0\x80\xAF"), false); // an overlong "/"
    QCOMPARE(IsValidUtf8Bytewise("\xE7\xAB\xB9"), true);
}

// The counts are of bytes, not of sequences: the UTF-8 surrogate counts 3, one for each of its
// bytes.
void TestKanjiList::failingBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("shiftJis");
    QTest::addColumn<int>("utf8");
    QTest::newRow("ascii") << QByteArray("a|b|c\r\n") << 0 << 0;
    QTest::newRow("shiftjis_kanji") << QByteArray("\x92\x7C\x83\x7C") << 0 << 2;
    QTest::newRow("utf8_kanji_pairs_up_in_shiftjis") << QByteArray("\xE7\xAB\xB9") << 0 << 0;
    // E3 80 is a Shift-JIS pair, which leaves the last 80 alone to fail.
    QTest::newRow("utf8_ideographic_space") << QByteArray("\xE3\x80\x80") << 1 << 0;
    // The first lead byte does not pair with the CR, and the last has nothing after it.
    QTest::newRow("lead_without_second_byte") << QByteArray("\x81\r\x81") << 2 << 2;
    QTest::newRow("lone_80_a0_fd_ff") << QByteArray("\x80\xA0\xFD\xFF") << 4 << 4;
    QTest::newRow("halfwidth_kana") << QByteArray("\xB1\xDF") << 0 << 2;
    QTest::newRow("latin1_word") << QByteArray("caf\xE9\n") << 1 << 1;
    QTest::newRow("utf8_cut_short") << QByteArray("\xE3\x81") << 0 << 2;
    QTest::newRow("utf8_surrogate") << QByteArray("\xED\xA0\x80") << 1 << 3;
}

void TestKanjiList::failingBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, shiftJis);
    QFETCH(int, utf8);
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(CountShiftJisFailures(text), static_cast<std::size_t>(shiftJis));
    QCOMPARE(CountUtf8Failures(text), static_cast<std::size_t>(utf8));
}

void TestKanjiList::sampleWithOneLatin1LineStaysUtf8()
{
    QFile sample(VANTORO_SOURCE_DIR "/data/kanjilst.txt");
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    TWorkFolder folder;
    folder.Write(KanjiListFileName, bytes);
    const TRecords before = Records(LoadKanjiList());
    QCOMPARE(before.size(), 80);
    // Each of the three E9 bytes fails as UTF-8, so Shift-JIS has to fail on more than 3 bytes of
    // the whole file for UTF-8 to win. Split as Shift-JIS, E9 would pair with the "|" after it and
    // the fields would run together.
    folder.Write(KanjiListFileName, bytes + "L9-99=\xE9|caf\xE9|caf\xE9\n");
    const TRecordSet set = LoadKanjiList();
    QCOMPARE(set.Encoding(), TListEncoding::Utf8);
    const TRecords after = Records(set);
    QCOMPARE(after.size(), 81);
    QCOMPARE(after.mid(0, 80), before);
    QCOMPARE(after[80], (QByteArrayList{"\xE9", "caf\xE9", "caf\xE9"}));
}

namespace {

// Between two reads, the file grows by a megabyte of cards, up to 64 MiB in all.
QByteArray GrowingPath;
// Global because the hook is given only the arguments of a read; each row sets it back to 0.
qint64 Grown = 0;
// Stands in for read(): it passes on the real bytes, then lengthens the file before it returns, so
// the next read could already go past the size at open.
long GrowingRead(int fd, void *buffer, unsigned long count)
{
    // At most 4096 bytes a call, so the 60000 bytes of ten thousand cards take at least 15 reads.
    const long got = ::read(fd, buffer, std::min<unsigned long>(count, 4096));
    QFile file(QString::fromLocal8Bit(GrowingPath));
    // Without a limit, a load that read on to the end of the file would never reach it, as the
    // file grows faster than 4096 bytes a read.
    if (Grown < (qint64(64) << 20) && file.open(QIODevice::Append)) {
        // A megabyte divided by 6 gives 174762 whole cards, so no append ends inside a line. The
        // QFile closes on return, which writes out its buffer before the next read.
        Grown += file.write(QByteArray("a|b|c\n").repeated((1 << 20) / 6));
    }
    return got;
}

} // namespace

void TestKanjiList::growingListReadToItsSizeAtOpen_data()
{
    QTest::addColumn<int>("cards");
    QTest::newRow("empty_at_open_holds_no_cards") << 0;
    QTest::newRow("ten_thousand_cards_at_open") << 10000;
}

void TestKanjiList::growingListReadToItsSizeAtOpen()
{
    QFETCH(int, cards);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, QByteArray("x|y|z\n").repeated(cards));
    GrowingPath = QFile::encodeName(folder.FilePath(KanjiListFileName));
    Grown = 0;
    // Set only for the load and taken back before the checks: a failing QCOMPARE returns from the
    // function and would leave the hook in place for later tests.
    SetFileHooks({.Read = GrowingRead});
    const TRecordSet set = LoadKanjiList();
    SetFileHooks({});
    QCOMPARE(set.Count(), cards);
    QVERIFY(cards == 0 || Grown > 0); // the file did grow while it was read
}

void TestKanjiList::longLines_data()
{
    QTest::addColumn<int>("length");
    for (int length : {255, 256, 510, 4096, 100000})
        QTest::addRow("line_of_%d_bytes", length) << length;
}

void TestKanjiList::longLines()
{
    QFETCH(int, length);
    QByteArray line(length, 'k');
    // One separator in the middle: a line of 255 bytes gives two fields of 127, together length -
    // 1.
    line[length / 2] = '|';
    TWorkFolder folder;
    folder.Write(KanjiListFileName, "a|b|c\r\n" + line + "\r\nd|e|f");
    const TRecordSet set = LoadKanjiList();
    QCOMPARE(set.Count(), 3);
    QCOMPARE(set.Text(1, TColumn::Kanj).size() + set.Text(1, TColumn::Pron).size(),
             std::size_t(length - 1));
    QCOMPARE(set.Text(2, TColumn::Mean), std::string_view("f"));
}

void TestKanjiList::shiftJisSplitMatchesBytewiseOutsideCharacters()
{
    // Without lead bytes the Shift-JIS split is exactly the bytewise field rule.
    for (const char *line : {"", "|", "a||b", "||||", "x|y|z|w", " a | b "}) {
        const TCardFields fields = SplitCardLine(line, TListEncoding::ShiftJis);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(fields.Field[k], StrGetFieldView(line, k + 1, '|'));
    }
}

void TestKanjiList::openErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing"
                             << "ﾌｧｲﾙが見つかりません";
    // The link exists, but opening follows it to a missing file, so the text is the same as above.
    QTest::newRow("dangling_symlink") << "dangling"
                                      << "ﾌｧｲﾙが見つかりません";
    QTest::newRow("directory") << "directory"
                               << "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    // A plain open of a FIFO for reading waits for a writer, so the load must not do that. 22 is
    // EINVAL on Linux, shown by number in the general text.
    QTest::newRow("fifo_does_not_hang") << "fifo"
                                        << "I/O ｴﾗｰ (22)";
    // Linux refuses to open a socket file with ENXIO, which is 6, so the 22 expected here is not
    // the error of such an open.
    QTest::newRow("unix_socket") << "socket"
                                 << "I/O ｴﾗｰ (22)";
    QTest::newRow("path_through_a_file") << "notdir"
                                         << "不正なﾌｧｲﾙ名です";
}

void TestKanjiList::openErrors()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    TWorkFolder folder;
    std::string path = KanjiListFileName;
    if (kind == "dangling")
        QCOMPARE(::symlink("nowhere.txt", path.c_str()), 0);
    else if (kind == "directory")
        QCOMPARE(::mkdir(path.c_str(), 0755), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
    else if (kind == "socket") {
        // bind() creates the socket file, and closing the descriptor leaves it in place for the
        // load to meet.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else if (kind == "notdir") {
        folder.Write("plain", "x");
        path = "plain/kanjilst.txt";
    }
    QCOMPARE(ErrorOf(path), text);
}

// Root can read a file even with mode 0, so the load goes through RunAsNobody(). The lambda hands
// back the error code, or 0 when the load succeeds, which then fails the comparison with EACCES.
void TestKanjiList::unreadableList()
{
    TWorkFolder folder;
    OpenToAll(folder.Path());
    folder.Write(KanjiListFileName, "a|b|c\r\n");
    QCOMPARE(::chmod(KanjiListFileName, 0), 0);
    const int code = RunAsNobody([] {
        try {
            LoadKanjiList();
        } catch (const EInOutError &error) {
            return error.ErrorCode();
        }
        return 0;
    });
    QCOMPARE(code, EACCES);
    QCOMPARE(InOutErrorText(code), std::string("ﾌｧｲﾙへのｱｸｾｽが拒否されました"));
    // EIO has no text of its own and shows its number, 5, while EACCES and EMFILE each have one.
    QCOMPARE(InOutErrorText(EIO), std::string("I/O ｴﾗｰ (5)"));
    QCOMPARE(InOutErrorText(EMFILE), std::string("ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"));
}

void TestKanjiList::listIndexError()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, "a|b|c\r\nd|e|f");
    const TRecordSet set = LoadKanjiList();
    const TFieldList meanings(set, TColumn::Mean);
    QCOMPARE(meanings[1], std::string_view("f"));
    // With two records the valid indexes are 0 and 1, so these are the nearest on either side.
    for (long long index : {-1LL, 2LL}) {
        try {
            (void)meanings[index];
            QFAIL("no error for an index outside the set");
        } catch (const EListIndexError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QString("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (%1)").arg(index));
        }
    }
}

void TestKanjiList::recordsMappedAtOnce_data()
{
    constexpr std::size_t Place = sizeof(TCardPlace);
    constexpr std::size_t GiB = std::size_t(1) << 30;
    QTest::addColumn<std::size_t>("textSize");
    QTest::addColumn<std::size_t>("reserved");
    QTest::addColumn<std::size_t>("mapped");
    // The expected counts follow one record for each 32 bytes of text plus one, held to the
    // reserved count and to 4 MiB of records. Empty text still gets 1.
    QTest::newRow("empty_text_one_record") << std::size_t(0) << std::size_t(1) << std::size_t(1);
    // 3200 / 32 + 1 = 101, below the 201 reserved; the next row reserves only 50 and gets 50.
    QTest::newRow("lines_of_32_bytes") << std::size_t(3200) << std::size_t(201) << std::size_t(101);
    QTest::newRow("never_past_the_reserve")
        << std::size_t(3200) << std::size_t(50) << std::size_t(50);
    // By its length alone this text would get 33554433 records, but 4 MiB of them is the limit.
    QTest::newRow("one_line_of_1_gib_maps_4_mib")
        << GiB << GiB / 16 + 1 << (std::size_t(4) << 20) / Place;
}

void TestKanjiList::recordsMappedAtOnce()
{
    QFETCH(std::size_t, textSize);
    QFETCH(std::size_t, reserved);
    QFETCH(std::size_t, mapped);
    QCOMPARE(RecordsMappedAtOnce(textSize, reserved), mapped);
}

QTEST_GUILESS_MAIN(TestKanjiList)
#include "tst_kanjilist.moc"
