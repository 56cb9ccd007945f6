// The interface client against the real base: requests, ids, the five base
// messages and the client's teardown, drained by the test main loop.

#include "InterfaceInstance.h"

namespace zel::test {
namespace {

// Counts the client's "undo-history-changed" events.
class HistoryWatcher : public CObject {
public:
    // Counts from the watcher's creation and is not reset, so a test expects the total of its
    // events.
    int changes = 0;
    virtual CError* onChanged()
    {
        // Null reports success, so counting adds no error to the event it watches.
        ++changes;
        return nullptr;
    }
    static CObject* create() { return new HistoryWatcher(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        // The bound name has to equal the one watchHistory passes to listenObject; with another
        // name the count would stay at 0.
        ZEL_BIND_EVENT(info, HistoryWatcher, "changed", onChanged);
    }
};

// The last row, without a name and functions, ends the list, so a new class goes above it.
const CCreatorRecord kWatcherClasses[] = {
    {"test:history-watcher", &HistoryWatcher::create, &HistoryWatcher::bindClass},
    {"", nullptr, nullptr},
};

// Here a request acts on the base within the call, while the base's answers wait for drain().
// Tests therefore read the base's state straight after a request and the spies' logs only after a
// drain.
class ParamInterfaceClient : public InterfaceInstanceTest {
protected:
    // Runs a base message on the client as the connector's drain runs it;
    // the handler's error, or null.
    static CError* run(CParamInterfaceClient* client, CParamMessageWriter& message)
    {
        // The bytes must outlive runMessage, which gets only a pointer and a size.
        CBuffer bytes;
        message.finish(bytes);
        // Held until the handler has returned; as the mutex is recursive, a handler that locks it
        // again on this thread does not block itself.
        std::lock_guard<std::recursive_mutex> hold(client->messageMutex());
        return client->runMessage(bytes.data(), bytes.size(), 0);
    }
    // A watcher of the client's "undo-history-changed".
    HistoryWatcher* watchHistory(CParamInterfaceClient* client)
    {
        // Has to come before add(), which finds the class by its name.
        registerMissingClasses(kWatcherClasses);
        auto* watcher = static_cast<HistoryWatcher*>(add(ui, "test:history-watcher", "watcher"));
        // The link is made by the client's full name, so the client must already have been added.
        watcher->listenObject(client->getFullName(), CString(CParamInterfaceClient::kUndoHistoryChangedEvent),
                              CString("changed"));
        return watcher;
    }
};

// The client's requests as bytes, seen by the stand-in base.

class ParamInterfaceClientBytes : public InterfaceTest {
protected:
    // A real client on the second connector (client 1), beside the stand-in
    // base; the first connector's stand-in client is client 0.
    CParamInterfaceClient* addRealClient()
    {
        // The real client's class must be known before add() asks for it by name below.
        registerInterfaceInstanceClasses();
        standIn = addBase();
        addClient();
        CParamInterfaceClientConnectorUni* connector = addClient().connector;
        connector->clearClient();
        CAttrMap attrs;
        // The client gets its connector through this attribute, so it is set before add() creates
        // the client.
        attrs.get("client-connector").setText(("^" + connector->getName().toStdString()).c_str());
        return static_cast<CParamInterfaceClient*>(add(ui, "test:param-interface-client", "real", &attrs));
    }

    // Null until addRealClient() has run; the tests read the recorded requests through it
    // afterwards.
    CTestInterfaceBase* standIn = nullptr;
};

TEST_F(ParamInterfaceClientBytes, RequestUndoHistoryOfClientOneIsTwentyEightBytes)
{
    CParamInterfaceClient* client = addRealClient();
    ASSERT_EQ(client->getClientId(), 1u);
    // The name goes first with its length as a little-endian 32-bit number: 0x14 is 20 characters.
    // With the client id's 4 bytes this makes 4 + 20 + 4 = 28.
    std::vector<uint8_t> expected = {0x14, 0, 0, 0};
    for (char c : std::string("request-undo-history"))
        expected.push_back(uint8_t(c));
    // The client id 1, again little-endian.
    expected.insert(expected.end(), {1, 0, 0, 0});
    EXPECT_EQ(standIn->requestBytes, expected);
}

TEST_F(ParamInterfaceClientBytes, UninitUnlistensInAscendingIdOrder)
{
    CParamInterfaceClient* client = addRealClient();
    ParamSpy a;
    ParamSpy b;
    RegistrySpy r;
    uint32_t rid = 0;
    // "p.b" is listened to before "p.a", so that the order of ids and the order of names differ
    // and the test can tell them apart.
    client->listenParam(CString("p.b"), &b);
    client->listenParam(CString("p.a"), &a);
    client->listenRegistry(CString("r"), &r, rid);
    // Drops the listen requests, which leaves only those of the teardown to count.
    standIn->received.clear();
    CObject::destroy(client);
    ASSERT_EQ(standIn->received.size(), 3u);
    // Client 1's ids start at 1 x 65536 + 1. Params and registries count separately, so 65537
    // occurs in both kinds, and the params go first.
    const std::vector<std::string> expected = {"unlisten-param 65537", "unlisten-param 65538",
                                               "unlisten-registry 65537"};
    for (size_t i = 0; i < 3; ++i) {
        // Each unlisten payload starts with the id, so one u32 is enough to identify it.
        PayloadReader p(standIn->received[i].payload);
        EXPECT_EQ(standIn->received[i].name + " " + std::to_string(p.u32()), expected[i]);
    }
}

TEST_F(ParamInterfaceClient, FirstIdsOfEachKindAreOneForClientZeroAnd65537ForClientOne)
{
    // The first round adds client 0 and the second adds client 1, whose range starts 65536 higher;
    // both clients exist in the second round.
    for (uint32_t expected : {1u, 65537u}) {
        SCOPED_TRACE(expected);
        CParamInterfaceClient* client = addInterfaceClient();
        ParamSpy spy;
        RegistrySpy registrySpy;
        uint32_t registryId = 0;
        EXPECT_EQ(client->listenParam(CString(kOutGain), &spy), expected);
        client->listenRegistry(CString("plugin.param-registry"), &registrySpy, registryId);
        EXPECT_EQ(registryId, expected);
        // The third first id equals the other two because undo steps have a counter of their own.
        EXPECT_EQ(client->createUndoData(CString("T"), false, 0xFFFFFFFFu), expected);
        // The spies end with this round but the client lives on, so both listens are ended before
        // their listeners go.
        client->unlistenParam(expected);
        client->unlistenRegistry(expected);
    }
}

TEST_F(ParamInterfaceClient, ListeningDeliversTheDescriptionAndValuesOnTheNextDrain)
{
    CParamInterfaceClient* client = addInterfaceClient();
    ParamSpy spy;
    // Set before the listen, so that 1.5 can only come from the values sent as the listen's
    // answer.
    setValue(kOutGain, 0, 1.5);
    client->listenParam(CString(kOutGain), &spy);
    EXPECT_TRUE(spy.log.empty()); // answers are never delivered inside a request
    drain();
    ASSERT_EQ(spy.log.size(), 3u);
    // The order is checked too: the description arrives ahead of all values, then the g9999 line,
    // then g0 with the value set above.
    EXPECT_EQ(spy.log[0], "info");
    EXPECT_EQ(spy.log[1], "g9999 1.000000");
    EXPECT_EQ(spy.log[2], "g0 1.500000");
    // An assert, as the next line would dereference a null description.
    ASSERT_NE(spy.info, nullptr);
    EXPECT_EQ(spy.info->elementSize, 1);
}

TEST_F(ParamInterfaceClient, AChangeRoundTripsWithUndoAndHistory)
{
    CParamInterfaceClient* client = addInterfaceClient();
    ParamSpy spy;
    const uint32_t id = client->listenParam(CString(kOutGain), &spy);
    drain();
    // Removes the listen's first answers, so the log below holds nothing but the change.
    spy.log.clear();
    // The id returned here ties the change to its undo step; changeParam and submitUndoData both
    // pass it on.
    const uint32_t undo = client->createUndoData(CString("Gain"), false, 0xFFFFFFFFu);
    double v = 2.0;
    CAudioParamChange change;
    change.elementCount = 1;
    change.layout = {1, ParamDataType::kFloat, false, false};
    // The change only points at v, so v has to live until changeParam has returned.
    change.values = &v;
    client->changeParam(id, change, undo);
    client->submitUndoData(undo, CString());
    // Read before the drain: the base already has the value although the client has not yet heard
    // back.
    EXPECT_DOUBLE_EQ(value(kOutGain), 2.0);
    drain();
    EXPECT_EQ(spy.log, (std::vector<std::string>{"g0 2.000000"}));
    // Entry 0 stands for the state before the first step, so one submitted step gives position 1
    // and two titles.
    EXPECT_EQ(client->getUndoHistoryPos(), 1u);
    ASSERT_EQ(client->getUndoHistoryTitles().count(), 2);
    EXPECT_EQ(client->getUndoHistoryTitles()[0].toStdString(), "Undo history start");
    EXPECT_EQ(client->getUndoHistoryTitles()[1].toStdString(), "Gain");
    // Going back to entry 0 undoes the single step, and the base shows the default at once without
    // a drain.
    client->setUndoHistoryPos(0);
    EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
}

TEST_F(ParamInterfaceClient, TheRegistryIdIsStoredBeforeTheListenerHearsThatTheListenStarted)
{
    CParamInterfaceClient* client = addInterfaceClient();
    uint32_t id = 0;
    // The spy gets the address of id, so its "started" line shows what id holds during the
    // callback. Were the id stored only after the callback, the line would read "started 0".
    RegistrySpy spy(&id);
    uint32_t listenersAtStart = 0;
    // Samples the base at the moment of the callback, which a check after listenRegistry could not
    // do.
    spy.onStarted = [&] { listenersAtStart = base->registryListenerCount(); };
    client->listenRegistry(CString("plugin.param-registry"), &spy, id);
    EXPECT_EQ(listenersAtStart, 1u); // "listen-registry" was handed over first
    ASSERT_FALSE(spy.log.empty());
    EXPECT_EQ(spy.log[0], "started 1");
    drain();
    ASSERT_EQ(spy.log.size(), 3u);
    // rfind with position 0 tests for a prefix; the rest of the line depends on the product's
    // programs and is left open.
    EXPECT_EQ(spy.log[1].rfind("update 0 v03a 0 ", 0), 0u);
    EXPECT_EQ(spy.log[2].rfind("update 1 v03a -1 ", 0), 0u);
}

TEST_F(ParamInterfaceClient, PresetAndBankRequestsComeBackWithTheirRequestIds)
{
    CParamInterfaceClient* client = addInterfaceClient();
    uint32_t id = 0;
    RegistrySpy spy;
    client->listenRegistry(CString("plugin.param-registry"), &spy, id);
    drain();
    // Clears the start line and the two lists, leaving only the answers to the two requests.
    spy.log.clear();
    // 11 and 12 are free choices of the caller; they come back in the answers and tell the two
    // apart.
    client->requestPreset(id, 11, true, 0, CParamInterfaceClient::kAllGroups);
    client->requestBank(id, 12, true);
    drain();
    CString firstFactory;
    CStringArray names;
    int32_t current = 0;
    // Asks the master directly for the factory names, so the expected texts follow the product's
    // presets.
    master->getProgramNames(true, names, current);
    ASSERT_EQ(spy.log.size(), 2u);
    EXPECT_EQ(spy.log[0], "preset 11 " + names[0].toStdString());
    EXPECT_EQ(spy.log[1], "bank 12 " + std::to_string(names.count()));
}

TEST_F(ParamInterfaceClient, ActivatePresetReportsWhetherTheBaseAppliedIt)
{
    CParamInterfaceClient* client = addInterfaceClient();
    uint32_t id = 0;
    RegistrySpy spy;
    client->listenRegistry(CString("plugin.param-registry"), &spy, id);
    CAudioPreset current;
    // A preset captured from the master itself is one that it must accept.
    master->capturePreset(current, CAudioParam::kAllGroups);
    EXPECT_TRUE(client->activatePreset(id, current, CParamInterfaceClient::kAllGroups));
    CAudioPreset foreign;
    // The prefix ZZZZ differs from the master's registry id, v03a, and the base refuses the
    // preset. The result is returned by the call itself, so no drain is needed.
    foreign.name = "ZZZZ:Foreign";
    EXPECT_FALSE(client->activatePreset(id, foreign, CParamInterfaceClient::kAllGroups));
}

TEST_F(ParamInterfaceClient, UninitUnlistensEveryRecordBeforeLeavingTheConnector)
{
    CParamInterfaceClient* client = addInterfaceClient();
    ParamSpy a;
    ParamSpy b;
    RegistrySpy r;
    uint32_t rid = 0;
    client->listenParam(CString(kOutGain), &a);
    client->listenParam(CString("plugin.modMain.bypass-enable"), &b);
    client->listenRegistry(CString("plugin.param-registry"), &r, rid);
    EXPECT_EQ(base->paramListenerCount(), 2u);
    EXPECT_EQ(base->registryListenerCount(), 1u);
    // The counts below are read without a drain, so the unlistens must have reached the base
    // during the teardown.
    CObject::destroy(client);
    EXPECT_EQ(base->paramListenerCount(), 0u);
    EXPECT_EQ(base->registryListenerCount(), 0u);
}

TEST_F(ParamInterfaceClient, MessagesForRemovedListensAreConsumedWithoutEffect)
{
    CParamInterfaceClient* client = addInterfaceClient();
    ParamSpy spy;
    const uint32_t id = client->listenParam(CString(kOutGain), &spy);
    client->unlistenParam(id);
    CParamMessageWriter m(clientmsg::kUpdateParam);
    m.u32(id).u32(0xDEADBEEFu); // the rest is never read
    EXPECT_OK(run(client, m));
    // The listen's own answers were queued before the unlisten; when they are drained now, they
    // must not reach the spy either.
    drain();
    EXPECT_TRUE(spy.log.empty());
}

TEST_F(ParamInterfaceClient, AnEmptyHistorySetsThePositionAndRaisesTheEvent)
{
    CParamInterfaceClient* client = addInterfaceClient();
    HistoryWatcher* watcher = watchHistory(client);
    CParamMessageWriter m(clientmsg::kUpdateUndoHistory);
    // Position 3 with 0 titles: the position is taken as sent and not limited to the list's
    // length.
    m.u32(3).u32(0);
    EXPECT_OK(run(client, m));
    EXPECT_EQ(client->getUndoHistoryTitles().count(), 0);
    EXPECT_EQ(client->getUndoHistoryPos(), 3u);
    EXPECT_EQ(watcher->changes, 1);
}

TEST_F(ParamInterfaceClient, ATruncatedHistoryKeepsWhatWasReadAndRaisesNothing)
{
    CParamInterfaceClient* client = addInterfaceClient();
    HistoryWatcher* watcher = watchHistory(client);
    CParamMessageWriter m(clientmsg::kUpdateUndoHistory);
    // Position 1 and two titles announced, but only the first is whole: the second claims 50 bytes
    // and the message ends there.
    m.u32(1).u32(2).string("Undo history start").u32(50);
    EXPECT_ERROR(run(client, m), "Record of 50 bytes exceeds the 0 bytes left in the stream.");
    ASSERT_EQ(client->getUndoHistoryTitles().count(), 1);
    EXPECT_EQ(client->getUndoHistoryTitles()[0].toStdString(), "Undo history start");
    EXPECT_EQ(watcher->changes, 0);
    // A count the bytes left cannot hold is refused before any title.
    CParamMessageWriter big(clientmsg::kUpdateUndoHistory);
    // 0x40000000 titles are over a thousand million, with no byte left for them. The title kept
    // from the message before is gone afterwards, and the event is still not raised.
    big.u32(1).u32(0x40000000u);
    EXPECT_NE(run(client, big), nullptr);
    EXPECT_EQ(client->getUndoHistoryTitles().count(), 0);
    EXPECT_EQ(watcher->changes, 0);
}

// Mended: a kind's ids stop before they would run into the next client's
// range; the refused request sends nothing.
TEST_F(ParamInterfaceClient, TheSixtyFiveThousandFiveHundredThirtySixthUndoIdIsRefused)
{
    CParamInterfaceClient* client = addInterfaceClient();
    uint32_t last = 0;
    for (uint32_t i = 0; i < interfaceid::kIdsPerKind; ++i)
        last = client->createUndoData(CString(), false, 0xFFFFFFFFu);
    // The ids run from 1 to 65535. The next would be 65536, which is where client 1's range
    // begins.
    EXPECT_EQ(last, 0xFFFFu);
    // 0 is the refusal; it is no valid id, as each range starts at 1.
    EXPECT_EQ(client->createUndoData(CString(), false, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(base->openUndoCount(), interfaceid::kIdsPerKind);
}

TEST_F(ParamInterfaceClient, UpdateRegistryWithNoNamesGivesAnEmptyList)
{
    CParamInterfaceClient* client = addInterfaceClient();
    uint32_t id = 0;
    RegistrySpy spy;
    // No registry has this name, so the base sends no list of its own and the message below is the
    // only update.
    client->listenRegistry(CString("plugin.no-registry"), &spy, id);
    CParamMessageWriter m(clientmsg::kUpdateRegistry);
    // The fields are listener id, kind, registry id, current entry and the number of names; -1
    // stands for no current entry.
    m.u32(id).u32(0).string("ZLIO").i32(-1).u32(0);
    EXPECT_OK(run(client, m));
    // The last line is checked because the log already holds the one for the started listen.
    EXPECT_EQ(spy.log.back(), "update 0 ZLIO -1");
}

} // namespace
} // namespace zel::test
