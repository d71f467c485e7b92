// Named lists and the list checker: the rule for a list's name, and what the checker
// says about each kind of line the drill reads otherwise than its writer meant.

#include "base/fileio.h"
#include "import/cardwriter.h"
#include "import/kanjidic.h"
#include "import/kvtml.h"
#include "import/listcheck.h"
#include "import/listname.h"
#include "import/samecard.h"
#include "import/table.h"
#include "importsupport.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

using namespace Vantoro::StudyList;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// Every card of one hash, whose slot is the table's last: each look-up meets every card
// before it, from the end of the table round to its start, and only the texts can tell
// two cards apart.
struct TOneHash {
    std::uint64_t operator()(const TCardTexts &) const noexcept { return 0xFFFFFFFF0000AAAAull; }
};

QString Findings(const QByteArray &bytes)
{
    // The view is made with an explicit size, so that the zero bytes of a UTF-16 list do not cut
    // it short. The checker below must get the same bytes this set was parsed from, or line
    // numbers and records would not belong together.
    const TRecordSet set = ParseKanjiList(std::string_view(bytes.constData(), bytes.size()));
    TCheckSource typed;
    // Set for every list that passes through this helper, the importer's own output in cleanLists
    // among them.
    typed.Typed = true;
    QStringList lines;
    // Findings marked as information are dropped here, so an empty result means that there is
    // nothing to mend, not that the checker was silent.
    for (const TCheckFinding &finding :
         CheckCardList(std::string_view(bytes.constData(), bytes.size()), set, typed))
        if (!finding.Information)
            lines << QStringLiteral("%1: %2").arg(finding.Line).arg(finding.Text);
    // Joining puts no line break after the last finding, so the expected texts of the rows end
    // without one.
    return lines.join(u'\n');
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot of the same name without that ending then runs once for every row, reading its
// columns by name with QFETCH; the two must agree on the names and types of the columns.
class TestLists : public QObject {
    Q_OBJECT

private slots:
    void listNames_data();
    void listNames();
    void findings_data();
    void findings();
    void invalidBytesNamedUpToTen();
    void sameCardsOfOneHash();
    void cardHashOfEveryField_data();
    void cardHashOfEveryField();
    void cleanLists_data();
    void cleanLists();
    void checkCommand();
    void writtenFullWidthEqualsIsTheSources();
    void conversionCommand_data();
    void conversionCommand();
    void listsCommand_data();
    void listsCommand();
    void listsWithoutTheFolder();
    void listsNearAName();
    void listsReviewCount_data();
    void listsReviewCount();
    void writeWhileLocked_data();
    void writeWhileLocked();
};

// A row holds a name as raw bytes, since some of them are no valid UTF-8, and a piece of the
// message that must refuse it. The pieces are short on purpose of the comparison in listNames,
// which looks for them inside the message and not for the whole of it.
void TestLists::listNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: a good name

    QTest::newRow("ascii") << QByteArray("grade1") << QString();
    QTest::newRow("dots_dashes_underscores") << QByteArray("jlpt-n5_v1.2") << QString();
    QTest::newRow("kanji_and_kana") << QByteArray("漢字かな") << QString();
    // The bytes C3 A9 are the composed "é". The row "nfd" spells the same letter as "e" followed
    // by the combining accent CC 81 and is refused, so two names that look alike cannot stand for
    // two lists.
    QTest::newRow("accented_nfc") << QByteArray("caf\xC3\xA9") << QString();
    // NFC leaves a full-width digit as it is, so this name passes the normal form test; only the
    // compatibility forms would turn it into "1".
    QTest::newRow("fullwidth_digit") << QByteArray("第１課") << QString();
    // The limit counts bytes and includes 255; the next row, one byte longer, is the first length
    // refused.
    QTest::newRow("255_bytes") << QByteArray(255, 'x') << QString();
    QTest::newRow("256_bytes") << QByteArray(256, 'x') << QStringLiteral("256 bytes, at most 255");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("empty");
    QTest::newRow("dot_dot") << QByteArray("..") << QStringLiteral("starts with \".\"");
    QTest::newRow("hidden") << QByteArray(".lists") << QStringLiteral("starts with \".\"");
    QTest::newRow("slash") << QByteArray("a/b") << QStringLiteral("\"/\" (U+002F)");
    // This name does not start with a dot, so the rule against a leading "." would let it pass;
    // the "/" is what stops it from leading out of the lists folder.
    QTest::newRow("climbs_out") << QByteArray("x/../../y") << QStringLiteral("\"/\"");
    QTest::newRow("space") << QByteArray("my list") << QStringLiteral("(U+0020)");
    QTest::newRow("nfd") << QByteArray("cafe\xCC\x81") << QStringLiteral("not in NFC");
    // The byte FF occurs nowhere in valid UTF-8, whatever stands around it.
    QTest::newRow("invalid_utf8") << QByteArray("ab\xFF") << QStringLiteral("no valid UTF-8");
    QTest::newRow("symbol") << QByteArray("a*b") << QStringLiteral("(U+002A)");
}

// CheckListName says yes by returning and no by throwing EImportError, so both ways out are
// checked against the row. A refused name that returns fails inside the try block, and a good name
// that throws fails in the handler with the message it got.
void TestLists::listNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, refusal);
    try {
        CheckListName(name.toStdString());
        QVERIFY2(refusal.isEmpty(), "the name was taken");
    } catch (const EImportError &error) {
        QVERIFY2(!refusal.isEmpty(), error.what());
        // The message is decoded from UTF-8 before the search, because the expected piece is a
        // QString.
        QVERIFY2(QString::fromUtf8(error.what()).contains(refusal), error.what());
    }
}

// Rows of a list's bytes and the complete findings expected for them. Lines count from 1 in the
// file, and findings numbered 0 concern the whole list. As the comparison is of the whole text, a
// row also fixes the order of the findings and that there are no others.
void TestLists::findings_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("findings"); // "LINE: message", one a line

    const QByteArray good("山|サン・やま|mountain\n");
    // The text before the "=" is a key the drill ignores; a key in front of a card is no fault by
    // itself.
    QTest::newRow("clean_with_key") << QByteArray("L1-01=一|イチ|one\n") + good << QString();
    QTest::newRow("no_card") << QByteArray()
                             << QStringLiteral("0: the list holds no card: the drill starts "
                                               "with the list index error (0)");
    // The byte 0x1A ends the list, so at the very start it leaves no card and gives the same
    // finding as an empty file, though a good card follows it.
    QTest::newRow("only_an_end_mark")
        << QByteArray("\x1A"
                      "山|やま|mountain\n")
        << QStringLiteral("0: the list holds no card: the drill starts with the list index "
                          "error (0)");
    // Neither the byte order mark nor the CR of a line end may become part of a field; if one did,
    // the first kanji or the meanings would be other texts.
    QTest::newRow("clean_crlf_bom")
        << QByteArray("\xEF\xBB\xBF山|サン|mountain\r\n川|セン|river\r\n") << QString();
    QTest::newRow("full_width_bar")
        << good + "火｜カ・ひ|fire\n"
        << QStringLiteral("2: two fields of the three, kanji|reading|meaning\n"
                          "2: a full-width \"｜\" or \"＝\" is no separator or key mark: type "
                          "\"|\" or \"=\"");
    // The drill drops all up to the "=", so "百|ヒャク|hundred (=100)" leaves "100)", which is one
    // field. One slip therefore gives two findings on the same line.
    QTest::newRow("equals_in_meaning")
        << QByteArray("百|ヒャク|hundred (=100)\n")
        << QStringLiteral("1: the \"=\" in the meaning makes \"百|ヒャク|hundred (=\" a key the "
                          "drill ignores, so \"100)\" becomes the kanji\n"
                          "1: one field of the three, kanji|reading|meaning");
    QTest::newRow("empty_line") << good + "\n川|セン|river\n"
                                << QStringLiteral("2: empty line: it gives a blank card");
    QTest::newRow("one_field") << QByteArray("山\n")
                               << QStringLiteral(
                                      "1: one field of the three, kanji|reading|meaning");
    QTest::newRow("empty_reading")
        << QByteArray("山||mountain\n") << QStringLiteral("1: the reading is empty");
    // Two empty fields in one card are reported one by one, in the order of the fields.
    QTest::newRow("empty_kanji_and_meaning")
        << QByteArray("|サン|\n")
        << QStringLiteral("1: the kanji is empty\n1: the meaning is empty");
    // The part quoted starts with the separator itself, so the writer can find the spot from which
    // the drill stops reading.
    QTest::newRow("past_third_field")
        << QByteArray("山|サン|mountain|hill\n")
        << QStringLiteral("1: text after the third field is not read: \"|hill\"");
    QTest::newRow("end_mark_before_end")
        << good + "\x1A" + "川|セン|river\n"
        << QStringLiteral("2: the byte 0x1A ends the list here: the cards after it are not read");
    // With nothing after it the end mark cuts no card off, so it is not reported; the row before
    // has a card behind it.
    QTest::newRow("end_mark_at_end") << good + "\x1A" << QString();
    // A repeated card is reported at its later line and points back to the first line that holds
    // it.
    QTest::newRow("duplicate") << good + "川|セン|river\n" + good
                               << QStringLiteral("3: the same card as line 1");
    // Two different keys do not make two cards: the key is no part of what is compared.
    QTest::newRow("duplicate_behind_other_key")
        << "G1-01=" + good + "G1-02=" + good << QStringLiteral("2: the same card as line 1");
    QTest::newRow("duplicates_among_many_cards")
        << NumberedCards(5000) + "k17|p17|m17\r\nk17|p17|m1\r\nk4999|p4999|m4999\r\n"
        << QStringLiteral("5001: the same card as line 18\n5003: the same card as line 5000");
    // Lines cut as the drill cuts them: CR, CR LF as one end, and a lone LF inside a line.
    QTest::newRow("cr_lines_numbered_as_the_drill_reads")
        << QByteArray("a|b|c\r\rd|e|f\r\n\r\ng|h\n|i\ra|b|c\r")
        << QStringLiteral("2: empty line: it gives a blank card\n"
                          "4: empty line: it gives a blank card\n"
                          "6: the same card as line 1");
    QTest::newRow("empty_lines_are_no_same_card")
        << good + "\n\n=\n=\n"
        << QStringLiteral("2: empty line: it gives a blank card\n"
                          "3: empty line: it gives a blank card\n"
                          "4: one field of the three, kanji|reading|meaning\n"
                          "5: one field of the three, kanji|reading|meaning\n"
                          "5: the same card as line 4");
    // One character past the limit; 256 would still be shown whole.
    QTest::newRow("long_meaning")
        << QByteArray("山|サン|") + QByteArray(257, 'm') + "\n"
        << QStringLiteral("1: the meaning has 257 characters; a row shows the first 256");
    // These 256 kanji take 768 bytes in UTF-8. The limit counts characters, so the row has no
    // finding.
    QTest::newRow("long_kanji_counts_characters")
        << QString(256, u'山').toUtf8() + "|サン|mountain\n"
        << QString();
    // Read as Shift-JIS, the lead byte 9D of "川" would take the "|" after it: the findings
    // are those of UTF-8, the invalid lines left out and the lines numbered as in the file.
    const QString brokenUtf8 =
        QStringLiteral("0: the list is UTF-8 but for 1 byte invalid in it, which make the drill "
                       "read it all as Shift-JIS; mend the lines below (the findings after them "
                       "are of the list read as UTF-8)\n");
    // C3 starts a character of two bytes, and the line break after it cannot be its second byte,
    // so the one byte is invalid.
    QTest::newRow("invalid_utf8_line")
        << good + "谷|コク・たに|valley\n" + "川|セン|riv\xC3\n"
        << brokenUtf8 + "3: 1 byte invalid in UTF-8: the list is read as Shift-JIS for it";
    QTest::newRow("invalid_utf8_line_then_utf8_findings")
        << QByteArray("川|セン|river\n山|サン|mount\xFF\n谷||valley\n川|セン|river\n")
        << brokenUtf8 + "2: 1 byte invalid in UTF-8: the list is read as Shift-JIS for it\n"
                        "3: the reading is empty\n"
                        "4: the same card as line 1";
    QTest::newRow("invalid_utf8_last_line_unended_bom_crlf")
        << QByteArray("\xEF\xBB\xBF川|セン|river\r\n谷|コク|valley\r\n川|セン|river\r\nx|y|\xFF")
        << brokenUtf8 + "4: 1 byte invalid in UTF-8: the list is read as Shift-JIS for it\n"
                        "3: the same card as line 1";
    {
        // The count of further invalid lines comes with them, before the other findings.
        QByteArray list = QString(60, u'山').toUtf8() + "|サン|mountain\n";
        for (int i = 2; i <= 12; ++i)
            list += "k" + QByteArray::number(i) + "|p|m\xFF\n";
        QString findings = brokenUtf8;
        // This must happen before the loop below appends its lines, because they contain "1 byte"
        // too and would be changed along with the heading.
        findings.replace(QStringLiteral("1 byte"), QStringLiteral("11 bytes"));
        for (int i = 2; i <= 11; ++i)
            findings += QStringLiteral("%1: 1 byte invalid in UTF-8: the list is read as "
                                       "Shift-JIS for it\n")
                            .arg(i);
        QTest::newRow("invalid_utf8_lines_counted_first")
            << list + "谷||valley\n"
            << findings + "0: 1 line more with bytes invalid in UTF-8\n13: the reading is empty";
    }
    QTest::newRow("invalid_utf8_line_read_as_utf8")
        << QByteArray("山|サン|mountain\xC2\xA0\xC2\xA0\n川|セン|river\xFF\n")
        << QStringLiteral("2: 1 byte invalid in UTF-8: the drill shows stand-ins there");
    // In Shift-JIS the second byte of "竹" is 7C, the code of "|", and that of "表" is 5C, the code
    // of a backslash. A reader that went byte by byte would cut the first card within its kanji;
    // read by characters the list is clean.
    QTest::newRow("shift_jis_clean")
        << Encoded(QStringLiteral("竹|チク・たけ|bamboo\r\n表|ヒョウ|surface\r\n"), "Shift_JIS")
        << QString();
    QTest::newRow("full_width_equals_in_key")
        << good + "L1-01＝一|イチ|one\n＝|イコール|equals\n二|ニ|two (＝2)\n"
        << QStringLiteral("2: a full-width \"＝\" is no key mark, so the kanji is "
                          "\"L1-01＝一\": type \"=\"");
    // The byte pairs of Shift-JIS are read from the start: the trail 0x81 of メ and the
    // lead 0x81 of 、 are no "＝".
    QTest::newRow("shift_jis_no_full_width_equals_across_characters")
        << Encoded(QStringLiteral("メ、|め|me\r\n"), "Shift_JIS") << QString();
    // The sign is the byte pair 81 81 here, and the "竹" behind it ends in 7C, the code of "|".
    // Both must be read as whole characters for the finding to quote the kanji as written.
    QTest::newRow("shift_jis_full_width_equals_in_key")
        << Encoded(QStringLiteral("L1＝竹|チク|bamboo\r\n"), "Shift_JIS")
        << QStringLiteral("1: a full-width \"＝\" is no key mark, so the kanji is \"L1＝竹\": "
                          "type \"=\"");
    // Tabs that cut a line into two or three fields; a table has such lines only.
    const QString oneField = QStringLiteral("one field of the three, kanji|reading|meaning\n");
    // The first arg() fills %1 with the number of fields and the second fills %2 with the advice,
    // which depends on whether the list is a table or has lines with "|" as well.
    const QString tabs = QStringLiteral("%1 fields separated by tabs, which the drill reads as one "
                                        "field: %2");
    // The command ends in "-" because Findings gives the checker no file name; checkCommand tests
    // the same advice with a name.
    const QString table = QStringLiteral(
        "the list is a table; make the card list of it with: vantoro-import table -");
    QTest::newRow("tab_separated_table") << QByteArray("山\tサン\tmountain\n\nL1=川\tかわ\n")
                                         << "1: " + oneField + "1: " + tabs.arg(3).arg(table) +
                                                "\n2: empty line: it gives a blank card\n"
                                                "3: " +
                                                oneField + "3: " + tabs.arg(2).arg(table);
    QTest::newRow("tab_line_among_bars")
        << good + "川\tかわ\triver\n" + "a\tb\tc\td\n"
        << "2: " + oneField + "2: " + tabs.arg(3).arg(QStringLiteral("type \"|\" for each tab")) +
               "\n3: " + oneField.trimmed();
    // The hint of the first tab line already knows of the line of "|" far after it.
    QTest::newRow("tab_lines_before_a_bar_line")
        << QByteArray("山\tサン\tmountain\n\n谷\tたに\n川|かわ|river\n")
        << "1: " + oneField + "1: " + tabs.arg(3).arg(QStringLiteral("type \"|\" for each tab")) +
               "\n2: empty line: it gives a blank card\n3: " + oneField +
               "3: " + tabs.arg(2).arg(QStringLiteral("type \"|\" for each tab"));
    // If the second byte of "竹", 7C, were taken for a separator, the line would have three fields;
    // two is the right count.
    QTest::newRow("shift_jis_full_width_bar")
        << Encoded(QStringLiteral("竹｜チク|bamboo\r\n"), "Shift_JIS")
        << QStringLiteral("1: two fields of the three, kanji|reading|meaning\n"
                          "1: a full-width \"｜\" or \"＝\" is no separator or key mark: type "
                          "\"|\" or \"=\"");
    // With a byte order mark in the file the command can say plain UTF-16, since iconv learns the
    // byte order from the mark.
    QTest::newRow("utf16_with_mark")
        << Encoded(QStringLiteral("\uFEFF山|サン|mountain\r\n"), "UTF-16LE")
        << QStringLiteral("0: the list looks like UTF-16, which the drill does not read, and its "
                          "lines are not checked; convert it to UTF-8 with: iconv -f UTF-16 -t "
                          "UTF-8");
    // Without a mark the command has to name the byte order itself, here UTF-16LE.
    QTest::newRow("utf16_without_mark")
        << Encoded(QStringLiteral("yama|san|mountain\r\n"), "UTF-16LE")
        << QStringLiteral("0: the list looks like UTF-16, which the drill does not read, and its "
                          "lines are not checked; convert it to UTF-8 with: iconv -f UTF-16LE -t "
                          "UTF-8");
    // Bytes invalid in UTF-8 among many ASCII ones are no UTF-8 list with a few slips: a
    // Shift-JIS list of mostly ASCII is clean.
    QTest::newRow("shift_jis_of_mostly_ascii")
        << Encoded(QStringLiteral("L1-01=山|yama, san|mountain, a mountain of some height\n"
                                  "L1-02=川|kawa, sen|river, a river that runs to the sea\n"),
                   "Windows-31J")
        << QString();
    // Kanji whose EUC-JP bytes no Shift-JIS text can hold, and not one half-width kana
    // among them when read as Shift-JIS.
    QTest::newRow("euc_jp_invalid_in_shift_jis")
        << Encoded(QStringLiteral("珱|瓔|癬\n"), "EUC-JP")
        << QStringLiteral("0: the list looks like EUC-JP, which the drill does not read, and its "
                          "lines are not checked; convert it to UTF-8 with: iconv -f EUC-JP -t "
                          "UTF-8");
    // In EUC-JP "山" is BB B3, and Shift-JIS would read these two bytes as two half-width kana
    // without any error. So a single character must be enough to tell the encoding, though nothing
    // in it is invalid.
    QTest::newRow("euc_jp_of_one_character")
        << Encoded(QStringLiteral("山|san|mountain\n"), "EUC-JP")
        << QStringLiteral("0: the list looks like EUC-JP, which the drill does not read, and its "
                          "lines are not checked; convert it to UTF-8 with: iconv -f EUC-JP -t "
                          "UTF-8");
    QTest::newRow("euc_jp")
        << Encoded(QStringLiteral("山|さん・やま|mountain\n川|かわ|river\n"), "EUC-JP")
        << QStringLiteral("0: the list looks like EUC-JP, which the drill does not read, and its "
                          "lines are not checked; convert it to UTF-8 with: iconv -f EUC-JP -t "
                          "UTF-8");
}

void TestLists::findings()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, findings);
    QCOMPARE(Findings(list), findings);
}

// Thirteen bad lines give eleven findings: ten named and one that counts the other three. The
// counting line has the number 0, as it belongs to no single line.
void TestLists::invalidBytesNamedUpToTen()
{
    QByteArray list;
    for (int i = 1; i <= 13; ++i)
        list += "k" + QByteArray::number(i) + "|p|m\x80\n"; // invalid in either encoding
    const QStringList lines = Findings(list).split(u'\n');
    // The limit is taken from the checker's constant, while the texts below fix it at ten: index 9
    // is the tenth line named and index 10 the count of the rest.
    QCOMPARE(lines.size(), MaxInvalidLinesNamed + 1);
    QCOMPARE(lines[9],
             QStringLiteral("10: 1 byte invalid in Shift-JIS: the drill shows stand-ins there"));
    QCOMPARE(lines[10], QStringLiteral("0: 3 lines more with bytes invalid in Shift-JIS"));
}

// Runs the look-up of repeated cards twice over one list, once with its own hash and once with a
// hash equal for all cards, and holds both against a plain search by the three texts. The second
// run shows that equal hashes alone do not make two cards the same.
void TestLists::sameCardsOfOneHash()
{
    // Cards that differ by one byte, by where a separator stands, or by a key only, which
    // makes them the same card; in an order that mixes them.
    const QList<QByteArray> kinds{"山|やま|mountain", "山|やま|mountai",     "山|や|まmountain",
                                  "山やま||mountain", "L1=山|やま|mountain", "山|やま|mountain|x",
                                  "川|かわ|river",    "川|かわ|river ",      "|かわ|river"};
    QByteArray list;
    // As 7 and 9, the number of kinds, share no factor, nine lines in a row with the same i / 13
    // take every kind once: i = 0, 1, 2 give the kinds 0, 7, 5. The term i / 13 shifts the order
    // after every 13 lines, so that the list does not repeat with a fixed period: i = 13 gives
    // kind 2.
    for (int i = 0; i < 300; ++i)
        list += kinds[(i * 7 + i / 13) % kinds.size()] + '\n';
    const TRecordSet set = ParseKanjiList(View(list));
    QCOMPARE(set.Count(), 300);

    TSameCards<> byHash(set);
    TSameCards<TOneHash> byText(set);
    // The records are asked for in rising order, and FirstOf answers with the lowest earlier
    // record of the same card, or -1 if there is none.
    for (std::int64_t i = 0; i < set.Count(); ++i) {
        std::int64_t first = -1;
        // The reference compares with every earlier record from the first on and stops at the
        // first match, so it yields the earliest of several equal cards and not the nearest.
        for (std::int64_t k = 0; k < i && first < 0; ++k)
            if (std::ranges::all_of(std::array{TColumn::Kanj, TColumn::Pron, TColumn::Mean},
                                    [&](TColumn c) { return set.Text(k, c) == set.Text(i, c); }))
                first = k;
        // The record announced is two ahead, so its look-up is still to come. The highest i
        // divisible by 3 is 297, which announces 299, the last record, so no index past the end is
        // passed. The other table gets no announcements at all.
        if (i % 3 == 0)
            byHash.Expect(i + 2); // told of ahead or not, the answer is the same
        QCOMPARE(byHash.FirstOf(i), first);
        QCOMPARE(byText.FirstOf(i), first);
    }
}

// Lists that must pass without a finding: the sample that comes with the project and what the
// converters write. They tie the importer to the checker, so a change in either that makes them
// disagree shows up here.
void TestLists::cleanLists_data()
{
    QTest::addColumn<QByteArray>("list");

    QFile sample(QStringLiteral(VANTORO_SOURCE_DIR "/data/kanjilst.txt"));
    // A failure in this function stops it before the remaining rows are added, and the test then
    // fails instead of running without the sample.
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QTest::newRow("sample_list") << sample.readAll();

    // Turns the result of a conversion into the bytes of a card list, so that the rows below
    // differ in their source and encoding only.
    const auto written = [](const TImportResult &result, TOutputEncoding encoding) {
        return QByteArray::fromStdString(WriteCardList(result.Cards, {encoding, true}).Bytes);
    };
    // The last meaning holds both "=" and "|". Copied as they are, they would make a key and a
    // further field, so this row is clean only if the writer puts them in some other form.
    const std::string table = "山\tサン・やま\tmountain\n川\tかわ\triver\n竹\tたけ\ta=b|c\n";
    QTest::newRow("table_utf8") << written(ConvertTable(table, {}), TOutputEncoding::Utf8);
    QTest::newRow("table_shift_jis") << written(ConvertTable(table, {}), TOutputEncoding::ShiftJis);
    const std::string kvtml =
        "<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\"><identifiers>"
        "<identifier id=\"0\"/><identifier id=\"1\"/></identifiers><entries>"
        "<entry id=\"0\"><translation id=\"0\"><text>山</text><pronunciation>やま</pronunciation>"
        "</translation><translation id=\"1\"><text>mountain</text></translation></entry>"
        "</entries></kvtml>\n";
    QTest::newRow("kvtml") << written(ConvertKvtml(kvtml, {}), TOutputEncoding::Utf8);

    // The first grade of the dictionary the project installs, as the README imports it.
    QFile kanjidic(QString::fromLatin1(KanjidicDefaultPath));
    // The dictionary is optional: where it cannot be opened the row is left out, and the other
    // rows run as before.
    if (kanjidic.open(QIODevice::ReadOnly)) {
        TKanjidicOptions grade1;
        grade1.Grades = {1};
        QTest::newRow("kanjidic_grade_1") << written(
            ConvertKanjidic(kanjidic.readAll().toStdString(), grade1), TOutputEncoding::Utf8);
    }
}

void TestLists::cleanLists()
{
    QFETCH(QByteArray, list);
    // An empty conversion stops here instead of at the checker's finding that the list holds no
    // card.
    QVERIFY(!list.isEmpty());
    QCOMPARE(Findings(list), QString());
}

// Runs the built program and checks its output and exit status. The status is 0 for a clean list,
// 1 if there are findings, and 2 if the command could not be carried out. The steps share one
// folder, and the last of them compares its contents.
void TestLists::checkCommand()
{
    TWorkFolder folder;
    folder.Write("kanjilst.txt", "山|サン|mountain\n百|ヒャク|hundred (=100)\n");
    folder.Write("clean.txt", "山|サン|mountain\n");

    // Without a name the command checks kanjilst.txt in the current folder.
    TRun run = RunTool({"check"}, folder.Path());
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"kanjilst.txt: 2 cards, read as UTF-8 with LF line ends",
                          "kanjilst.txt:2: the \"=\" in the meaning makes \"百|ヒャク|hundred "
                          "(=\" a key the drill ignores, so \"100)\" becomes the kanji",
                          "kanjilst.txt:2: one field of the three, kanji|reading|meaning"}));

    run = RunTool({"check", "clean.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray("clean.txt: 1 card, read as UTF-8 with LF line ends\n"));

    // This is the list that gave status 1 above. With --count its findings do not matter: the
    // number alone is printed and the status is 0.
    run = RunTool({"check", "--count", "kanjilst.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray("2\n"));

    run = RunTool({"check", "missing.txt"}, folder.Path());
    QCOMPARE(run.Status, 2);
    QVERIFY2(run.Err.contains("cannot read missing.txt"), run.Err.constData());
    // A folder in place of a file cannot be read and counts as a failure, not as an empty list.
    run = RunTool({"check", "."}, folder.Path());
    QCOMPARE(run.Status, 2);
    // The command writes no file, so an output option is refused and not silently passed over.
    run = RunTool({"check", "clean.txt", "-o", "x.txt"}, folder.Path());
    QCOMPARE(run.Status, 2);

    // A list on standard input is read by the same loader.
    run = RunTool({"check", "-"}, folder.Path(), "百|ヒャク|hundred\n百|ヒャク|hundred\n");
    QCOMPARE(run.Status, 1);
    QCOMPARE(QString::fromUtf8(run.Out),
             QStringLiteral("standard input: 2 cards, read as UTF-8 with LF line ends\n"
                            "standard input:2: the same card as line 1\n"));

    // Findings of many blocks of output, each line of them written, in order.
    QByteArray many("山|サン|mountain\n");
    for (int i = 0; i < 3000; ++i)
        many += "山|サン|mountain\n";
    folder.Write("many.txt", many);
    run = RunTool({"check", "many.txt"}, folder.Path());
    QCOMPARE(run.Status, 1);
    const QList<QByteArray> lines = run.Out.split('\n');
    QCOMPARE(lines.size(), 3002); // the summary, 3000 findings, the end of the last line
    QCOMPARE(lines[1], QByteArray("many.txt:2: the same card as line 1"));
    QCOMPARE(lines[3000], QByteArray("many.txt:3001: the same card as line 1"));
    // Removed again because the comparison at the end of the test lists the files of this folder.
    QVERIFY(QFile::remove(folder.FilePath("many.txt")));

    // Findings or lists that cannot all be written are no answer.
    TScratchFolder data;
    // The named list lives in a scratch folder of its own, so that it does not show up in the
    // folder compared at the end.
    QVERIFY(QDir(data.Path()).mkpath("vantoro/lists/one"));
    data.Write("vantoro/lists/one/kanjilst.txt", "山|サン|mountain\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data.Path());
    // Both commands would end with 0 if they could write, since clean.txt has no findings and the
    // one named list is good. A 2 can therefore come only from the failed output.
    for (const QString &command : {QStringLiteral("check clean.txt"), QStringLiteral("lists")}) {
        // The shell is needed for the redirection. The program's path is passed as $0 and quoted
        // there, while the command is put into the script text so that the shell splits it into
        // words. Writing to /dev/full fails as on a full disk.
        run = RunProgram("/bin/sh",
                         {"-c", QStringLiteral("exec \"$0\" %1 >/dev/full").arg(command),
                          QStringLiteral(VANTORO_IMPORT_BINARY)},
                         folder.Path(), {}, environment);
        QVERIFY2(run.Status == 2, qPrintable(command));
    }

    // A table's hint names the file checked.
    folder.Write("my cards.tsv", "山\tサン\tmountain\n");
    // The name has a space, so the command in the hint has to quote it to work when pasted into a
    // shell; the prefix of the finding is not a command and shows the name bare.
    run = RunTool({"check", "my cards.tsv"}, folder.Path());
    QCOMPARE(run.Status, 1);
    QVERIFY2(run.Out.contains("my cards.tsv:1: 3 fields separated by tabs, which the drill reads "
                              "as one field: the list is a table; make the card list of it "
                              "with: vantoro-import table 'my cards.tsv'\n"),
             run.Out.constData());

    // It never writes: the folder holds what it held.
    QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"clean.txt", "kanjilst.txt", "my cards.tsv"}));
}

// The importer writes "＝" for an "=" of its source: in the list it wrote, a "＝" in the kanji
// is the source's text, not a slip of the checker's key rule.
void TestLists::writtenFullWidthEqualsIsTheSources()
{
    TWorkFolder folder;
    folder.Write("in.txt", "L1=山\tやま\tmountain\n");
    // No output file is given, so the list goes to standard output and messages to standard error,
    // where they can be checked apart.
    const TRun run = RunTool({"table", "in.txt", "--replace"}, folder.Path());
    QCOMPARE(run.Out, QByteArray("L1＝山|やま|mountain\n"));
    QVERIFY2(!run.Err.contains("list checker"), run.Err.constData());
    QCOMPARE(run.Status, 0);
}

// Rows of a UTF-16 list under different names and the exact command the checker must print for it.
// The names are chosen for what a shell or a program would do with them unquoted.
void TestLists::conversionCommand_data()
{
    QTest::addColumn<QString>("file");      // the list, in the folder; "-": standard input
    QTest::addColumn<QStringList>("taken"); // names beside it that are there already
    QTest::addColumn<QStringList>("check"); // the arguments after "check"
    QTest::addColumn<QString>("command");   // as printed; "%F" stands for the folder

    // The command writes to a second file and then moves it over the first. A redirection straight
    // onto the source would empty it before iconv had read it. The move follows "&&", so a failed
    // conversion leaves the list alone.
    QTest::newRow("plain_name") << QStringLiteral("kanjilst.txt") << QStringList() << QStringList()
                                << QStringLiteral("iconv -f UTF-16 -t UTF-8 kanjilst.txt > "
                                                  "kanjilst.txt.utf8 && mv kanjilst.txt.utf8 "
                                                  "kanjilst.txt");
    // The usual second name exists already, and the redirection would overwrite it, so the command
    // takes the next one, with ".2" added.
    QTest::newRow("space_and_first_name_taken")
        << QStringLiteral("my list.txt") << QStringList{"my list.txt.utf8"}
        << QStringList{"my list.txt"}
        << QStringLiteral("iconv -f UTF-16 -t UTF-8 'my list.txt' > 'my list.txt.utf8.2' && mv "
                          "'my list.txt.utf8.2' 'my list.txt'");
    // Single quotes keep the shell from expanding $HOME. A single quote cannot stand inside them,
    // so it is written as '\'': close, an escaped quote, open again.
    QTest::newRow("quote_and_dollar")
        << QStringLiteral("it's $HOME.txt") << QStringList() << QStringList{"it's $HOME.txt"}
        << QStringLiteral("iconv -f UTF-16 -t UTF-8 'it'\\''s $HOME.txt' > "
                          "'it'\\''s $HOME.txt.utf8' && mv 'it'\\''s "
                          "$HOME.txt.utf8' 'it'\\''s $HOME.txt'");
    // The "--" tells the checker that a name follows and not an option. In the printed command
    // "./" does that work, for iconv and mv would take "-x.txt" as options too.
    QTest::newRow("leading_dash") << QStringLiteral("-x.txt") << QStringList()
                                  << QStringList{"--", "-x.txt"}
                                  << QStringLiteral("iconv -f UTF-16 -t UTF-8 ./-x.txt > "
                                                    "./-x.txt.utf8 && mv ./-x.txt.utf8 ./-x.txt");
    // The list is chosen by its name, so the user may be in some other folder; the command has to
    // give the full path.
    QTest::newRow("named_list")
        << QStringLiteral("vantoro/lists/g/kanjilst.txt") << QStringList()
        << QStringList{"--list", "g"}
        << QStringLiteral("iconv -f UTF-16 -t UTF-8 %F/vantoro/lists/g/kanjilst.txt > "
                          "%F/vantoro/lists/g/kanjilst.txt.utf8 && mv "
                          "%F/vantoro/lists/g/kanjilst.txt.utf8 %F/vantoro/lists/g/kanjilst.txt");
    // No file names: the command converts standard input to standard output.
    QTest::newRow("standard_input") << QStringLiteral("-") << QStringList() << QStringList{"-"}
                                    << QStringLiteral("iconv -f UTF-16 -t UTF-8");
    // A quoted name with a line break would spread the command over two lines. The checker prints
    // the plain filter instead, as for standard input.
    QTest::newRow("line_break_in_name")
        << QStringLiteral("a\nb.txt") << QStringList() << QStringList{"a\nb.txt"}
        << QStringLiteral("iconv -f UTF-16 -t UTF-8");
}

// The command the checker prints for a UTF-16 list, run as printed by a POSIX shell: the
// list is then the UTF-8 text, and nothing else is left beside it.
void TestLists::conversionCommand()
{
    QFETCH(QString, file);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, check);
    QFETCH(QString, command);
    // Without iconv the printed command could not be run, so the row is skipped and not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("iconv")).isEmpty())
        QSKIP("no iconv to run the command with");
    const QByteArray text("山|サン|mountain\n");
    // U+FEFF at the start becomes the byte order mark, which lets the printed command name plain
    // UTF-16.
    const QByteArray utf16 =
        Encoded(QStringLiteral("\uFEFF") + QString::fromUtf8(text), "UTF-16LE");
    TScratchFolder folder;
    QVERIFY(QDir().mkpath(folder.FilePath(QStringLiteral("vantoro/lists/g"))));
    if (file != u"-")
        folder.Write(file, utf16);
    for (const QString &name : taken)
        folder.Write(name, "kept");
    // Taken after the list and the names in its way are written, and compared at the end: the
    // command must neither leave its second file behind nor remove one that was there.
    const QStringList before = FilesIn(folder.Path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.Path());

    // The bytes go to standard input only in the row that checks it; in the others the program
    // reads the file.
    const TRun run = RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), QStringList{"check"} + check,
                                folder.Path(), file == u"-" ? utf16 : QByteArray(), environment);
    QCOMPARE(run.Status, 1);
    const QString out = QString::fromUtf8(run.Out);
    const QString with = QStringLiteral("convert it to UTF-8 with: ");
    QVERIFY2(out.contains(with), run.Out.constData());
    // Takes everything from the marker to the end of the output, so the command must be the last
    // thing the checker prints.
    const QString printed = out.mid(out.indexOf(with) + with.size()).trimmed();
    // The folder's path is put in without quotes, so this holds as long as the scratch path has no
    // character that the shell treats specially.
    QCOMPARE(printed, QString(command).replace(QStringLiteral("%F"), folder.Path()));

    // A command without a redirection is the filter form; it gets the list on standard input, and
    // its output is compared instead of a file.
    const bool filter = !printed.contains(u'>');
    // Run in the folder where the check was run, because most of the printed names are relative to
    // it.
    const TRun converted = RunProgram(QStringLiteral("/bin/sh"), {"-c", printed}, folder.Path(),
                                      filter ? utf16 : QByteArray());
    QCOMPARE(converted.Status, 0);
    if (filter)
        QCOMPARE(converted.Out, text);
    else
        QCOMPARE(folder.Read(file), text);
    QCOMPARE(FilesIn(folder.Path()), before);
}

// A row is one named list and the line "NAME CARDS REVIEW" expected for it, or the start of the
// message if it cannot be counted. The counts must follow the drill's way of cutting lines, so the
// rows repeat its special cases.
void TestLists::listsCommand_data()
{
    QTest::addColumn<QByteArray>("name"); // of the list's folder
    QTest::addColumn<QString>("file");    // of its card list; empty: it has none
    QTest::addColumn<QByteArray>("list"); // the card list's bytes
    QTest::addColumn<QByteArray>("out");  // what "lists" prints: no history, no review
    QTest::addColumn<QByteArray>("says"); // part of its message; empty: none
    const QString file = QStringLiteral("kanjilst.txt");

    QTest::newRow("lf_lines") << QByteArray("grade1") << file << QByteArray("a|b|c\nd|e|f\n")
                              << QByteArray("grade1 2 0\n") << QByteArray();
    QTest::newRow("last_line_unended") << QByteArray("g") << file << QByteArray("a|b|c\nd|e|f")
                                       << QByteArray("g 2 0\n") << QByteArray();
    // Cards are "a|b|c", two blank ones and "d": empty lines count, and so does a line with one
    // field.
    QTest::newRow("empty_lines_are_cards")
        << QByteArray("g") << file << QByteArray("a|b|c\n\n\nd\n") << QByteArray("g 4 0\n")
        << QByteArray();
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the "a" of the first card is one.
    QTest::newRow("bom_crlf") << QByteArray("g") << file
                              << QByteArray("\xEF\xBB\xBF"
                                            "a|b|c\r\nd|e|f\r\n")
                              << QByteArray("g 2 0\n") << QByteArray();
    // The file has CR line ends, so the lone LF is part of the second card, "d\ne|f", and the
    // count is 2, not 3.
    QTest::newRow("cr_lines_with_lone_lf")
        << QByteArray("g") << file << QByteArray("a|b|c\rd\ne|f\r") << QByteArray("g 2 0\n")
        << QByteArray();
    // The count stops at the end mark, so the card behind it is not counted.
    QTest::newRow("end_mark") << QByteArray("g") << file << QByteArray("a|b|c\n\x1A\nd|e|f\n")
                              << QByteArray("g 1 0\n") << QByteArray();
    // An empty list is still a list: it is printed with 0 cards, and nothing is said about it.
    QTest::newRow("empty_file") << QByteArray("g") << file << QByteArray() << QByteArray("g 0 0\n")
                                << QByteArray();
    QTest::newRow("shift_jis") << QByteArray("漢字") << file
                               << Encoded(QStringLiteral("竹|たけ|bamboo\r\nポ|ぽ|po\r\n"),
                                          "Shift-JIS")
                               << QByteArray("漢字 2 0\n") << QByteArray();
    QTest::newRow("upper_case_file")
        << QByteArray("g") << QStringLiteral("KANJILST.TXT") << QByteArray("a|b|c\n")
        << QByteArray("g 1 0\n") << QByteArray();
    // A folder without a card list gives no line on standard output but a message, which names the
    // list it is about.
    QTest::newRow("no_card_list") << QByteArray("g") << QString() << QByteArray() << QByteArray()
                                  << QByteArray("vantoro-import: g: cannot read ");
    // The name is printed escaped, so the message stays on one line; the test counts the line
    // breaks to make sure.
    QTest::newRow("line_break_in_name")
        << QByteArray("a\nb") << file << QByteArray("a|b|c\n") << QByteArray()
        << QByteArray("vantoro-import: \"a\\nb\": list name \"a\\nb\" holds \"\\n\" (U+000A)");
    // The bytes 1B and 07 enclose a sequence that would set a terminal's title. They must come out
    // as visible escapes, not as they are.
    QTest::newRow("escape_sequence_in_name")
        << QByteArray("a\x1B]0;x\x07") << file << QByteArray("a|b|c\n") << QByteArray()
        << QByteArray("vantoro-import: \"a\\x1b]0;x\\x07\": list name");
    QTest::newRow("name_not_utf8")
        << QByteArray("a\xFF") << file << QByteArray("a|b|c\n") << QByteArray()
        << QByteArray("vantoro-import: \"a\\xff\": the list name is no valid UTF-8\n");
}

// Builds a lists folder with the row's list in it, runs "lists" and checks output, status and
// message together: a good list leaves standard error empty, a bad one gives exactly one line
// there and status 1.
void TestLists::listsCommand()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, file);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, says);
    // The folder by its bytes, which need not be UTF-8.
    TScratchFolder home;
    // Creates the parent that mkdir below needs, and beside the row's list a hidden folder. No row
    // expects a line or a message for it, so the command has to pass it over.
    QVERIFY(QDir().mkpath(home.FilePath("vantoro/lists/.hidden")));
    const std::string folder =
        QFile::encodeName(home.Path()).toStdString() + "/vantoro/lists/" + name.toStdString();
    // The system call takes the bytes as they are; a QString could not carry the FF of the last
    // row through unchanged.
    QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
    // Removed by its bytes too: the scratch folder cannot name a name that is no UTF-8.
    const std::unique_ptr<const std::string, void (*)(const std::string *)> removed(
        &folder, [](const std::string *path) {
            // The error code takes up a failure to remove, so that nothing is thrown while the
            // guard is destroyed, which would end the program. The guard was made after the
            // scratch folder and the path, so it runs before either is gone, also when a failed
            // check leaves the test early.
            std::error_code ignored;
            std::filesystem::remove_all(*path, ignored);
        });
    if (!file.isEmpty()) {
        // The stream is a temporary and is closed at the end of this statement, so the file is
        // complete before the program starts.
        std::ofstream(folder + '/' + file.toStdString(), std::ios::binary)
            .write(list.constData(), list.size());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path());

    const TRun run =
        RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), {"lists"}, home.Path(), {}, environment);
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Status, says.isEmpty() ? 0 : 1);
    QVERIFY2(says.isEmpty() ? run.Err.isEmpty() : run.Err.startsWith(says), run.Err.constData());
    QCOMPARE(run.Err.count('\n'), says.isEmpty() ? 0 : 1);
    // Holds the row itself against the parser the drill's lists are read with: the number expected
    // from the command must be the parser's count of the same bytes.
    if (!out.isEmpty())
        QCOMPARE(out, name + ' ' + QByteArray::number(ParseKanjiList(View(list)).Count()) + " 0\n");
}

// Before the first named list there is no lists folder: no list, and nothing wrong.
void TestLists::listsWithoutTheFolder()
{
    // The scratch folder exists but has no vantoro/lists in it.
    TScratchFolder home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path());
    const TRun run =
        RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), {"lists"}, home.Path(), {}, environment);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(run.Err, QByteArray());
}

// The lists a mistyped name may have meant: fewest edits first (a character put in, taken
// out or changed costs one), then in byte order.
void TestLists::listsNearAName()
{
    TScratchFolder home;
    // From "grade1" the edits are 0 for itself, 1 for "grade", "grade10" and "gräde1", 2 for
    // "grad" and 5 for "kanji". The "ä" is one change although it has two bytes. Among the three
    // with one edit byte order decides, and "ä" starts with C3, after the "a". The folders are
    // made in another order than the one expected.
    for (const char *name : {"kanji", "grad", "grade10", "grade", "grade1", "gräde1"}) {
        const QString folder = QStringLiteral("vantoro/lists/") + QString::fromUtf8(name);
        QVERIFY(QDir().mkpath(home.FilePath(folder)));
        home.Write(folder + QStringLiteral("/kanjilst.txt"), "a|b|c\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path());
    const TRun run = RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY),
                                {"lists", "--near", "grade1"}, home.Path(), {}, environment);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Out, QByteArray("grade1\ngrade\ngrade10\ngräde1\ngrad\nkanji\n"));
}

// The third column of "lists" is the number of cards "review NAME" would write now, by the
// review's own rules; a history that cannot be read is said like a list that cannot be.
void TestLists::listsReviewCount_data()
{
    // A null array means that no history file is written, an empty one that the file is there
    // without a line. The two are told apart by isNull() in the test.
    QTest::addColumn<QByteArray>("history"); // null: none
    QTest::addColumn<QByteArray>("out");
    // Makes a history line: the time in UTC, the event and the card's three fields, separated by
    // tabs. The times are counted back from now because the review goes by age; fixed dates would
    // change the expected counts as time passes.
    const auto ago = [](int days, const char *event, const char *card) {
        return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate).toUtf8() +
               '\t' + event + '\t' + card + '\n';
    };
    const QByteArray yama = "山\tやま\tmountain", kawa = "川\tかわ\triver";
    QTest::newRow("no_history") << QByteArray() << QByteArray("g 3 0\n");
    QTest::newRow("empty_history") << QByteArray("") << QByteArray("g 3 0\n");
    QTest::newRow("two_missed") << ago(2, "miss", yama) + ago(1, "miss", kawa)
                                << QByteArray("g 3 2\n");
    // Neither card is due: the miss of "yama" lies 40 days back, and "kawa" was matched three
    // times after its miss. The lines run from the oldest to the newest, as a history grows.
    QTest::newRow("old_miss_and_learned")
        << ago(40, "miss", yama) + ago(3, "miss", kawa) + ago(2, "match", kawa) +
               ago(2, "match", kawa) + ago(1, "match", kawa)
        << QByteArray("g 3 0\n");
    // There are two misses, but the tree card is not in the list, so it cannot be reviewed and the
    // count is 1.
    QTest::newRow("card_no_longer_in_list")
        << ago(1, "miss", "木\tき\ttree") + ago(1, "miss", yama) << QByteArray("g 3 1\n");
}

void TestLists::listsReviewCount()
{
    QFETCH(QByteArray, history);
    QFETCH(QByteArray, out);
    TScratchFolder home;
    QVERIFY(QDir().mkpath(home.FilePath("vantoro/lists/g")));
    home.Write("vantoro/lists/g/kanjilst.txt", "山|やま|mountain\n川|かわ|river\n火|ひ|fire\n");
    if (!history.isNull())
        home.Write("vantoro/lists/g/history.tsv", history);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path());
    TRun run =
        RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), {"lists"}, home.Path(), {}, environment);
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Status, 0);
    QCOMPARE(run.Err, QByteArray());

    // A history that is no file cannot be read: the list is said, not counted.
    QFile::remove(home.FilePath("vantoro/lists/g/history.tsv"));
    // A folder in the place of the file makes reading fail whatever the user's rights. The file
    // has to be gone first, as a folder of that name could not be made beside it; in the row
    // without a history there was nothing to remove.
    QVERIFY(QDir().mkpath(home.FilePath("vantoro/lists/g/history.tsv")));
    run =
        RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), {"lists"}, home.Path(), {}, environment);
    // The list gets no line with a count of 0, which would look like a list with nothing to
    // review; the message on standard error takes its place.
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(run.Status, 1);
    QVERIFY2(run.Err.startsWith("vantoro-import: g: "), run.Err.constData());
}

// Cards that differ in one field only, of any length, have hashes apart: a hash that lost
// a field would make the duplicate test compare such cards in full, one with every other.
void TestLists::cardHashOfEveryField_data()
{
    QTest::addColumn<int>("field");  // the one that differs
    QTest::addColumn<int>("length"); // of the fields that do not
    // Eighteen rows: the field that differs takes all three places among neighbours that are
    // empty, short, round 16 bytes and longer.
    for (const int field : {0, 1, 2})
        for (const int length : {0, 3, 15, 16, 17, 40})
            QTest::addRow("field_%d_among_fields_of_%d", field, length) << field << length;
}

// Hashes 5000 cards that differ in one field and expects as many different values. If the hash
// passed over that field, they would all fall on one value.
void TestLists::cardHashOfEveryField()
{
    QFETCH(int, field);
    QFETCH(int, length);
    const std::string same(static_cast<std::size_t>(length), 'x');
    std::set<std::uint64_t> hashes;
    constexpr int Cards = 5000;
    for (int i = 0; i < Cards; ++i) {
        // Texts of every length to 40 bytes, so that both lanes and the tail see them.
        const std::string differs = std::to_string(i) + std::string(std::size_t(i % 30), 'y');
        std::array<std::string, 3> texts{same, same, same};
        // The other two fields keep the same text, so a difference in the hash can come only from
        // this one.
        texts[std::size_t(field)] = differs;
        hashes.insert(TCardHash()({texts[0], texts[1], texts[2]}));
    }
    // A set keeps equal values once, so its size falls short if two hashes meet. For an even hash
    // of 64 bits that is no source of chance failures: 5000 values make about 12.5 million pairs
    // against 1.8 * 10^19 values.
    QCOMPARE(hashes.size(), std::size_t(Cards));
}

// Status 2 is the refusal while the lock is held. The rows without a lock file show the one
// difference between the two ways to write: --list makes the file, -o does not.
void TestLists::writeWhileLocked_data()
{
    QTest::addColumn<bool>("named");    // --list g, else -o into the folder
    QTest::addColumn<bool>("lockFile"); // the folder has a .vantoro.lock
    QTest::addColumn<bool>("held");     // and another open file holds its lock
    QTest::addColumn<int>("status");

    QTest::newRow("named_list_held") << true << true << true << 2;
    QTest::newRow("named_list_free") << true << true << false << 0;
    QTest::newRow("named_list_without_lock_file_gets_one") << true << false << false << 0;
    QTest::newRow("output_file_held") << false << true << true << 2;
    QTest::newRow("output_file_free") << false << true << false << 0;
    QTest::newRow("output_file_without_lock_file_makes_none") << false << false << false << 0;
}

// Replaces a list while its folder may be locked, and checks that a refused write leaves the old
// files untouched and that a permitted one replaces the list and sets its settings back to the
// start.
void TestLists::writeWhileLocked()
{
    QFETCH(bool, named);
    QFETCH(bool, lockFile);
    QFETCH(bool, held);
    QFETCH(int, status);
    TScratchFolder home;
    const QString folder = home.FilePath("vantoro/lists/g");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray oldList("old|list|kept\n");
    // The start position 7 belongs to the old list; it tells afterwards whether the settings were
    // touched.
    const QByteArray oldSettings("[Configuration]\r\nspnStart=7\r\n");
    home.Write("vantoro/lists/g/kanjilst.txt", oldList);
    home.Write("vantoro/lists/g/Vantoro.ini", oldSettings);
    home.Write("in.tsv", "一\tイチ\tone\n");
    // This comes before the lock is taken, because the rows with a held lock need the file to be
    // there.
    if (lockFile)
        home.Write("vantoro/lists/g/.vantoro.lock", {});
    // The lock held as a drill's launcher holds it: another open file of the lock file.
    Vantoro::Base::TFd lock;
    std::string failedAt;
    // The lock lasts as long as the descriptor declared above, which lives to the end of the test,
    // so it is held during the whole run of the program. LockFolder must say Taken, or the test
    // would go on without a lock.
    if (held)
        QCOMPARE(Vantoro::Base::LockFolder(QFile::encodeName(folder).toStdString(), false, lock,
                                           failedAt),
                 Vantoro::Base::TLockStatus::Taken);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.Path());
    // --force lets the program replace the list that is there. It does not override the lock: the
    // held rows are still refused.
    QStringList arguments{"table", home.FilePath("in.tsv"), "--force"};
    // Both ways lead to the same file, once by the list's name and once by its path, so the checks
    // below serve for both.
    arguments << (named ? QStringList{"--list", "g"} : QStringList{"-o", folder + "/kanjilst.txt"});

    const TRun run =
        RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), arguments, home.Path(), {}, environment);
    QCOMPARE(run.Status, status);
    if (held) {
        QVERIFY2(run.Err.contains("is open in a drill"), run.Err.constData());
        // The refusal must come before the first write: both files still have their old bytes.
        QCOMPARE(home.Read("vantoro/lists/g/kanjilst.txt"), oldList);
        QCOMPARE(home.Read("vantoro/lists/g/Vantoro.ini"), oldSettings);
    } else {
        QCOMPARE(home.Read("vantoro/lists/g/kanjilst.txt"), QByteArray("一|イチ|one\n"));
        // The old position belonged to other cards, so with the new list the start goes from 7
        // back to 1.
        QVERIFY(home.Read("vantoro/lists/g/Vantoro.ini").contains("spnStart=1"));
    }
    // The lock file is there afterwards if the test made it or if the write went by the list's
    // name; -o into the folder adds none of its own.
    QCOMPARE(QFile::exists(folder + "/.vantoro.lock"), lockFile || named);
}

// Provides main() with a core application and no window system, so the tests run without a
// display. The file included after it holds the meta-object code, which a Q_OBJECT class defined
// in a source file needs in that same source file.
QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
