#include "drill/studyset.h"

#include "base/errors.h"

#include <algorithm>
#include <string_view>
#include <utility>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;

namespace Vantoro::Drill {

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

struct TStudySet::TColumnMembers {
    TFieldList TStudySet::*List;
    TSlotMap TStudySet::*Slots;
};

const TStudySet::TColumnMembers &TStudySet::Members(TColumn column)
{
    static constexpr TColumnMembers Columns[] = {
        {&TStudySet::FKanjList, &TStudySet::FKanjSlots},
        {&TStudySet::FPronList, &TStudySet::FPronSlots},
        {&TStudySet::FMeanList, &TStudySet::FMeanSlots},
    };
    return Columns[static_cast<int>(column)];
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
    return this->*Members(column).List;
}

const TSlotMap &TStudySet::Slots(TColumn column) const
{
    return this->*Members(column).Slots;
}

void TStudySet::Place(std::int32_t record)
{
    FKanjSlots[FRows] = FPronSlots[FRows] = FMeanSlots[FRows] = record;
    ++FRows;
}

void TStudySet::ShuffleColumns()
{
    for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean})
        ShuffleColumn(this->*Members(column).Slots, FRows, FRandom);
}

void TStudySet::DealStudySet(bool random, TDealFields &fields)
{
    FPicked = {};
    const std::int64_t recordCount = FRecords.Count();

    // A count typed above its field's maximum and not yet clamped (a deal button pressed
    // by its accelerator keeps the focus in the field) is set to the maximum, as leaving
    // the field would: a deal then never places more than the maximum + 1 cards, far
    // fewer than MaxSlots. Every other typed value is dealt from as it reads.
    if (fields.Count.Value() > fields.Count.Max())
        fields.Count.Set(fields.Count.Value());
    if (recordCount < fields.Count.Value())
        fields.Count.Set(recordCount);
    if (recordCount - fields.Count.Value() + 1 < fields.Start.Value())
        fields.Start.Set(recordCount - fields.Count.Value() + 1);
    const std::int64_t count = fields.Count.Value();
    const std::int64_t start = fields.Start.Value();

    FRows = 0;
    if (random) {
        FRandom.ReseedFromClock();
        // count + 1 draws, each independent, so a card can come twice. A draw below 0 is
        // 0, which an empty record set does not hold.
        for (std::int64_t i = 0; i < count + 1; ++i) {
            if (recordCount == 0)
                throw EListIndexError(0);
            Place(static_cast<std::int32_t>(
                FRandom.RandomBelow(static_cast<std::uint32_t>(recordCount))));
        }
    } else {
        // The window's records in order; a window that runs past the last record of a
        // list that is not empty (a list shorter than the smallest count) deals the
        // records there are.
        for (std::int64_t record = start - 1; record <= start + count - 2; ++record) {
            if (record < 0 || recordCount == 0)
                throw EListIndexError(record);
            if (record >= recordCount)
                break;
            Place(static_cast<std::int32_t>(record));
        }
    }
    ShuffleColumns();
}

void TStudySet::GetNext(TDealFields &fields)
{
    fields.Start.Set(fields.Start.Value() + fields.Count.Value());
    DealStudySet(false, fields);
}

TMatch TStudySet::CheckSelection(TSelection selection, bool showPartial)
{
    const TMatch match = JudgeMatch(*this, selection, showPartial);
    if (match != TMatch::Full)
        FColors = BlinkColors(match, FColors);
    return match;
}

bool TStudySet::ShowsOneRecord(TSelection selection) const
{
    const std::array<std::string_view, 3> shown{
        FRecords.Text(FKanjSlots[selection.Kanj], TColumn::Kanj),
        FRecords.Text(FPronSlots[selection.Pron], TColumn::Pron),
        FRecords.Text(FMeanSlots[selection.Mean], TColumn::Mean)};
    for (const std::int32_t record :
         {FKanjSlots[selection.Kanj], FPronSlots[selection.Pron], FMeanSlots[selection.Mean]}) {
        if (FRecords.Text(record, TColumn::Kanj) == shown[0] &&
            FRecords.Text(record, TColumn::Pron) == shown[1] &&
            FRecords.Text(record, TColumn::Mean) == shown[2])
            return true;
    }
    return false;
}

void TStudySet::Tell(TCardEvent event, std::int32_t record)
{
    FPicked = {};
    if (FObserver != nullptr)
        FObserver->CardEvent(event, FRecords, record);
}

void TStudySet::RowSelected(TColumn column, TSelection selection)
{
    FPicked[static_cast<std::size_t>(column)] = true;
    if (!selection.Complete() || selection.Kanj >= FRows || selection.Pron >= FRows ||
        selection.Mean >= FRows)
        return;
    if (!FPicked[0] || !FPicked[1] || !FPicked[2])
        return;
    // A full match is told when its card leaves the set.
    if (JudgeMatch(*this, selection, false) == TMatch::Full || ShowsOneRecord(selection))
        return;
    Tell(TCardEvent::Miss, FKanjSlots[selection.Kanj]);
}

bool TStudySet::TakeCard(TSelection selection, bool keepFull, TDealFields &fields)
{
    const std::int32_t record = FKanjSlots[selection.Kanj];
    RemoveCard(selection);
    // Before a refill or the next deal, so that a deal that fails still has it told.
    Tell(TCardEvent::Match, record);
    ++FPoints;
    FPointsRecords = FRecords.Count();
    FColors = {};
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

std::string TStudySet::ScoreCaption() const
{
    return std::to_string(FPoints) + "/" + std::to_string(FPointsRecords);
}

} // namespace Vantoro::Drill
