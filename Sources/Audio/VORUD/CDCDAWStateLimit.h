#pragma once
// The bound beyond which a filter or shaper state counts as lost, like NaN or
// an infinity: no audio comes near it, and squaring such a value (an energy,
// a window sum, a knee's arc) overflows. A state found beyond it is cleared.
//
// Any thread: plain inline functions.

#include <cmath>

namespace zel {

constexpr double kDCDAWStateLimit = 1e150;

// False for NaN, the infinities and magnitudes of the limit or more.
inline bool isUsableState(double x)
{
    return std::fabs(x) < kDCDAWStateLimit;
}

} // namespace zel
