#include "StageResponse.h"

#include "Audio/VORUD/CDCDAWHalfBand.h"
#include "Audio/VORUD/CDCDAWOp.h"

#include <cmath>

namespace zel {

namespace {

using Complex = std::complex<double>;

// c[0] + c[1] x + c[2] x^2 + ...
Complex polynomial(const CArray<double, 8>& c, Complex x)
{
    Complex sum = 0.0;
    for (int32_t i = c.count() - 1; i >= 0; --i)
        sum = sum * x + c[i];
    return sum;
}

// A chain of allpass sections (a + z^-2) / (1 + a z^-2) at z^-2 = z2.
Complex allpassChain(const CArray<double, 8>& coeffs, Complex z2)
{
    Complex h = 1.0;
    for (double a : coeffs)
        h *= (a + z2) / (1.0 + a * z2);
    return h;
}

bool isHalfBand(const CAudioFilterStage& stage)
{
    const int32_t k = stage.numerator.count();
    return stage.opSet != nullptr && k == stage.denominator.count() && stage.opSet->process == halfBandProcessOp(k);
}

} // namespace

Complex stageResponse(const CAudioFilterStage& stage, double w)
{
    const Complex z1 = std::polar(1.0, -w); // z^-1
    if (isHalfBand(stage))
        return 0.5 * (allpassChain(stage.numerator, z1 * z1) + z1 * allpassChain(stage.denominator, z1 * z1));
    const Complex numerator = polynomial(stage.numerator, z1);
    // 1 + a1 z^-1 + a2 z^-2 ...; an FIR stage has no denominator
    return numerator / (1.0 + z1 * polynomial(stage.denominator, z1));
}

double stagesGainDb(const CAudioFilterStageList& stages, double f, double fs)
{
    const double w = 2.0 * M_PI * f / fs;
    Complex h = 1.0;
    for (int32_t i = 0; i < stages.count(); ++i)
        h *= stageResponse(*stages[i], w);
    return 20.0 * std::log10(std::abs(h));
}

} // namespace zel
