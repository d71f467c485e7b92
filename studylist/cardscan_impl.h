#pragma once

// The fast card scan, written once for every width of vector: cardscan.cpp builds it with
// SSE2, cardscan_avx2.cpp with AVX2. A mask policy TMasks finds, in 64 bytes, the line
// ends and "=" (Marks), the "|" (Bars) and, for Shift-JIS, the lead bytes, the bytes that
// may follow one, and those that may not stand alone; the rest is plain C++.

#include "base/errors.h"
#include "studylist/cardscan.h"
#include "studylist/recordset.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace Vantoro::StudyList {

namespace cardscan {

struct TChunk {
    std::uint64_t Marks = 0;
    std::uint64_t Bars = 0;
    std::uint64_t Leads = 0;
    std::uint64_t Trails = 0;
    std::uint64_t Lone = 0;
    std::uint64_t Cr = 0; // in a text read as a Unix file
};

// Which bytes of a Shift-JIS text are the second byte of a character. A byte that cannot
// be a lead byte always ends what came before it, so characters start afresh after it;
// in a run of bytes that could be lead bytes, the first starts a character and takes the
// next byte, the third does again, and so on, the byte after the run included. Lines
// and keys end at bytes that cannot be lead bytes, so this agrees with walking each card
// from its first byte. Carry is whether the byte before the chunk takes the first one.
inline std::uint64_t SecondBytes(std::uint64_t leads, std::uint64_t &carry)
{
    constexpr std::uint64_t Even = 0x5555555555555555ull;
    const std::uint64_t taken = carry;
    leads &= ~taken; // a byte taken as a second byte leads nothing
    const std::uint64_t starts = leads & ~(leads << 1);
    // Adding its first bit to a run carries through it and clears it: adding the first
    // bits of the runs that start at an even place leaves those runs out of the sum. In
    // those runs a byte at an even place takes the next one; in the others, at an odd one.
    const std::uint64_t evenRuns = leads & ~(leads + (starts & Even));
    const std::uint64_t oddRuns = leads & ~evenRuns;
    const std::uint64_t second = ((evenRuns << 1) & ~Even) | ((oddRuns << 1) & Even) | taken;
    carry = (leads >> 63) & ~(second >> 63) & 1;
    return second;
}

// Calls mark(position), in order, for each line end, "=" and "|" of the text, leaving
// out in Shift-JIS a "|" that is the second byte of a character. In Shift-JIS, also
// tells whether the text is valid there: every lead byte followed by a second byte
// 40..7E or 80..FC, and no byte 80, A0 or FD..FF standing alone. With LF line ends,
// stops at the first CR, which makes the text no Unix file.
template <char LineEnd, bool ShiftJis, class TMasks, class F>
TScanFindings ForEachMark(std::string_view bytes, F &&mark)
{
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t carry = 0;
    std::uint64_t invalid = 0;
    const auto chunk = [&](const char *at, std::size_t base) {
        TChunk masks;
        TMasks::template Scan64<LineEnd, ShiftJis>(at, masks);
        if constexpr (LineEnd == '\n') {
            if (masks.Cr != 0)
                return false;
        }
        if constexpr (ShiftJis) {
            const std::uint64_t second = SecondBytes(masks.Leads, carry);
            masks.Bars &= ~second;
            invalid |= (second & ~masks.Trails) | (masks.Lone & ~second);
        }
        for (std::uint64_t m = masks.Marks | masks.Bars; m != 0; m &= m - 1)
            mark(base + static_cast<std::size_t>(__builtin_ctzll(m)));
        return true;
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        if (!chunk(p + i, i))
            return {false, true};
    if (i < n) {
        // The rest padded with NUL bytes, which are no mark and no lead byte.
        alignas(32) char tail[64] = {};
        std::memcpy(tail, p + i, n - i);
        if (!chunk(tail, i))
            return {false, true};
    }
    // A lead byte as the very last byte has no second byte: in a padded tail it took a
    // NUL, which no second byte may be; after a whole last chunk it is still waiting.
    return {invalid == 0 && carry == 0, false};
}

// One pass over the text, stopping only at line ends, "=" and "|". Calls card(place) for
// each line, giving what cutting the text into lines, StripKeyPrefixes and SplitCardLine
// give one after the other, without a list of lines in between:
// - lines: with LineEnd CR, each CR ends a line and an LF right after it belongs to that
//   line end, a lone LF is text; with LineEnd LF (a Unix file) each LF ends a line; a line
//   end as the last bytes makes no extra line;
// - the first "=" of a line drops it and all before it, any "|" seen so far included;
// - the first three separators after that cut the three fields; in Shift-JIS a "|" that
//   is the second byte of a character is no separator (ForEachMark leaves it out).
template <char LineEnd, bool ShiftJis, class TMasks, class F>
TScanFindings ScanCards(std::string_view bytes, F &&card)
{
    const std::size_t n = bytes.size();
    std::size_t lineStart = 0;
    std::size_t content = 0;
    bool keyed = false;
    int separators = 0;
    std::size_t separator[3] = {};

    const auto endLine = [&](std::size_t end) {
        if (end - content > std::numeric_limits<std::uint32_t>::max())
            throw Base::EInOutError(EFBIG);
        const std::size_t end0 = separators > 0 ? separator[0] : end;
        const std::size_t end1 = separators > 1 ? separator[1] : end;
        const std::size_t end2 = separators > 2 ? separator[2] : end;
        TCardPlace place;
        place.Start = content;
        place.Length[0] = static_cast<std::uint32_t>(end0 - content);
        place.Length[1] = separators > 0 ? static_cast<std::uint32_t>(end1 - end0 - 1) : 0;
        place.Length[2] = separators > 1 ? static_cast<std::uint32_t>(end2 - end1 - 1) : 0;
        card(place);
    };
    const TScanFindings found = ForEachMark<LineEnd, ShiftJis, TMasks>(bytes, [&](std::size_t at) {
        const char c = bytes[at];
        if (c == LineEnd) {
            endLine(at);
            lineStart = at + 1;
            if (LineEnd == '\r' && lineStart < n && bytes[lineStart] == '\n')
                ++lineStart;
            content = lineStart;
            keyed = false;
            separators = 0;
        } else if (c == '=') {
            if (!keyed) {
                keyed = true;
                content = at + 1;
                separators = 0;
            }
        } else if (separators < 3) {
            separator[separators++] = at;
        }
    });
    if (!found.FoundCr && lineStart < n)
        endLine(n);
    return found;
}

template <class TMasks>
TScanFindings ScanCardsWith(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places)
{
    const auto add = [&places](const TCardPlace &place) { places.push_back(place); };
    const bool shiftJis = encoding == TListEncoding::ShiftJis;
    if (unixLines)
        return shiftJis ? ScanCards<'\n', true, TMasks>(text, add)
                        : ScanCards<'\n', false, TMasks>(text, add);
    return shiftJis ? ScanCards<'\r', true, TMasks>(text, add)
                    : ScanCards<'\r', false, TMasks>(text, add);
}

} // namespace cardscan

} // namespace Vantoro::StudyList
