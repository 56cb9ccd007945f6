#pragma once
// The medium path of the real transforms at each level group: the
// half-size complex transform and the recombinations around it, which every
// order from the half-size-kernel orders up ends with, and the group's work
// buffer allocation. The entries of FftReal.h call them after their checks;
// the tests, the probe and the large path reach them through
// fftMediumMembers.
//
// - halfCplxForward / halfCplxInverse (src, dst, n, twiddles, bitRev, work):
//   the unscaled complex DFT of n = 2^m interleaved values (n from 64 at
//   levels 0-3, from 128 at level 4, up to the group's last medium order),
//   natural order in and out, with the spec's complex twiddle table (the
//   group's plan) and bit-reversal table. src and dst are one array or do
//   not overlap, any 8-byte alignment; the passes run in dst when it is not
//   src and lies on a 16-byte (level 4: 32-byte) boundary, else in work
//   (16 n bytes, 64-byte aligned), which is written only then.
// - recombineForward (data, half, direction, table): bins 1 to half - 1 of
//   the half-size spectrum in place into the packed spectrum; bin 0 is left
//   alone (the entry writes DC and Nyquist there first).
// - recombineInverse (src, dst, half, direction, table): bins 1 to half - 1
//   of a packed spectrum into twice the half-size spectrum in dst; src may
//   be dst; bin 0 of dst is not written.
// The direction (1 forward, -1 inverse) is not read. The table is the one
// the same group laid for the order (two-level from its split order).
//
// Thread contract: reentrant and stateless; only dst (and work) is written.

#include "fft/FftLevels.h"

#include <cstdint>

namespace zel {

using FftHalfCplx = void (*)(const double* src, double* dst, int64_t n, const double* twiddles,
                             const uint32_t* bitRev, double* work);
using FftRecombineForward = void (*)(double* data, int32_t half, int32_t direction, const double* table);
using FftRecombineInverse = void (*)(const double* src, double* dst, int32_t half, int32_t direction,
                                     const double* table);

struct CFftMediumMembers {
    FftHalfCplx halfCplxForward;
    FftHalfCplx halfCplxInverse;
    FftRecombineForward recombineForward;
    FftRecombineInverse recombineInverse;
    // alignedMalloc of `bytes` when above 0, else null.
    void* (*allocWork)(int32_t bytes);
};

// The members of a level (0 to 4; a larger level reads as 0).
const CFftMediumMembers& fftMediumMembers(uint32_t level);

#define ZEL_FFT_MEDIUM_MEMBERS                                                                                  \
    void fftHalfCplxForward(const double* src, double* dst, int64_t n, const double* twiddles,                  \
                            const uint32_t* bitRev, double* work);                                              \
    void fftHalfCplxInverse(const double* src, double* dst, int64_t n, const double* twiddles,                  \
                            const uint32_t* bitRev, double* work);                                              \
    void fftRealRecombineForward(double* data, int32_t half, int32_t direction, const double* table);          \
    void fftRealRecombineInverse(const double* src, double* dst, int32_t half, int32_t direction,              \
                                 const double* table);                                                          \
    void* fftAllocWork(int32_t bytes);                                                                          \
    int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory,            \
                        void* initBuffer);

namespace fft_sse2 {
ZEL_FFT_MEDIUM_MEMBERS
}
namespace fft_sse3 {
ZEL_FFT_MEDIUM_MEMBERS
}
namespace fft_ssse3 {
ZEL_FFT_MEDIUM_MEMBERS
}
namespace fft_sse41 {
ZEL_FFT_MEDIUM_MEMBERS
}
namespace fft_avx {
ZEL_FFT_MEDIUM_MEMBERS
}

#undef ZEL_FFT_MEDIUM_MEMBERS

} // namespace zel
