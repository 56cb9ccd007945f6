/*
 * Computes first-order coefficients from a cutoff frequency in closed form and appends them as one
 * stage. The three types share the pole and differ in the numerator, the op set and its key. The
 * type is fixed at init, while the frequency is read anew on each call.
 */
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include "Audio/VORUD/CDCDAWContext.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"

#include <cmath>

namespace zel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinus3dB = 0.7079457843841379; // 10^(-3/20)

} // namespace

CAudioFilterLPHP1Gen::~CAudioFilterLPHP1Gen() = default;

CError* CAudioFilterLPHP1Gen::init()
{
    if (CError* err = CAudioFilterGen::init())
        return CError::add(err, ZEL_HERE, getFullName());
    int32_t type = 0;
    if (CError* err = readType(
            kTypeCount, "@zelstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.", type))
        return CError::add(err, ZEL_HERE);
    type_ = Type(type);
    return nullptr;
}

void CAudioFilterLPHP1Gen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs,
                                    CDCDAWContext* context, double sampleRate)
{
    double f = 0.0;
    if (!inputs.find("freq", f) || 2.0 * f > sampleRate)
        return;
    const double w = f * kTwoPi / sampleRate;
    const double c = std::cos(w);
    // the one-pole smoother y += g (x - y) whose low-pass has half power at f
    const double g = (c - 1.0) + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
    // The smoother written as y[n] = g x[n] + (1 - g) y[n-1] gives a1 = g - 1. At f = fs / 4, c is
    // 0, g is sqrt(3) - 1 = 0.732 and p is -0.268.
    const double p = g - 1.0;
    double numerator[2];
    uint32_t key;
    CDCDAWFirstOrderForm form;
    switch (type_) {
    case Type::kLowPass:
        numerator[0] = g;
        numerator[1] = 0.0;
        key = CDCDAWFilterKey::kLowPass1;
        form = CDCDAWFirstOrderForm::kLowPass;
        break;
    case Type::kHighPass:
        // This is the input minus the smoother's output: (1 - g)(1 - z^-1) over the same
        // denominator, which puts a zero at 0 Hz.
        numerator[0] = 1.0 - g;
        numerator[1] = g - 1.0;
        key = CDCDAWFilterKey::kHighPass1;
        form = CDCDAWFirstOrderForm::kHighPass;
        break;
    case Type::kHighPass3dB:
    default: {
        // the square root is the type-1 high-pass's magnitude at f
        const double s = std::sin(w);
        const double re = c * p + (1.0 - g), reDen = c * p + 1.0, im = s * p;
        // Numerator and denominator have the same imaginary part at f, hence the single im. At fs
        // / 4 the magnitude is 0.366 and k is 1.93; at 0 Hz the quotient is 0 / 0 and appendStage
        // rejects the result.
        const double k = kMinus3dB / std::sqrt((re * re + im * im) / (reDen * reDen + im * im));
        numerator[0] = (1.0 - g) * k;
        numerator[1] = k * p;
        key = CDCDAWFilterKey::kHighPass1Gain;
        form = CDCDAWFirstOrderForm::kHighPassGain;
        break;
    }
    }
    const double denominator[] = {p};
    appendStage(stages, context, key, &firstOrderOpSet(form), numerator, 2, denominator, 1);
}

} // namespace zel
