#include "drill/random.h"

#include <chrono>
#include <optional>

std::uint32_t RandomSeed = 0;

namespace {

TClock Clock;
std::optional<std::uint32_t> LastClockValue;

std::uint32_t SystemClock()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto ms = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
    return static_cast<std::uint32_t>(ms);
}

} // namespace

void SetRandomClock(TClock clock)
{
    Clock = std::move(clock);
    LastClockValue.reset();
}

void ReseedFromClock()
{
    const std::uint32_t now = Clock ? Clock() : SystemClock();
    if (LastClockValue == now)
        return;
    LastClockValue = now;
    RandomSeed = now;
}

std::uint32_t RandomBelow(std::uint32_t n)
{
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}
