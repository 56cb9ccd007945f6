/*
 * Runs the real and imaginary parts through the plain real transform as two separate signals
 * sharing one spec, then combines the two packed spectra bin by bin. The input is copied out
 * before dst is written, which is what lets src and dst be the same array.
 */
#include "fft/FftPlainComplex.h"

#include "fft/FftPlain.h"
#include "fft/FftSpec.h"

#include <cstddef>
#include <vector>

namespace zel::fft_plain {

namespace {

// Bin k of a packed spectrum of m points, k = 0 ... m - 1.
void unpackedBin(const std::vector<double>& packed, size_t m, size_t k, double& re, double& im)
{
    im = 0.0;
    if (k == 0) {
        re = packed[0];
    } else if (2 * k == m) {
        re = packed[1];
    } else if (2 * k < m) {
        re = packed[2 * k];
        im = packed[2 * k + 1];
    } else {
        // A real signal's upper bins mirror its lower ones: with m = 8, bin 6 is the conjugate of
        // bin 2, read from packed[4] and packed[5].
        re = packed[2 * (m - k)];
        im = -packed[2 * (m - k) + 1];
    }
}

} // namespace

void complexTransform(EFftDirection direction, const double* src, double* dst, int32_t order)
{
    const size_t m = size_t(1) << order;
    // The conjugate of the input for the inverse.
    const double sign = direction == EFftDirection::Forward ? 1.0 : -1.0;
    std::vector<double> re(m), im(m), packedX(m), packedY(m);
    for (size_t n = 0; n < m; ++n) {
        re[n] = src[2 * n];
        im[n] = sign * src[2 * n + 1];
    }
    std::vector<unsigned char> memory(kFftSpecHeaderBytes + 2 * kFftAlignment + 16 * m);
    std::vector<unsigned char> init(16 * m + 2 * kFftAlignment);
    void* spec = nullptr;
    fftRealInit(&spec, order, kFftScaleNone, 1, memory.data(), init.data());
    fftRealForward(re.data(), packedX.data(), spec, nullptr);
    fftRealForward(im.data(), packedY.data(), spec, nullptr);
    for (size_t k = 0; k < m; ++k) {
        double xr, xi, yr, yi;
        unpackedBin(packedX, m, k, xr, xi);
        unpackedBin(packedY, m, k, yr, yi);
        // i (yr + i yi) is -yi + i yr; sign conjugates the result back for the inverse.
        dst[2 * k] = xr - yi;
        dst[2 * k + 1] = sign * (xi + yr);
    }
}

} // namespace zel::fft_plain
