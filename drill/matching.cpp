/*
 * Compares the record indices behind the three selected rows and turns the outcome into panel
 * colours. JudgeMatch only reads the set. BlinkColors derives the next colours from the present
 * ones, so its caller keeps them between runs.
 */
#include "drill/matching.h"

#include "drill/studyset.h"

using namespace Vantoro::StudyList;

namespace Vantoro::Drill {

namespace {

TPanelColor Toggled(TPanelColor color)
{
    return color == TPanelColor::Green ? TPanelColor::ButtonFace : TPanelColor::Green;
}

} // namespace

TMatch JudgeMatch(const TStudySet &set, TSelection selection, bool showPartial)
{
    if (!selection.Complete())
        return TMatch::Incomplete;
    // Complete rules out only negative rows; the caller keeps them below RowCount, past which
    // slots may hold leftover indices.
    const std::int32_t k = set.Slots(TColumn::Kanj)[selection.Kanj];
    const std::int32_t p = set.Slots(TColumn::Pron)[selection.Pron];
    const std::int32_t m = set.Slots(TColumn::Mean)[selection.Mean];
    if (k == p && p == m)
        return TMatch::Full;
    // Past the full match at most one pair can be equal: records 4, 4, 7 give KanjPron, or NoPair
    // without showPartial.
    if (showPartial && k == p)
        return TMatch::KanjPron;
    if (showPartial && k == m)
        return TMatch::KanjMean;
    if (showPartial && m == p)
        return TMatch::MeanPron;
    return TMatch::NoPair;
}

TPanelColors BlinkColors(TMatch match, TPanelColors now)
{
    constexpr TPanelColor Rest = TPanelColor::ButtonFace;
    switch (match) {
    case TMatch::KanjPron:
        return {Toggled(now.Kanj), Toggled(now.Pron), Rest};
    case TMatch::KanjMean:
        return {Toggled(now.Kanj), Rest, Toggled(now.Mean)};
    case TMatch::MeanPron:
        return {Rest, Toggled(now.Pron), Toggled(now.Mean)};
    case TMatch::NoPair:
        return {Toggled(now.Kanj), Rest, Rest};
    case TMatch::Incomplete:
    case TMatch::Full:
        break;
    }
    return {};
}

bool ShowsPair(TMatch match)
{
    return match == TMatch::KanjPron || match == TMatch::KanjMean || match == TMatch::MeanPron;
}

} // namespace Vantoro::Drill
