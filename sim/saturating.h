// Truncation of a double toward zero to an integer type, kept well defined
// for every double: a value beyond the type's range saturates at its nearest
// end, and one that is not a number gives 0. A plain conversion of a double
// that does not fit is undefined behaviour.
#pragma once

#include <limits>

template <class Int>
Int truncateSaturating(double value)
{
    // Both ends are exact as doubles for 32-bit types; for 64-bit ones the
    // upper end rounds up to 2^63, which is already out of range.
    constexpr double highest = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    if (!(value == value)) return 0;
    if (value >= highest) return std::numeric_limits<Int>::max();
    if (value <= lowest) return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}
