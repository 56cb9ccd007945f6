#pragma once
// The products of the FFT library, at the level cpuInit chose.
//
// spectrumMultiply: dst = src1 × src2 on packed spectra of len doubles (DC,
// then for an even len Nyquist, then complex bins). A dst equal to src2 (or
// else to src1) is the in-place product with the other source, before any
// check. complexMultiplyAdd: srcDst[k] += src1[k] × src2[k] over n
// interleaved complex elements; srcDst may be a source. Checks: -8 for a
// null pointer, then -6 for a length below 1; nothing is written then.
//
// Audio thread: allocates nothing, takes no lock, makes no system call.

#include <cstdint>

namespace zel {

int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len);
// srcDst = src × srcDst.
int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len);
int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n);

} // namespace zel
