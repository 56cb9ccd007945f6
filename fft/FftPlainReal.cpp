// The plain real transforms: one portable scalar member that every slot
// runs until the level kernels land, and the reference they are measured
// against afterwards. A half-size complex transform (iterative radix 2 in
// place, bit reversal first) with the real recombination around it; every
// sine and cosine comes from the quarter-wave sine source, so the spec holds
// no table up to order 10 and only its own sine table above. No work buffer.
#include "fft/FftPlain.h"

#include "fft/FftSineTable.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

#include <cmath>
#include <cstring>
#include <utility>

// One element at a time, as the other plain members.
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

namespace zel {

namespace fft_plain {

namespace {

enum class EDirection { Forward, Inverse };

const CFftSpecHeader* headerOf(const void* spec)
{
    return static_cast<const CFftSpecHeader*>(spec);
}

// The spec's sine table, just past the header, on the orders that carry one.
double* specSineTable(CFftSpecHeader* header)
{
    return reinterpret_cast<double*>(fftAlignUp(reinterpret_cast<unsigned char*>(header) + kFftSpecHeaderBytes));
}

CFftSineSource sineSourceOf(const CFftSpecHeader& header)
{
    if (header.order <= kFftFixedSineOrder)
        return {kFftFixedSine, kFftFixedSineOrder};
    return {fftAlignUp(static_cast<const double*>(header.tableStart)), header.order};
}

// The status of a transform's checks, in their order.
int32_t checkTransform(const void* src, const void* dst, const void* spec)
{
    if (spec == nullptr)
        return kFftNullPointer;
    if (headerOf(spec)->identifier != kFftSpecRealIdentifier)
        return kFftBadSpec;
    if (src == nullptr || dst == nullptr)
        return kFftNullPointer;
    return kFftOk;
}

// Puts the `count` interleaved complex values in bit-reversed order.
void bitReverse(double* z, uint64_t count)
{
    uint64_t j = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
        uint64_t bit = count >> 1;
        while ((j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// The unscaled complex transform of 2^order interleaved values in place,
// exponent -2 pi i (forward) or +2 pi i (inverse).
void complexTransform(double* z, int32_t order, const CFftSineSource& sine, EDirection direction)
{
    const uint64_t count = uint64_t(1) << order;
    const double sign = direction == EDirection::Forward ? -1.0 : 1.0;
    bitReverse(z, count);
    for (int32_t stage = 1; stage <= order; ++stage) {
        const uint64_t half = uint64_t(1) << (stage - 1), span = half * 2;
        for (uint64_t j = 0; j < half; ++j) {
            double cosine, sine1;
            sine.cosSin(j << (sine.order - stage), cosine, sine1);
            const double wr = cosine, wi = sign * sine1;
            for (uint64_t k = j; k < count; k += span) {
                double* a = z + 2 * k;
                double* b = a + 2 * half;
                const double br = b[0] * wr - b[1] * wi;
                const double bi = b[0] * wi + b[1] * wr;
                b[0] = a[0] - br;
                b[1] = a[1] - bi;
                a[0] = a[0] + br;
                a[1] = a[1] + bi;
            }
        }
    }
}

// Turns the half-size transform Z of the even and odd samples (in place, M
// complex values) into the packed spectrum X: with E = (Z[k] + conj Z[M-k])/2
// and O = (Z[k] - conj Z[M-k])/2i, X[k] = E + W^k O and X[M-k] = conj(E - W^k O),
// W = e^(-2 pi i/N).
void recombineForward(double* d, int32_t order, const CFftSineSource& sine)
{
    const uint64_t m = uint64_t(1) << (order - 1);
    const int32_t shift = sine.order - order;
    const double z0r = d[0], z0i = d[1];
    d[0] = z0r + z0i; // DC
    d[1] = z0r - z0i; // Nyquist
    for (uint64_t k = 1; k < m - k; ++k) {
        double* zk = d + 2 * k;
        double* zm = d + 2 * (m - k);
        const double er = 0.5 * (zk[0] + zm[0]), ei = 0.5 * (zk[1] - zm[1]);
        const double orr = 0.5 * (zk[1] + zm[1]), oi = 0.5 * (zm[0] - zk[0]);
        double cosine, sine1;
        sine.cosSin(k << shift, cosine, sine1);
        const double pr = cosine * orr + sine1 * oi;
        const double pi = cosine * oi - sine1 * orr;
        zk[0] = er + pr;
        zk[1] = ei + pi;
        zm[0] = er - pr;
        zm[1] = pi - ei;
    }
    if (m >= 2)
        d[m + 1] = -d[m + 1]; // X[N/4] = conj Z[M/2]
}

// The inverse: from the packed spectrum in src, twice the half-size
// transform of the even and odd samples into dst (src may be dst):
// Z'[k] = (X[k] + conj X[M-k]) + i W^-k (X[k] - conj X[M-k]).
void recombineInverse(const double* src, double* dst, int32_t order, const CFftSineSource& sine)
{
    const uint64_t m = uint64_t(1) << (order - 1);
    const int32_t shift = sine.order - order;
    const double dc = src[0], nyquist = src[1];
    dst[0] = dc + nyquist;
    dst[1] = dc - nyquist;
    for (uint64_t k = 1; k < m - k; ++k) {
        const double* xk = src + 2 * k;
        const double* xm = src + 2 * (m - k);
        const double er = xk[0] + xm[0], ei = xk[1] - xm[1];
        const double dr = xk[0] - xm[0], di = xk[1] + xm[1];
        double cosine, sine1;
        sine.cosSin(k << shift, cosine, sine1);
        const double orr = cosine * dr - sine1 * di;
        const double oi = cosine * di + sine1 * dr;
        double* zk = dst + 2 * k;
        double* zm = dst + 2 * (m - k);
        zk[0] = er - oi;
        zk[1] = ei + orr;
        zm[0] = er + oi;
        zm[1] = orr - ei;
    }
    if (m >= 2) {
        dst[m] = 2.0 * src[m];
        dst[m + 1] = -2.0 * src[m + 1];
    }
}

void scale(double* data, uint64_t n, double factor)
{
    for (uint64_t i = 0; i < n; ++i)
        data[i] = data[i] * factor;
}

// Orders 0 and 1 in either direction: x0, and x0 + x1, x0 - x1.
void tinyTransform(const double* src, double* dst, int32_t order)
{
    if (order == 0) {
        dst[0] = src[0];
        return;
    }
    const double a = src[0], b = src[1];
    dst[0] = a + b;
    dst[1] = a - b;
}

// Either transform, after its checks: the half-size complex transform with
// the recombination after it (forward) or before it (inverse), then the
// direction's scaling.
int32_t realTransform(const double* src, double* dst, const void* spec, EDirection direction)
{
    if (const int32_t status = checkTransform(src, dst, spec); status != kFftOk)
        return status;
    const CFftSpecHeader& header = *headerOf(spec);
    const uint64_t n = uint64_t(1) << header.order;
    if (header.order < 2) {
        tinyTransform(src, dst, header.order);
    } else if (direction == EDirection::Forward) {
        if (src != dst)
            std::memmove(dst, src, n * sizeof(double));
        const CFftSineSource sine = sineSourceOf(header);
        complexTransform(dst, header.order - 1, sine, direction);
        recombineForward(dst, header.order, sine);
    } else {
        const CFftSineSource sine = sineSourceOf(header);
        recombineInverse(src, dst, header.order, sine);
        complexTransform(dst, header.order - 1, sine, direction);
    }
    const uint32_t scaled = direction == EDirection::Forward ? header.forwardScaling : header.inverseScaling;
    if (scaled != 0)
        scale(dst, n, header.factor);
    return kFftOk;
}

} // namespace

int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory, void* initBuffer)
{
    if (specOut == nullptr)
        return kFftNullPointer;
    if (order < 0 || order > kFftMaxOrder)
        return kFftBadOrder;
    if (specMemory == nullptr)
        return kFftNullPointer;
    // The identifier stays 0 until the very end, so that memory of a failed
    // init is refused by the transforms.
    auto* header = reinterpret_cast<CFftSpecHeader*>(fftAlignUp(static_cast<unsigned char*>(specMemory)));
    std::memset(static_cast<void*>(header), 0, kFftSpecHeaderBytes);
    header->hint = uint32_t(hint);
    header->order = order;
    if (!fftIsScalingFlag(flag))
        return kFftBadFlag;
    const double n = std::ldexp(1.0, order);
    header->forwardScaling = flag == kFftScaleForward || flag == kFftScaleBoth ? 1 : 0;
    header->inverseScaling = flag == kFftScaleInverse || flag == kFftScaleBoth ? 1 : 0;
    header->factor = flag == kFftScaleNone ? 0.0 : flag == kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0 / n;
    if (order > kFftFixedSineOrder) {
        // Every level needs the initialisation buffer here; the plain member
        // computes its table straight into the spec.
        if (initBuffer == nullptr)
            return kFftNullPointer;
        header->tableStart = reinterpret_cast<unsigned char*>(header) + kFftSpecHeaderBytes;
        fftInitSinCos(order, specSineTable(header));
    }
    header->workSize = 0;
    header->identifier = kFftSpecRealIdentifier;
    *specOut = header;
    return kFftOk;
}

int32_t fftRealForward(const double* src, double* dst, const void* spec, void* /*work*/)
{
    return realTransform(src, dst, spec, EDirection::Forward);
}

int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* /*work*/)
{
    return realTransform(src, dst, spec, EDirection::Inverse);
}

} // namespace fft_plain

} // namespace zel
