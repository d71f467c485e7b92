#pragma once

// The clock the drill's random source is seeded from: the UTC time of day in
// milliseconds. Tests replace it with one of their own.

#include <chrono>
#include <cstdint>
#include <functional>

namespace Vantoro::Drill {

// Milliseconds since UTC midnight, 0 .. 86 399 999.
using TClock = std::function<std::uint32_t()>;
std::uint32_t SystemClock();

// The milliseconds since the UTC midnight before a point in time; a point before 1970
// counts from its own midnight too.
std::uint32_t MillisecondsOfDay(std::chrono::system_clock::time_point when);

} // namespace Vantoro::Drill
