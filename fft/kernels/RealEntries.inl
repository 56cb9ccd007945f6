// The real transforms' entries of a level group (FftReal.h): after the
// checks each takes its path by order under the group's size rules:
//   small-kernel orders   the real kernel of the group's table;
//   half-size-kernel      the complex kernel of N/2 points, then the
//                         recombination;
//   medium                the half-size complex transform (HalfComplex.inl)
//                         and the recombination (Recombine.inl);
//   large                 the large path (FftLarge.h; level 4: FftLargeAvx.h).
// Scaling: inside the scaled kernels, else over the half-size result before
// the forward recombination and as the inverse's last step.
//
// Work buffer: only where the spec's work size is above 0 (the medium
// orders), from the given buffer's first 64-byte boundary, else allocated
// for the call; a failed allocation returns -9 before dst is touched.
// Small-kernel and half-size-kernel orders ignore the work argument.
//
// The including source defines ZEL_FFT_NS, ZEL_FFT_SMALL_FORWARD and
// ZEL_FFT_SMALL_INVERSE (the group's kernel tables), ZEL_FFT_SIZE_RULES,
// ZEL_FFT_PLAN and ZEL_FFT_HALF_VEC (CHalfVec2 or CHalfVec4).

#include "fft/AlignedMalloc.h"
#include "fft/FftLevels.h"
#include "fft/FftMedium.h"
#include "fft/FftPlain.h"
#include "fft/FftSineTable.h"
#include "fft/FftSizes.h"
#include "fft/FftSmallKernels.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"
#include "fft/FftTables.h"
#include "fft/FftTwiddles.h"
#include "fft/kernels/HalfVectors.h"

#include "fft/kernels/HalfComplex.inl"
#include "fft/kernels/Recombine.inl"

#include "fft/FftLarge.h"

#include <cmath>
#include <cstring>

namespace ZEL_FFT_NS {

namespace {

enum class EPath { Small, HalfKernel, Medium, Large };

EPath pathOf(int32_t order)
{
    const zel::CFftSizeRules& rules = ZEL_FFT_SIZE_RULES;
    if (order <= rules.lastSmallOrder)
        return EPath::Small;
    if (order <= rules.lastHalfKernelOrder)
        return EPath::HalfKernel;
    return order <= rules.lastMediumOrder ? EPath::Medium : EPath::Large;
}

bool twoLevelRecombination(int64_t half)
{
    return half >= (int64_t(1) << (ZEL_FFT_SIZE_RULES.twoLevelRecombineFrom - 1));
}

uint64_t roundUp64(uint64_t bytes)
{
    return (bytes + 63) & ~uint64_t(63);
}

// The checks of both transforms, in their order.
int32_t checkTransform(const double* src, const double* dst, const void* spec)
{
    if (spec == nullptr)
        return zel::kFftNullPointer;
    if (static_cast<const zel::CFftSpecHeader*>(spec)->identifier != zel::kFftSpecRealIdentifier)
        return zel::kFftBadSpec;
    if (src == nullptr || dst == nullptr)
        return zel::kFftNullPointer;
    return zel::kFftOk;
}

// The level's own copy of the 64-byte rounding (no inline code from outside
// the level's namespace is emitted here).
template <typename T>
T* alignUp64(T* p)
{
    return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

bool isScalingFlag(int32_t flag)
{
    return flag == zel::kFftScaleNone || flag == zel::kFftScaleBoth || flag == zel::kFftScaleForward ||
           flag == zel::kFftScaleInverse;
}

// The work buffer of one call: the caller's from its first 64-byte boundary,
// or one allocated for the call (release it with releaseWork).
struct CWork {
    double* data = nullptr;
    void* owned = nullptr;
    bool failed = false;
};

CWork takeWork(const zel::CFftSpecHeader& header, void* given)
{
    CWork work;
    if (header.workSize <= 0)
        return work;
    if (given != nullptr) {
        work.data = alignUp64(static_cast<double*>(given));
        return work;
    }
    work.owned = fftAllocWork(header.workSize);
    work.data = static_cast<double*>(work.owned);
    work.failed = work.owned == nullptr;
    return work;
}

void releaseWork(const CWork& work)
{
    zel::alignedFree(work.owned);
}

template <bool Inverse>
void halfCplx(const double* src, double* dst, int64_t n, const double* twiddles, const uint32_t* bitRev,
              double* work)
{
    halfComplex<ZEL_FFT_HALF_VEC, Inverse>(ZEL_FFT_PLAN, src, dst, size_t(n), twiddles, bitRev, work);
}

const double* tableOf(const void* table)
{
    return static_cast<const double*>(table);
}

// The large path's set-up (tables from `start`, the header's fields) and
// transforms of complex order order - 1; they scale the result themselves.
unsigned char* largeInit(zel::CFftSpecHeader* header, const double* sine, int32_t sineOrder, unsigned char* start)
{
    header->tableStart = start;
    return fftLargeInit(header, header->order - 1, sine, sineOrder, start, nullptr);
}

void largeTransform(bool inverse, const zel::CFftSpecHeader& header, const double* src, double* dst, double* work)
{
    (inverse ? fftLargeInverse : fftLargeForward)(&header, src, dst, header.order - 1, work);
}

} // namespace

void fftHalfCplxForward(const double* src, double* dst, int64_t n, const double* twiddles, const uint32_t* bitRev,
                        double* work)
{
    halfCplx<false>(src, dst, n, twiddles, bitRev, work);
}

void fftHalfCplxInverse(const double* src, double* dst, int64_t n, const double* twiddles, const uint32_t* bitRev,
                        double* work)
{
    halfCplx<true>(src, dst, n, twiddles, bitRev, work);
}

void fftRealRecombineForward(double* data, int32_t half, int32_t /*direction*/, const double* table)
{
    realRecombineForward(data, size_t(half), table, twoLevelRecombination(half));
}

void fftRealRecombineInverse(const double* src, double* dst, int32_t half, int32_t /*direction*/,
                             const double* table)
{
    realRecombineInverse(src, dst, size_t(half), table, twoLevelRecombination(half));
}

void* fftAllocWork(int32_t bytes)
{
    return bytes > 0 ? zel::alignedMalloc(bytes) : nullptr;
}

int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory, void* initBuffer)
{
    if (specOut == nullptr)
        return zel::kFftNullPointer;
    if (order < 0 || order > zel::kFftMaxOrder)
        return zel::kFftBadOrder;
    if (specMemory == nullptr)
        return zel::kFftNullPointer;
    const EPath path = pathOf(order);

    // The identifier stays 0 until the very end, so that memory of a failed
    // init is refused by the transforms.
    auto* bytes = alignUp64(static_cast<unsigned char*>(specMemory));
    auto* header = reinterpret_cast<zel::CFftSpecHeader*>(bytes);
    zeroBytes(header, int32_t(zel::kFftSpecHeaderBytes));
    header->hint = uint32_t(hint);
    header->order = order;
    if (!isScalingFlag(flag))
        return zel::kFftBadFlag;
    const double n = std::ldexp(1.0, order);
    header->forwardScaling = flag == zel::kFftScaleForward || flag == zel::kFftScaleBoth ? 1 : 0;
    header->inverseScaling = flag == zel::kFftScaleInverse || flag == zel::kFftScaleBoth ? 1 : 0;
    header->factor = flag == zel::kFftScaleNone ? 0.0 : flag == zel::kFftScaleBoth ? 1.0 / std::sqrt(n) : 1.0 / n;
    header->workSize = 0;
    if (path != EPath::Small) {
        const double* sine = zel::kFftFixedSine;
        int32_t sineOrder = zel::kFftFixedSineOrder;
        if (order > zel::kFftFixedSineOrder) {
            if (initBuffer == nullptr)
                return zel::kFftNullPointer;
            auto* computed = alignUp64(static_cast<double*>(initBuffer));
            zel::fftInitSinCos(order, computed);
            sine = computed;
            sineOrder = order;
        }
        unsigned char* next = bytes + zel::kFftSpecHeaderBytes;
        if (path == EPath::Medium) {
            const int32_t m = order - 1;
            header->tableStart = next;
            auto* twiddles = reinterpret_cast<double*>(zel::fftBuildBitRevTable(m, reinterpret_cast<uint32_t*>(next)));
            header->complexTwiddles = twiddles;
            next = reinterpret_cast<unsigned char*>(zel::fftInitCplxTwiddles(ZEL_FFT_PLAN, m, sine, sineOrder, twiddles));
            header->workSize = int32_t(roundUp64(16 * (uint64_t(1) << m)));
        } else if (path == EPath::Large) {
            next = largeInit(header, sine, sineOrder, next);
        } else {
            next = alignUp64(next);
        }
        const int32_t split = ZEL_FFT_SIZE_RULES.twoLevelRecombineFrom;
        auto* forward = reinterpret_cast<double*>(next);
        header->forwardRecombination = forward;
        double* inverse = zel::fftInitRecombineTable(order, sine, sineOrder, forward, split);
        header->inverseRecombination = inverse;
        zel::fftInitTwiddleTable(order, sine, sineOrder, inverse, split);
    }
    header->identifier = zel::kFftSpecRealIdentifier;
    *specOut = header;
    return zel::kFftOk;
}

int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work)
{
    if (const int32_t status = checkTransform(src, dst, spec); status != zel::kFftOk)
        return status;
    const auto& header = *static_cast<const zel::CFftSpecHeader*>(spec);
    const int32_t order = header.order;
    const bool scaled = header.forwardScaling != 0;
    const EPath path = pathOf(order);
    if (path == EPath::Small) {
        if (scaled)
            ZEL_FFT_SMALL_FORWARD.realScaled[order](src, dst, header.factor);
        else
            ZEL_FFT_SMALL_FORWARD.real[order](src, dst);
        return zel::kFftOk;
    }
    const CWork buffer = takeWork(header, work);
    if (buffer.failed)
        return zel::kFftNoMemory;
    const int64_t half = int64_t(1) << (order - 1);
    if (path == EPath::HalfKernel) {
        if (scaled)
            ZEL_FFT_SMALL_FORWARD.complexScaled[order - 1](src, dst, header.factor);
        else
            ZEL_FFT_SMALL_FORWARD.complex[order - 1](src, dst);
    } else if (path == EPath::Large) {
        largeTransform(false, header, src, dst, buffer.data);
    } else {
        fftHalfCplxForward(src, dst, half, tableOf(header.complexTwiddles),
                           static_cast<const uint32_t*>(header.tableStart), buffer.data);
        if (scaled)
            scaleDoubles(dst, int32_t(2 * half), header.factor);
    }
    const double z0r = dst[0], z0i = dst[1];
    dst[0] = z0r + z0i; // DC
    dst[1] = z0r - z0i; // Nyquist
    fftRealRecombineForward(dst, int32_t(half), 1, tableOf(header.forwardRecombination));
    releaseWork(buffer);
    return zel::kFftOk;
}

int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work)
{
    if (const int32_t status = checkTransform(src, dst, spec); status != zel::kFftOk)
        return status;
    const auto& header = *static_cast<const zel::CFftSpecHeader*>(spec);
    const int32_t order = header.order;
    const bool scaled = header.inverseScaling != 0;
    const EPath path = pathOf(order);
    if (path == EPath::Small) {
        if (scaled)
            ZEL_FFT_SMALL_INVERSE.realScaled[order](src, dst, header.factor);
        else
            ZEL_FFT_SMALL_INVERSE.real[order](src, dst);
        return zel::kFftOk;
    }
    const CWork buffer = takeWork(header, work);
    if (buffer.failed)
        return zel::kFftNoMemory;
    const int64_t half = int64_t(1) << (order - 1);
    const double x0 = src[0], xHalf = src[1];
    dst[0] = x0 + xHalf;
    dst[1] = x0 - xHalf;
    fftRealRecombineInverse(src, dst, int32_t(half), -1, tableOf(header.inverseRecombination));
    if (path == EPath::HalfKernel) {
        if (scaled)
            ZEL_FFT_SMALL_INVERSE.complexScaled[order - 1](dst, dst, header.factor);
        else
            ZEL_FFT_SMALL_INVERSE.complex[order - 1](dst, dst);
    } else if (path == EPath::Large) {
        largeTransform(true, header, dst, dst, buffer.data);
    } else {
        fftHalfCplxInverse(dst, dst, half, tableOf(header.complexTwiddles),
                           static_cast<const uint32_t*>(header.tableStart), buffer.data);
        if (scaled)
            scaleDoubles(dst, int32_t(2 * half), header.factor);
    }
    releaseWork(buffer);
    return zel::kFftOk;
}

} // namespace ZEL_FFT_NS
