/*
 * Checks the rules of a kanji matching drill: the clock value and random draws, the dealing of
 * records into three shuffled columns, the judging of a selection, the panel blinking, the score
 * and the events told to an observer. Most tests parse a small numbered list, deal it, translate
 * record numbers into the rows where the shuffle put them, and pass that selection to the study
 * set. Start fields count from 1 while record numbers count from 0, so start 1 deals record 0
 * first. Tests that expect exact draws hold the clock at noon; those on the real clock check only
 * what holds for any order.
 */
#include "base/errors.h"
#include "dealingrows.h"
#include "drill/clock.h"
#include "drill/matching.h"
#include "drill/random.h"
#include "drill/studyset.h"
#include "studylist/kanjilist.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <climits>
#include <numeric>
#include <string>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;

namespace {

// 12:00:00.000 UTC in milliseconds since midnight.
constexpr std::uint32_t Noon = 43200000;

// Record i gets the texts k, p and m followed by its own number, so no two records share a text
// and a record can be told by its index. For n = 2 the bytes are k0|p0|m0 and k1|p1|m1, each line
// ended by CR LF.
TRecordSet NumberedRecords(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes +=
            "k" + std::to_string(i) + "|p" + std::to_string(i) + "|m" + std::to_string(i) + "\r\n";
    return ParseKanjiList(std::string_view(bytes));
}

// The deal fields with the ranges of the window's spin fields.
TDealFields Fields(std::int64_t start, std::int64_t count)
{
    return {{start, StartRange}, {count, CountRange}};
}

// Copies only the first RowCount() slots, since the slot map has a fixed size and what lies past
// the rows is not part of the deal. The values are record numbers in the order shown.
QList<int> Dealt(const TStudySet &set, TColumn column)
{
    const TSlotMap &map = set.Slots(column);
    return QList<int>(map.begin(), map.begin() + set.RowCount());
}

// Takes the list by value, so the caller's order stays as it was. Sorting keeps duplicates, which
// lets two columns be compared as the same set of cards, repeats included.
QList<int> Sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The row of a column that shows a record; the nth copy when it is dealt twice.
int RowOf(const TStudySet &set, TColumn column, int record, int copy = 0)
{
    // The copy count goes down only on rows that show the record, because the left side of the &&
    // is tested first. With slots 2, 0, 2, record 2 and copy 1, row 0 lowers copy to 0 and row 2
    // is returned.
    for (int row = 0; row < set.RowCount(); ++row)
        if (set.Slots(column)[row] == record && copy-- == 0)
            return row;
    // The same -1 stands for a column with nothing selected, so a record that was not dealt turns
    // into an empty selection rather than an invalid row.
    return -1;
}

// The three rows usually differ, as each column has its own order. For a record dealt twice this
// takes the first copy in each column.
TSelection CardSelection(const TStudySet &set, int record)
{
    return {RowOf(set, TColumn::Kanj, record), RowOf(set, TColumn::Pron, record),
            RowOf(set, TColumn::Mean, record)};
}

// Notes the events a study set tells, as "miss 3" and "match 0".
class TEventLog : public TCardObserver {
public:
    // Whatever is not a miss is written as a match, so a new kind of event would show up here as
    // "match" until this is extended.
    void CardEvent(TCardEvent event, const TRecordSet &, std::int32_t record) override
    {
        Events << QStringLiteral("%1 %2")
                      .arg(event == TCardEvent::Miss ? QStringLiteral("miss")
                                                     : QStringLiteral("match"))
                      .arg(record);
    }
    QStringList Events;
};

} // namespace

// Qt's test tables store their cells by meta type, which the pairs table needs for its TMatch
// column. The macro specializes a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TMatch)

class TestStudySet : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
    // first to fill its table. Renaming one of a pair without the other leaves the test without
    // its rows.
    void millisecondsOfDay_data();
    void millisecondsOfDay();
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
    void checksHoldBlinkAndPoints();
    void repeatedCardMatchesEitherCopy();
    void playedToTheEnd();
    void missesAndMatches_data();
    void missesAndMatches();
};

void TestStudySet::millisecondsOfDay_data()
{
    using namespace std::chrono;
    QTest::addColumn<qint64>("sinceEpochMs");
    QTest::addColumn<quint32>("ms");
    // 86400000 milliseconds, so the last one of a day is 86399999 and the next starts again at 0.
    const qint64 day = duration_cast<milliseconds>(days(1)).count();
    // 2024-02-29, a day of a leap year, in milliseconds since 1970.
    const qint64 leapDay =
        duration_cast<milliseconds>(sys_days(year(2024) / February / 29).time_since_epoch())
            .count();
    QTest::newRow("midnight") << leapDay << 0u;
    QTest::newRow("noon") << leapDay + 43200000 << 43200000u;
    QTest::newRow("last_millisecond") << leapDay + day - 1 << 86399999u;
    QTest::newRow("next_midnight") << leapDay + day << 0u;
    QTest::newRow("epoch") << qint64(0) << 0u;
    // One millisecond before 1970 belongs to the last millisecond of the day before. A plain
    // remainder would keep the sign and give -1, so the time has to be rounded down to its
    // midnight.
    QTest::newRow("before_epoch_counts_from_its_midnight") << qint64(-1) << 86399999u;
}

void TestStudySet::millisecondsOfDay()
{
    QFETCH(qint64, sinceEpochMs);
    QFETCH(quint32, ms);
    const std::chrono::system_clock::time_point when{std::chrono::milliseconds(sinceEpochMs)};
    // The row before the epoch is the hard one for the check that follows: -1 ms plus 999
    // microseconds is still just before midnight, and rounding toward zero would turn it into 0.
    QCOMPARE(MillisecondsOfDay(when), ms);
    // A part of a millisecond counts as the millisecond it lies in.
    QCOMPARE(MillisecondsOfDay(when + std::chrono::microseconds(999)), ms);
}

void TestStudySet::noonSeedAndItsDraws()
{
    TRandomSource random([] { return Noon; });
    random.ReseedFromClock();
    QCOMPARE(random.RandomSeed(), Noon);
    QList<std::uint32_t> draws;
    for (int i = 0; i < 5; ++i)
        draws << random.RandomBelow(10);
    // The exact numbers pin the generator's arithmetic: a change in how the seed advances or is
    // scaled to the range shows here first.
    QCOMPARE(draws, (QList<std::uint32_t>{3, 4, 7, 2, 4}));
    QCOMPARE(random.RandomBelow(0), 0u);

    // The same millisecond again leaves the sequence running; a new one seeds afresh.
    std::uint32_t now = Noon;
    // The clock captures now by reference, so the later assignment to it is what moves the time
    // for this source.
    TRandomSource moving([&now] { return now; });
    moving.ReseedFromClock();
    // One draw moves the seed away from Noon. Without it a skipped reseed and a repeated one would
    // leave the same seed, and the comparison below could not tell them apart.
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

    // A fresh source, since the first one has used up its draws. The test leaves the seeding of
    // this one to the code under test.
    TRandomSource random([] { return Noon; });
    TSlotMap map{};
    std::iota(map.begin(), map.begin() + 4, 0);
    map[4] = 77; // past the rows: never touched
    ShuffleColumn(map, 4, random);
    // The order follows from reading the eight draws as two passes that swap slot i with the drawn
    // slot. The first pass, 1 1 3 1, turns 0 1 2 3 into 1 2 3 0; the second, 1 2 2 0, turns that
    // into 0 3 1 2.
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
    const QList<int> kanji = Dealt(set, TColumn::Kanj);
    const QList<int> pron = Dealt(set, TColumn::Pron);
    const QList<int> mean = Dealt(set, TColumn::Mean);
    QVERIFY(kanji != pron && pron != mean && kanji != mean);
    // Start 1 with count 10 covers records 0 to 9, so each column must hold exactly these once,
    // whatever its order.
    QList<int> first(10);
    std::iota(first.begin(), first.end(), 0);
    for (const QList<int> &column : {kanji, pron, mean})
        QCOMPARE(Sorted(column), first);
}

void TestStudySet::dealing_data()
{
    // The columns must exist before a row is streamed in, and the rows below fill them in the
    // order they were added.
    AddDealingColumns();
    for (const TDealingRow &row : DealingRows)
        AddDealingRow(row);
    // Values typed into a field and not yet clamped: a count above its maximum is set to
    // the maximum; every other value is dealt from as it reads.
    const auto typed = [](const char *name, int records, qint64 start, qint64 count, TDeal deal,
                          qint64 startAfter, qint64 countAfter, int rows, int first,
                          const QString &error = {}) {
        // A first of -1 marks a random deal, where only the number of rows is known and not which
        // records come.
        QTest::newRow(name) << records << start << count << deal << startAfter << countAfter << rows
                            << first << error;
    };
    // A random deal gives one row more than the count: 20000 is cut to 350 and 351 rows come. The
    // next row deals the same fields from the start and gets exactly 350, records 0 to 349.
    typed("1000_typed_count_clamped_first", 1000, 1, 20000, TDeal::Random, 1, 350, 351, -1);
    typed("1000_typed_count_above_max_from_deals_350", 1000, 1, 20000, TDeal::From, 1, 350, 350, 0);
    // The reported index is the start less one, -5 - 1 = -6. The start stays as typed and no rows
    // are dealt.
    typed("1000_typed_start_below_one_reports_list_index", 1000, -5, 10, TDeal::From, -5, 10, 0, 0,
          ListIndexText(-6));
    typed("1000_typed_start_0_reports_index_minus_1", 1000, 0, 10, TDeal::From, 0, 10, 0, 0,
          ListIndexText(-1));
    // INT_MIN - 1 does not fit in 32 bits, hence the 64-bit columns and the LL literal.
    typed("1000_typed_start_int_min_reports_index_without_overflow", 1000, INT_MIN, 10, TDeal::From,
          INT_MIN, 10, 0, 0, ListIndexText(-2147483649LL));
    typed("1000_typed_start_400_deals_from_400", 1000, 400, 10, TDeal::From, 400, 10, 10, 399);
    typed("1000_typed_count_3_deals_3", 1000, 1, 3, TDeal::From, 1, 3, 3, 0);
    typed("1000_typed_count_3_random_deals_4", 1000, 1, 3, TDeal::Random, 1, 3, 4, -1);
    typed("1000_typed_count_0_deals_none", 1000, 1, 0, TDeal::From, 1, 0, 0, 0);
    // The extra row of a random deal brings a count of -1 to 0 rows; INT_MIN below must also end
    // at 0 and not at a negative number of rows.
    typed("1000_typed_count_minus_1_random_draws_none", 1000, 1, -1, TDeal::Random, 1, -1, 0, -1);
    typed("1000_typed_count_int_min_random_draws_none", 1000, 1, INT_MIN, TDeal::Random, 1, INT_MIN,
          0, -1);
    // The next window starts at 0 + 10 = 10, whose first record is 9.
    typed("1000_next_from_typed_start_0", 1000, 0, 10, TDeal::Next, 10, 10, 10, 9);
    // Start 6 with count 3 would need records 5, 6 and 7, but the list ends at 6. The start goes
    // back to 7 - 3 + 1 = 5, which deals records 4 to 6.
    typed("7_records_typed_count_3_pulls_start_back", 7, 6, 3, TDeal::From, 5, 3, 3, 4);
}

void TestStudySet::dealing()
{
    QFETCH(int, records);
    QFETCH(qint64, start);
    QFETCH(qint64, count);
    QFETCH(TDeal, deal);
    QFETCH(qint64, startAfter);
    QFETCH(qint64, countAfter);
    QFETCH(int, rows);
    QFETCH(int, firstRecord);
    QFETCH(QString, error);

    TStudySet set;
    set.SetRecords(NumberedRecords(records));
    TDealFields fields = Fields(start, count);
    QString reported;
    try {
        if (deal == TDeal::Next)
            set.GetNext(fields);
        else
            set.DealStudySet(deal == TDeal::Random, fields);
    } catch (const EListIndexError &listIndex) {
        // The error is kept as text and not returned on, because the fields and the row count are
        // checked after a failed deal too.
        reported = QString::fromUtf8(listIndex.what());
    }
    QCOMPARE(reported, error);

    QCOMPARE(fields.Start.Value(), startAfter);
    QCOMPARE(fields.Count.Value(), countAfter);
    QCOMPARE(set.RowCount(), rows);
    // The sorted kanji column serves as the reference: the other two must hold the same records,
    // repeats included, or some card could not be matched.
    const QList<int> kanji = Sorted(Dealt(set, TColumn::Kanj));
    for (const TColumn column : {TColumn::Pron, TColumn::Mean})
        QCOMPARE(Sorted(Dealt(set, column)), kanji);
    for (const int record : kanji)
        QVERIFY(record >= 0 && record < records);
    if (firstRecord >= 0) {
        // With 0 rows this list is empty, so the rows that expect an error pass through the same
        // comparison.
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
    // In each row the added record is the last of the window after the refill, startAfter +
    // countAtRefill - 2, but at most records - 1. For inside_list that is 2 + 10 - 2 = 10; for a
    // count raised to 40 over 20 records, 39 is cut to 19.
    QTest::addColumn<int>("added");
    QTest::newRow("inside_list") << 300 << 1 << 10 << 10 << 2 << 10;
    // Start 12 with count 10 would reach record number 21 of 20, so the start stays at 11 and the
    // last record, already in the set, is dealt a second time.
    QTest::newRow("window_at_end_adds_last_again") << 20 << 11 << 10 << 10 << 11 << 19;
    QTest::newRow("start_at_maximum") << 1000 << 350 << 10 << 10 << 350 << 358;
    QTest::newRow("fewer_than_five_clamps_to_last") << 3 << 1 << 5 << 5 << 1 << 2;
    QTest::newRow("count_raised_past_records_adds_last") << 20 << 1 << 10 << 40 << 1 << 19;
    QTest::newRow("one_card_list_deals_it_again") << 1 << 1 << 5 << 5 << 1 << 0;
    QTest::newRow("pulled_back_one_below_last_window") << 7 << 1 << 5 << 5 << 2 << 5;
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
    // The first kanji row shows a different card from run to run, as the clock is real here. The
    // expected result must hold for whichever card is taken.
    const int matched = Dealt(set, TColumn::Kanj).first();
    QList<int> expected = Dealt(set, TColumn::Kanj);
    // Removes one copy only, as the match does; the added record may equal one that is still in
    // the set.
    expected.removeOne(matched);
    expected.append(added);

    set.RemoveCard(CardSelection(set, matched));
    QCOMPARE(set.RowCount(), rows - 1);
    // Carries the start over but sets the count anew, so the count field can change between deal
    // and match without a new deal.
    TDealFields now = Fields(static_cast<int>(fields.Start.Value()), countAtRefill);
    set.Refill(now);
    QCOMPARE(now.Start.Value(), startAfter);
    QCOMPARE(set.RowCount(), rows);
    for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean})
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
    // All three rows of one record are a full match even with partial matches off; that flag
    // decides only whether a pair is shown or judged as no pair.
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
    // The table names records while the judge takes rows, so each is looked up in its own column
    // after the shuffle. A -1 is passed on as not selected.
    const TSelection selection{kanji < 0 ? -1 : RowOf(set, TColumn::Kanj, kanji),
                               pron < 0 ? -1 : RowOf(set, TColumn::Pron, pron),
                               mean < 0 ? -1 : RowOf(set, TColumn::Mean, mean)};
    QCOMPARE(JudgeMatch(set, selection, partial), match);
}

void TestStudySet::blinkRule()
{
    constexpr TPanelColor G = TPanelColor::Green, B = TPanelColor::ButtonFace;
    // A pair shown from rest blinks its two panels together, the third resting.
    TPanelColors colors;
    // Each tick feeds the last colours back in, since the blink keeps no state but the colours
    // themselves. Four ticks show two full periods: lit, resting, lit, resting.
    for (int tick = 0; tick < 4; ++tick) {
        colors = BlinkColors(TMatch::KanjPron, colors);
        const TPanelColor lit = tick % 2 == 0 ? G : B;
        QCOMPARE(colors, (TPanelColors{lit, lit, B}));
    }
    // After a full selection without a pair has lit the kanji panel, the pair alternates.
    colors = BlinkColors(TMatch::NoPair, {});
    QCOMPARE(colors, (TPanelColors{G, B, B}));
    colors = BlinkColors(TMatch::KanjPron, colors);
    // Each panel of the pair flips from its own colour: kanji goes from green to resting and the
    // reading from resting to green. That they started unequal is what makes them alternate.
    QCOMPARE(colors, (TPanelColors{B, G, B}));
    // Panels are ordered kanji, reading, meaning. The two of the pair flip, and the third goes to
    // rest even if it was green, as the reading is here.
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
    // Six rows drawn from three records must repeat one, whatever the seed, so the search cannot
    // come up empty. Copy 1 asks for the second row of a record.
    for (int record = 0; record < 3 && twice < 0; ++record)
        if (RowOf(set, TColumn::Kanj, record, 1) >= 0)
            twice = record;
    QVERIFY(twice >= 0);
    // Mixes second and first copies on purpose: the match goes by record, not by which of its rows
    // was picked.
    const TSelection selection{RowOf(set, TColumn::Kanj, twice, 1),
                               RowOf(set, TColumn::Pron, twice, 0),
                               RowOf(set, TColumn::Mean, twice, 1)};
    QCOMPARE(JudgeMatch(set, selection, true), TMatch::Full);
    set.RemoveCard(selection);
    QCOMPARE(set.RowCount(), 5);
    QCOMPARE(RowOf(set, TColumn::Kanj, twice), RowOf(set, TColumn::Kanj, twice, 0));
    // Taking the card removes one row from each column, so the other copy must still be there to
    // play.
    QVERIFY(RowOf(set, TColumn::Kanj, twice) >= 0);
}

void TestStudySet::checksHoldBlinkAndPoints()
{
    constexpr TPanelColor G = TPanelColor::Green, B = TPanelColor::ButtonFace;
    TStudySet set;
    set.SetRecords(NumberedRecords(20));
    TDealFields fields = Fields(1, 10);
    set.DealStudySet(false, fields);
    // The record count appears only with the first point: the list already holds 20 records here,
    // yet the caption reads 0/0, and 1/20 after the take.
    QCOMPARE(set.ScoreCaption(), std::string("0/0"));

    // A pair from rest blinks together, one phase a check; a full match then rests the
    // panels and counts the point with the record count.
    const TSelection pair{RowOf(set, TColumn::Kanj, 3), RowOf(set, TColumn::Pron, 3),
                          RowOf(set, TColumn::Mean, 4)};
    QCOMPARE(set.CheckSelection(pair, true), TMatch::KanjPron);
    QCOMPARE(set.PanelColors(), (TPanelColors{G, G, B}));
    QCOMPARE(set.CheckSelection(pair, true), TMatch::KanjPron);
    QCOMPARE(set.PanelColors(), (TPanelColors{B, B, B}));
    // With partial matches off the same rows count as no pair, which lights the kanji panel from
    // rest instead of blinking the two.
    QCOMPARE(set.CheckSelection(pair, false), TMatch::NoPair);
    QCOMPARE(set.PanelColors(), (TPanelColors{G, B, B}));

    const TSelection card = CardSelection(set, 3);
    QCOMPARE(set.CheckSelection(card, true), TMatch::Full);
    QCOMPARE(set.PanelColors(), (TPanelColors{G, B, B})); // nothing changes before the take
    set.TakeCard(card, false, fields);
    QCOMPARE(set.PanelColors(), TPanelColors{});
    QCOMPARE(set.Points(), 1);
    QCOMPARE(set.ScoreCaption(), std::string("1/20"));
    // A default selection has no row in any column, so the check judges it incomplete and leaves
    // the panels at rest.
    QCOMPARE(set.CheckSelection({}, true), TMatch::Incomplete);
    QCOMPARE(set.PanelColors(), TPanelColors{});
}

void TestStudySet::playedToTheEnd()
{
    // Every card of a window matched in turn: the last match deals the next window, and
    // the score goes up by one a match. A match that takes no card ends the loop at once.
    TStudySet set;
    set.SetRecords(NumberedRecords(30));
    TDealFields fields = Fields(1, 5);
    set.DealStudySet(false, fields);
    bool dealt = false;
    for (int match = 0; match < 5 && !dealt; ++match) {
        const int rows = set.RowCount();
        QVERIFY(rows > 0);
        TDealFields now = Fields(fields.Start.Value(), fields.Count.Value());
        // The take reports whether it dealt a new window, which happens when the last row goes.
        // Until then each match leaves one row fewer: 4, 3, 2, 1 and then 5 again.
        dealt = set.TakeCard(CardSelection(set, set.Slots(TColumn::Kanj)[0]), false, now);
        fields = now;
        QCOMPARE(set.RowCount(), dealt ? 5 : rows - 1);
    }
    QVERIFY(dealt);
    // Start 1 plus count 5 gives 6, whose window is records 5 to 9.
    QCOMPARE(fields.Start.Value(), 6);
    QCOMPARE(Sorted(Dealt(set, TColumn::Kanj)), (QList<int>{5, 6, 7, 8, 9}));
    QCOMPARE(set.ScoreCaption(), std::string("5/30"));
}

// Creates no application object, as nothing here needs one. The test slots defined after this line
// still run, because the class was declared above; the moc include has to follow that declaration.
QTEST_APPLESS_MAIN(TestStudySet)
void TestStudySet::missesAndMatches_data()
{
    // The list, the count dealt (from the start, or at random with "random"), and the
    // learner's steps: "K2" selects the kanji row of record 2 ("K2b" its second copy),
    // "keep" turns Keep Full on for the matches after it. A full match is taken as the
    // window takes it, and the selection is then empty, as the redrawn rows have none.
    QTest::addColumn<QByteArray>("list");
    // A negative count asks for a random deal. Other values are raised to at least 5 before they
    // reach the count field, so a 3 here describes a list of three records.
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");

    const QByteArray five("k0|p0|m0\nk1|p1|m1\nk2|p2|m2\nk3|p3|m3\nk4|p4|m4\n");
    QTest::newRow("match") << five << 5 << QStringList{"K0", "P0", "M0"} << QStringList{"match 0"};
    QTest::newRow("miss_of_the_kanji_rows_card")
        << five << 5 << QStringList{"K0", "P1", "M0"} << QStringList{"miss 0"};
    // The meaning is chosen first, yet the miss goes to the kanji row's record. The shown pair of
    // kanji and meaning does not keep it from counting as a miss.
    QTest::newRow("a_pair_is_a_miss")
        << five << 5 << QStringList{"M2", "K2", "P3"} << QStringList{"miss 2"};
    // Four steps but never a meaning: choosing a column again does not stand in for the missing
    // one.
    QTest::newRow("incomplete_selection")
        << five << 5 << QStringList{"K0", "P1", "K2", "P0"} << QStringList{};
    // After the first miss, K2, P3 and P2 bring no event, as the meaning has not been chosen
    // again. M3 completes the round, and one miss is noted for record 2.
    QTest::newRow("each_column_again_after_a_miss")
        << five << 5 << QStringList{"K0", "P1", "M0", "K2", "P3", "P2", "M3"}
        << QStringList{"miss 0", "miss 2"};
    // The old reading and meaning are still selected: the kanji only chooses the next card.
    QTest::newRow("kanji_after_a_miss_only_chooses")
        << five << 5 << QStringList{"K0", "P1", "M0", "K1", "M1"}
        << QStringList{"miss 0", "match 1"};
    QTest::newRow("reselecting_one_column_after_a_miss")
        << five << 5 << QStringList{"K0", "P1", "M0", "M2", "M3"} << QStringList{"miss 0"};
    QTest::newRow("each_column_again_after_a_match")
        << five << 5 << QStringList{"K0", "P0", "M0", "K1", "P2", "M1"}
        << QStringList{"match 0", "miss 1"};
    // Two records of equal texts: the three rows show one card, though not one record.
    QTest::newRow("equal_texts_are_no_miss") << QByteArray("k0|p0|m0\nk0|p0|m0\nk2|p2|m2\n") << 3
                                             << QStringList{"K0", "P1", "M0"} << QStringList{};
    // The chosen texts are k0, p0 and m2, and no record holds those three together. The miss
    // carries record 1, the kanji row chosen, although record 0 has the same kanji text.
    QTest::newRow("a_text_of_no_record_is_a_miss")
        << QByteArray("k0|p0|m0\nk0|q0|m0\nk2|p2|m2\n") << 3 << QStringList{"K1", "P0", "M2"}
        << QStringList{"miss 1"};
    // A random deal of one record draws it twice: its two copies match each other.
    QTest::newRow("get_random_repeats_a_record")
        << QByteArray("k0|p0|m0\n") << -1 << QStringList{"K0", "P0b", "M0"}
        << QStringList{"match 0"};
    // Keep Full refills with the last record of the window, which the set holds already.
    QTest::newRow("keep_full_refill_of_a_record_in_the_set")
        << QByteArray("k0|p0|m0\nk1|p1|m1\nk2|p2|m2\n") << 3
        << QStringList{"keep", "K0", "P0", "M0", "K2", "P2b", "M2"}
        << QStringList{"match 0", "match 2"};
}

void TestStudySet::missesAndMatches()
{
    QFETCH(QByteArray, list);
    QFETCH(int, count);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);

    // Holding the clock makes the random deal the same on every run, so a failing row can be
    // repeated.
    TStudySet set([] { return Noon; });
    TEventLog log;
    set.SetObserver(&log);
    set.SetRecords(ParseKanjiList(std::string_view(list.constData(), list.size())));
    TDealFields fields = Fields(1, std::max(count, 5));
    set.DealStudySet(count < 0, fields);
    bool keepFull = false;
    TSelection selection;
    for (const QString &step : steps) {
        if (step == "keep") {
            keepFull = true;
            continue;
        }
        if (step == "deal") {
            set.DealStudySet(false, fields);
            selection = {};
            continue;
        }
        const QChar which = step[0];
        const bool second = step.endsWith('b');
        // Cuts off the column letter and, if present, the trailing b: "P2b" has size 3, so one
        // character from position 1 is read, giving 2.
        const int record = step.mid(1, step.size() - 1 - (second ? 1 : 0)).toInt();
        const TColumn column = which == 'K'   ? TColumn::Kanj
                               : which == 'P' ? TColumn::Pron
                                              : TColumn::Mean;
        // Rows are looked up at each step rather than beforehand, since a taken card and a refill
        // change which row shows a record.
        const int row = RowOf(set, column, record, second ? 1 : 0);
        QVERIFY2(row >= 0, qPrintable(step));
        (column == TColumn::Kanj   ? selection.Kanj
         : column == TColumn::Pron ? selection.Pron
                                   : selection.Mean) = row;
        // The selection must already hold the new row here, as the set gets it whole together with
        // the column that changed. The check follows each step, just after this call.
        set.RowSelected(column, selection);
        if (set.CheckSelection(selection, true) == TMatch::Full) {
            // The take changes the rows, so the old row numbers would point at other cards; the
            // selection is emptied right after it.
            set.TakeCard(selection, keepFull, fields);
            selection = {};
        }
    }
    // Compares the whole list in order, so an event too many fails the test just as a missing one
    // does.
    QCOMPARE(log.Events, events);
}

#include "tst_studyset.moc"
