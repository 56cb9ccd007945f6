// Input far beyond full scale, as a float host can pass it on: a 1 kHz sine
// at 0.25 through a stereo instance at 48 kHz with one 512-frame block
// replaced by the same sine at amplitude A (1e2 to 1e6), by NaN, by an
// infinity or by 1e300, at every oversampling factor in both phase modes.
// The output stays finite, within 10 times the input's peak, and one second
// after the block it is back within 0.01 of the run without it.

#include "Core/CLog.h"
#include "support/LogCapture.h"

#include "SignalRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kLoudRate = 48000.0;
constexpr double kLoudFreq = 1000.0;
constexpr double kLoudAmplitude = 0.25;
constexpr double kLoudSettleSeconds = 0.3;
constexpr double kForgetSeconds = 1.0;
constexpr double kCompareSeconds = 0.05;
constexpr double kMaxGain = 10.0;
constexpr double kForgotten = 0.01;

struct Mode {
    const char* label;
    double oversampling; // the parameter's state: 1 for 1X to 4 for 8X
    double linearPhase;
};

const Mode kModes[] = {
    {"1X", 1, 0}, {"2X", 2, 0}, {"4X", 3, 0}, {"8X", 4, 0},
    {"1X linear", 1, 1}, {"2X linear", 2, 1}, {"4X linear", 3, 1}, {"8X linear", 4, 1},
};

struct Burst {
    const char* label;
    double value;   // the block's samples: the sine at this amplitude, or this value throughout
    bool constant;
};

const Burst kBursts[] = {
    {"sine 1e2", 1e2, false}, {"sine 1e3", 1e3, false}, {"sine 1e4", 1e4, false},
    {"sine 1e5", 1e5, false}, {"sine 1e6", 1e6, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), true},
    {"infinity", std::numeric_limits<double>::infinity(), true},
    {"minus infinity", -std::numeric_limits<double>::infinity(), true},
    {"1e300", 1e300, true},
};

class LoudInput : public WrapperTest, public ::testing::WithParamInterface<Mode> {
protected:
    // The output of channel 0; without a burst when `burst` is null. The
    // burst takes the block at `start`.
    std::vector<double> render(const Mode& mode, const Burst* burst, int64_t& start)
    {
        CTestWrapper* w = makeInstance();
        if (w == nullptr)
            return {};
        applySettings(*w, {{"plugin.modMain.oversampling", 0, 0, mode.oversampling},
                           {"plugin.modMain.lp-oversampling-enable", 0, 0, mode.linearPhase}});
        CSignalRun run(*w, 2, kLoudRate);
        start = run.frames(kLoudSettleSeconds) / CSignalRun::kBlock * CSignalRun::kBlock;
        const auto clean = sine(kLoudFreq, kLoudAmplitude, kLoudRate);
        const int64_t end = start + CSignalRun::kBlock;
        run.run(
            [&](int64_t frame, int32_t channel) {
                if (burst == nullptr || frame < start || frame >= end)
                    return clean(frame, channel);
                return burst->constant ? burst->value : clean(frame, channel) * (burst->value / kLoudAmplitude);
            },
            end + run.frames(kForgetSeconds + kCompareSeconds));
        return run.out[0];
    }
};

TEST_P(LoudInput, OutputStaysFiniteBoundedAndForgetsTheBlockWithinASecond)
{
    const Mode& mode = GetParam();
    int64_t start = 0;
    const std::vector<double> clean = render(mode, nullptr, start);
    ASSERT_FALSE(clean.empty());
    for (const Burst& burst : kBursts) {
        SCOPED_TRACE(burst.label);
        LogCapture log;
        const std::vector<double> out = render(mode, &burst, start);
        ASSERT_EQ(out.size(), clean.size());
        EXPECT_EQ(firstNonFinite(out), -1);
        if (std::isfinite(burst.value)) {
            const double inputPeak = std::max(kLoudAmplitude, std::fabs(burst.value));
            EXPECT_LE(peak(out, 0, int64_t(out.size())), kMaxGain * inputPeak);
        }
        const int64_t from = start + CSignalRun::kBlock + int64_t(kForgetSeconds * kLoudRate);
        double largest = 0.0;
        for (size_t i = size_t(from); i < out.size(); ++i)
            largest = std::max(largest, std::fabs(out[i] - clean[i]));
        EXPECT_LE(largest, kForgotten) << mode.label << ", " << burst.label;
        // A silenced chunk is logged once per instance, however many follow.
        // NaN reaches the output; an infinity may end at the saturator's
        // range, or become NaN in a filter before it.
        const auto silenced = std::count_if(log.texts.begin(), log.texts.end(), [](const std::string& text) {
            return text.find("replaced by silence") != std::string::npos;
        });
        if (std::isnan(burst.value))
            EXPECT_EQ(silenced, 1);
        else
            EXPECT_LE(silenced, 1);
    }
}

// Bypassed, the instance passes its input on: 1e300 from a 64-bit input
// bus would become an infinity in 32-bit output samples, and is silenced.
TEST_F(WrapperTest, ThirtyTwoBitOutputNeverGetsAnInfinity)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    applySettings(*w, {{"plugin.modMain.bypass-enable", 0, 0, 1}});
    w->setSampleRate(kLoudRate);
    w->setChannelCounts({2, 0, 2});
    w->setBusFormats({{true, false}, {}, {false, false}});
    w->resume();
    std::vector<double> in[2] = {std::vector<double>(512, 0.25), std::vector<double>(512, 0.25)};
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    const void* inputs[2] = {in[0].data(), in[1].data()};
    void* outputs[2] = {out[0].data(), out[1].data()};
    for (int block = 0; block < 8; ++block) {
        in[0][100] = in[1][100] = block == 4 ? 1e300 : 0.25;
        w->processBlock(inputs, outputs, 512);
        for (const std::vector<float>& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LoudInput, ::testing::ValuesIn(kModes), [](const ::testing::TestParamInfo<Mode>& info) {
    std::string name = info.param.label;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
});

} // namespace
