#pragma once

// Cards into the drill's card list: "key=kanji|reading|meaning" a line, in UTF-8 with LF
// line ends or in Shift-JIS (Windows-31J) with CR LF. A card the drill would read
// otherwise than it was meant is never written.

#include "import/importcard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantoro::Import {

enum class TOutputEncoding { Utf8, ShiftJis };

struct TWriteOptions {
    TOutputEncoding Encoding = TOutputEncoding::Utf8;
    // Write a card that the list cannot hold as it is with stand-ins: ｜ for "|", ＝ for
    // "=", a space for a line break, nothing for the end-of-file byte 0x1A and for U+0000,
    // and 〓 for a character Shift-JIS has no bytes for. Without it such a card is left
    // out.
    bool Replace = false;
};

struct TCardList {
    std::string Bytes;
    std::vector<TImportNote> Notes; // one for each card left out or replaced
    std::int64_t Written = 0;
    std::int64_t LeftOut = 0;
    std::int64_t Replaced = 0;
    std::int64_t Empty = 0; // cards without a kanji, left out without a note
    // For each card of the list, in its order, the index of the card it was written from.
    std::vector<std::uint32_t> From;
};

// The list of the cards. What the list cannot hold: a "|" or a line break in a field (it
// would end the field or the card), an "=" anywhere (the drill takes what comes before
// it as a key), the byte 0x1A (the drill's list ends there), U+0000 (no character of a
// text), and in Shift-JIS a character it has no bytes for. A U+FEFF is dropped: at the
// start of the list the drill would take it for a byte-order mark. A note names at most
// the first ten characters of a card's kanji and of what Shift-JIS lacks in a field,
// then how many more.
//
// Raises EImportError when a Shift-JIS list that is not plain ASCII is valid UTF-8 too,
// since the drill would then read it as UTF-8. The list is read back with the drill's own
// loader before it is returned; a card read differently raises std::logic_error.
TCardList WriteCardList(const std::vector<TImportCard> &cards, const TWriteOptions &options);

} // namespace Vantoro::Import
