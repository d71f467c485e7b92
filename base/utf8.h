#pragma once

// UTF-8 validity as the Unicode standard defines it: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF, no sequence cut short.

#include <string_view>

namespace Vantoro::Base {

// The fastest form this processor runs.
bool IsValidUtf8(std::string_view text);

// The plain form: one sequence at a time.
bool IsValidUtf8Bytewise(std::string_view text);

#if (defined(__x86_64__) || defined(__i386__)) && !defined(VANTORO_PORTABLE)
#define VANTORO_FAST_UTF8 1
// Sixteen bytes at a time; needs a processor with SSSE3 (HasSsse3 of cpu.h).
bool IsValidUtf8Ssse3(std::string_view text);
#if defined(__x86_64__)
#define VANTORO_FAST_UTF8_AVX2 1
// Thirty-two bytes at a time; needs a processor with AVX2 (HasAvx2 of cpu.h).
bool IsValidUtf8Avx2(std::string_view text);
#endif
#endif

} // namespace Vantoro::Base
