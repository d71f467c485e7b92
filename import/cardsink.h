#pragma once

// Where a converter that reads its source a record at a time puts its cards, so that
// neither it nor the run holds them all: the card writer takes them as they come.

#include <array>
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
};

} // namespace Vantoro::Import
