// The dispatch table of the FFT library: one record of members per level.
// Levels 0 and 1 differ only in how their members were built: slot 0 holds
// the levels 0-1 code built for the x86-64 baseline, so that a processor
// without SSE3 never meets an SSE3 instruction.
//
// Every member is its group's own; init and the transforms still hand the
// large orders on to the plain member.
#include "fft/FftLevels.h"
#include "fft/FftMedium.h"

namespace zel {

#define ZEL_FFT_MEMBERS_OF(ns)                                                                    \
    {                                                                                             \
        ns::zeroBytes, ns::zeroDoubles, ns::scaleDoubles, ns::copyBytes, ns::spectrumMultiply,   \
            ns::spectrumMultiplyInPlace, ns::complexMultiplyAdd, ns::zeroBytesKernel,            \
            ns::copyBytesKernel, ns::fftRealGetSize, ns::fftRealInit, ns::fftRealForward,          \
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

#define ZEL_FFT_MEDIUM_OF(ns)                                                                                  \
    {                                                                                                          \
        ns::fftHalfCplxForward, ns::fftHalfCplxInverse, ns::fftRealRecombineForward, ns::fftRealRecombineInverse, \
            ns::fftAllocWork                                                                                   \
    }

const CFftMediumMembers& fftMediumMembers(uint32_t level)
{
    static const CFftMediumMembers kTable[kCpuLevelCount] = {
        ZEL_FFT_MEDIUM_OF(fft_sse2), ZEL_FFT_MEDIUM_OF(fft_sse3), ZEL_FFT_MEDIUM_OF(fft_ssse3),
        ZEL_FFT_MEDIUM_OF(fft_sse41), ZEL_FFT_MEDIUM_OF(fft_avx),
    };
    return kTable[level < kCpuLevelCount ? level : kCpuLevelBase];
}

#undef ZEL_FFT_MEDIUM_OF

} // namespace zel
