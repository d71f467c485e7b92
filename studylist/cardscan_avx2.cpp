/*
 * The AVX2 form of the mask policy, with two loads of thirty-two bytes for each chunk of 64. It
 * fills the same TChunk masks by the same byte tests as the SSE2 form, so ScanCardsWith works on
 * them unchanged. A change to a byte range here must be made in cardscan.cpp too, or the cards
 * found would depend on the processor.
 */
#include "studylist/cardscan.h"

#if defined(VANTORO_FAST_CARD_SCAN_AVX2)

#include "studylist/cardscan_impl.h"

#include <immintrin.h>

namespace Vantoro::StudyList {

// This file is built with AVX2 (-mavx2); nothing in it runs unless HasAvx2().

namespace {

inline __m256i InRange(__m256i v, unsigned char low, unsigned char high)
{
    // An unsigned range test by wrapping: for E0..FC the limit is 1C, so FD becomes 1D and A0
    // becomes C0, both outside.
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(low)));
    return _mm256_cmpeq_epi8(
        _mm256_min_epu8(shifted, _mm256_set1_epi8(static_cast<char>(high - low))), shifted);
}

inline std::uint64_t Bits(__m256i mask, int shift)
{
    // The cast to 32 bits unsigned matters: with byte 31 set the mask is a negative int, and
    // widening it directly would set the upper 32 bits as well, marking bytes that do not match.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(mask)))
           << shift;
}

struct TAvx2Masks {
    template <char LineEnd, bool ShiftJis>
    static void Scan64(const char *at, cardscan::TChunk &masks)
    {
        for (int k = 0; k < 2; ++k) {
            // An unaligned load, since the text may begin at any address. Byte 5 of the second
            // load becomes bit 37.
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32 * k));
            const __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(LineEnd)),
                                                  _mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')));
            masks.Marks |= Bits(stops, 32 * k);
            masks.Bars |= Bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('|')), 32 * k);
            if constexpr (LineEnd == '\n')
                masks.Cr |= Bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), 32 * k);
            if constexpr (ShiftJis) {
                masks.Leads |=
                    Bits(_mm256_or_si256(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)), 32 * k);
                masks.Trails |=
                    Bits(_mm256_or_si256(InRange(v, 0x40, 0x7E), InRange(v, 0x80, 0xFC)), 32 * k);
                // Bytes that are no character by themselves; ForEachMark leaves out those that a
                // lead byte has taken.
                const __m256i alone = _mm256_or_si256(
                    _mm256_or_si256(
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80))),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xA0)))),
                    InRange(v, 0xFD, 0xFF));
                masks.Lone |= Bits(alone, 32 * k);
            }
        }
    }
};

} // namespace

TScanFindings ScanCardsAvx2(std::string_view text, bool unixLines, TListEncoding encoding,
                            std::vector<TCardPlace> &places)
{
    return cardscan::ScanCardsWith<TAvx2Masks>(text, unixLines, encoding, places);
}

} // namespace Vantoro::StudyList

#endif // VANTORO_FAST_CARD_SCAN_AVX2
