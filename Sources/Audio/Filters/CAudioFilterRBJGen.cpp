/*
 * Derives a biquad in two steps: generate reduces frequency, gain and bandwidth to a shared
 * parameter set, then a formula chosen by type turns that into unnormalised coefficients. With
 * them goes a form that names the numerator's shape, from which both the op set and its key are
 * taken. The options decide how the bandwidth or gain input becomes alpha. Division by a0 and the
 * check for non-finite values are left to appendBiquad.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWContext.h"

#include <cmath>

namespace zel {

namespace {

using Type = CAudioFilterRBJGen::Type;
using Form = CDCDAWBiquadForm;

// What a type's coefficient function receives (products and sums below are
// evaluated in the order written).
struct Params {
    double A; // sqrt(gain)
    // The chosen input as given: a Q in the two Q modes, otherwise a width in octaves.
    // kAllPassRadius takes the same value as its pole radius.
    double q;
    double c, s; // cos w0, sin w0
    double alpha;
    double beta; // 2 sqrt(A) alpha
    bool inverted;
};

struct Design {
    CAudioFilterBiquad k;
    Form form; // the numerator the processing operation may assume
};

Design lowHighPass(const Params& p, bool high)
{
    const double c = p.c, alpha = p.alpha;
    Design d{};
    if (high) {
        d.k = {-0.5 * (-1.0 - c), -1.0 - c, 0.0, alpha + 1.0, c * -2.0, 1.0 - alpha};
        d.form = Form::kHighPass;
    } else {
        d.k = {0.5 * (1.0 - c), 1.0 - c, 0.0, alpha + 1.0, c * -2.0, 1.0 - alpha};
        d.form = Form::kLowPass;
    }
    // The numerators stand in the ratio 1 : 2 : 1 (low-pass, double zero at fs / 2) or 1 : -2 : 1
    // (high-pass, double zero at 0 Hz). Negating all three flips the polarity and keeps that
    // ratio.
    d.k.b2 = d.k.b0;
    if (p.inverted) {
        d.k.b0 = -d.k.b0;
        d.k.b1 = -d.k.b1;
        d.k.b2 = -d.k.b2;
    }
    return d;
}

Design shelf(const Params& p, bool high)
{
    // The low shelf has gain A^2 at 0 Hz and 1 at fs / 2, the high shelf the reverse. A gain input
    // of 4 gives A = 2 and so a shelf of 4.
    const double A = p.A, c = p.c, beta = p.beta;
    if (high)
        return {{(((A + 1.0) + (A - 1.0) * c) + beta) * A, ((A - 1.0) + (A + 1.0) * c) * (-2.0 * A),
                 (((A + 1.0) + (A - 1.0) * c) - beta) * A, ((A + 1.0) - (A - 1.0) * c) + beta,
                 2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - ((A - 1.0) * c + beta)},
                Form::kGeneral};
    return {{(((A + 1.0) - (A - 1.0) * c) + beta) * A, (2.0 * A) * ((A - 1.0) - (A + 1.0) * c),
             A * ((A + 1.0) - ((A - 1.0) * c + beta)), ((A + 1.0) + (A - 1.0) * c) + beta,
             ((A + 1.0) * c + (A - 1.0)) * -2.0, ((A + 1.0) + (A - 1.0) * c) - beta},
            Form::kGeneral};
}

Design allPassFromRadius(const Params& p)
{
    // Poles at radius r and zeros at 1 / r share the angle w0. The products reduce to b = {r^2, -2
    // r c, 1} and a = {1, -2 r c, r^2}; these mirrored lists make the magnitude 1 at all
    // frequencies.
    const double r = p.q, c = p.c, s = p.s;
    const double sr = s / r, cr = c / r, rs = r * s, rc = r * c;
    return {{r * r, (-2.0 * (r * r)) * (c / r), (r * r) * (sr * sr + cr * cr), 1.0, -2.0 * (r * c), rs * rs + rc * rc},
            Form::kGeneral};
}

Design design(Type type, const Params& p)
{
    const double c = p.c, s = p.s, alpha = p.alpha, A = p.A;
    switch (type) {
    case Type::kLowPass:
        return lowHighPass(p, false);
    case Type::kHighPass:
        return lowHighPass(p, true);
    case Type::kBandPassPeak0dB:
        return {{alpha, 0.0, -alpha, alpha + 1.0, c * -2.0, 1.0 - alpha}, Form::kBandPass};
    case Type::kBandPassSkirt:
        // The gain at w0 is s / (2 alpha), which is Q itself in the Q modes: a Q of 4 peaks at 4.
        return {{s * 0.5, 0.0, -(s * 0.5), alpha + 1.0, c * -2.0, 1.0 - alpha}, Form::kBandPass};
    case Type::kNotch:
        return {{1.0, c * -2.0, 1.0, alpha + 1.0, c * -2.0, 1.0 - alpha}, Form::kNotch};
    case Type::kAllPass:
        return {{1.0 - alpha, c * -2.0, 1.0 + alpha, 1.0 + alpha, c * -2.0, 1.0 - alpha}, Form::kGeneral};
    case Type::kPeaking:
        // At w0 the gain is (A alpha) / (alpha / A) = A^2, the gain input.
        return {{A * alpha + 1.0, c * -2.0, 1.0 - A * alpha, alpha / A + 1.0, c * -2.0, 1.0 - alpha / A},
                Form::kGeneral};
    case Type::kLowShelf:
        return shelf(p, false);
    case Type::kHighShelf:
        return shelf(p, true);
    case Type::kAllPassRadius:
        return allPassFromRadius(p);
    case Type::kResonator:
        break;
    }
    return {{-c, 2.0, -c, 1.0 + alpha, c * -2.0, 1.0 - alpha}, Form::kGeneral};
}

uint32_t keyOf(Form form)
{
    // An op set already registered under a key is reused, so forms with different operations must
    // not share a key.
    switch (form) {
    case Form::kLowPass:
        return CDCDAWFilterKey::kBiquadLowPass;
    case Form::kHighPass:
        return CDCDAWFilterKey::kBiquadHighPass;
    case Form::kBandPass:
        return CDCDAWFilterKey::kBiquadBandPass;
    case Form::kNotch:
        return CDCDAWFilterKey::kBiquadNotch;
    case Form::kGeneral:
        break;
    }
    return CDCDAWFilterKey::kBiquadGeneral;
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;

} // namespace

CAudioFilterRBJGen::~CAudioFilterRBJGen() = default;

CError* CAudioFilterRBJGen::init()
{
    if (CError* err = CAudioFilterGen::init())
        return CError::add(err, ZEL_HERE, getFullName());
    int32_t type = 0;
    if (CError* err = readType(kTypeCount,
                               "@zelstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.", type))
        return CError::add(err, ZEL_HERE);
    type_ = Type(type);
    options_.isQ = getAttrBool("is-q");
    options_.isType2 = getAttrBool("is-type2");
    options_.isInverted = getAttrBool("is-inverted");
    options_.isGainQ = getAttrBool("is-gain-q");
    return nullptr;
}

void CAudioFilterRBJGen::generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs,
                                  CDCDAWContext* context, double sampleRate)
{
    static const char* const kNames[] = {"freq", "gain", "bw"};
    double in[3];
    if (!findInputs(inputs, kNames, in))
        return;
    const double f = in[0], g = in[1], bw = in[2];
    if (2.0 * f > sampleRate)
        return;
    const double w0 = f * kTwoPi / sampleRate;
    Params p{};
    p.s = std::sin(w0);
    p.c = std::cos(w0);
    p.A = std::sqrt(g);
    p.inverted = options_.isInverted;
    // The gain option wins over is-q. The gain input still feeds A as well, and bw must be
    // supplied even though it then goes unused.
    if (options_.isGainQ || options_.isQ) {
        p.q = options_.isGainQ ? g : bw;
        p.alpha = p.s / (p.q + p.q);
        p.beta = std::sqrt(p.A) * p.s / p.q;
    } else {
        p.q = bw;
        double x = bw * kHalfLn2;
        // The factor w0 / sin w0 makes up for the frequency warping of the bilinear transform. For
        // one octave at fs / 4 it is 1.571 and alpha becomes 0.572 instead of 0.354; at 0 Hz it is
        // 0 / 0, so alpha is not a number.
        if (!options_.isType2)
            x = x * w0 / p.s;
        p.alpha = std::sinh(x) * p.s;
        p.beta = (p.alpha + p.alpha) * std::sqrt(p.A);
    }
    const Design d = design(type_, p);
    appendBiquad(stages, context, keyOf(d.form), biquadOpSet(d.form), d.k);
}

} // namespace zel
