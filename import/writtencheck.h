#pragma once

// What the importer says of a list before it writes it. The cards go through the list
// checker's rules, the same code that "vantoro-import check" runs, and through the rules only
// an import can know, since it has the source beside the list: a reading that is the kanji
// itself, a field left empty where the source had text, a kanji field of question marks
// from a character set without Japanese, a header taken for a card, the same card twice.

#include "import/cardwriter.h"
#include "import/importcard.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vantoro::Import {

struct TWrittenCheck {
    // One note a kind of finding, about the source as a whole, naming the first cards by
    // their place in the source and counting the rest.
    std::vector<TImportNote> Notes;
    // Whether a finding says that a card may not be what its source meant: the exit status
    // is then 1. A finding that only says how the drill shows a card does not.
    bool Doubtful = false;
};

// The findings of a list as the card writer made it, its cards' origins beside it. place
// names what a card's number counts in the source ("line", "note").
TWrittenCheck CheckWrittenList(const TCardList &list, std::string_view place);

// How many cards a note names one by one; the rest are counted.
inline constexpr int MaxCardsNamed = 10;

} // namespace Vantoro::Import
