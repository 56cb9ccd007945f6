// Changes the editor or the host make while audio runs, measured from
// outside: a 220 Hz sine at 0.25 through a stereo instance, one change at a
// block boundary after the instance settled. Within 20 ms of the change the
// output's second difference stays within 4 times its steady value (the
// larger of the 20 ms before the change and 20 ms well after it, so that a
// change of level counts at its louder side), and the output stays finite.
// The same bound holds up to 60 ms after the change, past the end of the
// slowest changeover (an oversampling filter's warm-up, then its 15 ms
// crossfade, then the removal of what faded out).

#include "SignalRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kFreq = 220.0;
constexpr double kAmplitude = 0.25;
constexpr double kSettleSeconds = 0.4;
constexpr double kAfterSeconds = 0.25;
constexpr double kWindowSeconds = 0.02;
constexpr double kChangeoverSeconds = 0.06;
constexpr double kLaterSeconds = 0.2; // where the steady value after the change is taken
constexpr double kMaxRatio = 4.0;

const char* const kMode = "plugin.modMain.modZDR33.eq-params.mode";
const char* const kGain = "plugin.modMain.modZDR33.eq-params.gain";
const char* const kSolo = "plugin.modMain.io-params.channel-group-solo";
const char* const kBypass = "plugin.modMain.bypass-enable";
const char* const kOversampling = "plugin.modMain.oversampling";
const char* const kLinearPhase = "plugin.modMain.lp-oversampling-enable";

// Band modes and oversampling states as the parameters store them.
constexpr double kOff = 0, kPeak = 1, kLowShelf = 2, kHighShelf = 3;
constexpr double k1X = 1, k2X = 2, k8X = 4;
constexpr double kPlus9Db = 2.8183829312644537;
constexpr int32_t kBand = 1; // the middle band

struct ChangeCase {
    const char* label;
    std::vector<CSetting> before;
    std::vector<CSetting> change;
};

std::vector<ChangeCase> changeCases()
{
    const CSetting gain{kGain, 0, kBand, kPlus9Db};
    const auto mode = [](double m) { return CSetting{kMode, 0, kBand, m}; };
    const auto solo = [](int32_t group, double on) { return CSetting{kSolo, group, 0, on}; };
    return {
        {"band peak to low shelf", {gain, mode(kPeak)}, {mode(kLowShelf)}},
        {"band peak to high shelf", {gain, mode(kPeak)}, {mode(kHighShelf)}},
        {"band peak to off", {gain, mode(kPeak)}, {mode(kOff)}},
        {"band off to peak", {gain, mode(kOff)}, {mode(kPeak)}},
        {"band low shelf to peak", {gain, mode(kLowShelf)}, {mode(kPeak)}},
        {"solo on", {}, {solo(1, 1)}},
        {"solo moved", {solo(1, 1)}, {solo(1, 0), solo(0, 1)}},
        {"solo off", {solo(1, 1)}, {solo(1, 0)}},
        {"bypass on", {}, {{kBypass, 0, 0, 1}}},
        {"bypass off", {{kBypass, 0, 0, 1}}, {{kBypass, 0, 0, 0}}},
        {"oversampling 1X to 2X", {}, {{kOversampling, 0, 0, k2X}}},
        {"oversampling 2X to 8X", {{kOversampling, 0, 0, k2X}}, {{kOversampling, 0, 0, k8X}}},
        {"oversampling 8X to 1X", {{kOversampling, 0, 0, k8X}}, {{kOversampling, 0, 0, k1X}}},
        {"linear phase on at 2X", {{kOversampling, 0, 0, k2X}}, {{kLinearPhase, 0, 0, 1}}},
        {"linear phase off at 2X", {{kOversampling, 0, 0, k2X}, {kLinearPhase, 0, 0, 1}}, {{kLinearPhase, 0, 0, 0}}},
    };
}

struct Measured {
    double steady = 0.0;
    double atChange = 0.0;  // within kWindowSeconds
    double changeover = 0.0; // within kChangeoverSeconds
    int64_t nonFinite = -1;
};

class ChangeSmoothness : public WrapperTest, public ::testing::WithParamInterface<double> {
protected:
    Measured measure(const ChangeCase& c, double rate)
    {
        CTestWrapper* w = makeInstance();
        Measured m;
        if (w == nullptr)
            return m;
        applySettings(*w, c.before);
        CSignalRun run(*w, 2, rate);
        const int64_t settle = run.frames(kSettleSeconds) / CSignalRun::kBlock * CSignalRun::kBlock;
        run.run(sine(kFreq, kAmplitude, rate), settle + run.frames(kAfterSeconds), [&](int64_t frame) {
            if (frame == settle)
                applySettings(*w, c.change);
        });
        const int64_t window = run.frames(kWindowSeconds);
        const int64_t later = settle + run.frames(kLaterSeconds);
        for (const std::vector<double>& x : run.out) {
            m.steady = std::max({m.steady, largestSecondDifference(x, settle - window, settle - 1),
                                 largestSecondDifference(x, later, later + window)});
            m.atChange = std::max(m.atChange, largestSecondDifference(x, settle - 1, settle + window));
            m.changeover = std::max(m.changeover,
                                    largestSecondDifference(x, settle - 1, settle + run.frames(kChangeoverSeconds)));
            const int64_t bad = firstNonFinite(x);
            if (bad >= 0 && (m.nonFinite < 0 || bad < m.nonFinite))
                m.nonFinite = bad;
        }
        return m;
    }
};

TEST_P(ChangeSmoothness, EveryChangeStaysWithinFourTimesTheSteadySecondDifference)
{
    const double rate = GetParam();
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.label);
        const Measured m = measure(c, rate);
        EXPECT_EQ(m.nonFinite, -1);
        EXPECT_GT(m.steady, 0.0);
        EXPECT_LE(m.atChange, kMaxRatio * m.steady)
            << c.label << " at " << rate << " Hz: " << m.atChange << " against steady " << m.steady << " ("
            << m.atChange / m.steady << " times)";
        EXPECT_LE(m.changeover, kMaxRatio * m.steady)
            << c.label << " at " << rate << " Hz, within " << kChangeoverSeconds << " s: " << m.changeover / m.steady
            << " times";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ChangeSmoothness, ::testing::Values(48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(int(info.param / 1000)) + "kHz";
                         });

} // namespace
