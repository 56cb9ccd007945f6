#include "Audio/Modules/CSatFNShaper.h"

#include "Audio/Modules/CLanePair.h"

namespace zel {

namespace {

constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970228; // ln 10 / 20

// CSatFNShaper::bend on two lanes.
struct CBendLanes {
    CBendLanes(double curvature, double curveGain, double shift, double invS, double negInvS2)
        : kc(laneSplat(curvature)), g(laneSplat(curveGain)), s(laneSplat(shift)), invS(laneSplat(invS)),
          negInvS2(laneSplat(negInvS2))
    {
    }
    CLanePair bend(CLanePair u, CLanePair r) const
    {
        const CLanePair one = laneSplat(1.0);
        const CLanePair a = _mm_div_pd(kc, _mm_add_pd(one, _mm_mul_pd(g, r)));
        const CLanePair gr = _mm_mul_pd(a, negInvS2);
        const CLanePair t = _mm_sub_pd(u, s);
        const CLanePair y =
            _mm_add_pd(_mm_mul_pd(_mm_add_pd(gr, one), u), _mm_add_pd(_mm_mul_pd(_mm_mul_pd(t, t), gr), a));
        const CLanePair tw = _mm_mul_pd(t, invS);
        const CLanePair arc = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(tw, tw), _mm_sub_pd(u, y)), y);
        const CLanePair bent = laneSelect(_mm_cmpgt_pd(t, _mm_setzero_pd()), y, arc);
        return laneSelect(_mm_cmpgt_pd(u, _mm_setzero_pd()), bent, u);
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

void CSatFNShaper::setup(int32_t n, double* buffer)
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

    n_ = n < 1 ? 1 : n;
    start_ = buffer;
    restartWindow();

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
    if (!std::isfinite(sum_))
        restartWindow();
}

void CSatFNShaper::processOutput(const double* x, const double* rms, double* out, int32_t n) const
{
    const CBendLanes lanes(curvature_, curveGain_, shift_, invS_, negInvS2_);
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
        _mm_storeu_pd(out + i, _mm_mul_pd(_mm_add_pd(lanes.bend(u, r), w), kOut));
    };
    // Two pairs a step: their divisions overlap.
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        pairAt(i);
        pairAt(i + 2);
    }
    for (; i + 2 <= n; i += 2)
        pairAt(i);
    for (; i < n; ++i)
        out[i] = processOutputSample(x[i], rms[i]);
}

} // namespace zel
