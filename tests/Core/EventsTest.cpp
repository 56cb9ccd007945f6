/*
 * Exercises event delivery in an object tree: a sender raises a named event, and probes registered
 * with listenObject either run in place or have their call posted to a bridge. The fixture binds
 * the root to the test's thread with a queueing bridge, so calls run in place show up in trace()
 * and the others in bridge.posted. Registrations are held twice, in the listener's own listen map
 * and in the notify server reached through the root, and the tests watch both sides. Expected
 * traces are compared whole, order included.
 */
#include "Core/CNotifyServer.h"
#include "Core/CObjectEventBridge.h"
#include "EventProbe.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Trace = std::vector<std::string>;

// The tree's root is also the thread context of this (the test's) thread;
// "src" is a plain sender below it.
class Events : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use root.
        ObjectTreeTest::SetUp();
        registerEventProbe();
        // Ties the tree to the current thread. Without a context its listeners would not be called
        // at all, as the test with a second tree shows.
        root->startEventContext(&bridge);
        src = add(root, "core:object", "src");
        trace().clear();
    }

    std::vector<CEventProbe*> probes(int n) { return addProbes(root, n); }
    static std::string name(CObject* o) { return str(o->getName()); }

    // The root gets this object's address in SetUp, so it has to outlive every event raised in a
    // test.
    CQueueBridge bridge;
    CObject* src = nullptr;
};

TEST_F(Events, RaisingWithoutServerOrListenersTouchesNothing)
{
    CObject* lone = CObject::createPlain();
    lone->makeRoot(nullptr); // like the shared tree: no server
    CAttrMap args;
    EXPECT_OK(lone->raiseEvent("go", args));
    lone->listenObject("src", "go", "release-child-bridged"); // only recorded
    EXPECT_EQ(lone->getListenMap().count(), 1u);
    CObject::destroy(lone);

    EXPECT_OK(src->raiseEvent("go", args));
    // A delivered event leaves sender and event-name in the caller's map; with nobody listening
    // the map must stay empty.
    EXPECT_EQ(args.count(), 0u);
    EXPECT_EQ(root->getNotifyServer()->senderCount(), 0u);
}

TEST_F(Events, SameThreadListenersRunAtOnceInMapOrderWithSenderAndEventName)
{
    auto p = probes(3);
    p[0]->listenObject("src", "go", "hear");
    // The "plain" handler records only its name, while "hear" also records the sender, the event
    // and x, which is how the arguments are checked.
    p[1]->listenObject("src", "go", "plain");
    p[2]->listenObject("src", "go", "hear");
    p[2]->listenObject("src", "stop", "other");

    CAttrMap args;
    args.get("x").setText("1");
    ASSERT_OK(src->raiseEvent("go", args));
    EXPECT_EQ(trace(),
              (Trace{name(p[0]) + ".hear src/go x=1", name(p[1]) + ".plain", name(p[2]) + ".hear src/go x=1"}));
    // The raise writes these two into the caller's own map, so a map passed in does not come back
    // unchanged.
    EXPECT_EQ(args.get("sender").getString(), "src");
    EXPECT_EQ(args.get("event-name").getString(), "go");
    EXPECT_EQ(args.findValue("listener"), nullptr); // nothing bridged
    EXPECT_TRUE(bridge.posted.empty());

    trace().clear();
    ASSERT_OK(src->raiseEvent("stop"));
    EXPECT_EQ(trace(), (Trace{name(p[2]) + ".other src/stop x="}));
}

TEST_F(Events, ListeningIsByNameAndTheFirstHandlerStays)
{
    auto p = probes(1);
    p[0]->listenObject("later", "go", "hear");
    p[0]->listenObject("later", "go", "other"); // ignored: the first stays
    p[0]->listenObject("later", "go2", "nope"); // unknown handler: logged only
    EXPECT_EQ(console.texts.back(), "Event handler 'nope' not found in listenObject(). // " + name(p[0]));
    // The repeated "go" added nothing and "go2" was not recorded, so one event is left under this
    // sender name.
    EXPECT_EQ(p[0]->getListenMap().lookup("later")->count(), 1u);

    // The sender comes into being after the registration.
    CObject* later = add(root, "core:object", "later");
    ASSERT_OK(later->raiseEvent("go"));
    ASSERT_OK(later->raiseEvent("go2"));
    EXPECT_EQ(trace(), (Trace{name(p[0]) + ".hear later/go x="}));
}

TEST_F(Events, UnlistenAndDestructionRemoveTheRegistrations)
{
    auto p = probes(2);
    p[0]->listenObject("src", "go", "plain");
    p[0]->listenObject("src", "stop", "plain");
    p[1]->listenObject("src", "go", "plain");
    CNotifyServer* server = root->getNotifyServer();
    // Three registrations by two probes still count as one, because the server counts sender
    // names.
    EXPECT_EQ(server->senderCount(), 1u);

    p[0]->unlistenObject("src", "go");
    p[0]->unlistenObject("src", "never"); // not registered: nothing
    ASSERT_OK(src->raiseEvent("go"));
    EXPECT_EQ(trace(), (Trace{name(p[1]) + ".plain"}));

    // No unlisten beforehand: destroying the listener must take its registration along. The
    // sender's record survives this step, since p[0] still listens to "stop".
    CObject::destroy(p[1]);
    p[0]->unlistenObject("src", "stop");
    EXPECT_TRUE(p[0]->getListenMap().isEmpty());
    EXPECT_EQ(server->senderCount(), 0u); // the record went with its last listener
    trace().clear();
    ASSERT_OK(src->raiseEvent("go"));
    EXPECT_TRUE(trace().empty());
}

TEST_F(Events, ListenersOutsideEveryContextAreNeverCalled)
{
    CObject* other = CObject::createPlain();
    // This tree has a server but no startEventContext, so the registration is found and there is
    // still no thread to run it on.
    other->makeRoot(new CNotifyServer());
    CObject* sender = add(other, "core:object", "src");
    CObject* listener = add(other, "test:probe", "l");
    listener->listenObject("src", "go", "plain");
    ASSERT_OK(sender->raiseEvent("go"));
    EXPECT_TRUE(trace().empty());
    EXPECT_TRUE(bridge.posted.empty());
    CObject::destroy(other);
}

TEST_F(Events, AHandlerThatUnlistensALaterListenerCancelsItsQueuedCall)
{
    auto p = probes(2);
    // Tells the "drop" handler which probe to unlisten. Both calls are queued before the first
    // handler runs, so the second must be withdrawn from the queue as well as from the map.
    p[0]->dropTarget = p[1];
    p[0]->listenObject("src", "go", "drop");
    p[1]->listenObject("src", "go", "plain");
    ASSERT_OK(src->raiseEvent("go"));
    EXPECT_EQ(trace(), (Trace{name(p[0]) + ".drop"}));
}

TEST_F(Events, ANestedDispatchRunsTheOuterRemainderWithItsOwnArguments)
{
    auto p = probes(3);
    // The "nest" handler raises "inner" on this sender while the call of p[1] for "go" is still
    // queued. The inner dispatch drains the whole queue with its own arguments, so p[1] reports
    // src/inner and x=inner although it registered for "go".
    p[0]->nestSender = src;
    p[0]->listenObject("src", "go", "nest");
    p[1]->listenObject("src", "go", "hear");
    p[2]->listenObject("src", "inner", "other");
    CAttrMap args;
    args.get("x").setText("outer");
    ASSERT_OK(src->raiseEvent("go", args));
    EXPECT_EQ(trace(),
              (Trace{name(p[0]) + ".nest src/go x=outer", name(p[1]) + ".hear src/inner x=inner",
                     name(p[2]) + ".other src/inner x=inner"}));
}

TEST_F(Events, AHandlerErrorStopsTheDrainAndTheRestRunsAtTheNextDispatch)
{
    auto p = probes(2);
    p[0]->listenObject("src", "go", "fail");
    p[1]->listenObject("src", "go", "plain");
    CError* err = src->raiseEvent("go");
    // The lines are taken before the release, after which err must not be used.
    const auto lines = errorLines(err);
    CError::release(err);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Handler failed.");
    // Comparing rfind(text, 0) with 0 tests for a prefix, so the rest of each location line may
    // vary.
    EXPECT_EQ(lines[2].rfind("Core/EventProbe( ", 0), 0u); // the binding
    EXPECT_EQ(lines[3].rfind("Core/CNotifyServer( ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Core/CObjectEvents( ", 0), 0u);
    EXPECT_EQ(trace(), (Trace{name(p[0]) + ".fail"}));

    // The left-over call runs first, then the new dispatch's own calls.
    trace().clear();
    // Otherwise the failing handler would be called again by the next raise.
    p[0]->unlistenObject("src", "go");
    ASSERT_OK(src->raiseEvent("go"));
    EXPECT_EQ(trace(), (Trace{name(p[1]) + ".plain", name(p[1]) + ".plain"}));
}

TEST_F(Events, BridgedAndForeignThreadEventsArePostedWithTheListenerNamed)
{
    auto p = probes(1);
    p[0]->listenObject("src", "go", "hear");
    CAttrMap args;
    args.get("x").setText("b");
    // The last argument forces the bridge even though sender and listener share this thread.
    ASSERT_OK(src->raiseEvent("go", args, true));
    EXPECT_TRUE(trace().empty()); // not run in place
    ASSERT_EQ(bridge.posted.size(), 1u);
    EXPECT_EQ(CEventProbe::describe(bridge.posted[0]),
              "src/go x=b listener=" + name(p[0]) + "#" + std::to_string(p[0]->getObjectId()) + ":hear");

    // Raised on another thread: the listener's context is this thread's.
    std::thread other([&] { CError::logAndRelease(src->raiseEvent("go")); });
    // Joining first makes it certain that the post is finished before the queue is read here.
    other.join();
    EXPECT_TRUE(trace().empty());
    ASSERT_EQ(bridge.posted.size(), 2u);
    EXPECT_EQ(bridge.posted[1].get("listener-proc").getString(), "hear");

    // By server id: always bridged; an unknown id is no error.
    CAttrMap byId;
    ASSERT_OK(CNotifyServer::dispatchById(root->getNotifyServerId(), "src", "go", byId));
    EXPECT_EQ(bridge.posted.size(), 3u);
    EXPECT_OK(CNotifyServer::dispatchById(0xFFFFFFu, "src", "go", byId));
    EXPECT_EQ(bridge.posted.size(), 3u);
}

} // namespace
