/*
 * Checks that ticks of a queued timer reach a listener through the event bridge, and that they end
 * with the timer. The fixture puts a test main loop in place of the current one, so time passes
 * only when a test advances it. The loop fires the timer, the bridge passes the tick on, and the
 * probe writes a line to the shared trace, which the tests count.
 */
#include "Core/EventProbe.h"
#include "Core/TimerClass.h"
#include "UI/CStdEventBridge.h"
#include "support/CTestMainLoop.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace zel::test;

const CCreatorRecord kEditorClasses[] = {
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"", nullptr, nullptr},
};

// An editor tree, root > "ui" (the event bridge of this thread) > a timer and
// a listener, on the test main loop.
class TimerTick : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerEventProbe();
        registerTimerClass();
        registerMissingClasses(kEditorClasses);
        // Installed before the timer is created, so that the timer runs on the test loop.
        previousLoop = CMainLoop::setInstance(&loop);
        CObject* ui = addInitialised(root, "ui:ui-event-bridge", "ui");
        CAttrMap attrs;
        attrs.get("fps").setText("40");
        timer = static_cast<CTimerQueued*>(addInitialised(ui, "core:timer", "timer", &attrs));
        listener = static_cast<CEventProbe*>(addInitialised(ui, "test:probe", "listener"));
        listener->listenObject("ui.timer", "tick", "plain");
        trace().clear();
    }
    void TearDown() override
    {
        // The tree goes first, then work still queued on the test loop is run, and only then does
        // the previous loop return.
        ObjectTreeTest::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CTimerQueued* timer = nullptr;
    CEventProbe* listener = nullptr;
};

TEST_F(TimerTick, ListenersHearEveryTickThroughTheBridge)
{
    loop.advance(0.024);
    EXPECT_TRUE(trace().empty());
    // 40 ticks a second make a period of 0.025 s; the two advances add up to 0.05 s.
    loop.advance(0.026); // ticks at 0.025 and 0.05 s, each delivered by the loop
    EXPECT_EQ(trace(), (std::vector<std::string>{"listener.plain", "listener.plain"}));
}

TEST_F(TimerTick, NoTickAfterTheTimerIsDestroyed)
{
    loop.advance(0.025);
    EXPECT_EQ(trace().size(), 1u);
    CObject::destroy(timer);
    loop.advance(1.0);
    EXPECT_EQ(trace().size(), 1u);
}

} // namespace
} // namespace zel
