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

#include <cstdint>

namespace zel {

using CLanePair = __m128d;

// mask ? a : b, lane by lane (mask lanes are all ones or all zeros).
inline CLanePair laneSelect(CLanePair mask, CLanePair a, CLanePair b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

inline CLanePair laneSplat(double v) { return _mm_set1_pd(v); }

// lo in the low lane, hi in the high one.
inline CLanePair lanePair(double lo, double hi) { return _mm_set_pd(hi, lo); }

// Element i of lo and of hi (two channels' arrays) in the low and high lane.
inline CLanePair laneLoad(const double* lo, const double* hi, int32_t i)
{
    return _mm_loadh_pd(_mm_load_sd(lo + i), hi + i);
}

inline void laneStore(double* lo, double* hi, int32_t i, CLanePair v)
{
    _mm_storel_pd(lo + i, v);
    _mm_storeh_pd(hi + i, v);
}

} // namespace zel
