// The in-process base connector: client numbers, routing, broadcast copies,
// discards, and client messages run as events of the base.

#include "InterfaceFixture.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace zel::test;
using Trace = std::vector<std::string>;

using BaseConnector = InterfaceTest;

// A message above the inline area, so that a move shows as the same bytes.
CBuffer largeNote()
{
    CBuffer out;
    CParamMessageWriter(kNoteMessage).string(CString(std::string(100, 'v').c_str())).finish(out);
    return out;
}

// A number belongs to a registration, not to a free slot: once client 0 has gone, clientCount
// falls to 1, yet the next connector gets 2. An id still held for a departed client therefore does
// not reach a newcomer.
TEST_F(BaseConnector, ClientsAreNumberedFromZeroAndNumbersAreNotReused)
{
    Client c0 = addClient();
    Client c1 = addClient();
    EXPECT_EQ(c0.connector->getClientId(), 0u);
    EXPECT_EQ(c1.connector->getClientId(), 1u);
    EXPECT_EQ(c0.client->clientId, 0u); // the client takes its connector's number
    EXPECT_EQ(c1.client->clientId, 1u);

    // The client goes before its connector, because its uninit calls clearClient through a plain
    // pointer to that connector.
    CObject::destroy(c1.client);
    CObject::destroy(c1.connector);
    EXPECT_EQ(baseConnector->clientCount(), 1u);
    Client c2 = addClient();
    EXPECT_EQ(c2.connector->getClientId(), 2u);
    EXPECT_EQ(baseConnector->clientCount(), 2u);
}

// The upper 16 bits choose the queue: 1 gives client 0, 65537 is 0x00010001 and gives client 1,
// and 0xFFFF0003 addresses both. Each queue ends up with two of the three messages, in sending
// order.
TEST_F(BaseConnector, AnswersForARecordIdGoToTheClientInItsUpperHalf)
{
    addClient();
    addClient();
    for (uint32_t listenId : {1u, 65537u, 0xFFFF0003u}) {
        // Built anew for each id, since a delivered message leaves the caller's buffer empty.
        CBuffer m = noteMessage(listenId);
        baseConnector->sendBaseData(interfaceid::clientOfRecord(listenId), m);
    }
    EXPECT_EQ(takeAll(0),
              (std::vector<LoggedMessage>{decodeMessage(noteMessage(1)), decodeMessage(noteMessage(0xFFFF0003))}));
    EXPECT_EQ(takeAll(1),
              (std::vector<LoggedMessage>{decodeMessage(noteMessage(65537)), decodeMessage(noteMessage(0xFFFF0003))}));
}

TEST_F(BaseConnector, ABroadcastCopiesForTheLowerIdsAndMovesIntoTheHighest)
{
    addClient();
    addClient();
    addClient();
    CBuffer m = largeNote();
    // Contents and address are noted before the send, because m is empty afterwards. Equal
    // contents show that each client gets the whole message, and the address tells the moved
    // buffer from a copy.
    const CBuffer original = m;
    const uint8_t* senderBytes = m.data();
    baseConnector->sendBaseData(interfaceid::kAllClients, m);
    EXPECT_EQ(m.size(), 0u); // consumed

    for (uint32_t client : {0u, 1u, 2u}) {
        CBuffer taken;
        ASSERT_TRUE(baseConnector->takeMessage(client, taken)) << client;
        EXPECT_EQ(taken, original) << client;
        if (client == 2)
            EXPECT_EQ(taken.data(), senderBytes) << "the highest id takes the sender's buffer";
        else
            EXPECT_NE(taken.data(), senderBytes) << client << " gets a copy";
    }
}

// A send consumes the buffer only when some queue takes the message, so a caller can tell from an
// untouched buffer that nobody received it.
TEST_F(BaseConnector, MessagesNoClientReceivesStayWithTheCallerAndQueueNothing)
{
    struct Case {
        const char* label;
        uint32_t destination;
    } cases[] = {{"a broadcast with no client", interfaceid::kAllClients}, {"a client never registered", 7}};
    // No client is registered yet, so the broadcast has no receiver and 7 is an unknown number.
    for (const Case& c : cases) {
        CBuffer m = noteMessage(1);
        baseConnector->sendBaseData(c.destination, m);
        EXPECT_EQ(m, noteMessage(1)) << c.label;
    }

    Client gone = addClient();
    addClient();
    CObject::destroy(gone.client);
    CObject::destroy(gone.connector); // client 0 unregisters
    // Client 1 is still registered here, so its empty queue shows that a message for the departed
    // client 0 is not passed on to another client.
    CBuffer m = noteMessage(2);
    baseConnector->sendBaseData(0, m);
    EXPECT_EQ(m, noteMessage(2)) << "an unregistered client";
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    EXPECT_EQ(baseConnector->queuedCount(1), 0);
}

TEST_F(BaseConnector, AnEmptyMessageIsNeverQueued)
{
    addClient();
    addClient();
    // One buffer serves both sends, as there is nothing in it to consume. A peeked size of 0 can
    // then only mean that no message is waiting.
    CBuffer empty;
    baseConnector->sendBaseData(0, empty);
    baseConnector->sendBaseData(interfaceid::kAllClients, empty);
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    EXPECT_EQ(baseConnector->queuedCount(1), 0);
    EXPECT_EQ(baseConnector->peekMessageSize(0), 0u);
    // Filled beforehand so that the failed take has something to clear; a caller never finds old
    // bytes in its buffer after a take that returned false.
    CBuffer out = noteMessage(1);
    EXPECT_FALSE(baseConnector->takeMessage(0, out));
    EXPECT_EQ(out.size(), 0u); // emptied all the same
}

TEST_F(BaseConnector, TakingGivesTheOldestFirstAndPeekTellsItsSize)
{
    addClient();
    CBuffer a = noteMessage(1), b = largeNote();
    // Read before the send empties a. The two messages have the same name but different sizes, so
    // the peeked size, not the list of names below, shows which one is at the front.
    const uint32_t aSize = a.size();
    baseConnector->sendBaseData(0, a);
    baseConnector->sendBaseData(0, b);
    EXPECT_EQ(baseConnector->peekMessageSize(0), aSize);
    EXPECT_EQ(baseConnector->peekMessageSize(5), 0u);
    EXPECT_EQ(messageNames(takeAll(0)), (Trace{kNoteMessage, kNoteMessage}));
}

TEST_F(BaseConnector, UnregisteringDropsTheMessagesStillQueued)
{
    Client c0 = addClient();
    addClient();
    // The middle message exceeds the buffer's inline area, so the dropped queue holds messages of
    // both sizes.
    for (uint32_t i = 0; i < 3; ++i) {
        CBuffer m = i == 1 ? largeNote() : noteMessage(i);
        baseConnector->sendBaseData(0, m);
    }
    ASSERT_EQ(baseConnector->queuedCount(0), 3);
    CObject::destroy(c0.client);
    CObject::destroy(c0.connector);
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    EXPECT_EQ(baseConnector->clientCount(), 1u);
}

// Each round adds 7 messages and takes 5, so the backlog grows by 2. After 20 rounds 140 are sent
// and 100 taken, which leaves 40 for the final takeAll.
TEST_F(BaseConnector, AQueueKeepsItsOrderWhileItIsTakenFromAndRefilled)
{
    addClient();
    uint32_t sent = 0, taken = 0;
    // More messages than the queue's inline slots, taken out in smaller runs.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 7; ++i) {
            CBuffer m = noteMessage(sent++);
            baseConnector->sendBaseData(0, m);
        }
        for (int i = 0; i < 5; ++i) {
            CBuffer m;
            ASSERT_TRUE(baseConnector->takeMessage(0, m));
            // The running count is also the expected payload, so a lost, repeated or swapped
            // message fails the comparison.
            EXPECT_EQ(m, noteMessage(taken++));
        }
    }
    for (const LoggedMessage& m : takeAll(0))
        EXPECT_EQ(m, decodeMessage(noteMessage(taken++)));
    EXPECT_EQ(taken, sent);
}

TEST_F(BaseConnector, AClientMessageRunsAsAnEventOfTheBaseAndItsAnswerWaitsInTheQueue)
{
    Client c = addClient();
    addClient();
    CTestInterfaceBase* base = addBase();
    CBuffer request;
    // The payload names the client to answer. Client 0 sends the request but writes 1, which makes
    // the addressed client differ from the sender.
    CParamMessageWriter(basemsg::kRequestUndoHistory).u32(1).finish(request);
    EXPECT_TRUE(c.connector->sendClientData(request));
    // 28 bytes are a 4-byte length, the 20 characters of the name and the 4-byte client number.
    EXPECT_EQ(request.size(), 28u); // the sender keeps its buffer
    EXPECT_EQ(messageNames(base->received), (Trace{basemsg::kRequestUndoHistory}));
    EXPECT_EQ(baseConnector->queuedCount(1), 1); // answered to client 1, not the sender
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    // The handler has already run inside sendClientData, but its answer is only queued; no tick
    // has passed to drain it.
    EXPECT_TRUE(c.client->received.empty());
}

TEST_F(BaseConnector, ClientMessagesFailWithoutABase)
{
    Client c = addClient();
    const CBuffer note = noteMessage(1);
    const CParamMessageReader reader(note.data(), note.size());
    // processClientData hands back the error itself, while sendClientData reduces the same failure
    // to false, so both ways in are checked.
    EXPECT_ERROR(baseConnector->processClientData(reader), "No base object defined.");
    EXPECT_FALSE(c.connector->sendClientData(note));

    CTestInterfaceBase* base = addBase();
    EXPECT_TRUE(c.connector->sendClientData(note));
    EXPECT_EQ(base->received.size(), 1u);

    CObject::destroy(base); // detaches itself
    EXPECT_ERROR(baseConnector->processClientData(reader), "No base object defined.");
    EXPECT_FALSE(c.connector->sendClientData(note));
}

TEST_F(BaseConnector, ClientMessagesTheBaseCannotRunFail)
{
    Client c = addClient();
    CTestInterfaceBase* base = addBase();
    struct Case {
        const char* label;
        CBuffer bytes;
        const char* error;
    };
    // The length field says 9, but only the two characters 'l' and 'i' follow, hence the 2 bytes
    // left in the expected error.
    const uint8_t cut[] = {9, 0, 0, 0, 'l', 'i'};
    const Case cases[] = {
        {"unknown name", message("no-such-message"), "Unknown event 'no-such-message'."},
        {"name cut short", CBuffer(cut, sizeof cut), "Record of 9 bytes exceeds the 2 bytes left in the stream."},
        {"handler error", message(kFailMessage), "Handler refused."},
    };
    for (const Case& k : cases) {
        const CParamMessageReader reader(k.bytes.data(), k.bytes.size());
        EXPECT_ERROR(baseConnector->processClientData(reader), k.error) << k.label;
        EXPECT_FALSE(c.connector->sendClientData(k.bytes)) << k.label;
    }
    // The refusing handler returns its error without recording anything, so the list stays empty
    // for all three cases.
    EXPECT_TRUE(base->received.empty());
}

TEST_F(BaseConnector, TheErrorOfAClientMessageNamesEachLayer)
{
    addBase();
    const CBuffer m = message("no-such-message");
    const CParamMessageReader reader(m.data(), m.size());
    CError* e = baseConnector->processClientData(reader);
    ASSERT_NE(e, nullptr);
    const std::string text = errorText(e);
    // The caller owns the returned error and must release it, so its text is taken out first.
    CError::release(e);
    EXPECT_NE(text.find("Other/CParamInterfaceEndpoint"), std::string::npos) << text;
    // The bracket after the name ends the match there, so a longer class name with the same
    // beginning would not satisfy it.
    EXPECT_NE(text.find("Other/CParamInterfaceBaseConnector( "), std::string::npos) << text;
    EXPECT_NE(text.find("// plugin.interface-base-connector"), std::string::npos) << text;
}

TEST_F(BaseConnector, ClientConnectorsOutlivingTheirBaseConnectorSendAndTakeNothing)
{
    Client c = addClient();
    CObject::destroy(baseConnector);
    // Cleared so that the fixture does not keep a pointer to the destroyed object.
    baseConnector = nullptr;
    EXPECT_EQ(c.connector->getBaseConnector(), nullptr);
    EXPECT_FALSE(c.connector->sendClientData(noteMessage(1)));
    // The client connector and its timer are still alive, so this tick runs a drain that has no
    // base connector to take from.
    loop.advance(kTick);
    EXPECT_TRUE(c.client->received.empty());
}

} // namespace
} // namespace zel
