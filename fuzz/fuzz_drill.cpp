// Drives the drill model with random learner actions, as the window does: deals with any
// start and count (typed values beyond the fields' ranges included), selections, timer
// ticks and the options. After every action the study set must hold: the three columns
// show the same cards, every slot lies in the record set, no more cards than the fields
// allow, points only growing, and a full match takes exactly one card from each column.

#include "check.h"
#include "drill/matching.h"
#include "drill/studyset.h"
#include "studylist/errors.h"
#include "studylist/kanjilist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

std::int64_t Points(const std::string &caption)
{
    return caption == "0/0" ? 0 : std::stoll(caption.substr(0, caption.find('/')));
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
    std::string score = "0/0";
    const auto fields = [&] { return TDealFields{{start, StartRange}, {count, CountRange}}; };
    const auto show = [&](const TDealFields &after) {
        start = after.Start.Value();
        count = after.Count.Value();
    };

    for (int step = 0; step < 400 && !input.Done(); ++step) {
        const std::uint8_t action = input.Byte() % 8;
        std::string what = "action " + std::to_string(action) + " at step " + std::to_string(step);
        if (action <= 2) {
            // A deal from an empty list says so: the list index error for index 0.
            TDealFields now = fields();
            bool refused = false;
            try {
                if (action == 2)
                    set.GetNext(now);
                else
                    set.DealStudySet(action == 1, now);
            } catch (const EListIndexError &error) {
                refused = std::string(error.what()).ends_with("(0)");
            }
            CHECK(refused == (records == 0), what + ": a deal from " + std::to_string(records) +
                                                 " records " + (refused ? "refused" : "dealt"));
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
            const TMatch match = JudgeMatch(set, selection, partial);
            if (match == TMatch::Full) {
                const std::int32_t record = set.Slots(TColumn::Kanj)[selection.Kanj];
                const std::vector<std::int32_t> before = Column(set, TColumn::Kanj);
                TDealFields now = fields();
                const bool dealt = set.TakeCard(selection, keepFull, now);
                show(now);
                selection = {};
                const std::string next = AdvanceScore(score, set.Records().Count());
                CHECK(Points(next) == Points(score) + 1, what + ": score " + next);
                score = next;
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
        }
        CheckSet(set, what);
        CHECK(start >= INT32_MIN && start <= INT32_MAX && count >= INT32_MIN && count <= INT32_MAX,
              what + ": a field outside 32 bits");
    }
    return 0;
}
