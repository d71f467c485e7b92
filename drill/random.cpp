/*
 * Steps a 32-bit state, wrapping on overflow, and scales it to a range.
 */
#include "drill/random.h"

namespace Vantoro::Drill {

void TRandomSource::ReseedFromClock()
{
    const std::uint32_t now = FClock();
    if (FLastClockValue == now)
        return;
    FLastClockValue = now;
    FRandomSeed = now;
}

std::uint32_t TRandomSource::RandomBelow(std::uint32_t n)
{
    FRandomSeed = FRandomSeed * 134775813u + 1u;
    // The product's high half is the result: seed 0x80000000 with n = 10 gives 5.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(FRandomSeed) * n) >> 32);
}

} // namespace Vantoro::Drill
