#pragma once
// The plain scalar loops of bench_BandChain: the loops of the process chain's
// plain reference (ProcessChainPlain.h), each written straight from the
// routine's formulas with the same operations in the same order, so that the
// routine must give the same bits, in the form the band chain's rows call.

#include "ProcessChainPlain.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zel::bench {

// ---------------------------------------------------------------- VereVuro

// The side filter (type 1) of `tube`'s settings with its own state.
inline void plainSideFilter(const CVereVuroTube& tube, double& state, const double* x, const double* v, double* out,
                            int32_t n)
{
    plainTubeSideFilter(plainTubeSettings(tube), state, x, v, out, n);
}

// ---------------------------------------------------------------- SatFN

// The input half with a window of its own, of `shaper`'s length; run(x, out,
// rms, n) leaves the RMS track in `rms`.
struct PlainInput : PlainSatIn {
    explicit PlainInput(const CSatFNShaper& s) : PlainSatIn(plainSatSettings(s)) {}
};

inline void plainOutput(const CSatFNShaper& s, const double* x, const double* rms, double* out, int32_t n)
{
    plainSatOutput(plainSatSettings(s), x, rms, out, n);
}

// ---------------------------------------------------------------- IIR chain

// b0, b1, b2, a1, a2 of one biquad section.
using BiquadSection = std::array<double, 5>;

// Direct form II sections in series, each over the whole block.
template <int32_t Stages>
struct PlainChain {
    std::vector<PlainBiquad> sections;
    std::vector<double> scratch;

    PlainChain(const BiquadSection (&coefficients)[Stages], int32_t frames) : scratch(size_t(frames))
    {
        sections.reserve(Stages);
        for (const BiquadSection& c : coefficients)
            sections.emplace_back(c[0], c[1], c[2], -c[3], -c[4]);
    }
    // `n` at most the frames given at construction.
    ZEL_PLAIN_LOOP void run(const double* in, double* out, int32_t n)
    {
        const double* from = in;
        for (int32_t k = 0; k < Stages; ++k) {
            double* to = (Stages - k) % 2 == 1 ? out : scratch.data(); // the last section writes `out`
            sections[size_t(k)].run(from, to, n);
            from = to;
        }
    }
};

} // namespace zel::bench
