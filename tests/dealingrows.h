#pragma once

// The dealing cases that the model's test and the window's test both run, one table so
// that the two cannot drift: each deal with the fields in their ranges, from lists of
// several lengths, and what it leaves.

#include <QString>
#include <QTest>

#include <cstdint>
#include <optional>

enum class TDeal { Next, From, Random };

struct TDealingRow {
    const char *Name;
    int Records;
    std::int64_t Start;
    std::int64_t Count;
    TDeal Deal;
    std::int64_t StartAfter;
    std::int64_t CountAfter;
    int Rows;
    int FirstRecord; // sequential deals: records first .. first+rows-1; -1 for random deals
    std::optional<std::int64_t> ErrorIndex; // the list index error the deal reports
};

inline const TDealingRow DealingRows[] = {
    {"300_from_pulls_start_back", 300, 295, 10, TDeal::From, 291, 10, 10, 290, {}},
    {"300_next_at_end_deals_same_window", 300, 291, 10, TDeal::Next, 291, 10, 10, 290, {}},
    {"300_next_advances", 300, 1, 10, TDeal::Next, 11, 10, 10, 10, {}},
    {"1000_start_reaches_350_at_most", 1000, 345, 10, TDeal::Next, 350, 10, 10, 349, {}},
    {"1000_random_deals_count_plus_one", 1000, 1, 10, TDeal::Random, 1, 10, 11, -1, {}},
    {"7_records_count_shrinks", 7, 3, 10, TDeal::From, 1, 7, 7, 0, {}},
    {"3_records_from_deals_all", 3, 1, 10, TDeal::From, 1, 5, 3, 0, {}},
    {"3_records_random_six_rows", 3, 1, 10, TDeal::Random, 1, 5, 6, -1, {}},
    {"3_records_next", 3, 1, 10, TDeal::Next, 1, 5, 3, 0, {}},
    {"0_records_from", 0, 1, 10, TDeal::From, 1, 5, 0, 0, 0},
    {"0_records_random", 0, 1, 10, TDeal::Random, 1, 5, 0, -1, 0},
    {"0_records_next", 0, 4, 10, TDeal::Next, 1, 5, 0, 0, 0},
};

Q_DECLARE_METATYPE(TDeal)

// The columns of a dealing table; the error is the text the learner sees, or empty.
inline void AddDealingColumns()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<TDeal>("deal");
    QTest::addColumn<qint64>("startAfter");
    QTest::addColumn<qint64>("countAfter");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstRecord");
    QTest::addColumn<QString>("error");
}

inline QString ListIndexText(std::int64_t index)
{
    return QStringLiteral("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (%1)").arg(index);
}

inline void AddDealingRow(const TDealingRow &row)
{
    QTest::newRow(row.Name) << row.Records << qint64(row.Start) << qint64(row.Count) << row.Deal
                            << qint64(row.StartAfter) << qint64(row.CountAfter) << row.Rows
                            << row.FirstRecord
                            << (row.ErrorIndex ? ListIndexText(*row.ErrorIndex) : QString());
}
