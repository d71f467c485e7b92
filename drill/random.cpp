#include "drill/random.h"

#include <chrono>

std::uint32_t SystemClock()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto ms = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
    return static_cast<std::uint32_t>(ms);
}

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
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(FRandomSeed) * n) >> 32);
}
