// The row kernels of the x86-64 baseline. SSE2 has no rounded multiply: the
// product of 2x and w is split into its high half and the top bit of its low
// half, which is the carry of adding 2^15 before the shift:
//   (x w + 2^14) >> 15 = ((2x w) + 2^15) >> 16 = mulhi(2x, w) + (mullo(2x, w) >> 15)
#include "Graphics/PixelKernelsLevels.h"
#include "Graphics/PixelRows.h"

namespace zel {

namespace {

struct CSse2 {
    static __m128i mulRound(__m128i x, __m128i w)
    {
        const __m128i x2 = _mm_slli_epi16(x, 1);
        return _mm_add_epi16(_mm_mulhi_epi16(x2, w), _mm_srli_epi16(_mm_mullo_epi16(x2, w), 15));
    }
};

const CPixelKernels kSse2Kernels = CPixelRows<CSse2>::table();

} // namespace

const CPixelKernels& pixelKernelsSse2()
{
    return kSse2Kernels;
}

} // namespace zel
