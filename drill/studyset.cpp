#include "drill/studyset.h"

#include "studylist/errors.h"

#include <algorithm>
#include <utility>

void TFieldValue::Set(std::int64_t value)
{
    FValue = std::clamp<std::int64_t>(value, FMin, FMax);
    FChanged = true;
}

void ShuffleColumn(TSlotMap &map, int rows, TRandomSource &random)
{
    random.ReseedFromClock();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < rows; ++i) {
            const auto j = static_cast<int>(random.RandomBelow(static_cast<std::uint32_t>(rows)));
            std::swap(map[i], map[j]);
        }
}

void RemoveSlot(TSlotMap &map, int row, int rows)
{
    for (int k = row + 1; k < rows; ++k)
        map[k - 1] = map[k];
}

TStudySet::TStudySet(TClock clock) : FRandom(std::move(clock)) {}

void TStudySet::SetRecords(TRecordSet records)
{
    FRecords = std::move(records);
    FRows = 0;
}

void TStudySet::ClearRecords()
{
    FRecords.Clear();
    FRows = 0;
}

const TFieldList &TStudySet::FieldList(TColumn column) const
{
    switch (column) {
    case TColumn::Kanji:
        return FKanjList;
    case TColumn::Pronunciation:
        return FPronList;
    case TColumn::Meaning:
        break;
    }
    return FMeanList;
}

const TSlotMap &TStudySet::Slots(TColumn column) const
{
    switch (column) {
    case TColumn::Kanji:
        return FKanjSlots;
    case TColumn::Pronunciation:
        return FPronSlots;
    case TColumn::Meaning:
        break;
    }
    return FMeanSlots;
}

void TStudySet::Place(std::int32_t record)
{
    FKanjSlots[FRows] = FPronSlots[FRows] = FMeanSlots[FRows] = record;
    ++FRows;
}

void TStudySet::ShuffleColumns()
{
    ShuffleColumn(FKanjSlots, FRows, FRandom);
    ShuffleColumn(FPronSlots, FRows, FRandom);
    ShuffleColumn(FMeanSlots, FRows, FRandom);
}

void TStudySet::DealStudySet(bool random, TDealFields &fields)
{
    const std::int64_t recordCount = FRecords.Count();

    // A start or count typed outside its field and not yet clamped is clamped first, as
    // leaving the field would have done: a deal never reads outside the record set and
    // never places more cards than the fields allow, far fewer than MaxSlots.
    for (TFieldValue *field : {&fields.Start, &fields.Count})
        if (!field->InRange())
            field->Set(field->Value());
    if (recordCount < fields.Count.Value())
        fields.Count.Set(recordCount);
    if (recordCount - fields.Count.Value() + 1 < fields.Start.Value())
        fields.Start.Set(recordCount - fields.Count.Value() + 1);
    const std::int64_t count = fields.Count.Value();
    const std::int64_t start = fields.Start.Value();

    FRows = 0;
    // A deal asks the record set for index 0 first (a random draw below 0 gives 0): from an
    // empty record set it fails there, with no rows dealt. A list that is not empty but
    // shorter than the window deals the records it has.
    if (recordCount == 0)
        throw EListIndexError(0);
    if (random) {
        FRandom.ReseedFromClock();
        // count + 1 draws, each independent, so a card can come twice.
        for (std::int64_t i = 0; i < count + 1; ++i)
            Place(static_cast<std::int32_t>(
                FRandom.RandomBelow(static_cast<std::uint32_t>(recordCount))));
    } else {
        // A window that runs past the last record (a list shorter than the smallest
        // count) deals the records there are.
        const std::int64_t last = std::min(start + count - 2, recordCount - 1);
        for (std::int64_t record = start - 1; record <= last; ++record)
            Place(static_cast<std::int32_t>(record));
    }
    ShuffleColumns();
}

void TStudySet::GetNext(TDealFields &fields)
{
    fields.Start.Set(fields.Start.Value() + fields.Count.Value());
    DealStudySet(false, fields);
}

bool TStudySet::TakeCard(TSelection selection, bool keepFull, TDealFields &fields)
{
    RemoveCard(selection);
    if (keepFull) {
        Refill(fields);
        return false;
    }
    if (FRows > 0)
        return false;
    GetNext(fields);
    return true;
}

void TStudySet::RemoveCard(TSelection selection)
{
    RemoveSlot(FKanjSlots, selection.Kanj, FRows);
    RemoveSlot(FPronSlots, selection.Pron, FRows);
    RemoveSlot(FMeanSlots, selection.Mean, FRows);
    --FRows;
}

void TStudySet::Refill(TDealFields &fields)
{
    const std::int64_t recordCount = FRecords.Count();
    fields.Start.Set(fields.Start.Value() + 1);
    if (recordCount - fields.Count.Value() + 1 < fields.Start.Value())
        fields.Start.Set(recordCount - fields.Count.Value() + 1);
    // A window that runs past the last record (the count raised above the record count
    // after the deal, or a list shorter than the smallest count) refills with the last
    // record.
    const std::int64_t last = std::max<std::int64_t>(recordCount - 1, 0);
    const std::int64_t d =
        std::clamp<std::int64_t>(fields.Start.Value() + fields.Count.Value() - 2, 0, last);
    if (recordCount > 0 && FRows < MaxSlots)
        Place(static_cast<std::int32_t>(d));
    ShuffleColumns();
}
