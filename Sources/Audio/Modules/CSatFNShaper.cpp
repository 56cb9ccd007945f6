#include "Audio/Modules/CSatFNShaper.h"

#include "Audio/Modules/CLanePair.h"
#include "Audio/Modules/CSatFNLanes.h"
#include "Audio/VORUD/CDCDAWStateLimit.h"
#include "fft/CpuDispatch.h"

#include <algorithm>

namespace zel {

namespace {

constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970228; // ln 10 / 20

// CSatFNShaper::limitInput on two lanes: NaN stays (the max and min return
// their second operand when one is NaN).
CLanePair limitInputLanes(CLanePair u)
{
    return _mm_min_pd(laneSplat(CSatFNShaper::kInputLimit), _mm_max_pd(laneSplat(-CSatFNShaper::kInputLimit), u));
}

// For a serial recursion: a branch skips the limit (and its latency) when
// both lanes are within it, the usual case; NaN takes the limit's path.
CLanePair limitInputSerial(CLanePair u)
{
    const CLanePair within = _mm_and_pd(_mm_cmple_pd(u, laneSplat(CSatFNShaper::kInputLimit)),
                                        _mm_cmpge_pd(u, laneSplat(-CSatFNShaper::kInputLimit)));
    return _mm_movemask_pd(within) == 3 ? u : limitInputLanes(u);
}

// max(sum, 0) for a serial recursion: a positive sum in both lanes, the
// usual case, passes without the maximum's latency.
CLanePair heldSerial(CLanePair sum)
{
    const CLanePair zero = _mm_setzero_pd();
    return _mm_movemask_pd(_mm_cmpgt_pd(sum, zero)) == 3 ? sum : _mm_max_pd(sum, zero);
}

// CSatFNShaper::bend on two lanes (each lane with its own constants).
struct CBendLanes {
    CBendLanes(CLanePair curvature, CLanePair curveGain, CLanePair shift, CLanePair invS, CLanePair negInvS2)
        : kc(curvature), g(curveGain), s(shift), invS(invS), negInvS2(negInvS2)
    {
    }
    // t = u - S and the curve y for u > 0.
    void curve(CLanePair u, CLanePair r, CLanePair& t, CLanePair& y) const
    {
        const CLanePair one = laneSplat(1.0);
        const CLanePair a = _mm_div_pd(kc, _mm_add_pd(one, _mm_mul_pd(g, r)));
        const CLanePair gr = _mm_mul_pd(a, negInvS2);
        t = _mm_sub_pd(u, s);
        y = _mm_add_pd(_mm_mul_pd(_mm_add_pd(gr, one), u), _mm_add_pd(_mm_mul_pd(_mm_mul_pd(t, t), gr), a));
    }
    // (t / S)^2 (u - y) + y, for t <= 0.
    CLanePair arc(CLanePair u, CLanePair t, CLanePair y) const
    {
        const CLanePair tw = _mm_mul_pd(t, invS);
        return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(tw, tw), _mm_sub_pd(u, y)), y);
    }
    CLanePair bend(CLanePair u, CLanePair r) const
    {
        CLanePair t, y;
        curve(u, r, t, y);
        const CLanePair bent = laneSelect(_mm_cmpgt_pd(t, _mm_setzero_pd()), y, arc(u, t, y));
        return laneSelect(_mm_cmpgt_pd(u, _mm_setzero_pd()), bent, u);
    }
    // bend() for a serial recursion: where both lanes take the same side of
    // a selection a branch takes it, so that neither the selection nor the
    // side not taken lies on the recursion's path.
    CLanePair bendSerial(CLanePair u, CLanePair r) const
    {
        const CLanePair positive = _mm_cmpgt_pd(u, _mm_setzero_pd());
        const int positiveLanes = _mm_movemask_pd(positive);
        if (positiveLanes == 0)
            return u;
        CLanePair t, y;
        curve(u, r, t, y);
        const CLanePair beyond = _mm_cmpgt_pd(t, _mm_setzero_pd());
        const int beyondLanes = _mm_movemask_pd(beyond);
        CLanePair bent = y;
        if (beyondLanes == 0)
            bent = arc(u, t, y);
        else if (beyondLanes != 3)
            bent = laneSelect(beyond, y, arc(u, t, y));
        return positiveLanes == 3 ? bent : laneSelect(positive, bent, u);
    }
    CLanePair kc, g, s, invS, negInvS2;
};

} // namespace

int32_t CSatFNShaper::windowLength(double seconds, double fs)
{
    const double v = seconds * fs;
    if (!(v >= 0.5)) // also NaN
        return 1;
    if (v >= double(kMaxWindow))
        return kMaxWindow;
    return int32_t(std::floor(v + 0.5));
}

void CSatFNShaper::restartWindow()
{
    write_ = start_;
    end_ = start_ + n_;
    sum_ = 0.0;
    invN_ = 1.0 / double(n_);
    filled_ = false;
}

void CSatFNShaper::setup(int32_t n, double* buffer, EWindow window)
{
    const CSatFNSettings& p = settings;
    curvature_ = p.curvature;
    curveGain_ = p.curveGain;
    shift_ = p.shift;

    const double driveDb = std::log(p.drive) * kDbPerNeper;
    kOut_ = std::exp((p.makeupCorr * driveDb - driveDb) * kNeperPerDb) * -p.makeupGain;
    bc_ = p.drive * p.constBias;
    invS_ = 1.0 / p.shift;
    negInvS2_ = -1.0 / (p.shift * p.shift);

    // A format change keeps the RMS of a full window: a restart would let it
    // fall to its floor for a sample and step the output. (A window still
    // filling, as at the start, restarts.)
    const int32_t length = n < 1 ? 1 : n;
    const bool carry = window == EWindow::kKeep && start_ != nullptr && filled_;
    if (!(carry && length == n_ && buffer == start_)) {
        const double held = carry && sum_ > 0.0 ? sum_ / double(n_) : 0.0;
        n_ = length;
        start_ = buffer;
        restartWindow();
        if (carry && start_ != nullptr) {
            std::fill(start_, end_, held);
            sum_ = held * double(n_);
            filled_ = true;
        }
    }

    // The input half's silence point: the bent bias that zero input settles to.
    double v = 0.0;
    for (int32_t i = 0; i < kSilenceSteps; ++i) {
        const double r = std::sqrt(v * v + kRmsFloor);
        v = p.biasGain * r + bc_ + (p.biasGain2 * r) * (p.biasGain2 * r);
        v = bend(v, r);
    }
    offsetIn_ = -v;
    const double r = std::sqrt(v * v + kRmsFloor);
    offsetOut_ = -bend(p.biasGain * r - v + bc_, r);
    kIn_ = -1.0 / kOut_;
}

void CSatFNShaper::processInput(const double* x, double* out, double* rms, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = process(x[i], rms[i]);
    if (!isUsableState(sum_))
        restartWindow();
}

void CSatFNShaper::processOutput(const double* x, const double* rms, double* out, int32_t n) const
{
    int32_t i = 0;
    if (cpuLevel() >= int32_t(kCpuLevelAvx)) {
        const CSatFNOutputValues values = {curvature_, curveGain_, shift_,     invS_,      negInvS2_, kIn_,
                                           settings.biasGain, bc_, offsetIn_, offsetOut_, kOut_,     kInputLimit};
        i = avx::runSatFNOutput(values, x, rms, out, n);
    }
    const CBendLanes bender(laneSplat(curvature_), laneSplat(curveGain_), laneSplat(shift_), laneSplat(invS_),
                            laneSplat(negInvS2_));
    const CLanePair kIn = laneSplat(kIn_);
    const CLanePair b1 = laneSplat(settings.biasGain);
    const CLanePair bc = laneSplat(bc_);
    const CLanePair o = laneSplat(offsetIn_);
    const CLanePair w = laneSplat(offsetOut_);
    const CLanePair kOut = laneSplat(kOut_);
    const auto pairAt = [&](int32_t i) {
        const CLanePair r = _mm_loadu_pd(rms + i);
        const CLanePair u =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(kIn, _mm_loadu_pd(x + i)), _mm_add_pd(_mm_mul_pd(b1, r), bc)), o);
        _mm_storeu_pd(out + i, _mm_mul_pd(_mm_add_pd(bender.bend(limitInputLanes(u), r), w), kOut));
    };
    // Two pairs a step: their divisions overlap.
    for (; i + 4 <= n; i += 4) {
        pairAt(i);
        pairAt(i + 2);
    }
    for (; i + 2 <= n; i += 2)
        pairAt(i);
    for (; i < n; ++i)
        out[i] = processOutputSample(x[i], rms[i]);
}

bool CSatFNShaper::canRunInputPair(const CSatFNShaper& other) const
{
    return n_ == other.n_ && filled_ == other.filled_ && write_ - start_ == other.write_ - other.start_;
}

// The window's sum rides in a vector for the whole block; each step reads the
// RMS from it, takes out the square leaving the window (once it is filled),
// bends and pushes the new square, exactly as process() does per channel.
// The block runs in spans up to the window's end, so the wrap and the switch
// from the filling to the filled mean happen between spans.
void CSatFNShaper::processInputPair(CSatFNShaper& other, const double* const x[2], double* const out[2],
                                    double* const rms[2], int32_t n)
{
    const CSatFNSettings& p = settings;
    const CSatFNSettings& q = other.settings;
    const CBendLanes bender(lanePair(curvature_, other.curvature_), lanePair(curveGain_, other.curveGain_),
                            lanePair(shift_, other.shift_), lanePair(invS_, other.invS_),
                            lanePair(negInvS2_, other.negInvS2_));
    const CLanePair drive = lanePair(p.drive, q.drive), b1 = lanePair(p.biasGain, q.biasGain);
    const CLanePair b2 = lanePair(p.biasGain2, q.biasGain2), bc = lanePair(bc_, other.bc_);
    const CLanePair offsetIn = lanePair(offsetIn_, other.offsetIn_), kOut = lanePair(kOut_, other.kOut_);
    const CLanePair invN = lanePair(invN_, other.invN_), floor = laneSplat(kRmsFloor);
    double* const window[2] = {start_, other.start_};
    CLanePair sum = lanePair(sum_, other.sum_);
    int32_t position = int32_t(write_ - start_);
    bool filled = filled_;

    // One sample given its RMS: the bent sample pushed, the outputs stored.
    const auto step = [&](int32_t i, int32_t at, CLanePair r) {
        const CLanePair bq = _mm_mul_pd(b2, r);
        const CLanePair in = laneLoad(x[0], x[1], i);
        const CLanePair u = bender.bendSerial(
            limitInputSerial(
                _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(r, b1), _mm_mul_pd(in, drive)), bc), _mm_mul_pd(bq, bq))),
            r);
        const CLanePair square = _mm_mul_pd(u, u);
        laneStore(window[0], window[1], at, square);
        sum = _mm_add_pd(sum, square);
        laneStore(rms[0], rms[1], i, r);
        laneStore(out[0], out[1], i, _mm_mul_pd(_mm_add_pd(offsetIn, u), kOut));
    };
    int32_t i = 0;
    while (i < n) {
        const int32_t span = std::min(n - i, n_ - position);
        if (filled) {
            for (int32_t k = 0; k < span; ++k) {
                const CLanePair held = heldSerial(sum); // sum > 0 ? sum : 0
                const CLanePair r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(held, invN), floor));
                sum = _mm_sub_pd(sum, laneLoad(window[0], window[1], position + k));
                step(i + k, position + k, r);
            }
        } else {
            for (int32_t k = 0; k < span; ++k) {
                const CLanePair held = heldSerial(sum);
                const CLanePair count = laneSplat(double(position + k + 1));
                step(i + k, position + k, _mm_sqrt_pd(_mm_add_pd(_mm_div_pd(held, count), floor)));
            }
        }
        i += span;
        position += span;
        if (position == n_) {
            position = 0;
            filled = true;
        }
    }

    alignas(16) double sums[2];
    _mm_store_pd(sums, sum);
    for (CSatFNShaper* s : {this, &other}) {
        s->sum_ = sums[s == this ? 0 : 1];
        s->write_ = s->start_ + position;
        s->filled_ = filled;
        if (!isUsableState(s->sum_))
            s->restartWindow();
    }
}

} // namespace zel
