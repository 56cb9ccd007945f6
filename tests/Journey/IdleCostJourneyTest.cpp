// What an open editor costs its host: a frame in which nothing changed
// draws and sends nothing (a meter showing silence among it), a frame that
// changes wakes the host's loop once, and while the host's window cannot be
// seen the editor draws and sends nothing and wakes the host's loop only a
// few times a second, showing the current state at once when it comes back.
// A settle ends only once the editor has nothing left to do.

#include "Journey/JourneyHarness.h"

#include "Platform/CMainLoop.h"
#include "UI/CUpdateTimer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/SharedBankFixture.h"
#include "support/ZelTest.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

using State = CJourneyEditor::HostWindowState;

// The rows that need a host's loop or the clock (headless the loop is the
// test's and a settle is a number of ticks of the virtual clock).
constexpr char kX11Only[] = "the host's loop and the clock: the X11 pass runs it";
// The headless backend paints no window that cannot be seen, whatever the
// editor asks for: a frame the editor would draw unseen shows on a display.
constexpr char kUnseenOnX11[] = "the headless backend paints no unseen window: the X11 pass shows what the editor draws";

// Blocks of 256 frames at 48 kHz in one frame of 25 ms, rounded up.
constexpr int kBlocksPerFrame = 5;

class IdleCostJourney : public JourneyTest {
protected:
    static std::string knobOf(const char* column) { return paths::bandGroup(column) + ".knob-base"; }

    // The pointer off the editor and everything it started over.
    static void rest()
    {
        editor().park();
        editor().settle(20);
    }

    // The editor's frame rate (its render timer's).
    static int framesPerSecond()
    {
        const CUpdateTimer* frames = editor().renderer()->getRenderTimer();
        return frames != nullptr && frames->getInterval() > 0 ? 1000 / frames->getInterval() : 0;
    }

    static void printCost(const char* what, double seconds, const CJourneyEditor::CCost& before,
                          const CJourneyEditor::CCost& after)
    {
        std::printf("%s for %.2f s (%s): %lld paints, %llu pixels, %llu host calls\n", what, seconds,
                    passName(editor().pass()), static_cast<long long>(after.paints - before.paints),
                    static_cast<unsigned long long>(after.pixels - before.pixels),
                    static_cast<unsigned long long>(after.hostCalls - before.hostCalls));
    }

    // What `frames` silent frames cost, printed as `what`.
    struct CMeasured {
        CJourneyEditor::CCost before, after;
        double seconds = 0.0;
        int64_t paints() const { return after.paints - before.paints; }
        uint64_t pixels() const { return after.pixels - before.pixels; }
        double hostCalls() const { return double(after.hostCalls - before.hostCalls); }
    };
    static CMeasured measureSilentFrames(const char* what, int frames)
    {
        CMeasured m;
        m.before = editor().cost();
        const auto begin = std::chrono::steady_clock::now();
        runSilentFrames(frames);
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        m.after = editor().cost();
        printCost(what, m.seconds, m.before, m.after);
        return m;
    }

    // Runs the editor for `frames` of its frames, the host processing
    // silence meanwhile as a host with a stopped transport does.
    static void runSilentFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            for (int block = 0; block < kBlocksPerFrame; ++block)
                host().process();
            editor().settleFrame();
        }
    }
};

// Silence in, the pointer off the editor: every frame is the same picture.
TEST_F(IdleCostJourney, AFrameInWhichNothingChangedDrawsAndSendsNothing)
{
    editor().park();
    runSilentFrames(8);
    editor().settle(20);
    const int frames = 2 * framesPerSecond();
    ASSERT_GT(frames, 0);
    const CMeasured m = measureSilentFrames("idle", frames);
    EXPECT_EQ(m.paints(), 0) << "an unchanged frame was drawn";
    EXPECT_EQ(m.pixels(), 0u) << "an unchanged frame was sent";
    // At most one call of the host's loop a frame of the clock (processing
    // takes its time too, so the frames are counted by the clock).
    if (editor().pass() == Pass::X11) {
        EXPECT_LE(m.hostCalls(), m.seconds * framesPerSecond() + 2.0);
    }
}

// At a lower frame rate (the settings window's "Frames Per Second") the
// editor wakes its host at that rate: every timer of the editor follows it.
TEST_F(IdleCostJourney, AtALowerFrameRateTheHostsLoopWakesAtThatRate)
{
    CObject* rate = editor().view()->getUIRoot()->findObject(CString("ui.global-data.frames-per-second"));
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->setAttribute(CString("frames-per-second"), CString("20")), nullptr);
    rest();
    ASSERT_EQ(framesPerSecond(), 20);
    std::string intervals;
    for (const auto& entry : editor().renderer()->getSharedData()->getTimerGroups())
        intervals += " " + std::to_string(entry.key);
    SCOPED_TRACE("the timer groups' intervals (ms):" + intervals);
    const CMeasured m = measureSilentFrames("idle at 20 frames a second", framesPerSecond());
    EXPECT_EQ(m.paints(), 0);
    if (editor().pass() == Pass::X11) {
        EXPECT_LE(m.hostCalls(), m.seconds * 20.0 + 2.0);
    }
    ASSERT_EQ(rate->setAttribute(CString("frames-per-second"), CString("40")), nullptr);
    editor().settle(20);
}

// An open Preset Manager over a library nobody changes costs the host no
// more than the editor alone: its look for another process's change (a
// stat a frame) finds none and hands the library's worker nothing to read,
// whose answer would wake the host's loop once more each frame. Whether the
// library was never stored or is stored and settled.
TEST_F(IdleCostJourney, AnOpenPresetManagerOverAnUnchangedLibraryAddsNoWakeUp)
{
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> banks; // none: no record
    } rows[] = {{"no library stored", {}}, {"a stored library", {{"Mine", 3}, {"Yours", 2}}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_OK(test::writeSharedBanks(r.banks));
        if (r.banks.empty()) {
            const CString record = CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
            ASSERT_EQ(std::remove(record.toStdString().c_str()), 0) << record.toStdString();
        } else {
            // A file's times vouch for it once they lie a whole settle
            // window (2 s) in the past.
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        }
        rest();
        const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
        ASSERT_FALSE(manager.empty());
        editor().park();
        runSilentFrames(8);
        editor().settle(20);
        const uint64_t jobs = CLibraryStoreQueue::submittedTotal();
        const CMeasured m = measureSilentFrames("idle with the Preset Manager open", 2 * framesPerSecond());
        EXPECT_EQ(CLibraryStoreQueue::submittedTotal() - jobs, 0u) << "the library was read again";
        EXPECT_EQ(m.paints(), 0) << "an unchanged frame was drawn";
        if (editor().pass() == Pass::X11) {
            EXPECT_LE(m.hostCalls(), m.seconds * framesPerSecond() + 2.0);
        }
        ASSERT_TRUE(editor().closeWithTitleBar(manager));
    }
    ASSERT_OK(test::writeSharedBanks({}));
    rest();
}

// A knob's hover glow fades in over several frames: each is drawn and sent,
// and each costs the host's loop one wake-up.
TEST_F(IdleCostJourney, EachFrameThatChangesWakesTheHostsLoopOnce)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << kX11Only;
    rest();
    const std::string knob = knobOf("column-lo");
    editor().moveTo(editor().centre(knob));
    const CJourneyEditor::CCost before = editor().cost();
    const int frames = 8; // the fade's 150 ms and a few more
    for (int i = 0; i < frames; ++i)
        editor().settleFrame();
    const CJourneyEditor::CCost after = editor().cost();
    const int64_t paints = after.paints - before.paints;
    const uint64_t calls = after.hostCalls - before.hostCalls;
    std::printf("hover fade over %d frames: %lld paints, %llu host calls\n", frames, static_cast<long long>(paints),
                static_cast<unsigned long long>(calls));
    EXPECT_GE(paints, 3) << "the fade was not drawn";
    EXPECT_GT(after.pixels, before.pixels) << "the fade was not sent";
    // About one wake-up a frame: the frames' own and the pointer's event,
    // with room for a timer a loaded machine runs late (the fault was two a
    // frame).
    EXPECT_LE(calls, uint64_t(frames * 3 / 2));
    rest();
}

// The host hides its window and keeps the view (a host closing its plug-in
// window): a parameter the host automates meanwhile is neither drawn nor
// sent, the host's loop is woken a few times a second at most, and the
// knob shows the new value as soon as the window is back.
TEST_F(IdleCostJourney, AnUnseenEditorDrawsSendsAndWakesAlmostNothing)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << kUnseenOnX11;
    rest();
    const uint32_t id = uint32_t(host().paramId("Lo"));
    const double start = host().normalized(id);
    const std::string knob = knobOf("column-lo");
    for (State hidden : {State::Unmapped, State::Iconified, State::PlugUnmapped}) {
        SCOPED_TRACE(hidden == State::Unmapped        ? "unmapped"
                         : hidden == State::Iconified ? "iconified"
                                                      : "plug unmapped");
        const CJourneyEditor::CPicture shown = editor().picture();
        if (!editor().setHostWindowState(hidden))
            continue; // no window manager to iconify it
        host().automate(id, start < 0.5 ? 0.9 : 0.1);
        const CMeasured m = measureSilentFrames("unseen", framesPerSecond());
        EXPECT_EQ(m.paints(), 0) << "drawn while unseen";
        EXPECT_EQ(m.pixels(), 0u) << "sent while unseen";
        if (editor().pass() == Pass::X11) {
            EXPECT_LE(m.hostCalls(), 5.0 * m.seconds + 2.0) << "the host's loop was woken";
        }

        ASSERT_TRUE(editor().setHostWindowState(State::Shown)) << "the host's window did not come back";
        EXPECT_GT(editor().changedPixels(shown, editor().picture(), editor().rect(knob)), 0)
            << "the knob does not show the value set while unseen";
        host().automate(id, start);
        host().process();
        editor().settle(8);
    }
}

// A settle on X11 returns once the editor is idle, not after a fixed quiet:
// a knob's hover fade (150 ms, by the clock) is over.
TEST_F(IdleCostJourney, ASettleEndsWithTheEditorIdle)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << kX11Only;
    const std::string knob = knobOf("column-mid");
    auto* view = editor().find<CKnob>(knob);
    ASSERT_NE(view, nullptr);
    for (int round = 0; round < 3; ++round) {
        rest();
        editor().moveTo(editor().centre(knob));
        editor().settle(20);
        EXPECT_FALSE(view->isFadeRunning()) << "round " << round << ": the settle ended within the hover fade";
        EXPECT_TRUE(editor().isQuiet()) << "round " << round << ": the settle ended with the editor busy";
    }
    rest();
}

// Work the editor posted to its main loop is work left to do: a chain of
// posts that goes on for 250 ms by the clock, each post making the next,
// has run to its end when a settle of at most 500 ms returns.
TEST_F(IdleCostJourney, ASettleWaitsForTheWorkTheEditorPosted)
{
    if (editor().pass() != Pass::X11)
        GTEST_SKIP() << kX11Only;
    rest();
    struct CChain {
        std::chrono::steady_clock::time_point until;
        bool done = false;
        int posts = 0;
        void step()
        {
            ++posts;
            if (std::chrono::steady_clock::now() >= until) {
                done = true;
                return;
            }
            CMainLoop::instance().post([this] { step(); });
        }
    };
    CChain chain;
    chain.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    CMainLoop::instance().post([&chain] { chain.step(); });
    editor().settle(25);
    EXPECT_TRUE(chain.done) << "the settle ended after " << chain.posts << " of the posts";
    // Not left running into the next test either way.
    chain.until = std::chrono::steady_clock::time_point{};
    editor().settleUntil([&] { return chain.done; }, 10);
}

} // namespace
