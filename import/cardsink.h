#pragma once

// Where a converter that reads its source a record at a time puts its cards, so that
// neither it nor the run holds them all: the card writer takes them as they come.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vantoro::Import {

class TCardSink {
public:
    virtual ~TCardSink() = default;
    // A card of the source line it begins on (from 1), its fields in UTF-8; the views are
    // valid during the call only. hadText: whether the source's field for each held text
    // (see TImportCard::HadText).
    virtual void Add(std::int64_t line, std::string_view kanji, std::string_view reading,
                     std::string_view meaning, std::array<bool, 3> hadText) = 0;
    // The same for a card of a group (see TImportCard::Group), an ASCII name such as "G1";
    // the cards of a group come one after another. A sink that numbers no groups takes it
    // as a card without one.
    virtual void Add(std::string_view group, std::int64_t line, std::string_view kanji,
                     std::string_view reading, std::string_view meaning,
                     std::array<bool, 3> hadText)
    {
        static_cast<void>(group);
        Add(line, kanji, reading, meaning, hadText);
    }
    // How many cards are about to come at most, for a sink that keeps something of each
    // and would rather take its room at once than grow to it.
    virtual void Expect(std::size_t cards) { static_cast<void>(cards); }
};

} // namespace Vantoro::Import
