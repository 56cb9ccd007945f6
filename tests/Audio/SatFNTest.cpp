// The SatFN shaper: the product's figures, the window's start-up rule, the
// settled transfer of the pair, silence, the halves against a plain loop of
// the formulas (bit for bit, at every processor level this machine runs),
// and the mended faults: windows below one sample, a running sum that
// rounding takes below 0, a NaN in the window.

#include "Audio/Modules/CSatFNShaper.h"

#include "support/CpuLevels.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zel {
namespace {

constexpr double kRate = 44100.0;

double fromDb(double db) { return std::pow(10.0, db / 20.0); }

// The product's "satfn-params" defaults with drive 6 dB.
CSatFNSettings productSettings()
{
    CSatFNSettings p;
    p.drive = fromDb(6.0);
    p.biasGain = fromDb(-5.3245);
    p.biasGain2 = fromDb(-38.25);
    p.makeupGain = fromDb(-0.81);
    p.makeupCorr = -0.055;
    p.curveGain = fromDb(7.5);
    p.curvature = 112201.84375;
    p.shift = 1184.2407227;
    p.constBias = -0.00001;
    p.rmsTime = 0.0346;
    return p;
}

// One shaper with its own window buffer.
struct Half {
    explicit Half(const CSatFNSettings& p, double fs = kRate)
    {
        shaper.settings = p;
        const int32_t n = CSatFNShaper::windowLength(p.rmsTime, fs);
        buffer.assign(size_t(n), 0.0);
        shaper.setup(n, buffer.data());
    }
    CSatFNShaper shaper;
    std::vector<double> buffer;
};

// The pair: input half, then the output half on the RMS track.
std::vector<double> runPair(const CSatFNSettings& p, const std::vector<double>& x)
{
    Half in(p), out(p);
    std::vector<double> mid(x.size()), rms(x.size()), y(x.size());
    in.shaper.processInput(x.data(), mid.data(), rms.data(), int32_t(x.size()));
    out.shaper.processOutput(mid.data(), rms.data(), y.data(), int32_t(x.size()));
    return y;
}

// --- a plain loop written from the formulas
struct Plain {
    const CSatFNShaper& s;
    std::vector<double> window;
    double sum = 0.0;
    size_t pos = 0;
    bool filled = false;

    explicit Plain(const CSatFNShaper& shaper) : s(shaper), window(size_t(shaper.window()), 0.0) {}

    // The curve's argument within +-100.
    static double held(double u) { return std::isnan(u) ? u : std::fmin(std::fmax(u, -100.0), 100.0); }
    double F(double u, double r) const
    {
        const CSatFNSettings& p = s.settings;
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
    void input(const double* x, double* out, double* rms, int32_t n)
    {
        const CSatFNSettings& p = s.settings;
        const double bc = p.drive * p.constBias;
        for (int32_t i = 0; i < n; ++i) {
            double r;
            if (filled) {
                r = std::sqrt(sum * (1.0 / double(window.size())) + 0.00001);
                sum = sum - window[pos];
            } else {
                r = std::sqrt(sum / double(pos + 1) + 0.00001);
            }
            rms[i] = r;
            double u = (r * p.biasGain + x[i] * p.drive) + bc + (p.biasGain2 * r) * (p.biasGain2 * r);
            u = F(held(u), r);
            window[pos] = u * u;
            sum += u * u;
            if (++pos == window.size()) {
                pos = 0;
                filled = true;
            }
            out[i] = (s.offsetIn() + u) * s.kOut();
        }
    }
    void output(const double* x, const double* rms, double* out, int32_t n) const
    {
        const CSatFNSettings& p = s.settings;
        const double bc = p.drive * p.constBias;
        for (int32_t i = 0; i < n; ++i) {
            const double u = F(held(s.kIn() * x[i] + (p.biasGain * rms[i] + bc) + s.offsetIn()), rms[i]);
            out[i] = (u + s.offsetOut()) * s.kOut();
        }
    }
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SatFN, WindowLength)
{
    struct Case {
        double seconds, fs;
        int32_t n;
        const char* label;
    };
    const Case cases[] = {
        {0.0346, 44100.0, 1526, "product default"},
        {0.0346, 88200.0, 3052, "twice the rate"},
        {0.0001, 44100.0, 4, "0.1 ms"},
        {0.00001, 44100.0, 1, "below one sample"},
        {0.0, 44100.0, 1, "zero"},
        {-1.0, 44100.0, 1, "negative"},
        {std::numeric_limits<double>::quiet_NaN(), 44100.0, 1, "NaN"},
        {1e9, 44100.0, CSatFNShaper::kMaxWindow, "huge"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSatFNShaper::windowLength(c.seconds, c.fs), c.n) << c.label;
}

TEST(SatFN, ProductFigures)
{
    Half h(productSettings());
    EXPECT_EQ(h.shaper.window(), 1526);
    EXPECT_NEAR(-h.shaper.offsetIn(), 0.0020116395, 1e-10);
    EXPECT_NEAR(h.shaper.kOut(), -0.4395416154, 1e-10);
    EXPECT_DOUBLE_EQ(h.shaper.kIn(), -1.0 / h.shaper.kOut());
    // the two branches of the bend meet at u = S
    const double s = h.shaper.settings.shift;
    EXPECT_NEAR(h.shaper.bend(s * (1 - 1e-12), 0.1), h.shaper.bend(s * (1 + 1e-12), 0.1), 1e-6);
    EXPECT_EQ(h.shaper.bend(-0.5, 0.1), -0.5);
    EXPECT_EQ(h.shaper.bend(0.0, 0.1), 0.0);
}

TEST(SatFN, EachHalfInvertsPolarityThePairKeepsIt)
{
    Half in(productSettings());
    std::vector<double> x(20000, 0.5), mid(x.size()), rms(x.size());
    in.shaper.processInput(x.data(), mid.data(), rms.data(), int32_t(x.size()));
    EXPECT_LT(mid.back(), 0.0);
    EXPECT_GT(runPair(productSettings(), x).back(), 0.0);
}

// r of the first sample is sqrt(0.00001); before the window fills, the j
// squares held are divided by j + 1.
TEST(SatFN, WindowStartUp)
{
    Half h(productSettings());
    CSatFNShaper& s = h.shaper;
    const double x[3] = {0.3, -0.2, 0.7};
    double r0, r1, r2;
    s.process(x[0], r0);
    EXPECT_EQ(r0, std::sqrt(0.00001));
    const CSatFNSettings& p = s.settings;
    auto bent = [&](double xi, double r) {
        return s.bend((r * p.biasGain + xi * p.drive) + p.drive * p.constBias + (p.biasGain2 * r) * (p.biasGain2 * r),
                      r);
    };
    const double u0 = bent(x[0], r0);
    s.process(x[1], r1);
    EXPECT_EQ(r1, std::sqrt(u0 * u0 / 2.0 + 0.00001));
    const double u1 = bent(x[1], r1);
    s.process(x[2], r2);
    EXPECT_EQ(r2, std::sqrt((u0 * u0 + u1 * u1) / 3.0 + 0.00001));
}

TEST(SatFN, SettledDcTransferOfThePair)
{
    struct Case {
        double x, y;
    };
    const Case cases[] = {{1.0, 1.1274414}, {-1.0, -1.0142027}, {0.5, 0.5545607}};
    for (const Case& c : cases)
        EXPECT_NEAR(runPair(productSettings(), std::vector<double>(20000, c.x)).back(), c.y, 1e-7) << c.x;
}

// Silence leaves the pair below 1e-11 from the first sample whose window
// holds only settled bends: not right when the window fills (1526) but two
// windows later plus the settling of the silence point.
TEST(SatFN, SilenceBecomesSilence)
{
    const std::vector<double> y = runPair(productSettings(), std::vector<double>(5 * 1526, 0.0));
    size_t quietFrom = y.size();
    while (quietFrom > 0 && std::fabs(y[quietFrom - 1]) < 1e-11)
        --quietFrom;
    EXPECT_EQ(quietFrom, 4413u);
    EXPECT_GT(std::fabs(y[1526]), 1e-11);
}

TEST(SatFN, HalvesMatchPlainLoopBitForBit)
{
    std::vector<double> x = test::uniformNoise(5003, 11);
    for (double& v : x)
        v *= 3.0;
    for (uint32_t level : test::machineLevels()) {
        const test::CForcedLevel forced(level);
        SCOPED_TRACE("level " + std::to_string(level));
        for (int32_t block : {1, 2, 7, 256, 5003}) {
            Half in(productSettings()), out(productSettings());
            Plain plainIn(in.shaper), plainOut(out.shaper);
            std::vector<double> mid(x.size()), rms(x.size()), y(x.size());
            std::vector<double> wantMid(x.size()), wantRms(x.size()), wantY(x.size());
            for (int32_t i = 0; i < int32_t(x.size()); i += block) {
                const int32_t n = std::min<int32_t>(block, int32_t(x.size()) - i);
                in.shaper.processInput(x.data() + i, mid.data() + i, rms.data() + i, n);
                out.shaper.processOutput(mid.data() + i, rms.data() + i, y.data() + i, n);
                plainIn.input(x.data() + i, wantMid.data() + i, wantRms.data() + i, n);
                plainOut.output(wantMid.data() + i, wantRms.data() + i, wantY.data() + i, n);
            }
            EXPECT_TRUE(sameBits(mid, wantMid)) << block;
            EXPECT_TRUE(sameBits(rms, wantRms)) << block;
            EXPECT_TRUE(sameBits(y, wantY)) << block;
        }
    }
}

// A burst far beyond full scale (a float host passes such levels on): the
// curve's argument is held to +-100 in both halves, so the pair's output, its
// RMS and the bias fed back from it stay bounded, the run gives the plain
// loop's bits, and after a while the output is the clean run's again.
// Without the limit the RMS ran away and stayed.
TEST(SatFN, LoudBurstIsHeldToTheCurvesRangeAndForgotten)
{
    const CSatFNSettings p = productSettings();
    const int32_t window = CSatFNShaper::windowLength(p.rmsTime, kRate);
    std::vector<double> clean(size_t(24 * window));
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] = 0.25 * std::sin(2.0 * M_PI * 1000.0 * double(i) / kRate);
    for (uint32_t level : test::machineLevels()) {
        const test::CForcedLevel forced(level);
        SCOPED_TRACE("level " + std::to_string(level));
        for (const double amplitude : {1e3, 1e6, -1e6}) {
            std::vector<double> x = clean;
            for (size_t i = 200; i < 712; ++i)
                x[i] *= amplitude / 0.25;
            Half in(p), out(p);
            Plain plainIn(in.shaper), plainOut(out.shaper);
            const size_t n = x.size();
            std::vector<double> mid(n), rms(n), y(n), wantMid(n), wantRms(n), wantY(n);
            in.shaper.processInput(x.data(), mid.data(), rms.data(), int32_t(n));
            out.shaper.processOutput(mid.data(), rms.data(), y.data(), int32_t(n));
            plainIn.input(x.data(), wantMid.data(), wantRms.data(), int32_t(n));
            plainOut.output(wantMid.data(), wantRms.data(), wantY.data(), int32_t(n));
            EXPECT_TRUE(sameBits(y, wantY)) << amplitude;
            double largest = 0.0;
            for (size_t i = 0; i < n; ++i)
                largest = std::max({largest, std::fabs(mid[i]), std::fabs(y[i]), rms[i]});
            EXPECT_LT(largest, 1e4) << amplitude;
            const std::vector<double> settled = runPair(p, clean);
            // The RMS feeds the bias back: the loud state takes some 15 windows
            // to wear off (0.5 s).
            for (size_t i = 712 + 20 * size_t(window); i < n; ++i)
                ASSERT_NEAR(y[i], settled[i], 1e-9) << amplitude << " at " << i;
        }
    }
}

// A window of three: small squares that enter beside a loud one are lost in
// the sum's rounding but subtracted in full when they leave after it, so the
// incremental sum drifts below 0. The RMS stays a number instead of the
// square root of a negative sum. (With the curve's argument held to +-100 the
// drift stays far above -N x 0.00001, where the RMS itself would fail; the
// clamp at 0 stays as the guard.)
TEST(SatFN, RunningSumClampedAtZero)
{
    CSatFNSettings p = productSettings();
    p.rmsTime = 3.0 / kRate; // 3 samples
    p.biasGain2 = 0.0;       // keeps the loud RMS from feeding on itself
    Half h(p);
    Plain probe(h.shaper); // the same sums, to see the case reach below the floor
    const std::vector<double> loud = test::uniformNoise(1 << 12, 5);
    bool belowZero = false;
    std::vector<double> xs, ys;
    for (size_t i = 0; i < loud.size(); ++i) {
        double x = -(60.0 + 30.0 * loud[i]) / p.drive; // loud, within the curve's range
        if (i % 6 != 0) { // bends of -0.02 right after the loud one, then of 0
            const double target = i % 6 <= 2 ? 0.02 : 0.0;
            const double held = probe.sum > 0.0 ? probe.sum : 0.0;
            const double r = std::sqrt(held / (probe.filled ? 3.0 : double(probe.pos + 1)) + 0.00001);
            x = -((r * p.biasGain) + p.drive * p.constBias + target) / p.drive;
        }
        double r, r2, y2;
        const double y = h.shaper.process(x, r);
        probe.input(&x, &y2, &r2, 1);
        belowZero = belowZero || probe.sum < 0.0;
        ASSERT_TRUE(std::isfinite(r)) << i;
        ASSERT_TRUE(std::isfinite(y)) << i;
        xs.push_back(x);
        ys.push_back(y);
    }
    EXPECT_TRUE(belowZero) << "the case must take the sum below 0";
    // The two channels of a group at once, the second on a quiet copy: the
    // first one's bits, its sum below 0 in one lane only.
    std::vector<double> quiet = xs;
    for (double& v : quiet)
        v *= 0.01;
    for (uint32_t level : test::machineLevels()) {
        const test::CForcedLevel forced(level);
        Half left(p), right(p), alone(p);
        const int32_t n = int32_t(xs.size());
        std::vector<double> out[2] = {std::vector<double>(xs.size()), std::vector<double>(xs.size())};
        std::vector<double> rms[2] = {out[0], out[1]}, wantQuiet(xs.size()), wantRms(xs.size());
        const double* const ins[2] = {xs.data(), quiet.data()};
        double* const outs[2] = {out[0].data(), out[1].data()};
        double* const tracks[2] = {rms[0].data(), rms[1].data()};
        left.shaper.processInputPair(right.shaper, ins, outs, tracks, n);
        alone.shaper.processInput(quiet.data(), wantQuiet.data(), wantRms.data(), n);
        EXPECT_TRUE(sameBits(out[0], ys)) << "level " << level;
        EXPECT_TRUE(sameBits(out[1], wantQuiet)) << "level " << level;
    }
}

// A set-up for a format change keeps the RMS: the same window goes on
// untouched, one of another length (another rate) starts full at the mean
// square the old one held, instead of at the floor. A parameter change still
// restarts it empty.
TEST(SatFN, FormatSetUpKeepsTheRmsWindow)
{
    CSatFNSettings p = productSettings();
    Half in(p);
    const int32_t n = in.shaper.window();
    std::vector<double> x(size_t(n) + 100), mid(x.size()), rms(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.25 * std::sin(0.03 * double(i));
    in.shaper.processInput(x.data(), mid.data(), rms.data(), int32_t(x.size()));
    const double sum = in.shaper.sum();
    in.shaper.setup(n, in.buffer.data(), CSatFNShaper::EWindow::kKeep);
    EXPECT_EQ(in.shaper.sum(), sum);
    EXPECT_TRUE(in.shaper.isFilled());

    std::vector<double> twice(size_t(2 * n));
    in.shaper.setup(2 * n, twice.data(), CSatFNShaper::EWindow::kKeep);
    EXPECT_TRUE(in.shaper.isFilled());
    EXPECT_NEAR(in.shaper.sum() / double(2 * n), sum / double(n), 1e-12);
    double r = 0.0;
    in.shaper.process(x[0], r);
    EXPECT_NEAR(r * r, sum / double(n), 1e-4) << "the RMS goes on at the held level";
    in.shaper.setup(2 * n, twice.data());
    EXPECT_FALSE(in.shaper.isFilled());
    EXPECT_EQ(in.shaper.sum(), 0.0);
}

TEST(SatFN, NaNInputRestartsTheWindowAtTheNextBlock)
{
    CSatFNSettings p = productSettings();
    Half in(p), out(p);
    std::vector<double> x(256, 0.0), mid(256), rms(256), y(256);
    x[100] = std::numeric_limits<double>::quiet_NaN();
    in.shaper.processInput(x.data(), mid.data(), rms.data(), 256);
    EXPECT_FALSE(in.shaper.isFilled());
    EXPECT_EQ(in.shaper.sum(), 0.0);
    x[100] = 0.0;
    std::vector<double> tail;
    for (int32_t b = 0; b < 40; ++b) {
        in.shaper.processInput(x.data(), mid.data(), rms.data(), 256);
        out.shaper.processOutput(mid.data(), rms.data(), y.data(), 256);
        for (double v : y)
            ASSERT_TRUE(std::isfinite(v)) << "block " << b;
        tail = y;
    }
    EXPECT_LT(std::fabs(tail.back()), 1e-11);
}

} // namespace
} // namespace zel
