/*
 * Declares the same set of kernels in five namespaces, one per level group, by expanding one list
 * in each. Every name in the list becomes a pair, the plain kernel and its Scaled twin, so 20
 * names give 40 functions in a namespace, and fft_avx has four more. The namespace alone tells the
 * copies apart. FftSmallKernels.cpp pastes the same names together for its tables, so a name
 * changed here must change there too.
 */
#pragma once
// The small-order kernels of each level group (FftSmallKernels.h for what
// they compute), declared for the tables that hold them. Each group defines
// its members in fft/<group>/SmallKernels<Group>.cpp from the shared bodies
// in fft/kernels/Small*.inl; zel::fft_sse3::fftSmallRealForward8 is the
// member fftSmallRealForward8Sse3, and so on. The 64-point kernels exist at
// level 4 only.

namespace zel {

// Both signatures must match FftSmallKernel and FftSmallScaledKernel, or the tables cannot hold
// the addresses. For example, fftSmallCplx1 gives fftSmallCplx1 and fftSmallCplx1Scaled.
#define ZEL_FFT_SMALL_FAMILY(name)                   \
    void name(const double* src, double* dst); \
    void name##Scaled(const double* src, double* dst, double factor);

// Sizes 1 and 2 are listed once, without a direction, because both directions compute the same
// thing there. The order of the list has no effect, since the tables pick kernels by name.
#define ZEL_FFT_SMALL_MEMBERS                                                                                    \
    ZEL_FFT_SMALL_FAMILY(fftSmallReal1)                                                                          \
    ZEL_FFT_SMALL_FAMILY(fftSmallReal2)                                                                          \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplx1)                                                                          \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplx2)                                                                          \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealForward4)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealForward8)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealForward16)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealForward32)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealInverse4)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealInverse8)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealInverse16)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallRealInverse32)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxForward4)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxForward8)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxForward16)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxForward32)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxInverse4)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxInverse8)                                                                   \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxInverse16)                                                                  \
    ZEL_FFT_SMALL_FAMILY(fftSmallCplxInverse32)

namespace fft_sse2 {
ZEL_FFT_SMALL_MEMBERS
}
namespace fft_sse3 {
ZEL_FFT_SMALL_MEMBERS
}
namespace fft_ssse3 {
ZEL_FFT_SMALL_MEMBERS
}
namespace fft_sse41 {
ZEL_FFT_SMALL_MEMBERS
}
namespace fft_avx {
// The two extra families are complex only: the real kernels stop at 32 points in this group as
// well.
ZEL_FFT_SMALL_MEMBERS
ZEL_FFT_SMALL_FAMILY(fftSmallCplxForward64)
ZEL_FFT_SMALL_FAMILY(fftSmallCplxInverse64)
}

#undef ZEL_FFT_SMALL_MEMBERS
#undef ZEL_FFT_SMALL_FAMILY

} // namespace zel
