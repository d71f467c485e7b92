/*
 * Asks the processor through the compiler's builtins and keeps each answer in a function-local
 * static, so concurrent first calls still probe only once.
 */
#include "base/cpu.h"

namespace Vantoro::Base {

#if (defined(__x86_64__) || defined(__i386__)) && !defined(VANTORO_PORTABLE)
bool HasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

#if defined(__x86_64__)
bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif
#endif

} // namespace Vantoro::Base
