/*
 * Picks, at each call, the widest check compiled in that the processor supports, else the bytewise
 * scan.
 */
#include "base/utf8.h"

#include "base/cpu.h"

#include <cstdint>
#include <cstring>

namespace Vantoro::Base {

// One sequence at a time, with plain ASCII taken eight bytes at a time.
bool IsValidUtf8Bytewise(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A set top bit marks a non-ASCII byte; p stays put, so bytes before it are taken
            // singly.
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more;
        // Only the second byte's range depends on the lead byte: F4 90 would start at U+110000, so
        // F4 caps it at 8F.
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Keeps the reads below inside the text: E3 81 at the end leaves 2 bytes with more = 2,
        // and fails.
        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k <= more; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += more + 1;
    }
    return true;
}

bool IsValidUtf8(std::string_view text)
{
#if defined(VANTORO_FAST_UTF8_AVX2)
    // Asked before the call, as AVX2 code would fault on a processor without it.
    if (HasAvx2())
        return IsValidUtf8Avx2(text);
#endif
#if defined(VANTORO_FAST_UTF8)
    if (HasSsse3())
        return IsValidUtf8Ssse3(text);
#endif
    return IsValidUtf8Bytewise(text);
}

} // namespace Vantoro::Base
