/*
 * Turns the sample rate into the coefficients of a high-pass and a high shelf that run in series.
 * The corner constants are in rad/s, so a multiplication by the sample period gives the angle per
 * sample. The design has to run before the first sample and again when the rate changes; an
 * undesigned biquad passes its input unchanged.
 */
#include "Audio/Modules/CKWeighting.h"

#include <cmath>

namespace zel {

namespace {

// The shelf: gain factor A (+4 dB), corner 2 pi x 1500.817 rad/s, and the
// bandwidth form of its alpha.
constexpr double kShelfGain = 1.2588999027632095;
constexpr double kShelfOmega = 9429.912441572329;
// This is 2 sqrt(A): 2 x 1.122007 = 2.244014.
constexpr double kShelfBeta = 2.244014173540987;
constexpr double kShelfBandwidth = 6168.293148788002;
// -2A(A - 1), -2A(A + 1), 2(A + 1), 2(A - 1) of the shelf's gain.
constexpr double kShelfB1Constant = -0.6518581248280177;
constexpr double kShelfB1Cos = -5.687457735880856;
constexpr double kShelfNa1Cos = 4.517799805526419;
constexpr double kShelfNa1Constant = -0.517799805526419;
// The high-pass: corner 2 pi x 38.135 rad/s and its bandwidth term.
constexpr double kHighPassOmega = 239.61223106957323;
constexpr double kHighPassBandwidth = 211.07623108366076;

} // namespace

bool CKWeighting::CBiquad::isFinite() const
{
    // Both delays feed the recursion, so a NaN in either stays until the states are cleared, and a
    // test after a whole block still finds it.
    return std::isfinite(w1) && std::isfinite(w2);
}

void CKWeighting::design(double sampleRate)
{
    const double delta = 1.0 / sampleRate;
    {
        const double a = kShelfGain;
        const double omega = kShelfOmega * delta;
        const double c = std::cos(omega);
        const double s = std::sin(omega);
        // The division needs a sine above zero, so the corner must lie below half the sample rate:
        // the rate must exceed about 3002 Hz.
        const double beta = s * kShelfBeta * std::sinh(kShelfBandwidth * delta / s);
        const double a0 = (a + 1.0) - (a - 1.0) * c + beta;
        shelf_.b0 = a * ((a + 1.0) + (a - 1.0) * c + beta) / a0;
        shelf_.b1 = (kShelfB1Constant + kShelfB1Cos * c) / a0;
        shelf_.b2 = a * ((a + 1.0) + (a - 1.0) * c - beta) / a0;
        shelf_.na1 = (kShelfNa1Cos * c + kShelfNa1Constant) / a0;
        shelf_.na2 = ((a - 1.0) * c - (a + 1.0) + beta) / a0;
    }
    {
        const double omega = kHighPassOmega * delta;
        const double c = std::cos(omega);
        const double s = std::sin(omega);
        const double alpha = std::sinh(kHighPassBandwidth * delta / s) * s;
        const double a0 = 1.0 + alpha;
        highPass_.b0 = (1.0 + c) / 2.0 / a0;
        highPass_.b1 = -(1.0 + c) / a0;
        // b1 is -2 b0, so the three sum to zero and a constant input settles at 0.
        highPass_.b2 = highPass_.b0;
        highPass_.na1 = 2.0 * c / a0;
        highPass_.na2 = (alpha - 1.0) / a0;
    }
    clear();
}

void CKWeighting::clear()
{
    highPass_.w1 = highPass_.w2 = 0.0;
    shelf_.w1 = shelf_.w2 = 0.0;
}

} // namespace zel
