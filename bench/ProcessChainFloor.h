#pragma once
// The floor of bench_ProcessChain: the serial recursions of the chain alone,
// each run over a block the way the chain runs its stages, with the two
// channels of the group in one loop so that their independent recursions
// overlap. Per channel at the oversampled rate: the saturator input half's
// RMS path (square root, the division in the bend, the window sum), three
// biquads (the bands) and four one-pole filters (the three harmonics stages'
// side low-passes and the output high-pass). The product's default
// saturator settings; the coefficients only need to keep the values finite.

#include "BestSpan.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zel::bench {

struct FloorFigures {
    double satfn = 0.0;    // cycles per stereo frame
    double biquads = 0.0;
    double onePoles = 0.0;
    double total() const { return satfn + biquads + onePoles; }
};

namespace floor_detail {

constexpr int32_t kBaseFrames = 256;

struct SatLane {
    std::vector<double> window;
    double sum = 0.0;
    size_t position = 0;
};

// The input half's recursion for both channels, sample by sample; the
// recursion's values stay in locals (the output and the windows could
// otherwise alias them and put a store and a load on the critical path).
inline void satPair(SatLane (&lanes)[2], const double* x, double* out, int32_t n)
{
    const double drive = 1.9952623149688795, b1 = 0.5416, b2 = 0.01222, kc = 112201.84375, g = 2.3713737056616555,
                 shift = 1184.2407227, bc = drive * -0.00001;
    const size_t length = lanes[0].window.size();
    const double invN = 1.0 / double(length);
    double* window0 = lanes[0].window.data();
    double* window1 = lanes[1].window.data();
    double sum[2] = {lanes[0].sum, lanes[1].sum};
    size_t position = lanes[0].position;
    const auto step = [&](double& s, double* window, double xi) {
        const double held = s > 0.0 ? s : 0.0;
        const double r = std::sqrt(held * invN + 0.00001);
        s = s - window[position];
        const double q = b2 * r;
        double u = (r * b1 + xi * drive) + bc + q * q;
        if (u > 0.0) {
            const double a = kc / (1.0 + g * r);
            const double gr = a * (-1.0 / (shift * shift));
            const double t = u - shift;
            const double y = (gr + 1.0) * u + (t * t * gr + a);
            const double tw = t * (1.0 / shift);
            u = t > 0.0 ? y : tw * tw * (u - y) + y;
        }
        window[position] = u * u;
        s = s + u * u;
        return u;
    };
    for (int32_t i = 0; i < n; ++i) {
        double s0 = sum[0], s1 = sum[1];
        out[2 * i] = step(s0, window0, x[i]);
        out[2 * i + 1] = step(s1, window1, x[i]);
        sum[0] = s0;
        sum[1] = s1;
        if (++position == length)
            position = 0;
    }
    lanes[0].sum = sum[0];
    lanes[1].sum = sum[1];
    lanes[0].position = lanes[1].position = position;
}

inline void biquadPair(double (&w)[2][2], const double* x, double* out, int32_t n)
{
    const double b0 = 1.01, b1 = -1.9, b2 = 0.9, m1 = 1.9, m2 = -0.905;
    double a1 = w[0][0], a2 = w[0][1], c1 = w[1][0], c2 = w[1][1];
    for (int32_t i = 0; i < n; ++i) {
        const double va = (a1 * m1 + a2 * m2) + x[i];
        const double vc = (c1 * m1 + c2 * m2) + x[i];
        out[2 * i] = a1 * b1 + (a2 * b2 + va * b0);
        out[2 * i + 1] = c1 * b1 + (c2 * b2 + vc * b0);
        a2 = a1;
        a1 = va;
        c2 = c1;
        c1 = vc;
    }
    w[0][0] = a1;
    w[0][1] = a2;
    w[1][0] = c1;
    w[1][1] = c2;
}

inline void onePolePair(double (&z)[2], const double* x, double* out, int32_t n)
{
    const double g = 0.0065;
    double z0 = z[0], z1 = z[1];
    for (int32_t i = 0; i < n; ++i) {
        z0 = z0 + (x[i] - z0) * g;
        z1 = z1 + (x[i] - z1) * g;
        out[2 * i] = x[i] - z0;
        out[2 * i + 1] = x[i] - z1;
    }
    z[0] = z0;
    z[1] = z1;
}

} // namespace floor_detail

// The floor at `oversampling` (1, 2, 4 or 8), in cycles per stereo frame of
// the base rate at the core clock `hz`.
inline FloorFigures measureFloor(int32_t oversampling, double hz)
{
    using namespace floor_detail;
    const int32_t n = kBaseFrames * oversampling;
    std::vector<double> x(static_cast<size_t>(n)), out(static_cast<size_t>(2 * n));
    for (int32_t i = 0; i < n; ++i)
        x[size_t(i)] = 0.3 * std::sin(0.01 * i);
    SatLane lanes[2];
    for (SatLane& l : lanes)
        l.window.assign(size_t(std::floor(0.0346 * 48000.0 * oversampling + 0.5)), 0.0);
    double w[2][2] = {};
    double z[2] = {};
    const double toCycles = 1e-9 * hz;
    FloorFigures f;
    f.satfn = bestNsPerItem([&] { satPair(lanes, x.data(), out.data(), n); }, kBaseFrames) * toCycles;
    f.biquads = 3 * bestNsPerItem([&] { biquadPair(w, x.data(), out.data(), n); }, kBaseFrames) * toCycles;
    f.onePoles = 4 * bestNsPerItem([&] { onePolePair(z, x.data(), out.data(), n); }, kBaseFrames) * toCycles;
    return f;
}

} // namespace zel::bench
