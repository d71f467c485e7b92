/*
 * Checks how KANJIDIC2 dictionaries become cards. A small dictionary built from strings goes,
 * plain or as gzip, with parsed command line options into the converter, and its cards and notes
 * are compared with written-out ones. Damaged input and Shift-JIS output are tested by running the
 * whole tool in a work folder, where the exit status, the messages and the files left behind
 * count. The last test reads the installed dictionary and compares two ways to convert it: keeping
 * the cards, or handing them to a writer on the way.
 */
#include "import/cardwriter.h"
#include "import/commandline.h"
#include "import/kanjidic2.h"
#include "import/outputfile.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QStringEncoder>
#include <QTest>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// Builds one entry of eight lines, a number that the line in the malformed_xml row depends on. The
// arg() with four arguments fills all places in one pass, so a percent sign inside an argument is
// left alone. The nanori なの is in no expected card.
QString Character(const QString &literal, const QString &misc, const QString &readings,
                  const QString &meanings)
{
    return QStringLiteral("<character>\n<literal>%1</literal>\n<misc>%2</misc>\n"
                          "<reading_meaning><rmgroup>\n%3\n%4\n</rmgroup>"
                          "<nanori>なの</nanori></reading_meaning>\n</character>\n")
        .arg(literal, misc, readings, meanings);
}

QByteArray Kanjidic2(const QStringList &characters)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kanjidic2>\n"
                           "<header><file_version>4</file_version></header>\n") +
            characters.join(QString()) + QStringLiteral("</kanjidic2>\n"))
        .toUtf8();
}

// The entries stand as 生, 亜, 丂, 一, but the expected cards go 一, 生, 亜, 丂: by freq 2, 29 and 1509,
// with the entry that has none last.
const QStringList Kanjidic2Sample{
    Character(
        "生", "<grade>1</grade><stroke_count>5</stroke_count><freq>29</freq><jlpt>4</jlpt>",
        "<reading r_type=\"pinyin\">sheng1</reading><reading r_type=\"ja_on\">セイ</reading>"
        "<reading r_type=\"ja_on\">ショウ</reading><reading r_type=\"ja_kun\">い.きる</reading>"
        "<reading r_type=\"ja_kun\">う.まれる</reading><reading r_type=\"ja_kun\">なま</reading>",
        "<meaning>life</meaning><meaning>genuine</meaning><meaning>birth</meaning>"
        "<meaning m_lang=\"fr\">vie</meaning><meaning m_lang=\"es\">vida</meaning>"),
    Character("亜", "<grade>8</grade><stroke_count>7</stroke_count><freq>1509</freq><jlpt>1</jlpt>",
              "<reading r_type=\"ja_on\">ア</reading><reading r_type=\"ja_kun\">つ.ぐ</reading>",
              "<meaning>Asia</meaning><meaning m_lang=\"fr\">Asie</meaning>"),
    Character("丂", "<stroke_count>2</stroke_count>", "<reading r_type=\"ja_on\">コウ</reading>",
              "<meaning>obstruction of breath</meaning>"),
    Character("一", "<grade>1</grade><stroke_count>1</stroke_count><freq>2</freq><jlpt>4</jlpt>",
              "<reading r_type=\"ja_on\">イチ</reading><reading r_type=\"ja_kun\">ひと-</reading>"
              "<reading r_type=\"ja_kun\">ひと.つ</reading>",
              "<meaning>one</meaning><meaning m_lang=\"fr\">un</meaning>"
              "<meaning m_lang=\"pt\">um</meaning>"),
};

} // namespace

class TestKanjidic2 : public QObject {
    Q_OBJECT

private slots:
    void kanjidic2Cards_data();
    void kanjidic2Cards();
    void kanjiBeyondTheBasicPlane();
    void kanjidic2Errors_data();
    void kanjidic2Errors();
    void kanjidic2ShiftJis();
    void debianKanjidic2Streamed_data();
    void debianKanjidic2Streamed();
};

void TestKanjidic2::kanjidic2Cards_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("note");

    // A dot in a kun reading puts the rest in brackets, ひと.つ giving ひと(つ), and the hyphen of ひと-
    // is dropped.
    const QStringList one{"一", "イチ・ひと・ひと(つ)", "one"};
    // The pinyin reading is not used, and without --lang only meanings that carry no m_lang count.
    const QStringList life{"生", "セイ・ショウ・い(きる)・う(まれる)・なま",
                           "life; genuine; birth"};
    const QStringList asia{"亜", "ア・つ(ぐ)", "Asia"};
    const QStringList breath{"丂", "コウ", "obstruction of breath"};
    QTest::newRow("plain_xml") << QStringList() << false << TCards{one, life, asia, breath} << "";
    QTest::newRow("gzip") << QStringList() << true << TCards{one, life, asia, breath} << "";
    // Only 丂 lacks a French meaning, and only 一 has a Portuguese one, hence the counts 1 and 3 in
    // these two rows.
    QTest::newRow("french_left_out_counted")
        << QStringList{"--lang", "fr"} << true
        << TCards{{"一", one[1], "un"}, {"生", life[1], "vie"}, {"亜", asia[1], "Asie"}}
        << "0: 1 kanji without a meaning in \"fr\" left out";
    QTest::newRow("portuguese") << QStringList{"--lang", "pt"} << false
                                << TCards{{"一", one[1], "um"}}
                                << "3 kanji without a meaning in \"pt\" left out";
    // 丂 has no jlpt element, so a list of levels drops it, while the 0 of the next row picks it.
    QTest::newRow("jlpt_levels") << QStringList{"--jlpt", "1,4"} << true << TCards{one, life, asia}
                                 << "";
    QTest::newRow("jlpt_none") << QStringList{"--jlpt", "0"} << true << TCards{breath} << "";
    QTest::newRow("on_only") << QStringList{"--readings", "on"} << true
                             << TCards{{"一", "イチ", "one"},
                                       {"生", "セイ・ショウ", life[2]},
                                       {"亜", "ア", "Asia"},
                                       breath}
                             << "";
    // Grade 1 leaves 一 and 生. Of the kun readings of 生 the cap of 2 drops なま, and of its three
    // meanings the cap of 1 keeps life.
    QTest::newRow("kun_capped") << QStringList{"--readings",     "kun", "--max-readings", "2",
                                               "--max-meanings", "1",   "--grade",        "1"}
                                << true
                                << TCards{{"一", "ひと・ひと(つ)", "one"},
                                          {"生", "い(きる)・う(まれる)", "life"}}
                                << "";
}

void TestKanjidic2::kanjidic2Cards()
{
    QFETCH(QStringList, options);
    QFETCH(bool, gzip);
    QFETCH(TCards, cards);
    QFETCH(QString, note);

    const QByteArray xml = Kanjidic2(Kanjidic2Sample);
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic2"} + options));
    // The call is the same for both forms, so the converter has to tell gzip from plain XML by the
    // bytes.
    const TImportResult result =
        ConvertKanjidic2(View(gzip ? Gzip(xml) : xml), request.OptionsAs<TKanjidic2Options>());
    QCOMPARE(Cards(result), cards);
    QCOMPARE(Joined(result.Notes).contains(note), true);
    // Kanji without a meaning in the chosen language are counted in a note, not in LeftOut, which
    // stays 0 even then.
    QCOMPARE(result.LeftOut, 0);
}

// KANJIDIC2 holds kanji beyond U+FFFF, such as 𠮟, which take two UTF-16 units: each is
// one character of the card, four bytes of UTF-8.
void TestKanjidic2::kanjiBeyondTheBasicPlane()
{
    const QByteArray xml = Kanjidic2({Character(
        "𠮟", "<grade>8</grade><stroke_count>5</stroke_count>",
        "<reading r_type=\"ja_on\">シツ</reading><reading r_type=\"ja_kun\">しか.る</reading>",
        "<meaning>scold 𠮟</meaning>")});
    const TImportResult result = ConvertKanjidic2(View(xml), {});
    QCOMPARE(Cards(result), (TCards{{"𠮟", "シツ・しか(る)", "scold 𠮟"}}));
    QCOMPARE(WriteCardList(result.Cards, {}).Bytes,
             QStringLiteral("G8-01=𠮟|シツ・しか(る)|scold 𠮟\n").toStdString());
}

void TestKanjidic2::kanjidic2Errors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    const QByteArray xml = Kanjidic2(Kanjidic2Sample);
    // Every fifth byte from 20 on is changed, which spares the 10-byte fixed gzip header and the
    // 8-byte trailer: the input still looks like gzip and fails in its compressed part.
    QByteArray flipped = Gzip(xml);
    for (qsizetype i = 20; i < flipped.size() - 10; i += 5)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x33);
    QTest::newRow("corrupt_gzip") << flipped << "corrupt gzip data";
    QTest::newRow("gzip_cut_short") << Gzip(xml).chopped(30) << "the gzip data ends too soon";
    // Cut before it is compressed, so the gzip layer is whole and only the XML breaks off, inside
    // its last reading_meaning closing tag.
    QTest::newRow("xml_cut_short") << Gzip(xml.chopped(40)) << "the XML ends too soon";
    QTest::newRow("malformed_xml")
        << Gzip(QByteArray(xml).replace("<literal>亜</literal>", "<literal>亜</litral>"))
        << "line 13, column ";
    QTest::newRow("not_kanjidic2") << Gzip("<?xml version=\"1.0\"?>\n<kvtml version=\"2.0\"/>\n")
                                   << "not KANJIDIC2: the root element is <kvtml>";
    QTest::newRow("literal_of_two")
        << Gzip(Kanjidic2({Character("一二", "", "", "<meaning>x</meaning>")}))
        << "a <character> whose <literal> is not one character";
}

void TestKanjidic2::kanjidic2Errors()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    TWorkFolder folder;
    folder.Write("k2.xml.gz", input);
    // A failed run has to name its input, return 2 and leave no out.txt, not even a partly written
    // one.
    const TRun run = RunTool({"kanjidic2", "k2.xml.gz", "-o", "out.txt"}, folder.Path());
    QVERIFY2(run.Err.startsWith("vantoro-import: k2.xml.gz: "), run.Err.constData());
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, 2);
    QCOMPARE(FilesIn(folder.Path()), QStringList{"k2.xml.gz"});
}

void TestKanjidic2::kanjidic2ShiftJis()
{
    // 丂 is a kanji of JIS X 0212, which Shift-JIS cannot hold: left out, or 〓 with --replace.
    TWorkFolder folder;
    folder.Write("k2.xml", Kanjidic2(Kanjidic2Sample));
    // One card left out gives status 1 although the other 3 are written; with --replace none is
    // missing and the status is 0.
    const TRun left = RunTool({"kanjidic2", "k2.xml", "--encoding", "shift-jis"}, folder.Path());
    QCOMPARE(left.Status, 1);
    QVERIFY2(left.Err.contains("\"丂\"") && left.Err.contains("3 cards written, 1 left out"),
             left.Err.constData());
    const TRun replaced =
        RunTool({"kanjidic2", "k2.xml", "--encoding", "shift-jis", "--replace"}, folder.Path());
    QCOMPARE(replaced.Status, 0);
    // Windows-31J is not one of Qt's built-in encodings, so this needs a Qt with ICU.
    QStringEncoder sjis("Windows-31J");
    QVERIFY(replaced.Out.endsWith(
        QByteArray(sjis.encode(QStringLiteral("〓|コウ|obstruction of breath\r\n")))));
}

QTEST_GUILESS_MAIN(TestKanjidic2)
void TestKanjidic2::debianKanjidic2Streamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("onlyKanji"); // keep 生, 一, 亜 and a kanji it lacks, in this order

    QTest::newRow("every_kanji") << QStringList() << false;
    QTest::newRow("french_grade_1_shift_jis")
        << QStringList{"--lang", "fr", "--grade", "1", "--encoding", "shift-jis"} << false;
    QTest::newRow("kun_capped_frequent")
        << QStringList{"--readings", "kun", "--max-readings", "2", "--frequency-max", "500"}
        << false;
    QTest::newRow("only_kanji") << QStringList() << true;
}

// The whole dictionary streamed into the writer, as the run writes it, gives the list that
// its cards kept and written at once give, with the same places, counts and notes.
void TestKanjidic2::debianKanjidic2Streamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, onlyKanji);
    QVERIFY2(QFile::exists(Kanjidic2DefaultPath), "install kanjidic-xml (debian-packages.txt)");
    const TImportRequest request =
        ParseCommandLine(Arguments(QStringList{"kanjidic2"} + arguments));
    // A copy, because OnlyKanji is set here in code, after the command line has been parsed.
    TKanjidic2Options options = request.OptionsAs<TKanjidic2Options>();
    if (onlyKanji)
        options.OnlyKanji = std::vector<char32_t>{U'生', U'一', U'亜', U'\U0002A6D6'};
    const std::string dictionary = ReadInputFile(Kanjidic2DefaultPath);
    const TImportResult kept = ConvertKanjidic2(dictionary, options);
    const TCardList list = WriteCardList(kept.Cards, request.Write);
    // Keeps the comparison from passing on two empty lists. The only_kanji row can reach 3, as the
    // dictionary lacks one of its four kanji.
    QVERIFY(list.Written > 2);

    // The conversion fills this writer and returns no cards itself. Finish() gives the list, so it
    // has to come after the conversion.
    TCardListWriter writer(request.Write);
    const TImportResult streamed = ConvertKanjidic2(dictionary, options, writer);
    QVERIFY(streamed.Cards.empty());
    QCOMPARE(Joined(streamed.Notes), Joined(kept.Notes));
    QCOMPARE(streamed.Filtered, kept.Filtered);
    QCOMPARE(streamed.Filters, kept.Filters);
    const TCardList streamedList = writer.Finish();
    QCOMPARE(streamedList.Bytes, list.Bytes);
    QCOMPARE(streamedList.Written, list.Written);
    QCOMPARE(Joined(streamedList.Notes), Joined(list.Notes));
    // Given both ends of both ranges, std::equal compares the lengths too, so a shorter list gives
    // false and is not read past its end.
    QVERIFY(std::equal(streamedList.Origins.begin(), streamedList.Origins.end(),
                       list.Origins.begin(), list.Origins.end(),
                       [](const TCardOrigin &a, const TCardOrigin &b) {
                           return a.Line == b.Line && a.HadText == b.HadText;
                       }));
}

#include "tst_kanjidic2.moc"
