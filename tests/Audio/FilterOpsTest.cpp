// The filter operations: biquad and first-order fades, the specialised
// numerators, the half-band polyphase structure, and what a NaN or Inf input
// leaves behind.

#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Signal = std::vector<double>;

// Noise plus a sine, the same every run.
Signal testSignal(size_t n, uint32_t seed = 1)
{
    // The generator's multiply and add wrap modulo 2^32, and r >> 8 keeps the upper 24 bits, so
    // the noise lies in [-0.25, 0.25) and the sum with the sine stays within 0.75 of zero. With
    // seed 1 the first r is 1015568748, which gives a first sample of about -0.132, as the sine
    // starts at 0.
    Signal s(n);
    uint32_t r = seed;
    for (size_t i = 0; i < n; ++i) {
        r = r * 1664525u + 1013904223u;
        s[i] = 0.5 * std::sin(0.05 * double(i)) + (double(r >> 8) / double(1 << 24) - 0.5) * 0.5;
    }
    return s;
}

// One stage of an op set on its own state block.
class OpStage {
public:
    // The set is held by reference, so it must outlive the stage. The constructor runs init, so a
    // new stage is ready to process.
    OpStage(const CDCDAWOpSet& set, const std::vector<double>& coeffs, double fs) : set_(set), fs_(fs)
    {
        // The byte size becomes a count of doubles: 224 bytes make 28. The NaN fill means that a
        // memory init leaves unset spreads into the output and fails the comparisons, where a zero
        // fill would hide it.
        state_.assign(set.stateSize / sizeof(double), std::nan("")); // the block's content is undefined
        init(coeffs);
    }
    void init(const std::vector<double>& c) { setup(*set_.init, c); }
    // Unlike init, update works on a state block already in use, so it must follow an init. The
    // new coefficients arrive through a fade for the biquad and first-order sets.
    void update(const std::vector<double>& c) { setup(*set_.update, c); }
    Signal run(const Signal& in)
    {
        Signal out(in.size());
        // The process operation takes the sample count, then output, state and input. The
        // const_cast only fits the input to runOp's pointer type.
        runOp(*set_.process, int32_t(in.size()), out.data(), state_.data(), const_cast<double*>(in.data()));
        return out;
    }
    // A block of one sample moves a fade on by one sample, so a test can read the state between
    // any two samples.
    double step(double x) { return run(Signal{x})[0]; }

    // T must be the state type of the stage's own op set. The reference looks straight into the
    // block, so later steps and updates show through it; use stateCopy to keep a moment.
    template<typename T> T& state() { return *reinterpret_cast<T*>(state_.data()); }
    std::vector<double> stateCopy() const { return state_; }

private:
    // For init and update the count is the number of coefficients, not of samples: 5 for a biquad,
    // 3 for a first-order filter, 2K for a half-band. The sample rate goes along because the fade
    // length is derived from it.
    void setup(const CDCDAWOp& op, const std::vector<double>& c)
    {
        runOp(op, int32_t(c.size()), state_.data(), const_cast<double*>(c.data()), nullptr, fs_);
    }

    const CDCDAWOpSet& set_;
    double fs_;
    std::vector<double> state_;
};

// Biquad coefficient blocks b0, b1, b2, a1, a2 of the cookbook's forms (Q 0.707).
struct Cookbook {
    // The cosine of the angular frequency, and its sine over 2Q. For 1000 Hz at 48000 Hz these are
    // about 0.9914 and 0.0923.
    double c, alpha;
    Cookbook(double f, double fs)
    {
        const double w = 2.0 * M_PI * f / fs;
        c = std::cos(w);
        alpha = std::sin(w) / (2.0 * 0.7071);
    }
    // Divides everything by a0 so that the leading denominator coefficient is an implied 1. The
    // denominator depends on c and alpha alone, so all the forms of one Cookbook share their poles
    // and differ in the numerator.
    std::vector<double> norm(double b0, double b1, double b2) const
    {
        const double a0 = 1.0 + alpha;
        return {b0 / a0, b1 / a0, b2 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    // Here b2 = b0 and b1 = 2 b0. At 0 Hz numerator and denominator both sum to 2 (1 - c) before
    // the division, so the gain is 1.
    std::vector<double> lowPass() const { return norm((1 - c) / 2, 1 - c, (1 - c) / 2); }
    // The same relation with the sign of b1 turned: b1 = -2 b0, so the numerator sums to zero and
    // 0 Hz is blocked.
    std::vector<double> highPass() const { return norm((1 + c) / 2, -(1 + c), (1 + c) / 2); }
    // Here b1 = 0 and b2 = -b0, so one coefficient describes the numerator.
    std::vector<double> bandPass() const { return norm(alpha, 0, -alpha); }
    // Here b2 = b0 and b1 = a1, since both middle terms are -2c / a0.
    std::vector<double> notch() const { return norm(1, -2 * c, 1); }
    // The centre gain is 2 alpha / alpha = 2, about 6 dB. b0 and b2 differ in size, so this block
    // meets none of the relations of the four special forms and needs the general numerator.
    std::vector<double> peak() const { return norm(1 + alpha * 2, -2 * c, 1 - alpha * 2); }
    std::vector<double> of(CDCDAWBiquadForm form) const
    {
        switch (form) {
        case CDCDAWBiquadForm::kLowPass:
            return lowPass();
        case CDCDAWBiquadForm::kHighPass:
            return highPass();
        case CDCDAWBiquadForm::kBandPass:
            return bandPass();
        case CDCDAWBiquadForm::kNotch:
            return notch();
        case CDCDAWBiquadForm::kGeneral:
            break;
        }
        // kGeneral leaves the switch and lands here, which gives it a block that no special form
        // could run.
        return peak();
    }
};

const CDCDAWOpSet& generalBiquad()
{
    return biquadOpSet(CDCDAWBiquadForm::kGeneral);
}

// ---------------------------------------------------------------- fades

TEST(FilterOps, FadeLengthsRoundHalfAwayAndAreAtLeastOneSample)
{
    const std::vector<double> block = Cookbook(1000, 48000).peak();
    const std::vector<double> firstOrder = {0.1, -0.9, -0.9};
    struct Case {
        double fs;
        int32_t biquad, firstOrder;
    } cases[] = {
        {48000, 1200, 720}, {44100, 1103, 662}, {96000, 2400, 1440}, {20, 1, 1}, // 0.5 and 0.3 samples
        {10, 1, 1},         {33, 1, 1},         {0, 1, 1},           {std::nan(""), 1, 1},
    };
    // The lengths are 25 ms for the biquad and 15 ms for the first-order filter. At 44100 Hz that
    // is 1102.5 and 661.5 samples, rounded up to 1103 and 662. At 20 Hz, 0.3 rounds to 0 and is
    // raised to 1; a rate of 0 or NaN also ends at 1.
    for (const Case& c : cases) {
        OpStage biquad(generalBiquad(), block, c.fs);
        OpStage lp(firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass), firstOrder, c.fs);
        // No update has run yet: init alone must have stored the length.
        EXPECT_EQ(biquad.state<CDCDAWBiquadState>().fadeLength, c.biquad) << c.fs;
        EXPECT_EQ(lp.state<CDCDAWFirstOrderState>().fadeLength, c.firstOrder) << c.fs;
    }
}

// The first sample of a fade is the old filter's; N samples later the new
// coefficients are in force, the output continues without a step and soon
// equals the new filter run from the start.
TEST(FilterOps, BiquadFadeGoesFromTheOldFilterToTheNewOne)
{
    const double fs = 48000;
    const std::vector<double> a = Cookbook(500, fs).lowPass(), b = Cookbook(4000, fs).lowPass();
    const Signal x = testSignal(6000);
    for (CDCDAWBiquadForm form : {CDCDAWBiquadForm::kGeneral, CDCDAWBiquadForm::kLowPass}) {
        const CDCDAWOpSet& set = biquadOpSet(form);
        // All three stages see the same samples throughout. Old and fresh are the two ends of the
        // fade, so a sample missed by one of them would shift its memories and spoil the
        // comparison.
        OpStage fading(set, a, fs), old(set, a, fs), fresh(set, b, fs);
        const Signal warm(x.begin(), x.begin() + 1000);
        fading.run(warm);
        old.run(warm);
        fresh.run(warm);
        fading.update(b);
        const int32_t n = fading.state<CDCDAWBiquadState>().fadeLength;
        ASSERT_EQ(n, 1200);

        EXPECT_EQ(fading.step(x[1000]), old.step(x[1000])) << "weight 1 for the old filter";
        fresh.step(x[1000]);
        double prev = 0, maxStep = 0;
        // Sample 0 of the fade is already done, so the loop takes the other 1199 and leaves the
        // stage exactly at the end of the fade.
        for (int32_t i = 1; i < n; ++i) {
            const double y = fading.step(x[size_t(1000 + i)]);
            fresh.step(x[size_t(1000 + i)]);
            // At i = 1 prev is still its initial 0, not an output, so that difference would
            // inflate the limit used below.
            if (i > 1)
                maxStep = std::max(maxStep, std::fabs(y - prev));
            prev = y;
        }
        const CDCDAWBiquadState& s = fading.state<CDCDAWBiquadState>();
        EXPECT_EQ(s.remaining, 0);
        // The target has become the active set. The state keeps the feedback coefficients negated,
        // hence m2 against -b[4].
        EXPECT_EQ(s.active.b0, b[0]);
        EXPECT_EQ(s.active.m2, -b[4]);
        const double after = fading.step(x[size_t(1000 + n)]);
        // The signal moves by itself from sample to sample, so the limit is relative: half as much
        // again as the largest step seen during the fade.
        EXPECT_LE(std::fabs(after - prev), 1.5 * maxStep) << "no step at the end of the fade";
        fresh.step(x[size_t(1000 + n)]);
        // the difference of the memories dies away like any transient
        double worst = 0;
        // Every remaining sample is stepped to keep both stages aligned, but only the last 1000
        // count. From index 2201 to 5000 the old memories have 2799 samples to decay.
        for (size_t i = size_t(1001 + n); i < x.size(); ++i) {
            const double d = std::fabs(fading.step(x[i]) - fresh.step(x[i]));
            if (i >= x.size() - 1000)
                worst = std::max(worst, d);
        }
        EXPECT_LT(worst, 1e-12);
    }
}

// Three updates in one fade: the second is dropped, the third starts a second
// fade on the sample after the first fade ends.
TEST(FilterOps, UpdatesDuringAFadeWaitAndTheLastOneWins)
{
    const double fs = 48000;
    const std::vector<double> a = Cookbook(500, fs).peak(), b = Cookbook(2000, fs).peak(),
                              c = Cookbook(8000, fs).peak(), d = Cookbook(300, fs).peak();
    const Signal x = testSignal(4000);
    // Both stages get b and d, and only the first also gets c. If c is truly dropped, the two
    // outputs are identical.
    OpStage three(generalBiquad(), a, fs), two(generalBiquad(), a, fs);
    Signal y3, y2;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i == 100) {
            three.update(b);
            two.update(b);
        }
        if (i == 200)
            three.update(c);
        if (i == 300) {
            three.update(d);
            two.update(d);
        }
        y3.push_back(three.step(x[i]));
        y2.push_back(two.step(x[i]));
        const CDCDAWBiquadState& s = three.state<CDCDAWBiquadState>();
        // The fade begun at sample 100 covers 100 to 1299. On that last sample b becomes active
        // and the waiting d moves from pending to target, so the second fade covers 1300 to 2499
        // and is over well before the signal ends.
        if (i == 100 + 1200 - 1) { // the last sample of the first fade
            EXPECT_EQ(s.active.b0, b[0]);
            EXPECT_EQ(s.target.b0, d[0]);
            EXPECT_EQ(s.remaining, 1200) << "the second fade starts with the next sample";
            EXPECT_EQ(s.hasPending, 0);
        }
    }
    // Exact equality, because both stages must have done the same arithmetic; any trace of c would
    // show.
    EXPECT_EQ(y3, y2);
    EXPECT_EQ(three.state<CDCDAWBiquadState>().active.b0, d[0]);
    EXPECT_EQ(three.state<CDCDAWBiquadState>().remaining, 0);
}

TEST(FilterOps, ACountOfZeroChangesNothingAlsoMidFade)
{
    const double fs = 48000;
    struct Case {
        const char* label;
        const CDCDAWOpSet& set;
        std::vector<double> first, second;
    } cases[] = {
        {"biquad", generalBiquad(), Cookbook(500, fs).peak(), Cookbook(900, fs).peak()},
        {"first order", firstOrderOpSet(CDCDAWFirstOrderForm::kHighPassGain), {0.9, -0.8, -0.5}, {0.7, -0.6, -0.3}},
        {"half band", *halfBandOpSet(2), {0.1, 0.5, 0.3, 0.8}, {0.1, 0.5, 0.3, 0.8}},
    };
    // Ten samples after the update, the biquad is 10 into a fade of 1200 and the first-order
    // filter 10 into one of 720, so the fade counters and weights are live when the empty block
    // arrives.
    for (const Case& c : cases) {
        OpStage stage(c.set, c.first, fs);
        stage.run(testSignal(300));
        stage.update(c.second);
        stage.run(testSignal(10));
        const std::vector<double> before = stage.stateCopy();
        std::vector<double> state = stage.stateCopy();
        // With a count of 0 the null input and output must not be touched.
        runOp(*c.set.process, 0, nullptr, state.data(), nullptr);
        // Compared as bytes, since words that init leaves alone still hold the NaN fill, and NaN
        // never equals itself as a number.
        EXPECT_EQ(std::memcmp(state.data(), before.data(), state.size() * sizeof(double)), 0) << c.label;
    }
}

// ---------------------------------------------------------------- biquad forms

// The specialised numerators compute what the general one does from
// coefficients that satisfy their relations, steadily and in a fade.
TEST(FilterOps, SpecialisedBiquadFormsMatchTheGeneralForm)
{
    const double fs = 48000;
    const Signal x = testSignal(3000);
    for (CDCDAWBiquadForm form : {CDCDAWBiquadForm::kLowPass, CDCDAWBiquadForm::kHighPass, CDCDAWBiquadForm::kBandPass,
                                  CDCDAWBiquadForm::kNotch}) {
        const std::vector<double> a = Cookbook(700, fs).of(form), b = Cookbook(5000, fs).of(form);
        OpStage special(biquadOpSet(form), a, fs), general(generalBiquad(), a, fs);
        // The first 1000 samples run steadily. The other 2000 hold the whole fade of 1200 and then
        // 800 samples on the new coefficients.
        const Signal steady(x.begin(), x.begin() + 1000), rest(x.begin() + 1000, x.end());
        const Signal s1 = special.run(steady), g1 = general.run(steady);
        special.update(b);
        general.update(b);
        const Signal s2 = special.run(rest), g2 = general.run(rest);
        double worst = 0;
        for (size_t i = 0; i < s1.size(); ++i)
            worst = std::max(worst, std::fabs(s1[i] - g1[i]));
        for (size_t i = 0; i < s2.size(); ++i)
            worst = std::max(worst, std::fabs(s2[i] - g2[i]));
        // The two forms may order their arithmetic differently, so the match is to rounding and
        // not to the bit.
        EXPECT_LT(worst, 1e-12) << biquadProcessOp(form).name;
    }
}

TEST(FilterOps, OpSetsNameTheirRecords)
{
    EXPECT_STREQ(generalBiquad().init->name, "VORUD_fltbiqi");
    EXPECT_STREQ(generalBiquad().update->name, "VORUD_fltbiqu");
    EXPECT_EQ(generalBiquad().stateSize, 224u);
    EXPECT_STREQ(biquadOpSet(CDCDAWBiquadForm::kNotch).process->name, "VORUD_fltbiqnotch");
    EXPECT_STREQ(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPassGain).process->name, "VORUD_flthp1g");
    EXPECT_EQ(firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass).stateSize, 128u);
    // K counts the allpass sections of one chain, while the names carry the total of both: K = 3
    // gives VORUD_flthbf6 and a state of 320 bytes.
    for (int k = 1; k <= 8; ++k) {
        const CDCDAWOpSet* set = halfBandOpSet(k);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(std::string(set->init->name), "VORUD_flthbf" + std::to_string(2 * k) + "i");
        EXPECT_EQ(std::string(set->update->name), "VORUD_flthbf" + std::to_string(2 * k) + "u");
        EXPECT_EQ(std::string(set->process->name), "VORUD_flthbf" + std::to_string(2 * k));
        EXPECT_EQ(set->stateSize, uint32_t(80 * (k + 1)));
        EXPECT_EQ(set->process->argumentCount, 3u);
    }
    // K runs from 1 to 8; outside that range the lookup returns null, so a caller must check
    // before dereferencing.
    EXPECT_EQ(halfBandOpSet(0), nullptr);
    EXPECT_EQ(halfBandOpSet(9), nullptr);
}

// ---------------------------------------------------------------- first order

TEST(FilterOps, FirstOrderFormsAreTheSmootherItsComplementAndTheScaledComplement)
{
    const double fs = 48000;
    const double g = 0.2, k = 0.7;
    // b0, b1, a1 with g = a1 + 1 and k = b1 / a1
    const std::vector<double> block = {0.0, k * (g - 1.0), g - 1.0};
    const Signal x = testSignal(500);
    OpStage lp(firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass), block, fs);
    OpStage hp(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPass), block, fs);
    OpStage hpg(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPassGain), block, fs);
    const Signal l = lp.run(x), h = hp.run(x), hg = hpg.run(x);
    // Recovering g and k rounds, so the reference below uses the stored values. That allows exact
    // comparison, while g and k themselves are checked to within a few units in the last place.
    const double gs = hpg.state<CDCDAWFirstOrderState>().g, ks = hpg.state<CDCDAWFirstOrderState>().k;
    EXPECT_DOUBLE_EQ(gs, g);
    EXPECT_DOUBLE_EQ(ks, k);
    double z = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // The memory moves first and the outputs use its new value. From silence, an input of 1
        // gives z = 0.2, so the low-pass yields 0.2, the high-pass 0.8 and the scaled one 0.56.
        z = z + (x[i] - z) * gs;
        EXPECT_EQ(l[i], z);
        EXPECT_EQ(h[i], x[i] - z);
        EXPECT_EQ(hg[i], (x[i] - z) * ks);
    }
    // a low-pass block (b1 = 0) gives k = 0 (or -0), never read
    OpStage plain(firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass), {g, 0.0, g - 1.0}, fs);
    EXPECT_EQ(std::fabs(plain.state<CDCDAWFirstOrderState>().k), 0.0);
}

TEST(FilterOps, FirstOrderFadeInterpolatesTheCoefficients)
{
    const double fs = 48000;
    const std::vector<double> a = {0, -0.9 * 2.0, -0.9}, b = {0, -0.4 * 3.0, -0.4}; // g 0.1 k 2, g 0.6 k 3
    const Signal x = testSignal(2000);
    OpStage stage(firstOrderOpSet(CDCDAWFirstOrderForm::kHighPassGain), a, fs);
    stage.run(Signal(x.begin(), x.begin() + 500));
    double z = stage.state<CDCDAWFirstOrderState>().z;
    stage.update(b);
    const int32_t n = stage.state<CDCDAWFirstOrderState>().fadeLength;
    ASSERT_EQ(n, 720);
    // the weight runs along 0.5 cos(pi i / N)
    for (int32_t i = 0; i < n; ++i) {
        // c falls from 0.5 towards -0.5, so the old weight 0.5 + c starts at 1. Halfway, at i =
        // 360, c is 0 and the blend is g = 0.35 and k = 2.5.
        const double c = 0.5 * std::cos(M_PI * i / n);
        const double g = (0.5 + c) * 0.1 + (0.5 - c) * 0.6, k = (0.5 + c) * 2.0 + (0.5 - c) * 3.0;
        z = z + (x[size_t(500 + i)] - z) * g;
        ASSERT_NEAR(stage.step(x[size_t(500 + i)]), (x[size_t(500 + i)] - z) * k, 1e-9) << i;
        // Taking the memory back from the stage keeps rounding differences from adding up, so the
        // tolerance covers one sample's error at a time.
        z = stage.state<CDCDAWFirstOrderState>().z;
    }
    const CDCDAWFirstOrderState& s = stage.state<CDCDAWFirstOrderState>();
    EXPECT_EQ(s.remaining, 0);
    EXPECT_DOUBLE_EQ(s.g, 0.6);
    EXPECT_DOUBLE_EQ(s.k, 3.0);
}

// ---------------------------------------------------------------- half band

// The direct form of each allpass section, v = a u + u[-2] - a v[-2], and
// the polyphase sum, independently of the operation's arrangement.
Signal halfBandReference(const std::vector<double>& a, const std::vector<double>& b, const Signal& x)
{
    // Runs the signal through the sections in series, each starting from silence. With c = 0.5 an
    // impulse comes out of one section as 0.5, 0, 0.75, 0, -0.375: the magnitude response is flat
    // and only the phase changes.
    auto chain = [&x](const std::vector<double>& coeffs) {
        Signal u = x;
        for (double c : coeffs) {
            Signal v(u.size());
            for (size_t n = 0; n < u.size(); ++n) {
                const double u2 = n >= 2 ? u[n - 2] : 0.0, v2 = n >= 2 ? v[n - 2] : 0.0;
                v[n] = c * u[n] + u2 - c * v2;
            }
            u = v;
        }
        return u;
    };
    const Signal ya = chain(a), yb = chain(b);
    Signal y(x.size());
    // The second chain is one sample late. At 0 Hz both branches agree and the halved sum is 1; at
    // half the sample rate the delay flips the sign of one and they cancel, which makes the pair a
    // low-pass.
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = 0.5 * (ya[n] + (n >= 1 ? yb[n - 1] : 0.0));
    return y;
}

std::vector<double> halfBandCoefficients(int k)
{
    std::vector<double> c;
    for (int j = 0; j < 2 * k; ++j)
        c.push_back(0.05 + 0.9 * (j % k) / k + (j >= k ? 0.03 : 0.0));
    return c;
}

// A redesign hands a running half-band its coefficients again (its format
// changed, the coefficients did not): the rings go on, where a restart from
// silence would step the output.
TEST(FilterOps, HalfBandUpdateKeepsTheRunningHistory)
{
    for (int k = 1; k <= 8; ++k) {
        const std::vector<double> c = halfBandCoefficients(k);
        OpStage updated(*halfBandOpSet(k), c, 96000.0), plain(*halfBandOpSet(k), c, 96000.0);
        const Signal x = testSignal(600);
        const Signal head(x.begin(), x.begin() + 300), tail(x.begin() + 300, x.end());
        // The runs inside this check also fill both histories, so the update below meets a stage
        // in motion.
        EXPECT_EQ(updated.run(head), plain.run(head));
        updated.update(c);
        EXPECT_EQ(updated.run(tail), plain.run(tail)) << k;
    }
}

TEST(FilterOps, HalfBandIsThePolyphaseSumOfTwoAllpassChains)
{
    const Signal impulse = [] {
        Signal s(300, 0.0);
        s[0] = 1.0;
        return s;
    }();
    const Signal noise = testSignal(300);
    for (int k = 1; k <= 8; ++k) {
        const std::vector<double> c = halfBandCoefficients(k);
        const std::vector<double> a(c.begin(), c.begin() + k), b(c.begin() + k, c.end());
        for (const Signal* x : {&impulse, &noise}) {
            // A new stage for each signal, because the reference also starts from silence.
            OpStage stage(*halfBandOpSet(k), c, 48000);
            const Signal y = stage.run(*x), ref = halfBandReference(a, b, *x);
            double worst = 0;
            for (size_t i = 0; i < y.size(); ++i)
                worst = std::max(worst, std::fabs(y[i] - ref[i]));
            EXPECT_LT(worst, 1e-14) << "K " << k;
        }
    }
}

// The history carries over block boundaries of any length, odd ones
// included: the output does not depend on how the signal is cut.
TEST(FilterOps, HalfBandOutputDoesNotDependOnTheBlockSizes)
{
    const std::vector<double> c = halfBandCoefficients(5);
    const Signal x = testSignal(1000);
    OpStage whole(*halfBandOpSet(5), c, 48000);
    const Signal expected = whole.run(x);
    // A section reaches two samples back, so cuts of 1, 3 and 7 make blocks start at odd positions
    // of the signal.
    for (size_t cut : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(256)}) {
        OpStage pieces(*halfBandOpSet(5), c, 48000);
        Signal y;
        for (size_t i = 0; i < x.size(); i += cut) {
            // The last piece may be short: with cuts of 7 it holds 6 samples, and the minimum
            // keeps the iterator inside the signal.
            const Signal part = pieces.run(Signal(x.begin() + long(i), x.begin() + long(std::min(x.size(), i + cut))));
            y.insert(y.end(), part.begin(), part.end());
        }
        EXPECT_EQ(y, expected) << "blocks of " << cut;
    }
}

TEST(FilterOps, HalfBandInitRestartsFromSilence)
{
    const std::vector<double> c = halfBandCoefficients(3);
    const Signal x = testSignal(200);
    OpStage fresh(*halfBandOpSet(3), c, 48000), used(*halfBandOpSet(3), c, 48000);
    const Signal expected = fresh.run(x);
    // An odd number of different samples leaves the history filled and at an odd position, both of
    // which init must undo.
    used.run(testSignal(33, 5));
    used.init(c);
    EXPECT_EQ(used.run(x), expected);
}

// ---------------------------------------------------------------- bad input

// A NaN or Inf in one block must not silence or poison the filter for ever:
// the memories restart from silence after that block.
TEST(FilterOps, NonFiniteInputDoesNotStayInTheMemories)
{
    const double fs = 48000;
    struct Case {
        const char* label;
        const CDCDAWOpSet& set;
        std::vector<double> coeffs, update;
    } cases[] = {
        {"biquad general", generalBiquad(), Cookbook(500, fs).peak(), Cookbook(900, fs).peak()},
        {"biquad low-pass", biquadOpSet(CDCDAWBiquadForm::kLowPass), Cookbook(500, fs).lowPass(),
         Cookbook(900, fs).lowPass()},
        {"biquad notch", biquadOpSet(CDCDAWBiquadForm::kNotch), Cookbook(500, fs).notch(), Cookbook(900, fs).notch()},
        {"low-pass 1", firstOrderOpSet(CDCDAWFirstOrderForm::kLowPass), {0.1, 0.0, -0.9}, {0.3, 0.0, -0.7}},
        {"high-pass 1", firstOrderOpSet(CDCDAWFirstOrderForm::kHighPass), {0.9, -0.9, -0.9}, {0.7, -0.7, -0.7}},
        {"half band", *halfBandOpSet(4), halfBandCoefficients(4), halfBandCoefficients(4)},
    };
    // 1e300 is finite, but a memory that holds it is as lost (it squares to
    // an infinity): the memories restart from silence as well.
    const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300};
    for (const Case& c : cases)
        for (double bad : kBad)
            for (bool fading : {false, true}) {
                // Each combination gets its own stage, so a failure under one bad value cannot
                // carry over to the next.
                OpStage stage(c.set, c.coeffs, fs);
                stage.run(testSignal(64));
                if (fading)
                    stage.update(c.update);
                Signal block = testSignal(64, 3);
                block[20] = bad;
                // The output of the bad block itself is discarded; the recovery has to be complete
                // from the first sample of the next call.
                stage.run(block);
                const Signal after = stage.run(testSignal(2000, 4));
                bool finite = true;
                // The input stays below 1, so 1e3 leaves ample room for a working filter, yet it
                // catches a remnant of 1e300 that is finite but still decaying.
                for (double v : after)
                    finite = finite && std::isfinite(v) && std::fabs(v) < 1e3;
                EXPECT_TRUE(finite) << c.label << " after " << bad << (fading ? " in a fade" : "");
            }
}

} // namespace
