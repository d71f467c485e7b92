#include "base/utf8.h"

#if defined(VANTORO_FAST_UTF8_AVX2)

#include <immintrin.h>

#include <cstring>

// This file is built with AVX2 (-mavx2); nothing in it runs unless HasAvx2(). It is the
// sixteen-byte check of utf8_ssse3.cpp on thirty-two bytes at a time: the same tables,
// looked up in each half, and the bytes before each byte taken across the halves.

#include "base/utf8_lookup.h"

namespace Vantoro::Base {

namespace {

using namespace utf8lookup;

// A 16-entry table in both halves, as the byte shuffle looks up each half on its own.
inline __m256i Table(const std::int8_t (&table)[16])
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table)));
}

// The byte N places before each byte of input, the last ones of previous included.
template <int N> inline __m256i Before(__m256i input, __m256i previous)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

struct TState {
    __m256i Previous;
    __m256i PreviousIncomplete;
    __m256i Error;
};

#define VANTORO_B(x) static_cast<char>(x)

inline void CheckBlock(__m256i input, TState &state)
{
    if (_mm256_movemask_epi8(input) == 0) {
        // Plain ASCII: right unless the block before ended inside a sequence.
        state.Error = _mm256_or_si256(state.Error, state.PreviousIncomplete);
        state.PreviousIncomplete = _mm256_setzero_si256();
        state.Previous = input;
        return;
    }
    const __m256i byte1High = Table(Byte1High);
    const __m256i byte1Low = Table(Byte1Low);
    const __m256i byte2High = Table(Byte2High);
    const __m256i low4 = _mm256_set1_epi8(0x0F);

    const __m256i prev1 = Before<1>(input, state.Previous);
    const __m256i high1 =
        _mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4));
    const __m256i low1 = _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, low4));
    const __m256i high2 =
        _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(input, 4), low4));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);

    // 0x80 where the byte must be the third or fourth of a sequence.
    const __m256i prev2 = Before<2>(input, state.Previous);
    const __m256i prev3 = Before<3>(input, state.Previous);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(VANTORO_B(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(VANTORO_B(0xF0 - 0x80)));
    const __m256i must =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(VANTORO_B(0x80)));
    state.Error = _mm256_or_si256(state.Error, _mm256_xor_si256(must, special));

    // Non-zero where the block ends inside a sequence: a lead byte among its last three
    // that needs more bytes than the block has left.
    const __m256i lastValid = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, VANTORO_B(0xF0 - 1), VANTORO_B(0xE0 - 1), VANTORO_B(0xC0 - 1));
    state.PreviousIncomplete = _mm256_subs_epu8(input, lastValid);
    state.Previous = input;
}

#undef VANTORO_B

inline bool NoError(__m256i error)
{
    return _mm256_testz_si256(error, error) != 0;
}

bool Blockwise(const unsigned char *p, std::size_t n)
{
    TState state{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        CheckBlock(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), state);
        CheckBlock(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32)), state);
        if (!NoError(state.Error))
            return false; // a Shift-JIS list stops here, at its first kana or kanji
    }
    for (; i + 32 <= n; i += 32)
        CheckBlock(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), state);
    // The rest padded with NUL bytes, which end any sequence left open: always one such
    // block, so that a sequence cut short by the end of the text is an error.
    alignas(32) unsigned char tail[32] = {};
    if (n > i)
        std::memcpy(tail, p + i, n - i);
    CheckBlock(_mm256_load_si256(reinterpret_cast<const __m256i *>(tail)), state);
    return NoError(state.Error);
}

} // namespace

bool IsValidUtf8Avx2(std::string_view text)
{
    return Blockwise(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

} // namespace Vantoro::Base

#endif // VANTORO_FAST_UTF8_AVX2
