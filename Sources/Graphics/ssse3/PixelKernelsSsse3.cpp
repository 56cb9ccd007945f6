// The row kernels of dispatch level 2 and above: SSSE3's packed rounded
// multiply computes (x w + 2^14) >> 15 in one instruction.
#include "Graphics/PixelKernelsLevels.h"
#include "Graphics/PixelRows.h"

#include <tmmintrin.h>

namespace zel {

namespace {

struct CSsse3 {
    static __m128i mulRound(__m128i x, __m128i w) { return _mm_mulhrs_epi16(x, w); }
};

const CPixelKernels kSsse3Kernels = CPixelRows<CSsse3>::table();

} // namespace

const CPixelKernels& pixelKernelsSsse3()
{
    return kSsse3Kernels;
}

} // namespace zel
