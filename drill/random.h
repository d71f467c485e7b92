#pragma once

// The program's random source: a 32-bit linear congruential generator seeded from the
// UTC time of day in milliseconds.

#include <cstdint>
#include <functional>

extern std::uint32_t RandomSeed;

// Milliseconds since UTC midnight, 0 .. 86 399 999.
using TClock = std::function<std::uint32_t()>;

// Replaces the clock (tests); an empty function restores the system clock. Also forgets
// the last clock value used, so the next reseed takes the clock afresh.
void SetRandomClock(TClock clock);

// Seeds from the clock. A reseed that reads the same millisecond as the previous one
// leaves the sequence running: shuffles started within one millisecond would otherwise
// draw the same numbers and give every column the same order.
void ReseedFromClock();

// The next number in 0 .. n-1, or 0 when n is 0.
std::uint32_t RandomBelow(std::uint32_t n);
