// The product's main process "audio.modMain" built from its real
// definitions: which children get processes and in which order they run, for
// the configuration of the worked example (oversampling on, meters enabled,
// linear phase off; no group soloed drops the solo stage, a solo keeps it),
// and the resamplers leaving the graph when oversampling is bypassed; and the
// output meter entering the graph only while the instance's visualisation
// collector has a listener for it.
// The instance and its graph: ModMainFixture.h.

#include "ModMainFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

TEST_F(ModMainGraph, WorkedExampleOrdersTheRealDefinitions)
{
    enableMeters();
    buildMain();
    // Linear phase off whatever an earlier test of the process stored.
    set("plugin.modMain.lp-oversampling-enable", 0.0);
    set("plugin.modMain.oversampling", 2.0); // 2X: the resamplers stay
    runBlock();
    // With no group soloed the derived "group-solo-bypass" is 1, which takes
    // the solo stage out of the chain; soloing group 0 brings it back.
    EXPECT_EQ(runPosition("modGroupSolo"), -1);
    EXPECT_EQ(main->getRunCount(), 6);
    set("plugin.modMain.io-params.channel-group-solo", 1.0);
    runBlock();
    for (const char* node : {"modInputNode", "modPreUpsampler", "modMainPre", "modPostDownsampler"})
        EXPECT_FALSE(hasProcess(node)) << node;
    const int32_t up = runPosition("modUpsampler"), eq = runPosition("modZDR33"),
                  down = runPosition("modDownsampler");
    ASSERT_GE(up, 0);
    EXPECT_LT(up, eq);
    EXPECT_LT(eq, down);
    for (const char* after : {"modMeterOut", "modMeterIODiff", "modGroupSolo"})
        EXPECT_GT(runPosition(after), down) << after;
    EXPECT_GT(runPosition("modBypass"), runPosition("modGroupSolo"));
    EXPECT_EQ(runPosition("modLatencyUniformer"), -1);
    EXPECT_EQ(main->getRunCount(), 7);
    // The bypass module takes the container's input on its port 1.
    const CAudioProcess::CChildRecord* bypass = main->findRecord(CString("modBypass"));
    EXPECT_TRUE(std::any_of(bypass->sources.begin(), bypass->sources.end(), [](const auto& e) {
        return e.source == nullptr && e.destinationPort == 1;
    }));

    // The equalizer's remappings lead the modules' names to the plug-in's.
    const CString preGain("plugin.modMain.modZDR33.modPreGain.gain");
    EXPECT_TRUE(collector->isRemapped(preGain));
    EXPECT_EQ(collector->getSharedParamRemapped(preGain),
              collector->getSharedParam(CString("plugin.modMain.modZDR33.ingain")));
    EXPECT_EQ(collector->getSharedParamRemapped(CString("plugin.modMain.modZDR33.modFilter.freq")),
              collector->getSharedParam(CString("plugin.modMain.modZDR33.eq-params.freq")));

    set("plugin.modMain.oversampling", 1.0); // 1X: oversampling bypassed
    for (int b = 0; b < 16; ++b)
        runBlock(); // the resamplers fade out over 15 ms before they leave
    EXPECT_FALSE(hasProcess("modUpsampler"));
    EXPECT_FALSE(hasProcess("modDownsampler"));
    EXPECT_EQ(runPosition("modUpsampler"), -1);
    EXPECT_GE(runPosition("modZDR33"), 0);
    EXPECT_LT(runPosition("modZDR33"), runPosition("modGroupSolo"));
}

TEST_F(ModMainViz, ListeningToTheOutputMeterBringsItIntoTheGraphUntilTheLastUnlisten)
{
    buildMain();
    runInstanceBlock();
    EXPECT_FALSE(hasProcess("modMeterOut")); // nobody listens: its bypass state is on
    EXPECT_FALSE(hasProcess("modMeterIODiff"));
    EXPECT_GE(runPosition("modZDR33"), 0);
    CAudioVizCollector::CSlot* slot = viz->acquireSlot(CString(kMeterOut));

    viz->queueSlotListen(slot);
    viz->queueSlotListen(slot); // a second listener of the own editor
    runInstanceBlock();
    ASSERT_TRUE(hasProcess("modMeterOut"));
    EXPECT_GT(runPosition("modMeterOut"), runPosition("modZDR33"));
    EXPECT_FALSE(hasProcess("modMeterIODiff")); // its own slot is not listened to
    // The meter publishes into the very slot listened to, and it runs: a
    // period (1470 samples at 44.1 kHz and 30 frames per second) yields
    // records of the constant input.
    auto* meter = dynamic_cast<CModMeter*>(main->findRecord(CString("modMeterOut"))->process);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getVizSlot(), slot);
    for (int block = 0; block < 12; ++block)
        runInstanceBlock();
    const std::vector<double> levels = answeredLevels(kMeterOut);
    EXPECT_GE(levels.size(), 1u);
    for (double level : levels)
        EXPECT_TRUE(std::isfinite(level) && level > 0.0) << level;

    viz->queueSlotUnlisten(slot);
    runInstanceBlock();
    EXPECT_TRUE(hasProcess("modMeterOut")); // one listener is left

    viz->queueSlotUnlisten(slot);
    runInstanceBlock();
    EXPECT_FALSE(hasProcess("modMeterOut"));
    EXPECT_EQ(runPosition("modMeterOut"), -1);
    for (int block = 0; block < 12; ++block)
        runInstanceBlock();
    EXPECT_TRUE(answeredLevels(kMeterOut).empty());

    // A listen again brings it back.
    viz->queueSlotListen(slot);
    runInstanceBlock();
    EXPECT_TRUE(hasProcess("modMeterOut"));
}

} // namespace
