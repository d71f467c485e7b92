/*
 * Classifies bytes for the card scan with SSE2 and chooses the scan to run. TSse2Masks turns 64
 * bytes into bit masks, and ScanCardsWith takes it as a template argument.
 */
#include "studylist/cardscan.h"

#if defined(VANTORO_FAST_CARD_SCAN)

#include "base/cpu.h"
#include "studylist/cardscan_impl.h"

#include <emmintrin.h>

namespace Vantoro::StudyList {

namespace {

// Where each byte of sixteen lies in [low, high], as a byte mask.
inline __m128i InRange(__m128i v, unsigned char low, unsigned char high)
{
    // The subtraction wraps, so one unsigned minimum tests both bounds. For 81..9F the limit is
    // 1E: 90 becomes 0F and matches, while 80 becomes FF and does not.
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))),
                          shifted);
}

inline std::uint64_t Bits(__m128i mask, int shift)
{
    // Widened to 64 bits before the shift, which reaches 48 for the last sixteen bytes.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mask))) << shift;
}

struct TSse2Masks {
    template <char LineEnd, bool ShiftJis>
    static void Scan64(const char *at, cardscan::TChunk &masks)
    {
        // Reads exactly 64 bytes, at any alignment. Byte 5 of block 2 sets bit 37; bits already
        // set in masks stay set.
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * k));
            const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(LineEnd)),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
            masks.Marks |= Bits(stops, 16 * k);
            masks.Bars |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('|')), 16 * k);
            // With CR line ends, Marks already holds each CR.
            if constexpr (LineEnd == '\n')
                masks.Cr |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), 16 * k);
            if constexpr (ShiftJis) {
                masks.Leads |=
                    Bits(_mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)), 16 * k);
                masks.Trails |=
                    Bits(_mm_or_si128(InRange(v, 0x40, 0x7E), InRange(v, 0x80, 0xFC)), 16 * k);
                // Bytes from 80 up that are neither lead bytes nor in A1..DF. 80 and A0 are in
                // Trails too, as they can be second bytes.
                const __m128i alone = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))),
                    InRange(v, 0xFD, 0xFF));
                masks.Lone |= Bits(alone, 16 * k);
            }
        }
    }
};

} // namespace

TScanFindings ScanCardsSse2(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places)
{
    return cardscan::ScanCardsWith<TSse2Masks>(text, unixLines, encoding, places);
}

TScanFindings ScanCardsFast(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places)
{
#if defined(VANTORO_FAST_CARD_SCAN_AVX2)
    // Asked at run time, because AVX2 instructions fault on a processor that lacks them.
    if (Base::HasAvx2())
        return ScanCardsAvx2(text, unixLines, encoding, places);
#endif
    return ScanCardsSse2(text, unixLines, encoding, places);
}

} // namespace Vantoro::StudyList

#endif // VANTORO_FAST_CARD_SCAN
