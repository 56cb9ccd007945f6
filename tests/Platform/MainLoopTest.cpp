#include "Platform/CLinuxMainLoop.h"
#include "Platform/CMainLoopPost.h"
#include "support/CTestMainLoop.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zel {
namespace {

TEST(TestMainLoop, TimersTickEveryIntervalOnTheVirtualClock)
{
    CTestMainLoop loop;
    std::vector<double> ticks;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(
                  0.025, [&] { ticks.push_back(loop.now()); }, id),
              0);
    EXPECT_TRUE(loop.hasTimer(id));

    loop.advance(0.024);
    EXPECT_TRUE(ticks.empty()); // the first tick comes one interval after installation
    loop.advance(0.076);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(ticks[0], 0.025);
    EXPECT_DOUBLE_EQ(ticks[3], 0.1);

    loop.removeTimer(id);
    loop.advance(1.0);
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(TestMainLoop, TimersRunInDueOrderAndRemovalInsideATickHolds)
{
    CTestMainLoop loop;
    std::vector<int> order;
    CMainLoop::TimerId slow = 0, fast = 0, victim = 0;
    ASSERT_EQ(loop.addTimer(
                  0.02, [&] { order.push_back(2); }, slow),
              0);
    ASSERT_EQ(loop.addTimer(
                  0.01,
                  [&] {
                      order.push_back(1);
                      loop.removeTimer(victim); // due at the same moment, later in order
                  },
                  fast),
              0);
    ASSERT_EQ(loop.addTimer(
                  0.01, [&] { order.push_back(3); }, victim),
              0);
    loop.advance(0.02);
    // 0.01: fast; 0.02: slow and fast, in the order they were installed
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    EXPECT_FALSE(loop.hasTimer(victim));
}

TEST(TestMainLoop, PostedTasksRunInOrderAtTheNextDispatch)
{
    CTestMainLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); }); // waits for the next dispatch
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.advance(0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Counts the driver's wake-ups for due-now work.
class WakeCountingLoop : public CTestMainLoop {
public:
    int wakesNow = 0;

protected:
    void wakeAt(uint64_t dueNs) override { wakesNow += dueNs == 0 ? 1 : 0; }
};

TEST(TestMainLoop, OnlyAPostIntoAnEmptyQueueWakesTheDriver)
{
    WakeCountingLoop loop;
    loop.post([] {});
    loop.post([] {});
    loop.post([] {});
    EXPECT_EQ(loop.wakesNow, 1);
    EXPECT_EQ(loop.nextDueNs(), 0u);
    loop.runPending();
    EXPECT_EQ(loop.nextDueNs(), CMainLoop::kNever);
    loop.post([] {});
    EXPECT_EQ(loop.wakesNow, 2);
}

TEST(TestMainLoop, PostAndDispatchAllocateNothingOnceWarm)
{
    // What the editor's posts capture: an object and a weak handle.
    CTestMainLoop loop;
    auto alive = std::make_shared<bool>(true);
    int runs = 0;
    int ticks = 0;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(0.01, [&] { ++ticks; }, id), 0);
    auto round = [&] {
        std::weak_ptr<bool> handle = alive;
        for (int i = 0; i < 8; ++i)
            loop.post([&runs, handle] { runs += handle.expired() ? 0 : 1; });
        loop.advance(0.01);
    };
    round();
    round(); // both of the queue's buffers have grown
    ASSERT_TRUE(test::SystemHeapCounter::isAvailable());
    test::SystemHeapCounter::begin();
    for (int i = 0; i < 10; ++i)
        round();
    const int64_t calls = test::SystemHeapCounter::end();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(runs, 12 * 8);
    EXPECT_EQ(ticks, 12);
}

TEST(TestMainLoop, TasksPostedOrDispatchedFromInsideATaskKeepTheirOrder)
{
    CTestMainLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
        loop.runPending(); // a nested dispatch runs what was posted meanwhile
        order.push_back(2);
        loop.post([&] { order.push_back(4); });
    });
    loop.runPending();
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4}));
}

TEST(LoopTask, KeepsSmallCallablesInsideAndLargeOnesOnTheHeapAndDestroysEachOnce)
{
    auto counter = std::make_shared<int>(0);
    std::array<char, 200> big{};
    big[0] = 5;
    int ran = 0;
    {
        test::SystemHeapCounter::begin();
        CLoopTask small([counter, &ran] { ran += 1; });
        CLoopTask moved(std::move(small));
        const int64_t smallCalls = test::SystemHeapCounter::end();
        EXPECT_EQ(smallCalls, 0);
        EXPECT_FALSE(small);
        moved();
        CLoopTask large([counter, big, &ran] { ran += big[0]; });
        CLoopTask other;
        other = std::move(large);
        other();
        EXPECT_EQ(counter.use_count(), 3);
    }
    EXPECT_EQ(ran, 6);
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(TestMainLoop, InstallationFailureIsReported)
{
    CTestMainLoop loop;
    loop.failTimers(-50);
    CMainLoop::TimerId id = 0;
    EXPECT_EQ(loop.addTimer(
                  1.0, [] {}, id),
              -50);
    EXPECT_EQ(loop.timerCount(), 0u);
    loop.failTimers(0);
    EXPECT_EQ(loop.addTimer(
                  1.0, [] {}, id),
              0);
}

TEST(MainLoopInstance, TestLoopReplacesTheSystemLoop)
{
    CMainLoop& system = CMainLoop::instance();
    EXPECT_NE(dynamic_cast<CLinuxMainLoop*>(&system), nullptr);
    CTestMainLoop loop;
    EXPECT_EQ(CMainLoop::setInstance(&loop), &system);
    EXPECT_EQ(&CMainLoop::instance(), &loop);
    CMainLoop::setInstance(nullptr);
    EXPECT_EQ(&CMainLoop::instance(), &system);
}

// A worker answers through the loop of the moment while a test's loop comes
// and goes: once setInstance has put another loop back, no post reaches the
// one replaced, which its owner then destroys.
TEST(MainLoopInstance, APostFromAnotherThreadNeverReachesALoopReplacedAndGone)
{
    constexpr int kLoops = 400;
    const int posted = replaceLoopsWhilePosting(
        kLoops, [] { postToMainLoop([] {}); }, [] { CMainLoop::setInstance(nullptr); });
    EXPECT_GT(posted, 0);
    // What went to the system loop meanwhile runs there.
    auto* system = dynamic_cast<CLinuxMainLoop*>(&CMainLoop::instance());
    ASSERT_NE(system, nullptr);
    system->waitAndDispatch(0);
}

TEST(LinuxMainLoop, DescriptorWakesForPostsFromOtherThreadsAndForTimers)
{
    CLinuxMainLoop loop;
    ASSERT_GE(loop.fd(), 0);
    EXPECT_FALSE(loop.waitAndDispatch(0)); // nothing due

    std::thread::id ranOn;
    std::thread poster([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
    poster.join();
    EXPECT_TRUE(loop.waitAndDispatch(5000));
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    int ticks = 0;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(
                  0.001, [&] { ++ticks; }, id),
              0);
    for (int i = 0; i < 1000 && ticks < 3; ++i)
        loop.waitAndDispatch(5000);
    EXPECT_GE(ticks, 3);
    loop.removeTimer(id);
    EXPECT_FALSE(loop.waitAndDispatch(20)); // disarmed
}

// Counts how often the loop re-arms its timer descriptor.
class CCountingLinuxLoop : public CLinuxMainLoop {
public:
    int arms = 0;

protected:
    void wakeAt(uint64_t dueNs) override
    {
        ++arms;
        CLinuxMainLoop::wakeAt(dueNs);
    }
};

TEST(LinuxMainLoop, AHandlerCalledWithNothingDueReturnsAtOnceAndRearmsNothing)
{
    // A run loop that calls every handler on each turn, readable or not.
    CCountingLinuxLoop loop;
    ASSERT_GE(loop.fd(), 0);
    int ticks = 0;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(
                  3600.0, [&] { ++ticks; }, id),
              0);
    const int armed = loop.arms;
    int posted = 0;
    for (int turn = 0; turn < 1000; ++turn)
        loop.onReadable();
    EXPECT_EQ(loop.arms, armed);
    EXPECT_EQ(ticks, 0);

    // Due work still runs from the same calls.
    loop.post([&] { ++posted; });
    for (int turn = 0; turn < 1000 && posted == 0; ++turn)
        loop.onReadable();
    EXPECT_EQ(posted, 1);
    loop.removeTimer(id);
}


TEST(LinuxMainLoop, TimersShareTheShortestTimersWakesAndTheDescriptorIsArmedOnce)
{
    // An idle editor's timers: its render timer and slower ones.
    CLinuxMainLoop loop;
    ASSERT_GE(loop.fd(), 0);
    std::vector<uint64_t> fast, slow, slower;
    CMainLoop::TimerId ids[3] = {};
    ASSERT_EQ(loop.addTimer(0.010, [&] { fast.push_back(loop.nowNs()); }, ids[0]), 0);
    ASSERT_EQ(loop.addTimer(0.025, [&] { slow.push_back(loop.nowNs()); }, ids[1]), 0);
    ASSERT_EQ(loop.addTimer(0.066, [&] { slower.push_back(loop.nowNs()); }, ids[2]), 0);
    const uint64_t sets = loop.timerSetCount();
    const uint64_t start = loop.nowNs();
    int wakes = 0;
    while (loop.nowNs() - start < 400000000ull)
        wakes += loop.waitAndDispatch(100) ? 1 : 0;
    for (CMainLoop::TimerId id : ids)
        loop.removeTimer(id);
    // The wakes are the fast timer's: none for the others alone (each on
    // its own would wake about half as often again). A late wake on a
    // loaded machine may move the grid, which can cost a stray wake.
    EXPECT_LE(wakes, int(fast.size() + fast.size() / 5) + 1) << fast.size() << " fast ticks";
    EXPECT_GE(fast.size(), 20u);
    // The slower timers keep their cadence (at most about 16 and 6 ticks).
    EXPECT_GE(slow.size(), 8u);
    EXPECT_LE(slow.size(), 17u);
    EXPECT_GE(slower.size(), 3u);
    EXPECT_LE(slower.size(), 7u);
    // Armed for the grid, not at every tick: again only where a late wake
    // moved the fast timer's phase (a loaded machine).
    EXPECT_LE(loop.timerSetCount() - sets, fast.size() / 5) << fast.size() << " ticks";
}

TEST(LinuxMainLoop, APostWakesTheLoopWithoutTouchingTheTimer)
{
    CLinuxMainLoop loop;
    ASSERT_GE(loop.fd(), 0);
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(3600.0, [] {}, id), 0);
    const uint64_t sets = loop.timerSetCount();
    int posted = 0;
    for (int i = 0; i < 5; ++i) {
        std::thread([&] { loop.post([&] { ++posted; }); }).join();
        EXPECT_TRUE(loop.waitAndDispatch(5000));
    }
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(loop.timerSetCount(), sets);
    EXPECT_FALSE(loop.waitAndDispatch(0));
    loop.removeTimer(id);
}

// A frame: the tick asks for a paint (a post on the loop's own thread),
// which runs in the same dispatch, after the tick, and leaves nothing that
// wakes the loop again; what the paint posts in turn waits for a wake-up of
// its own, and a task's posts keep waiting for the next dispatch.
TEST(LinuxMainLoop, WhatATickPostsRunsInItsDispatchWithoutAWakeUp)
{
    CLinuxMainLoop loop;
    ASSERT_GE(loop.fd(), 0);
    std::vector<std::string> order;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(loop.addTimer(
                  0.001,
                  [&] {
                      order.push_back("tick");
                      loop.post([&] {
                          order.push_back("paint");
                          if (order.size() == 2)
                              loop.post([&] { order.push_back("after"); });
                      });
                  },
                  id),
              0);
    ASSERT_TRUE(loop.waitAndDispatch(5000));
    loop.removeTimer(id);
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "paint"}));
    ASSERT_TRUE(loop.waitAndDispatch(0)) << "the paint's own post did not wake the loop";
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "paint", "after"}));
    EXPECT_FALSE(loop.waitAndDispatch(0)) << "the loop woke with nothing to do";

    order.clear();
    loop.post([&] {
        order.push_back("task");
        loop.post([&] { order.push_back("next"); });
    });
    ASSERT_TRUE(loop.waitAndDispatch(0));
    EXPECT_EQ(order, (std::vector<std::string>{"task"}));
    ASSERT_TRUE(loop.waitAndDispatch(0));
    EXPECT_EQ(order, (std::vector<std::string>{"task", "next"}));
}

// A step put off to the next wake-up runs neither in the dispatch that asked
// for it (a tick's, with the paint it posts, or a task's) nor never: the
// loop wakes again for it.
TEST(LinuxMainLoop, AStepPutOffToTheNextWakeUpRunsInADispatchOfItsOwn)
{
    enum class From { Tick, Task, Outside };
    for (const From from : {From::Tick, From::Task, From::Outside}) {
        SCOPED_TRACE(int(from));
        CLinuxMainLoop loop;
        ASSERT_GE(loop.fd(), 0);
        std::vector<std::string> order;
        const auto ask = [&] {
            order.push_back("ask");
            loop.postToNextWakeUp([&] { order.push_back("step"); });
            loop.post([&] { order.push_back("paint"); });
        };
        CMainLoop::TimerId id = 0;
        if (from == From::Tick)
            ASSERT_EQ(loop.addTimer(0.001, ask, id), 0);
        else if (from == From::Task)
            loop.post(ask);
        else
            ask();
        // The dispatch of the request (or, from outside, the first one)
        // runs no step.
        ASSERT_TRUE(loop.waitAndDispatch(5000));
        if (from == From::Tick)
            loop.removeTimer(id);
        EXPECT_EQ(std::count(order.begin(), order.end(), "step"), 0);
        int wakeUps = 0;
        while (std::count(order.begin(), order.end(), "step") == 0 && loop.waitAndDispatch(0))
            ++wakeUps;
        EXPECT_EQ(std::count(order.begin(), order.end(), "step"), 1) << "the loop never woke for the step";
        EXPECT_LE(wakeUps, 2);
        EXPECT_EQ(order.back(), "step") << "what was posted with it came after it";
        EXPECT_FALSE(loop.waitAndDispatch(0)) << "the loop woke with nothing to do";
    }
}

} // namespace
} // namespace zel
