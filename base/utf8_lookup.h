#pragma once

// What the vector UTF-8 checks (utf8_ssse3.cpp, utf8_avx2.cpp) share: the errors a pair of
// neighbouring bytes can be, and the three 16-entry tables that give them.
//
// Sixteen bytes at a time, without a branch per character: the same rules, checked on
// every pair of neighbouring bytes at once. Three 16-entry tables, looked up by the high
// and low half of the previous byte and the high half of the current one, each give the
// set of errors that pair could be; a pair is wrong when all three agree on one. A third
// or fourth byte of a long sequence is the only continuation that may follow a
// continuation; that is checked apart, two and three bytes back.

#include <cstdint>

namespace Vantoro::Base {

namespace utf8lookup {

constexpr int TooShort = 1 << 0;     // a lead byte not followed by a continuation
constexpr int TooLong = 1 << 1;      // a continuation after ASCII
constexpr int Overlong3 = 1 << 2;    // E0 80..9F
constexpr int TooLarge = 1 << 3;     // F4 90..BF, F5..FF 80..BF
constexpr int Surrogate = 1 << 4;    // ED A0..BF
constexpr int Overlong2 = 1 << 5;    // C0, C1
constexpr int TooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr int Overlong4 = 1 << 6;    // F0 80..8F
constexpr int TwoConts = 1 << 7;     // a continuation after a continuation
constexpr int Carry = TooShort | TooLong | TwoConts;

constexpr std::int8_t Flags(int flags)
{
    return static_cast<std::int8_t>(flags);
}

// By the high half of the previous byte.
alignas(16) inline constexpr std::int8_t Byte1High[16] = {
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TooLong),
    Flags(TwoConts),
    Flags(TwoConts),
    Flags(TwoConts),
    Flags(TwoConts),
    Flags(TooShort | Overlong2),
    Flags(TooShort),
    Flags(TooShort | Overlong3 | Surrogate),
    Flags(TooShort | TooLarge | TooLarge1000 | Overlong4)};
// By the low half of the previous byte.
alignas(16) inline constexpr std::int8_t Byte1Low[16] = {
    Flags(Carry | Overlong3 | Overlong2 | Overlong4),
    Flags(Carry | Overlong2),
    Flags(Carry),
    Flags(Carry),
    Flags(Carry | TooLarge),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000 | Surrogate),
    Flags(Carry | TooLarge | TooLarge1000),
    Flags(Carry | TooLarge | TooLarge1000)};
// By the high half of the current byte.
alignas(16) inline constexpr std::int8_t Byte2High[16] = {
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4),
    Flags(TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge),
    Flags(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge),
    Flags(TooLong | Overlong2 | TwoConts | Surrogate | TooLarge),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort),
    Flags(TooShort)};

} // namespace utf8lookup

} // namespace Vantoro::Base
