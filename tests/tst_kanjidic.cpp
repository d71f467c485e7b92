// KANJIDIC's cards under the options that choose and cap them: which kanji the options
// leave out and what the notes say of them, which readings a cap keeps, and which options
// a result names as the ones that chose.

#include "import/commandline.h"
#include "import/kanjidic.h"
#include "importsupport.h"

#include <QStringEncoder>
#include <QTest>

using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

TCards Cards(const TImportResult &result)
{
    TCards cards;
    for (const TImportCard &card : result.Cards)
        cards << QStringList{card.Field[0], card.Field[1], card.Field[2]};
    return cards;
}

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
    TImportRequest request = ParseCommandLine(Arguments(QStringList{"kanjidic"} + options));
    if (!onlyKanji.isNull()) {
        std::vector<char32_t> kanji;
        for (const uint c : onlyKanji.toUcs4())
            kanji.push_back(c);
        request.OptionsAs<TKanjidicOptions>().OnlyKanji = kanji;
    }
    return ConvertKanjidic(View(Dictionary), request.OptionsAs<TKanjidicOptions>());
}

} // namespace

class TestKanjidic : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void filtersNamed_data();
    void filtersNamed();
};

void TestKanjidic::choice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("onlyKanji"); // null: no --only-kanji
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<std::int64_t>("filtered");

    const QStringList power{"力", "リョク・リキ・リイ・ちから", "power; strength"};
    const QStringList above{"上", "ジョウ・ショウ・シャン・うえ・うわ・かみ・あ(げる)",
                            "above; up"};
    const QStringList school{"校", "コウ・キョウ", "exam; school"};
    const QStringList king{"王", "オウ・ノウ", "king; rule"};
    const QStringList farm{"畑", "はた・はたけ・ばたけ", "farm; field"};
    const QString none;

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
    QTest::newRow("cap_of_two_is_first_on_first_kun")
        << QStringList{"--max-readings", "2", "--jlpt", "4"} << none
        << TCards{{"上", "ジョウ・うえ", above[2]}, {"力", "リョク・ちから", power[2]}, school}
        << "" << std::int64_t(2);
    QTest::newRow("cap_of_one_is_first_reading")
        << QStringList{"--max-readings", "1", "--jlpt", "4,2"} << none
        << TCards{{"上", "ジョウ", above[2]},
                  {"力", "リョク", power[2]},
                  {"校", "コウ", school[2]},
                  {"畑", "はた", farm[2]}}
        << "" << std::int64_t(1);
    QTest::newRow("cap_past_first_kun_keeps_order")
        << QStringList{"--max-readings", "5", "--strokes", "3"} << none
        << TCards{{"上", "ジョウ・ショウ・シャン・うえ・うわ", above[2]}} << "" << std::int64_t(4);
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
    QTest::newRow("on_leaves_out_kanji_without_one")
        << QStringList{"--readings", "on", "--strokes", "5-20"} << none
        << TCards{{"校", "コウ・キョウ", school[2]}} << "0: 1 kanji without an on reading left out"
        << std::int64_t(4);
    QTest::newRow("only_kanji_names_each_reason")
        << QStringList{"--readings", "kun"} << QStringLiteral("校山力王a")
        << TCards{{"力", "ちから", power[2]}}
        << "0: not in the dictionary, so not in the list: 山\n"
           "0: without a kun reading, so not in the list: 校 王"
        << std::int64_t(4);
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
    QTest::newRow("caps_choose_nothing")
        << QStringList{"--max-readings", "1", "--max-meanings", "1"} << false << ""
        << std::int64_t(5);
    QTest::newRow("nothing_left") << QStringList{"--grade", "1", "--strokes", "20"} << false
                                  << "--grade 1 --strokes 20" << std::int64_t(0);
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
    QCOMPARE(std::int64_t(result.Cards.size()) + result.Filtered, std::int64_t(5));
}

QTEST_GUILESS_MAIN(TestKanjidic)
#include "tst_kanjidic.moc"
