/*
 * Checks how command lines become requests and what the two KANJIDIC readers make of them.
 * Arguments go through ParseCommandLine, and the typed options of the request then steer
 * ConvertKanjidic or ConvertKanjidic2, whose cards are compared. Data tables drive the first two
 * tests, one of them with a small dictionary held in memory. The last test reads the installed
 * dictionaries, so it needs both packages, and it ends with a run of the tool itself.
 */
#include "import/commandline.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/outputfile.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QFile>
#include <QSet>
#include <QStringEncoder>
#include <QTest>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

class TestImportSources : public QObject {
    Q_OBJECT

private slots:
    void kanjidicJlptAndFit_data();
    void kanjidicJlptAndFit();
    void repeatedOptions_data();
    void repeatedOptions();
    void debianDictionariesAgree();
};

void TestImportSources::kanjidicJlptAndFit_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<TCards>("cards");

    // A dot in a dictionary reading becomes brackets round the rest, so い.きる gives い(きる); readings
    // are joined by ・ and meanings by a semicolon.
    const QStringList life{"生", "セイ・ショウ・い(きる)・う(まれる)・なま",
                           "life; genuine; birth"};
    QTest::newRow("jlpt_from_j_fields")
        << QStringList{"--jlpt", "1"} << TCards{{"亜", "ア・つ(ぐ)", "Asia"}};
    // 丂 has no J field in the dictionary below, and level 0 is what picks such a kanji.
    QTest::newRow("jlpt_twice_adds_up")
        << QStringList{"--jlpt", "1", "--jlpt", "0"}
        << TCards{{"亜", "ア・つ(ぐ)", "Asia"}, {"丂", "コウ", "obstruction of breath"}};
    // Grade 8 is asked for first, yet 生 leads: cards keep the order of the dictionary, not that of
    // the options.
    QTest::newRow("grade_twice_adds_up") << QStringList{"--grade", "8", "--grade", "1"}
                                         << TCards{life, {"亜", "ア・つ(ぐ)", "Asia"}};
    // The limit counts after the kind is chosen: セイ and ショウ drop out, then two of the three kun
    // readings stay.
    QTest::newRow("kun_first_two")
        << QStringList{"--jlpt", "4", "--readings", "kun", "--max-readings", "2"}
        << TCards{{"生", "い(きる)・う(まれる)", life[2]}};
    QTest::newRow("one_meaning") << QStringList{"--jlpt", "4", "--max-meanings", "1"}
                                 << TCards{{"生", life[1], "life"}};
}

void TestImportSources::kanjidicJlptAndFit()
{
    QFETCH(QStringList, options);
    QFETCH(TCards, cards);

    QStringEncoder euc("EUC-JP");
    // The declared type matters: encode() returns a proxy that does its work when it is converted
    // to a QByteArray.
    const QByteArray dictionary = euc.encode(QStringLiteral(
        "# KANJIDIC\n"
        "生 4038 U751f G1 S5 F29 J4 セイ ショウ い.きる う.まれる なま {life} {genuine} {birth}\n"
        "亜 3021 U4e9c G8 S7 F1509 J1 ア つ.ぐ {Asia}\n"
        "丂 3021 U4e02 S2 コウ {obstruction of breath}\n"));
    const TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + options));
    QCOMPARE(Cards(ConvertKanjidic(View(dictionary), request.OptionsAs<TKanjidicOptions>())),
             cards);
}

void TestImportSources::repeatedOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("strokes_twice") << QStringList{"kanjidic", "--strokes", "3", "--strokes", "4"}
                                   << "--strokes is given twice";
    // The short and the long spelling count as one option, and the message uses the long one.
    QTest::newRow("output_twice") << QStringList{"kanjidic2", "-o", "a", "--output=b"}
                                  << "--output is given twice";
    QTest::newRow("deck_twice") << QStringList{"anki", "d", "--deck", "a", "--deck", "b"}
                                << "--deck is given twice";
    // A filter that takes a list may be repeated: 1 and then 2,3 add up to {1, 2, 3}.
    QTest::newRow("grade_twice") << QStringList{"kanjidic2", "--grade", "1", "--grade=2,3"} << "";
    QTest::newRow("lang_of_kanjidic")
        << QStringList{"kanjidic", "--lang", "fr"} << "--lang is no option of kanjidic";
    QTest::newRow("lang_unknown") << QStringList{"kanjidic2", "--lang", "de"}
                                  << "--lang: \"de\" is none of en, fr, es, pt";
    QTest::newRow("jlpt_five") << QStringList{"kanjidic2", "--jlpt", "5"}
                               << "--jlpt: \"5\" is no number from 0 to 4";
    QTest::newRow("readings_unknown") << QStringList{"kanjidic", "--readings", "nanori"}
                                      << "--readings: \"nanori\" is none of on, kun, on,kun";
    QTest::newRow("anki_needs_file") << QStringList{"anki"} << "anki needs the file to read";
    QTest::newRow("deck_of_table")
        << QStringList{"table", "t", "--deck", "a"} << "--deck is no option of table";
}

// A refusal arrives as an EImportError whose text must equal the row's message exactly; a row with
// an empty message must parse without one.
void TestImportSources::repeatedOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    try {
        const TImportRequest request = ParseCommandLine(Arguments(arguments));
        QVERIFY2(message.isEmpty(), "accepted");
        // Reached by accepted rows alone. Another such row has to be a kanjidic2 command with
        // grades 1 to 3, or this line needs a column of its own.
        QCOMPARE(request.OptionsAs<TKanjidic2Options>().Grades, (std::vector<int>{1, 2, 3}));
    } catch (const EImportError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestImportSources::debianDictionariesAgree()
{
    // Both are packages the project installs: this test never skips.
    QVERIFY2(QFile::exists(KanjidicDefaultPath), "install kanjidic (debian-packages.txt)");
    QVERIFY2(QFile::exists(Kanjidic2DefaultPath), "install kanjidic-xml (debian-packages.txt)");
    const std::string kanjidic = ReadInputFile(KanjidicDefaultPath);
    const std::string kanjidic2 = ReadInputFile(Kanjidic2DefaultPath);

    // For the kanji both hold, the same cards in the same order, under every choice.
    for (const QStringList &options :
         {QStringList(), QStringList{"--grade", "1,2", "--readings", "kun", "--max-meanings", "2"},
          QStringList{"--jlpt", "1,2,3,4", "--max-readings", "3", "--readings", "on"}}) {
        const TImportRequest one = ParseCommandLine(Arguments(QStringList{"kanjidic"} + options));
        const TImportRequest two = ParseCommandLine(Arguments(QStringList{"kanjidic2"} + options));
        const TCards first = Cards(ConvertKanjidic(kanjidic, one.OptionsAs<TKanjidicOptions>()));
        // Kanji of the KANJIDIC cards. Only the KANJIDIC2 cards are filtered by it, so a kanji
        // that KANJIDIC2 lacks still makes the comparison fail.
        QSet<QString> shared;
        for (const QStringList &card : first)
            shared << card[0];
        TCards second;
        for (const QStringList &card :
             Cards(ConvertKanjidic2(kanjidic2, two.OptionsAs<TKanjidic2Options>()))) {
            if (shared.contains(card[0]))
                second << card;
        }
        QCOMPARE(second, first);
        // Exact counts catch what the comparison cannot: both readers losing the same cards.
        if (options.isEmpty()) {
            QCOMPARE(first.size(), 6355);
        }
        if (options.contains("--jlpt")) {
            QCOMPARE(first.size(), 2221);
        }
    }

    // French meanings: the kanji without one are counted in one note, which leaves the exit
    // status as it is (some French meanings hold an "=", which --replace writes as ＝).
    TWorkFolder folder;
    const TRun run =
        RunTool({"kanjidic2", "--lang", "fr", "--replace", "-o", "fr.txt"}, folder.Path());
    QCOMPARE(run.Status, 0);
    QVERIFY2(run.Err.contains("kanji without a meaning in \"fr\" left out"), run.Err.constData());
    // Matched from the first bar on, so this finds the readings and meanings without naming the
    // kanji.
    QVERIFY(folder.Read("fr.txt").contains("|ニチ・ジツ・ひ・び・か|jour; soleil; Japon"));
}

QTEST_GUILESS_MAIN(TestImportSources)
#include "tst_importsources.moc"
