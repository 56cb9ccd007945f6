// A latency change made in the settings window (minimum- or linear-phase
// oversampling filters) while the host makes no call: the editor's frame
// reports it to the host's component handler within a frame, both ways;
// and an idle open editor wakes its host's loop only at its frame rate.

#include "Journey/JourneyHarness.h"

#include "UI/CUpdateTimer.h"
#include "UI/Windows/CWindowRenderer.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kSettingsTitle[] = "Information and Settings";
constexpr char kPhase[] = ".c.settings.oversampling.selector";
constexpr double kOversampleTwice = 2.0 / 5.0; // "Oversmp": Auto, 1X, 2X, 4X, 8X, ...

class LatencyJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        oversampling_ = uint32_t(host().paramId("Oversmp"));
        settings_ = editor().openWindow(kSettingsTitle, "window-title.settings");
        ASSERT_FALSE(settings_.empty());
    }
    void TearDown() override
    {
        if (editor().isOpen() && !settings_.empty()) {
            choosePhase(kMinPhase);
            host().automate(oversampling_, host().defaultNormalized(oversampling_));
            host().process();
            editor().closeWithTitleBar(settings_);
        }
        JourneyTest::TearDown();
    }
    // The Min-Phase (0) or Lin-Phase (1) button of the selector.
    void choosePhase(int button)
    {
        editor().click(editor().centre(settings_ + kPhase + ".button" + std::to_string(button)));
        editor().settle(2);
    }
    // What the host reads when it asks (a call of its own, made last).
    static uint32_t latencySamples()
    {
        Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor(host().controller());
        return processor ? processor->getLatencySamples() : 0;
    }
    static bool latencyRestart(const std::vector<int32_t>& restarts)
    {
        return std::any_of(restarts.begin(), restarts.end(),
                           [](int32_t flags) { return (flags & Steinberg::Vst::kLatencyChanged) != 0; });
    }

    static constexpr int kMinPhase = 0;
    static constexpr int kLinPhase = 1;
    // Samples at 48 kHz with twofold oversampling.
    static constexpr uint32_t kLinPhaseLatency = 584;
    // Blocks of 256 frames the change may take to reach the graph.
    static constexpr int kBlocks = 8;
    uint32_t oversampling_ = 0;
    std::string settings_;
};

TEST_F(LatencyJourney, ALatencyChangeReachesTheHostWithinAFrameWithoutAHostCall)
{
    host().automate(oversampling_, kOversampleTwice);
    host().process();
    editor().settle(4);
    host().takeRestarts();
    for (const int phase : {kLinPhase, kMinPhase}) {
        SCOPED_TRACE(phase == kLinPhase ? "to Lin-Phase" : "to Min-Phase");
        choosePhase(phase);
        // The blocks that run with the new filters change the latency; the
        // host calls nothing after them.
        for (int block = 0; block < kBlocks; ++block)
            host().process();
        host().takeRestarts();
        editor().settleFrame();
        EXPECT_TRUE(latencyRestart(host().takeRestarts())) << "the host did not hear of the latency change";
        EXPECT_EQ(latencySamples(), phase == kLinPhase ? kLinPhaseLatency : 0u);
    }
}

// Idle: the pointer off the editor, nothing animating, no audio. The
// effect's queue is handed over on the editor's own frames, so nothing
// wakes the loop between them. On X11 the count is by the clock: a frame
// delayed past a poll counts once more at most.
TEST_F(LatencyJourney, AnIdleOpenEditorWakesOnlyAtItsFrameRate)
{
    editor().closeWithTitleBar(settings_);
    settings_.clear();
    editor().park();
    editor().settle(30);
    const CUpdateTimer* frames = editor().renderer()->getRenderTimer();
    ASSERT_NE(frames, nullptr);
    const int framesPerSecond = 1000 / frames->getInterval();
    ASSERT_EQ(framesPerSecond, 40);
    const int wakeUps = editor().wakeUpsOver(1.0);
    std::printf("idle wake-ups in 1 s (%s): %d\n", passName(editor().pass()), wakeUps);
    if (editor().pass() == Pass::Headless) {
        EXPECT_EQ(wakeUps, framesPerSecond);
    } else {
        EXPECT_LE(wakeUps, framesPerSecond + 2);
        EXPECT_GE(wakeUps, framesPerSecond / 2);
    }
}

} // namespace
