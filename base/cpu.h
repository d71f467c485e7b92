#pragma once

// What the processor runs, asked once a process; the fast paths of the card scan and the
// UTF-8 check choose by it. Built only where those fast paths are.

namespace Vantoro::Base {

#if (defined(__x86_64__) || defined(__i386__)) && !defined(VANTORO_PORTABLE)
// Whether the processor runs SSSE3.
bool HasSsse3();
#if defined(__x86_64__)
// Whether the processor runs AVX2.
bool HasAvx2();
#endif
#endif

} // namespace Vantoro::Base
