#pragma once

// The study set: the cards being matched, one row per card in each of three columns,
// each column shuffled on its own. Row r of a column shows the record whose index is in
// slot r of that column's map. The set deals from the record set it owns, and holds
// the rest of the drill's state: the points and the blinking of the big panels.

#include "drill/fields.h"
#include "drill/matching.h"
#include "drill/random.h"
#include "studylist/recordset.h"

#include <array>
#include <cstdint>
#include <string>

namespace Vantoro::Drill {

inline constexpr int MaxSlots = 10000;
using TSlotMap = std::array<std::int32_t, MaxSlots>;

// Two passes over the first rows slots of a map; in each, slot i is exchanged with slot
// RandomBelow(rows), after one reseed from the clock.
void ShuffleColumn(TSlotMap &map, int rows, TRandomSource &random);

// Closes the gap at row: the slots after it move up by one; the last keeps its value.
void RemoveSlot(TSlotMap &map, int row, int rows);

// What the learner did with a card of the set.
enum class TCardEvent { Miss, Match };

// Told of each miss and each match as it happens, with the record of its card; the set
// keeps no history of its own.
class TCardObserver {
public:
    virtual ~TCardObserver() = default;
    virtual void CardEvent(TCardEvent event, const StudyList::TRecordSet &records,
                           std::int32_t record) = 0;
};

class TStudySet {
public:
    explicit TStudySet(TClock clock = SystemClock);
    TStudySet(const TStudySet &) = delete;
    TStudySet &operator=(const TStudySet &) = delete;

    void SetRecords(StudyList::TRecordSet records);
    void ClearRecords();
    const StudyList::TRecordSet &Records() const { return FRecords; }

    // A column's texts and its row-to-record map: FKanjList and FKanjSlots for
    // TColumn::Kanj, FPronList and FPronSlots for Pron, FMeanList and FMeanSlots for Mean.
    const StudyList::TFieldList &FieldList(StudyList::TColumn column) const;
    const TSlotMap &Slots(StudyList::TColumn column) const;
    int RowCount() const { return FRows; }

    // Replaces the study set. The fields are read as typed, except that a count above
    // its field's maximum is set to the maximum first, so a deal never places more than
    // that maximum + 1 cards. Then the count is fitted to the record set and the start
    // pulled back so the window ends at the last record; then count cards from the start
    // (sequential) or count + 1 independent draws (random), and the three columns
    // shuffled. A record index outside the record set (a start typed below 1, any draw
    // from an empty record set) throws EListIndexError with that index, the fields as
    // fitted and the rows dealt before it kept, unshuffled; a list that is not empty but
    // shorter than the window deals the records it has.
    void DealStudySet(bool random, TDealFields &fields);
    // "Get Next": the start advances by the count, then a sequential deal.
    void GetNext(TDealFields &fields);

    // The observer of misses and matches; none (the default) is told nothing.
    void SetObserver(TCardObserver *observer) { FObserver = observer; }

    // The learner selected a row of column, by mouse or keyboard, and selection is what is
    // selected now. A complete selection that does not score is a miss of the card whose
    // kanji row is selected, when a row has been selected in each of the three columns
    // since the last deal, miss or match: a kanji picked right after a miss, the old
    // reading and meaning still selected, only chooses the next card. Three rows that show
    // the three texts of one record are no miss, though they may belong to two records of
    // equal texts. Call it before the match check of the same selection.
    void RowSelected(StudyList::TColumn column, TSelection selection);

    // One run of the match check on a selection. A full match changes nothing yet: the
    // caller may first confirm it, then calls TakeCard. Anything else sets the panels'
    // next blink phase.
    TMatch CheckSelection(TSelection selection, bool showPartial);

    // A full match: the selected row leaves each column, the match of its card is told,
    // the point is counted with the present record count and the panels rest. Then, under "Keep Full", one card refills
    // the set; otherwise an emptied set is followed by the next window ("Get Next"). True
    // when that dealt a new set.
    bool TakeCard(TSelection selection, bool keepFull, TDealFields &fields);

    // The selected row leaves each column.
    void RemoveCard(TSelection selection);
    // The start advances by one (pulled back so the window ends at the last record), the
    // record at the end of the new window joins all three columns, and they are shuffled
    // again.
    void Refill(TDealFields &fields);

    // The points since the program started, and the record count at the last of them.
    std::int64_t Points() const { return FPoints; }
    // The score as shown: points, "/", the record count at the last point; "0/0" at first.
    std::string ScoreCaption() const;
    const TPanelColors &PanelColors() const { return FColors; }

private:
    struct TColumnMembers;
    static const TColumnMembers &Members(StudyList::TColumn column);
    void Place(std::int32_t record);
    void ShuffleColumns();
    bool ShowsOneRecord(TSelection selection) const;
    void Tell(TCardEvent event, std::int32_t record);

    StudyList::TRecordSet FRecords;
    StudyList::TFieldList FKanjList{FRecords, StudyList::TColumn::Kanj};
    StudyList::TFieldList FPronList{FRecords, StudyList::TColumn::Pron};
    StudyList::TFieldList FMeanList{FRecords, StudyList::TColumn::Mean};
    TSlotMap FKanjSlots{};
    TSlotMap FPronSlots{};
    TSlotMap FMeanSlots{};
    int FRows = 0;
    TRandomSource FRandom;
    std::int64_t FPoints = 0;
    std::int32_t FPointsRecords = 0;
    TPanelColors FColors;
    TCardObserver *FObserver = nullptr;
    // The columns in which a row was selected since the last deal, miss or match.
    std::array<bool, 3> FPicked{};
};

} // namespace Vantoro::Drill
