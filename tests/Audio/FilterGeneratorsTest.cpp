// The coefficient generators (RBJ, Magnus, first order, half band, FIR
// low-pass), measured through the filter operations of the stages they
// append: a cosine in, the settled gain in dB out.

#include "FilterGenTree.h"

#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Designs filters from named inputs and checks the coefficients, the operation chosen for each
// stage, and the gain that stage has at given frequencies. Each test makes a generator from
// attributes, generates into the fixture's shared stage list, and then reads numerator,
// denominator or measured response. Each generate replaces the previous stages, so results to be
// compared are copied out first. A design that cannot be used shows up as an empty list, not as an
// error; bad attributes fail earlier, when the generator is initialised.
constexpr double kGeneratorFs = 48000.0;

class RBJGen : public FilterGenTree {};

TEST_F(RBJGen, TheProductShelvesGiveHalfTheirGainAtTheirFrequency)
{
    auto* low = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "7"}, {"is-type2", "true"}});
    auto* high = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "8"}, {"is-type2", "true"}});
    // The gain input is linear, so 9 dB goes in as about 2.818, and half of it in dB, 4.5, is
    // expected at the shelf frequency.
    generate(low, GenInputs{{"freq", 126}, {"gain", fromDb(9)}, {"bw", 1.15}}, kGeneratorFs);
    // Each row holds a frequency, the expected dB, the tolerance and a label.
    expectTable(kGeneratorFs,
                {{126, 4.5, 0.0005, "low shelf centre"},
                 {5, 9.0, 0.01, "low shelf plateau"},
                 {12000, 0.0, 0.001, "above the low shelf"}});
    generate(high, GenInputs{{"freq", 4900}, {"gain", fromDb(9)}, {"bw", 1.15}}, kGeneratorFs);
    expectTable(kGeneratorFs,
                {{4900, 4.5, 0.0005, "high shelf centre"},
                 {24000, 9.0, 0.001, "high shelf at fs / 2"},
                 {20, 0.0, 0.001, "below the high shelf"}});
}

TEST_F(RBJGen, ShelvesOfNoGainAreTheIdentity)
{
    for (const char* type : {"7", "8"}) {
        auto* gen = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", type}, {"is-type2", "true"}});
        generate(gen, GenInputs{{"freq", 800}, {"gain", 1.0}, {"bw", 1.5}}, kGeneratorFs);
        ASSERT_EQ(stages.count(), 1);
        const std::vector<double> b = numerator(), a = denominator();
        // The stored denominator leaves out its leading 1, so a numerator of 1, a[0], a[1] cancels
        // it completely. The comparison is exact: a shelf of gain 1 must not leave even a rounding
        // difference.
        EXPECT_EQ(b, (std::vector<double>{1.0, a[0], a[1]})) << "type " << type;
    }
}

// Each type measured through the operation its kind selects (Q 0.7071).
TEST_F(RBJGen, TypesAndTheirOperations)
{
    // Deep zeros have wide tolerances because their exact depth is rounding noise: -300 with 250
    // accepts anything from -550 to -50 dB. Type 3 peaks at Q, and 0.7071 is -3.01 dB; type 2
    // peaks at 0 dB for the same Q. Type 6 reaches the gain input, 2 or 6.02 dB, and type 10
    // reaches 2q, 1.4142 or 3.01 dB.
    struct Case {
        const char* type;
        const char* op;
        std::vector<ResponseCase> table;
    } cases[] = {
        {"0", "VORUD_fltbiqlp", {{1000, -3.0103, 0.001, "cut-off"}, {0, 0, 1e-9, "DC"}, {24000, -300, 250, "fs/2"}}},
        {"1", "VORUD_fltbiqhp", {{1000, -3.0103, 0.001, "cut-off"}, {24000, 0, 1e-9, "fs/2"}}},
        {"2", "VORUD_fltbiqbp", {{1000, 0, 1e-9, "centre"}, {100, -17.0, 0.05, "decade below"}}},
        {"3", "VORUD_fltbiqbp", {{1000, -3.0103, 0.001, "centre: peak gain Q"}}},
        {"4", "VORUD_fltbiqnotch", {{1000, -300, 200, "centre"}, {0, 0, 1e-9, "DC"}}},
        {"5", "VORUD_fltbiqcommon", {{300, 0, 1e-9, ""}, {1000, 0, 1e-9, ""}, {9000, 0, 1e-9, ""}}},
        {"6", "VORUD_fltbiqcommon", {{1000, 6.0206, 0.001, "centre"}, {0, 0, 1e-9, "DC"}}},
        {"10", "VORUD_fltbiqcommon", {{0, 0, 1e-9, "DC"}, {1000, 20 * std::log10(2 * 0.7071), 0.001, "centre: 2q"}}},
    };
    for (const Case& c : cases) {
        auto* gen = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", c.type}, {"is-q", "true"}});
        generate(gen, GenInputs{{"freq", 1000}, {"gain", 2.0}, {"bw", 0.7071}}, kGeneratorFs);
        ASSERT_EQ(stages.count(), 1) << c.type;
        // The process name is read through this pointer next, so a missing op set has to end the
        // test here.
        ASSERT_NE(stages[0]->opSet, nullptr);
        EXPECT_STREQ(stages[0]->opSet->process->name, c.op) << "type " << c.type;
        // Names the type in failures reported from inside expectTable, which knows only
        // frequencies.
        SCOPED_TRACE(std::string("type ") + c.type);
        expectTable(kGeneratorFs, c.table);
    }
}

TEST_F(RBJGen, AllPassTypesHaveUnitMagnitude)
{
    auto* radius = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "9"}, {"is-q", "true"}});
    generate(radius, GenInputs{{"freq", 3000}, {"gain", 1}, {"bw", 0.5}}, kGeneratorFs); // r = 0.5
    expectTable(kGeneratorFs, {{0, 0, 1e-10, "DC"}, {24000, 0, 1e-10, "fs/2"}, {3000, 0, 1e-9, "centre"}});
    // Gain and bw are both 0.5, so either mode arrives at the same q. The centre gain of type 10
    // is 2q, which is then 1, or 0 dB.
    for (const char* mode : {"is-q", "is-gain-q"}) {
        auto* resonator = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "10"}, {mode, "true"}});
        generate(resonator, GenInputs{{"freq", 2000}, {"gain", 0.5}, {"bw", 0.5}}, kGeneratorFs); // q 0.5: alpha = s
        expectTable(kGeneratorFs, {{0, 0, 1e-9, "DC"}, {2000, 0, 1e-9, "centre"}, {15000, 0, 1e-9, "above"}});
    }
}

TEST_F(RBJGen, InvertedLowPassIsNegatedAndKeepsItsForm)
{
    auto* plain = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "0"}});
    auto* inverted = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "0"}, {"is-inverted", "true"}});
    const GenInputs in{{"freq", 2000}, {"gain", 1}, {"bw", 1}};
    generate(plain, in, kGeneratorFs);
    // Copied now because the next generate clears the stages.
    const std::vector<double> b = numerator();
    generate(inverted, in, kGeneratorFs);
    const std::vector<double> n = numerator();
    EXPECT_EQ(n, (std::vector<double>{-b[0], -b[1], -b[2]}));
    // The low-pass operation is still selected, and the numerator keeps the 1, 2, 1 proportions of
    // a low-pass after the sign change.
    EXPECT_EQ(n[1], 2 * n[0]);
    EXPECT_EQ(n[2], n[0]);
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_fltbiqlp");
    // Measured before the plain filter replaces the inverted one in the list. A sign change does
    // not show in dB, so the two gains must agree.
    const double invertedDb = gainDb(1500, kGeneratorFs);
    generate(plain, in, kGeneratorFs);
    EXPECT_NEAR(invertedDb, gainDb(1500, kGeneratorFs), 1e-9);
}

// At exactly fs / 2 the octave formula divides by sin(pi), about 1e-16, and
// sinh overflows: such a stage would carry NaN, so none is appended.
TEST_F(RBJGen, NyquistAndAboveAndNonFiniteDesigns)
{
    // With a width of one octave the argument of sinh is 0.3466 w / sin(w). At 23999 Hz sin(w) is
    // about 1.3e-4 and the argument about 8300, far past the 710 or so where a double overflows.
    // At 23000 Hz it is about 8, which is harmless. The type2 and Q designs do not go through sinh
    // and still work at exactly fs / 2.
    struct Case {
        GenAttrs attrs;
        double freq, bw;
        int32_t stages;
        const char* label;
    } cases[] = {
        {{{"type", "6"}, {"is-type2", "true"}}, 24000, 1, 1, "fs/2, type2"},
        {{{"type", "6"}, {"is-q", "true"}}, 24000, 1, 1, "fs/2, Q"},
        {{{"type", "6"}}, 24000, 1, 0, "fs/2, octaves: sinh overflows"},
        {{{"type", "6"}, {"is-type2", "true"}}, 24000.001, 1, 0, "above fs/2"},
        {{{"type", "6"}, {"is-q", "true"}}, 1000, 0, 0, "Q of 0"},
        {{{"type", "6"}}, 23999, 1, 0, "just below fs/2, octaves: sinh overflows"},
        {{{"type", "6"}}, 23000, 1, 1, "octaves further below"},
    };
    for (const Case& c : cases) {
        auto* gen = make<CAudioFilterRBJGen>("audio:fltgen-rbj", c.attrs);
        generate(gen, GenInputs{{"freq", c.freq}, {"gain", fromDb(9)}, {"bw", c.bw}}, kGeneratorFs);
        EXPECT_EQ(stages.count(), c.stages) << c.label;
        // The first numerator and last denominator coefficients are checked for NaN and infinity,
        // since a stage count of 1 alone would not reveal them.
        if (stages.count() == 1) {
            EXPECT_TRUE(std::isfinite(numerator()[0]) && std::isfinite(denominator()[1])) << c.label;
        }
    }
}

TEST_F(RBJGen, GainQWinsOverQButBandwidthIsStillRequired)
{
    auto* both = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "2"}, {"is-q", "true"}, {"is-gain-q", "true"}});
    auto* q = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "2"}, {"is-q", "true"}});
    // The reference takes its Q of 3 from bw; the generator with both flags must get the same 3
    // from gain and ignore its bw of 0.2.
    generate(q, GenInputs{{"freq", 1000}, {"gain", 3}, {"bw", 3}}, kGeneratorFs);
    const std::vector<double> expected = numerator();
    generate(both, GenInputs{{"freq", 1000}, {"gain", 3}, {"bw", 0.2}}, kGeneratorFs);
    EXPECT_EQ(numerator(), expected);
    // Although bw has no influence on this design, leaving it out still means no stage.
    generate(both, GenInputs{{"freq", 1000}, {"gain", 3}}, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
}

// Inputs are looked up in order; any missing one, or an index outside the
// values, appends nothing.
TEST_F(RBJGen, MissingInputsAppendNothing)
{
    auto* gen = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "6"}});
    generate(gen, GenInputs{{"freq", 1000}, {"bw", 1}}, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
    GenInputs outside{{"freq", 1000}, {"gain", 2}, {"bw", 1}};
    // Three values have indexes 0 to 2, so 3 is the first one outside.
    outside.setIndex("gain", 3);
    generate(gen, outside, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
    outside.setIndex("gain", -1);
    generate(gen, outside, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
    // Values are found by name, so listing them in reverse changes nothing.
    generate(gen, GenInputs{{"bw", 1}, {"gain", 2}, {"freq", 1000}}, kGeneratorFs); // order of the values is free
    EXPECT_EQ(stages.count(), 1);
}

TEST_F(RBJGen, TypesOutsideTheTableFail)
{
    EXPECT_EQ(initError("audio:fltgen-rbj", {{"type", "11"}}), "Invalid filter type '11' specified.");
    EXPECT_EQ(initError("audio:fltgen-rbj", {{"type", "-1"}}), "Invalid filter type '-1' specified.");
    // Type 10 is the last one accepted, and a missing type attribute is accepted too.
    EXPECT_EQ(initError("audio:fltgen-rbj", {{"type", "10"}}), "(no error)");
    EXPECT_EQ(initError("audio:fltgen-rbj", {}), "(no error)");
}

// ---------------------------------------------------------------- Magnus

class MagnusGen : public FilterGenTree {};

TEST_F(MagnusGen, PeakTypesAtTheProductsMidBand)
{
    // A width of 2.75 octaves puts half, 1.375, on each side of the centre: 700 / 2.594 is about
    // 270 Hz and 700 x 2.594 about 1816 Hz.
    const double lo = 700 * std::pow(2.0, -1.375), hi = 700 * std::pow(2.0, 1.375);
    auto* edge = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "0"}});
    auto* quarter = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "1"}});
    const GenInputs in{{"freq", 700}, {"gain", fromDb(9)}, {"bw", 2.75}};
    generate(edge, in, kGeneratorFs);
    // Type 0 has half the peak gain in dB at its edges. Type 1, measured below with the same
    // inputs, is a little higher there, about 4.9 dB.
    expectTable(kGeneratorFs,
                {{700, 9.0, 0.0005, "centre"},
                 {lo, 4.5, 0.01, "lower edge"},
                 {hi, 4.5, 0.01, "upper edge"},
                 {0, 0, 1e-9, "DC"}});
    generate(quarter, in, kGeneratorFs);
    expectTable(
        kGeneratorFs,
        {{700, 9.0, 0.0005, "centre"}, {lo, 4.9, 0.1, "lower edge"}, {hi, 4.9, 0.1, "upper edge"}, {0, 0, 1e-9, "DC"}});
}

TEST_F(MagnusGen, ZeroDecibelsIsDesignedAsA0999Peak)
{
    for (const char* type : {"0", "1", "2"}) {
        auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", type}});
        generate(gen, GenInputs{{"freq", 2000}, {"gain", 1.0}, {"bw", 1}}, kGeneratorFs);
        SCOPED_TRACE(std::string("type ") + type);
        // The tolerance is far smaller than the 0.0087 dB being looked for, so a true 0 dB
        // response would fail.
        expectTable(kGeneratorFs, {{2000, dB(0.999), 0.0001, "centre: -0.0087 dB"}});
    }
}

TEST_F(MagnusGen, CutsAndTheBandwidthDesign)
{
    for (const char* type : {"0", "1", "2"}) {
        auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", type}});
        // A cut is a linear gain below 1, here about 0.708.
        generate(gen, GenInputs{{"freq", 3000}, {"gain", fromDb(-3)}, {"bw", 1}}, kGeneratorFs);
        SCOPED_TRACE(std::string("type ") + type);
        expectTable(kGeneratorFs, {{3000, -3.0, 0.001, "centre"}, {0, 0, 1e-9, "DC"}, {50, 0, 0.01, "far below"}});
    }
    // the bandwidth design puts GB at the edges of its width
    auto* bw = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "2"}});
    generate(bw, GenInputs{{"freq", 1000}, {"gain", fromDb(6)}, {"bw", 2}}, kGeneratorFs);
    expectTable(kGeneratorFs, {{1000, 6.0, 0.001, "centre"}, {0, 0, 1e-9, "DC"}});
}

TEST_F(MagnusGen, BandPassTypes)
{
    auto* edge = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "3"}});
    generate(edge, GenInputs{{"freq", 1000}, {"gain", 1}, {"bw", 1}}, kGeneratorFs);
    // Kept for comparison, as the design with gain 2 replaces this stage.
    const std::vector<double> one = numerator();
    const double peakOne = gainDb(1000, kGeneratorFs);
    generate(edge, GenInputs{{"freq", 1000}, {"gain", 2}, {"bw", 1}}, kGeneratorFs);
    // For this type the gain is a plain factor on the numerator. Doubling is exact in floating
    // point, so the values can be compared for equality.
    EXPECT_EQ(numerator(), (std::vector<double>{2 * one[0], 2 * one[1], 2 * one[2]}));
    EXPECT_NEAR(gainDb(1000, kGeneratorFs) - peakOne, dB(2), 1e-9);
    EXPECT_NEAR(peakOne, 0.0, 0.001);
    for (const char* type : {"3", "4", "5"}) {
        auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", type}});
        generate(gen, GenInputs{{"freq", 1000}, {"gain", 1}, {"bw", 1}}, kGeneratorFs);
        ASSERT_EQ(stages.count(), 1);
        const std::vector<double> b = numerator();
        // The sum of the numerator coefficients is its value at 0 Hz. It is compared with a
        // tolerance because the terms may cancel with a rounding error.
        EXPECT_NEAR(b[0] + b[1] + b[2], 0.0, 1e-15) << "zero at 0 Hz, type " << type;
        SCOPED_TRACE(std::string("type ") + type);
        // The row at fs / 2 accepts -80 to 0 dB; it rules out a boost there without fixing a
        // depth.
        expectTable(kGeneratorFs, {{1000, 0.0, 0.001, "centre"}, {24000, -40, 40, "fs/2"}});
    }
}

// x = 0.5 makes the quarter-rate design degenerate: it is designed at 0.99
// of fs / 4.
TEST_F(MagnusGen, QuarterRateDesignMovesOffAQuarterOfTheRate)
{
    auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "1"}});
    // 12000 Hz is exactly fs / 4, and 0.99 of it is 11880 Hz, where the full 9 dB is expected.
    generate(gen, GenInputs{{"freq", 12000}, {"gain", fromDb(9)}, {"bw", 1}}, kGeneratorFs);
    ASSERT_EQ(stages.count(), 1);
    expectTable(kGeneratorFs, {{11880, 9.0, 0.001, "0.99 fs/4"}});
    // The peak has moved down, so the requested frequency itself must fall slightly short of 9 dB.
    EXPECT_LT(gainDb(12000, kGeneratorFs), 8.995);
}

TEST_F(MagnusGen, FrequenciesAtAndAboveHalfTheRate)
{
    // The clamped designs still append a stage at exactly fs / 2, but half a hertz above it is
    // refused. The failure of the bandwidth designs is confined to a point: at 12000 Hz a width of
    // 2 gives no stage, while 1.9 does.
    struct Case {
        const char* type;
        double freq, bw;
        int32_t stages;
        const char* label;
    } cases[] = {
        {"0", 24000, 1, 1, "edge design clamps to 0.49 fs"},
        {"1", 24000, 1, 1, "quarter-rate design clamps to 0.495 fs"},
        {"0", 24000.5, 1, 0, "above fs/2"},
        // the bandwidth designs divide by zero here (G1 = GB): no stage
        {"2", 12000, 2, 0, "bandwidth design, F11 = 0"},
        {"5", 12000, 2, 0, "band-pass bandwidth design, F11 = 0"},
        {"2", 12000, 1.9, 1, "bandwidth design beside it"},
        {"5", 12000, 1.9, 1, "band-pass bandwidth design beside it"},
    };
    for (const Case& c : cases) {
        auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", c.type}});
        generate(gen, GenInputs{{"freq", c.freq}, {"gain", fromDb(9)}, {"bw", c.bw}}, kGeneratorFs);
        EXPECT_EQ(stages.count(), c.stages) << c.label;
    }
    auto* edge = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "0"}});
    generate(edge, GenInputs{{"freq", 24000}, {"gain", 2}, {"bw", 0.5}}, kGeneratorFs);
    // The clamp moves the peak to 0.49 x 48000 = 23520 Hz, so the gain of 2, about 6.02 dB, is
    // measured there and not at 24000 Hz.
    EXPECT_NEAR(gainDb(0.49 * kGeneratorFs, kGeneratorFs), dB(2), 0.01);
}

TEST_F(MagnusGen, EveryTypeUsesTheGeneralBiquadAndNeedsAllInputs)
{
    for (const char* type : {"0", "1", "2", "3", "4", "5"}) {
        auto* gen = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", type}});
        generate(gen, GenInputs{{"freq", 1000}, {"gain", 2}, {"bw", 1}}, kGeneratorFs);
        ASSERT_EQ(stages.count(), 1);
        // Compares pointers: the stage must use the op set registered in this context, not an
        // equal copy.
        EXPECT_EQ(stages[0]->opSet, context.getFilterWorkspace()->findOpSet(CDCDAWFilterKey::kBiquadGeneral));
        EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_fltbiqcommon");
        // Without bw no type appends a stage, and the one from the call before must be gone.
        generate(gen, GenInputs{{"freq", 1000}, {"gain", 2}}, kGeneratorFs);
        EXPECT_EQ(stages.count(), 0);
    }
    EXPECT_EQ(initError("audio:fltgen-magnus", {{"type", "6"}}), "Invalid filter type '6' specified.");
}

// ---------------------------------------------------------------- first order

class FirstOrderGen : public FilterGenTree {
protected:
    // Recovers the smoothing coefficient from the denominator, whose first stored value is g - 1.
    // When there is not exactly one stage the result is NaN, which fails a tolerance check instead
    // of passing as a number. The stage stays in the list for the caller to inspect.
    double g(CAudioFilterGen* gen, double f)
    {
        generate(gen, GenInputs{{"freq", f}}, kGeneratorFs);
        return stages.count() == 1 ? denominator()[0] + 1.0 : std::nan("");
    }
};

TEST_F(FirstOrderGen, SmootherCoefficientAndResponses)
{
    auto* lp = make<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "0"}});
    auto* hp = make<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "1"}});
    // For low frequencies g is close to 2 pi f / fs, here 1.30900e-4, and slightly below it. At fs
    // / 2 it is 2 sqrt(2) - 2, about 0.8284.
    EXPECT_NEAR(g(lp, 1), 1.30891e-4, 5e-10);
    EXPECT_NEAR(g(lp, 24000), 0.8284, 5e-5);
    // Reads the stage left behind by the 24000 Hz call above.
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_fltlp1");

    generate(lp, GenInputs{{"freq", 1}}, kGeneratorFs);
    // A 1 Hz cosine needs 48000 samples for one period, hence the explicit lengths.
    EXPECT_NEAR(measureGainDb(chain(kGeneratorFs), 1, kGeneratorFs, 500000, 48000), -3.0103, 0.002);
    generate(hp, GenInputs{{"freq", 30}}, kGeneratorFs);
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_flthp1");
    // For 30 Hz g is about 0.00392, and 2 (1 - g) / (2 - g) is about 0.99804, or -0.017 dB. The
    // high-pass therefore does not quite reach 0 dB at the top.
    expectTable(kGeneratorFs, {{30, -3.03, 0.005, "30 Hz"}, {24000, -0.0171, 0.0005, "fs/2: 2 (1 - g) / (2 - g)"}});
    generate(hp, GenInputs{{"freq", 1000}}, kGeneratorFs);
    // Type 1 drifts away from -3 dB as its frequency rises, already 3.58 dB down at 1000 Hz; type
    // 2 is held to -3 dB.
    expectTable(kGeneratorFs, {{1000, -3.58, 0.005, "1000 Hz"}});
}

TEST_F(FirstOrderGen, TypeTwoIsExactlyMinusThreeDecibelsAtItsFrequency)
{
    auto* gen = make<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "2"}});
    for (double f : {30.0, 1000.0, 10000.0}) {
        generate(gen, GenInputs{{"freq", f}}, kGeneratorFs);
        ASSERT_EQ(stages.count(), 1);
        EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_flthp1g");
        // The constant is 10 to the power -0.15, so the target is -3 dB exactly and not the
        // -3.0103 dB of a half-power point.
        EXPECT_NEAR(gainDb(f, kGeneratorFs), dB(0.7079457843841379), 1e-7) << f;
    }
    // at 0 Hz the scale is 0 / 0
    generate(gen, GenInputs{{"freq", 0}}, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
}

TEST_F(FirstOrderGen, RangeAndTypes)
{
    auto* gen = make<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "1"}});
    // Just above fs / 2, so no stage is appended.
    generate(gen, GenInputs{{"freq", 24000.01}}, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
    generate(gen, GenInputs{{"gain", 1}}, kGeneratorFs);
    EXPECT_EQ(stages.count(), 0);
    EXPECT_EQ(initError("audio:fltgen-lphp1", {{"type", "3"}}), "Invalid filter type '3' specified.");
    EXPECT_EQ(initError("audio:fltgen-lphp1", {{"type", "x"}}), "(no error)"); // not a number: type 0
}

// ---------------------------------------------------------------- half band

class HalfBandGen : public FilterGenTree {};

TEST_F(HalfBandGen, ListsAndTheirFailures)
{
    // A piece that is not a number becomes 0 and keeps its place, while an empty piece is dropped.
    // List a therefore has three entries, and so does b once its gap is skipped and the space
    // before 0.5 accepted.
    auto* gen = make<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", "0.1,x,0.3"}, {"b", "0.2,,0.4, 0.5"}});
    ASSERT_NE(gen, nullptr);
    ASSERT_EQ(gen->getA().count(), 3);
    // Compared with the library's own text conversion, so that a difference in the last bit from
    // the compiler's literal does not matter.
    EXPECT_EQ(gen->getA()[0], textToDouble("0.1"));
    EXPECT_EQ(gen->getA()[1], 0.0);
    EXPECT_EQ(gen->getA()[2], textToDouble("0.3"));
    EXPECT_EQ(gen->getB().count(), 3);

    EXPECT_EQ(initError("audio:fltgen-hbf", {{"b", "0.1"}}), "Not enough 'a' coefficients defined.");
    // A lone comma holds nothing but empty pieces and counts as an empty list. List b is empty as
    // well, but a is reported first.
    EXPECT_EQ(initError("audio:fltgen-hbf", {{"a", ","}, {"b", ""}}), "Not enough 'a' coefficients defined.");
    EXPECT_EQ(initError("audio:fltgen-hbf", {{"a", "0.1"}, {"b", ""}}), "Not enough 'b' coefficients defined.");
    EXPECT_EQ(initError("audio:fltgen-hbf", {{"a", "1,2,3,4,5"}, {"b", "1,2,3,4"}}),
              "Coefficient count should match in 'a' and 'b' coefficient lists.");
    // Both lists have nine entries, so the counts match and the limit itself is what fails. Eight
    // in each is still accepted.
    EXPECT_EQ(initError("audio:fltgen-hbf", {{"a", "1,2,3,4,5,6,7,8,9"}, {"b", "1,2,3,4,5,6,7,8,9"}}),
              "More than 8 coefficients per list are not supported.");
    EXPECT_EQ(initError("audio:fltgen-hbf", {{"a", "1,2,3,4,5,6,7,8"}, {"b", "1,2,3,4,5,6,7,8"}}), "(no error)");
}

TEST_F(HalfBandGen, OneStageOfItsOrderWhateverTheInputs)
{
    auto* gen = make<CAudioFilterHBFGen>("audio:fltgen-hbf", {{"a", "0.1,0.5,0.8"}, {"b", "0.3,0.6,0.9"}});
    // No inputs and an unusual rate: the coefficients come from the attributes alone.
    generate(gen, GenInputs{}, 12345.0);
    ASSERT_EQ(stages.count(), 1);
    EXPECT_EQ(numerator(), std::vector<double>(gen->getA().begin(), gen->getA().end()));
    EXPECT_EQ(denominator(), std::vector<double>(gen->getB().begin(), gen->getB().end()));
    EXPECT_DOUBLE_EQ(numerator()[1], 0.5);
    EXPECT_DOUBLE_EQ(denominator()[2], 0.9);
    // The op set is registered under the number of coefficients per list, here 3, while the
    // operation's name carries twice that number.
    EXPECT_EQ(stages[0]->opSet, context.getFilterWorkspace()->findOpSet(3));
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_flthbf6");
    EXPECT_EQ(stages[0]->opSet->stateSize, 320u);
    EXPECT_EQ(stages.latency, 0u);
}

// ---------------------------------------------------------------- FIR low-pass

class FIRLowPassGen : public FilterGenTree {
protected:
    void SetUp() override
    {
        FilterGenTree::SetUp();
        gen = make<CAudioFilterFIRLPGen>("audio:fltgen-firlp", {});
    }
    // The fixture's generate also resets the latency, so a design that appends nothing leaves it
    // at 0.
    void design(double fs, double length, double f, double beta)
    {
        generate(gen, GenInputs{{"length", length}, {"freq", f}, {"beta", beta}}, fs);
    }
    CAudioFilterFIRLPGen* gen = nullptr;
};

TEST_F(FIRLowPassGen, ProductDesignAt44100)
{
    // 0.015 s at 44100 Hz is 661.5 samples. Half of that, 330.75, is cut to 330 taps on each side,
    // which with the centre makes 661 and a latency of 330.
    design(44100, 0.015, 11025, 18);
    ASSERT_EQ(stages.count(), 1);
    const std::vector<double> t = numerator();
    ASSERT_EQ(t.size(), 661u);
    EXPECT_EQ(stages.latency, 330u);
    // A context was passed, yet the FIR stage carries no op set, and its denominator is empty
    // because there is no feedback.
    EXPECT_EQ(stages[0]->opSet, nullptr);
    EXPECT_TRUE(denominator().empty());
    // The centre tap is the cut-off as a fraction of fs / 2: 11025 / 22050.
    EXPECT_NEAR(t[330], 0.5, 1e-15);
    // The taps mirror exactly around the centre, which is why the delay is the same at each
    // frequency and equals the latency.
    for (size_t k = 1; k <= 330; ++k)
        ASSERT_EQ(t[330 + k], t[330 - k]) << k;
    // the outermost tap weighted by I0(beta sqrt(1 - (330 / 330.75)^2)) / I0(beta)
    const double w = CAudioFilterFIRLPGen::besselI0(18 * std::sqrt(1 - std::pow(330 / 330.75, 2))) /
        CAudioFilterFIRLPGen::besselI0(18);
    // 330 is even, so the sine is zero apart from rounding and the tap itself is tiny; the
    // tolerance has to be smaller still. The window uses the uncut half width 330.75, so its
    // argument stays above zero at the last tap.
    EXPECT_NEAR(t[660], std::sin(330 * M_PI / 2) / (M_PI * 330) * w, 1e-18);
}

TEST_F(FIRLowPassGen, ResponseOfAShortDesign)
{
    // The width depends on the cut-off as well as the length: 0.001 s is 48 samples, and at fs / 8
    // all 48 go on each side, where the fs / 4 design above had half its length there. Together
    // with the centre that makes 97 taps.
    design(48000, 0.001, 6000, 8); // cut-off fs / 8: R = 48 taps
    ASSERT_EQ(numerator().size(), 97u);
    EXPECT_EQ(stages.latency, 48u);
    // At the cut-off the amplitude is about one half, hence -6.02 dB. The stop band row accepts
    // -160 to -80 dB.
    expectTable(48000,
                {{0, 0, 0.001, "DC"},
                 {1000, 0, 0.001, "pass band"},
                 {6000, -6.02, 0.1, "cut-off"},
                 {12000, -120, 40, "stop band: below -80 dB"}});
}

TEST_F(FIRLowPassGen, ShortLengthsBetaLimitsAndUnusableInputs)
{
    design(48000, 0.00001, 6000, 8); // R = 0.48
    // The value is 2 x 6000 / 48000 = 0.25, written as a product with 1 / pi so that it rounds the
    // same way and can be compared exactly.
    EXPECT_EQ(numerator(), (std::vector<double>{6000 * 2 * M_PI / 48000 * 0.3183098861837907}));
    EXPECT_EQ(stages.latency, 0u);
    design(48000, 0.0, 6000, 8); // R = 0: still the centre tap
    EXPECT_EQ(numerator().size(), 1u);

    // Beta is held between 1 and 350: 0.5 must give the taps of 1, and 1000 those of 350. The
    // Bessel function grows almost like e^x, so 1000 would overflow a double.
    design(48000, 0.001, 6000, 1);
    const std::vector<double> one = numerator();
    design(48000, 0.001, 6000, 0.5);
    EXPECT_EQ(numerator(), one);
    design(48000, 0.001, 6000, 350);
    const std::vector<double> most = numerator();
    design(48000, 0.001, 6000, 1000);
    EXPECT_EQ(numerator(), most);

    // wc = pi: every tap but the centre is about 1e-16
    design(48000, 0.001, 24000, 8);
    const std::vector<double> t = numerator();
    // With the cut-off at fs / 2 the sinc is zero at each whole sample except the centre, so the
    // filter passes its input through, merely delayed.
    EXPECT_NEAR(t[t.size() / 2], 1.0, 1e-15);
    for (size_t k = 0; k < t.size(); ++k)
        if (k != t.size() / 2) {
            ASSERT_LT(std::fabs(t[k]), 1e-15) << k;
        }

    struct Case {
        double length, f;
        const char* label;
    } unusable[] = {{0.001, 0, "f = 0"},     {0.001, -100, "f < 0"},
                    {-0.001, 6000, "L < 0"}, {0.001, std::nan(""), "f NaN"},
                    {1e9, 6000, "too long"}, {std::nan(""), 6000, "L NaN"}};
    for (const Case& c : unusable) {
        design(48000, c.length, c.f, 8);
        // Frequencies that are zero, negative or NaN and lengths that are negative, NaN or far too
        // long leave the list empty instead of raising an error.
        EXPECT_EQ(stages.count(), 0) << c.label;
        EXPECT_EQ(stages.latency, 0u) << c.label;
    }
    design(48000, 0.001, 6000, std::nan(""));
    EXPECT_EQ(stages.count(), 0) << "beta NaN";
}

TEST_F(FIRLowPassGen, BesselFunctionOfOrderZero)
{
    // The function is even, so -1 and 1 share a value.
    struct Case {
        double x, value;
    } cases[] = {{0, 1},
                 {1, 1.2660658777520082},
                 {-1, 1.2660658777520082},
                 {3.7, 8.738617524169396},
                 {5, 27.239871823604442},
                 {18, 6218412.420781004}};
    for (const Case& c : cases)
        EXPECT_NEAR(CAudioFilterFIRLPGen::besselI0(c.x) / c.value, 1.0, 2e-7) << c.x;
}

} // namespace
