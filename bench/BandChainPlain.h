#pragma once
// The plain scalar loops of bench_BandChain: each routine of the band chain
// written once more straight from its formulas, with the same operations in
// the same order, so that the routine must give the same bits. Each loop is
// called once per block like a routine, not inlined into a timing loop.

#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Modules/CVereVuroTube.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#define ZEL_PLAIN_LOOP __attribute__((noinline))

namespace zel::bench {

// ---------------------------------------------------------------- VereVuro

struct PlainKnee {
    double s, h, t, q, e;
    double c(double u) const
    {
        if (!(u > h))
            return u;
        if (u >= e)
            return s * u;
        return t + u + std::sqrt(q - (u - h) * (u - h));
    }
};

// The side filter (type 1) of `tube`'s settings with its own state.
ZEL_PLAIN_LOOP inline void plainSideFilter(const CVereVuroTube& tube, double& state, const double* x, const double* v,
                                           double* out, int32_t n)
{
    const CVereVuroKnee& ka = tube.kneeA();
    const CVereVuroKnee& kb = tube.kneeB();
    const PlainKnee a{ka.s, ka.h, ka.t, ka.q, ka.e};
    const PlainKnee b{kb.s, kb.h, kb.t, kb.q, kb.e};
    const CVereVuroSettings& p = tube.settings;
    const double k = std::fabs(tube.k());
    const double o = tube.offset();
    for (int32_t i = 0; i < n; ++i) {
        const double u = p.gainI * x[i] + p.biasI;
        const double ca = a.c(u);
        const double cb = b.c(u);
        state = (v[i] - state) * k + state;
        const double w = (state - v[i]) * p.gainV + p.biasV;
        out[i] = (ca - o + w * (cb - ca)) * p.makeupGain;
    }
}

// ---------------------------------------------------------------- SatFN

inline double plainBend(const CSatFNSettings& p, double u, double r)
{
    if (!(u > 0.0))
        return u;
    const double a = p.curvature / (1.0 + p.curveGain * r);
    const double g = a * (-1.0 / (p.shift * p.shift));
    const double t = u - p.shift;
    const double y = (g + 1.0) * u + (t * t * g + a);
    if (t > 0.0)
        return y;
    return (t * (1.0 / p.shift)) * (t * (1.0 / p.shift)) * (u - y) + y;
}

// The input half with a window of its own, of `shaper`'s length.
struct PlainInput {
    explicit PlainInput(const CSatFNShaper& s) : shaper(s), window(size_t(s.window()), 0.0) {}
    ZEL_PLAIN_LOOP void run(const double* x, double* out, double* rms, int32_t n)
    {
        const CSatFNSettings& p = shaper.settings;
        const double bc = p.drive * p.constBias;
        const double invN = 1.0 / double(window.size());
        for (int32_t i = 0; i < n; ++i) {
            const double held = sum > 0.0 ? sum : 0.0;
            double r;
            if (filled) {
                r = std::sqrt(held * invN + 0.00001);
                sum = sum - window[pos];
            } else {
                r = std::sqrt(held / double(pos + 1) + 0.00001);
            }
            rms[i] = r;
            const double u =
                plainBend(p, (r * p.biasGain + x[i] * p.drive) + bc + (p.biasGain2 * r) * (p.biasGain2 * r), r);
            window[pos] = u * u;
            sum += u * u;
            if (++pos == window.size()) {
                pos = 0;
                filled = true;
            }
            out[i] = (shaper.offsetIn() + u) * shaper.kOut();
        }
    }
    const CSatFNShaper& shaper;
    std::vector<double> window;
    double sum = 0.0;
    size_t pos = 0;
    bool filled = false;
};

ZEL_PLAIN_LOOP inline void plainOutput(const CSatFNShaper& s, const double* x, const double* rms, double* out,
                                       int32_t n)
{
    const CSatFNSettings& p = s.settings;
    const double bc = p.drive * p.constBias;
    for (int32_t i = 0; i < n; ++i) {
        const double u = plainBend(p, s.kIn() * x[i] + (p.biasGain * rms[i] + bc) + s.offsetIn(), rms[i]);
        out[i] = (u + s.offsetOut()) * s.kOut();
    }
}

// ---------------------------------------------------------------- IIR chain

// b0, b1, b2, a1, a2 of one biquad section.
using BiquadSection = std::array<double, 5>;

// Direct form II sections in series, each over the whole block, by the
// formulas of the biquad operation's steady state.
template <int32_t Stages>
struct PlainChain {
    struct Section {
        double b0, b1, b2, m1, m2;
        double w1 = 0.0, w2 = 0.0;
    };
    Section sections[Stages];
    std::vector<double> scratch;

    PlainChain(const BiquadSection (&coefficients)[Stages], int32_t frames) : scratch(size_t(frames))
    {
        for (int32_t k = 0; k < Stages; ++k) {
            const BiquadSection& c = coefficients[k];
            sections[k] = {c[0], c[1], c[2], -c[3], -c[4]};
        }
    }
    static void section(Section& s, const double* in, double* out, int32_t n)
    {
        const double b0 = s.b0, b1 = s.b1, b2 = s.b2, m1 = s.m1, m2 = s.m2;
        double w1 = s.w1, w2 = s.w2;
        for (int32_t i = 0; i < n; ++i) {
            const double w = (w1 * m1 + w2 * m2) + in[i];
            out[i] = w1 * b1 + (w2 * b2 + w * b0);
            w2 = w1;
            w1 = w;
        }
        s.w1 = w1;
        s.w2 = w2;
    }
    // `n` at most the frames given at construction.
    ZEL_PLAIN_LOOP void run(const double* in, double* out, int32_t n)
    {
        const double* from = in;
        for (int32_t k = 0; k < Stages; ++k) {
            double* to = (Stages - k) % 2 == 1 ? out : scratch.data(); // the last section writes `out`
            section(sections[k], from, to, n);
            from = to;
        }
    }
};

} // namespace zel::bench
