#pragma once
// The plain level of the FFT library: portable scalar members, built for the
// x86-64 baseline without vector code of their own. They give the bits that
// the vector members of every level must give, and are the reference that
// the tests, the probe and the benchmarks measure the levels against.
//
// The complex multiply-add rounds in two orders: levels 0 to 3 add the
// destination to the first product ((a.re·b.re + d.re) − a.im·b.im), level 4
// rounds the whole product first ((a.re·b.re − a.im·b.im) + d.re).
// Thread contract: all reentrant and stateless.

#include "fft/FftLevels.h"

#include <cstdint>

namespace zel {

namespace fft_plain {

int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len);
int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len);
// Levels 0 to 3.
int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n);
// Level 4.
int32_t complexMultiplyAddProductFirst(const double* src1, const double* src2, double* srcDst, int32_t n);
int32_t zeroBytes(void* dst, int32_t n);
int32_t zeroDoubles(double* dst, int32_t n);
int32_t scaleDoubles(double* data, int32_t n, double factor);
int32_t copyBytes(const void* src, void* dst, int32_t n);

// The real transforms (FftReal.h for the arguments and statuses). The spec
// they build fits the spec size of every level group; they use no work
// buffer and ignore the one they are given.
int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory, void* initBuffer);
int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work);
int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work);

} // namespace fft_plain

// The plain members with the rounding of `level` (0 to 4), and the level's
// own size query.
const CFftLevelMembers& fftPlainMembers(uint32_t level);

} // namespace zel
