#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/importrun.h"
#include "import/kanjidic.h"
#include "import/outputfile.h"
#include "import/table.h"
#include "importsupport.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <sys/stat.h>

using namespace Vantoro::StudyList;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

QByteArray Encoded(const QString &text, const char *codec)
{
    QStringEncoder encoder(codec);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        qFatal("a fixture has a character its encoding lacks");
    return bytes;
}

// The cards of a written list as the drill's own loader reads them. The loader must take
// the list in the encoding it was written in (a list of plain ASCII reads the same in
// both).
TCards ReadBack(const std::string &bytes, TOutputEncoding encoding)
{
    const TRecordSet set = ParseKanjiList(std::string_view(bytes));
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii &&
        (set.Encoding() == TListEncoding::ShiftJis) != (encoding == TOutputEncoding::ShiftJis))
        qFatal("the drill reads the list in another encoding");
    QStringDecoder decoder("Windows-31J");
    TCards cards;
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        QStringList card;
        for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            const std::string_view text = set.Text(i, column);
            const QByteArrayView view(text.data(), static_cast<qsizetype>(text.size()));
            card << (set.Encoding() == TListEncoding::Utf8 ? QString::fromUtf8(view)
                                                           : decoder.decode(view));
        }
        cards << card;
    }
    return cards;
}

TCards Expected(const std::vector<TImportCard> &cards)
{
    TCards expected;
    for (const TImportCard &card : cards)
        expected << QStringList{card.Field[0], card.Field[1], card.Field[2]};
    return expected;
}

// The keys of a UTF-8 list, by card number from 1: "3:G1-01".
QStringList Keys(const std::string &bytes)
{
    QStringList keys;
    const QStringList lines = QString::fromStdString(bytes).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(u'=');
        if (equals >= 0)
            keys << QStringLiteral("%1:%2").arg(i + 1).arg(lines[i].left(equals));
    }
    return keys;
}

QString Kanji(const TCards &cards)
{
    QString kanji;
    for (const QStringList &card : cards)
        kanji += card[0];
    return kanji;
}

// A KANJIDIC fixture from UTF-8 lines, in the dictionary's EUC-JP, behind its comment line.
QByteArray Kanjidic(const QStringList &lines)
{
    return Encoded(QStringLiteral("# KANJIDIC JIS X 0208 Kanji Information File/\n") +
                       lines.join(u'\n') + u'\n',
                   "EUC-JP");
}

// The tool's run in this process, its standard output and error kept as the program
// would write them.
class TKeptOutput : public TToolOutput {
public:
    void WriteList(std::string_view bytes) override
    {
        Out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    bool WriteText(std::string_view text) override
    {
        Out.append(text.data(), static_cast<qsizetype>(text.size()));
        return true;
    }
    void WriteMessage(std::string_view line) override
    {
        Err.append(line.data(), static_cast<qsizetype>(line.size()));
    }
    QByteArray Out, Err;
};

TRun RunInProcess(const QStringList &arguments)
{
    TKeptOutput output;
    const std::optional<TImportRequest> request = ParseToolArguments(Arguments(arguments), output);
    TRun run;
    run.Status = request ? RunRequest(*request, output) : 2;
    run.Out = output.Out;
    run.Err = output.Err;
    return run;
}

TRun RunTool(const QStringList &arguments, const QString &folder)
{
    return RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), arguments, folder);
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

} // namespace

class TestImport : public QObject {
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
    void otherEncodingLines_data();
    void otherEncodingLines();
    void tableFormats_data();
    void tableFormats();
    void separatorGuess_data();
    void separatorGuess();
    void unsafeText_data();
    void unsafeText();
    void shiftJisListThatReadsAsUtf8();
    void shiftJisControlBytesOneToOne();
    void undecodableLines_data();
    void undecodableLines();
    void exitStatuses_data();
    void exitStatuses();
    void outputPlacesAndNames_data();
    void outputPlacesAndNames();
    void forceKeepsModeAndLink();
    void standardOutputAndSummary();
    void debianKanjidic();
    void debianKanjidicListsKept_data();
    void debianKanjidicListsKept();
};

void TestImport::kanjidicEntries_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("card");

    QTest::newRow("on_then_kun_okurigana_prefix_and_names")
        << QStringLiteral("一 306C U4e00 B1 G1 S1 XJ05021 F2 J4 N1 イチ イツ ひと- ひと.つ T1 かず "
                          "い {one} {one radical (no.1)}")
        << QStringList{"一", "イチ・イツ・ひと・ひと(つ)", "one; one radical (no.1)"};
    QTest::newRow("on_readings_first_wherever_they_stand")
        << QStringLiteral("下 323C U4e0b G1 S3 した カ さ.げる ゲ {below} {down}")
        << QStringList{"下", "カ・ゲ・した・さ(げる)", "below; down"};
    QTest::newRow("suffix_dash_dropped_then_repeat_left_out")
        << QStringLiteral("生 4038 U751f G1 S5 セイ ショウ い.きる なま なま- -う う.む T1 あさ "
                          "{life} {genuine}")
        << QStringList{"生", "セイ・ショウ・い(きる)・なま・う・う(む)", "life; genuine"};
    QTest::newRow("katakana_suffix_reading")
        << QStringLiteral("年 472F U5e74 G1 S6 ネン -ネン とし {year}")
        << QStringList{"年", "ネン・とし", "year"};
    QTest::newRow("radical_names_after_T2")
        << QStringLiteral("禾 3253 U79be B115 G9 S5 カ いね T2 のぎ のぎへん {two-branch tree "
                          "radical (no. 115)}")
        << QStringList{"禾", "カ・いね", "two-branch tree radical (no. 115)"};
    QTest::newRow("no_readings_no_meanings")
        << QStringLiteral("丶 3D3D U4e36 B3 S1") << QStringList{"丶", "", ""};
    // More readings than are compared with each other directly, each of them twice.
    const QStringList on = QStringLiteral("カ キ ク ケ コ サ シ ス セ ソ").split(u' ');
    const QStringList kun =
        QStringLiteral("か き く け こ さ し す せ そ た ち つ て と").split(u' ');
    QTest::newRow("fifty_readings_each_kept_once_in_order")
        << QStringLiteral("木 4C5A U6728 G1 S4 %1 %2 %1 %2 {tree}")
               .arg(kun.join(u' '), on.join(u' '))
        << QStringList{"木", (on + kun).join(u'・'), "tree"};
}

void TestImport::kanjidicEntries()
{
    QFETCH(QString, line);
    QFETCH(QStringList, card);

    const TImportResult result = ConvertKanjidic(View(Kanjidic({line})), {});
    QCOMPARE(Joined(result.Notes), QString());
    QCOMPARE(result.Cards.size(), 1u);
    QCOMPARE(result.Cards.front().Line, 2);
    const TCardList list = WriteCardList(result.Cards, {});
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), TCards{card});
}

void TestImport::kanjidicOrderAndFilters_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("onlyKanji"); // the text of --only-kanji; null: none
    QTest::addColumn<QString>("kanji");     // the cards' kanji, in order

    // Grade, then frequency (none last), then strokes, then the file: 円 and 口 have no
    // frequency, 口 and 土 the same strokes.
    QTest::newRow("default_order")
        << QStringList() << QString() << QStringLiteral("一右王雨口土円引亜牙阿娃丑唖");
    QTest::newRow("grades") << QStringList{"--grade", "2,1"} << QString()
                            << QStringLiteral("一右王雨口土円引");
    QTest::newRow("no_grade") << QStringList{"--grade", "0"} << QString() << QStringLiteral("唖");
    QTest::newRow("frequency_max_keeps_ranked_only")
        << QStringList{"--frequency-max", "700"} << QString() << QStringLiteral("一右王引");
    // 牙 has "S5 S4": the first S field is the count.
    QTest::newRow("strokes_range")
        << QStringList{"--strokes", "4-5"} << QString() << QStringLiteral("右王円引牙丑");
    QTest::newRow("strokes_one_number")
        << QStringList{"--strokes=3"} << QString() << QStringLiteral("口土");
    QTest::newRow("filters_combined")
        << QStringList{"--grade", "1,8", "--strokes", "1-5", "--frequency-max", "2100"} << QString()
        << QStringLiteral("一右王牙");
    QTest::newRow("only_kanji_in_their_order")
        << QStringList() << QStringLiteral("第1課: 王と土、一。\n王 山 唖\n")
        << QStringLiteral("王土一唖");
    QTest::newRow("only_kanji_and_a_grade")
        << QStringList{"--grade", "1"} << QStringLiteral("唖王一") << QStringLiteral("王一");
}

void TestImport::kanjidicOrderAndFilters()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, onlyKanji);
    QFETCH(QString, kanji);

    TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    if (!onlyKanji.isNull()) {
        const TKanjiSelection selection = KanjiOfText(View(onlyKanji.toUtf8()));
        request.OptionsAs<TKanjidicOptions>().OnlyKanji = selection.Kanji;
    }
    const TImportResult result =
        ConvertKanjidic(View(Kanjidic(OrderFixture)), request.OptionsAs<TKanjidicOptions>());
    const TCardList list = WriteCardList(result.Cards, {});
    const TCards cards = ReadBack(list.Bytes, TOutputEncoding::Utf8);
    QCOMPARE(cards, Expected(result.Cards));
    QCOMPARE(Kanji(cards), kanji);
    // 山 is in no dictionary of the fixture: the learner hears of it.
    QCOMPARE(Joined(result.Notes).contains(u"山"), onlyKanji.contains(u"山"));
}

void TestImport::kanjidicKeys()
{
    // Twelve first-grade kanji, one of the second grade, one without a grade.
    QStringList lines;
    const QString twelve = QStringLiteral("一二三四五六七八九十百千");
    for (qsizetype i = 0; i < twelve.size(); ++i)
        lines << QStringLiteral("%1 0000 G1 S%2 F%3 {n}").arg(twelve[i]).arg(i + 1).arg(i + 1);
    lines << QStringLiteral("引 3430 G2 S4 {pull}") << QStringLiteral("唖 3022 S10 {mute}");
    const QByteArray dictionary = Kanjidic(lines);

    const TCardList list = WriteCardList(ConvertKanjidic(View(dictionary), {}).Cards, {});
    QCOMPARE(Keys(list.Bytes), (QStringList{"1:G1-01", "11:G1-02", "13:G2-01", "14:G0-01"}));
    QCOMPARE(Kanji(ReadBack(list.Bytes, TOutputEncoding::Utf8)), twelve + QStringLiteral("引唖"));

    TKanjidicOptions only;
    only.OnlyKanji = std::vector<char32_t>{U'唖', U'一'};
    const TCardList lesson = WriteCardList(ConvertKanjidic(View(dictionary), only).Cards, {});
    QCOMPARE(Keys(lesson.Bytes), QStringList());
    QCOMPARE(Kanji(ReadBack(lesson.Bytes, TOutputEncoding::Utf8)), QStringLiteral("唖一"));
}

void TestImport::kanjidicCodeFields_data()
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
    QTest::newRow("first_frequency") << repeated << QStringList{"--frequency-max", "11"} << false;
    QTest::newRow("first_jlpt") << repeated << QStringList{"--jlpt", "1"} << true;
    QTest::newRow("later_jlpt") << repeated << QStringList{"--jlpt", "2"} << false;
    QTest::newRow("long_and_dashed_fields_no_grade")
        << QStringLiteral("川 406E G12345678 -G5 G1x S3 {river}") << QStringList{"--grade", "0"}
        << true;
    // What looks like a field after T1 is still one; only readings end there.
    QTest::newRow("fields_after_names")
        << QStringLiteral("川 406E セン T1 かわ G3 {river}") << QStringList{"--grade", "3"} << true;
}

void TestImport::kanjidicCodeFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    QFETCH(bool, kept);

    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const TImportResult result =
        ConvertKanjidic(View(Kanjidic({line})), request.OptionsAs<TKanjidicOptions>());
    QCOMPARE(Joined(result.Notes), QString());
    QCOMPARE(result.Cards.size(), kept ? 1u : 0u);
}

void TestImport::kanjidicMalformedLines_data()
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
    QTest::newRow("brace_never_closed")
        << Kanjidic({mountain, QStringLiteral("必 492C G4 S5 ヒツ かなら.ず {invaria"), river})
        << QStringList() << 3 << QStringLiteral("a \"{\" that is never closed")
        << QStringLiteral("山川");
    QByteArray cut = Kanjidic({mountain, river, QStringLiteral("必 492C G4 S5 ヒツ かなら.ず")});
    cut.chop(1);
    QTest::newRow("cut_off_last_line")
        << cut << QStringList() << 4 << QStringLiteral("the file ends inside this line")
        << QStringLiteral("山川");
}

void TestImport::kanjidicMalformedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, line);
    QFETCH(QString, note);
    QFETCH(QString, kanji);

    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const TImportResult result =
        ConvertKanjidic(View(bytes), request.OptionsAs<TKanjidicOptions>());
    QCOMPARE(result.LeftOut, 1);
    QCOMPARE(result.Notes.size(), 1u);
    QCOMPARE(result.Notes.front().Line, line);
    QVERIFY2(result.Notes.front().Text.contains(note), qPrintable(result.Notes.front().Text));
    QVERIFY(result.Notes.front().Text.contains(u"left out"));
    QCOMPARE(Kanji(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8)), kanji);
}

void TestImport::kanjidicBytesAsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray mountain = Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {mountain}")});
    const QString one =
        QStringLiteral("一 306C G1 S1 F2 J4 イチ ひと- ひと.つ -かず T1 かず T2 いち "
                       "{one} {one radical (no.1)}");
    QTest::newRow("readings_names_and_codes") << Kanjidic({one});
    QTest::newRow("tabs_and_leading_blanks")
        << Kanjidic({QStringLiteral(" \t川\t406E\tG1\tS3 S4\tセン\tかわ\t{river}")});
    QTest::newRow("tabs_only_after_a_code")
        << Kanjidic({QStringLiteral("山 3B33\tG1\tS3\tサン\tやま\t{mountain}")});
    QTest::newRow("later_code_fields_ignored")
        << Kanjidic({QStringLiteral("川 G2 G1 S3 S4 F12 F9 J1 J2 G12345678 -G5 セン {river}")});
    QTest::newRow("blank_and_comment_lines")
        << Kanjidic({QStringLiteral("\u3000 \t"), QStringLiteral("#山 3B33 {x}"), one});
    QTest::newRow("half_width_kana_and_jis_x_0212")
        << Kanjidic({one}) + "\x8e\xb1 2522 {a}\n" + "\x8f\xb0\xa1 3021 \x8e\xb1 {b}\n";
    QTest::newRow("broken_and_unmapped_codes")
        << mountain + "\xb0 3021 {x}\n" + "\xa9\xa1 3021 {x}\n" + mountain + "\xff\n" + mountain;
    QTest::newRow("lone_cr_cuts_an_entry") << mountain + "\xbb\xb3 3B33\r{mountain}\n";
    QTest::newRow("unclosed_brace_and_kanji_alone") << Kanjidic(
        {QStringLiteral("山 {mountain"), QStringLiteral("山"), QStringLiteral("山山 {x}")});
    QTest::newRow("empty_and_lone_braces")
        << Kanjidic({QStringLiteral("山 {} サン {}{mountain} {}"), QStringLiteral("川 セン {")});
    QTest::newRow("utf8_line") << mountain + QStringLiteral("川 406E {river}\n").toUtf8() +
                                      mountain;
    QByteArray cut = Kanjidic({one, one});
    cut.chop(1);
    QTest::newRow("cut_last_line") << cut;
    // kanjidic is one of the packages the project installs (debianKanjidic says so).
    QTest::newRow("debian_kanjidic") << QByteArray::fromStdString(
        QFile::exists(KanjidicDefaultPath) ? ReadInputFile(KanjidicDefaultPath) : std::string());
}

// The entries read from the bytes of EUC-JP lines are those of the decoded lines, and the
// lines they are no entry of get the notes of the general way.
void TestImport::kanjidicBytesAsDecoded()
{
    QFETCH(QByteArray, bytes);

    const TImportResult fast = ConvertKanjidic(View(bytes), {});
    const TImportResult plain = ConvertKanjidicDecoded(View(bytes), {});
    QCOMPARE(fast.LeftOut, plain.LeftOut);
    QCOMPARE(fast.Cards.size(), plain.Cards.size());
    for (std::size_t i = 0; i < fast.Cards.size(); ++i) {
        QCOMPARE(fast.Cards[i].Line, plain.Cards[i].Line);
        QCOMPARE(fast.Cards[i].Group, plain.Cards[i].Group);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(fast.Cards[i].Field[k], plain.Cards[i].Field[k]);
    }
    QCOMPARE(fast.Notes.size(), plain.Notes.size());
    for (std::size_t i = 0; i < fast.Notes.size(); ++i) {
        QCOMPARE(fast.Notes[i].Line, plain.Notes[i].Line);
        QCOMPARE(fast.Notes[i].Text, plain.Notes[i].Text);
    }
}

void TestImport::otherEncodingLines_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("kanji");

    const auto sjis = [](const QString &text) { return Encoded(text, "Windows-31J"); };
    const QByteArray sjisLines = sjis(QStringLiteral("山\tやま\n川\tかわ\n谷\tたに\n"));
    // 日|ニチ|day in UTF-8 is 譌･|繝九メ|day in Shift-JIS, without a fault.
    const QByteArray utf8Line = QStringLiteral("日\tニチ\tday\n").toUtf8();
    QTest::newRow("utf8_line_in_a_shift_jis_table")
        << "table" << sjisLines + utf8Line << QStringList() << 1
        << QStringLiteral("4: line 4 is in UTF-8, not Shift-JIS; it is left out")
        << QStringLiteral("山川谷");
    QTest::newRow("utf8_line_in_a_table_read_as_shift_jis")
        << "table" << utf8Line + sjisLines << QStringList{"--input-encoding", "shift-jis"} << 1
        << QStringLiteral("1: line 1 is in UTF-8, not Shift-JIS") << QStringLiteral("山川谷");
    QTest::newRow("shift_jis_line_in_a_utf8_table")
        << "table" << utf8Line + utf8Line + sjis(QStringLiteral("森\tもり\n")) + utf8Line
        << QStringList() << 1 << QStringLiteral("3: line 3 is in Shift-JIS, not UTF-8")
        << QStringLiteral("日日日");
    QByteArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve += utf8Line;
    QTest::newRow("the_first_ten_then_a_count")
        << "table" << sjisLines + sjisLines + sjisLines + sjisLines + sjisLines + twelve
        << QStringList() << 12
        << QStringLiteral("16: lines 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 and 2 more are in "
                          "UTF-8, not Shift-JIS; they are left out")
        << QStringLiteral("山川谷").repeated(5);
    QTest::newRow("utf8_line_in_a_kanji_selection")
        << "only-kanji" << sjis(QStringLiteral("山川\n谷\n")) + QStringLiteral("日\n").toUtf8()
        << QStringList() << 1 << QStringLiteral("3: line 3 is in UTF-8, not Shift-JIS")
        << QStringLiteral("山川谷");
}

void TestImport::otherEncodingLines()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, leftOut);
    QFETCH(QString, note);
    QFETCH(QString, kanji);

    if (source == u"only-kanji") {
        const TKanjiSelection selection = KanjiOfText(View(bytes));
        QCOMPARE(selection.Undecodable, leftOut);
        QVERIFY2(Joined(selection.Notes).contains(note), qPrintable(Joined(selection.Notes)));
        QCOMPARE(QString::fromUcs4(selection.Kanji.data(),
                                   static_cast<qsizetype>(selection.Kanji.size())),
                 kanji);
        return;
    }
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{source, "in"} + arguments));
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    QCOMPARE(result.LeftOut, leftOut);
    QVERIFY2(Joined(result.Notes).contains(note), qPrintable(Joined(result.Notes)));
    QCOMPARE(Kanji(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8)), kanji);
}

void TestImport::tableFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<int>("empty");

    const TCards mountainRiver{{"山", "やま", "mountain"}, {"川", "かわ", "river"}};
    QTest::newRow("tsv") << QByteArray("山\tやま\tmountain\n川\tかわ\triver\n") << QStringList()
                         << mountainRiver << 0;
    QTest::newRow("csv_quotes_separators_doubled_quotes")
        << QByteArray("\"山\",\"やま\",\"mountain, hill\"\n川,かわ,\"the \"\"river\"\"\"\n")
        << QStringList()
        << TCards{{"山", "やま", "mountain, hill"}, {"川", "かわ", "the \"river\""}} << 0;
    QTest::newRow("tsv_quoted_tab_and_line_break_replaced")
        << QByteArray("山\t\"や\tま\"\t\"high\r\nmountain\"\n川\tかわ\triver\n")
        << QStringList{"--replace"}
        << TCards{{"山", "や\tま", "high mountain"}, {"川", "かわ", "river"}} << 0;
    QTest::newRow("semicolon") << QByteArray("山;やま;mountain\n川;かわ;river") << QStringList()
                               << mountainRiver << 0;
    QTest::newRow("text_after_closing_quote_kept")
        << QByteArray("\"山\"x,やま,m\n") << QStringList() << TCards{{"山x", "やま", "m"}} << 0;
    QTest::newRow("unclosed_quote_read_as_a_character")
        << QByteArray("山,\"やま,mountain\n川,かわ,river\n") << QStringList{"--separator", "comma"}
        << TCards{{"山", "\"やま", "mountain"}, {"川", "かわ", "river"}} << 0;
    QTest::newRow("html_to_plain_text")
        << QByteArray("山\t<b>やま</b>\t<div>mountain<br>hill</div>&nbsp;&amp;&#x5C71;&#23665; "
                      "<!-- c -->a < b &c &bogus;<br />\n")
        << QStringList() << TCards{{"山", "やま", "mountain hill &山山 a < b &c &bogus;"}} << 0;
    QTest::newRow("comment_lines_separator_and_plain_text")
        << QByteArray("#separator:Comma\n#html:false\n#deck:Kanji\n山,やま,<b>&amp;</b>\n")
        << QStringList() << TCards{{"山", "やま", "<b>&amp;</b>"}} << 0;
    QTest::newRow("header_and_columns")
        << QByteArray("meaning,notes,kanji\nmountain,x,山\nriver,y,川\n")
        << QStringList{"--header", "--columns", "3,-,1"}
        << TCards{{"山", "", "mountain"}, {"川", "", "river"}} << 0;
    QTest::newRow("missing_columns_empty_and_blank_rows_counted")
        << QByteArray("山\tやま\n\n \t\tno kanji\n川\r\n") << QStringList{"--separator", "tab"}
        << TCards{{"山", "やま", ""}, {"川", "", ""}} << 2;
    QTest::newRow("cr_lf_and_cr_line_ends") << QByteArray("山\tやま\tmountain\r\n川\tかわ\triver\r")
                                            << QStringList() << mountainRiver << 0;
    QTest::newRow("utf8_bom") << QByteArray("\xEF\xBB\xBF山\tやま\tmountain\n川\tかわ\triver")
                              << QStringList() << mountainRiver << 0;
    const QString text = QStringLiteral("山\tやま\tmountain\r\n川\tかわ\triver\r\n");
    QTest::newRow("utf16le_bom") << QByteArray("\xFF\xFE") + Encoded(text, "UTF-16LE")
                                 << QStringList() << mountainRiver << 0;
    QTest::newRow("utf16be_bom") << QByteArray("\xFE\xFF") + Encoded(text, "UTF-16BE")
                                 << QStringList() << mountainRiver << 0;
    // Without a mark the zero byte of each ASCII character shows the order.
    QTest::newRow("utf16le_without_bom")
        << Encoded(text, "UTF-16LE") << QStringList() << mountainRiver << 0;
    QTest::newRow("utf16be_without_bom")
        << Encoded(text, "UTF-16BE") << QStringList() << mountainRiver << 0;
    QTest::newRow("utf16be_chosen_without_bom")
        << Encoded(text, "UTF-16BE") << QStringList{"--input-encoding", "utf-16"} << mountainRiver
        << 0;
    QTest::newRow("named_html_entities")
        << QByteArray(
               "山	やま	caf&eacute; &hellip; &mdash; &Omega;&thetasym; &amp;c&nosuch;\n")
        << QStringList() << TCards{{"山", "やま", "café … — Ωϑ &c&nosuch;"}} << 0;
    QTest::newRow("header_lines")
        << QByteArray("Kanji deck, 2024\nkanji,reading,meaning\n山,やま,mountain\n川,かわ,river\n")
        << QStringList{"--header", "2"} << mountainRiver << 0;
    QTest::newRow("header_lines_with_equals")
        << QByteArray("deck\nkanji\tmeaning\n山\tやま\tmountain\n川\tかわ\triver\n")
        << QStringList{"--header=2"} << mountainRiver << 0;
    // Each record opens a quote that only the next line closes, and the last is never
    // closed: every line is read alone with its quotes as characters.
    QTest::newRow("records_that_reopen_quotes")
        << QByteArray("a\",\"\na\",\"\na\",\"\nb,c,d\n") << QStringList{"--separator", "comma"}
        << TCards{{"a\"", "\"", ""}, {"a\"", "\"", ""}, {"a\"", "\"", ""}, {"b", "c", "d"}} << 0;
    // 竹 is 92 7C and ポ 83 7C: the second byte is the byte of "|" and of no separator here.
    const TCards bamboo{{"竹", "たけ", "bamboo"}, {"ポ", "ぽ", "po"}};
    const QByteArray shiftJis =
        Encoded(QStringLiteral("竹,たけ,bamboo\nポ,ぽ,po\n"), "Windows-31J");
    QTest::newRow("shift_jis_found") << shiftJis << QStringList() << bamboo << 0;
    QTest::newRow("shift_jis_chosen")
        << shiftJis << QStringList{"--input-encoding", "shift-jis"} << bamboo << 0;
}

void TestImport::tableFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(TCards, cards);
    QFETCH(int, empty);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"table", "in.txt"} + arguments));
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    QCOMPARE(result.LeftOut, 0);
    const TCardList list = WriteCardList(result.Cards, request.Write);
    QCOMPARE(ReadBack(list.Bytes, TOutputEncoding::Utf8), cards);
    QCOMPARE(list.Empty, empty);
    QCOMPARE(list.LeftOut, 0);
}

void TestImport::separatorGuess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("note");      // what the learner is told; null: nothing
    QTest::addColumn<QStringList>("first"); // the first card; empty: the error of note

    QTest::newRow("tab_with_commas_in_meanings")
        << QByteArray("山\tやま\tmountain, hill\n川\tかわ\triver, stream, creek\n") << QStringList()
        << QStringLiteral("separator: tab, guessed") << QStringList{"山", "やま", "mountain, hill"};
    QTest::newRow("comma_with_quoted_commas_in_meanings")
        << QByteArray("山,やま,\"mountain, hill\"\n川,かわ,\"river, stream, creek\"\n")
        << QStringList() << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    QTest::newRow("comma_with_quoted_meanings_after_a_header")
        << QByteArray("Kanji,Reading,Meaning\n山,やま,\"mountain, hill\"\n川,かわ,river\n")
        << QStringList{"--header"} << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    QTest::newRow("semicolon_with_commas_in_meanings")
        << QByteArray("山;やま;mountain, hill\n川;かわ;river, stream\n") << QStringList()
        << QStringLiteral("separator: semicolon, guessed")
        << QStringList{"山", "やま", "mountain, hill"};
    QTest::newRow("comma_with_semicolons_in_meanings")
        << QByteArray("山,やま,mountain; hill\n\n川,かわ,river; stream\n") << QStringList()
        << QStringLiteral("separator: comma, guessed")
        << QStringList{"山", "やま", "mountain; hill"};
    QTest::newRow("separator_line_of_the_file")
        << QByteArray("#separator:semicolon\n#columns:a;b;c\n山,x;やま;m\n") << QStringList()
        << QStringLiteral("separator: semicolon, as the file's #separator line says")
        << QStringList{"山,x", "やま", "m"};
    QTest::newRow("option_over_the_file_and_no_note")
        << QByteArray("#separator:tab\n山,やま,m\t2\n") << QStringList{"--separator", "comma"}
        << QString() << QStringList{"山", "やま", "m\t2"};
    QTest::newRow("one_column_with_the_separator_given")
        << QByteArray("山\n川\n") << QStringList{"--separator", "tab"} << QString()
        << QStringList{"山", "", ""};
    QTest::newRow("title_line_before_comma_rows")
        << QByteArray("Kanji deck\n山,やま,mountain\n川,かわ,river\n") << QStringList()
        << QStringLiteral("1: line 1 before the first row: no comma in it")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("title_lines_before_tab_rows_with_commas")
        << QByteArray("Kanji deck\n\nby a learner\n山\tやま\tmountain, hill\n川\tかわ\triver\n")
        << QStringList() << QStringLiteral("1: lines 1, 3 before the first row: no tab in them")
        << QStringList{"山", "やま", "mountain, hill"};
    // A vocabulary trainer's delimited file: a label line for the title and one for the
    // author, in the language of its user, cut by the separator like the rows.
    QTest::newRow("vocabulary_trainer_title_and_author")
        << QByteArray("Title:\tJapanisch 1\nAuthor:\tA learner\n\n山\tやま\tmountain\n川\tかわ\t"
                      "river\n")
        << QStringList() << QStringLiteral("1: lines 1, 2: the title and author lines")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("vocabulary_trainer_labels_then_a_title_line")
        << QByteArray("Title:\tJapanisch 1\nAuthor:\tA learner\nLektion 1\n山\tやま\tmountain\n")
        << QStringList() << QStringLiteral("3: line 3 before the first row: no tab in it")
        << QStringList{"山", "やま", "mountain"};
    QTest::newRow("vocabulary_trainer_labels_translated_with_separator")
        << QByteArray("Titel:,Kanji\nAutor:,Ich\n山,やま,mountain\n")
        << QStringList{"--separator", "comma"}
        << QStringLiteral("1: lines 1, 2: the title and author lines")
        << QStringList{"山", "やま", "mountain"};
    // No separator is guessed that no row holds.
    QTest::newRow("one_column_refused")
        << QByteArray("山\n川\n") << QStringList()
        << QStringLiteral("--separator tab|comma|semicolon") << QStringList();
    QTest::newRow("preamble_longer_than_the_rows_refused")
        << QByteArray("Kanji deck\nGrade one\nLesson 1\n山,やま,mountain\n") << QStringList()
        << QStringLiteral("no separator") << QStringList();
}

void TestImport::separatorGuess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, note);
    QFETCH(QStringList, first);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"table", "in.txt"} + arguments));
    if (first.isEmpty()) {
        try {
            ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
            QFAIL("no error");
        } catch (const EImportError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(note), error.what());
        }
        return;
    }
    const TImportResult result = ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    const QString notes = Joined(result.Notes);
    if (note.isNull())
        QVERIFY2(!notes.contains(u"separator"), qPrintable(notes));
    else
        QVERIFY2(notes.contains(note), qPrintable(notes));
    const TCards cards = ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8);
    QVERIFY(!cards.isEmpty());
    QCOMPARE(cards.front(), first);
}

void TestImport::unsafeText_data()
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

void TestImport::unsafeText()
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

void TestImport::shiftJisListThatReadsAsUtf8()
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

void TestImport::shiftJisControlBytesOneToOne()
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

void TestImport::undecodableLines_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("kanji");

    const QByteArray eucJp = Kanjidic({QStringLiteral("山 3B33 G1 S3 サン やま {mountain}"),
                                       QStringLiteral("川 406E G1 S3 セン かわ {river}")});
    QTest::newRow("kanjidic_bad_euc_jp")
        << "kanjidic"
        << eucJp.left(eucJp.indexOf('\n') + 1) + "\xA4 bad\n" + eucJp.mid(eucJp.indexOf('\n') + 1)
        << QStringList() << 2 << QStringLiteral("山川");
    QTest::newRow("table_bad_shift_jis")
        << "table"
        << Encoded(QStringLiteral("山\tやま\n"), "Windows-31J") + "\x81\x20\tx\n" +
               Encoded(QStringLiteral("川\tかわ\n"), "Windows-31J")
        << QStringList{"--input-encoding", "shift-jis"} << 2 << QStringLiteral("山川");
    // One broken byte in a UTF-8 file: read as Shift-JIS every line would change.
    QTest::newRow("table_utf8_with_a_broken_byte")
        << "table" << QByteArray("山\tやま\n川\tかわ\n谷\xE3\x81\tたに\n森\tもり\n")
        << QStringList() << 3 << QStringLiteral("山川森");
    QTest::newRow("table_bad_line_inside_quotes")
        << "table" << QByteArray("山\t\"やま\n\xFF\"\n川\tかわ\n")
        << QStringList{"--input-encoding", "utf-8"} << 2 << QStringLiteral("川");
    QTest::newRow("table_utf16_lone_surrogate")
        << "table"
        << QByteArray("\xFF\xFE") + Encoded(QStringLiteral("山\tやま\n"), "UTF-16LE") +
               QByteArray("\x00\xD8\n\x00", 4) + Encoded(QStringLiteral("川\tかわ\n"), "UTF-16LE")
        << QStringList() << 2 << QStringLiteral("山川");
}

void TestImport::undecodableLines()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, arguments);
    QFETCH(int, badLine);
    QFETCH(QString, kanji);

    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{source, "in"} + arguments));
    const TImportResult result =
        source == u"kanjidic" ? ConvertKanjidic(View(bytes), request.OptionsAs<TKanjidicOptions>())
                              : ConvertTable(View(bytes), request.OptionsAs<TTableOptions>());
    QCOMPARE(result.LeftOut, 1);
    const auto bad = std::find_if(result.Notes.begin(), result.Notes.end(),
                                  [](const TImportNote &note) { return note.Line != 0; });
    QVERIFY(bad != result.Notes.end());
    QCOMPARE(bad->Line, badLine);
    QVERIFY2(bad->Text.contains(u"left out"), qPrintable(bad->Text));
    QCOMPARE(Kanji(ReadBack(WriteCardList(result.Cards, {}).Bytes, TOutputEncoding::Utf8)), kanji);
}

void TestImport::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");    // written as in.txt unless null
    QTest::addColumn<QByteArray>("existing"); // written as out.txt unless null
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // part of standard error
    QTest::addColumn<QByteArray>("out");  // out.txt afterwards; null: not there

    const QStringList toOut{"-o", "out.txt"};
    const QByteArray two("山\tやま\tmountain\n川\tかわ\triver\n");
    const QByteArray twoList("山|やま|mountain\n川|かわ|river\n");
    const QByteArray old("old list\n");
    const QByteArray none;
    const QByteArray kvtmlBroken("<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\">\n<entries>\n"
                                 "<entry><translation id=\"0\"><text>山</txt>");

    QTest::newRow("all_written") << QStringList{"table", "in.txt"} + toOut << two << none << 0
                                 << QStringLiteral("2 cards written to out.txt, 0 left out")
                                 << twoList;
    QTest::newRow("card_left_out")
        << QStringList{"table", "in.txt"} + toOut << two + "谷\tたに\ta|b\n"
        << none << 1 << QStringLiteral("in.txt:3: 谷: a \"|\" in the meaning") << twoList;
    QTest::newRow("card_replaced")
        << QStringList{"table", "in.txt", "--replace"} + toOut << two + "谷\tたに\ta|b\n"
        << none << 0 << QStringLiteral("3 cards written to out.txt, 0 left out, 1 replaced")
        << twoList + "谷|たに|a｜b\n";
    QTest::newRow("undecodable_line")
        << QStringList{"table", "in.txt", "--input-encoding", "utf-8"} + toOut << two + "\xFF\tx\n"
        << none << 1 << QStringLiteral("in.txt:3: bytes that are not UTF-8") << twoList;
    QTest::newRow("missing_input") << QStringList{"table", "in.txt"} + toOut << none << none << 2
                                   << QStringLiteral("cannot read in.txt: No such file") << none;
    QTest::newRow("input_is_a_folder") << QStringList{"table", "."} + toOut << none << none << 2
                                       << QStringLiteral("cannot read .: Is a directory") << none;
    QTest::newRow("malformed_kvtml")
        << QStringList{"kvtml", "in.txt"} + toOut << kvtmlBroken << none << 2
        << QStringLiteral("in.txt: line 4, column 40") << none;
    QTest::newRow("unknown_option")
        << QStringList{"table", "in.txt", "--colums", "1,2,3"} + toOut << two << none << 2
        << QStringLiteral("unknown option --colums") << none;
    QTest::newRow("option_of_another_source")
        << QStringList{"table", "in.txt", "--grade", "1"} + toOut << two << none << 2
        << QStringLiteral("--grade is no option of table") << none;
    QTest::newRow("existing_output_without_force")
        << QStringList{"table", "in.txt"} + toOut << two << old << 2
        << QStringLiteral("out.txt is there already; --force replaces it") << old;
    QTest::newRow("existing_output_error_keeps_it")
        << QStringList{"kvtml", "in.txt", "--force"} + toOut << kvtmlBroken << old << 2
        << QStringLiteral("not well-formed") << old;
    QTest::newRow("existing_output_with_force")
        << QStringList{"table", "in.txt", "--force"} + toOut << two << old << 0
        << QStringLiteral("2 cards written") << twoList;
    QTest::newRow("kanjidic_without_dictionary")
        << QStringList{"kanjidic", "no-kanjidic"} + toOut << none << none << 2
        << QStringLiteral("the Debian package kanjidic") << none;
    QTest::newRow("kanjidic2_without_dictionary")
        << QStringList{"kanjidic2", "no-kanjidic2"} + toOut << none << none << 2
        << QStringLiteral("no dictionary at no-kanjidic2: KANJIDIC2 comes with the Debian "
                          "package kanjidic-xml (apt install kanjidic-xml)")
        << none;
    QTest::newRow("table_without_file") << QStringList{"table"} << none << none << 2
                                        << QStringLiteral("table needs the file to read") << none;
    QTest::newRow("shift_jis_list_that_reads_as_utf8")
        << QStringList{"table", "in.txt", "--encoding", "shift-jis"} + toOut
        << QByteArray("ﾂｱ\tx\n") << none << 2 << QStringLiteral("write it in UTF-8") << none;
    QTest::newRow("shift_jis_list")
        << QStringList{"table", "in.txt", "--encoding", "shift-jis"} + toOut << two << none << 0
        << QStringLiteral("2 cards written")
        << Encoded(QStringLiteral("山|やま|mountain\r\n川|かわ|river\r\n"), "Windows-31J");
    QTest::newRow("help") << QStringList{"--help"} << none << none << 0 << QString() << none;
}

void TestImport::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, existing);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, out);

    TWorkFolder folder;
    QStringList files;
    if (!input.isNull()) {
        folder.Write("in.txt", input);
        files << "in.txt";
    }
    if (!existing.isNull())
        folder.Write("out.txt", existing);
    if (!out.isNull() || !existing.isNull())
        files << "out.txt";

    // The work folder is the current one.
    const TRun run = RunInProcess(arguments);
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, status);
    // Nothing else is left in the folder: no temporary file, no half-written list.
    files.sort();
    QCOMPARE(FilesIn(folder.Path()), files);
    if (!out.isNull())
        QCOMPARE(folder.Read("out.txt"), out);
}

void TestImport::outputPlacesAndNames_data()
{
    QTest::addColumn<QStringList>("links"); // "name>target" symbolic links made first
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");   // part of standard error
    QTest::addColumn<QStringList>("files"); // the folder's entries afterwards

    QTest::newRow("link_loop") << QStringList{"out.txt>loop.txt", "loop.txt>out.txt"}
                               << QStringList{"table", "in.txt", "-o", "out.txt", "--force"} << 2
                               << QStringLiteral("out.txt is a link whose links loop")
                               << QStringList{"in.txt", "loop.txt", "out.txt"};
    QTest::newRow("dangling_link")
        << QStringList{"out.txt>gone.txt"} << QStringList{"table", "in.txt", "-o", "out.txt"} << 2
        << QStringLiteral("out.txt is a link to a file that is not there")
        << QStringList{"in.txt", "out.txt"};
    QTest::newRow("missing_folder")
        << QStringList() << QStringList{"table", "in.txt", "-o", "new/lists/out.txt"} << 2
        << QStringLiteral("cannot write new/lists/out.txt: the folder new/lists is not there, "
                          "and -o makes no folders")
        << QStringList{"in.txt"};
    // A line break in a name could forge a line of the summary.
    QTest::newRow("input_name_with_a_line_break")
        << QStringList() << QStringList{"table", "in\n2 cards written.txt"} << 2
        << QStringLiteral("cannot read \"in\\n2 cards written.txt\": No such file")
        << QStringList{"in.txt"};
    QTest::newRow("output_name_with_an_escape_sequence")
        << QStringList() << QStringList{"table", "in.txt", "-o", "out\x1b[2J.txt"} << 0
        << QStringLiteral("1 card written to \"out\\x1b[2J.txt\"")
        << QStringList{"in.txt", "out\x1b[2J.txt"};
}

void TestImport::outputPlacesAndNames()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, files);

    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    for (const QString &link : links) {
        const QStringList parts = link.split(u'>');
        QVERIFY(QFile::link(parts[1], folder.FilePath(parts[0])));
    }
    const TRun run = RunTool(arguments, folder.Path());
    QCOMPARE(run.Status, status);
    const QString err = QString::fromUtf8(run.Err);
    QVERIFY2(err.contains(message), run.Err.constData());
    // Every line of standard error is a message of its own, with no control character.
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts)) {
        QVERIFY2(line.startsWith(u"vantoro-import: "), qPrintable(line));
        QVERIFY(std::none_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20; }));
    }
    QCOMPARE(QDir(folder.Path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                            QDir::Name),
             files);
}

void TestImport::forceKeepsModeAndLink()
{
    TWorkFolder folder;
    folder.Write("in.txt", "山\tやま\tmountain\n");
    folder.Write("list.txt", "old\n");
    const QByteArray list = QFile::encodeName(folder.FilePath("list.txt"));
    QCOMPARE(::chmod(list.constData(), 0640), 0);
    QVERIFY(QFile::link("list.txt", folder.FilePath("link.txt")));

    const TRun run = RunTool({"table", "in.txt", "--force", "-o", "link.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    QVERIFY(QFileInfo(folder.FilePath("link.txt")).isSymLink());
    QCOMPARE(folder.Read("list.txt"), QByteArray("山|やま|mountain\n"));
    struct stat info {};
    QCOMPARE(::stat(list.constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, 0640u);
    QCOMPARE(FilesIn(folder.Path()), (QStringList{"in.txt", "link.txt", "list.txt"}));
}

void TestImport::standardOutputAndSummary()
{
    TWorkFolder folder;
    folder.Write("in.tsv", "山\tやま\tmountain\n谷\tたに\ta|b\n\n川\tかわ\triver\n");
    const TRun run = RunTool({"table", "in.tsv"}, folder.Path());
    QCOMPARE(run.Status, 1);
    QCOMPARE(run.Out, QByteArray("山|やま|mountain\n川|かわ|river\n"));
    const QStringList messages = QString::fromUtf8(run.Err).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(messages.size(), 3);
    QVERIFY(messages[0].startsWith(u"vantoro-import: in.tsv: separator: tab, guessed"));
    QVERIFY(messages[1].startsWith(u"vantoro-import: in.tsv:2: 谷: a \"|\" in the meaning"));
    QCOMPARE(messages[2],
             QStringLiteral("vantoro-import: 2 cards written, 1 left out, 0 replaced, 1 empty "
                            "skipped"));
}

void TestImport::debianKanjidic()
{
    // kanjidic is one of the packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");

    TWorkFolder folder;
    const TRun run = RunTool({"kanjidic", "--grade", "1", "-o", "g1.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    const TRecordSet firstGrade = LoadKanjiList(folder.FilePath("g1.txt").toStdString());
    QCOMPARE(firstGrade.Count(), 80);
    QSet<QString> kanji;
    for (std::int32_t i = 0; i < firstGrade.Count(); ++i) {
        const std::string_view text = firstGrade.Text(i, TColumn::Kanj);
        kanji << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    QSet<QString> expected;
    for (const QChar c : FirstGrade)
        expected << QString(c);
    QCOMPARE(kanji, expected);
    QVERIFY(folder.Read("g1.txt").startsWith("G1-01="));

    // The whole dictionary, in both encodings, reads back card for card.
    const std::string bytes = ReadInputFile(KanjidicDefaultPath);
    const TImportResult result = ConvertKanjidic(bytes, {});
    QCOMPARE(result.LeftOut, 0);
    QVERIFY(result.Cards.size() > 6000);
    for (const TOutputEncoding encoding : {TOutputEncoding::Utf8, TOutputEncoding::ShiftJis}) {
        const TCardList list = WriteCardList(result.Cards, {encoding, false});
        QCOMPARE(list.Written, static_cast<std::int64_t>(result.Cards.size()));
        QCOMPARE(ReadBack(list.Bytes, encoding), Expected(result.Cards));
    }
}

void TestImport::debianKanjidicListsKept_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::int64_t>("written");
    QTest::addColumn<QByteArray>("sha256"); // of the list as this program writes it
    QTest::addColumn<QString>("notes");     // what it says of the dictionary

    QTest::newRow("every_kanji")
        << QStringList() << std::int64_t(6355)
        << QByteArray("ed03111e2d39c132aac2c457a62eedb9fd5bb68b7b28bbcfb7a9ce3a9cf4cbec")
        << QString();
    QTest::newRow("every_kanji_shift_jis")
        << QStringList{"--encoding", "shift-jis"} << std::int64_t(6355)
        << QByteArray("7795bd0db4f764e7e4eefe71c11be5450fb7c8448b789bdc93bd8ca2f24607b7")
        << QString();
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
    QTest::newRow("grades_8_to_10")
        << QStringList{"--grade", "8", "--grade", "9,10", "--replace"} << std::int64_t(1864)
        << QByteArray("a202e57acb3c02ab327937b5d7e6e20cd6d5c5776634754655b13e9ee73db277")
        << QString();
}

void TestImport::debianKanjidicListsKept()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::int64_t, written);
    QFETCH(QByteArray, sha256);
    QFETCH(QString, notes);
    // kanjidic is one of the packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + arguments));
    const TImportResult result =
        ConvertKanjidic(ReadInputFile(KanjidicDefaultPath), request.OptionsAs<TKanjidicOptions>());
    QCOMPARE(Joined(result.Notes), notes);
    const TCardList list = WriteCardList(result.Cards, request.Write);
    QCOMPARE(list.Written, written);
    QCOMPARE(list.Notes.size(), std::size_t(0));
    const QByteArray bytes(list.Bytes.data(), qsizetype(list.Bytes.size()));
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), sha256);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
