/*
 * Turns centre frequency, gain and bandwidth into a biquad that keeps an analog prototype's gain
 * at 0 Hz, at the centre and at fs / 2. The designs work on squared gains: they first compute what
 * the prototype has at fs / 2, then solve for coefficients that reproduce it. A dispatcher maps
 * the type to a design, a set of gains and a band edge or width. The designs do not check their
 * roots and quotients; a value that is not finite travels on to appendBiquad, where the stage is
 * dropped.
 */
#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWContext.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

using Type = CAudioFilterMagnusGen::Type;
using Biquad = CAudioFilterBiquad;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPiSquared = 9.869604401089358;
constexpr double kTwoPiSquared = 19.739208802178716;
constexpr double kPiFourth = 97.40909103400243;
constexpr double kOneOverTwoPi = 0.15915494309189535;

// The prototype's gains: at 0 Hz, at the centre and at the band edges.
struct Gains {
    // Linear values, squared inside the designs. G must differ from G0 and GB must lie between
    // them, because the formulas divide by differences of the squares.
    double G0, G, GB;
};

// Every design yields the bilinear image of an analog section; the terms
// are evaluated in the order written in the published designs.

// Gain GB prescribed at the edge pb of a band centred at pc (fractions of fs).
Biquad edgeDesign(const Gains& gains, double pc, double pb)
{
    const double G0 = gains.G0, G2 = gains.G * gains.G, G02 = G0 * G0, GB2 = gains.GB * gains.GB;
    // Both tangents below reach their pole at pc = 0.5, where kPi * pc and 2 pi pc^2 equal pi / 2.
    // The limit keeps them finite: at 0.49 the second argument is 1.509.
    pc = std::min(pc, 0.49000000953674316); // 0.49 and 0.48 in single precision
    pb = std::min(pb, 0.47999998927116394);
    const double wc = kTwoPi * pc, wb = kTwoPi * pb;
    const double wc2 = wc * wc, wb2 = wb * wb, wc4 = wc2 * wc2, wb4 = wb2 * wb2;
    // P, Q and R are the weights of G02, GB2 and G2 in the weighted mean G12.
    const double P = ((GB2 - G2) * wb2) * (kPiFourth + wc4);
    const double Q = ((G2 - G02) * wc2) * (kTwoPiSquared * wb2);
    const double R = ((G02 - GB2) * kPiSquared) * (wb4 + wc4);
    const double G12 = ((R * G2 + GB2 * Q) + P * G02) / ((Q + R) + P); // the prototype's squared gain at fs / 2
    const double G1 = std::sqrt(G12);
    const double T = std::tan(kPi * pc);
    const double U = std::tan(wc2 * kOneOverTwoPi);
    const double T2 = T * T, U2 = U * U;
    const double k = 1.0 / (U2 * (G2 - G02));
    // Equals sqrt((G2 - G12) / (G2 - G02)). Boost and cut both work, since the two differences
    // change sign together as long as G12 and G02 lie on the same side of G2.
    const double s = std::fabs(U2 * k) * std::sqrt((G2 - G12) * (G2 - G02));
    const double W = s * T2;
    const double m = k * (G02 - G12);
    const double V = (-2.0 - m * T2) + 2.0 * s;
    const double A = std::sqrt(V) * std::fabs(T);
    const double B = std::sqrt((T2 * G12) * V + ((2.0 * (G0 - G1)) * G1 - (m * (G2 - G02)) * W) * W);
    // At z = 1 the numerator sums to 4 W G0 and the denominator to 4 W; at z = -1 they give 4 G1
    // and 4. The gains at 0 Hz and fs / 2 are therefore G0 and G1 whatever A and B are, so those
    // two terms just shape the band.
    return {(W * G0 + G1) + B, 2.0 * (W * G0 - G1), (W * G0 + G1) - B, (1.0 + W) + A, 2.0 * W - 2.0, (1.0 + W) - A};
}

// As the edge design, with the prototype's gain at fs / 4 matched as well;
// frequencies relative to fs / 2.
Biquad quarterRateDesign(const Gains& gains, double pc, double pb)
{
    const double G0 = gains.G0, G2 = gains.G * gains.G, G02 = G0 * G0, GB2 = gains.GB * gains.GB;
    double x = std::min(2.0 * pc, 0.99);
    double y = std::min(2.0 * pb, 0.98);
    // At x = 0.5 the prototype's gain at fs / 4 is the centre gain, so L equals G2 and kappa would
    // divide by zero. Scaling x and y alike keeps their ratio and with it the width in octaves:
    // 0.5 and 0.4 become 0.495 and 0.396.
    if (std::fabs(x - 0.5) < 0.01) { // the design degenerates at exactly fs / 4
        x = 0.99 * x;
        y = 0.99 * y;
    }
    const double x2 = x * x, y2 = y * y, x4 = x2 * x2, y4 = y2 * y2;
    const double D = (GB2 - G02) * (x4 + y4) + ((2.0 * x2) * y2) * (G02 - G2);
    const double P = (G2 - GB2) * y2;
    const double E = (((GB2 * 2.0) * x2) * y2) * (G02 - G2) + (G2 * (GB2 - G02)) * (x4 + y4);
    // Both are (x^4 + v^4) / v^2, at v = 1/2 and at v = 1, so L and H are one formula taken at two
    // frequencies.
    const double quarter = 4.0 * x4 + 0.25, nyquist = x4 + 1.0;
    const double L = (E + (P * quarter) * G02) / (D + P * quarter); // squared gain at fs / 4
    const double H = ((P * nyquist) * G02 + E) / (D + P * nyquist); // squared gain at fs / 2
    const double T = std::tan(x * kHalfPi);
    const double T2 = T * T;
    const double r = std::sqrt((G02 - G2) / (H - G2));
    const double G1 = std::sqrt(H);
    const double q = (((G02 - L) * T2) * (H - G2)) * T2 + (H - L) * (G02 - G2);
    const double u = (((G2 - G02) * 2.0) * (H - G2)) * T2;
    const double v = ((((L - G2) * r) * 2.0) * (H - G2)) * T2;
    const double kappa = 1.0 / ((L - G2) * (H - G2));
    const double B = std::sqrt(kappa * ((G1 * G0) * v + (G2 * q + L * u)));
    const double A = std::sqrt(kappa * (v + (q + u)));
    return {(T2 * G0 + G1 * r) + B, 2.0 * (T2 * G0 - G1 * r), (T2 * G0 + G1 * r) - B,
            (r + T2) + A,           2.0 * (T2 - r),           (r + T2) - A};
}

// Centre pc and bandwidth dp (fractions of fs); no frequency is clamped.
Biquad bandwidthDesign(const Gains& gains, double pc, double dp)
{
    const double G0 = gains.G0, G2 = gains.G * gains.G, G02 = G0 * G0, GB2 = gains.GB * gains.GB;
    const double w0 = kTwoPi * pc, dw = kTwoPi * dp;
    const double F = std::fabs(G2 - GB2), F00 = std::fabs(GB2 - G02);
    const double d = w0 * w0 - kPiSquared;
    const double d2 = d * d, dw2 = dw * dw;
    // With the centre at fs / 2, d vanishes and G12 tends to G2; for a narrow band away from fs /
    // 2 it tends to G02.
    const double G12 = ((G02 * F) * d2 + ((G2 * kPiSquared) * F00) * dw2) / (F * d2 + (kPiSquared * F00) * dw2);
    const double G1 = std::sqrt(G12);
    const double G01 = std::fabs(G2 - G0 * G1), G11 = std::fabs(G2 - G12), G00 = std::fabs(G2 - G02);
    const double F01 = std::fabs(GB2 - G0 * G1), F11 = std::fabs(GB2 - G12);
    const double tc = std::tan(kPi * pc);
    const double W = std::sqrt(G11 / G00) * (tc * tc);
    const double DW = (1.0 + std::sqrt(F00 / F11) * W) * std::tan(kPi * dp);
    const double C = F11 * (DW * DW) - (2.0 * W) * (F01 - std::sqrt(F00 * F11));
    const double Dd = (2.0 * W) * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt((C + Dd) / F);
    const double B = std::sqrt((G2 * C + GB2 * Dd) / F);
    return {B + (G1 + G0 * W), -2.0 * (G1 - G0 * W), (G1 + G0 * W) - B, A + (1.0 + W), 2.0 * W - 2.0, (1.0 + W) - A};
}

Biquad design(Type type, double p, double g, double bw)
{
    // the designs divide by G^2 - G0^2: a peak of 0 dB is designed as 0.999
    const double peakGain = std::fabs(g - 1.0) < 0.001 ? 0.999 : g;
    // The edge gain is half the peak gain in dB: a peak of 4 has its edges at 2.
    const Gains peak = {1.0, peakGain, std::sqrt(peakGain)};
    const Gains bandPass = {0.0, 1.0, std::sqrt(0.5)};
    // For one octave these are 1.414 and 0.707, so a centre of 1000 Hz has edges at 1414 and 707
    // Hz.
    const double up = std::pow(2.0, bw / 2.0), down = std::pow(2.0, -bw / 2.0);
    switch (type) {
    case Type::kPeakEdge:
        return edgeDesign(peak, p, p * down);
    case Type::kPeakQuarterRate:
        return quarterRateDesign(peak, p, p * down);
    case Type::kPeakBandwidth:
        return bandwidthDesign(peak, p, p * (up - down));
    case Type::kBandPassEdge: {
        Biquad k = edgeDesign(bandPass, p, p * down);
        // Scaling the numerator alone multiplies the whole response by g and leaves the poles
        // where they are.
        k.b0 *= g;
        k.b1 *= g;
        k.b2 *= g;
        return k;
    }
    case Type::kBandPassQuarterRate:
        return quarterRateDesign(bandPass, p, p * down);
    case Type::kBandPassBandwidth:
        break;
    }
    // The upper edge stops at fs / 2, which narrows the band: p = 0.4 and one octave give 0.5 -
    // 0.283 = 0.217 instead of 0.566 - 0.283 = 0.283.
    const double centre = std::min(p, 0.5);
    return bandwidthDesign(bandPass, centre, std::min(up * centre, 0.5) - down * centre);
}

} // namespace

CAudioFilterMagnusGen::~CAudioFilterMagnusGen() = default;

CError* CAudioFilterMagnusGen::init()
{
    if (CError* err = CAudioFilterGen::init())
        return CError::add(err, ZEL_HERE, getFullName());
    int32_t type = 0;
    if (CError* err = readType(
            kTypeCount, "@zelstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.", type))
        return CError::add(err, ZEL_HERE);
    type_ = Type(type);
    return nullptr;
}

void CAudioFilterMagnusGen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs,
                                     CDCDAWContext* context, double sampleRate)
{
    static const char* const kNames[] = {"freq", "gain", "bw"};
    double in[3];
    if (!findInputs(inputs, kNames, in))
        return;
    const double f = in[0];
    if (2.0 * f > sampleRate)
        return;
    const Biquad k = design(type_, f / sampleRate, in[1], in[2]);
    appendBiquad(stages, context, CDCDAWFilterKey::kBiquadGeneral, biquadOpSet(CDCDAWBiquadForm::kGeneral), k);
}

} // namespace zel
