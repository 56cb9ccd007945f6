/*
 * Checks how a queued timer turns its fps and interval attributes into a period, and when it goes
 * on and off the main loop. The fixture swaps in a test loop whose time is stepped by advance(),
 * which returns the ticks delivered. make() builds a timer under the fixture's root with its
 * attributes already pending; the tests then read the interval and the loop's counts.
 */
#include "Core/CTimerQueued.h"
#include "TestObjects.h"
#include "TimerClass.h"
#include "support/CTestMainLoop.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using test::errorLines;

// The object-tree fixture with the test main loop in place of the system's.
class Timer : public test::ObjectTreeTest {
protected:
    void SetUp() override
    {
        test::ObjectTreeTest::SetUp();
        test::registerTimerClass();
        previous = CMainLoop::setInstance(&loop);
    }
    void TearDown() override
    {
        // The base teardown runs while the test loop is still current; the old loop must be back
        // before `loop` dies with the fixture.
        test::ObjectTreeTest::TearDown();
        CMainLoop::setInstance(previous);
    }
    // A timer made as product data makes it, with these attributes.
    CTimerQueued* make(std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap pending;
        for (const auto& [name, text] : attrs)
            pending.get(name).setText(text);
        return dynamic_cast<CTimerQueued*>(test::addInitialised(root, "core:timer", "timer", &pending));
    }

    CTestMainLoop loop;
    CMainLoop* previous = nullptr;
};

TEST_F(Timer, AttributesGiveTheInterval)
{
    // An fps value gives 1/fps seconds: 40 is 0.025, while 5000 would be 0.0002 and is raised to
    // 0.001. Zero, negative or unreadable fps gives 1000 s, but such an interval gives the 0.001
    // minimum.
    struct Case {
        const char* attr;
        const char* text;
        double seconds;
    } cases[] = {
        {"fps", "40", 0.025},     {"fps", "5000", 0.001},    {"fps", "0", 1000.0},
        {"fps", "abc", 1000.0},   {"fps", "-3", 1000.0},     {"interval", "0", 0.001},
        {"interval", "2.5", 2.5}, {"interval", "-1", 0.001}, {"interval", "x", 0.001},
    };
    for (const Case& c : cases) {
        CTimerQueued* timer = make({{c.attr, c.text}});
        ASSERT_NE(timer, nullptr);
        EXPECT_DOUBLE_EQ(timer->getInterval(), c.seconds) << c.attr << "=" << c.text;
        EXPECT_TRUE(timer->isInstalled());
        CObject::destroy(timer);
    }
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(Timer, TicksOnTheMainLoopEveryInterval)
{
    CTimerQueued* timer = make({{"fps", "40"}, {"is-high-precision", "true"}});
    ASSERT_TRUE(timer->isInstalled());
    EXPECT_EQ(loop.advance(0.024), 0);
    EXPECT_EQ(loop.advance(0.076), 4); // at 0.025, 0.05, 0.075 and 0.1 s

    // A later attribute reinstalls it with its own interval.
    ASSERT_OK(timer->setAttribute("interval", "0.5"));
    EXPECT_DOUBLE_EQ(timer->getInterval(), 0.5);
    EXPECT_EQ(loop.timerCount(), 1u);
    // 0.5 s fits twice into 1.0 s; a leftover 0.025 s timer would have added 40 ticks.
    EXPECT_EQ(loop.advance(1.0), 2);
}

TEST_F(Timer, SameIntervalInstallsOnce)
{
    CTimerQueued* timer = make({{"fps", "40"}});
    EXPECT_EQ(loop.timerRequests(), 1);
    ASSERT_OK(timer->setAttribute("fps", "40"));
    ASSERT_OK(timer->setAttribute("interval", "0.025"));
    EXPECT_EQ(loop.timerRequests(), 1);
    EXPECT_EQ(loop.timerCount(), 1u);
}

TEST_F(Timer, WithoutAnIntervalItNeverTicks)
{
    CTimerQueued* timer = make({});
    EXPECT_FALSE(timer->isInstalled());
    EXPECT_EQ(timer->getInterval(), 0.0);
    EXPECT_EQ(loop.timerCount(), 0u);
    // 2000 s is twice the period a bad fps gets, so a timer wrongly given that period would tick
    // here.
    EXPECT_EQ(loop.advance(2000.0), 0);
}

TEST_F(Timer, DestroyingRemovesTheTimer)
{
    CTimerQueued* timer = make({{"interval", "0.01"}});
    EXPECT_EQ(loop.advance(0.01), 1);
    CObject::destroy(timer);
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.advance(1.0), 0);
}

TEST_F(Timer, InstallationFailureIsReported)
{
    loop.failTimers(-50);
    // Without attributes make() has no interval to install, so the refusal first surfaces from
    // setAttribute.
    CTimerQueued* timer = make({});
    CError* err = timer->setAttribute("fps", "40");
    std::vector<std::string> lines = errorLines(err);
    CError::release(err);
    ASSERT_GE(lines.size(), 4u);
    const std::string name = timer->getFullName().toStdString();
    EXPECT_EQ(lines[0], "Timer creation error -50.");
    EXPECT_EQ(lines[1], "Core/CTimerQueued( 207 ) // " + name);
    EXPECT_EQ(lines[2], "Core/CTimerQueued( 18 ) // " + name);
    EXPECT_EQ(lines[3], "Core/CTimerQueued( 75 )");
    EXPECT_FALSE(timer->isInstalled());

    // The interval was taken; the next change installs the timer.
    err = timer->setAttribute("interval", "0.5");
    // The trail depends on the attribute: fps gives 18 and 75, interval 39 and 76. The error is
    // read twice, so it is released only afterwards.
    EXPECT_EQ(errorLines(err).at(2), "Core/CTimerQueued( 39 ) // " + name);
    EXPECT_EQ(errorLines(err).at(3), "Core/CTimerQueued( 76 )");
    CError::release(err);
    loop.failTimers(0);
    ASSERT_OK(timer->setAttribute("interval", "0.25"));
    EXPECT_TRUE(timer->isInstalled());
    EXPECT_EQ(loop.advance(0.5), 2);
}

} // namespace
} // namespace zel
