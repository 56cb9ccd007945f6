#pragma once
// How the graphics code turns a double into an integer: to the nearest,
// halves away from zero (floor(v + 0.5) for v >= 0, else -floor(0.5 - v)).

#include <cmath>
#include <cstdint>

namespace zel {

inline int32_t roundHalfAway(double v)
{
    return v >= 0.0 ? int32_t(std::floor(v + 0.5)) : -int32_t(std::floor(0.5 - v));
}

// The same rounding as a double, for values beyond the int32_t range.
inline double roundHalfAwayWide(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

} // namespace zel
