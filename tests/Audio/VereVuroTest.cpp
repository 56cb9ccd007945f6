// The VereVuro tube: the product's static figures, the settled transfer, the
// knee's edge cases, the routines against a plain loop of the formulas (bit
// for bit, the channel pair at every processor level), and the mended
// faults: an auto gain that would be infinite, an inverted side filter that
// would grow without bound, a non-finite state.

#include "Audio/Modules/CVereVuroTube.h"

#include "support/CpuLevels.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zel {
namespace {

// Checks the tube against two kinds of reference: fixed figures for the values that setup derives
// and for the settled transfer, and PlainTube, a scalar loop run beside the tube. PlainTube copies
// the knees, k, offset and auto gain from the tube it is given, so the bit comparisons test the
// processing loops, while ProductFigures and KneeCases pin the derived figures. State runs on from
// block to block on both sides, so a comparison starts from a fresh tube and feeds both the same
// blocks in the same order.
constexpr double kVereVuroRate = 44100.0;

// The product's "verevuro-params" defaults, type 1 as the product declares it.
CVereVuroSettings vereVuroProductSettings()
{
    CVereVuroSettings p;
    // A ratio is given as the slope above the knee, not as N:1. KneeCases shows it: ratio 0.5 with
    // width 0 turns 2.0 into 1.0.
    p.ratioA = 1.0 / 1.05;
    p.ratioB = 1.0 / 1.1;
    p.kneeA = 3.5;
    p.kneeB = 4.8;
    // Added to the scaled input before the knees, so silence sits at u = -1.8. That is just below
    // the start of knee A (-1.75) but inside the arc of knee B, which starts at -2.4.
    p.biasI = -1.8;
    p.biasV = 0.5;
    p.gainI = 1.0;
    p.gainV = 0.15;
    p.autoGainPoint = 1.009;
    p.feedFreq = 50.0;
    p.type = 1;
    return p;
}

CVereVuroTube makeTube(const CVereVuroSettings& p, double fs = kVereVuroRate)
{
    // The settings go in before setup. The knees, k, offset and auto gain that the tests read
    // belong to the settings and rate of that call.
    CVereVuroTube tube;
    tube.settings = p;
    tube.setup(fs);
    return tube;
}

// --- a plain loop written from the formulas, branches and all
struct PlainKnee {
    // s is the slope of the upper line, h and e are the start and end of the arc, and t and q
    // place the arc. The arc gives u itself at h, which needs t = -sqrt(q).
    double s, h, t, q, e;
    double c(double u) const
    {
        // Written as a negation so that a NaN takes this branch and is returned unchanged. With
        // width 0 it also returns u = 0 as it is.
        if (!(u > h))
            return u;
        // Has to come before the square root. With width 0, h, q and e are all 0, so u = 2 would
        // otherwise ask for the root of -4.
        if (u >= e)
            return s * u;
        return t + u + std::sqrt(q - (u - h) * (u - h));
    }
};

// Must be built after setup, because it copies the derived figures once, and before the tube has
// processed anything, because its own state starts at 0.
struct PlainTube {
    PlainKnee a, b;
    CVereVuroSettings p;
    double k, o, autoGain, state = 0.0;

    explicit PlainTube(const CVereVuroTube& tube)
        : a{tube.kneeA().s, tube.kneeA().h, tube.kneeA().t, tube.kneeA().q, tube.kneeA().e},
          b{tube.kneeB().s, tube.kneeB().h, tube.kneeB().t, tube.kneeB().q, tube.kneeB().e}, p(tube.settings),
          k(tube.k()), o(tube.offset()), autoGain(tube.autoGain())
    {
    }
    void sideFilter(const double* x, const double* v, double* out, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            const double u = p.gainI * x[i] + p.biasI;
            const double ca = a.c(u);
            const double cb = b.c(u);
            // One-pole low-pass of the side input v. The order of operations is part of the test:
            // an algebraically equal form such as v * k + state * (1 - k) may round differently
            // and fail the bit comparison.
            const double lp = (v[i] - state) * std::fabs(k) + state;
            state = lp;
            // lp - v is the negated high-passed part of the side input and shifts the mix of the
            // two curves. It dies away for a constant input, which leaves w = biasV, here 0.5,
            // halfway between the curves.
            const double w = (lp - v[i]) * p.gainV + p.biasV;
            out[i] = (ca - o + w * (cb - ca)) * p.makeupGain;
        }
    }
    void feedback(const double* x, const double* v, double* out, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            const double u = p.gainI * x[i] + p.biasI;
            const double ca = a.c(u);
            const double cb = b.c(u);
            // Here the state is the previous sample's output, so the mix depends on a value one
            // sample old and the samples cannot be computed independently of each other.
            const double w = ((state - v[i]) * k - state) * p.gainV + p.biasV;
            const double y = ca - o + w * (cb - ca);
            // The state takes y before the auto gain. Storing the scaled value would put the gain
            // inside the feedback loop and change all later samples.
            state = y;
            out[i] = y * autoGain;
        }
    }
};

bool sameVereVuroBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Sizes are compared first so that memcmp stays inside both buffers. Comparing bytes tells 0.0
    // from -0.0 and accepts NaNs with equal bits, both unlike ==.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> scaled(std::vector<double> v, double gain)
{
    for (double& x : v)
        x *= gain;
    return v;
}

// The output for a constant input once the side filter has settled.
double settled(CVereVuroTube& tube, double x)
{
    // With k about 0.0071 each sample leaves about 0.9929 of the distance to the final value, so
    // after 20000 samples roughly e^-142 of it remains, far below the 1e-9 the caller allows.
    std::vector<double> in(20000, x), out(in.size());
    tube.process(in.data(), in.data(), out.data(), int32_t(in.size()));
    return out.back();
}

TEST(VereVuro, ProductFigures)
{
    const CVereVuroTube tube = makeTube(vereVuroProductSettings());
    // A knee is centred on 0, so its start is minus half the width: -3.5 / 2 = -1.75, and -4.8 / 2
    // = -2.4 for knee B.
    EXPECT_DOUBLE_EQ(tube.kneeA().h, -1.75);
    EXPECT_NEAR(tube.kneeA().e, 1.7480192, 1e-7);
    EXPECT_DOUBLE_EQ(tube.kneeB().h, -2.4);
    EXPECT_NEAR(tube.kneeB().e, 2.3901437, 1e-7);
    // The offset is what the mixed curves give for silence. At u = -1.8 knee A returns -1.8 and
    // knee B about -1.8034, and halfway between them lies -1.8017.
    EXPECT_NEAR(tube.offset(), -1.8017010928, 1e-10);
    EXPECT_NEAR(tube.autoGain(), 1.0019073271, 1e-10);
    EXPECT_NEAR(tube.k(), 0.0070984, 1e-7);
    // A high frequency tells coefficient formulas apart. 1 - exp(-2 pi f / fs) would give about
    // 0.942 here, yet agrees with the expected k at 50 Hz to within the tolerance above.
    EXPECT_NEAR(CVereVuroTube::onePoleCoefficient(20000.0, kVereVuroRate), 0.82582, 1e-5);
    EXPECT_TRUE(tube.runsSideFilter());
    // the arc meets both lines
    for (const CVereVuroKnee& k : {tube.kneeA(), tube.kneeB()}) {
        // The step of 1e-12 inward makes the call take the arc branch. Exactly at h or e the lines
        // themselves would answer and the check would prove nothing about the arc.
        EXPECT_NEAR(k.curve(k.h + 1e-12), k.h, 1e-9);
        EXPECT_NEAR(k.curve(k.e - 1e-12), k.s * k.e, 1e-9);
    }
}

TEST(VereVuro, SettledStaticTransfer)
{
    struct Case {
        double x, y;
    };
    // For x = -1, u is -2.8, below both knees, so both curves return -2.8 and the output is -2.8 +
    // 1.8017010928 = -0.9982989072. The other inputs land on the arcs.
    const Case cases[] = {{-1.0, -0.9982989072}, {0.5, 0.4952947047}, {1.0, 0.9865339372}, {2.0, 1.9568114470}};
    for (const Case& c : cases) {
        // A new tube for each case, since the filter state left by one input would be the starting
        // point of the next.
        CVereVuroTube tube = makeTube(vereVuroProductSettings());
        EXPECT_NEAR(settled(tube, c.x), c.y, 1e-9) << "x = " << c.x;
    }
}

TEST(VereVuro, ZeroInputGivesZero)
{
    for (int32_t type : {0, 1}) {
        CVereVuroSettings p = vereVuroProductSettings();
        p.type = type;
        CVereVuroTube tube = makeTube(p);
        // The output is filled with 1.0 beforehand, so a sample the routine fails to write shows
        // up as an error instead of passing as silence.
        std::vector<double> in(1000, 0.0), out(in.size(), 1.0);
        tube.process(in.data(), in.data(), out.data(), int32_t(in.size()));
        for (double y : out)
            ASSERT_NEAR(y, 0.0, 1e-15) << "type " << type;
    }
}

TEST(VereVuro, KneeCases)
{
    struct Case {
        double ratio, width, u, expected;
        const char* label;
    };
    // A width of 2 starts the knee at -1, where the curve still returns u. A ratio of 0.001 means
    // 1000:1, past the 500:1 bound, so u = 5 gives 0.
    const Case cases[] = {
        {0.5, 0.0, -1.0, -1.0, "width 0: identity below 0"},
        {0.5, 0.0, 0.0, 0.0, "width 0: 0 stays"},
        {0.5, 0.0, 2.0, 1.0, "width 0: slope above"},
        {1.0, 0.0, 1.0, 0.9999, "1:1 keeps a slope just below 1"},
        {0.001, 0.0, 5.0, 0.0, "beyond 500:1 the slope is 0"},
        {0.5, 2.0, -1.0, -1.0, "knee start"},
        {0.5, 2.0, -3.0, -3.0, "below the knee"},
    };
    for (const Case& c : cases) {
        CVereVuroKnee knee;
        knee.setup(c.ratio, c.width);
        EXPECT_DOUBLE_EQ(knee.curve(c.u), c.expected) << c.label;
    }
    CVereVuroKnee flat;
    flat.setup(0.5, 0.0);
    // With h and e both 0 no u lies between them, so the arc branch cannot be reached.
    EXPECT_EQ(flat.h, 0.0);
    EXPECT_EQ(flat.t, 0.0);
    EXPECT_EQ(flat.q, 0.0);
    EXPECT_EQ(flat.e, 0.0);
    EXPECT_TRUE(std::isnan(flat.curve(std::numeric_limits<double>::quiet_NaN())));
}

TEST(VereVuro, TypeSelectsRoutine)
{
    // These values all select the feedback routine, the unknown ones included. ProductFigures
    // holds the counterpart, type 1.
    for (int32_t type : {-1, 0, 2, 7}) {
        CVereVuroSettings p = vereVuroProductSettings();
        p.type = type;
        EXPECT_FALSE(makeTube(p).runsSideFilter()) << type;
    }
}

// Odd lengths and block splits, hot input (all three knee branches, both
// arcs), each routine against the plain loop.
TEST(VereVuro, RoutinesMatchPlainLoopBitForBit)
{
    // The upper line of knee A begins at u = 1.748, which with biasI -1.8 takes x above 3.548.
    // Noise within plus or minus 1 would need a gain of about 4 to get there.
    const std::vector<double> x = scaled(test::uniformNoise(4099, 7), 4.0);
    const std::vector<double> v = scaled(test::uniformNoise(4099, 8), 3.0);
    for (int32_t type : {0, 1}) {
        // 4099 is 64 * 64 + 3, so block 64 ends on three samples and block 2 on a single one.
        // Small blocks also show whether the state is carried over correctly between calls.
        for (int32_t block : {1, 2, 3, 64, 255, 4099}) {
            CVereVuroSettings p = vereVuroProductSettings();
            p.type = type;
            // A gain other than 1 makes a forgotten or doubled factor visible in the side-filter
            // output.
            p.makeupGain = 1.3;
            CVereVuroTube tube = makeTube(p);
            PlainTube plain(tube);
            std::vector<double> got(x.size()), want(x.size());
            for (int32_t i = 0; i < int32_t(x.size()); i += block) {
                const int32_t n = std::min<int32_t>(block, int32_t(x.size()) - i);
                tube.process(x.data() + i, v.data() + i, got.data() + i, n);
                if (type == 1)
                    plain.sideFilter(x.data() + i, v.data() + i, want.data() + i, n);
                else
                    plain.feedback(x.data() + i, v.data() + i, want.data() + i, n);
            }
            EXPECT_TRUE(sameVereVuroBits(got, want)) << "type " << type << ", block " << block;
        }
    }
}

// At every processor level this machine runs, over blocks of odd and even
// length.
TEST(VereVuro, ChannelPairMatchesEachChannel)
{
    const std::vector<double> x0 = scaled(test::uniformNoise(1068, 1), 4.0);
    const std::vector<double> x1 = scaled(test::uniformNoise(1068, 2), 2.0);
    // each channel with its own settings
    CVereVuroSettings other = vereVuroProductSettings();
    // Knee A of this channel starts at -1.0 instead of -1.75, and its mix gain and filter
    // frequency differ too, so a figure taken from the wrong channel changes the bits.
    other.kneeA = 2.0;
    other.gainV = 0.3;
    other.feedFreq = 120.0;
    for (uint32_t level : test::machineLevels()) {
        // Set before the tubes are made, so that setup and processing both run at the forced
        // level.
        const test::CForcedLevel forced(level);
        CVereVuroTube left = makeTube(vereVuroProductSettings());
        CVereVuroTube right = makeTube(other);
        PlainTube plainL(left), plainR(right);
        std::vector<double> o0(x0.size()), o1(x0.size()), w0(x0.size()), w1(x0.size());
        int32_t at = 0;
        // The lengths add up to 1068, the length of the noise. The single-sample block and the
        // short ones start from the state the long one left.
        for (int32_t n : {1001, 1, 2, 64}) {
            const double* main[2] = {x0.data() + at, x1.data() + at};
            double* out[2] = {o0.data() + at, o1.data() + at};
            left.processSideFilterPair(right, main, main, out, n);
            plainL.sideFilter(main[0], main[0], w0.data() + at, n);
            plainR.sideFilter(main[1], main[1], w1.data() + at, n);
            at += n;
        }
        EXPECT_TRUE(sameVereVuroBits(o0, w0)) << "level " << level;
        EXPECT_TRUE(sameVereVuroBits(o1, w1)) << "level " << level;
        // The pair routine has to write both states back. The outputs alone would not show a state
        // lost after the last block.
        EXPECT_EQ(left.state(), plainL.state) << "level " << level;
        EXPECT_EQ(right.state(), plainR.state) << "level " << level;
    }
}

// y1 of the auto gain is a rounding remainder (auto-gain point 0) or exactly
// the offset (gain I 0 with both knees flat at the bias): no infinite gain.
TEST(VereVuro, AutoGainWithoutLevelIsOne)
{
    struct Case {
        double autoGainPoint, gainI, kneeA, kneeB;
        const char* label;
    };
    // In the second case u is -1.8 whatever the input. Both flat knees return it unchanged, so the
    // curve equals the offset and there is no level to derive a gain from.
    const Case cases[] = {
        {0.0, 1.0, 3.5, 4.8, "auto-gain point 0"},
        {1.009, 0.0, 0.0, 0.0, "gain I 0, flat knees"},
    };
    for (const Case& c : cases) {
        CVereVuroSettings p = vereVuroProductSettings();
        // The feedback routine is the one whose output is multiplied by the auto gain; the side
        // filter uses the makeup gain.
        p.type = 0;
        p.autoGainPoint = c.autoGainPoint;
        p.gainI = c.gainI;
        p.kneeA = c.kneeA;
        p.kneeB = c.kneeB;
        CVereVuroTube tube = makeTube(p);
        EXPECT_EQ(tube.autoGain(), 1.0) << c.label;
        const std::vector<double> x = test::uniformNoise(512, 3);
        std::vector<double> out(x.size());
        tube.process(x.data(), x.data(), out.data(), int32_t(x.size()));
        for (double y : out)
            ASSERT_TRUE(std::isfinite(y)) << c.label;
    }
}

// "feed-freq-inv" with type 1: the side filter runs with |k| and stays
// bounded (the inverted pole would be at 1 + |k|); with type 0 the
// inverted feedback is stable as it is.
TEST(VereVuro, InvertedFeedbackStaysStable)
{
    // Ten seconds of noise, long enough for a filter with its pole outside the unit circle to
    // overflow.
    const std::vector<double> x = test::uniformNoise(size_t(kVereVuroRate) * 10, 4);
    for (int32_t type : {0, 1}) {
        CVereVuroSettings p = vereVuroProductSettings();
        p.type = type;
        p.feedFreq = 2000.0;
        p.feedInvert = true;
        CVereVuroTube tube = makeTube(p);
        EXPECT_LT(tube.k(), 0.0);
        std::vector<double> out(x.size());
        tube.process(x.data(), x.data(), out.data(), int32_t(x.size()));
        double peak = 0.0;
        for (double y : out)
            peak = std::max(peak, std::fabs(y));
        EXPECT_LT(peak, 10.0) << "type " << type;
        EXPECT_TRUE(std::isfinite(tube.state()));
        if (type == 1) { // the same as without inversion
            // The side filter uses the magnitude of k, so dropping the inversion changes a sign
            // that the loop discards, and the outputs must agree to the bit.
            p.feedInvert = false;
            CVereVuroTube plain = makeTube(p);
            std::vector<double> want(x.size());
            plain.process(x.data(), x.data(), want.data(), int32_t(x.size()));
            EXPECT_TRUE(sameVereVuroBits(out, want));
        }
    }
}

TEST(VereVuro, NonFiniteStateClearsAfterTheBlock)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    {
        // A side-filter state beyond the state limit is as lost as a NaN (the
        // feedback type replaces its state with every sample).
        CVereVuroSettings p = vereVuroProductSettings();
        p.type = 1;
        CVereVuroTube tube = makeTube(p);
        std::vector<double> in(64, 0.25), out(64);
        // Finite, and after 64 samples still about 0.63e200, so a check for NaN and infinity alone
        // would let it through.
        tube.setState(1e200);
        tube.process(in.data(), in.data(), out.data(), 64);
        EXPECT_EQ(tube.state(), 0.0);
    }
    for (int32_t type : {0, 1}) {
        for (double b : bad) {
            CVereVuroSettings p = vereVuroProductSettings();
            p.type = type;
            CVereVuroTube tube = makeTube(p);
            std::vector<double> in(64, 0.25), out(64);
            // The bad sample enters through both the main and the side input. An infinity becomes
            // a NaN in the state by the next sample at the latest, as infinity minus infinity, and
            // the good samples after it cannot remove it.
            in[10] = b;
            tube.process(in.data(), in.data(), out.data(), 64);
            EXPECT_EQ(tube.state(), 0.0) << "type " << type << ", " << b;
            std::fill(in.begin(), in.end(), 0.25);
            // The second block must be finite because the state was cleared after the first. The
            // output of the first block is deliberately not examined.
            tube.process(in.data(), in.data(), out.data(), 64);
            for (double y : out)
                ASSERT_TRUE(std::isfinite(y)) << "type " << type << ", " << b;
        }
    }
}

} // namespace
} // namespace zel
