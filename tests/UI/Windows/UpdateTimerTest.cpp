/*
 * Converts frame rates and seconds to whole milliseconds, and checks that timers of one interval
 * share a single group driven by a single system timer. Owners made by addTickOwner() append their
 * names to one trace, so the trace shows who ticked and in what order. Most tests fire the 25 ms
 * group directly through tick25(); others advance the loop or run its pending work. The main
 * window has two timers in that same group, so tests that need an exact membership destroy the
 * window first.
 */
#include "UI/Windows/TickOwner.h"
#include "UI/Windows/WindowFixture.h"

#include "support/SystemHeapCounter.h"

#include <cmath>
#include <limits>

namespace zel {
namespace {

using namespace zel::test;

// The setters' conversions to whole milliseconds.
TEST(UpdateTimerInterval, FpsAndSecondsBecomeWholeMilliseconds)
{
    struct Case {
        const char* label;
        bool fps;
        double value;
        int32_t milliseconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rates become 1000 / fps rounded to the nearest millisecond, and seconds are multiplied by
    // 1000 and rounded. A result of 0 is raised to 1, as for 0.0004 s, and a huge one is held at
    // the int32_t maximum. Not-a-number goes opposite ways: as a rate it gives the slowest period,
    // as an interval the shortest.
    const Case cases[] = {
        {"fps 40", true, 40.0, 25},
        {"fps 39.9 (25.06 ms)", true, 39.9, 25},
        {"fps 7 (142.9 ms)", true, 7.0, 143},
        {"fps 0", true, 0.0, 1000000},
        {"fps negative", true, -5.0, 1000000},
        {"fps not a number", true, nan, 1000000},
        {"fps 5000", true, 5000.0, 1},
        {"interval 0.0015", false, 0.0015, 2},
        {"interval 0.0004 (0 ms)", false, 0.0004, 1},
        {"interval not a number", false, nan, 1},
        {"interval 1 s", false, 1.0, 1000},
        {"interval huge", false, 1e12, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        const int32_t ms =
            c.fps ? CUpdateTimer::fpsToMilliseconds(c.value) : CUpdateTimer::secondsToMilliseconds(c.value);
        EXPECT_EQ(ms, c.milliseconds) << c.label;
    }
}

class UpdateTimers : public WindowTest {
protected:
    CTickOwner* owner(const char* name, const char* fps = "40", int order = 0)
    {
        return addTickOwner(ui(), name, &trace, "fps", fps, order);
    }
    // Null when no group of that interval is registered, so tick25() may be called only while a 25
    // ms member exists.
    CUpdateTimerGroup* group(int32_t ms) const { return shared->findTimerGroup(ms); }
    // Counts the group objects still in the tree, which can differ from the lookup: a group
    // emptied during its own tick leaves the lookup first and the tree later.
    int groupChildren() const
    {
        int n = 0;
        for (CObject* child : shared->getChildren())
            n += dynamic_cast<CUpdateTimerGroup*>(child) != nullptr ? 1 : 0;
        return n;
    }
    // One firing of the 25 ms group, its error returned.
    CError* tick25() { return group(25)->runEvent(CString("system-timer-tick")); }

    std::vector<std::string> trace;
};

TEST_F(UpdateTimers, TimersOfOneIntervalShareOneGroupAndOneSystemTimer)
{
    // The main window's render timer is in the 25 ms group already.
    CTickOwner* a = owner("a");
    // 1000 / 39.9 is 25.06 and rounds to 25, so this timer joins the group of "a", while 7 fps
    // gives 143 ms and a second group.
    CTickOwner* b = owner("b", "39.9");
    CTickOwner* c = owner("c", "7");
    ASSERT_NE(group(25), nullptr);
    EXPECT_EQ(group(25)->getMembers().count(), 4); // with the main window's two
    EXPECT_EQ(group(143)->getMembers().count(), 1);
    EXPECT_EQ(shared->getTimerGroups().count(), 2u);
    EXPECT_EQ(groupChildren(), 2);
    EXPECT_EQ(group(25)->getName().toStdString().rfind("group-timer", 0), 0u);
    auto* system = dynamic_cast<CTimerQueued*>(group(25)->getSystemTimer());
    ASSERT_NE(system, nullptr);
    EXPECT_DOUBLE_EQ(system->getInterval(), 0.025);
    EXPECT_EQ(loop.timerCount(), 2u); // one per distinct interval

    // One 25 ms step fires the first group once; the 143 ms group is not due yet, so "c" is
    // missing from the trace.
    loop.advance(0.025);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b"}));
    (void)c;
    (void)b;
    CObject::destroy(a);
    EXPECT_EQ(group(25)->getMembers().count(), 3);
}

TEST_F(UpdateTimers, TheLastMemberLeavingDestroysTheGroupAndItsSystemTimer)
{
    CObject::destroy(root->findObject(CString("ui.main-window"))); // its render timer leaves too
    CTickOwner* a = owner("a");
    CTickOwner* b = owner("b");
    CUpdateTimerGroup* first = group(25);
    CObject::destroy(a);
    // One member is still left, so the group must be the same object as before.
    EXPECT_EQ(group(25), first);
    CObject::destroy(b);
    EXPECT_EQ(group(25), nullptr);
    EXPECT_EQ(shared->getTimerGroups().count(), 0u);
    EXPECT_EQ(groupChildren(), 0);
    EXPECT_EQ(loop.timerCount(), 0u);

    // A timer that comes after the group's end gets a new group and a new system timer.
    owner("c");
    ASSERT_NE(group(25), nullptr);
    EXPECT_EQ(group(25)->getName().toStdString().rfind("group-timer", 0), 0u);
    EXPECT_EQ(loop.timerCount(), 1u);
}

TEST_F(UpdateTimers, ReapplyingTheIntervalKeepsGroupAndPlace)
{
    CTickOwner* a = owner("a");
    owner("b");
    CUpdateTimerGroup* before = group(25);
    // 40 fps and 0.025 s both come to 25 ms, so neither call changes the interval. Leaving and
    // joining again would put "a" behind "b" and turn the trace round.
    ASSERT_OK(a->timer->setAttribute(CString("fps"), CString("40")));
    ASSERT_OK(a->timer->setAttribute(CString("interval"), CString("0.025")));
    EXPECT_EQ(group(25), before);
    ASSERT_OK(tick25());
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b"}));
}

TEST_F(UpdateTimers, OrderZeroTicksInJoiningOrderBeforeTheRenderTimers)
{
    CObject::destroy(root->findObject(CString("ui.main-window")));
    // The members with order 1000 join first and third on purpose: the order value decides before
    // the joining order does, which only ranks members of equal order.
    owner("render1", "40", 1000);
    owner("a");
    owner("render2", "40", 1000);
    owner("b");
    CTickOwner* c = owner("c");
    ASSERT_OK(tick25());
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c", "render1", "render2"}));

    // A member that re-joins after an interval change is the newest of its
    // order.
    trace.clear();
    CTickOwner* a = dynamic_cast<CTickOwner*>(root->findObject(CString("ui.a")));
    // 20 fps is 50 ms, so "a" really leaves the 25 ms group here and comes back with the next
    // call, now behind "c".
    ASSERT_OK(a->timer->setAttribute(CString("fps"), CString("20")));
    ASSERT_OK(a->timer->setAttribute(CString("fps"), CString("40")));
    ASSERT_OK(tick25());
    EXPECT_EQ(trace, (std::vector<std::string>{"b", "c", "a", "render1", "render2"}));
    (void)c;
}

TEST_F(UpdateTimers, MembersRemovedOrAddedDuringATickWaitForTheNextPeriod)
{
    CObject::destroy(root->findObject(CString("ui.main-window")));
    CTickOwner* a = owner("a");
    CTickOwner* b = owner("b");
    owner("c");
    CTickOwner* added = nullptr;
    // This runs in the middle of the group's pass. "b" must be skipped although its turn was still
    // to come, and "d" must wait although it joins the group being ticked.
    a->action = [&]() -> CError* {
        CObject::destroy(b);
        b = nullptr;
        added = owner("d");
        return nullptr;
    };
    ASSERT_OK(tick25());
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));
    // Without this the next tick would run the action again and add another owner.
    a->action = nullptr;
    trace.clear();
    ASSERT_OK(tick25());
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c", "d"}));
    (void)added;
}

TEST_F(UpdateTimers, AGroupEmptiedByItsOwnTickGoesAfterTheTick)
{
    CObject::destroy(root->findObject(CString("ui.main-window")));
    CTickOwner* a = owner("a");
    CTickOwner* b = owner("b");
    a->action = [&]() -> CError* {
        CObject::destroy(b);
        CObject::destroy(a);
        return nullptr;
    };
    CUpdateTimerGroup* emptied = group(25);
    ASSERT_OK(emptied->runEvent(CString("system-timer-tick")));
    EXPECT_EQ(trace, (std::vector<std::string>{"a"}));
    EXPECT_EQ(group(25), nullptr); // a new timer makes a new group
    // The group is still a child because it cannot be destroyed while its own tick method is
    // running; the loop does it afterwards.
    EXPECT_EQ(groupChildren(), 1);
    loop.runPending(); // the parent destroys it
    EXPECT_EQ(groupChildren(), 0);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(UpdateTimers, ATickErrorStopsThePeriodWithTheGroupsLocation)
{
    CObject::destroy(root->findObject(CString("ui.main-window")));
    owner("a");
    CTickOwner* b = owner("b");
    owner("c");
    // "b" is the middle member, so the trace shows both that "a" ran before the error and that "c"
    // was not reached.
    b->action = [] { return CError::add(nullptr, ZEL_HERE, CString(), "Tick failed."); };
    CError* err = tick25();
    ASSERT_NE(err, nullptr);
    const std::vector<std::string> lines = errorLines(err);
    // The group must add its own location to the error as it passes it on, or the trail would not
    // show which pass was cut short.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("UI/CUpdateTimerGroup") != std::string::npos; }),
              lines.end());
    EXPECT_EQ(takeMessage(err), "Tick failed.");
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b"}));
    b->action = nullptr;
    trace.clear();
    ASSERT_OK(tick25()); // the next period ticks everyone again
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UpdateTimers, TheGlobalFrameRateMovesEveryBoundTimerAtOnce)
{
    CUpdateTimer* render = mainWindow->getRenderTimer();
    auto* autoClick =
        dynamic_cast<CUpdateTimer*>(root->findObject(CString("ui.main-window.window-renderer.auto-click-timer")));
    ASSERT_NE(autoClick, nullptr);
    EXPECT_EQ(render->getInterval(), 25);
    ASSERT_OK(root->findObject(CString("ui.global-data.frames-per-second"))
                  ->setAttribute(CString("frames-per-second"), CString("60")));
    // 1000 / 60 is 16.67 and rounds to 17. Setting the one global attribute moves both timers, so
    // the 25 ms group loses its last member and disappears.
    EXPECT_EQ(render->getInterval(), 17);
    EXPECT_EQ(autoClick->getInterval(), 17);
    EXPECT_EQ(group(25), nullptr);
    ASSERT_NE(group(17), nullptr);
    EXPECT_EQ(group(17)->getMembers().count(), 2);
}

TEST_F(UpdateTimers, ATimerOutsideAnEditorTreeFailsItsRateWithThePath)
{
    // This root has no "ui.window-shared-data", where the groups live. Creating the timer still
    // succeeds; only giving it a rate needs that object.
    CObject* plainRoot = CObject::createPlain();
    plainRoot->makeRoot(new CNotifyServer());
    CObject* timer = nullptr;
    CError* err =
        plainRoot->createChild(&timer, CString(CUpdateTimer::kTag), CString("timer"), false, nullptr, nullptr);
    ASSERT_OK(err);
    const std::string message = takeMessage(timer->setAttribute(CString("fps"), CString("40")));
    EXPECT_NE(message.find("ui.window-shared-data"), std::string::npos) << message;
    // The failed rate must not be kept, or the timer would report an interval without belonging to
    // a group.
    EXPECT_EQ(dynamic_cast<CUpdateTimer*>(timer)->getInterval(), CUpdateTimer::kNoInterval);
    CObject::destroy(plainRoot);
}

TEST_F(UpdateTimers, AGroupOfEightTicksWithoutTheSystemHeap)
{
    CObject::destroy(root->findObject(CString("ui.main-window")));
    for (int i = 0; i < 8; ++i)
        owner(("m" + std::to_string(i)).c_str());
    ASSERT_EQ(group(25)->getMembers().count(), 8);
    ASSERT_OK(tick25()); // first use of lazily made state
    trace.clear();
    // Room is reserved up front because a growing trace would allocate inside the counted stretch
    // and spoil the result.
    trace.reserve(64);
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    SystemHeapCounter::begin();
    // Called directly rather than through runEvent(), so that the count covers the group's pass
    // and not the dispatch of the event that starts it.
    CError* err = group(25)->onSystemTimerTick();
    // Counting ends before the first check, since the test macros may allocate too.
    const int64_t calls = SystemHeapCounter::end();
    ASSERT_OK(err);
    EXPECT_EQ(trace.size(), 8u);
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace zel
