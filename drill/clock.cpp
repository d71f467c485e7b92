/*
 * Reduces a time point to its offset within its own UTC day.
 */
#include "drill/clock.h"

namespace Vantoro::Drill {

std::uint32_t MillisecondsOfDay(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // Flooring rounds down before 1970 too: -1 ms gives 86399999.
    const auto ms = floor<milliseconds>(when);
    return static_cast<std::uint32_t>((ms - floor<days>(ms)).count());
}

std::uint32_t SystemClock()
{
    return MillisecondsOfDay(std::chrono::system_clock::now());
}

} // namespace Vantoro::Drill
