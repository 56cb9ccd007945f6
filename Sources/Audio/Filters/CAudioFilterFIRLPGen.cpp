#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kOneOverPi = 0.3183098861837907;

// The Kaiser window at tap distance i from the centre, for the real half
// length R and the window's value at the centre I0(beta).
double kaiser(int32_t i, double halfLength, double beta, double centre)
{
    // at the centre the ratio is 0 also for a half length of 0
    const double ratio = i == 0 ? 0.0 : double(i) / halfLength;
    const double r2 = ratio * ratio;
    if (r2 > 1.0)
        return 0.0;
    return CAudioFilterFIRLPGen::besselI0(beta * std::sqrt(1.0 - r2)) / centre;
}

} // namespace

CAudioFilterFIRLPGen::~CAudioFilterFIRLPGen() = default;

double CAudioFilterFIRLPGen::besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double r = x * 0.26666666666666666;
        const double y = r * r;
        return 1.0 +
            y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    const double p = 0.39894228 +
        t *
            (0.01328592 +
             t *
                 (0.00225319 +
                  t *
                      (-0.00157565 +
                       t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return p * std::exp(ax) / std::sqrt(ax);
}

void CAudioFilterFIRLPGen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext*,
                                    double sampleRate)
{
    static const char* const kNames[] = {"length", "freq", "beta"};
    double in[3];
    if (!findInputs(inputs, kNames, in))
        return;
    const double length = in[0], f = in[1];
    const double R = sampleRate * sampleRate * 0.125 * length / f;
    // a cut-off of 0 or below, a negative length or a rate that is not a
    // number: no response
    if (!(R >= 0.0 && R <= kMaxHalfLength))
        return;
    const double wc = f * kTwoPi / sampleRate;
    const int32_t h = int32_t(std::floor(R));
    const int32_t n = 2 * h + 1;
    const double beta = std::clamp(in[2], 1.0, 350.0);
    const double centre = besselI0(beta);

    CAudioFilterStage* stage = stages.append();
    stage->numerator.resize(n);
    double* taps = stage->numerator.data();
    taps[h] = (wc * kOneOverPi) * kaiser(0, R, beta, centre);
    // sin(k wc) from the two-term recurrence, one multiplication per tap
    const double twoCos = 2.0 * std::cos(wc);
    double sinPrev = -std::sin(wc), sinK = 0.0;
    for (int32_t k = 1; k <= h; ++k) {
        const double sinNext = twoCos * sinK - sinPrev;
        sinPrev = sinK;
        sinK = sinNext;
        const double tap = ((sinK * kOneOverPi) * kaiser(k, R, beta, centre)) / double(k);
        taps[h + k] = tap;
        taps[h - k] = tap;
    }
    if (!allFinite(stage->numerator)) {
        stages.removeLast();
        return;
    }
    stages.latency += uint32_t(h);
}

} // namespace zel
