// The dispatch table of the FFT library: one record of members per level.
// Levels 0 and 1 differ only in how their members were built: slot 0 holds
// the levels 0-1 code built for the x86-64 baseline, so that a processor
// without SSE3 never meets an SSE3 instruction.
//
// Init is the plain member's at every level until the level kernels land;
// the size query is each group's own, and so are the transforms, which
// serve their small-kernel orders from the group's kernel tables and pass
// the other orders on to the plain member for now.
#include "fft/FftLevels.h"
#include "fft/FftPlain.h"

namespace zel {

#define ZEL_FFT_MEMBERS_OF(ns)                                                                    \
    {                                                                                             \
        ns::zeroBytes, ns::zeroDoubles, ns::scaleDoubles, ns::copyBytes, ns::spectrumMultiply,   \
            ns::spectrumMultiplyInPlace, ns::complexMultiplyAdd, ns::zeroBytesKernel,            \
            ns::copyBytesKernel, ns::fftRealGetSize, fft_plain::fftRealInit, ns::fftRealForward, \
            ns::fftRealInverse                                                                    \
    }

const CFftLevelMembers fftLevelTable[kCpuLevelCount] = {
    ZEL_FFT_MEMBERS_OF(fft_sse2), ZEL_FFT_MEMBERS_OF(fft_sse3), ZEL_FFT_MEMBERS_OF(fft_ssse3),
    ZEL_FFT_MEMBERS_OF(fft_sse41), ZEL_FFT_MEMBERS_OF(fft_avx),
};

#undef ZEL_FFT_MEMBERS_OF

const CFftLevelMembers& fftLevelMembers(uint32_t level)
{
    return fftLevelTable[level < kCpuLevelCount ? level : kCpuLevelBase];
}

} // namespace zel
