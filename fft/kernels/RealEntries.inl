// The real transforms' entries of a level group: after the checks, the
// small-kernel orders run the real kernel of the group's table (the scaled
// one with the spec's factor when the direction is scaled); every other
// order still goes on to the plain member. The including source defines
// ZEL_FFT_NS, ZEL_FFT_SMALL_FORWARD and ZEL_FFT_SMALL_INVERSE (the group's
// tables) and ZEL_FFT_SMALL_LAST_ORDER (5, at level 4 4).

#include "fft/FftLevels.h"
#include "fft/FftPlain.h"
#include "fft/FftSmallKernels.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

namespace ZEL_FFT_NS {

namespace {

using RealTransform = int32_t (*)(const double* src, double* dst, const void* spec, void* work);

// The checks in their order, then the small kernel or the plain member.
// No work buffer is touched on the small orders.
template <int ComplexKernels>
int32_t realTransform(const zel::CFftSmallKernelTable<ComplexKernels>& table, RealTransform plain, bool forward,
                      const double* src, double* dst, const void* spec, void* work)
{
    if (spec == nullptr)
        return zel::kFftNullPointer;
    const auto& header = *static_cast<const zel::CFftSpecHeader*>(spec);
    if (header.identifier != zel::kFftSpecRealIdentifier)
        return zel::kFftBadSpec;
    if (src == nullptr || dst == nullptr)
        return zel::kFftNullPointer;
    if (header.order > ZEL_FFT_SMALL_LAST_ORDER)
        return plain(src, dst, spec, work);
    if ((forward ? header.forwardScaling : header.inverseScaling) != 0)
        table.realScaled[header.order](src, dst, header.factor);
    else
        table.real[header.order](src, dst);
    return zel::kFftOk;
}

} // namespace

int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work)
{
    return realTransform(ZEL_FFT_SMALL_FORWARD, zel::fft_plain::fftRealForward, true, src, dst, spec, work);
}

int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work)
{
    return realTransform(ZEL_FFT_SMALL_INVERSE, zel::fft_plain::fftRealInverse, false, src, dst, spec, work);
}

} // namespace ZEL_FFT_NS
