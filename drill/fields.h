#pragma once

// The two numeric fields that steer dealing, as the drill reads and sets them, and their
// ranges, which the window's fields, the tests and the fuzz target all take from here.

#include <cstdint>

namespace Vantoro::Drill {

struct TFieldRange {
    std::int32_t Min;
    std::int32_t Max;
};

// The 1-based start of a sequential deal.
inline constexpr TFieldRange StartRange{1, 350};
// The number of cards of a deal.
inline constexpr TFieldRange CountRange{5, 350};

// A numeric field: reading gives the number as typed, which may lie outside the range
// until the field clamps it; setting clamps.
class TFieldValue {
public:
    TFieldValue(std::int64_t value, TFieldRange range) : FValue(value), FRange(range) {}

    std::int64_t Value() const { return FValue; }
    std::int32_t Max() const { return FRange.Max; }
    void Set(std::int64_t value);
    // Whether Set was called: only then does the field's text change.
    bool Changed() const { return FChanged; }

private:
    std::int64_t FValue;
    TFieldRange FRange;
    bool FChanged = false;
};

struct TDealFields {
    TFieldValue Start;
    TFieldValue Count;
};

} // namespace Vantoro::Drill
