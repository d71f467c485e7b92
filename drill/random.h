#pragma once

// The drill's random source: a 32-bit linear congruential generator seeded from the UTC
// time of day in milliseconds.

#include "drill/clock.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Vantoro::Drill {

class TRandomSource {
public:
    explicit TRandomSource(TClock clock = SystemClock) : FClock(std::move(clock)) {}

    // Seeds from the clock. A reseed that reads the same millisecond as the previous one
    // leaves the sequence running: shuffles started within one millisecond would otherwise
    // draw the same numbers and give every column the same order.
    void ReseedFromClock();

    // The next number in 0 .. n-1, or 0 when n is 0.
    std::uint32_t RandomBelow(std::uint32_t n);

    std::uint32_t RandomSeed() const { return FRandomSeed; }

private:
    TClock FClock;
    std::uint32_t FRandomSeed = 0;
    std::optional<std::uint32_t> FLastClockValue;
};

} // namespace Vantoro::Drill
