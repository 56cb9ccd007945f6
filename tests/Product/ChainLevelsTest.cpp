// The product's main graph, as zel-graph-run builds it, at 1X, 2X, 4X and 8X
// in minimum phase with the bands raised and cut, gives the same bits at
// every processor level this machine runs as at the x86-64 baseline: the
// kernels of each level, the channel pairs the graph forms and their order
// all included. The signal (two sines and noise per channel, about -10 dBFS)
// drives the saturator and both knees of the harmonics stages.

#include "Audio/Env/CDenormalGuard.h"
#include "MainGraph.h"
#include "ProductSharedTree.h"
#include "support/CpuLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;
constexpr int32_t kBlocks = 24;

std::vector<double> interleavedSignal()
{
    std::vector<double> s(size_t(2 * kBlock * kBlocks));
    uint32_t seed = 7;
    for (int32_t i = 0; i < kBlock * kBlocks; ++i)
        for (int32_t c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.05;
            const double t = double(i) / kRate;
            s[size_t(2 * i + c)] = 0.25 * std::sin(2 * std::numbers::pi * (110.0 + 7.0 * c) * t) +
                                   0.08 * std::sin(2 * std::numbers::pi * (3100.0 + 13.0 * c) * t) + noise;
        }
    return s;
}

class ChainLevels : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
    }

    // The interleaved output of a fresh graph at `factorIndex` (1 to 4: 1X
    // to 8X).
    static std::vector<double> run(int32_t factorIndex, const std::vector<double>& in)
    {
        CGraphRunner runner;
        EXPECT_OK(buildMainGraph(runner, kRate, kBlock));
        EXPECT_OK(runner.setParam("plugin.modMain.modZDR33.eq-params.gain", "1.9952623149688795,0.7079457843841379,"
                                                                            "1.9952623149688795"));
        // Minimum phase whatever an earlier test of the process stored: the
        // linear-phase filters run FFTs, whose levels round differently.
        EXPECT_OK(runner.setParam("plugin.modMain.lp-oversampling-enable", "0"));
        EXPECT_OK(runner.setParam("plugin.modMain.oversampling", std::to_string(factorIndex)));
        std::vector<double> out(in.size());
        CDenormalGuard guard;
        for (int32_t b = 0; b < kBlocks; ++b)
            runner.processBlock(in.data() + 2 * kBlock * b, out.data() + 2 * kBlock * b, kBlock);
        return out;
    }
};

TEST_F(ChainLevels, EveryLevelGivesTheBaselineBits)
{
    const std::vector<double> in = interleavedSignal();
    const std::vector<uint32_t> levels = machineLevels();
    for (int32_t factorIndex = 1; factorIndex <= 4; ++factorIndex) {
        std::vector<double> baseline;
        {
            const CForcedLevel forced(kCpuLevelBase);
            baseline = run(factorIndex, in);
        }
        double loudest = 0.0;
        for (double v : baseline)
            loudest = std::max(loudest, std::fabs(v));
        EXPECT_GT(loudest, 0.1) << "factor " << factorIndex; // the graph ran the signal through
        for (uint32_t level : levels) {
            if (level == kCpuLevelBase)
                continue;
            const CForcedLevel forced(level);
            const std::vector<double> out = run(factorIndex, in);
            size_t first = 0;
            while (first < out.size() && std::memcmp(&out[first], &baseline[first], sizeof(double)) == 0)
                ++first;
            EXPECT_EQ(first, out.size()) << "factor " << factorIndex << ", level " << level << ": sample " << first
                                         << " differs";
        }
    }
}

} // namespace
} // namespace zel::test
