#pragma once

// The loader's fast scan: the card-line rules of cardline.h applied to 64 bytes at a
// time, in one pass over the list, with SSE2 or, where the processor has it, AVX2. It
// gives exactly what CardPlaces gives. Built for processors with SSE2 unless the build
// asks for the portable path (VANTORO_PORTABLE), which then loads with CardPlaces itself.

#include "studylist/cardtypes.h"

#include <string_view>
#include <vector>

namespace Vantoro::StudyList {

#if defined(__SSE2__) && !defined(VANTORO_PORTABLE)
#define VANTORO_FAST_CARD_SCAN 1

// What the scan saw besides the cards.
struct TScanFindings {
    // In Shift-JIS, whether the text is valid Shift-JIS (no byte that CountShiftJisFailures
    // counts); else true.
    bool ValidShiftJis = true;
    // With LF line ends, whether the text holds a CR and so is no Unix file: the scan
    // stops at the first one, its places unfinished.
    bool FoundCr = false;
};

// Appends the place of every card of the text to places. The fastest form this
// processor runs.
TScanFindings ScanCardsFast(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places);

// The same, sixteen bytes at a time.
TScanFindings ScanCardsSse2(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places);

#if defined(__x86_64__)
#define VANTORO_FAST_CARD_SCAN_AVX2 1
// The same, thirty-two bytes at a time; needs a processor with AVX2.
TScanFindings ScanCardsAvx2(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places);
#endif
#endif

} // namespace Vantoro::StudyList
