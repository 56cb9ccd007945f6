// What an open editor costs its host while a signal plays or a parameter is
// automated: the meter or a knob moves every frame, yet each such frame is
// drawn on the host's thread alone (a meter's or a knob's region is small
// work) and wakes the host's loop once, and no other thread.

#include "Journey/JourneyHarness.h"

#include "Core/CWorkerThreadPool.h"
#include "UI/CUpdateTimer.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/RenderLoopMath.h"

#include <cstdio>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Blocks of 256 frames at 48 kHz in one frame of 25 ms, rounded up.
constexpr int kBlocksPerFrame = 5;
// A machine with room for render workers (two extra threads), whatever this
// one has: small redraws must stay on the host's thread there too.
constexpr uint32_t kManyProcessors = 8;

class SignalCostJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        RenderLoopMath::setProcessorCountOverride(kManyProcessors);
    }
    void TearDown() override
    {
        RenderLoopMath::setProcessorCountOverride(0);
        host().feedSine(0.0, 0.0);
        host().process();
        editor().settle(8);
        JourneyTest::TearDown();
    }

    static int framesPerSecond()
    {
        const CUpdateTimer* frames = editor().renderer()->getRenderTimer();
        return frames != nullptr && frames->getInterval() > 0 ? 1000 / frames->getInterval() : 0;
    }
};

// What changes each frame: the input's level (the meter follows it), or a
// knob's parameter under the host's automation (the knob and its read-out).
enum class Change : uint8_t { SignalLevel, KnobAutomation };

TEST_F(SignalCostJourney, EachFrameAMeterOrAKnobChangesIsDrawnOnTheHostsThreadAndWakesItsLoopOnce)
{
    const uint32_t lo = uint32_t(host().paramId("Lo"));
    const double loStart = host().normalized(lo);
    struct Row {
        const char* what;
        Change change;
    } rows[] = {{"a moving meter", Change::SignalLevel}, {"an automated knob", Change::KnobAutomation}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        editor().park();
        editor().settle(20);
        ASSERT_GT(framesPerSecond(), 0);

        const auto change = [&](int frame) {
            if (r.change == Change::SignalLevel) {
                // A level that changes from frame to frame, as music's does.
                host().feedSine(1000.0, frame % 2 == 0 ? 0.5 : 0.03);
            } else {
                host().automate(lo, frame % 2 == 0 ? 0.3 : 0.7);
            }
            for (int block = 0; block < kBlocksPerFrame; ++block)
                host().process();
            editor().settleFrame();
        };
        // The first frames prepare the images of the new looks once.
        for (int i = 0; i < 2; ++i)
            change(i);
        const int frames = 16;
        const uint64_t tasksBefore = CWorkerThreadPool::tasksAdded();
        const CJourneyEditor::CCost before = editor().cost();
        std::string perFrame; // worker tasks of each frame
        for (int i = 0; i < frames; ++i) {
            const uint64_t frameTasks = CWorkerThreadPool::tasksAdded();
            change(i);
            perFrame += " " + std::to_string(CWorkerThreadPool::tasksAdded() - frameTasks);
        }
        const CJourneyEditor::CCost after = editor().cost();
        const uint64_t tasks = CWorkerThreadPool::tasksAdded() - tasksBefore;
        const int64_t paints = after.paints - before.paints;
        const uint64_t calls = after.hostCalls - before.hostCalls;
        const uint64_t waits = after.waits - before.waits;
        const uint64_t others = after.otherThreadSleeps - before.otherThreadSleeps;
        std::printf("%s over %d frames (%s): %lld paints, %llu pixels, %llu host calls, %llu waits in them, %llu other "
                    "threads' wake-ups, %llu worker tasks\n",
                    r.what, frames, passName(editor().pass()), static_cast<long long>(paints),
                    static_cast<unsigned long long>(after.pixels - before.pixels),
                    static_cast<unsigned long long>(calls), static_cast<unsigned long long>(waits),
                    static_cast<unsigned long long>(others), static_cast<unsigned long long>(tasks));

        EXPECT_GE(paints, frames / 2) << "the change was not drawn";
        EXPECT_EQ(tasks, 0u) << "a small redraw was handed to worker threads (tasks per frame:" << perFrame << ")";
        if (editor().pass() == Pass::X11) {
            // About one wake-up a frame: the frames' own, with room for a
            // timer a loaded machine runs late (the fault was two a frame).
            EXPECT_LE(calls, uint64_t(frames * 3 / 2));
        }
        // And nothing else wakes: the host's thread waits for no other
        // thread inside the frames' calls, and no other thread is woken
        // (room for a rare one on a loaded machine). A paint handed to a
        // worker wakes it every frame, and the host's thread waits for it
        // in most.
        EXPECT_LE(waits + others, uint64_t(frames / 2))
            << "the host's thread waited " << waits << " times inside the frames' calls, other threads woke " << others
            << " times";

        host().feedSine(0.0, 0.0);
        host().automate(lo, loStart);
        host().process();
        editor().settle(8);
    }
}

} // namespace
