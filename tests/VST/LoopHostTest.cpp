// The loop host over the host's run loops: watches become event handlers of
// the lent run loop, move to another one when their run loop is taken back
// while others remain, wait unregistered while none is lent, and a callback
// may remove its own watch.
#include "Audio/VST/CVST3LoopHost.h"
#include "VST/VST3Fixture.h"
#include "support/LogCapture.h"

#include <unistd.h>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

// A pipe whose read end is the watched descriptor.
struct CPipe {
    CPipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~CPipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void signal() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    void drain()
    {
        char c;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
    }
    int fds[2] = {-1, -1};
};

Linux::IRunLoop* loopOf(CTestPlugFrame& frame)
{
    return static_cast<Linux::IRunLoop*>(&frame);
}

} // namespace

TEST(VST3LoopHost, WatchesFollowTheLentRunLoops)
{
    CTestPlugFrame first;
    CTestPlugFrame second;
    CPipe pipe;
    int calls = 0;
    {
        CVST3LoopHost host;
        // Watched before any run loop is lent: it waits.
        const CLoopHost::WatchId id = host.watchFd(pipe.fds[0], [&] {
            ++calls;
            pipe.drain();
        });
        ASSERT_NE(id, CLoopHost::kNoWatch);
        EXPECT_EQ(host.activeRunLoop(), nullptr);

        host.addRunLoop(loopOf(first));
        host.addRunLoop(loopOf(second));
        host.addRunLoop(loopOf(first)); // a second editor on the same loop
        EXPECT_EQ(host.activeRunLoop(), loopOf(first));
        ASSERT_EQ(first.handlers.size(), 1u);
        EXPECT_EQ(first.handlers.begin()->second, pipe.fds[0]);
        EXPECT_TRUE(second.handlers.empty());
        pipe.signal();
        EXPECT_EQ(first.pollOnce(100), 1);
        EXPECT_EQ(calls, 1);

        // One of the two editors on the first loop leaves: nothing moves.
        host.removeRunLoop(loopOf(first));
        EXPECT_EQ(first.handlers.size(), 1u);
        // The other leaves: the watch moves to the second loop.
        host.removeRunLoop(loopOf(first));
        EXPECT_TRUE(first.handlers.empty());
        ASSERT_EQ(second.handlers.size(), 1u);
        pipe.signal();
        EXPECT_EQ(second.pollOnce(100), 1);
        EXPECT_EQ(calls, 2);

        // No run loop left: the watch waits unregistered, and comes back
        // with the next loan.
        host.removeRunLoop(loopOf(second));
        EXPECT_TRUE(second.handlers.empty());
        EXPECT_EQ(host.watchCount(), 1u);
        host.addRunLoop(loopOf(second));
        EXPECT_EQ(second.handlers.size(), 1u);
        host.unwatchFd(id);
        EXPECT_TRUE(second.handlers.empty());
        host.unwatchFd(id); // unknown now: ignored
        host.removeRunLoop(loopOf(second));
    }
    EXPECT_TRUE(first.handlers.empty());
    EXPECT_TRUE(second.handlers.empty());
}

TEST(VST3LoopHost, ACallbackMayRemoveItsOwnWatch)
{
    CTestPlugFrame frame;
    CPipe pipe;
    CVST3LoopHost host;
    host.addRunLoop(loopOf(frame));
    CLoopHost::WatchId id = CLoopHost::kNoWatch;
    int calls = 0;
    id = host.watchFd(pipe.fds[0], [&] {
        ++calls;
        host.unwatchFd(id);
    });
    pipe.signal();
    EXPECT_EQ(frame.pollOnce(100), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_EQ(host.watchCount(), 0u);
    EXPECT_EQ(host.watchFd(-1, [] {}), CLoopHost::kNoWatch);
    host.removeRunLoop(loopOf(frame));
}

TEST(VST3LoopHost, ARefusedRegistrationIsLogged)
{
    CTestPlugFrame frame;
    frame.refuseEventHandlers = true;
    CPipe pipe;
    CVST3LoopHost host;
    host.addRunLoop(loopOf(frame));
    LogCapture log;
    const CLoopHost::WatchId id = host.watchFd(pipe.fds[0], [] {});
    EXPECT_NE(id, CLoopHost::kNoWatch);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_NE(log.texts[0].find("refused an event handler"), std::string::npos) << log.texts[0];
    host.unwatchFd(id);
    host.removeRunLoop(loopOf(frame));
}
