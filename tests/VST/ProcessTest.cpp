// The effect's per-block path: automation thinned to at most 32 events per
// parameter, calls that run no block applying their changes at once,
// channel counts held to the negotiated arrangement, and the output's
// silence flags.
#include "Audio/Wrapper/CAudioExtParam.h"
#include "VST/VST3Fixture.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::VST3Test;
using zel::vst3host::CBlock;
using zel::vst3host::CParamChanges;

namespace {

// One queue for `id` of `points` points at offsets 0, 1, ... with the
// values index / 1000.
void addRamp(CParamChanges& changes, ParamID id, int32 points)
{
    int32 index = 0;
    IParamValueQueue* queue = changes.addParameterData(id, index);
    for (int32 k = 0; k < points; ++k)
        queue->addPoint(k, k / 1000.0, index);
}

} // namespace

TEST(VST3Automation, PointIndexes)
{
    // 40 points: k x 40 / 32 for k = 0 .. 30, then point 39.
    std::vector<int32_t> got;
    for (int32_t k = 0; k < 32; ++k)
        got.push_back(CAudioWrapperVST3::automationPointIndex(k, 40));
    std::vector<int32_t> want;
    for (int32_t k = 0; k <= 30; ++k)
        want.push_back(k * 40 / 32);
    want.push_back(39);
    EXPECT_EQ(got, want);
    EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(0, 1), 0);
    for (int32_t k = 0; k < 32; ++k)
        EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(k, 32), k);
}

TEST_F(VST3Test, AutomationIsThinnedToThirtyTwoEventsPerParameterAndBlock)
{
    startProcessing();
    struct Case {
        int32 points;
        size_t events;
    };
    for (const Case c : {Case{40, 32}, Case{32, 32}, Case{1, 1}, Case{1000, 32}}) {
        CParamChanges changes;
        addRamp(changes, 3, c.points);
        addRamp(changes, 999, c.points); // the program parameter is not automated
        addRamp(changes, 6, c.points);   // nor an id outside the list
        CBlock block(2, 1024, false);
        block.data().inputParameterChanges = &changes;
        effect->applied.clear();
        ASSERT_EQ(effect->process(block.data()), kResultOk);
        ASSERT_EQ(effect->applied.size(), c.events) << c.points;
        for (size_t k = 0; k < c.events; ++k) {
            const int32 point = CAudioWrapperVST3::automationPointIndex(int32(k), c.points);
            EXPECT_EQ(effect->applied[k].index, 3u);
            EXPECT_EQ(effect->applied[k].value, point / 1000.0) << c.points << " " << k;
        }
        EXPECT_EQ(effect->getParamNormalized(3), (c.points - 1) / 1000.0);
        EXPECT_EQ(effect->queuedEventCount(), 0);
    }
}

TEST_F(VST3Test, CallsWithoutSamplesApplyChangesAtOnceAndQueueNothing)
{
    startProcessing();
    for (int round = 0; round < 50; ++round) {
        CParamChanges changes;
        int32 index = 0;
        IParamValueQueue* queue = changes.addParameterData(4, index);
        queue->addPoint(0, 0.2, index);
        queue->addPoint(0, 0.6 + round / 1000.0, index);
        CBlock flush(2, 0, false);
        flush.data().inputParameterChanges = &changes;
        ASSERT_EQ(effect->process(flush.data()), kResultOk);
        EXPECT_EQ(effect->getExtParam(4)->getNormalizedValue(), 0.6 + round / 1000.0);
        ASSERT_EQ(effect->queuedEventCount(), 0) << round;
    }
    // No bus at all: the same.
    CParamChanges changes;
    int32 index = 0;
    changes.addParameterData(2, index)->addPoint(10, 0.9, index);
    ProcessData data{};
    data.numSamples = 64;
    data.inputParameterChanges = &changes;
    ASSERT_EQ(effect->process(data), kResultOk);
    EXPECT_EQ(effect->getExtParam(2)->getNormalizedValue(), 0.9);
    EXPECT_EQ(effect->queuedEventCount(), 0);
}

TEST_F(VST3Test, ChannelCountsAreHeldToTheNegotiatedArrangement)
{
    for (bool is64Bit : {false, true}) {
        startProcessing(is64Bit);
        // The host claims 8 channels but hands two pointers, as the stereo
        // arrangement in force says; only those two may be read.
        CBlock block(2, 256, is64Bit);
        block.data().inputs[0].numChannels = 8;
        block.data().outputs[0].numChannels = 8;
        for (int32 i = 0; i < 256; ++i)
            block.setIn(0, i, 0.01 * std::sin(i * 0.1));
        ASSERT_EQ(effect->process(block.data()), kResultOk);
        EXPECT_EQ(effect->getInputChannelCount(), 2u);
        EXPECT_EQ(effect->getOutputChannelCount(), 2u);
        for (int32 i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(block.out(0, i)) && std::isfinite(block.out(1, i)));
        // No pointer array: nothing is read from it.
        block.data().inputs[0].channelBuffers32 = nullptr;
        block.data().inputs[0].numChannels = 2;
        ASSERT_EQ(effect->process(block.data()), kResultOk);
        EXPECT_EQ(effect->getInputChannelCount(), 0u);
        effect->setProcessing(false);
    }
}

TEST_F(VST3Test, TheOutputsSilenceFlagsFollowTheBlocksOwnSamples)
{
    // Silent output carries anti-denormal noise near 2^-42: a flagged
    // channel stays at or below -180 dBFS, an unflagged one rises above the
    // noise.
    constexpr double kFlaggedAtMost = 1e-9;
    constexpr double kUnflaggedAbove = 1e-12;
    for (bool is64Bit : {false, true}) {
        startProcessing(is64Bit);
        CBlock block(2, 1024, is64Bit);
        // Silence in: the start-up tail decays into the noise.
        bool sawSilence = false;
        for (int round = 0; round < 400 && !sawSilence; ++round) {
            block.data().outputs[0].silenceFlags = round % 2 == 0 ? 0 : ~uint64(0);
            ASSERT_EQ(effect->process(block.data()), kResultOk);
            const uint64 flags = block.data().outputs[0].silenceFlags;
            ASSERT_EQ(flags & ~uint64(3), 0u);
            for (int32 c = 0; c < 2; ++c) {
                double peak = 0;
                for (int32 i = 0; i < 1024; ++i)
                    peak = std::max(peak, std::fabs(block.out(c, i)));
                if ((flags >> c) & 1)
                    ASSERT_LE(peak, kFlaggedAtMost) << is64Bit << " " << round << " " << c;
                else
                    ASSERT_GT(peak, kUnflaggedAbove) << is64Bit << " " << round << " " << c;
            }
            sawSilence = flags == 3;
        }
        EXPECT_TRUE(sawSilence) << is64Bit;
        // A tone: the flags are cleared, whatever the host left in them.
        for (int32 i = 0; i < 1024; ++i) {
            block.setIn(0, i, 0.25 * std::sin(i * 0.1));
            block.setIn(1, i, 0.25 * std::sin(i * 0.1));
        }
        block.data().outputs[0].silenceFlags = ~uint64(0);
        ASSERT_EQ(effect->process(block.data()), kResultOk);
        EXPECT_EQ(block.data().outputs[0].silenceFlags, 0u) << is64Bit;
        effect->setProcessing(false);
    }
}
