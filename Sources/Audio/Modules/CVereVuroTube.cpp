/*
 * Turns a main and a side signal into the blended output of two knee curves, for one channel or
 * for two at once in vector lanes. After a settings change setup must run again: the block
 * routines read gains and biases live, but take knees, offset, coefficient and routine from setup.
 * state_ carries over between blocks, as the low-pass value in the side filter and as the last
 * unscaled output in the feedback routine.
 */
#include "Audio/Modules/CVereVuroTube.h"

#include "Audio/Modules/CLanePair.h"
#include "Audio/Modules/CVereVuroLanes.h"
#include "Audio/VORUD/CDCDAWStateLimit.h"
#include "fft/CpuDispatch.h"

#include <cmath>

namespace zel {

namespace {

// At a ratio of exactly 1 theta would reach pi/2 and its tangent would explode; the cap holds t
// near 20000 h, so the arc stays computable.
constexpr double kMaxRatio = 0.9999;    // "1:1" keeps a slope just below 1
constexpr double kMinRatio = 0.002;     // beyond 500:1 the slope is 0
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// The knee curve of CVereVuroKnee::curve on two lanes.
struct CKneeLanes {
    CKneeLanes(const CVereVuroKnee& lo, const CVereVuroKnee& hi)
        : s(lanePair(lo.s, hi.s)), h(lanePair(lo.h, hi.h)), t(lanePair(lo.t, hi.t)), q(lanePair(lo.q, hi.q)),
          e(lanePair(lo.e, hi.e))
    {
    }
    // Both lanes compute all three branches. Outside the arc q - d * d can be negative and its
    // root NaN, but the selections drop that value; a NaN u fails both compares and comes back
    // unchanged.
    CLanePair curve(CLanePair u) const
    {
        const CLanePair d = _mm_sub_pd(u, h);
        const CLanePair arc = _mm_add_pd(_mm_add_pd(t, u), _mm_sqrt_pd(_mm_sub_pd(q, _mm_mul_pd(d, d))));
        const CLanePair above = laneSelect(_mm_cmpge_pd(u, e), _mm_mul_pd(s, u), arc);
        return laneSelect(_mm_cmpgt_pd(u, h), above, u);
    }
    CLanePair s, h, t, q, e;
};

// What the side filter needs of the settings, in lanes: those of `lo` in the
// low lane, those of `hi` in the high one.
struct CSideLanes {
    CSideLanes(const CVereVuroTube& lo, const CVereVuroTube& hi)
        : kneeA(lo.kneeA(), hi.kneeA()), kneeB(lo.kneeB(), hi.kneeB()),
          gainI(lanePair(lo.settings.gainI, hi.settings.gainI)), biasI(lanePair(lo.settings.biasI, hi.settings.biasI)),
          gainV(lanePair(lo.settings.gainV, hi.settings.gainV)), biasV(lanePair(lo.settings.biasV, hi.settings.biasV)),
          offset(lanePair(lo.offset(), hi.offset())), makeup(lanePair(lo.settings.makeupGain, hi.settings.makeupGain))
    {
    }
    // out = (cA - O + w (cB - cA)) MG with w = (lp - v) GV + BV.
    CLanePair output(CLanePair x, CLanePair v, CLanePair lp) const
    {
        const CLanePair u = _mm_add_pd(_mm_mul_pd(gainI, x), biasI);
        const CLanePair a = kneeA.curve(u);
        const CLanePair b = kneeB.curve(u);
        const CLanePair w = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(lp, v), gainV), biasV);
        // The grouping matches blend followed by the make-up gain; regrouping the sums could
        // change the last bits between vector steps and the scalar tail.
        return _mm_mul_pd(_mm_add_pd(_mm_sub_pd(a, offset), _mm_mul_pd(w, _mm_sub_pd(b, a))), makeup);
    }
    CKneeLanes kneeA, kneeB;
    CLanePair gainI, biasI, gainV, biasV, offset, makeup;
};

CVereVuroKneeValues kneeValues(const CVereVuroKnee& k)
{
    return {k.s, k.h, k.t, k.q, k.e};
}

CVereVuroSideValues sideValues(const CVereVuroTube& tube)
{
    const CVereVuroSettings& p = tube.settings;
    return {kneeValues(tube.kneeA()), kneeValues(tube.kneeB()), p.gainI, p.biasI, p.gainV, p.biasV, tube.offset(),
            p.makeupGain, std::fabs(tube.k())};
}

} // namespace

// Fits an arc that leaves the identity line at h and meets the line s u at e. Ratio 0 and width 2
// give h = -1, t = -2.414, q = 5.83 and e = 0.707, where the arc yields -2.414 + 0.707 + 1.707 =
// 0, equal to s e. Width 0 puts h and e at 0, a hard corner.
void CVereVuroKnee::setup(double ratio, double width)
{
    if (ratio > kMaxRatio)
        m = kMaxRatio - 1.0;
    else
        m = ratio > kMinRatio ? ratio - 1.0 : -1.0;
    s = m + 1.0;
    h = width * -0.5;
    const double theta = std::atan(-m) * -0.5 + kHalfPi;
    t = std::tan(theta) * h;
    q = t * t;
    e = h - std::sin(theta + theta) * t;
}

double CVereVuroTube::onePoleCoefficient(double freq, double fs)
{
    const double c = std::cos(freq * kTwoPi / fs);
    // c is at most 1, so the root's argument does not fall below 0. A corner of 0 gives k = 0,
    // which freezes the low-pass; fs / 4 gives c = 0 and k = sqrt(3) - 1, about 0.732.
    return c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
}

double CVereVuroTube::blend(double u, double w) const
{
    const double a = kneeA_.curve(u);
    const double b = kneeB_.curve(u);
    return a - offset_ + w * (b - a);
}

void CVereVuroTube::setup(double fs)
{
    const CVereVuroSettings& p = settings;
    kneeA_.setup(p.ratioA, p.kneeA);
    kneeB_.setup(p.ratioB, p.kneeB);

    // Silence offset: the blend of a zero input at the weight BV.
    const double a0 = kneeA_.curve(p.biasI);
    offset_ = a0 + p.biasV * (kneeB_.curve(p.biasI) - a0);

    // Auto gain: the output at the auto-gain point is 1. A point at which the
    // curve gives (nearly) nothing would make it infinite: no gain then.
    const double u1 = p.gainI * p.autoGainPoint + p.biasI;
    const double a1 = kneeA_.curve(u1);
    // The weight is the one a low-pass resting at 0 gives for v = AG. A y1 of 0.25 makes the gain
    // 4, one of -0.5 makes it -2.
    const double y1 = a1 - offset_ + (p.biasV - p.autoGainPoint * p.gainV) * (kneeB_.curve(u1) - a1);
    autoGain_ = (std::isfinite(y1) && std::fabs(y1) >= kMinAutoGainLevel) ? 1.0 / y1 : 1.0;

    k_ = onePoleCoefficient(p.feedFreq, fs);
    if (p.feedInvert)
        k_ = -k_;
    routine_ = p.type == int32_t(EVereVuroType::kSideFilter) ? &CVereVuroTube::processSideFilter
                                                             : &CVereVuroTube::processFeedback;
    state_ = 0.0;
}

// Runs once at the end of a block, so a NaN input spoils the rest of its own block and the next
// one starts from 0.
void CVereVuroTube::clearIfUnusable()
{
    if (!isUsableState(state_))
        state_ = 0.0;
}

// The low-pass runs with |k|: an inverted k would put its pole at 1 + |k|.
void CVereVuroTube::processSideFilter(const double* main, const double* side, double* out, int32_t n)
{
    const CSideLanes both(*this, *this);
    const double k = std::fabs(k_);
    double state = state_;
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const double lp0 = (side[i] - state) * k + state;
        const double lp1 = (side[i + 1] - lp0) * k + lp0;
        state = lp1;
        _mm_storeu_pd(out + i, both.output(_mm_loadu_pd(main + i), _mm_loadu_pd(side + i), _mm_set_pd(lp1, lp0)));
    }
    const CVereVuroSettings& p = settings;
    for (; i < n; ++i) {
        const double v = side[i];
        state = (v - state) * k + state;
        const double w = (state - v) * p.gainV + p.biasV;
        out[i] = blend(p.gainI * main[i] + p.biasI, w) * p.makeupGain;
    }
    state_ = state;
    clearIfUnusable();
}

void CVereVuroTube::processSideFilterPair(CVereVuroTube& other, const double* const main[2],
                                          const double* const side[2], double* const out[2], int32_t n)
{
    int32_t i = 0;
    // The kernel runs whole frame pairs and the loops below finish: for n = 7 it returns 6, the
    // SSE2 loop finds no pair left and the last loop runs frame 6. Both states are stored back
    // first because the SSE2 vector is loaded from the members.
    if (cpuLevel() >= int32_t(kCpuLevelAvx)) {
        const CVereVuroSideValues values[2] = {sideValues(*this), sideValues(other)};
        double states[2] = {state_, other.state_};
        i = avx::runSideFilterPair(values, states, main, side, out, n);
        state_ = states[0];
        other.state_ = states[1];
    }
    const CSideLanes both(*this, other);
    const CLanePair k = lanePair(std::fabs(k_), std::fabs(other.k_));
    // (left, right) in the low and high lane; two frames per step, moved
    // between the channels' arrays and the frame pairs by unpacking.
    CLanePair state = _mm_set_pd(other.state_, state_);
    const auto lowPass = [&k](CLanePair v, CLanePair previous) {
        return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(v, previous), k), previous);
    };
    for (; i + 2 <= n; i += 2) {
        const CLanePair xl = _mm_loadu_pd(main[0] + i), xr = _mm_loadu_pd(main[1] + i);
        const CLanePair vl = _mm_loadu_pd(side[0] + i), vr = _mm_loadu_pd(side[1] + i);
        const CLanePair v0 = _mm_unpacklo_pd(vl, vr), v1 = _mm_unpackhi_pd(vl, vr);
        const CLanePair lp0 = lowPass(v0, state);
        state = lowPass(v1, lp0);
        const CLanePair y0 = both.output(_mm_unpacklo_pd(xl, xr), v0, lp0);
        const CLanePair y1 = both.output(_mm_unpackhi_pd(xl, xr), v1, state);
        _mm_storeu_pd(out[0] + i, _mm_unpacklo_pd(y0, y1));
        _mm_storeu_pd(out[1] + i, _mm_unpackhi_pd(y0, y1));
    }
    alignas(16) double y[2];
    for (; i < n; ++i) {
        const CLanePair v = _mm_set_pd(side[1][i], side[0][i]);
        state = lowPass(v, state);
        _mm_store_pd(y, both.output(_mm_set_pd(main[1][i], main[0][i]), v, state));
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    _mm_store_pd(y, state);
    state_ = y[0];
    other.state_ = y[1];
    // Each channel is checked by itself: the lanes do not mix, so a NaN in one leaves the other's
    // state intact.
    clearIfUnusable();
    other.clearIfUnusable();
}

void CVereVuroTube::processFeedback(const double* main, const double* side, double* out, int32_t n)
{
    const CVereVuroSettings& p = settings;
    double state = state_;
    for (int32_t i = 0; i < n; ++i) {
        const double v = side[i];
        // k_ keeps its sign here, unlike in the side filter. With state = 0.5, v = 1, k_ = 0.2, GV
        // = 1 and BV = 0 the weight is -0.1 - 0.5 = -0.6.
        const double w = ((state - v) * k_ - state) * p.gainV + p.biasV;
        state = blend(p.gainI * main[i] + p.biasI, w);
        // The gain is applied after the state is taken, so it scales the output without entering
        // the feedback loop.
        out[i] = state * autoGain_;
    }
    state_ = state;
    clearIfUnusable();
}

} // namespace zel
