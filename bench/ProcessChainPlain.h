#pragma once
// The plain reference of bench_ProcessChain: the process chain of one
// instance written out as straightforward scalar loops, per channel, stage
// after stage over the block, from the formulas of each stage (no intrinsics,
// the operations in the order the stages define). The settings each stage
// runs with (coefficients, gains, the shapers' derived constants) are taken
// from the modules of the running graph, so that both sides design nothing
// differently; every sample computation is the reference's own. The loops
// are also the plain references of bench_BandChain (BandChainPlain.h).

#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Modules/CVereVuroTube.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A plain loop is called once per block like a routine, not inlined into a
// timing loop.
#define ZEL_PLAIN_LOOP __attribute__((noinline))

namespace zel::bench {

constexpr int32_t kMaxHalfBandSections = 8;

// One stage of one channel; `run` takes n samples of `in` and writes the
// stage's output (2n, n or n / 2 samples) to `out`.
class PlainStage {
public:
    virtual ~PlainStage() = default;
    // Output samples for n input samples.
    virtual int32_t outputLength(int32_t n) const { return n; }
    virtual void run(const double* in, double* out, int32_t n) = 0;
    std::string name;
};

class PlainInterpolator : public PlainStage {
public:
    int32_t outputLength(int32_t n) const override { return 2 * n; }
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            out[2 * i] = 2.0 * in[i];
            out[2 * i + 1] = 0.0;
        }
    }
};

class PlainDecimator : public PlainStage {
public:
    int32_t outputLength(int32_t n) const override { return n / 2; }
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t j = 0; j < n / 2; ++j)
            out[j] = in[2 * j];
    }
};

class PlainGain : public PlainStage {
public:
    explicit PlainGain(double factor) : factor_(factor) {}
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = in[i] * factor_;
    }

private:
    double factor_;
};

class PlainCopy : public PlainStage {
public:
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = in[i];
    }
};

// Direct form II: w = (w1 m1 + w2 m2) + x, y = w1 b1 + (w2 b2 + w b0).
class PlainBiquad final : public PlainStage {
public:
    PlainBiquad(double b0, double b1, double b2, double m1, double m2) : b0_(b0), b1_(b1), b2_(b2), m1_(m1), m2_(m2) {}
    void run(const double* in, double* out, int32_t n) override
    {
        const double b0 = b0_, b1 = b1_, b2 = b2_, m1 = m1_, m2 = m2_;
        double w1 = w1_, w2 = w2_;
        for (int32_t i = 0; i < n; ++i) {
            const double w = (w1 * m1 + w2 * m2) + in[i];
            out[i] = w1 * b1 + (w2 * b2 + w * b0);
            w2 = w1;
            w1 = w;
        }
        w1_ = w1;
        w2_ = w2;
    }

private:
    double b0_, b1_, b2_, m1_, m2_;
    double w1_ = 0.0, w2_ = 0.0;
};

// The polyphase half-band low-pass: two chains of K allpass sections of
// z^-2, s_j[n] = (s_{j-1}[n] - s_j[n-2]) c_j + s_{j-1}[n-2], the second
// chain's output one sample late, the two averaged.
class PlainHalfBand : public PlainStage {
public:
    PlainHalfBand(int32_t k, const double* a, const double* b) : k_(k)
    {
        for (int32_t j = 0; j < k; ++j) {
            a_[j] = a[j];
            b_[j] = b[j];
        }
    }
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            const double ya = chain(a_, historyA_, in[i]);
            const double yb = chain(b_, historyB_, in[i]);
            out[i] = (ya + delayedB_) * 0.5;
            delayedB_ = yb;
        }
    }

private:
    // history[j] = {s_j[n-1], s_j[n-2]}
    double chain(const double* c, double (*history)[2], double x) const
    {
        double u = x;
        double inTwoBack = history[0][1];
        history[0][1] = history[0][0];
        history[0][0] = x;
        for (int32_t j = 1; j <= k_; ++j) {
            const double v = (u - history[j][1]) * c[j - 1] + inTwoBack;
            inTwoBack = history[j][1];
            history[j][1] = history[j][0];
            history[j][0] = v;
            u = v;
        }
        return u;
    }

    int32_t k_;
    double a_[kMaxHalfBandSections] = {};
    double b_[kMaxHalfBandSections] = {};
    double historyA_[kMaxHalfBandSections + 1][2] = {};
    double historyB_[kMaxHalfBandSections + 1][2] = {};
    double delayedB_ = 0.0;
};

// The one-pole high-pass: z = z + (x - z) g, y = x - z.
class PlainHighPass1 : public PlainStage {
public:
    explicit PlainHighPass1(double g) : g_(g) {}
    void run(const double* in, double* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i) {
            z_ = z_ + (in[i] - z_) * g_;
            out[i] = in[i] - z_;
        }
    }

private:
    double g_;
    double z_ = 0.0;
};

// The tube's knee: u up to h, s u from e on, an arc in between.
struct PlainKnee {
    double s, h, t, q, e;
    double curve(double u) const
    {
        if (!(u > h))
            return u;
        if (u >= e)
            return s * u;
        return t + u + std::sqrt(q - (u - h) * (u - h));
    }
};

// The harmonics stage: knees A and B of u = GI x + BI blended by a weight
// from the side signal v, the band's input. Side filter: w = (lp(v) - v) GV
// + BV with a one-pole low-pass, out = (cA - O + w (cB - cA)) MG; feedback:
// w = ((y' - v) k - y') GV + BV, out = y' auto gain.
struct PlainTubeSettings {
    PlainKnee a, b;
    double gainI, biasI, gainV, biasV, offset, makeup, k, autoGain;
    bool sideFilter;
};

inline PlainTubeSettings plainTubeSettings(const CVereVuroTube& t)
{
    const CVereVuroKnee& a = t.kneeA();
    const CVereVuroKnee& b = t.kneeB();
    const CVereVuroSettings& p = t.settings;
    return {{a.s, a.h, a.t, a.q, a.e}, {b.s, b.h, b.t, b.q, b.e}, p.gainI, p.biasI, p.gainV, p.biasV,
            t.offset(), p.makeupGain, t.k(), t.autoGain(), t.runsSideFilter()};
}

// The side filter on x with side signal v; `state` is the low-pass's.
ZEL_PLAIN_LOOP inline void plainTubeSideFilter(const PlainTubeSettings& s, double& state, const double* x,
                                               const double* v, double* out, int32_t n)
{
    const double k = std::fabs(s.k);
    for (int32_t i = 0; i < n; ++i) {
        const double u = s.gainI * x[i] + s.biasI;
        const double ca = s.a.curve(u);
        const double cb = s.b.curve(u);
        state = (v[i] - state) * k + state;
        const double w = (state - v[i]) * s.gainV + s.biasV;
        out[i] = (ca - s.offset + w * (cb - ca)) * s.makeup;
    }
}

// A stage that also reads the input of the stage before it.
class PlainSideStage : public PlainStage {
public:
    void setSide(const double* side) { side_ = side; }

protected:
    const double* side() const { return side_; }

private:
    const double* side_ = nullptr;
};

class PlainTube : public PlainSideStage {
public:
    explicit PlainTube(const PlainTubeSettings& s) : s_(s) {}
    void run(const double* in, double* out, int32_t n) override
    {
        if (s_.sideFilter) {
            plainTubeSideFilter(s_, state_, in, side(), out, n);
            return;
        }
        const double* sideIn = side();
        for (int32_t i = 0; i < n; ++i) {
            const double v = sideIn[i];
            const double u = s_.gainI * in[i] + s_.biasI;
            const double ca = s_.a.curve(u);
            const double cb = s_.b.curve(u);
            const double w = ((state_ - v) * s_.k - state_) * s_.gainV + s_.biasV;
            state_ = ca - s_.offset + w * (cb - ca);
            out[i] = state_ * s_.autoGain;
        }
    }

private:
    PlainTubeSettings s_;
    double state_ = 0.0;
};

// The saturator's bend and the constants both halves share.
struct PlainSatSettings {
    double drive, biasGain, biasGain2, curvature, curveGain, shift, constBias;
    double kOut, kIn, offsetIn, offsetOut;
    int32_t window;

    // The curve's argument within +-100.
    static double held(double u) { return u > 100.0 ? 100.0 : (u < -100.0 ? -100.0 : u); }
    double bend(double u, double r) const
    {
        if (!(u > 0.0))
            return u;
        const double a = curvature / (1.0 + curveGain * r);
        const double g = a * (-1.0 / (shift * shift));
        const double t = u - shift;
        const double y = (g + 1.0) * u + (t * t * g + a);
        if (t > 0.0)
            return y;
        const double tw = t * (1.0 / shift);
        return tw * tw * (u - y) + y;
    }
};

inline PlainSatSettings plainSatSettings(const CSatFNShaper& s)
{
    const CSatFNSettings& p = s.settings;
    return {p.drive,     p.biasGain, p.biasGain2, p.curvature,  p.curveGain,    p.shift,
            p.constBias, s.kOut(),   s.kIn(),     s.offsetIn(), s.offsetOut(), s.window()};
}

// The input half: bends D x plus an RMS-dependent bias, with the RMS of its
// own bent samples over the window (a running sum of squares), which it
// leaves in `rms` for the output half.
class PlainSatIn : public PlainStage {
public:
    explicit PlainSatIn(const PlainSatSettings& s) : s_(s), squares_(size_t(s.window), 0.0) {}
    void run(const double* in, double* out, int32_t n) override
    {
        rms.resize(size_t(n));
        run(in, out, rms.data(), n);
    }
    // The same with the RMS track written to `rmsOut`.
    ZEL_PLAIN_LOOP void run(const double* in, double* out, double* rmsOut, int32_t n)
    {
        const double bc = s_.drive * s_.constBias;
        const double invN = 1.0 / double(squares_.size());
        for (int32_t i = 0; i < n; ++i) {
            const double held = sum_ > 0.0 ? sum_ : 0.0;
            double r;
            if (filled_) {
                r = std::sqrt(held * invN + 0.00001);
                sum_ = sum_ - squares_[position_];
            } else {
                r = std::sqrt(held / double(position_ + 1) + 0.00001);
            }
            rmsOut[i] = r;
            const double b2 = s_.biasGain2 * r;
            double u = (r * s_.biasGain + in[i] * s_.drive) + bc + b2 * b2;
            u = s_.bend(PlainSatSettings::held(u), r);
            squares_[position_] = u * u;
            sum_ = sum_ + u * u;
            if (++position_ == squares_.size()) {
                position_ = 0;
                filled_ = true;
            }
            out[i] = (s_.offsetIn + u) * s_.kOut;
        }
    }
    // The state of the graph's input half after it ran on silence from its
    // creation: the same run here, block by block, until the running sum and
    // the fill state are the graph's (false when no run of at most
    // `maxBlocks` blocks gets there).
    bool catchUpOnSilence(double graphSum, bool graphFilled, int32_t blockLength, int32_t maxBlocks)
    {
        std::vector<double> zeros(size_t(blockLength), 0.0), ignored(zeros.size());
        for (int32_t b = 0; b <= maxBlocks; ++b) {
            if (std::memcmp(&sum_, &graphSum, sizeof sum_) == 0 && filled_ == graphFilled)
                return true;
            run(zeros.data(), ignored.data(), blockLength);
        }
        return false;
    }
    std::vector<double> rms;

private:
    PlainSatSettings s_;
    std::vector<double> squares_;
    double sum_ = 0.0;
    size_t position_ = 0;
    bool filled_ = false;
};

// The output half's loop over the RMS track `rms` of its input half.
ZEL_PLAIN_LOOP inline void plainSatOutput(const PlainSatSettings& s, const double* in, const double* rms, double* out,
                                          int32_t n)
{
    const double bc = s.drive * s.constBias;
    for (int32_t i = 0; i < n; ++i) {
        const double u = s.bend(PlainSatSettings::held(s.kIn * in[i] + (s.biasGain * rms[i] + bc) + s.offsetIn), rms[i]);
        out[i] = (u + s.offsetOut) * s.kOut;
    }
}

// The output half: undoes the input half's factor and bends again with its
// RMS track.
class PlainSatOut : public PlainStage {
public:
    PlainSatOut(const PlainSatSettings& s, const PlainSatIn* track) : s_(s), track_(track) {}
    void run(const double* in, double* out, int32_t n) override
    {
        plainSatOutput(s_, in, track_->rms.data(), out, n);
    }

private:
    PlainSatSettings s_;
    const PlainSatIn* track_;
};

} // namespace zel::bench
