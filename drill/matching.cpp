#include "drill/matching.h"

#include "studylist/intconv.h"
#include "studylist/strparse.h"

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
    const std::int32_t k = set.Slots(TColumn::Kanji)[selection.Kanj];
    const std::int32_t p = set.Slots(TColumn::Pronunciation)[selection.Pron];
    const std::int32_t m = set.Slots(TColumn::Meaning)[selection.Mean];
    if (k == p && p == m)
        return TMatch::Full;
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

std::string AdvanceScore(std::string_view caption, std::int32_t recordCount)
{
    const std::int64_t points =
        std::int64_t(TextToInt(StrGetField(caption, 1, '/')).value_or(0)) + 1;
    return std::to_string(points) + "/" + std::to_string(recordCount);
}
