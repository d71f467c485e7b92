#include "drill/matching.h"
#include "drill/random.h"
#include "drill/studyset.h"
#include "studylist/errors.h"
#include "studylist/kanjilist.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <string>

namespace {

// 12:00:00.000 UTC in milliseconds since midnight.
constexpr std::uint32_t Noon = 43200000;

TRecordSet NumberedRecords(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes +=
            "k" + std::to_string(i) + "|p" + std::to_string(i) + "|m" + std::to_string(i) + "\r\n";
    return ParseKanjiList(std::string_view(bytes));
}

// The deal fields with the ranges of the window's spin fields.
TDealFields Fields(int start, int count)
{
    return {{start, 1, 350}, {count, 5, 350}};
}

QList<int> Dealt(const TStudySet &set, TColumn column)
{
    const TSlotMap &map = set.Slots(column);
    return QList<int>(map.begin(), map.begin() + set.RowCount());
}

QList<int> Sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The row of a column that shows a record; the nth copy when it is dealt twice.
int RowOf(const TStudySet &set, TColumn column, int record, int copy = 0)
{
    for (int row = 0; row < set.RowCount(); ++row)
        if (set.Slots(column)[row] == record && copy-- == 0)
            return row;
    return -1;
}

TSelection CardSelection(const TStudySet &set, int record)
{
    return {RowOf(set, TColumn::Kanji, record), RowOf(set, TColumn::Pronunciation, record),
            RowOf(set, TColumn::Meaning, record)};
}

} // namespace

Q_DECLARE_METATYPE(TMatch)

class TestStudySet : public QObject {
    Q_OBJECT

private slots:
    void noonSeedAndItsDraws();
    void shuffleOfFourAtNoon();
    void heldClockGivesThreeOrders();
    void dealing_data();
    void dealing();
    void keepFull_data();
    void keepFull();
    void pairs_data();
    void pairs();
    void blinkRule();
    void repeatedCardMatchesEitherCopy();
    void score();
};

void TestStudySet::noonSeedAndItsDraws()
{
    TRandomSource random([] { return Noon; });
    random.ReseedFromClock();
    QCOMPARE(random.RandomSeed(), Noon);
    QList<std::uint32_t> draws;
    for (int i = 0; i < 5; ++i)
        draws << random.RandomBelow(10);
    QCOMPARE(draws, (QList<std::uint32_t>{3, 4, 7, 2, 4}));
    QCOMPARE(random.RandomBelow(0), 0u);

    // The same millisecond again leaves the sequence running; a new one seeds afresh.
    std::uint32_t now = Noon;
    TRandomSource moving([&now] { return now; });
    moving.ReseedFromClock();
    moving.RandomBelow(10);
    const std::uint32_t running = moving.RandomSeed();
    moving.ReseedFromClock();
    QCOMPARE(moving.RandomSeed(), running);
    now = Noon + 1;
    moving.ReseedFromClock();
    QCOMPARE(moving.RandomSeed(), Noon + 1);
}

void TestStudySet::shuffleOfFourAtNoon()
{
    // A, B, C, D at noon: the draws are 1, 1, 3, 1 and then 1, 2, 2, 0.
    TRandomSource draws([] { return Noon; });
    draws.ReseedFromClock();
    QList<std::uint32_t> seen;
    for (int i = 0; i < 8; ++i)
        seen << draws.RandomBelow(4);
    QCOMPARE(seen, (QList<std::uint32_t>{1, 1, 3, 1, 1, 2, 2, 0}));

    TRandomSource random([] { return Noon; });
    TSlotMap map{};
    std::iota(map.begin(), map.begin() + 4, 0);
    map[4] = 77; // past the rows: never touched
    ShuffleColumn(map, 4, random);
    QCOMPARE(QList<int>(map.begin(), map.begin() + 5), (QList<int>{0, 3, 1, 2, 77}));
}

void TestStudySet::heldClockGivesThreeOrders()
{
    // Every reseed of the deal reads the same millisecond, yet the three columns each get
    // an order of their own.
    TStudySet set([] { return Noon; });
    set.SetRecords(NumberedRecords(30));
    TDealFields fields = Fields(1, 10);
    set.DealStudySet(false, fields);
    const QList<int> kanji = Dealt(set, TColumn::Kanji);
    const QList<int> pron = Dealt(set, TColumn::Pronunciation);
    const QList<int> mean = Dealt(set, TColumn::Meaning);
    QVERIFY(kanji != pron && pron != mean && kanji != mean);
    QList<int> first(10);
    std::iota(first.begin(), first.end(), 0);
    for (const QList<int> &column : {kanji, pron, mean})
        QCOMPARE(Sorted(column), first);
}

void TestStudySet::dealing_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("deal"); // "next", "from" or "random"
    QTest::addColumn<int>("startAfter");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstRecord"); // sequential deals: records first .. first+rows-1

    QTest::newRow("300_from_pulls_start_back")
        << 300 << 295 << 10 << "from" << 291 << 10 << 10 << 290;
    QTest::newRow("300_next_at_end_deals_same_window")
        << 300 << 291 << 10 << "next" << 291 << 10 << 10 << 290;
    QTest::newRow("300_next_advances") << 300 << 1 << 10 << "next" << 11 << 10 << 10 << 10;
    QTest::newRow("1000_start_reaches_350_at_most")
        << 1000 << 345 << 10 << "next" << 350 << 10 << 10 << 349;
    QTest::newRow("1000_random_deals_count_plus_one")
        << 1000 << 1 << 10 << "random" << 1 << 10 << 11 << -1;
    QTest::newRow("1000_typed_count_clamped_first")
        << 1000 << 1 << 20000 << "random" << 1 << 350 << 351 << -1;
    QTest::newRow("1000_typed_start_below_one_clamped")
        << 1000 << -5 << 10 << "from" << 1 << 10 << 10 << 0;
    QTest::newRow("7_records_count_shrinks") << 7 << 3 << 10 << "from" << 1 << 7 << 7 << 0;
    QTest::newRow("3_records_from_deals_all") << 3 << 1 << 10 << "from" << 1 << 5 << 3 << 0;
    QTest::newRow("3_records_random_six_rows") << 3 << 1 << 10 << "random" << 1 << 5 << 6 << -1;
    QTest::newRow("3_records_next") << 3 << 1 << 10 << "next" << 1 << 5 << 3 << 0;
    QTest::newRow("0_records_from") << 0 << 1 << 10 << "from" << 1 << 5 << 0 << 0;
    QTest::newRow("0_records_random") << 0 << 1 << 10 << "random" << 1 << 5 << 0 << -1;
    QTest::newRow("0_records_next") << 0 << 4 << 10 << "next" << 1 << 5 << 0 << 0;
}

void TestStudySet::dealing()
{
    QFETCH(int, records);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, deal);
    QFETCH(int, startAfter);
    QFETCH(int, countAfter);
    QFETCH(int, rows);
    QFETCH(int, firstRecord);

    TStudySet set;
    set.SetRecords(NumberedRecords(records));
    TDealFields fields = Fields(start, count);
    // Only an empty record set fails, at its first index, after the fields are fitted.
    QString error;
    try {
        if (deal == "next")
            set.GetNext(fields);
        else
            set.DealStudySet(deal == "random", fields);
    } catch (const EListIndexError &listIndex) {
        error = QString::fromUtf8(listIndex.what());
    }
    QCOMPARE(error,
             records == 0 ? QStringLiteral("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (0)") : QString());

    QCOMPARE(fields.Start.Value(), startAfter);
    QCOMPARE(fields.Count.Value(), countAfter);
    QCOMPARE(set.RowCount(), rows);
    const QList<int> kanji = Sorted(Dealt(set, TColumn::Kanji));
    for (const TColumn column : {TColumn::Pronunciation, TColumn::Meaning})
        QCOMPARE(Sorted(Dealt(set, column)), kanji);
    for (const int record : kanji)
        QVERIFY(record >= 0 && record < records);
    if (firstRecord >= 0) {
        QList<int> expected(rows);
        std::iota(expected.begin(), expected.end(), firstRecord);
        QCOMPARE(kanji, expected);
    }
}

void TestStudySet::keepFull_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("countAtRefill"); // the count field when the match comes
    QTest::addColumn<int>("startAfter");
    QTest::addColumn<int>("added");
    QTest::newRow("inside_list") << 300 << 1 << 10 << 10 << 2 << 10;
    QTest::newRow("window_at_end_adds_last_again") << 20 << 11 << 10 << 10 << 11 << 19;
    QTest::newRow("start_at_maximum") << 1000 << 350 << 10 << 10 << 350 << 358;
    QTest::newRow("fewer_than_five_clamps_to_last") << 3 << 1 << 5 << 5 << 1 << 2;
    QTest::newRow("count_raised_past_records_adds_last") << 20 << 1 << 10 << 40 << 1 << 19;
}

void TestStudySet::keepFull()
{
    QFETCH(int, records);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, countAtRefill);
    QFETCH(int, startAfter);
    QFETCH(int, added);

    TStudySet set;
    set.SetRecords(NumberedRecords(records));
    TDealFields fields = Fields(start, count);
    set.DealStudySet(false, fields);
    const int rows = set.RowCount();
    const int matched = Dealt(set, TColumn::Kanji).first();
    QList<int> expected = Dealt(set, TColumn::Kanji);
    expected.removeOne(matched);
    expected.append(added);

    set.RemoveCard(CardSelection(set, matched));
    QCOMPARE(set.RowCount(), rows - 1);
    TDealFields now = Fields(static_cast<int>(fields.Start.Value()), countAtRefill);
    set.Refill(now);
    QCOMPARE(now.Start.Value(), startAfter);
    QCOMPARE(set.RowCount(), rows);
    for (const TColumn column : {TColumn::Kanji, TColumn::Pronunciation, TColumn::Meaning})
        QCOMPARE(Sorted(Dealt(set, column)), Sorted(expected));
}

void TestStudySet::pairs_data()
{
    QTest::addColumn<int>("kanji"); // the records selected in each column, -1 for none
    QTest::addColumn<int>("pron");
    QTest::addColumn<int>("mean");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<TMatch>("match");
    QTest::newRow("two_columns_only") << 3 << 3 << -1 << true << TMatch::Incomplete;
    QTest::newRow("full") << 3 << 3 << 3 << false << TMatch::Full;
    QTest::newRow("kanji_pron") << 3 << 3 << 5 << true << TMatch::KanjPron;
    QTest::newRow("kanji_mean") << 3 << 5 << 3 << true << TMatch::KanjMean;
    QTest::newRow("mean_pron") << 5 << 3 << 3 << true << TMatch::MeanPron;
    QTest::newRow("kanji_pron_not_shown") << 3 << 3 << 5 << false << TMatch::NoPair;
    QTest::newRow("kanji_mean_not_shown") << 3 << 5 << 3 << false << TMatch::NoPair;
    QTest::newRow("mean_pron_not_shown") << 5 << 3 << 3 << false << TMatch::NoPair;
    QTest::newRow("no_pair") << 1 << 2 << 3 << true << TMatch::NoPair;
}

void TestStudySet::pairs()
{
    QFETCH(int, kanji);
    QFETCH(int, pron);
    QFETCH(int, mean);
    QFETCH(bool, partial);
    QFETCH(TMatch, match);

    TStudySet set;
    set.SetRecords(NumberedRecords(10));
    TDealFields fields = Fields(1, 10);
    set.DealStudySet(false, fields);
    const TSelection selection{kanji < 0 ? -1 : RowOf(set, TColumn::Kanji, kanji),
                               pron < 0 ? -1 : RowOf(set, TColumn::Pronunciation, pron),
                               mean < 0 ? -1 : RowOf(set, TColumn::Meaning, mean)};
    QCOMPARE(JudgeMatch(set, selection, partial), match);
}

void TestStudySet::blinkRule()
{
    constexpr TPanelColor G = TPanelColor::Green, B = TPanelColor::ButtonFace;
    // A pair shown from rest blinks its two panels together, the third resting.
    TPanelColors colors;
    for (int tick = 0; tick < 4; ++tick) {
        colors = BlinkColors(TMatch::KanjPron, colors);
        const TPanelColor lit = tick % 2 == 0 ? G : B;
        QCOMPARE(colors, (TPanelColors{lit, lit, B}));
    }
    // After a full selection without a pair has lit the kanji panel, the pair alternates.
    colors = BlinkColors(TMatch::NoPair, {});
    QCOMPARE(colors, (TPanelColors{G, B, B}));
    colors = BlinkColors(TMatch::KanjPron, colors);
    QCOMPARE(colors, (TPanelColors{B, G, B}));
    QCOMPARE(BlinkColors(TMatch::KanjMean, {B, G, B}), (TPanelColors{G, B, G}));
    QCOMPARE(BlinkColors(TMatch::MeanPron, {G, B, G}), (TPanelColors{B, G, B}));
    QCOMPARE(BlinkColors(TMatch::Incomplete, {G, G, G}), TPanelColors{});
    QVERIFY(ShowsPair(TMatch::MeanPron) && !ShowsPair(TMatch::NoPair) && !ShowsPair(TMatch::Full));
}

void TestStudySet::repeatedCardMatchesEitherCopy()
{
    // Three records, six rows: some card is dealt twice, and either copy matches.
    TStudySet set;
    set.SetRecords(NumberedRecords(3));
    TDealFields fields = Fields(1, 10);
    set.DealStudySet(true, fields);
    QCOMPARE(set.RowCount(), 6);
    int twice = -1;
    for (int record = 0; record < 3 && twice < 0; ++record)
        if (RowOf(set, TColumn::Kanji, record, 1) >= 0)
            twice = record;
    QVERIFY(twice >= 0);
    const TSelection selection{RowOf(set, TColumn::Kanji, twice, 1),
                               RowOf(set, TColumn::Pronunciation, twice, 0),
                               RowOf(set, TColumn::Meaning, twice, 1)};
    QCOMPARE(JudgeMatch(set, selection, true), TMatch::Full);
    set.RemoveCard(selection);
    QCOMPARE(set.RowCount(), 5);
    QCOMPARE(RowOf(set, TColumn::Kanji, twice), RowOf(set, TColumn::Kanji, twice, 0));
    QVERIFY(RowOf(set, TColumn::Kanji, twice) >= 0);
}

void TestStudySet::score()
{
    QCOMPARE(AdvanceScore("0/0", 80), std::string("1/80"));
    QCOMPARE(AdvanceScore("12/350", 350), std::string("13/350"));
}

QTEST_APPLESS_MAIN(TestStudySet)
#include "tst_studyset.moc"
