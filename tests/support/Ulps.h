#pragma once
// Distances between doubles in units of the last place, for results that
// are exact to within a few roundings.

#include <bit>
#include <cstdint>

namespace zel::test {

// The number of representable doubles from a to b (both of one sign).
inline int64_t ulpsBetween(double a, double b)
{
    const int64_t ia = std::bit_cast<int64_t>(a);
    const int64_t ib = std::bit_cast<int64_t>(b);
    return ia > ib ? ia - ib : ib - ia;
}

} // namespace zel::test
