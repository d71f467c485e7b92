// Drives the drill model with random learner actions, as the window does: deals with any
// start and count (typed values beyond the fields' ranges included), selections, timer
// ticks and the options. After every action the study set must hold: the three columns
// show the same cards, every slot lies in the record set, no more cards than the fields
// allow, points growing by one a match, the panels' colours as the blink rule gives them,
// a full match takes exactly one card from each column, and every deal leaves the fields,
// the rows and the error that an independent model of the dealing rules gives.

#include "base/errors.h"
#include "check.h"
#include "drill/matching.h"
#include "drill/studyset.h"
#include "studylist/kanjilist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;

namespace {

// The input, read a piece at a time; zeros once it is used up.
class TInput {
public:
    TInput(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}
    bool Done() const { return FAt >= FSize; }
    std::uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    std::int32_t Int()
    {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value = value << 8 | Byte();
        return static_cast<std::int32_t>(value);
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

std::vector<std::int32_t> Column(const TStudySet &set, TColumn column)
{
    const TSlotMap &map = set.Slots(column);
    std::vector<std::int32_t> records(map.begin(), map.begin() + set.RowCount());
    std::sort(records.begin(), records.end());
    return records;
}

// What a deal leaves by the dealing rules, worked out apart from the study set: a count
// above its maximum set to it, the count fitted to the records, the start pulled back,
// then count cards from the start or count + 1 draws; the first index outside the
// records, if any is asked for, is the error.
struct TExpectedDeal {
    std::int64_t Start;
    std::int64_t Count;
    std::int64_t Rows = 0;
    std::optional<std::int64_t> Error;
};

TExpectedDeal ModelDeal(std::int64_t records, std::int64_t start, std::int64_t count, int action)
{
    const auto set = [](std::int64_t value, TFieldRange range) {
        return std::clamp<std::int64_t>(value, range.Min, range.Max);
    };
    if (action == 2)
        start = set(start + count, StartRange);
    if (count > CountRange.Max)
        count = CountRange.Max;
    if (records < count)
        count = set(records, CountRange);
    if (records - count + 1 < start)
        start = set(records - count + 1, StartRange);
    TExpectedDeal deal{start, count, 0, {}};
    if (action == 1) {
        const std::int64_t draws = std::max<std::int64_t>(count + 1, 0);
        if (draws > 0 && records == 0)
            deal.Error = 0;
        else
            deal.Rows = draws;
    } else if (count >= 1) {
        const std::int64_t first = start - 1;
        if (first < 0 || records == 0)
            deal.Error = first;
        else
            deal.Rows = std::min(count, records - first);
    }
    return deal;
}

std::string IndexText(const std::optional<std::int64_t> &index)
{
    return index ? "index " + std::to_string(*index) : "no error";
}

void CheckSet(const TStudySet &set, const std::string &what)
{
    const int records = set.Records().Count();
    CHECK(set.RowCount() >= 0 && set.RowCount() <= 351,
          what + ": " + std::to_string(set.RowCount()) + " rows");
    const std::vector<std::int32_t> kanji = Column(set, TColumn::Kanj);
    CHECK(kanji == Column(set, TColumn::Pron) && kanji == Column(set, TColumn::Mean),
          what + ": the columns show different cards");
    for (const std::int32_t record : kanji)
        CHECK(record >= 0 && record < records,
              what + ": slot " + std::to_string(record) + " outside " + std::to_string(records));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TInput input(data, size);
    const std::uint8_t kind = input.Byte();
    const int records = kind < 16 ? kind % 8 : kind < 240 ? kind % 40 : 400 + kind;
    std::string list;
    for (int i = 0; i < records; ++i)
        list += "k|p|m\r\n";

    std::uint32_t now = 43200000;
    TStudySet set([&] {
        now += input.Byte() % 3; // a clock that sometimes stands still
        return now;
    });
    set.SetRecords(ParseKanjiList(std::string_view(list)));

    std::int64_t start = 1, count = 10; // the two fields as typed or set
    bool partial = true, keepFull = true;
    TSelection selection;
    TPanelColors colors;
    const auto fields = [&] { return TDealFields{{start, StartRange}, {count, CountRange}}; };
    const auto show = [&](const TDealFields &after) {
        start = after.Start.Value();
        count = after.Count.Value();
    };

    for (int step = 0; step < 400 && !input.Done(); ++step) {
        const std::uint8_t action = input.Byte() % 8;
        std::string what = "action " + std::to_string(action) + " at step " + std::to_string(step);
        if (action <= 2) {
            TDealFields now = fields();
            const TExpectedDeal expected = ModelDeal(records, start, count, action);
            std::optional<std::int64_t> reported;
            try {
                if (action == 2)
                    set.GetNext(now);
                else
                    set.DealStudySet(action == 1, now);
            } catch (const EListIndexError &error) {
                const std::string text = error.what();
                const std::size_t open = text.rfind('(');
                reported = std::stoll(text.substr(open + 1));
            }
            CHECK(reported == expected.Error, what + ": the deal reported " + IndexText(reported) +
                                                  ", the rules say " + IndexText(expected.Error));
            CHECK(now.Start.Value() == expected.Start && now.Count.Value() == expected.Count,
                  what + ": the deal left start " + std::to_string(now.Start.Value()) +
                      " and count " + std::to_string(now.Count.Value()));
            CHECK(set.RowCount() == expected.Rows,
                  what + ": the deal left " + std::to_string(set.RowCount()) + " rows, not " +
                      std::to_string(expected.Rows));
            show(now);
            selection = {};
        } else if (action == 3) {
            // A number typed into a field and not yet clamped.
            (input.Byte() & 1 ? start : count) = input.Int();
        } else if (action == 4) {
            partial = input.Byte() & 1;
            keepFull = input.Byte() & 1;
        } else {
            if (action == 5 && set.RowCount() > 0) {
                const int row = input.Byte() % set.RowCount();
                int *column[] = {&selection.Kanj, &selection.Pron, &selection.Mean};
                *column[input.Byte() % 3] = row;
            }
            const TMatch match = set.CheckSelection(selection, partial);
            if (match == TMatch::Full) {
                const std::int32_t record = set.Slots(TColumn::Kanj)[selection.Kanj];
                const std::vector<std::int32_t> before = Column(set, TColumn::Kanj);
                TDealFields now = fields();
                const std::int64_t points = set.Points();
                const bool dealt = set.TakeCard(selection, keepFull, now);
                show(now);
                selection = {};
                colors = {};
                CHECK(set.Points() == points + 1 &&
                          set.ScoreCaption() ==
                              std::to_string(points + 1) + "/" + std::to_string(records),
                      what + ": score " + set.ScoreCaption());
                if (!dealt) {
                    // What left each column is exactly the matched card; what came is
                    // at most one refill.
                    for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
                        const std::vector<std::int32_t> after = Column(set, column);
                        std::vector<std::int32_t> gone, added;
                        std::set_difference(before.begin(), before.end(), after.begin(),
                                            after.end(), std::back_inserter(gone));
                        std::set_difference(after.begin(), after.end(), before.begin(),
                                            before.end(), std::back_inserter(added));
                        const bool refilled = keepFull && after.size() == before.size();
                        CHECK(refilled || after.size() + 1 == before.size(),
                              what + ": a full match left " + std::to_string(after.size()) +
                                  " of " + std::to_string(before.size()) + " rows");
                        CHECK(gone.size() <= 1 && added.size() <= (refilled ? 1u : 0u) &&
                                  (gone.empty() ? refilled : gone[0] == record),
                              what + ": a full match took the wrong cards");
                    }
                }
            } else {
                colors = BlinkColors(match, colors);
                if (match == TMatch::Incomplete)
                    CHECK(colors == TPanelColors{}, what + ": an incomplete selection blinks");
            }
            CHECK(set.PanelColors() == colors, what + ": the panels' colours left the blink rule");
        }
        CheckSet(set, what);
        CHECK(start >= INT32_MIN && start <= INT32_MAX && count >= INT32_MIN && count <= INT32_MAX,
              what + ": a field outside 32 bits");
    }
    return 0;
}
