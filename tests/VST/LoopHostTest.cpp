// The loop host over the host's run loops: the watches share one event
// handler of the lent run loop, which moves to another one when its run
// loop is taken back while others remain and waits unregistered while none
// is lent; a callback may remove its own watch; a host that walks its map
// while it dispatches sees no change from a watch that ends in a callback.
#include "Audio/VST/CVST3LoopHost.h"
#include "Platform/CLinuxMainLoop.h"
#include "Platform/Portal/CFallbackFileChooser.h"
#include "VST/VST3Fixture.h"
#include "support/LogCapture.h"
#include "support/MapWalkingRunLoop.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

TEST(VST3LoopHost, OneHandlerFollowsTheLentRunLoopsAndRunsTheReadyWatches)
{
    CTestPlugFrame first;
    CTestPlugFrame second;
    CPipe pipe;
    CPipe quiet;
    int calls = 0;
    {
        CVST3LoopHost host;
        // Watched before any run loop is lent: it waits.
        const CLoopHost::WatchId id = host.watchFd(pipe.fds[0], [&] {
            ++calls;
            pipe.drain();
        });
        ASSERT_NE(id, CLoopHost::kNoWatch);
        ASSERT_GE(host.hostFd(), 0);
        const CLoopHost::WatchId other = host.watchFd(quiet.fds[0], [] { ADD_FAILURE() << "not readable"; });
        ASSERT_NE(other, CLoopHost::kNoWatch);
        EXPECT_EQ(host.activeRunLoop(), nullptr);

        host.addRunLoop(loopOf(first));
        host.addRunLoop(loopOf(second));
        host.addRunLoop(loopOf(first)); // a second editor on the same loop
        EXPECT_EQ(host.activeRunLoop(), loopOf(first));
        // One handler for every watch, on the set's descriptor.
        ASSERT_EQ(first.handlers.size(), 1u);
        EXPECT_EQ(first.handlers.begin()->second, host.hostFd());
        EXPECT_TRUE(second.handlers.empty());
        pipe.signal();
        EXPECT_EQ(first.pollOnce(100), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(first.pollOnce(0), 0) << "drained: the set is quiet again";

        // One of the two editors on the first loop leaves: nothing moves.
        host.removeRunLoop(loopOf(first));
        EXPECT_EQ(first.handlers.size(), 1u);
        // The other leaves: the handler moves to the second loop.
        host.removeRunLoop(loopOf(first));
        EXPECT_TRUE(first.handlers.empty());
        ASSERT_EQ(second.handlers.size(), 1u);
        pipe.signal();
        EXPECT_EQ(second.pollOnce(100), 1);
        EXPECT_EQ(calls, 2);

        // No run loop left: the watches wait, and come back with the next
        // loan. Watching and unwatching never touch the run loop.
        host.removeRunLoop(loopOf(second));
        EXPECT_TRUE(second.handlers.empty());
        EXPECT_EQ(host.watchCount(), 2u);
        host.addRunLoop(loopOf(second));
        EXPECT_EQ(second.handlers.size(), 1u);
        const int registrations = second.registrations;
        host.unwatchFd(id);
        host.unwatchFd(other);
        EXPECT_EQ(second.handlers.size(), 1u);
        EXPECT_EQ(second.registrations, registrations);
        host.unwatchFd(id); // unknown now: ignored
        host.removeRunLoop(loopOf(second));
    }
    EXPECT_TRUE(first.handlers.empty());
    EXPECT_TRUE(second.handlers.empty());
}

TEST(VST3LoopHost, ACallbackMayRemoveItsOwnWatchAndOthersOnItsDescriptor)
{
    CTestPlugFrame frame;
    CPipe pipe;
    CVST3LoopHost host;
    host.addRunLoop(loopOf(frame));
    CLoopHost::WatchId id = CLoopHost::kNoWatch;
    CLoopHost::WatchId twin = CLoopHost::kNoWatch;
    int calls = 0;
    id = host.watchFd(pipe.fds[0], [&] {
        ++calls;
        host.unwatchFd(id);
        host.unwatchFd(twin);
    });
    // A second watch of the same descriptor (a bus's read and write watch).
    twin = host.watchFd(pipe.fds[0], [&] { ADD_FAILURE() << "unwatched before its turn"; });
    ASSERT_NE(twin, CLoopHost::kNoWatch);
    pipe.signal();
    EXPECT_EQ(frame.pollOnce(100), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host.watchCount(), 0u);
    EXPECT_EQ(frame.pollOnce(0), 0) << "the descriptor left the set";
    EXPECT_EQ(frame.handlers.size(), 1u);
    // What the set cannot hold is refused.
    EXPECT_EQ(host.watchFd(-1, [] {}), CLoopHost::kNoWatch);
    host.removeRunLoop(loopOf(frame));
}

TEST(VST3LoopHost, ARefusedRegistrationIsLogged)
{
    CTestPlugFrame frame;
    frame.refuseEventHandlers = true;
    CVST3LoopHost host;
    LogCapture log;
    host.addRunLoop(loopOf(frame));
    ASSERT_FALSE(log.texts.empty());
    EXPECT_NE(log.texts[0].find("refused an event handler"), std::string::npos) << log.texts[0];
    host.removeRunLoop(loopOf(frame));
}

// The file chooser's helper dismissed (the colour scheme's Save, cancelled,
// where the desktop has no portal): its output ends inside the host's call
// for the watched descriptors, and the chooser unwatches the pipe and closes
// it right there. A host that walks its map of descriptors while it calls
// them sees no change; the cancellation comes through the main loop.
TEST(VST3LoopHost, ADismissedChoosersPipeEndsWithoutChangingTheHostsMap)
{
    char folder[] = "/tmp/zel-chooser-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string zenity = std::string(folder) + "/zenity";
    std::ofstream(zenity) << "#!/bin/sh\nexit 1\n";
    ASSERT_EQ(::chmod(zenity.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    ::setenv("PATH", folder, 1);

    CMapWalkingRunLoop loop;
    CLinuxMainLoop mainLoop;
    CMainLoop* previousLoop = CMainLoop::setInstance(&mainLoop);
    {
        CVST3LoopHost host;
        host.addRunLoop(&loop);
        const CLoopHost::WatchId mainWatch = host.watchFd(mainLoop.fd(), [&mainLoop] { mainLoop.onReadable(); });
        ASSERT_NE(mainWatch, CLoopHost::kNoWatch);
        const size_t handlers = loop.eventHandlerCount();
        {
            CFallbackFileChooser chooser(host);
            CFileDialogRequest request;
            request.kind = CFileDialogRequest::Kind::Save;
            bool done = false;
            CFileDialogResult result;
            ASSERT_EQ(chooser.open(request,
                                   [&](const CFileDialogResult& r) {
                                       done = true;
                                       result = r;
                                   }),
                      CFallbackFileChooser::Start::Started);
            EXPECT_TRUE(loop.runUntil([&] { return done; }, 5000));
            EXPECT_TRUE(result.cancelled);
            EXPECT_EQ(chooser.openCount(), 0u);
        }
        EXPECT_EQ(loop.changesDuringDispatch(), 0);
        EXPECT_EQ(loop.eventHandlerCount(), handlers);
        EXPECT_EQ(host.watchCount(), 1u);
        host.unwatchFd(mainWatch);
        host.removeRunLoop(&loop);
        EXPECT_EQ(loop.eventHandlerCount(), 0u);
    }
    CMainLoop::setInstance(previousLoop);
    ::setenv("PATH", savedPath.c_str(), 1);
    ::unlink(zenity.c_str());
    ::rmdir(folder);
}

// An exception out of the main loop's work (a tick or a posted task: an
// allocation that failed) ends at the host's descriptor callback. The loop
// is left as before the dispatch: a post made afterwards on the main thread
// wakes the host's loop, the tasks posted behind the one that threw run at
// the next dispatch, and nothing that ran runs again.
TEST(VST3LoopHost, AnExceptionOutOfATickOrTaskLeavesTheMainLoopAwake)
{
    enum class Thrower : uint8_t { Tick, Task };
    for (const Thrower thrower : {Thrower::Task, Thrower::Tick}) {
        SCOPED_TRACE(thrower == Thrower::Tick ? "a tick throws" : "a posted task throws");
        CTestPlugFrame frame;
        CLinuxMainLoop mainLoop;
        ASSERT_GE(mainLoop.fd(), 0);
        CVST3LoopHost host;
        host.addRunLoop(loopOf(frame));
        ASSERT_NE(host.watchFd(mainLoop.fd(), [&mainLoop] { mainLoop.onReadable(); }), CLoopHost::kNoWatch);
        LogCapture log;

        int thrown = 0;
        int behind = 0;
        CMainLoop::TimerId id = 0;
        if (thrower == Thrower::Tick) {
            ASSERT_EQ(mainLoop.addTimer(0.001,
                                        [&mainLoop, &id, &thrown] {
                                            ++thrown;
                                            mainLoop.removeTimer(id);
                                            throw std::bad_alloc();
                                        },
                                        id),
                      0);
        } else {
            mainLoop.post([&thrown] {
                ++thrown;
                throw std::bad_alloc();
            });
            mainLoop.post([&behind] { ++behind; });
        }
        EXPECT_TRUE(frame.pollUntil([&] { return thrown == 1; }, 2000));
        ASSERT_EQ(thrown, 1);
        ASSERT_FALSE(log.texts.empty());
        EXPECT_NE(log.texts[0].find("IEventHandler::onFDIsSet"), std::string::npos) << log.texts[0];

        int later = 0;
        mainLoop.post([&later] { ++later; });
        EXPECT_TRUE(frame.pollUntil([&] { return later == 1; }, 2000)) << "the post woke nothing";
        frame.pollOnce(20);
        EXPECT_EQ(thrown, 1);
        EXPECT_EQ(later, 1);
        EXPECT_EQ(behind, thrower == Thrower::Task ? 1 : 0);
        host.removeRunLoop(loopOf(frame));
    }
}
