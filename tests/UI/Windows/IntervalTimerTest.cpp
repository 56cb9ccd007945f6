/*
 * Checks when interval timers tick, on a clock the test controls. Each test hangs an owner with a
 * timer child somewhere in the tree, and the owner listens to the tick event and writes into the
 * shared trace. Rendering advances the clock by 25 ms, raises the render event on the main window
 * and looks for growth of the trace. The load time is shared beyond a single test, so it is saved
 * after the base setup and put back before the base teardown.
 */
#include "UI/Windows/TickOwner.h"
#include "UI/Windows/WindowFixture.h"

#include "Core/CLoadTime.h"

namespace zel {
namespace {

using namespace zel::test;

// The interval timers ride on the renders of the main window; the test
// moves their clock by moving the module's load time back.
class IntervalTimers : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        loaded = loadTime();
    }
    void TearDown() override
    {
        setLoadTime(loaded);
        WindowTest::TearDown();
    }

    // An owner under `parent` with an interval timer "timer" of `interval`.
    CTickOwner* owner(CObject* parent, const char* name, const char* interval)
    {
        registerMissingClasses(kTickOwnerClass);
        CObject* made = nullptr;
        EXPECT_OK(parent->createChild(&made, CString("test:tick-owner"), CString(name), false, nullptr, nullptr));
        auto* o = dynamic_cast<CTickOwner*>(made);
        o->trace = &trace;
        // The interval is passed along with the creation, so the timer does not start with another
        // value that is changed afterwards.
        CAttrMap pending;
        pending.get("interval").setText(interval);
        CObject* timer = nullptr;
        EXPECT_OK(o->createChild(&timer, CString(CIntervalTimer::kTag), CString("timer"), true, &pending, nullptr));
        o->listenObject(timer->getFullName(), CString(CIntervalTimer::kTickEvent), CString("timer-tick"));
        return o;
    }
    CObject* mainRoot() const { return root->findObject(CString("ui.main-window")); }
    void advanceClock(double seconds)
    {
        // The load time is in nanoseconds: a step of 0.025 s moves it back by 25000000, which
        // makes the time since loading 25 ms longer.
        setLoadTime(loadTime() - uint64_t(seconds * 1e9));
        elapsedMs += int(seconds * 1000 + 0.5);
    }
    // Renders every 25 ms of the clock for `count` renders; the elapsed
    // milliseconds at each tick.
    std::vector<int> render(int count)
    {
        std::vector<int> tickTimes;
        for (int i = 0; i < count; ++i) {
            advanceClock(0.025);
            // Growth is noted once per render, however many timers tick in it. Two timers ticking
            // in each of three renders give three times but six trace entries.
            const size_t before = trace.size();
            EXPECT_OK(mainWindow->raiseEvent(CString(CWindowRenderer::kRenderEvent)));
            if (trace.size() > before)
                tickTimes.push_back(elapsedMs);
        }
        return tickTimes;
    }

    uint64_t loaded = 0;
    int elapsedMs = 0;
    std::vector<std::string> trace;
};

TEST_F(IntervalTimers, ZeroOrNotANumberTicksAtEveryRender)
{
    owner(mainRoot(), "zero", "0");
    owner(mainRoot(), "text", "soon");
    EXPECT_EQ(render(3), (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(trace.size(), 6u);
}

TEST_F(IntervalTimers, TicksComeAtTheFirstRenderOneIntervalAfterThePrevious)
{
    owner(mainRoot(), "slow", "0.3");
    const std::vector<int> ticks = render(40);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_GE(ticks[0], 300); // one interval after creation at the earliest
    // The upper bound is the interval plus one render step, 300 + 25.
    EXPECT_LE(ticks[0], 325);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i] - ticks[i - 1], 300);
        EXPECT_LE(ticks[i] - ticks[i - 1], 325);
    }
}

TEST_F(IntervalTimers, ANewIntervalAppliesAtTheNextRenderWithoutAReset)
{
    CTickOwner* o = owner(mainRoot(), "slow", "1.0");
    EXPECT_TRUE(render(8).empty()); // 200 ms
    ASSERT_OK(o->findChild(CString("timer"))->setAttribute(CString("interval"), CString("0.2")));
    // The ninth render is at 225 ms, already past the new 200 ms counted from creation, so it
    // ticks at once.
    EXPECT_EQ(render(1), (std::vector<int>{225}));
}

TEST_F(IntervalTimers, ATimerWhoseViewHasNoWindowLogsOnceAndNeverTicks)
{
    CObject* bare = nullptr;
    CAttrMap pending;
    pending.get("is-root-view").setText("true");
    ASSERT_OK(ui()->createChild(&bare, CString(CView::kViewTag), CString("bare"), false, &pending, nullptr));
    // Emptied here so that the comparison below sees just what creating the timer logs.
    log.clear();
    owner(bare, "lost", "0");
    EXPECT_EQ(log.texts, (std::vector<std::string>{"No parent CView for the interval timer! // ui.bare.lost.timer"}));
    render(3);
    EXPECT_TRUE(trace.empty());
}

TEST_F(IntervalTimers, ATimerWithoutAViewAboveItStaysSilent)
{
    log.clear();
    // The parent is the shared window data, not a view.
    owner(shared, "aside", "0");
    EXPECT_TRUE(log.texts.empty());
    render(3);
    EXPECT_TRUE(trace.empty());
}

} // namespace
} // namespace zel
