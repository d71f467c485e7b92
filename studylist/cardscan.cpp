#include "studylist/cardscan.h"

#if defined(VANTORO_FAST_CARD_SCAN)

#include "studylist/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace {

struct TLineEnds {
    std::size_t Cr = 0;
    std::size_t Lf = 0;
};

TLineEnds CountLineEnds(std::string_view bytes)
{
    TLineEnds ends;
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Byte-wide counters, each match subtracting -1; summed before any can overflow.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i crCount = _mm_setzero_si128();
        __m128i lfCount = _mm_setzero_si128();
        const std::size_t stop = std::min(n - (n - i) % 16, i + 255 * 16);
        for (; i < stop; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            crCount = _mm_sub_epi8(crCount, _mm_cmpeq_epi8(v, cr));
            lfCount = _mm_sub_epi8(lfCount, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i crSum = _mm_sad_epu8(crCount, _mm_setzero_si128());
        const __m128i lfSum = _mm_sad_epu8(lfCount, _mm_setzero_si128());
        ends.Cr += static_cast<std::size_t>(_mm_cvtsi128_si32(crSum)) +
                   static_cast<std::size_t>(_mm_extract_epi16(crSum, 4));
        ends.Lf += static_cast<std::size_t>(_mm_cvtsi128_si32(lfSum)) +
                   static_cast<std::size_t>(_mm_extract_epi16(lfSum, 4));
    }
    for (; i < n; ++i) {
        ends.Cr += p[i] == '\r';
        ends.Lf += p[i] == '\n';
    }
    return ends;
}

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

// Where each byte of sixteen lies in [low, high], as a byte mask.
inline __m128i InRange(__m128i v, unsigned char low, unsigned char high)
{
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))),
                          shifted);
}

inline std::uint64_t Bits(__m128i mask, int shift)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mask))) << shift;
}

// Calls mark(position), in order, for each line end, "=" and "|" of the text, leaving
// out in Shift-JIS a "|" that is the second byte of a character. In Shift-JIS, also
// tells whether the text is valid there: every lead byte followed by a second byte
// 40..7E or 80..FC, and no byte 80, A0 or FD..FF standing alone.
template <char LineEnd, bool ShiftJis, class F> bool ForEachMark(std::string_view bytes, F &&mark)
{
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    const __m128i lineEnd = _mm_set1_epi8(LineEnd);
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i bar = _mm_set1_epi8('|');
    std::uint64_t carry = 0;
    std::uint64_t invalid = 0;
    // Sixteen bytes: the marks, and in Shift-JIS the lead bytes 81..9F and E0..FC, the
    // bytes that may follow one, and those that may not stand alone.
    const auto scan16 = [&](const char *at, std::uint64_t &marks, std::uint64_t &bars,
                            std::uint64_t &leads, std::uint64_t &trails, std::uint64_t &lone,
                            int shift) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(v, lineEnd), _mm_cmpeq_epi8(v, equals));
        marks |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(stops)))
                 << shift;
        bars |= static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bar))))
                << shift;
        if constexpr (ShiftJis) {
            leads |= Bits(_mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)), shift);
            trails |= Bits(_mm_or_si128(InRange(v, 0x40, 0x7E), InRange(v, 0x80, 0xFC)), shift);
            const __m128i alone = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))),
                InRange(v, 0xFD, 0xFF));
            lone |= Bits(alone, shift);
        }
    };
    const auto chunk = [&](const char *at, std::size_t base) {
        std::uint64_t marks = 0, bars = 0, leads = 0, trails = 0, lone = 0;
        for (int k = 0; k < 4; ++k)
            scan16(at + 16 * k, marks, bars, leads, trails, lone, 16 * k);
        if constexpr (ShiftJis) {
            const std::uint64_t second = SecondBytes(leads, carry);
            bars &= ~second;
            invalid |= (second & ~trails) | (lone & ~second);
        }
        for (std::uint64_t m = marks | bars; m != 0; m &= m - 1)
            mark(base + static_cast<std::size_t>(__builtin_ctzll(m)));
    };
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        chunk(p + i, i);
    if (i < n) {
        // The rest padded with NUL bytes, which are no mark and no lead byte.
        alignas(16) char tail[64] = {};
        std::memcpy(tail, p + i, n - i);
        chunk(tail, i);
    }
    // A lead byte as the very last byte has no second byte: in a padded tail it took a
    // NUL, which no second byte may be; after a whole last chunk it is still waiting.
    return invalid == 0 && carry == 0;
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
template <char LineEnd, bool ShiftJis, class F> bool ScanCards(std::string_view bytes, F &&card)
{
    const std::size_t n = bytes.size();
    std::size_t lineStart = 0;
    std::size_t content = 0;
    bool keyed = false;
    int separators = 0;
    std::size_t separator[3] = {};

    const auto endLine = [&](std::size_t end) {
        if (end - content > std::numeric_limits<std::uint32_t>::max())
            throw EInOutError(EFBIG);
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
    const bool valid = ForEachMark<LineEnd, ShiftJis>(bytes, [&](std::size_t at) {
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
    if (lineStart < n)
        endLine(n);
    return valid;
}

} // namespace

std::size_t CountLineEndsFast(std::string_view text, bool unixLines)
{
    const TLineEnds ends = CountLineEnds(text);
    return unixLines ? ends.Lf : ends.Cr;
}

bool ScanCardsFast(std::string_view text, bool unixLines, TListEncoding encoding,
                   std::vector<TCardPlace> &places)
{
    const auto add = [&places](const TCardPlace &place) { places.push_back(place); };
    const bool shiftJis = encoding == TListEncoding::ShiftJis;
    if (unixLines)
        return shiftJis ? ScanCards<'\n', true>(text, add) : ScanCards<'\n', false>(text, add);
    return shiftJis ? ScanCards<'\r', true>(text, add) : ScanCards<'\r', false>(text, add);
}

#endif // VANTORO_FAST_CARD_SCAN
