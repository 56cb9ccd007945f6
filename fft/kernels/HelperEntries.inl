// The checked vector helpers, one code for every level group and the plain
// level. Checks, in order: a null pointer -8, a count below 1 -6; then the
// factor tests of scaleDoubles. The including source defines ZEL_FFT_NS and,
// before this, the group's unchecked work in that namespace:
//   void helperZero(void* dst, size_t bytes);
//   void helperScale(double* data, size_t n, double factor);
//   void helperCopy(const void* src, void* dst, size_t bytes);

#include "fft/FftStatus.h"

#include <cstddef>
#include <cstdint>

namespace ZEL_FFT_NS {

int32_t zeroBytes(void* dst, int32_t n)
{
    if (dst == nullptr)
        return zel::kFftNullPointer;
    if (n < 1)
        return zel::kFftBadSize;
    helperZero(dst, size_t(n));
    return zel::kFftOk;
}

int32_t zeroDoubles(double* dst, int32_t n)
{
    if (dst == nullptr)
        return zel::kFftNullPointer;
    if (n < 1)
        return zel::kFftBadSize;
    // The byte count in 64 bits: 8·n does not fit 32 from n = 2^28 on.
    helperZero(dst, size_t(n) * sizeof(double));
    return zel::kFftOk;
}

int32_t scaleDoubles(double* data, int32_t n, double factor)
{
    if (data == nullptr)
        return zel::kFftNullPointer;
    if (n < 1)
        return zel::kFftBadSize;
    if (factor == 1.0)
        return zel::kFftOk;
    if (factor == 0.0) // +0.0 and -0.0: zeros, also over NaN and infinity
        return zeroDoubles(data, n);
    helperScale(data, size_t(n), factor);
    return zel::kFftOk;
}

int32_t copyBytes(const void* src, void* dst, int32_t n)
{
    if (src == nullptr || dst == nullptr)
        return zel::kFftNullPointer;
    if (n < 1)
        return zel::kFftBadSize;
    helperCopy(src, dst, size_t(n));
    return zel::kFftOk;
}

} // namespace ZEL_FFT_NS
