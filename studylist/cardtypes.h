#pragma once

// The small types that name a card's parts, apart from the record set, so that code that
// only names a column or an encoding does not see the record set's buffers.

#include <cstdint>

namespace Vantoro::StudyList {

// A card's three fields, spelled as the window's columns are named.
enum class TColumn { Kanj = 0, Pron = 1, Mean = 2 };

// How the list's bytes are to be shown; decided once, when the list is loaded.
enum class TListEncoding { Utf8, ShiftJis };

// Where one card lies in the list's text: its first byte, after the key if there is one,
// and the lengths of its three fields, which follow one another with one separator byte
// between them; a field whose separator is missing has length 0.
struct TCardPlace {
    std::uint64_t Start = 0;
    std::uint32_t Length[3] = {};

    friend bool operator==(const TCardPlace &, const TCardPlace &) = default;
};

} // namespace Vantoro::StudyList
