/*
 * Drives CSelectLoopHost with real pipes and checks which callbacks a pass runs, in what order,
 * and what runOnce returns. A test registers read ends with watchFd, makes them readable by a
 * write or a hang-up, then runs a pass with a timeout in milliseconds. The last test puts a
 * CLinuxMainLoop behind the host, so posted tasks and timers go through the same wait.
 */
#include "Platform/CLinuxMainLoop.h"
#include "Platform/CSelectLoopHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zel {
namespace {

// A pipe whose read end a test watches.
struct Pipe {
    int fds[2] = {-1, -1};
    // Non-blocking, so that drain() ends when the pipe is empty: read then fails with EAGAIN
    // instead of waiting.
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int readEnd() const { return fds[0]; }
    void put(char c) { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
    void drain()
    {
        char buffer[16];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {}
    }
    void hangUp()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

TEST(SelectLoopHost, ReadableWatchesAreCalledInWatchOrderAndOthersWait)
{
    CSelectLoopHost host;
    Pipe a, b, quiet;
    std::vector<std::string> calls;
    // The callback has to drain its pipe: select reports a descriptor for as long as data is left,
    // and the last pass here expects no call.
    host.watchFd(b.readEnd(), [&] {
        calls.push_back("b");
        b.drain();
    });
    host.watchFd(quiet.readEnd(), [&] { calls.push_back("quiet"); });
    host.watchFd(a.readEnd(), [&] {
        calls.push_back("a");
        a.drain();
    });

    EXPECT_EQ(host.runOnce(0), 0); // nothing readable yet
    a.put('x');
    b.put('y');
    EXPECT_EQ(host.runOnce(1000), 2);
    // The pipe a was written first, but b was watched first.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(host.runOnce(10), 0);
}

TEST(SelectLoopHost, AWatchRemovedInsideACallbackIsNotCalledAnyMore)
{
    CSelectLoopHost host;
    Pipe first, second;
    // Declared before the watches because the first callback captures both by reference; they hold
    // the real ids by the time a pass runs.
    CLoopHost::WatchId secondId = CLoopHost::kNoWatch, firstId = CLoopHost::kNoWatch;
    int secondCalls = 0, firstCalls = 0;
    firstId = host.watchFd(first.readEnd(), [&] {
        ++firstCalls;
        host.unwatchFd(secondId); // ready in the same pass
        host.unwatchFd(firstId);  // and itself
    });
    secondId = host.watchFd(second.readEnd(), [&] { ++secondCalls; });
    first.put('x');
    second.put('y');
    EXPECT_EQ(host.runOnce(1000), 1);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(host.watchCount(), 0u);
    // -1 tells "no watches" apart from 0, a pass in which nothing was readable.
    EXPECT_EQ(host.runOnce(0), -1); // nothing left to wait for
}

TEST(SelectLoopHost, AHungUpDescriptorCountsAsReadable)
{
    CSelectLoopHost host;
    Pipe pipe;
    bool called = false;
    CLoopHost::WatchId id = host.watchFd(pipe.readEnd(), [&] { called = true; });
    // No byte is written: closing the only write end puts the read end at end of file, which
    // select reports as readable.
    pipe.hangUp();
    EXPECT_EQ(host.runOnce(1000), 1);
    EXPECT_TRUE(called);
    host.unwatchFd(id);
    host.unwatchFd(id); // unknown ids are ignored
}

TEST(SelectLoopHost, DescriptorsItCannotWatchAreRefused)
{
    CSelectLoopHost host;
    EXPECT_EQ(host.watchFd(-1, [] {}), CLoopHost::kNoWatch);
    // An fd_set holds descriptors 0 to FD_SETSIZE - 1, so this is the first one out of range.
    EXPECT_EQ(host.watchFd(FD_SETSIZE, [] {}), CLoopHost::kNoWatch);
    EXPECT_EQ(host.watchFd(0, nullptr), CLoopHost::kNoWatch);
    EXPECT_EQ(host.watchCount(), 0u);
}

TEST(SelectLoopHost, TheMainLoopsTasksAndTimersRunThroughIt)
{
    CLinuxMainLoop loop;
    ASSERT_GE(loop.fd(), 0);
    CSelectLoopHost host;
    host.watchMainLoop(loop);
    int posted = 0, ticks = 0;
    loop.post([&] { ++posted; });
    CMainLoop::TimerId timer = 0;
    ASSERT_EQ(loop.addTimer(
                  0.005, [&] { ++ticks; }, timer),
              0);
    EXPECT_TRUE(host.runUntil([&] { return posted == 1 && ticks >= 2; }, 5000));
    // The timer's callback refers to this test's locals, so it is removed before they go.
    loop.removeTimer(timer);
}

} // namespace
} // namespace zel
