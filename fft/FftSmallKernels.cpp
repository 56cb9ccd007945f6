// The small-order kernel tables of every level group, and the look-up of a
// level's table for the tests and the probe.
#include "fft/FftSmallKernels.h"

#include "fft/CpuFeatures.h"
#include "fft/FftSmallMembers.h"

namespace zel {

// The four groups of a table of direction D (Forward or Inverse) from the
// members of the level group ns.
#define ZEL_FFT_SMALL_REAL(ns, D)                                                                      \
    ns::fftSmallReal1, ns::fftSmallReal2, ns::fftSmallReal##D##4, ns::fftSmallReal##D##8, ns::fftSmallReal##D##16, \
        ns::fftSmallReal##D##32
// The names of one and two points carry no D: those transforms use only sums and differences,
// which are the same for both signs of the exponent, so the Forward and Inverse tables share these
// pointers.
#define ZEL_FFT_SMALL_REAL_SCALED(ns, D)                                                               \
    ns::fftSmallReal1Scaled, ns::fftSmallReal2Scaled, ns::fftSmallReal##D##4Scaled, ns::fftSmallReal##D##8Scaled, \
        ns::fftSmallReal##D##16Scaled, ns::fftSmallReal##D##32Scaled
// Position i must hold the kernel of 2^i points, since the index is the order. With D = Forward
// the third name pastes to fftSmallCplxForward4, at index 2.
#define ZEL_FFT_SMALL_CPLX(ns, D)                                                                      \
    ns::fftSmallCplx1, ns::fftSmallCplx2, ns::fftSmallCplx##D##4, ns::fftSmallCplx##D##8, ns::fftSmallCplx##D##16, \
        ns::fftSmallCplx##D##32
#define ZEL_FFT_SMALL_CPLX_SCALED(ns, D)                                                               \
    ns::fftSmallCplx1Scaled, ns::fftSmallCplx2Scaled, ns::fftSmallCplx##D##4Scaled, ns::fftSmallCplx##D##8Scaled, \
        ns::fftSmallCplx##D##16Scaled, ns::fftSmallCplx##D##32Scaled
// The brace order must follow the members of CFftSmallKernelTable. Real and complex groups have
// the same pointer type and, here, the same length, so swapping those two would still compile and
// hand out the wrong transform.
#define ZEL_FFT_SMALL_TABLE(ns, D)                                                                     \
    {                                                                                                  \
        {ZEL_FFT_SMALL_REAL(ns, D)}, {ZEL_FFT_SMALL_REAL_SCALED(ns, D)}, {ZEL_FFT_SMALL_CPLX(ns, D)},      \
            {ZEL_FFT_SMALL_CPLX_SCALED(ns, D)}                                                         \
    }

// These const objects have external linkage only because the header has already declared them
// extern. Their initialisers are function addresses, so the tables are filled before any code
// runs.
const CFftSmallTable fftSmallForwardTableSse2 = ZEL_FFT_SMALL_TABLE(fft_sse2, Forward);
const CFftSmallTable fftSmallInverseTableSse2 = ZEL_FFT_SMALL_TABLE(fft_sse2, Inverse);
const CFftSmallTable fftSmallForwardTableSse3 = ZEL_FFT_SMALL_TABLE(fft_sse3, Forward);
const CFftSmallTable fftSmallInverseTableSse3 = ZEL_FFT_SMALL_TABLE(fft_sse3, Inverse);
const CFftSmallTable fftSmallForwardTableSsse3 = ZEL_FFT_SMALL_TABLE(fft_ssse3, Forward);
const CFftSmallTable fftSmallInverseTableSsse3 = ZEL_FFT_SMALL_TABLE(fft_ssse3, Inverse);
const CFftSmallTable fftSmallForwardTableSse41 = ZEL_FFT_SMALL_TABLE(fft_sse41, Forward);
const CFftSmallTable fftSmallInverseTableSse41 = ZEL_FFT_SMALL_TABLE(fft_sse41, Inverse);

// Level 4 adds the 64-point complex kernels.
const CFftSmallTableAvx fftSmallForwardTableAvx = {
    {ZEL_FFT_SMALL_REAL(fft_avx, Forward)},
    {ZEL_FFT_SMALL_REAL_SCALED(fft_avx, Forward)},
    {ZEL_FFT_SMALL_CPLX(fft_avx, Forward), fft_avx::fftSmallCplxForward64},
    {ZEL_FFT_SMALL_CPLX_SCALED(fft_avx, Forward), fft_avx::fftSmallCplxForward64Scaled},
};
// The 64-point kernel takes index 6 of both complex groups. Leaving it out would still compile,
// with a null pointer in that slot.
const CFftSmallTableAvx fftSmallInverseTableAvx = {
    {ZEL_FFT_SMALL_REAL(fft_avx, Inverse)},
    {ZEL_FFT_SMALL_REAL_SCALED(fft_avx, Inverse)},
    {ZEL_FFT_SMALL_CPLX(fft_avx, Inverse), fft_avx::fftSmallCplxInverse64},
    {ZEL_FFT_SMALL_CPLX_SCALED(fft_avx, Inverse), fft_avx::fftSmallCplxInverse64Scaled},
};

#undef ZEL_FFT_SMALL_TABLE
#undef ZEL_FFT_SMALL_CPLX_SCALED
#undef ZEL_FFT_SMALL_CPLX
#undef ZEL_FFT_SMALL_REAL_SCALED
#undef ZEL_FFT_SMALL_REAL

namespace {

// Drops the array size from the type, so that tables of 6 and of 7 complex kernels come back as
// one view type. The view points into the table and must not outlive it; the tables here last as
// long as the program.
template <int ComplexKernels>
CFftSmallTableView viewOf(const CFftSmallKernelTable<ComplexKernels>& table)
{
    // The count bounds the two complex groups only; the real groups have kFftSmallRealKernels
    // entries in both table types.
    return {table.real, table.realScaled, table.complex, table.complexScaled, ComplexKernels};
}

} // namespace

CFftSmallTableView fftSmallKernelTable(uint32_t level, EFftDirection direction)
{
    const bool forward = direction == EFftDirection::Forward;
    switch (level) {
    case kCpuLevelSse3:
        return viewOf(forward ? fftSmallForwardTableSse3 : fftSmallInverseTableSse3);
    case kCpuLevelSsse3:
        return viewOf(forward ? fftSmallForwardTableSsse3 : fftSmallInverseTableSsse3);
    case kCpuLevelSse41:
        return viewOf(forward ? fftSmallForwardTableSse41 : fftSmallInverseTableSse41);
    case kCpuLevelAvx:
        return viewOf(forward ? fftSmallForwardTableAvx : fftSmallInverseTableAvx);
    // Level 0 has no case of its own and lands here with every unlisted value, so the caller gets
    // a full table for any level.
    default:
        return viewOf(forward ? fftSmallForwardTableSse2 : fftSmallInverseTableSse2);
    }
}

} // namespace zel
