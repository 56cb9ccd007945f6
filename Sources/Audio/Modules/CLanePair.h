#pragma once
// Any thread: pure arithmetic, no state.
//
// Two doubles side by side in one SSE2 register, for kernels that run the
// same formula on two samples at once (two consecutive samples of a channel,
// or one sample of each channel of a group). Each lane does exactly the
// operations of the scalar formula in the same order, so a lane's result is
// bit-identical to the scalar one; branches become selections between both
// results.

#include <emmintrin.h>

namespace zel {

using CLanePair = __m128d;

// mask ? a : b, lane by lane (mask lanes are all ones or all zeros).
inline CLanePair laneSelect(CLanePair mask, CLanePair a, CLanePair b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

inline CLanePair laneSplat(double v) { return _mm_set1_pd(v); }

} // namespace zel
