// zel-graph-run against the plug-in: the tool renders, for the same
// settings, the samples the instance plays (a stereo instance at 48 kHz,
// 64-bit buffers, without the input's anti-denormal noise), from the first
// block on; and with four channels each group takes the input gain its own
// band gains derive, as a run of that group alone does.

#include "support/ToolRun.h"

#include "Audio/Params/CAudioParamStorage.h"

#include "SignalRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 0.3;
// The saturator's RMS window, which a reset leaves as it is, still holds the
// start-up frames, made under the product's defaults in the tool and under
// the registries' presets in the plug-in: a few 1e-5 at the start, then
// less than 1e-6.
constexpr double kSameWithin = 1e-4;
const char* const kToolMode = "plugin.modMain.modZDR33.eq-params.mode";
const char* const kToolGain = "plugin.modMain.modZDR33.eq-params.gain";

std::vector<double> readDoubles(const std::string& path)
{
    const std::string bytes = readFileText(path);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

// Channel `channel` of `channels` interleaved.
std::vector<double> channelOf(const std::vector<double>& interleaved, size_t channel, size_t channels)
{
    std::vector<double> out;
    for (size_t i = channel; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    return out;
}

std::vector<double> render(const std::string& dir, const std::string& args, size_t channels,
                           std::vector<std::vector<double>>& out)
{
    const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, "--rate 48000 " + args + " sine:220:0.25:0.3 out.f64");
    EXPECT_EQ(run.status, 0) << args << "\n" << run.err;
    const std::vector<double> all = readDoubles(dir + "/out.f64");
    out.clear();
    for (size_t c = 0; c < channels; ++c)
        out.push_back(channelOf(all, c, channels));
    return all;
}

// What the instance's registries apply at start (its default program and the
// coloration modes' presets), as settings for the tool, which has no
// registries: every element of group 0.
std::string registrySettings(CAudioWrapper& w)
{
    static const char* const kNames[] = {
        "eq-params.freq", "eq-params.bw", "satfn-drive", "outgain",
        "satfn-params.bias-gain", "satfn-params.bias-gain2", "satfn-params.makeup-gain",
        "satfn-params.makeup-corr", "satfn-params.curve-gain", "satfn-params.curvature",
        "satfn-params.shift", "satfn-params.const-bias", "satfn-params.rms-time",
        "verevuro-params.ratio-a", "verevuro-params.ratio-b", "verevuro-params.knee-a",
        "verevuro-params.knee-b", "verevuro-params.bias-I", "verevuro-params.bias-V",
        "verevuro-params.gain-I", "verevuro-params.gain-V", "verevuro-params.auto-gain-point",
        "verevuro-params.feed-freq", "verevuro-params.feed-freq-inv", "verevuro-params.makeup-gain",
    };
    std::string args;
    for (const char* name : kNames) {
        const std::string full = std::string("plugin.modMain.modZDR33.") + name;
        const CAudioParam* param = w.getParamCollector()->getSharedParamRemapped(CString(full.c_str()));
        const CAudioParamStorage& values = param->currentValues();
        args += " --set " + full + "=";
        for (int32_t e = 0; e < std::max(values.elementCount(0), 1); ++e) {
            char value[64];
            std::snprintf(value, sizeof value, e == 0 ? "%.17g" : ",%.17g", values.value(0, e, 0));
            args += value;
        }
    }
    return args;
}

TEST_F(WrapperTest, GraphRunToolRendersWhatThePluginPlays)
{
    setProjectAttr("use-denorm", "false");
    // Started at the rate and channel count the tool runs, as a host that
    // sets them up before it activates the instance.
    CTestWrapper& plugin = newWrapper();
    ASSERT_OK(plugin.init());
    plugin.setSampleRate(kRate);
    plugin.setChannelCounts({2, 0, 2});
    plugin.start();
    CTestWrapper* w = &plugin;
    const std::string dir = std::getenv("HOME"); // the run's own temporary home
    std::vector<std::vector<double>> tool;
    render(dir,
           std::string("--set ") + kToolMode + "=2,1,3 --set " + kToolGain + "=1.5,2.8183829312644537,0.8 " +
               registrySettings(*w) + " --set plugin.modMain.modZDR33.outgain=1.25",
           2, tool);
    applySettings(*w, {{kToolMode, 0, 0, 2}, {kToolMode, 0, 1, 1}, {kToolMode, 0, 2, 3}, {kToolGain, 0, 0, 1.5},
                       {kToolGain, 0, 1, 2.8183829312644537}, {kToolGain, 0, 2, 0.8},
                       {"plugin.modMain.modZDR33.outgain", 0, 0, 1.25}});
    // The host activates the instance once with the settings (their
    // crossfades end), then for playing.
    w->resume();
    w->suspend();
    CSignalRun run(*w, 2, kRate);
    run.run(sine(220.0, 0.25, kRate), run.frames(kSeconds));
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(tool[c].size(), run.out[c].size());
        double largest = 0.0;
        for (size_t i = 0; i < tool[c].size(); ++i)
            largest = std::max(largest, std::fabs(tool[c][i] - run.out[c][i]));
        EXPECT_LT(largest, kSameWithin) << "channel " << c;
    }
}

TEST(GraphRunTool, EachGroupTakesTheInputGainOfItsOwnBandGains)
{
    const std::string dir = std::getenv("HOME");
    std::vector<std::vector<double>> both, alone;
    render(dir, std::string("--channels 4 --set '") + kToolGain + "=1,1.2,1;0.5,2,1.5'", 4, both);
    render(dir, std::string("--set ") + kToolGain + "=0.5,2,1.5", 2, alone);
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(both[c + 2].size(), alone[c].size());
        EXPECT_TRUE(std::memcmp(both[c + 2].data(), alone[c].data(), alone[c].size() * sizeof(double)) == 0)
            << "group 1, channel " << c;
    }
}

} // namespace
