#pragma once

// The study set: the cards being matched, one row per card in each of three columns,
// each column shuffled on its own. Row r of a column shows the record whose index is in
// slot r of that column's map. The set deals from the record set it owns.

#include "drill/random.h"
#include "studylist/recordset.h"

#include <array>
#include <cstdint>

inline constexpr int MaxSlots = 10000;
using TSlotMap = std::array<std::int32_t, MaxSlots>;

// A numeric field as the drill reads and sets it: reading gives the number as typed,
// which may lie outside the range until the field clamps it; setting clamps.
class TFieldValue {
public:
    TFieldValue(std::int64_t value, std::int32_t minValue, std::int32_t maxValue)
        : FValue(value), FMin(minValue), FMax(maxValue)
    {
    }

    std::int64_t Value() const { return FValue; }
    bool InRange() const { return FValue >= FMin && FValue <= FMax; }
    void Set(std::int64_t value);
    // Whether Set was called: only then does the field's text change.
    bool Changed() const { return FChanged; }

private:
    std::int64_t FValue;
    std::int32_t FMin;
    std::int32_t FMax;
    bool FChanged = false;
};

// The two fields that steer dealing: the 1-based start of a sequential deal and the
// number of cards.
struct TDealFields {
    TFieldValue Start;
    TFieldValue Count;
};

// The selected row of each column, -1 where a column has none.
struct TSelection {
    int Kanj = -1;
    int Pron = -1;
    int Mean = -1;

    bool Complete() const { return Kanj >= 0 && Pron >= 0 && Mean >= 0; }
};

// Two passes over the first rows slots of a map; in each, slot i is exchanged with slot
// RandomBelow(rows), after one reseed from the clock.
void ShuffleColumn(TSlotMap &map, int rows, TRandomSource &random);

// Closes the gap at row: the slots after it move up by one; the last keeps its value.
void RemoveSlot(TSlotMap &map, int row, int rows);

class TStudySet {
public:
    explicit TStudySet(TClock clock = SystemClock);
    TStudySet(const TStudySet &) = delete;
    TStudySet &operator=(const TStudySet &) = delete;

    void SetRecords(TRecordSet records);
    void ClearRecords();
    const TRecordSet &Records() const { return FRecords; }

    // The record set's column that a column of the study set shows.
    const TFieldList &FieldList(TColumn column) const;

    int RowCount() const { return FRows; }
    const TSlotMap &Slots(TColumn column) const;

    // Replaces the study set: count fitted to the record set, the start pulled back so
    // the window ends at the last record, then count cards from the start (sequential)
    // or count + 1 independent draws (random), and the three columns shuffled. From an
    // empty record set it throws EListIndexError(0) after fitting the fields, with no
    // rows left.
    void DealStudySet(bool random, TDealFields &fields);
    // "Get Next": the start advances by the count, then a sequential deal.
    void GetNext(TDealFields &fields);

    // A full match: the selected row leaves each column. Then, under "Keep Full", one
    // card refills the set; otherwise an emptied set is followed by the next window
    // ("Get Next"). True when that dealt a new set.
    bool TakeCard(TSelection selection, bool keepFull, TDealFields &fields);

    // The selected row leaves each column.
    void RemoveCard(TSelection selection);
    // The start advances by one (pulled back so the window ends at the last record), the
    // record at the end of the new window joins all three columns, and they are shuffled
    // again.
    void Refill(TDealFields &fields);

private:
    void Place(std::int32_t record);
    void ShuffleColumns();

    TRecordSet FRecords;
    TFieldList FKanjList{FRecords, TColumn::Kanji};
    TFieldList FPronList{FRecords, TColumn::Pronunciation};
    TFieldList FMeanList{FRecords, TColumn::Meaning};
    TSlotMap FKanjSlots{};
    TSlotMap FPronSlots{};
    TSlotMap FMeanSlots{};
    int FRows = 0;
    TRandomSource FRandom;
};
