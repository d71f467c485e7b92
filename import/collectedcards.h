#pragma once

// A sink that keeps the cards, for the callers of a streaming converter that want them all
// at once: the tests, the fuzz target, a run whose cards must be looked at together.

#include "import/cardsink.h"
#include "import/importcard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Vantoro::Import {

class TCollectedCards : public TCardSink {
public:
    explicit TCollectedCards(std::vector<TImportCard> &cards) : FCards(cards) {}
    void Add(std::int64_t line, std::string_view kanji, std::string_view reading,
             std::string_view meaning, std::array<bool, 3> hadText) override
    {
        TImportCard &card = FCards.emplace_back();
        card.Line = line;
        std::copy(hadText.begin(), hadText.end(), card.HadText);
        card.Field[0] = Utf8Text(kanji);
        card.Field[1] = Utf8Text(reading);
        card.Field[2] = Utf8Text(meaning);
    }

private:
    static QString Utf8Text(std::string_view utf8)
    {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }

    std::vector<TImportCard> &FCards;
};

// The result of a streaming converter with its cards kept in it: convert(sink) is called
// once with a sink that keeps them.
template <class TConvert> TImportResult Collected(TConvert &&convert)
{
    std::vector<TImportCard> cards;
    TCollectedCards sink(cards);
    TImportResult result = convert(static_cast<TCardSink &>(sink));
    result.Cards = std::move(cards);
    return result;
}

} // namespace Vantoro::Import
