#include "base/utf8.h"

#if defined(VANTORO_FAST_UTF8)

#include "base/utf8_lookup.h"

#include <tmmintrin.h>

#include <cstring>

namespace Vantoro::Base {

namespace {

using namespace utf8lookup;

struct TState {
    __m128i Previous;
    __m128i PreviousIncomplete;
    __m128i Error;
};

#define VANTORO_B(x) static_cast<char>(x)

__attribute__((target("ssse3"))) inline void CheckBlock(__m128i input, TState &state)
{
    if (_mm_movemask_epi8(input) == 0) {
        // Plain ASCII: right unless the block before ended inside a sequence.
        state.Error = _mm_or_si128(state.Error, state.PreviousIncomplete);
        state.PreviousIncomplete = _mm_setzero_si128();
        state.Previous = input;
        return;
    }
    const __m128i byte1High = _mm_load_si128(reinterpret_cast<const __m128i *>(Byte1High));
    const __m128i byte1Low = _mm_load_si128(reinterpret_cast<const __m128i *>(Byte1Low));
    const __m128i byte2High = _mm_load_si128(reinterpret_cast<const __m128i *>(Byte2High));
    const __m128i low4 = _mm_set1_epi8(0x0F);

    const __m128i prev1 = _mm_alignr_epi8(input, state.Previous, 15);
    const __m128i high1 =
        _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), low4));
    const __m128i low1 = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, low4));
    const __m128i high2 =
        _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), low4));
    const __m128i special = _mm_and_si128(_mm_and_si128(high1, low1), high2);

    // 0x80 where the byte must be the third or fourth of a sequence.
    const __m128i prev2 = _mm_alignr_epi8(input, state.Previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, state.Previous, 13);
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(VANTORO_B(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(VANTORO_B(0xF0 - 0x80)));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(VANTORO_B(0x80)));
    state.Error = _mm_or_si128(state.Error, _mm_xor_si128(must, special));

    // Non-zero where the block ends inside a sequence: a lead byte among its last three
    // that needs more bytes than the block has left.
    const __m128i lastValid =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, VANTORO_B(0xF0 - 1),
                      VANTORO_B(0xE0 - 1), VANTORO_B(0xC0 - 1));
    state.PreviousIncomplete = _mm_subs_epu8(input, lastValid);
    state.Previous = input;
}

#undef VANTORO_B

__attribute__((target("ssse3"))) inline bool NoError(__m128i error)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

__attribute__((target("ssse3"))) bool Blockwise(const unsigned char *p, std::size_t n)
{
    TState state{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32)), state);
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 48)), state);
        if (!NoError(state.Error))
            return false; // a Shift-JIS list stops here, at its first kana or kanji
    }
    for (; i + 16 <= n; i += 16)
        CheckBlock(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), state);
    // The rest padded with NUL bytes, which end any sequence left open: always one such
    // block, so that a sequence cut short by the end of the text is an error.
    alignas(16) unsigned char tail[16] = {};
    if (n > i)
        std::memcpy(tail, p + i, n - i);
    CheckBlock(_mm_load_si128(reinterpret_cast<const __m128i *>(tail)), state);
    return NoError(state.Error);
}

} // namespace

bool IsValidUtf8Ssse3(std::string_view text)
{
    return Blockwise(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

} // namespace Vantoro::Base

#endif // VANTORO_FAST_UTF8
