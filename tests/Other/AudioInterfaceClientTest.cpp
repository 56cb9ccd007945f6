// The audio interface client: what it sends at init and uninit, the counts
// and the rate it keeps from the base's answers (stale rates and short
// payloads change nothing), the channel-group names, and the visualisation
// messages it hands to its processor.

#include "AudioInterfaceFixture.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Puts a client beside a base joined by an in-process connector pair and checks both ends: the
// getters and events on the client, the logged messages and listen counts on the base. Messages
// reach the client in two ways, as the base's own answers released by drain(), or built by hand
// and passed to deliver(), which lets a test choose serials and cut payloads. Adding a client
// already sends its requests, so a test that wants to see later traffic clears the log first.
// GroupNames reuses the same setup with a number parameter whose description and values are
// written by hand.
constexpr const char* kGroupNames = "plugin.modMain.io-params.group-names";

class AudioInterfaceClient : public AudioInterfaceTest {
protected:
    // The client with an event counter following it.
    CAudioInterfaceClient* addCountedClient(const char* groupNames = "")
    {
        CAudioInterfaceClient* client = addAudioClient(groupNames);
        EXPECT_NE(client, nullptr);
        CObject* made = nullptr;
        EXPECT_OK(create(ui, "test:update-event-counter", "counter", {}, &made));
        // The factory hands back a plain CObject, so the cast recovers the type with follow() and
        // heard. The class is known to it because the fixture's SetUp registers it.
        counter = dynamic_cast<CUpdateEventCounter*>(made);
        // Follows by full name, so the client has to exist first. Events raised while the client
        // was being added are not counted.
        counter->follow(client->getFullName());
        return client;
    }

    // The serial goes with the rate because the client compares it with the last one it accepted;
    // tests pick it to make a message stale or current.
    static CBuffer sampleRate(uint32_t serial, double rate)
    {
        return clientMessage(clientmsg::kUpdateSampleRate, [&](CParamMessageWriter& m) {
            CAudioSampleRateUpdate{serial, rate}.write(m);
        });
    }

    CUpdateEventCounter* counter = nullptr;
};

TEST_F(AudioInterfaceClient, ReportsItsDefaultsUntilTheBaseAnswersThenTheProvidersValues)
{
    FakeInterfaceDataProvider provider;
    // Set before the client is added, since adding sends the requests that the provider's values
    // answer.
    base->setDataProvider(&provider);
    CAudioInterfaceClient* client = addCountedClient();
    ASSERT_NE(client, nullptr);
    // The requests are out but their answers wait for drain(), so these are the client's built-in
    // values.
    EXPECT_EQ(client->getIntChannelCount(), 2u);
    EXPECT_EQ(client->getGroupCount(), 2u);
    EXPECT_EQ(client->getInputChannelCount(), 2u);
    EXPECT_EQ(client->getOutputChannelCount(), 2u);
    EXPECT_EQ(client->getSideChainChannelCount(), 0u);
    EXPECT_EQ(client->getSampleRate(), 44100.0);

    drain();
    EXPECT_EQ(client->getIntChannelCount(), provider.intChannels);
    EXPECT_EQ(client->getGroupCount(), provider.groups);
    EXPECT_EQ(client->getInputChannelCount(), provider.inputs);
    EXPECT_EQ(client->getOutputChannelCount(), provider.outputs);
    EXPECT_EQ(client->getSideChainChannelCount(), provider.sideChain);
    EXPECT_EQ(client->getSampleRate(), provider.sampleRate);
    // One event per answer, in the order the requests went out. The undo history is requested too,
    // but the counter does not listen for it.
    EXPECT_EQ(counter->heard, (std::vector<std::string>{clientmsg::kUpdateInternalChannelCount,
                                                        clientmsg::kUpdateGroupCount, clientmsg::kUpdateIoChannelCounts,
                                                        clientmsg::kUpdateSampleRate}));
}

TEST_F(AudioInterfaceClient, InitAsksForEverythingInOrderThenListensToTheGroupNames)
{
    CAudioInterfaceClient* client = addAudioClient(kGroupNames);
    ASSERT_NE(client, nullptr);
    const std::vector<LoggedMessage>& sent = baseConnector->clientMessages;
    EXPECT_EQ(baseConnector->clientMessageNames(),
              (std::vector<std::string>{basemsg::kRequestUndoHistory, basemsg::kRequestInternalChannelCount,
                                        basemsg::kRequestGroupCount, basemsg::kRequestIoChannelCounts,
                                        basemsg::kRequestSampleRate, basemsg::kListenParam}));
    // Starts at 1 because the undo history request at index 0 is not checked for this payload. The
    // second bound keeps the loop inside the log if the name check above failed, as an EXPECT does
    // not stop the test.
    for (size_t i = 1; i < 5 && i < sent.size(); ++i) {
        PayloadReader p(sent[i]);
        EXPECT_EQ(p.u32(), client->getClientId()) << sent[i].name;
        // The client id is the whole payload of a request.
        EXPECT_TRUE(p.atEnd()) << sent[i].name;
    }
    // Fatal on purpose: sent[5] below must exist.
    ASSERT_EQ(sent.size(), 6u);
    PayloadReader listen(sent[5]);
    EXPECT_EQ(listen.str(), kGroupNames);
    // Index 0 makes this the client's first parameter listen. Later updates for the group names
    // carry this same id.
    EXPECT_EQ(listen.u32(), interfaceid::makeRecordId(client->getClientId(), 0));

    // Without a group-names parameter no listen of its own.
    baseConnector->clientMessages.clear();
    ASSERT_NE(addAudioClient(""), nullptr);
    EXPECT_EQ(baseConnector->clientMessageNames(),
              (std::vector<std::string>{basemsg::kRequestUndoHistory, basemsg::kRequestInternalChannelCount,
                                        basemsg::kRequestGroupCount, basemsg::kRequestIoChannelCounts,
                                        basemsg::kRequestSampleRate}));
}

TEST_F(AudioInterfaceClient, AnOlderRateIsDroppedAndTheSameSerialApplied)
{
    CAudioInterfaceClient* client = addCountedClient();
    ASSERT_NE(client, nullptr);
    EXPECT_OK(deliver(client, sampleRate(3, 48000.0)));
    EXPECT_EQ(client->getSampleRate(), 48000.0);
    // Serial 2 is below the accepted 3, so the rate is ignored, yet delivery still succeeds: stale
    // is not an error.
    EXPECT_OK(deliver(client, sampleRate(2, 44100.0))); // stale
    EXPECT_EQ(client->getSampleRate(), 48000.0);
    EXPECT_EQ(counter->heard.size(), 1u);
    // Serial 3 equals the accepted one and is applied, so only a strictly older serial is dropped.
    EXPECT_OK(deliver(client, sampleRate(3, 96000.0)));
    EXPECT_EQ(client->getSampleRate(), 96000.0);
    EXPECT_EQ(counter->heard, (std::vector<std::string>{clientmsg::kUpdateSampleRate, clientmsg::kUpdateSampleRate}));
}

// A count or rate message cut short fails, keeps every value and raises no
// event.
TEST_F(AudioInterfaceClient, ATruncatedUpdateChangesNothing)
{
    CAudioInterfaceClient* client = addCountedClient();
    ASSERT_NE(client, nullptr);
    // Moves the rate off its default of 44100, so the checks below would notice a reset to the
    // default as well as a value taken from a cut message.
    EXPECT_OK(deliver(client, sampleRate(1, 48000.0)));
    // Forgets the event of the valid rate, so that anything heard later comes from a cut message.
    counter->heard.clear();
    struct Case {
        CBuffer message;
        // Bytes kept after the message name, not the length of the whole message.
        uint32_t payloadBytes;
    };
    // The values differ from the current ones, so a partial update would show. With 8 of the 12
    // bytes of the channel counts, two counts are complete and the third is missing; a client that
    // stored each count as it read it would report 8 inputs. The rate is cut once after 4 bytes,
    // the size of its serial, and once inside the number.
    const Case cases[] = {
        {clientMessage(clientmsg::kUpdateIoChannelCounts, [](CParamMessageWriter& m) { m.u32(8).u32(8).u32(8); }),
         8},
        {clientMessage(clientmsg::kUpdateIoChannelCounts, [](CParamMessageWriter& m) { m.u32(8).u32(8).u32(8); }),
         0},
        {clientMessage(clientmsg::kUpdateInternalChannelCount, [](CParamMessageWriter& m) { m.u32(8); }), 2},
        {clientMessage(clientmsg::kUpdateGroupCount, [](CParamMessageWriter& m) { m.u32(8); }), 0},
        {sampleRate(7, 22050.0), 4},
        {sampleRate(7, 22050.0), 11},
    };
    for (const Case& c : cases) {
        const LoggedMessage whole = decodeMessage(c.message);
        SCOPED_TRACE(whole.name + " cut to " + std::to_string(c.payloadBytes));
        // A message is 4 bytes, then the name, then the payload. For a 21-byte name and 8 payload
        // bytes the cut falls after 4 + 21 + 8 = 33 bytes.
        EXPECT_ANY_ERROR(deliver(client, truncated(c.message, 4 + uint32_t(whole.name.size()) + c.payloadBytes)));
        EXPECT_EQ(client->getInputChannelCount(), 2u);
        EXPECT_EQ(client->getOutputChannelCount(), 2u);
        EXPECT_EQ(client->getSideChainChannelCount(), 0u);
        EXPECT_EQ(client->getIntChannelCount(), 2u);
        EXPECT_EQ(client->getGroupCount(), 2u);
        EXPECT_EQ(client->getSampleRate(), 48000.0);
        EXPECT_TRUE(counter->heard.empty());
    }
    // The serial of a cut rate message was not taken over either.
    EXPECT_OK(deliver(client, sampleRate(2, 32000.0)));
    // Serial 2 lies between the accepted 1 and the 7 of the cut messages. Had 7 been kept, this
    // rate would have been dropped as stale.
    EXPECT_EQ(client->getSampleRate(), 32000.0);
}

TEST_F(AudioInterfaceClient, VizMessagesGoToTheProcessorOnceOneIsAttached)
{
    CAudioInterfaceClient* client = addAudioClient();
    ASSERT_NE(client, nullptr);
    const CBuffer vizData = clientMessage(clientmsg::kVizData, [](CParamMessageWriter& m) { m.f64(1.5).u32(0); });
    const CBuffer names = clientMessage(clientmsg::kExportSlotNames, [](CParamMessageWriter& m) {
        m.u32(1).u32(4).string(CString("5: Bus (1)`opt1=0`opt2=0"));
    });
    const CBuffer bare[] = {clientMessage(clientmsg::kStartViz), clientMessage(clientmsg::kStopViz),
                            clientMessage(clientmsg::kClearClient)};
    // With no processor attached each message is still accepted without an error.
    for (const CBuffer* m : {&vizData, &names, &bare[0], &bare[1], &bare[2]})
        EXPECT_OK(deliver(client, *m)) << decodeMessage(*m).name;

    RecordingVizProcessor viz;
    client->setVizProcessor(&viz);
    for (const CBuffer* m : {&bare[0], &vizData, &names, &bare[1], &bare[2]})
        EXPECT_OK(deliver(client, *m)) << decodeMessage(*m).name;
    // Exactly five calls: the messages delivered before the processor was attached were not saved
    // up and replayed.
    EXPECT_EQ(viz.calls, (std::vector<std::string>{"start", "viz-data", "export-slot-names", "stop", "clear"}));
    EXPECT_EQ(viz.blockTimes, (std::vector<double>{1.5}));
    // The name is filed under 4, the second number written into the message.
    EXPECT_EQ(viz.exportSlotNames.at(4), "5: Bus (1)`opt1=0`opt2=0");

    // The processor's read error comes back with the client's location.
    EXPECT_ANY_ERROR(deliver(client, truncated(vizData, vizData.size() - 2)));
    // The processor is a local of this test, so it is detached before it goes out of scope and the
    // client is not left pointing at it.
    client->setVizProcessor(nullptr);
}

TEST_F(AudioInterfaceClient, ImportChannelLabelsSendsTheBareName)
{
    FakeInterfaceDataProvider provider;
    base->setDataProvider(&provider);
    CAudioInterfaceClient* client = addAudioClient();
    ASSERT_NE(client, nullptr);
    // Drops the init requests from the log, so the size check below counts just the import.
    baseConnector->clientMessages.clear();
    EXPECT_OK(client->runEvent(CString(basemsg::kImportChannelLabels)));
    ASSERT_EQ(baseConnector->clientMessages.size(), 1u);
    EXPECT_EQ(baseConnector->clientMessages[0], (LoggedMessage{"import-channel-labels", {}}));
    // 4 bytes before the name plus its 21 characters make 25, with no payload after them.
    EXPECT_EQ(4 + baseConnector->clientMessages[0].name.size(), 25u);
    // The call is already recorded although nothing was drained since the event ran.
    EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kImportLabels, nullptr, 0, 0}}));
}

TEST_F(AudioInterfaceClient, VizListensGoOutAndUninitEndsThemFirstInIdOrder)
{
    CAudioInterfaceClient* client = addAudioClient(kGroupNames);
    ASSERT_NE(client, nullptr);
    const uint32_t meter = client->listenViz(CAudioInterfaceClient::kOwnSlot, CString(kMeterOut));
    const uint32_t exported = client->listenViz(2, CString(kMeterDiff));
    const uint32_t dropped = client->listenViz(CAudioInterfaceClient::kOwnSlot, CString(kMeterDiff));
    // Index 0 again, although the group-names listen also has it: visualisation and parameter
    // listens are numbered separately.
    EXPECT_EQ(meter, interfaceid::makeRecordId(client->getClientId(), 0));
    EXPECT_EQ(exported, meter + 1);
    client->unlistenViz(dropped);
    client->unlistenViz(dropped); // no record: nothing sent
    EXPECT_EQ(client->vizListenCount(), 2u);
    EXPECT_EQ(base->vizListenCount(), 2u);
    // The slot's listener count is read after a block has run.
    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 1);
    // The listen on this meter in the client's own slot was ended above, and the one on slot 2
    // does not count at this instance.
    EXPECT_EQ(instance->slot(kMeterDiff)->listeners, 0);

    baseConnector->clientMessages.clear();
    client->uninit();
    const std::vector<LoggedMessage>& sent = baseConnector->clientMessages;
    ASSERT_EQ(messageNames(sent), (std::vector<std::string>{basemsg::kUnlistenViz, basemsg::kUnlistenViz,
                                                            basemsg::kUnlistenParam}));
    // Ascending ids, and both before the parameter listen. The listen ended earlier is not sent a
    // second time.
    EXPECT_EQ(PayloadReader(sent[0]).u32(), meter);
    EXPECT_EQ(PayloadReader(sent[1]).u32(), exported);
    EXPECT_EQ(base->vizListenCount(), 0u);
    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 0);
}

// The group names: a description and values as the base sends them
// ("update-param-info" with a change of every group, then "update-param"),
// here of a number parameter whose text is the plain value.
class GroupNames : public AudioInterfaceClient {
protected:
    void SetUp() override
    {
        AudioInterfaceClient::SetUp();
        // Keeps the address of the definition, which stays owned by the tree it was defined in.
        info = &defineNumber("group-names-test");
        client = addAudioClient(kGroupNames);
        ASSERT_NE(client, nullptr);
        // The id the client gave its own listen, rebuilt here because the hand-made messages must
        // carry it.
        listenId = interfaceid::makeRecordId(client->getClientId(), 0);
    }

    // "update-param-info" with the description and every group's row.
    CBuffer describe(const std::vector<double>& row)
    {
        CAudioParamChange change = changeOf(CAudioParamChange::kEveryGroup, row);
        return clientMessage(clientmsg::kUpdateParamInfo, [&](CParamMessageWriter& m) {
            // The flag says that a description follows; the second flag says the same of the
            // values. Tests below write 0 to leave either out.
            m.u32(listenId).flag(1);
            m.keep(info->save(m.stream()));
            m.flag(1);
            m.keep(change.write(m.stream()));
        });
    }
    // "update-param": group 0 becomes `row`.
    CBuffer groupZero(const std::vector<double>& row)
    {
        CAudioParamChange change = changeOf(0, row);
        // Makes group 0 take the row's length as its element count, so {1, 2} leaves it with two
        // elements.
        change.setCount = true;
        return clientMessage(clientmsg::kUpdateParam, [&](CParamMessageWriter& m) {
            m.u32(listenId);
            m.keep(change.write(m.stream()));
        });
    }
    CAudioParamChange changeOf(int32_t group, const std::vector<double>& row) const
    {
        CAudioParamChange change;
        change.group = group;
        change.elementCount = int32_t(row.size());
        // The layout must match the description's, as a record with another one is ignored.
        change.layout = info->getLayout();
        // Points into the caller's row without copying, so the row has to live until the change
        // has been written.
        change.values = row.data();
        return change;
    }
    std::string name(int32_t group) const { return client->getGroupName(group).toStdString(); }

    const CAudioParamInfo* info = nullptr;
    CAudioInterfaceClient* client = nullptr;
    uint32_t listenId = 0;
};

TEST_F(GroupNames, WithoutADescriptionTheGroupNumber)
{
    drain(); // the base knows no such definition: no description
    EXPECT_EQ(client->getGroupNamesInfo(), nullptr);
    // Groups count from 0 and the fallback text from 1, so group 7 reads "8".
    EXPECT_EQ(name(0), "1");
    EXPECT_EQ(name(7), "8");
    EXPECT_EQ(name(-1), "0"); // no element can stand for it
}

TEST_F(GroupNames, AGroupWithoutItsOwnNameTakesItsDefaultOrTheFirst)
{
    const std::vector<double> sixDefaults = {10, 20, 30, 40, 50, 60};
    const std::vector<double> threeDefaults = {10, 20, 30};
    // A description without values yet: nothing to convert.
    ASSERT_OK(deliver(client, clientMessage(clientmsg::kUpdateParamInfo, [&](CParamMessageWriter& m) {
                          m.u32(listenId).flag(1);
                          m.keep(info->save(m.stream()));
                          m.flag(0);
                      })));
    ASSERT_NE(client->getGroupNamesInfo(), nullptr);
    // A description alone is not enough: without values the name is still the number.
    EXPECT_EQ(name(5), "6");

    ASSERT_OK(deliver(client, describe(sixDefaults)));
    ASSERT_OK(deliver(client, groupZero({1, 2})));
    // Two elements against six defaults: group 1 finds its name in element 1, group 5 has to fall
    // back.
    EXPECT_EQ(client->getGroupNamesValues().elementCount(0), 2);
    EXPECT_EQ(name(1), "2.00");  // group 0 holds it
    EXPECT_EQ(name(5), "60.00"); // defaults for six elements: element 5's

    ASSERT_OK(deliver(client, describe(threeDefaults)));
    // The new description brought values for every group, so group 0's own row is sent again after
    // it.
    ASSERT_OK(deliver(client, groupZero({1, 2})));
    EXPECT_EQ(name(5), "10.00"); // fewer defaults: element 0's

    // A record of another layout is ignored.
    const std::vector<double> sevens = {7, 7, 7};
    // Sevens, so that a record wrongly applied would turn the name of group 1 into "7.00".
    CAudioParamChange other = changeOf(0, sevens);
    other.layout.singleElement = !other.layout.singleElement;
    ASSERT_OK(deliver(client, clientMessage(clientmsg::kUpdateParam, [&](CParamMessageWriter& m) {
                          m.u32(listenId);
                          m.keep(other.write(m.stream()));
                      })));
    EXPECT_EQ(name(1), "2.00");

    // The description withdrawn: the numbers again.
    ASSERT_OK(deliver(client, clientMessage(clientmsg::kUpdateParamInfo,
                                            [&](CParamMessageWriter& m) { m.u32(listenId).flag(0).flag(0); })));
    EXPECT_EQ(client->getGroupNamesInfo(), nullptr);
    // "2" is the group number; the value 2 would read "2.00".
    EXPECT_EQ(name(1), "2");
}

TEST_F(GroupNames, ADescriptionThatFailsToLoadIsDropped)
{
    ASSERT_OK(deliver(client, describe({10, 20})));
    // Makes sure a description is held, so that its loss below can be seen.
    ASSERT_NE(client->getGroupNamesInfo(), nullptr);
    CBuffer cut = describe({10, 20});
    EXPECT_ANY_ERROR(deliver(client, truncated(cut, cut.size() / 2)));
    // Unlike a cut count or rate, which keeps the old value, a failed load also discards the
    // description held before.
    EXPECT_EQ(client->getGroupNamesInfo(), nullptr);
    // Back to the number rather than "20.00", the text of the earlier value for element 1.
    EXPECT_EQ(name(1), "2");
}

} // namespace
