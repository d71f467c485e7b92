#pragma once

// The loader's fast scan: the card-line rules of cardline.h applied to 64 bytes at a
// time with SSE2, in one pass over the list. It gives exactly what CardPlaces gives.
// Built for processors with SSE2 unless the build asks for the portable path
// (VANTORO_PORTABLE), which then loads with CardPlaces itself.

#include "studylist/recordset.h"

#include <cstddef>
#include <string_view>
#include <vector>

#if defined(__SSE2__) && !defined(VANTORO_PORTABLE)
#define VANTORO_FAST_CARD_SCAN 1

// The number of line ends of the text under the given convention.
std::size_t CountLineEndsFast(std::string_view text, bool unixLines);

// Appends the place of every card of the text to places. In Shift-JIS, also tells
// whether the text is valid Shift-JIS (IsValidShiftJis); in UTF-8, true.
bool ScanCardsFast(std::string_view text, bool unixLines, TListEncoding encoding,
                   std::vector<TCardPlace> &places);
#endif
