// The in-process client connector: registration, draining on its timer,
// the order of messages across ticks, "fps", and what a failing or missing
// client does to a drain.

#include "InterfaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace zel {
namespace {

using namespace zel::test;
using Trace = std::vector<std::string>;

using ClientConnector = InterfaceTest;

// Compares whole lines, so a logged text with anything before or after the expected words does not
// count.
bool logHas(const LogCapture& log, const std::string& line)
{
    return std::find(log.texts.begin(), log.texts.end(), line) != log.texts.end();
}

// The request runs in the base at once and queues its answer; the drain timer delivers it 25 ms
// later. This split keeps a client from being called back while it is still sending.
TEST_F(ClientConnector, TheUndoHistoryRequestIsAnsweredOnTheNextTick)
{
    addBase();
    Client c = addClient();
    CBuffer request;
    CParamMessageWriter(basemsg::kRequestUndoHistory).u32(c.client->clientId).finish(request);
    ASSERT_TRUE(c.connector->sendClientData(request));
    EXPECT_TRUE(c.client->received.empty()); // never inside the request

    loop.advance(kTick);
    ASSERT_EQ(c.client->names(), (Trace{clientmsg::kUpdateUndoHistory}));
    PayloadReader p(c.client->received[0]);
    // The payload is the number 0, then a title count of 1 and the title itself; strings() reads
    // the count and the titles together, which leaves the reader at its end.
    EXPECT_EQ(p.u32(), 0u);
    EXPECT_EQ(p.strings(), (Trace{"Undo history start"}));
    EXPECT_TRUE(p.atEnd());
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
}

// Two half ticks of 12.5 ms make up the first 25 ms, so 1 and 2 are drained by the second advance.
// 3 and 4 are queued after that drain and wait for the next one.
TEST_F(ClientConnector, MessagesArriveInSendingOrderAcrossTicks)
{
    Client c = addClient();
    auto send = [&](uint32_t v) {
        CBuffer m = noteMessage(v);
        baseConnector->sendBaseData(0, m);
    };
    send(1);
    send(2);
    loop.advance(kTick * 0.5);
    EXPECT_TRUE(c.client->received.empty()); // nothing before the tick
    loop.advance(kTick * 0.5);
    send(3);
    send(4);
    loop.advance(kTick);
    std::vector<uint32_t> values;
    for (const LoggedMessage& m : c.client->received)
        values.push_back(PayloadReader(m).u32());
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 2, 3, 4}));
}

// Client 1 gets its own message and then the broadcast, client 0 only the broadcast. Both timers
// fire in the same tick, so a drain that took from the wrong queue would show up in the lists.
TEST_F(ClientConnector, EachClientDrainsOnlyItsOwnQueue)
{
    Client c0 = addClient();
    Client c1 = addClient();
    CBuffer m = noteMessage(5);
    baseConnector->sendBaseData(1, m);
    CBuffer all = noteMessage(6);
    baseConnector->sendBaseData(interfaceid::kAllClients, all);
    loop.advance(kTick);
    EXPECT_EQ(c0.client->received, (std::vector<LoggedMessage>{decodeMessage(noteMessage(6))}));
    EXPECT_EQ(c1.client->received,
              (std::vector<LoggedMessage>{decodeMessage(noteMessage(5)), decodeMessage(noteMessage(6))}));
}

TEST_F(ClientConnector, AFailingMessageIsLoggedAndTheRestOfTheTickStillRuns)
{
    Client c = addClient();
    // Each message is copied out of the list, because its elements are const and a send empties
    // the buffer it is given.
    for (CBuffer m : {noteMessage(1), message(kFailMessage), message("no-such-message"), noteMessage(2)})
        baseConnector->sendBaseData(0, m);
    loop.advance(kTick);
    // The second note was queued behind both failures, so its arrival in the same tick shows that
    // the drain carries on after an error.
    EXPECT_EQ(c.client->names(), (Trace{kNoteMessage, kNoteMessage}));
    EXPECT_TRUE(logHas(console, "Handler refused."));
    EXPECT_TRUE(logHas(console, "Unknown event 'no-such-message'."));
}

// Losing the client does not unregister the connector, so the base still queues for it. The drain
// takes the message out before it finds that nobody can run it, which keeps the queue from growing
// while no client is attached.
TEST_F(ClientConnector, DrainingWithoutAClientFailsAndDropsTheMessages)
{
    Client c = addClient();
    c.client->connector->clearClient();
    CBuffer m = noteMessage(1);
    baseConnector->sendBaseData(0, m);
    loop.advance(kTick);
    EXPECT_TRUE(logHas(console, "No client object defined."));
    EXPECT_EQ(baseConnector->queuedCount(0), 0);

    c.connector->setClient(c.client); // back again: the dropped message stays lost
    loop.advance(kTick);
    EXPECT_TRUE(c.client->received.empty());
}

TEST_F(ClientConnector, MessagesPostedFromAnotherThreadRunOnTheMainThreadThroughTheBridge)
{
    Client c = addClient();
    // The other thread only posts. It is joined before the check, so both messages are known to be
    // waiting while the client has still received nothing.
    std::thread other([&] {
        for (uint32_t v : {1u, 2u}) {
            CBuffer m = noteMessage(v);
            c.connector->postBaseData(m);
        }
    });
    other.join();
    EXPECT_TRUE(c.client->received.empty());
    // Runs what was posted without advancing the clock, so the delivery does not depend on the
    // drain timer.
    loop.runPending();
    EXPECT_EQ(c.client->received,
              (std::vector<LoggedMessage>{decodeMessage(noteMessage(1)), decodeMessage(noteMessage(2))}));
}

TEST_F(ClientConnector, AFailingMessageInABatchFromAnotherThreadLeavesTheRestToRun)
{
    Client c = addClient();
    // All four messages are posted before the main loop runs, so they are pending together and the
    // two failures lie between notes that must still arrive, in the same way as in a drain by the
    // timer.
    std::thread other([&] {
        for (CBuffer m : {noteMessage(1), message(kFailMessage), message("no-such-message"), noteMessage(2)})
            c.connector->postBaseData(m);
    });
    other.join();
    loop.runPending();
    EXPECT_EQ(c.client->names(), (Trace{kNoteMessage, kNoteMessage}));
    EXPECT_TRUE(logHas(console, "Handler refused."));
    EXPECT_TRUE(logHas(console, "Unknown event 'no-such-message'."));
}

// The interval is 1000 / fps: 20 gives 50 ms, where the fixture's default of 40 gives 25 ms. With
// a single client in the tree, a timer count of 1 shows that the connector makes exactly one.
TEST_F(ClientConnector, TheTimerIsAChildOfTheTaggedClassAtTheConnectorsFps)
{
    Client c = addClient("20");
    auto* timer = dynamic_cast<CUpdateTimer*>(c.connector->getTimer());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getName(), "timer");
    EXPECT_EQ(timer->getParent(), c.connector);
    EXPECT_EQ(timer->getInterval(), 50); // milliseconds
    EXPECT_EQ(loop.timerCount(), 1u);
}

TEST_F(ClientConnector, ChangingTheGlobalFpsRetimesTheOneTimer)
{
    CAttrMap globalAttrs;
    globalAttrs.get("frames-per-second").setText("40");
    CObject* global = add(ui, "core:object", "global-data", &globalAttrs);
    CAttrMap attrs;
    attrs.get("timer-tag").setText("ui:update-timer");
    attrs.get("base-connector").setText("plugin.interface-base-connector");
    // The rate is bound to the global object's attribute instead of being a fixed number, so a
    // later change there reaches the connector without a call to it.
    attrs.get("fps").setText("{*/ui.global-data frames-per-second}");
    auto* connector = static_cast<CParamInterfaceClientConnectorUni*>(
        add(ui, "other:param-interface-client-connector-uni", "bound", &attrs));
    CObject* timer = connector->getTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(static_cast<CUpdateTimer*>(timer)->getInterval(), 25);

    ASSERT_OK(global->setAttribute("frames-per-second", "60"));
    // The same pointer and a single child show that the running timer is retimed, not replaced or
    // joined by a second one.
    EXPECT_EQ(connector->getTimer(), timer);
    EXPECT_EQ(connector->getChildCount(), 1);
    // 1000 / 60 is 16.67, which is rounded to 17.
    EXPECT_EQ(static_cast<CUpdateTimer*>(timer)->getInterval(), 17); // whole milliseconds
    EXPECT_EQ(loop.timerCount(), 1u);

    // Drains now come at the new rate.
    CParamInterfaceClientConnectorUni* drained = connector;
    CBuffer m = noteMessage(1);
    // This connector has no client, but a drain takes messages out even then, so an empty queue is
    // enough to show that the timer fired.
    baseConnector->sendBaseData(drained->getClientId(), m);
    // The extra microsecond keeps floating-point rounding from leaving the clock just short of the
    // 17 ms.
    loop.advance(0.017 + 1e-6);
    EXPECT_EQ(baseConnector->queuedCount(drained->getClientId()), 0);
}

// The first path leads to no object; the second leads to the plain "core:object" of the fixture,
// which exists but is not a base connector. Each gives its own error, and the connector's class
// must appear in it.
TEST_F(ClientConnector, RegistrationNeedsABaseConnectorAtTheNamedPath)
{
    struct Case {
        const char* path;
        const char* messageStart;
    } cases[] = {
        {"plugin.nothing", "Unable to find object 'plugin.nothing'"},
        {"plugin", "Incompatible type of object 'plugin'"},
    };
    for (const Case& k : cases) {
        CAttrMap attrs;
        attrs.get("timer-tag").setText("ui:update-timer");
        attrs.get("base-connector").setText(k.path);
        CObject* made = nullptr;
        EXPECT_ERROR_PREFIX(createInitialised(ui, &made, "other:param-interface-client-connector-uni", "lost", &attrs),
                            k.messageStart, "Other/CParamInterfaceClientConnectorUni( ")
            << k.path;
        // Destroyed before the final count, so the 0 below covers both the failed initialisation
        // and the removal of the half-made connector.
        CObject::destroy(made);
    }
    EXPECT_EQ(baseConnector->clientCount(), 0u);
}

TEST_F(ClientConnector, WithoutAHandedOverRootTheConnectorSearchesItsOwnTree)
{
    // A client in the instance tree itself, as a test host or tool would
    // place one.
    CAttrMap attrs;
    // The same path as the editor's connectors use, but this one is placed under "plugin", so the
    // path is resolved from the instance root it already belongs to.
    attrs.get("base-connector").setText("plugin.interface-base-connector");
    auto* local = static_cast<CParamInterfaceClientConnectorUni*>(
        add(plugin, "other:param-interface-client-connector-uni", "local", &attrs));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getBaseConnector(), baseConnector);
    EXPECT_EQ(local->getTimer(), nullptr); // no "fps": no timer
}

} // namespace
} // namespace zel
