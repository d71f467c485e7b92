/*
 * Clamps a set number to its range and flags even unchanged values.
 */
#include "drill/fields.h"

#include <algorithm>

namespace Vantoro::Drill {

void TFieldValue::Set(std::int64_t value)
{
    FValue = std::clamp<std::int64_t>(value, FRange.Min, FRange.Max);
    FChanged = true;
}

} // namespace Vantoro::Drill
