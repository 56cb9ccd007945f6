/*
 * Tests how events raised below a bridge object are queued, posted to the main loop and delivered
 * to listeners. The fixture installs its own test loop, builds a root with the bridge "ui" and the
 * source "src" under it, and drains the loop by hand, so a test can look at the state between
 * posting and delivery. Probes listen to "ui.src" and write what they hear to a shared trace,
 * while a static pending count shows what is still queued. The loop goes in before the bridge and
 * stays until the tree is down, so nothing in the tree meets another loop.
 */
#include "Core/CNotifyServer.h"
#include "Core/EventProbe.h"
#include "Core/CWorkerThreadPool.h"
#include "UI/CStdEventBridge.h"
#include "support/CTestMainLoop.h"
#include "support/ClassRegistration.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// A child that, at its own teardown, posts through the bridge and notes how
// many events are still pending.
class CTeardownPoster : public CObject {
public:
    // Static because the object is gone by the time the test reads it. The value -1 means that
    // uninit() has not run, which a count of 0 could not tell.
    static inline int64_t pendingAtTeardown = -1;
    void uninit() override
    {
        // The post and the count come before CObject::uninit(), while this object's own base
        // teardown has not yet begun.
        CAttrMap args;
        postBridgedEvent("ui.src", "plain", args);
        pendingAtTeardown = CUIEventBridge::pendingCount();
        CObject::uninit();
    }
    static CObject* create() { return new CTeardownPoster(); }
};

const CCreatorRecord kBridgeClass[] = {
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"test:teardown-poster", &CTeardownPoster::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

class IdleTask : public CWorkerThread {
public:
    // Returns at once without an error, so the worker that ran it has nothing left to do and can
    // become idle.
    CError* run() override { return nullptr; }
};

using Trace = std::vector<std::string>;

// An editor-like tree: root (with a notify server) > "ui" (the event bridge,
// the context of this thread) > objects. The main loop is a test loop whose
// posted tasks run when the test drains it.
class Bridge : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerEventProbe();
        // The editor fixtures of this suite register the same tag.
        registerMissingClasses(kBridgeClass);
        // The previous loop is kept because the instance is global and outlives this fixture;
        // TearDown puts it back.
        previousLoop = CMainLoop::setInstance(&loop);
        ui = static_cast<CStdEventBridge*>(add(root, "ui:ui-event-bridge", "ui"));
        src = add(ui, "core:object", "src");
        // Drops whatever was traced before this test, since the expectations compare the whole
        // trace.
        trace().clear();
    }
    void TearDown() override
    {
        // The order matters: the tree goes while the test loop is still installed, then tasks left
        // in the loop run, and last the old loop returns. The loop is a member of the fixture, so
        // leaving it installed would leave a dangling global pointer.
        ObjectTreeTest::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }

    std::vector<CEventProbe*> probes(int n) { return addProbes(ui, n); }
    // Builds the tail that the bridge adds to a "hear" trace line: the listener's full name, "#",
    // its object id, ":" and the handler name. The id is part of it because a full name can be
    // used again by a later object.
    static std::string bridged(CObject* listener, const char* proc)
    {
        return " listener=" + str(listener->getFullName()) + "#" + std::to_string(listener->getObjectId()) + ":" + proc;
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CStdEventBridge* ui = nullptr;
    CObject* src = nullptr;
};

TEST_F(Bridge, TheBridgeObjectIsTheContextOfItsSubtree)
{
    CObject::CEventContext context;
    ASSERT_TRUE(src->getEventContext(context));
    EXPECT_EQ(context.object, ui);
    EXPECT_EQ(context.bridge, &ui->getBridge());
    EXPECT_TRUE(pthread_equal(context.thread, pthread_self()));
    // The root lies above the bridge, so the lookup finds no context there.
    EXPECT_FALSE(root->getEventContext(context));
}

TEST_F(Bridge, BridgedEventsRunAtTheDrainInPostingOrderWithTheirArguments)
{
    auto p = probes(3);
    // "hear" traces the arguments and "plain" the name alone. The third probe listens to both
    // events, which shows the order across two raises.
    p[0]->listenObject("ui.src", "go", "hear");
    p[1]->listenObject("ui.src", "go", "plain");
    p[2]->listenObject("ui.src", "go", "hear");
    p[2]->listenObject("ui.src", "stop", "other");

    CAttrMap first;
    first.get("x").setText("1");
    ASSERT_OK(src->raiseEvent("go", first, true));
    CAttrMap second;
    second.get("x").setText("2");
    ASSERT_OK(src->raiseEvent("stop", second, true));
    EXPECT_TRUE(trace().empty());
    // One entry is pending per listener, not per raise: "go" has three listeners and "stop" has
    // one, which makes 4.
    EXPECT_EQ(CUIEventBridge::pendingCount(), 4u);

    loop.runPending();
    EXPECT_EQ(
        trace(),
        (Trace{str(p[0]->getName()) + ".hear ui.src/go x=1" + bridged(p[0], "hear"), str(p[1]->getName()) + ".plain",
               str(p[2]->getName()) + ".hear ui.src/go x=1" + bridged(p[2], "hear"),
               str(p[2]->getName()) + ".other ui.src/stop x=2" + bridged(p[2], "other")}));
    EXPECT_EQ(CUIEventBridge::pendingCount(), 0u);
}

TEST_F(Bridge, EventsRaisedOnAnotherThreadArePostedToTheContextThread)
{
    auto p = probes(1);
    p[0]->listenObject("ui.src", "go", "hear");
    std::thread other([&] {
        CAttrMap args;
        args.get("x").setText("far");
        // This raise does not ask for bridging; being on a thread other than the context's is
        // enough to get the event posted.
        CError::logAndRelease(src->raiseEvent("go", args));
    });
    // Joining first means the raise is over when the trace is checked, so an empty trace cannot
    // just be a matter of timing.
    other.join();
    EXPECT_TRUE(trace().empty());
    loop.runPending();
    EXPECT_EQ(trace(), (Trace{str(p[0]->getName()) + ".hear ui.src/go x=far" + bridged(p[0], "hear")}));
}

TEST_F(Bridge, EventsForAGoneOrRecreatedListenerAreDropped)
{
    CObject* gone = add(ui, "test:probe", "gone");
    CObject* reborn = add(ui, "test:probe", "reborn");
    gone->listenObject("ui.src", "go", "plain");
    reborn->listenObject("ui.src", "go", "plain");
    // Queues a delivery for both listeners, which are then destroyed before the drain.
    ASSERT_OK(src->raiseEvent("go", true));
    CObject::destroy(gone);
    CObject::destroy(reborn);
    CObject* again = add(ui, "test:probe", "reborn"); // same full name, new object id
    again->listenObject("ui.src", "go", "plain");
    loop.runPending();
    EXPECT_TRUE(trace().empty());
    // Dropping a delivery is silent: a listener that has gone is not an error.
    EXPECT_TRUE(console.texts.empty());

    // A fresh raise reaches the new "reborn", so the earlier silence came from the old object id
    // and not from a broken registration.
    ASSERT_OK(src->raiseEvent("go", true));
    loop.runPending();
    EXPECT_EQ(trace(), (Trace{"reborn.plain"}));
}

TEST_F(Bridge, AnUnknownHandlerFailsWhenTheEventRuns)
{
    CObject* target = add(ui, "core:object", "plain");
    CAttrMap args;
    // Posts straight to the target without a listener entry. The handler name is not resolved
    // here, so the failure can show up only in the drain.
    target->postBridgedEvent("ui.src", "nope", args);
    EXPECT_TRUE(console.texts.empty());
    loop.runPending();
    std::string log;
    for (const std::string& t : console.texts)
        log += t;
    EXPECT_NE(log.find("Unknown event 'nope'."), std::string::npos) << log;
}

TEST_F(Bridge, ReleaseChildBridgedDestroysTheChildAtTheDrain)
{
    CObject* parent = add(ui, "core:object", "parent");
    CObject* child = add(parent, "test:node", "child");
    child->releaseBridged();
    // The child must still be found here, as the release is merely queued; code that runs before
    // the drain can go on using it.
    EXPECT_EQ(parent->findChild("child"), child);
    loop.runPending();
    EXPECT_EQ(parent->findChild("child"), nullptr);
}

TEST_F(Bridge, DestroyingTheBridgeDropsItsPendingEvents)
{
    auto p = probes(1);
    p[0]->listenObject("ui.src", "go", "plain");
    ASSERT_OK(src->raiseEvent("go", true));
    EXPECT_EQ(CUIEventBridge::pendingCount(), 1u);
    CObject::destroy(ui);
    ui = nullptr;
    // The count falls with the destruction itself, before the loop runs again, and the drain that
    // follows delivers nothing.
    EXPECT_EQ(CUIEventBridge::pendingCount(), 0u);
    loop.runPending();
    EXPECT_TRUE(trace().empty());
}

TEST_F(Bridge, TeardownUnregistersTheBridgeBeforeAnyChildGoes)
{
    auto p = probes(1);
    p[0]->listenObject("ui.src", "go", "plain");
    add(ui, "test:teardown-poster", "poster");
    ASSERT_OK(src->raiseEvent("go", true));
    EXPECT_EQ(CUIEventBridge::pendingCount(), 1u);
    // The static keeps its value between tests, so it is reset here to prove that this teardown
    // wrote it.
    CTeardownPoster::pendingAtTeardown = -1;
    CObject::destroy(ui);
    ui = nullptr;
    // The pending event was freed and the child's own post dropped before
    // the child was torn down.
    EXPECT_EQ(CTeardownPoster::pendingAtTeardown, 0);
    loop.runPending();
    EXPECT_TRUE(trace().empty());
}

TEST_F(Bridge, AHandlerErrorIsLoggedAndLaterDeliveriesStillRun)
{
    auto p = probes(2);
    p[0]->listenObject("ui.src", "go", "fail");
    p[1]->listenObject("ui.src", "go", "plain");
    // Two raises with two listeners give four deliveries. The failing probe comes first in both
    // rounds, so the plain one shows that an error does not stop the queue.
    ASSERT_OK(src->raiseEvent("go", true));
    ASSERT_OK(src->raiseEvent("go", true));
    loop.runPending();
    const std::string failing = str(p[0]->getName()) + ".fail";
    const std::string plain = str(p[1]->getName()) + ".plain";
    EXPECT_EQ(trace(), (Trace{failing, plain, failing, plain}));
    std::string log;
    for (const std::string& t : console.texts)
        log += t;
    size_t first = log.find("Handler failed.");
    ASSERT_NE(first, std::string::npos) << log;
    // The search starts one past the first match, so it succeeds only if the second failure was
    // logged as well.
    EXPECT_NE(log.find("Handler failed.", first + 1), std::string::npos) << log;
}

TEST_F(Bridge, AWorkDeferredOnTheMainThreadRunsAfterTheCallerReturned)
{
    auto p = probes(1);
    p[0]->listenObject("ui.src", "go", "plain");
    std::vector<std::string> order;
    // Tasks posted from inside a running task wait for the next drain. The first runPending()
    // therefore yields just "caller returns", and the second brings both the deferred task and the
    // bridged event.
    loop.post([&] {
        CMainLoop::instance().post([&] { order.push_back("deferred"); });
        ASSERT_OK(src->raiseEvent("go", true)); // bridged: also after the caller
        order.push_back("caller returns");
    });
    loop.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"caller returns"}));
    EXPECT_TRUE(trace().empty());
    loop.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"caller returns", "deferred"}));
    EXPECT_EQ(trace(), (Trace{str(p[0]->getName()) + ".plain"}));
}

// An event raised on another thread while a loop is replaced and destroyed
// (as test after test puts in its own): once setInstance has put another
// loop in place, no post reaches the one replaced.
TEST_F(Bridge, APostFromAnotherThreadNeverReachesALoopReplacedAndGone)
{
    constexpr int kLoops = 200;
    // The first callback posts through the bridge, and the second puts the fixture's loop back.
    // The count checked afterwards shows that posts really took place while loops were being
    // replaced.
    const int posted = replaceLoopsWhilePosting(
        kLoops,
        [this] {
            CAttrMap args;
            CError::logAndRelease(ui->getBridge().post(args));
        },
        [this] { CMainLoop::setInstance(&loop); });
    EXPECT_GT(posted, 0);
}

TEST_F(Bridge, DestroyingTheBridgeEndsTheIdleWorkerThreads)
{
    {
        // The inner scope destroys the pool before the count is read: idle workers outlive their
        // pool, and it is the bridge's destruction that ends them.
        CWorkerThreadPool pool;
        ASSERT_OK(pool.addTask(new IdleTask()));
        ASSERT_OK(pool.runAll(true));
    }
    EXPECT_GT(CWorkerThreadPool::idleWorkerCount(), 0);
    CObject::destroy(ui);
    ui = nullptr;
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
}

} // namespace
