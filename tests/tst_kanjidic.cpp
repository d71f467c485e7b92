// The KANJIDIC source: its entries as cards, the order and filters of its options, the kanji
// those options leave out and what the notes say of them, the readings a cap keeps, the
// keys of the written list, the lines it leaves out, the fast reading of EUC-JP bytes
// against the plain one, and the dictionary the project installs.

#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/kanjidic.h"
#include "import/outputfile.h"
#include "importsupport.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QStringEncoder>
#include <QTest>

using namespace Vantoro::StudyList;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// Runs ConvertKanjidic on small dictionaries built in memory and on the installed one, and checks
// the cards, notes and counts it gives back. Options mostly come as command-line words through
// ParseCommandLine, so that a row covers their parsing too; some tests set fields of
// TKanjidicOptions directly. Where the written list matters, the cards go on through WriteCardList
// and ReadBack, and are compared as TCards, three strings to a card. Each slot ending in _data
// supplies the rows of the slot named without that ending. The tests share constant fixtures and
// no changing state, so they do not depend on their order.
TCards Expected(const std::vector<TImportCard> &cards)
{
    TCards expected;
    // The order of the fields is part of what is compared: kanji, then readings, then meanings.
    for (const TImportCard &card : cards)
        expected << QStringList{card.Field[0], card.Field[1], card.Field[2]};
    return expected;
}

// The keys of a UTF-8 list, by card number from 1: "3:G1-01".
QStringList Keys(const std::string &bytes)
{
    QStringList keys;
    // The number of a line serves as the number of its card, which holds while the list has one
    // line for each card. Empty parts are skipped and not counted.
    const QStringList lines = QString::fromStdString(bytes).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The text before the first "=" is taken as the key, so a fixture read with this helper
        // must have no "=" in its readings or meanings. A line without one adds nothing.
        const qsizetype equals = lines[i].indexOf(u'=');
        if (equals >= 0)
            keys << QStringLiteral("%1:%2").arg(i + 1).arg(lines[i].left(equals));
    }
    return keys;
}

// The 80 kanji of the first school grade.
const QString FirstGrade = QStringLiteral(
    "一右雨円王音下火花貝学気九休玉金空月犬見五口校左三山子四糸字耳七車手十出女小上森人水正生青"
    "夕石赤千川先早草足村大男竹中虫町天田土二日入年白八百文木本名目立力林六");

// A small dictionary: grades, frequency ranks and strokes chosen to test the order.
const QStringList OrderFixture{
    QStringLiteral("右 3126 U53f3 G1 S5 F602 ウ ユウ みぎ {right}"),
    QStringLiteral("円 315F U5186 G1 S4 エン まる.い {circle} {yen}"),
    QStringLiteral("一 306C U4e00 G1 S1 F2 イチ ひと.つ {one}"),
    QStringLiteral("唖 3022 U5516 S10 ア おし {mute}"),
    QStringLiteral("口 387D U53e3 G1 S3 コウ くち {mouth}"),
    QStringLiteral("亜 3021 U4e9c G8 S7 F1509 ア つ.ぐ {Asia}"),
    QStringLiteral("王 3226 U738b G1 S4 F684 オウ {king}"),
    QStringLiteral("娃 3023 U5a03 G9 S9 ア うつく.しい {beautiful}"),
    QStringLiteral("引 3430 U5f15 G2 S4 F218 イン ひ.く {pull}"),
    QStringLiteral("阿 3024 U963f G9 S8 F1126 ア オ {Africa}"),
    QStringLiteral("牙 3267 U7259 G8 S5 S4 F2067 ガ きば {tusk}"),
    QStringLiteral("雨 3631 U96e8 G1 S8 F950 ウ あめ {rain}"),
    QStringLiteral("丑 3D3E U4e11 G10 S4 チュウ うし {sign of the ox}"),
    QStringLiteral("土 455A U571f G1 S3 ド ト つち {soil}"),
};

// Five kanji of grade 1 and one of grade 3: 力 has three on readings before its kun one,
// 上 many of both, 校 and 王 no kun reading, and 畑 (made in Japan) no on reading.
const QByteArray Dictionary = QStringEncoder("EUC-JP").encode(QStringLiteral(
    "# KANJIDIC\n"
    "力 4E4F U529b G1 S2 F62 J4 リョク リキ リイ ちから T1 か {power} {strength}\n"
    "上 3E65 U4e0a G1 S3 F35 J4 ジョウ ショウ シャン うえ -うえ うわ- かみ あ.げる {above} {up}\n"
    "校 3B3B U6821 G1 S10 F294 J4 コウ キョウ {exam} {school}\n"
    "王 3226 U738b G1 S4 F681 J3 オウ -ノウ {king} {rule}\n"
    "畑 4829 U7551 G3 S9 F1304 J2 はた はたけ -ばたけ {farm} {field}\n"));

TImportResult Convert(const QStringList &options, const QString &onlyKanji = QString())
{
    // The options go through the parser as a user would type them, with the name of the source put
    // in front.
    TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + options));
    // A null string means that no selection was given and leaves OnlyKanji as the parser set it.
    // An empty string that is not null would set an empty selection instead, so rows without one
    // must pass QString().
    if (!onlyKanji.isNull()) {
        std::vector<char32_t> kanji;
        // Each code point is taken, kanji or not, because the text does not pass through
        // KanjiOfText here. The row only_kanji_names_each_reason uses this to put a Latin letter
        // into the selection.
        for (const uint c : onlyKanji.toUcs4())
            kanji.push_back(c);
        request.OptionsAs<TKanjidicOptions>().OnlyKanji = kanji;
    }
    return ConvertKanjidic(View(Dictionary), request.OptionsAs<TKanjidicOptions>());
}

// The cards, counts and notes of the bytes read a line at a time, as those of the text
// decoded whole.
void CompareWithDecoded(const QByteArray &bytes, const TKanjidicOptions &options)
{
    // Both calls get the same bytes and options, so a difference can come from the way of reading
    // alone.
    const TImportResult fast = ConvertKanjidic(View(bytes), options);
    const TImportResult plain = ConvertKanjidicDecoded(View(bytes), options);
    QCOMPARE(fast.LeftOut, plain.LeftOut);
    QCOMPARE(fast.Filtered, plain.Filtered);
    // The sizes must be compared before the loop, which takes its bound from one result and
    // indexes both. A failed QCOMPARE returns from this helper and not from the slot that called
    // it, so a second comparison in the caller still runs.
    QCOMPARE(fast.Cards.size(), plain.Cards.size());
    for (std::size_t i = 0; i < fast.Cards.size(); ++i) {
        // The place in the source is compared as well as the text: a way of reading that counted
        // line ends differently could give the same fields with other line numbers.
        QCOMPARE(fast.Cards[i].Line, plain.Cards[i].Line);
        QCOMPARE(fast.Cards[i].Group, plain.Cards[i].Group);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(fast.Cards[i].Field[k], plain.Cards[i].Field[k]);
    }
    QCOMPARE(fast.Notes.size(), plain.Notes.size());
    // Notes are compared in order and by their full text, so the fast way must find the same
    // broken lines and also give the same reason for each.
    for (std::size_t i = 0; i < fast.Notes.size(); ++i) {
        QCOMPARE(fast.Notes[i].Line, plain.Notes[i].Line);
        QCOMPARE(fast.Notes[i].Text, plain.Notes[i].Text);
    }
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test slot once for every
// row of its _data slot, or once if it has none. A new test must therefore be declared here, and
// under private slots. Q_OBJECT in a .cpp file needs the .moc include at the end of the file.
class TestKanjidic : public QObject {
    Q_OBJECT

private slots:
    void kanjidicEntries_data();
    void kanjidicEntries();
    void kanjidicOrderAndFilters_data();
    void kanjidicOrderAndFilters();
    void kanjidicKeys();
    void kanjidicCodeFields_data();
    void kanjidicCodeFields();
    void kanjidicMalformedLines_data();
    void kanjidicMalformedLines();
    void kanjidicBytesAsDecoded_data();
    void kanjidicBytesAsDecoded();
    void kanjidicUtf8AsDecoded_data();
    void kanjidicUtf8AsDecoded();
    void debianKanjidic();
    void debianKanjidicListsKept_data();
    void debianKanjidicListsKept();
    void choice_data();
    void choice();
    void filtersNamed_data();
    void filtersNamed();
    void kanjiSelectionEncodings_data();
    void kanjiSelectionEncodings();
};

void TestKanjidic::kanjidicEntries_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("card");

    // "ひと-" loses its dash and "ひと.つ" becomes "ひと(つ)", so the two stay apart as readings. かず and い
    // follow T1 and are left out. The second meaning has a space, a dot and brackets inside its
    // braces, and must stay in one piece.
    QTest::newRow("on_then_kun_okurigana_prefix_and_names")
        << QStringLiteral("一 306C U4e00 B1 G1 S1 XJ05021 F2 J4 N1 イチ イツ ひと- ひと.つ T1 かず "
                          "い {one} {one radical (no.1)}")
        << QStringList{"一", "イチ・イツ・ひと・ひと(つ)", "one; one radical (no.1)"};
    // The line mixes the kinds as した, カ, さ.げる, ゲ. The card has カ and ゲ first, then した and さ(げる),
    // each kind in the order of the line.
    QTest::newRow("on_readings_first_wherever_they_stand")
        << QStringLiteral("下 323C U4e0b G1 S3 した カ さ.げる ゲ {below} {down}")
        << QStringList{"下", "カ・ゲ・した・さ(げる)", "below; down"};
    // "なま-" repeats なま once its dash is gone and is dropped. "-う" becomes う, which is not the same
    // reading as う(む), so both of these stay.
    QTest::newRow("suffix_dash_dropped_then_repeat_left_out")
        << QStringLiteral("生 4038 U751f G1 S5 セイ ショウ い.きる なま なま- -う う.む T1 あさ "
                          "{life} {genuine}")
        << QStringList{"生", "セイ・ショウ・い(きる)・なま・う・う(む)", "life; genuine"};
    // An on reading can have a dash too: "-ネン" becomes ネン, which the card already has.
    QTest::newRow("katakana_suffix_reading")
        << QStringLiteral("年 472F U5e74 G1 S6 ネン -ネン とし {year}")
        << QStringList{"年", "ネン・とし", "year"};
    // T2 ends the readings as T1 does, here without a T1 before it: のぎ and のぎへん are not on the
    // card.
    QTest::newRow("radical_names_after_T2")
        << QStringLiteral("禾 3253 U79be B115 G9 S5 カ いね T2 のぎ のぎへん {two-branch tree "
                          "radical (no. 115)}")
        << QStringList{"禾", "カ・いね", "two-branch tree radical (no. 115)"};
    // An entry with codes alone is still a card, with two empty fields, and gets no note.
    QTest::newRow("no_readings_no_meanings")
        << QStringLiteral("丶 3D3D U4e36 B3 S1") << QStringList{"丶", "", ""};
    // More readings than are compared with each other directly, each of them twice.
    const QStringList on = QStringLiteral("カ キ ク ケ コ サ シ ス セ ソ").split(u' ');
    const QStringList kun =
        QStringLiteral("か き く け こ さ し す せ そ た ち つ て と").split(u' ');
    // The 15 kun and 10 on readings are given twice, 50 in all, and 25 must remain. The kun ones
    // stand first in the line and still come last on the card. か and カ count as different
    // readings.
    QTest::newRow("fifty_readings_each_kept_once_in_order")
        << QStringLiteral("木 4C5A U6728 G1 S4 %1 %2 %1 %2 {tree}")
               .arg(kun.join(u' '), on.join(u' '))
        << QStringList{"木", (on + kun).join(u'・'), "tree"};
}

void TestKanjidic::kanjidicEntries()
{
    QFETCH(QString, line);
    QFETCH(QStringList, card);

    const TImportResult result = ConvertKanjidic(View(Kanjidic({line})), {});
    QCOMPARE(Joined(result.Notes), QString());
    QCOMPARE(result.Cards.size(), 1u);
    QCOMPARE(result.Cards.front().Line, 2);
    // Writing the list and reading it back checks the fields as they survive the file, not just as
    // the converter holds them.
    const TCardList list = WriteCardList(result.Cards, {});
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), TCards{card});
}

void TestKanjidic::kanjidicOrderAndFilters_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("onlyKanji"); // the text of --only-kanji; null: none
    QTest::addColumn<QString>("kanji");     // the cards' kanji, in order

    // Grade, then frequency (none last), then strokes, then the file: 円 and 口 have no
    // frequency, 口 and 土 the same strokes.
    QTest::newRow("default_order")
        << QStringList() << QString() << QStringLiteral("一右王雨口土円引亜牙阿娃丑唖");
    // The grades are asked for as 2,1 and the cards still come as grade 1, then grade 2: the
    // option selects and does not sort.
    QTest::newRow("grades") << QStringList{"--grade", "2,1"} << QString()
                            << QStringLiteral("一右王雨口土円引");
    // Grade 0 asks for the kanji that have no G field; 唖 is the one entry of the fixture without
    // it.
    QTest::newRow("no_grade") << QStringList{"--grade", "0"} << QString() << QStringLiteral("唖");
    // Kanji without an F field fail any maximum, so 円, 口 and 土 go although they are of grade 1. 引
    // has rank 218, better than 右 with 602, but comes last because the grade is compared first.
    QTest::newRow("frequency_max_keeps_ranked_only")
        << QStringList{"--frequency-max", "700"} << QString() << QStringLiteral("一右王引");
    // 牙 has "S5 S4": the first S field is the count.
    QTest::newRow("strokes_range")
        << QStringList{"--strokes", "4-5"} << QString() << QStringLiteral("右王円引牙丑");
    // A single number is a range of one, and the value may be joined to its option with "=".
    QTest::newRow("strokes_one_number")
        << QStringList{"--strokes=3"} << QString() << QStringLiteral("口土");
    // A kanji must pass all the filters. 牙 passes with grade 8, 5 strokes and rank 2067, under
    // 2100; 亜 has 7 strokes and fails, and 円 has no rank.
    QTest::newRow("filters_combined")
        << QStringList{"--grade", "1,8", "--strokes", "1-5", "--frequency-max", "2100"} << QString()
        << QStringLiteral("一右王牙");
    // The order of the text replaces that of grade and frequency. 王 stands in it twice and gives
    // one card, at its first place; kana, digits and punctuation give none.
    QTest::newRow("only_kanji_in_their_order")
        << QStringList() << QStringLiteral("第1課: 王と土、一。\n王 山 唖\n")
        << QStringLiteral("王土一唖");
    // The other filters still apply to a selection: 唖 has no grade and goes, while 王 stays before
    // 一 as in the text.
    QTest::newRow("only_kanji_and_a_grade")
        << QStringList{"--grade", "1"} << QStringLiteral("唖王一") << QStringLiteral("王一");
}

void TestKanjidic::kanjidicOrderAndFilters()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, onlyKanji);
    QFETCH(QString, kanji);

    TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    if (!onlyKanji.isNull()) {
        // The row's text goes through KanjiOfText as UTF-8 bytes, so picking the kanji out of a
        // sentence is tested along with the selection.
        const TKanjiSelection selection = KanjiOfText(View(onlyKanji.toUtf8()));
        request.OptionsAs<TKanjidicOptions>().OnlyKanji = selection.Kanji;
    }
    const TImportResult result =
        ConvertKanjidic(View(Kanjidic(OrderFixture)), request.OptionsAs<TKanjidicOptions>());
    const TCardList list = WriteCardList(result.Cards, {});
    const TCards cards = ReadBack(list.Bytes, TOutputEncoding::Utf8);
    // What was written must read back as the converter's own cards before the order is judged from
    // the list.
    QCOMPARE(cards, Expected(result.Cards));
    QCOMPARE(Kanji(cards), kanji);
    // 山 is in no dictionary of the fixture: the learner hears of it.
    QCOMPARE(Joined(result.Notes).contains(u"山"), onlyKanji.contains(u"山"));
}

void TestKanjidic::kanjidicKeys()
{
    // Twelve first-grade kanji, one of the second grade, one without a grade.
    QStringList lines;
    const QString twelve = QStringLiteral("一二三四五六七八九十百千");
    // Strokes and frequency both rise with the place in the string, so sorting keeps the twelve in
    // their written order and the key positions below can be told in advance.
    for (qsizetype i = 0; i < twelve.size(); ++i)
        lines << QStringLiteral("%1 0000 G1 S%2 F%3 {n}").arg(twelve[i]).arg(i + 1).arg(i + 1);
    lines << QStringLiteral("引 3430 G2 S4 {pull}") << QStringLiteral("唖 3022 S10 {mute}");
    const QByteArray dictionary = Kanjidic(lines);

    const TCardList list = WriteCardList(ConvertKanjidic(View(dictionary), {}).Cards, {});
    // A key opens each group of ten cards and the count starts again with each grade: cards 1 to
    // 10 are G1-01, 11 and 12 are G1-02, 13 is the kanji of grade 2. A kanji without a grade is
    // put under G0, after the graded ones.
    QCOMPARE(Keys(list.Bytes), (QStringList{"1:G1-01", "11:G1-02", "13:G2-01", "14:G0-01"}));
    QCOMPARE(Kanji(ReadBack(list.Bytes, TOutputEncoding::Utf8)), twelve + QStringLiteral("引唖"));

    TKanjidicOptions only;
    // The selection is set in the reverse of the usual order, so that following it can be told
    // from sorting by grade.
    only.OnlyKanji = std::vector<char32_t>{U'唖', U'一'};
    const TCardList lesson = WriteCardList(ConvertKanjidic(View(dictionary), only).Cards, {});
    // A list made from a selection has no keys, since its cards follow the text and not the
    // grades.
    QCOMPARE(Keys(lesson.Bytes), QStringList());
    QCOMPARE(Kanji(ReadBack(lesson.Bytes, TOutputEncoding::Utf8)), QStringLiteral("唖一"));
}

void TestKanjidic::kanjidicCodeFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("kept");

    // The first G, S, F and J fields count; a longer or a dashed one is no field.
    const QString repeated = QStringLiteral("川 406E G2 G1 S3 S4 F12 F9 J1 J2 セン かわ {river}");
    QTest::newRow("first_grade") << repeated << QStringList{"--grade", "2"} << true;
    QTest::newRow("later_grade") << repeated << QStringList{"--grade", "1"} << false;
    QTest::newRow("first_strokes") << repeated << QStringList{"--strokes", "3"} << true;
    QTest::newRow("later_strokes") << repeated << QStringList{"--strokes", "4"} << false;
    // The first rank, 12, is over the maximum of 11 and the kanji goes. If the later F9 counted,
    // it would stay.
    QTest::newRow("first_frequency") << repeated << QStringList{"--frequency-max", "11"} << false;
    QTest::newRow("first_jlpt") << repeated << QStringList{"--jlpt", "1"} << true;
    QTest::newRow("later_jlpt") << repeated << QStringList{"--jlpt", "2"} << false;
    // None of G12345678, -G5 and G1x counts as a grade, so the kanji is found under grade 0. None
    // of them may cost the line its place either: the test expects no note.
    QTest::newRow("long_and_dashed_fields_no_grade")
        << QStringLiteral("川 406E G12345678 -G5 G1x S3 {river}") << QStringList{"--grade", "0"}
        << true;
    // What looks like a field after T1 is still one; only readings end there.
    QTest::newRow("fields_after_names")
        << QStringLiteral("川 406E セン T1 かわ G3 {river}") << QStringList{"--grade", "3"} << true;
}

void TestKanjidic::kanjidicCodeFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    QFETCH(bool, kept);

    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const TImportResult result =
        ConvertKanjidic(View(Kanjidic({line})), request.OptionsAs<TKanjidicOptions>());
    // A kanji that a filter turns away gives no note, so the notes are empty whether the card is
    // kept or not.
    QCOMPARE(Joined(result.Notes), QString());
    QCOMPARE(result.Cards.size(), kept ? 1u : 0u);
}

void TestKanjidic::kanjidicMalformedLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("line");     // of the note
    QTest::addColumn<QString>("note"); // part of it
    QTest::addColumn<QString>("kanji");

    const QString mountain = QStringLiteral("山 3B33 G1 S3 サン やま {mountain}");
    const QString river = QStringLiteral("川 406E G1 S3 セン かわ {river}");
    QTest::newRow("first_field_katakana")
        << Kanjidic({mountain, QStringLiteral("ア 2522 {katakana a}"), river}) << QStringList() << 3
        << QStringLiteral("not a KANJIDIC entry") << QStringLiteral("山川");
    // Random bytes read as KANJIDIC gave cards whose kanji was a C1 control character.
    QTest::newRow("first_field_control_character")
        << (mountain + QStringLiteral("\n\u0085 3021 {x}\n") + river + u'\n').toUtf8()
        << QStringList{"--input-encoding", "utf-8"} << 2 << QStringLiteral("not a KANJIDIC entry")
        << QStringLiteral("山川");
    // The text breaks off inside a meaning, but the line itself ends normally and another follows,
    // so the reason given is the brace and not the end of the file.
    QTest::newRow("brace_never_closed")
        << Kanjidic({mountain, QStringLiteral("必 492C G4 S5 ヒツ かなら.ず {invaria"), river})
        << QStringList() << 3 << QStringLiteral("a \"{\" that is never closed")
        << QStringLiteral("山川");
    // A byte that is no EUC-JP leaves the line out, and --replace does not take it in.
    const QByteArray badMeaning =
        Kanjidic({mountain}) + Encoded(QStringLiteral("谷 432B G2 S7 コク たに {val"), "EUC-JP") +
        "\xFFley}\n" + Encoded(river + u'\n', "EUC-JP");
    // 0xFF occurs in no EUC-JP character. In the C++ literal the "l" after it ends the hexadecimal
    // escape, as it is no hexadecimal digit; a letter from a to f there would be taken into the
    // escape.
    QTest::newRow("bad_byte_in_a_meaning")
        << badMeaning << QStringList() << 3 << QStringLiteral("bytes that are not EUC-JP")
        << QStringLiteral("山川");
    QTest::newRow("bad_byte_in_a_meaning_replace")
        << badMeaning << QStringList{"--replace"} << 3
        << QStringLiteral("bytes that are not EUC-JP") << QStringLiteral("山川");
    QByteArray cut = Kanjidic({mountain, river, QStringLiteral("必 492C G4 S5 ヒツ かなら.ず")});
    // Taking off the final newline is the whole damage. The line has no open brace, and an entry
    // without meanings is allowed, so the missing line end alone marks it as cut off.
    cut.chop(1);
    QTest::newRow("cut_off_last_line")
        << cut << QStringList() << 4 << QStringLiteral("the file ends inside this line")
        << QStringLiteral("山川");
}

void TestKanjidic::kanjidicMalformedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, line);
    QFETCH(QString, note);
    QFETCH(QString, kanji);

    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const TImportResult result =
        ConvertKanjidic(View(bytes), request.OptionsAs<TKanjidicOptions>());
    // One line left out and one note for it: a bad line must be neither reported twice nor dropped
    // in silence.
    QCOMPARE(result.LeftOut, 1);
    QCOMPARE(result.Notes.size(), 1u);
    QCOMPARE(result.Notes.front().Line, line);
    QVERIFY2(result.Notes.front().Text.contains(note), qPrintable(result.Notes.front().Text));
    QVERIFY(result.Notes.front().Text.contains(u"left out"));
    // The list is written with the write options of the parsed request, not with defaults, so the
    // row's own arguments reach the writer too.
    QCOMPARE(
        Kanji(ReadBack(WriteCardList(result.Cards, request.Write).Bytes, TOutputEncoding::Utf8)),
        kanji);
}

void TestKanjidic::kanjidicBytesAsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Mountain holds the line the Kanjidic helper adds as well as the entry. Rows that use it
    // twice therefore have that line in the middle of their bytes too.
    const QByteArray mountain = Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {mountain}")});
    const QString one =
        QStringLiteral("一 306C G1 S1 F2 J4 イチ ひと- ひと.つ -かず T1 かず T2 いち "
                       "{one} {one radical (no.1)}");
    // One entry brings together what the byte reader has to sort out: codes, both dashes,
    // okurigana, names after T1 and T2, and a meaning with spaces.
    QTest::newRow("readings_names_and_codes") << Kanjidic({one});
    QTest::newRow("tabs_and_leading_blanks")
        << Kanjidic({QStringLiteral(" \t川\t406E\tG1\tS3 S4\tセン\tかわ\t{river}")});
    QTest::newRow("tabs_only_after_a_code")
        << Kanjidic({QStringLiteral("山 3B33\tG1\tS3\tサン\tやま\t{mountain}")});
    QTest::newRow("later_code_fields_ignored")
        << Kanjidic({QStringLiteral("川 G2 G1 S3 S4 F12 F9 J1 J2 G12345678 -G5 セン {river}")});
    QTest::newRow("blank_and_comment_lines")
        << Kanjidic({QStringLiteral("\u3000 \t"), QStringLiteral("#山 3B33 {x}"), one});
    // In EUC-JP, 0x8E starts a two-byte half-width kana and 0x8F a three-byte JIS X 0212
    // character. A reader that took two high bytes for every character would lose its place at the
    // second.
    QTest::newRow("half_width_kana_and_jis_x_0212")
        << Kanjidic({one}) + "\x8e\xb1 2522 {a}\n" + "\x8f\xb0\xa1 3021 \x8e\xb1 {b}\n";
    // 0xB0 is a lead byte followed by a space instead of its second byte. 0xA9 0xA1 is well formed
    // but lies in row 9, where JIS X 0208 has no characters. A good entry follows the broken
    // lines, to show that both ways find their place again.
    QTest::newRow("broken_and_unmapped_codes")
        << mountain + "\xb0 3021 {x}\n" + "\xa9\xa1 3021 {x}\n" + mountain + "\xff\n" + mountain;
    // Lines ended by CR alone, one of them longer than the stretch a line's end is looked
    // for in.
    QTest::newRow("cr_lines_long_and_short")
        << QByteArray(
               Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {%1}").arg(QString(600, u'm')),
                         QStringLiteral("川 406E G1 S3 セン かわ {river}"), one}))
               .replace('\n', '\r');
    // 0xBB 0xB3 is 山, its JIS code 3B33 with the high bit of each byte set. The CR falls between
    // the code and the meaning, while the other lines end in LF, so both ways must agree on
    // whether it ends a line.
    QTest::newRow("lone_cr_cuts_an_entry") << mountain + "\xbb\xb3 3B33\r{mountain}\n";
    QTest::newRow("unclosed_brace_and_kanji_alone") << Kanjidic(
        {QStringLiteral("山 {mountain"), QStringLiteral("山"), QStringLiteral("山山 {x}")});
    // Empty braces stand before, between and after real content, and the second line ends right
    // after an opening brace.
    QTest::newRow("empty_and_lone_braces")
        << Kanjidic({QStringLiteral("山 {} サン {}{mountain} {}"), QStringLiteral("川 セン {")});
    // A UTF-8 line in the middle of EUC-JP bytes: the two ways must treat it alike and agree again
    // on the line after it.
    QTest::newRow("utf8_line") << mountain + QStringLiteral("川 406E {river}\n").toUtf8() +
                                      mountain;
    // Two equal entries, the second without its newline, so the same text is seen both as a whole
    // line and as a cut one.
    QByteArray cut = Kanjidic({one, one});
    cut.chop(1);
    QTest::newRow("cut_last_line") << cut;
    // kanjidic is one of the packages the project installs (debianKanjidic says so).
    QTest::newRow("debian_kanjidic") << QByteArray::fromStdString(
        QFile::exists(KanjidicDefaultPath) ? ReadInputFile(KanjidicDefaultPath) : std::string());
}

// The entries read from the bytes of EUC-JP lines are those of the decoded lines, and the
// lines they are no entry of get the notes of the general way.
void TestKanjidic::kanjidicBytesAsDecoded()
{
    QFETCH(QByteArray, bytes);
    CompareWithDecoded(bytes, {});
    // And with the kanji the filters leave out counted.
    TKanjidicOptions firstGrade;
    // Without a filter both Filtered counts could be zero and agree for no reason; a grade makes
    // the comparison count for entries of other grades.
    firstGrade.Grades = {1};
    CompareWithDecoded(bytes, firstGrade);
}

// A KANJIDIC in UTF-8 is read a line at a time from its bytes too, with the decoded
// text's rules for its mark, its broken lines and its lines in Shift-JIS.
void TestKanjidic::kanjidicUtf8AsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray mountain = QStringLiteral("山 3B33 G1 S3 サン やま {mountain}\n").toUtf8();
    const QByteArray river = QStringLiteral("川 406E G1 S3 セン かわ {river}\n").toUtf8();
    QTest::newRow("plain") << mountain + river;
    QTest::newRow("byte_order_mark") << "\xEF\xBB\xBF" + mountain + river;
    // 山 is E5 B1 B1 in UTF-8; here its last byte is missing and a space comes in its place.
    QTest::newRow("broken_line") << mountain + "\xE5\xB1 3B33 {x}\n" + river;
    QTest::newRow("shift_jis_line")
        << mountain + Encoded(QStringLiteral("谷 432B G2 コク たに {valley}\n"), "Shift-JIS") +
               river;
    // The first line ends in CR and the second in LF, so one input has both line ends.
    QTest::newRow("cr_lines") << QByteArray(mountain).replace('\n', '\r') + river;
    QTest::newRow("cut_last_line") << mountain + river.chopped(1);
    // The installed EUC-JP file is turned into UTF-8 in memory. QStringDecoder::decode returns a
    // proxy and not a QString, so it is converted by name before toUtf8 can be called. Without the
    // file the row compares empty input, and debianKanjidic is the test that fails.
    QTest::newRow("debian_kanjidic")
        << (QFile::exists(KanjidicDefaultPath)
                ? QStringDecoder("EUC-JP")
                      .decode(QByteArray::fromStdString(ReadInputFile(KanjidicDefaultPath)))
                      .
                      operator QString()
                      .toUtf8()
                : QByteArray());
}

void TestKanjidic::kanjidicUtf8AsDecoded()
{
    QFETCH(QByteArray, bytes);
    TKanjidicOptions options;
    // The encoding is set here and not left to the default, under which the other tests read
    // EUC-JP.
    options.Encoding = TInputEncoding::Utf8;
    CompareWithDecoded(bytes, options);
}

void TestKanjidic::debianKanjidic()
{
    // kanjidic is one of the packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");

    TWorkFolder folder;
    // The tool itself is run, with the folder as its working directory, so the relative name
    // g1.txt is looked for there afterwards.
    const TRun run = RunTool({"kanjidic", "--grade", "1", "-o", "g1.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    const TRecordSet firstGrade = LoadKanjiList(folder.FilePath("g1.txt").toStdString());
    // The count is needed beside the set comparison below: a set hides duplicates, and 80 records
    // with 80 different kanji leave no room for one.
    QCOMPARE(firstGrade.Count(), 80);
    QSet<QString> kanji;
    for (std::int32_t i = 0; i < firstGrade.Count(); ++i) {
        const std::string_view text = firstGrade.Text(i, TColumn::Kanj);
        kanji << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    QSet<QString> expected;
    // Going through the string by QChar is enough, as each of these kanji is a single UTF-16 unit.
    for (const QChar c : FirstGrade)
        expected << QString(c);
    QCOMPARE(kanji, expected);
    // The file starts with the key itself, so there is no byte order mark in front of it.
    QVERIFY(folder.Read("g1.txt").startsWith("G1-01="));

    // The whole dictionary, in both encodings, reads back card for card.
    const std::string bytes = ReadInputFile(KanjidicDefaultPath);
    const TImportResult result = ConvertKanjidic(bytes, {});
    // Not one line of the real dictionary may be refused, which guards against rules for malformed
    // lines that are too strict.
    QCOMPARE(result.LeftOut, 0);
    QVERIFY(result.Cards.size() > 6000);
    for (const TOutputEncoding encoding : {TOutputEncoding::Utf8, TOutputEncoding::ShiftJis}) {
        const TCardList list = WriteCardList(result.Cards, {encoding, false});
        // Each card must be written in Shift-JIS too, so no kanji, reading or meaning of the
        // dictionary may be lost for want of a character there.
        QCOMPARE(list.Written, static_cast<std::int64_t>(result.Cards.size()));
        QCOMPARE(ReadBack(list.Bytes, encoding), Expected(result.Cards));
    }
}

void TestKanjidic::debianKanjidicListsKept_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::int64_t>("written");
    QTest::addColumn<QByteArray>("sha256"); // of the list as this program writes it
    QTest::addColumn<QString>("notes");     // what it says of the dictionary

    // The hashes in these rows hold for one content of the installed dictionary and one form of
    // the list. A change in either, down to a separator or the order of two cards, changes them,
    // so a new value belongs with an intended change of output.
    QTest::newRow("every_kanji")
        << QStringList() << std::int64_t(6355)
        << QByteArray("ed03111e2d39c132aac2c457a62eedb9fd5bb68b7b28bbcfb7a9ce3a9cf4cbec")
        << QString();
    // The same 6355 kanji as in the row before; the bytes differ by the encoding, hence a hash of
    // its own.
    QTest::newRow("every_kanji_shift_jis")
        << QStringList{"--encoding", "shift-jis"} << std::int64_t(6355)
        << QByteArray("7795bd0db4f764e7e4eefe71c11be5450fb7c8448b789bdc93bd8ca2f24607b7")
        << QString();
    // The 228 cards written and the 12 kanji without a kun reading make up the 240 that the grades
    // let through.
    QTest::newRow("grades_1_2_kun_two_meanings")
        << QStringList{"--grade", "1,2", "--readings", "kun", "--max-meanings", "2"}
        << std::int64_t(228)
        << QByteArray("827fcf2a462b511780eb41a5f11547622b168a332949999b4d444b7d13b7af1a")
        << "0: 12 kanji without a kun reading left out";
    QTest::newRow("jlpt_three_on_readings")
        << QStringList{"--jlpt", "1,2,3,4", "--max-readings", "3", "--readings", "on"}
        << std::int64_t(2221)
        << QByteArray("74adee7bacbf8be11af30b01d2746cd5646b938635c1299f893413306baf0723")
        << "0: 9 kanji without an on reading left out";
    QTest::newRow("no_grade_frequent")
        << QStringList{"--grade", "0", "--frequency-max", "2000"} << std::int64_t(12)
        << QByteArray("be8c42015a6a0f5e132ffebd3460753db77c6f8a561d4d87be117a23a587cacc")
        << QString();
    QTest::newRow("strokes_one_reading_one_meaning")
        << QStringList{"--strokes", "3-9", "--max-readings", "1", "--max-meanings", "1"}
        << std::int64_t(1732)
        << QByteArray("76814dc25b4cf30a8de364db4b62871f148f6ff317cfdd9f4b0bbd1b7e46a18e")
        << QString();
    // A repeated --grade adds to the earlier one: 8, then 9 and 10, gives all three grades.
    QTest::newRow("grades_8_to_10")
        << QStringList{"--grade", "8", "--grade", "9,10", "--replace"} << std::int64_t(1864)
        << QByteArray("a202e57acb3c02ab327937b5d7e6e20cd6d5c5776634754655b13e9ee73db277")
        << QString();
}

void TestKanjidic::debianKanjidicListsKept()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::int64_t, written);
    QFETCH(QByteArray, sha256);
    QFETCH(QString, notes);
    // kanjidic is one of the packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const std::string dictionary = ReadInputFile(KanjidicDefaultPath);
    const auto &options = request.OptionsAs<TKanjidicOptions>();
    const TImportResult result = ConvertKanjidic(dictionary, options);
    QCOMPARE(Joined(result.Notes), notes);
    const TCardList list = WriteCardList(result.Cards, request.Write);
    QCOMPARE(list.Written, written);
    // Notes of the writer are kept apart from those of the converter, and there must be none: each
    // card could be written as it was.
    QCOMPARE(list.Notes.size(), std::size_t(0));
    const QByteArray bytes(list.Bytes.data(), qsizetype(list.Bytes.size()));
    // The hash is taken over the bytes as they would stand in the file, so it covers keys, line
    // ends and encoding along with the cards.
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), sha256);

    // As the run writes it, each card into the writer as it is made: the same list, with
    // the same places and counts.
    TCardListWriter writer(request.Write);
    // In this form the cards go to the writer and the result carries just the notes and counts,
    // which is why its Cards must be empty. Finish may be called only after the conversion, when
    // the writer has all the cards.
    const TImportResult streamed = ConvertKanjidic(dictionary, options, writer);
    QVERIFY(streamed.Cards.empty());
    QCOMPARE(Joined(streamed.Notes), notes);
    QCOMPARE(streamed.Filtered, result.Filtered);
    QCOMPARE(streamed.LeftOut, result.LeftOut);
    const TCardList streamedList = writer.Finish();
    QCOMPARE(streamedList.Bytes, list.Bytes);
    QCOMPARE(streamedList.Written, written);
    // The form of std::equal with both ends of both ranges also fails when the lengths differ, so
    // a missing origin at the end is noticed.
    QVERIFY(std::equal(streamedList.Origins.begin(), streamedList.Origins.end(),
                       list.Origins.begin(), list.Origins.end(),
                       [](const TCardOrigin &a, const TCardOrigin &b) {
                           return a.Line == b.Line && a.HadText == b.HadText;
                       }));
}

void TestKanjidic::choice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("onlyKanji"); // null: no --only-kanji
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<std::int64_t>("filtered");

    // These are the full cards of the five kanji in Dictionary; rows with a cap replace the
    // readings and take the meanings from here. か, after T1 in 力, is missing, and 上 has うえ once
    // for "うえ" and "-うえ".
    const QStringList power{"力", "リョク・リキ・リイ・ちから", "power; strength"};
    const QStringList above{"上", "ジョウ・ショウ・シャン・うえ・うわ・かみ・あ(げる)",
                            "above; up"};
    const QStringList school{"校", "コウ・キョウ", "exam; school"};
    const QStringList king{"王", "オウ・ノウ", "king; rule"};
    const QStringList farm{"畑", "はた・はたけ・ばたけ", "farm; field"};
    const QString none;

    // 上 and 力 change places against the dictionary because of their ranks, 35 and 62; 畑 comes last
    // with grade 3. The last column counts the kanji of the five that the options leave out.
    QTest::newRow("every_kanji") << QStringList() << none
                                 << TCards{above, power, school, king, farm} << ""
                                 << std::int64_t(0);
    // A cap the on readings alone would fill keeps the first kun one in place of the last
    // on one, written after them.
    QTest::newRow("cap_keeps_first_kun")
        << QStringList{"--max-readings", "3", "--grade", "1"} << none
        << TCards{{"上", "ジョウ・ショウ・うえ", above[2]},
                  {"力", "リョク・リキ・ちから", power[2]},
                  school,
                  king}
        << "" << std::int64_t(1);
    // The two places go to one reading of each kind. 校 has no kun reading, so both of its on
    // readings stay. 王 with J3 and 畑 with J2 are the two filtered out.
    QTest::newRow("cap_of_two_is_first_on_first_kun")
        << QStringList{"--max-readings", "2", "--jlpt", "4"} << none
        << TCards{{"上", "ジョウ・うえ", above[2]}, {"力", "リョク・ちから", power[2]}, school}
        << "" << std::int64_t(2);
    // With a single place no room is made for a kun reading: 力 keeps リョク. 畑 has no on reading, so
    // its first reading is the kun はた.
    QTest::newRow("cap_of_one_is_first_reading")
        << QStringList{"--max-readings", "1", "--jlpt", "4,2"} << none
        << TCards{{"上", "ジョウ", above[2]},
                  {"力", "リョク", power[2]},
                  {"校", "コウ", school[2]},
                  {"畑", "はた", farm[2]}}
        << "" << std::int64_t(1);
    // Three on readings leave two places, for うえ and うわ. The repeated "-うえ" takes up no place, so
    // repeats must go before the cap is applied.
    QTest::newRow("cap_past_first_kun_keeps_order")
        << QStringList{"--max-readings", "5", "--strokes", "3"} << none
        << TCards{{"上", "ジョウ・ショウ・シャン・うえ・うわ", above[2]}} << "" << std::int64_t(4);
    // 校 and 王 are counted as filtered and named by number in a note; a kanji turned away by grade
    // or strokes gets no note.
    QTest::newRow("kun_leaves_out_kanji_without_one")
        << QStringList{"--readings", "kun"} << none
        << TCards{{"上", "うえ・うわ・かみ・あ(げる)", above[2]}, {"力", "ちから", power[2]}, farm}
        << "0: 2 kanji without a kun reading left out" << std::int64_t(2);
    QTest::newRow("kun_capped") << QStringList{"--readings", "kun", "--max-readings", "2"} << none
                                << TCards{{"上", "うえ・うわ", above[2]},
                                          {"力", "ちから", power[2]},
                                          {"畑", "はた・はたけ", farm[2]}}
                                << "0: 2 kanji without a kun reading left out" << std::int64_t(2);
    // 畑 has no on reading either, but it is not of the grade asked for.
    QTest::newRow("on_counts_only_the_kanji_the_filters_kept")
        << QStringList{"--readings", "on", "--grade", "1", "--max-readings", "2"} << none
        << TCards{{"上", "ジョウ・ショウ", above[2]},
                  {"力", "リョク・リキ", power[2]},
                  school,
                  king}
        << "" << std::int64_t(1);
    // The strokes keep 校 with 10 and 畑 with 9. 畑 then goes for want of an on reading, so it is the
    // 1 in the note, while the count of 4 also has 力, 上 and 王.
    QTest::newRow("on_leaves_out_kanji_without_one")
        << QStringList{"--readings", "on", "--strokes", "5-20"} << none
        << TCards{{"校", "コウ・キョウ", school[2]}} << "0: 1 kanji without an on reading left out"
        << std::int64_t(4);
    // 校 and 王 have no kun reading, and 上 and 畑 were not asked for: these are the 4. 山 is not in
    // the dictionary, so it is noted but not counted. The letter a is in the selection as well,
    // and no note speaks of it.
    QTest::newRow("only_kanji_names_each_reason")
        << QStringList{"--readings", "kun"} << QStringLiteral("校山力王a")
        << TCards{{"力", "ちから", power[2]}}
        << "0: not in the dictionary, so not in the list: 山\n"
           "0: without a kun reading, so not in the list: 校 王"
        << std::int64_t(4);
    // 力 was asked for by name but is turned away by the grade, which the learner chose too, so no
    // note is given.
    QTest::newRow("only_kanji_filtered_silently")
        << QStringList{"--grade", "3"} << QStringLiteral("力畑") << TCards{farm} << ""
        << std::int64_t(4);
}

void TestKanjidic::choice()
{
    QFETCH(QStringList, options);
    QFETCH(QString, onlyKanji);
    QFETCH(TCards, cards);
    QFETCH(QString, notes);
    QFETCH(std::int64_t, filtered);

    const TImportResult result = Convert(options, onlyKanji);
    QCOMPARE(Cards(result), cards);
    QCOMPARE(Joined(result.Notes), notes);
    QCOMPARE(result.Filtered, filtered);
    // What the options leave out is what was asked for, never a line that could not be read.
    QCOMPARE(result.LeftOut, 0);
}

void TestKanjidic::filtersNamed_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("onlyKanji");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<std::int64_t>("cards");

    QTest::newRow("none") << QStringList() << false << "" << std::int64_t(5);
    // The caps shorten cards without removing a kanji, so they are not named among the filters.
    QTest::newRow("caps_choose_nothing")
        << QStringList{"--max-readings", "1", "--max-meanings", "1"} << false << ""
        << std::int64_t(5);
    // The filters must be named even when no card is left, which is when a learner needs to know
    // what was asked for.
    QTest::newRow("nothing_left") << QStringList{"--grade", "1", "--strokes", "20"} << false
                                  << "--grade 1 --strokes 20" << std::int64_t(0);
    // The filters are named in a fixed order and not as typed: --frequency-max comes before
    // --strokes here. The two --grade options are joined as 1,3,0 in the order given, and
    // --only-kanji stands without its text. 力 alone passes, with grade 1, level 4, 2 strokes, rank
    // 62 and a kun reading.
    QTest::newRow("every_filter")
        << QStringList{"--grade",   "1",   "--grade",         "3,0",  "--jlpt",     "4,0",
                       "--strokes", "2-9", "--frequency-max", "1000", "--readings", "kun"}
        << true
        << "--grade 1,3,0 --jlpt 4,0 --frequency-max 1000 --strokes 2-9 --only-kanji --readings kun"
        << std::int64_t(1);
    QTest::newRow("on_readings") << QStringList{"--readings", "on"} << false << "--readings on"
                                 << std::int64_t(4);
}

void TestKanjidic::filtersNamed()
{
    QFETCH(QStringList, options);
    QFETCH(bool, onlyKanji);
    QFETCH(QString, filters);
    QFETCH(std::int64_t, cards);

    const TImportResult result = Convert(options, onlyKanji ? QStringLiteral("力") : QString());
    QCOMPARE(result.Filters, filters);
    QCOMPARE(std::int64_t(result.Cards.size()), cards);
    // Cards and filtered kanji must add up to the five of Dictionary, so a kanji that fails
    // several filters is counted once.
    QCOMPARE(std::int64_t(result.Cards.size()) + result.Filtered, std::int64_t(5));
}

// The generated main makes a QCoreApplication, so the tests run without a display. The slots
// defined below it belong to the test all the same, since the class declares them above.
QTEST_GUILESS_MAIN(TestKanjidic)
// The file of --only-kanji in the encodings a text editor saves: its mark or its zero
// bytes tell UTF-16, and the kanji are the same in each.
void TestKanjidic::kanjiSelectionEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("山川\n谷\n");
    QTest::newRow("utf8") << text.toUtf8();
    QTest::newRow("utf8_bom") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("utf16le_bom") << "\xFF\xFE" + Encoded(text, "UTF-16LE");
    QTest::newRow("utf16be_bom") << "\xFE\xFF" + Encoded(text, "UTF-16BE");
    // With no mark, the newlines are all that gives zero bytes here: a newline is 0A 00, while 山
    // is 71 5C and the other two kanji have no zero byte either. A text without them would not
    // test this.
    QTest::newRow("utf16le") << Encoded(text, "UTF-16LE");
    QTest::newRow("shift_jis") << Encoded(text, "Shift-JIS");
}

void TestKanjidic::kanjiSelectionEncodings()
{
    QFETCH(QByteArray, bytes);
    const TKanjiSelection selection = KanjiOfText(View(bytes));
    // The kanji come in the order of the text, across its lines, and neither a byte order mark nor
    // a newline may get in among them.
    QCOMPARE(
        QString::fromUcs4(selection.Kanji.data(), static_cast<qsizetype>(selection.Kanji.size())),
        QStringLiteral("山川谷"));
    // A wrong guess at the encoding could still yield some characters, so the count of what could
    // not be decoded must be zero too.
    QCOMPARE(selection.Undecodable, 0);
}

#include "tst_kanjidic.moc"
