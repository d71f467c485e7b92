#pragma once

// Cards into the drill's card list: "key=kanji|reading|meaning" a line, in UTF-8 with LF
// line ends or in Shift-JIS (Windows-31J) with CR LF. A card the drill would read
// otherwise than it was meant is never written.

#include "import/cardsink.h"
#include "import/importcard.h"
#include "shiftjis/shiftjis.h"

#include <array>
#include <memory>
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

// Where a card of a list came from: the place it begins in its source, and whether the
// source's field for each column held text (see TImportCard::HadText).
struct TCardOrigin {
    std::int64_t Line = 0;
    std::array<bool, 3> HadText{};
};

struct TCardList {
    std::string Bytes;
    std::vector<TImportNote> Notes; // one for each card left out or replaced
    std::int64_t Written = 0;
    std::int64_t LeftOut = 0;
    std::int64_t Replaced = 0;
    std::int64_t Empty = 0;           // cards without a kanji, left out without a note
    std::vector<TCardOrigin> Origins; // for each card of the list, in its order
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
// since the drill would then read it as UTF-8. The list is read back by the rules of the
// drill's loader (studylist/cardline.h) as it is written; a card read differently raises
// std::logic_error.
TCardList WriteCardList(const std::vector<TImportCard> &cards, const TWriteOptions &options);

// The same a card at a time, for a converter that hands its cards on as it reads them:
// the list is the only copy of the cards, and it is read back a block at a time, so that
// the writer holds little more than the list itself.
class TCardListWriter : public TCardSink {
public:
    // expectedBytes: room taken for the list at once, so that it does not move as it grows;
    // pages of it that are not written take no memory.
    explicit TCardListWriter(const TWriteOptions &options, std::size_t expectedBytes = 0);
    ~TCardListWriter() override;
    TCardListWriter(const TCardListWriter &) = delete;
    TCardListWriter &operator=(const TCardListWriter &) = delete;

    void Add(const TImportCard &card);
    // A card without a group, in UTF-8. One that needs no look (the common case: UTF-8
    // out, nothing the list cannot hold) is copied as its bytes are.
    void Add(std::int64_t line, std::string_view kanji, std::string_view reading,
             std::string_view meaning, std::array<bool, 3> hadText) override;
    // A card of a group in UTF-8, copied the same way when it can be.
    void Add(std::string_view group, std::int64_t line, std::string_view kanji,
             std::string_view reading, std::string_view meaning,
             std::array<bool, 3> hadText) override;
    void Expect(std::size_t cards) override;
    // The list, once every card is in.
    TCardList Finish();

private:
    // Where a written field is in the list's bytes, to compare with the read-back.
    struct TPlace {
        std::size_t Begin = 0, Size = 0;
    };
    void Written(const std::array<TPlace, 3> &places, const TCardOrigin &origin);
    void ReadBack();

    TWriteOptions FOptions;
    ShiftJis::TShiftJisCodec FCodec;
    struct TCharacters;
    std::unique_ptr<TCharacters> FCharacters;
    TCardList FList;
    QString FGroup;
    std::int64_t FInGroup = 0;
    std::vector<std::array<TPlace, 3>> FUnread; // the cards written after FReadUpTo
    std::size_t FReadUpTo = 0;
};

} // namespace Vantoro::Import
