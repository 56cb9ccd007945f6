// The audio interface base over the connector pair: the host-information
// answers with and without a data provider, the sample-rate serials, the
// visualisation listens as the collector counts them, the viz-data and
// export-slot-name answers, the edit hooks and the payloads that end early.

#include "AudioInterfaceFixture.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Other/CParamInterfaceParamListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Drives an audio interface base with encoded client messages and checks what it queues for its
// clients, what it tells the data provider and how the collector's slot counts move. The small
// builders encode requests, send hands them to the base, and takeAll drains a client's queue, so a
// test sees just what arrived since the last drain. Listens reach a slot's count at the next
// instance->runBlock(), which is why blocks run between a message and the check of its count. The
// base starts without a provider, and tests set one where they need it.
class AudioInterfaceBase : public AudioInterfaceTest {
protected:
    CBuffer request(const char* name, uint32_t clientId)
    {
        return clientMessage(name, [&](CParamMessageWriter& m) { m.u32(clientId); });
    }
    CBuffer listenViz(uint32_t tableSlot, const char* name, uint32_t id)
    {
        // The handler reads the fields in this order: table slot, name, id. The cut lengths in
        // APayloadThatEndsEarlyChangesAndSendsNothing are reckoned from it, so a change here must
        // be followed there.
        return clientMessage(basemsg::kListenViz,
                             [&](CParamMessageWriter& m) { m.u32(tableSlot).string(CString(name)).u32(id); });
    }
    CBuffer unlistenViz(uint32_t id)
    {
        return clientMessage(basemsg::kUnlistenViz, [&](CParamMessageWriter& m) { m.u32(id); });
    }
    // The slot is dereferenced unchecked, so it must exist already; a listen message creates a
    // missing one at once, though its count stays 0 until a block has run.
    int32_t listeners(const char* slot) { return instance->slot(slot)->listeners; }

    // The one answer a request brings to the client.
    LoggedMessage answer(const char* name, uint32_t clientId)
    {
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function with a
        // result. With no answer an empty message is returned, so the caller's name check fails
        // instead of an index past the end. The client's queue must be drained beforehand, or
        // older messages spoil the count of one.
        EXPECT_OK(send(request(name, clientId)));
        std::vector<LoggedMessage> out = takeAll(clientId);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? LoggedMessage{} : out[0];
    }

    // Its call list grows over a whole test and is not cleared between steps, so the expected
    // lists hold everything recorded so far.
    FakeInterfaceDataProvider provider;
};

TEST_F(AudioInterfaceBase, InitNeedsAVisualisationCollector)
{
    struct Case {
        const char* vizCollector;
        const char* message;
    };
    // An empty name, a name without an object, and an existing object of the wrong class each fail
    // in their own way. The texts are compared as prefixes, so the last may stop before the part
    // that names the object.
    const Case cases[] = {
        {"", "Object name attribute 'viz-collector' cannot be empty"},
        {"^missing", "Name attribute 'viz-collector' refers to a non-existent object"},
        {"^param-collector", "Name attribute 'viz-collector' refers to object"},
    };
    // Gives each attempt a name of its own (other-base0, other-base1, other-base2), so that the
    // collector attribute is the one thing that can make it fail.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vizCollector);
        const std::string name = "other-base" + std::to_string(made++);
        EXPECT_ERROR_PREFIX(create(instance->root, "audio:interface-base", name.c_str(),
                                   {{"base-connector", "^interface-base-connector"},
                                    {"param-collector", "^param-collector"},
                                    {"viz-collector", c.vizCollector}}),
                            c.message, "Audio/Interface/CAudioInterfaceBase( ");
    }
}

struct CountsCase {
    const char* label;
    bool withProvider;
    uint32_t intChannels, groups, inputs, outputs, sideChain;
    double rate;
};

TEST_F(AudioInterfaceBase, CountsAndRateComeFromTheProviderOrTheDefaults)
{
    const uint32_t client = addRecordingClient();
    // The second row repeats the fake provider's values. The numbers also guard the field order: 6
    // against 2 shows inputs and outputs swapped, and 1 against 0 in the first row shows outputs
    // and side chain swapped.
    const CountsCase cases[] = {
        {"no provider", false, 1, 1, 1, 1, 0, 44100.0},
        {"provider", true, 4, 3, 6, 2, 2, 96000.0},
    };
    for (const CountsCase& c : cases) {
        SCOPED_TRACE(c.label);
        base->setDataProvider(c.withProvider ? &provider : nullptr);

        LoggedMessage m = answer(basemsg::kRequestInternalChannelCount, client);
        EXPECT_EQ(m.name, clientmsg::kUpdateInternalChannelCount);
        PayloadReader internal(m);
        EXPECT_EQ(internal.u32(), c.intChannels);
        // The end check makes a surplus field fail as well as a wrong value.
        EXPECT_TRUE(internal.atEnd());

        m = answer(basemsg::kRequestGroupCount, client);
        EXPECT_EQ(m.name, clientmsg::kUpdateGroupCount);
        PayloadReader groups(m);
        EXPECT_EQ(groups.u32(), c.groups);
        EXPECT_TRUE(groups.atEnd());

        m = answer(basemsg::kRequestIoChannelCounts, client);
        EXPECT_EQ(m.name, clientmsg::kUpdateIoChannelCounts);
        PayloadReader io(m);
        EXPECT_EQ(io.u32(), c.inputs);
        EXPECT_EQ(io.u32(), c.outputs);
        EXPECT_EQ(io.u32(), c.sideChain);
        EXPECT_TRUE(io.atEnd());

        m = answer(basemsg::kRequestSampleRate, client);
        EXPECT_EQ(m.name, clientmsg::kUpdateSampleRate);
        PayloadReader rate(m);
        // The serial comes before the rate, so it has to be read to bring the reader to the
        // double. Its value is left to the serial test.
        rate.u32(); // serial
        EXPECT_EQ(rate.f64(), c.rate);
        EXPECT_TRUE(rate.atEnd());
    }
}

// One counter in the base numbers the rate messages for all clients together. Here the serials run
// 1 and 2 for the first client's requests, 3 for the broadcast and 4 for the second client's
// request.
TEST_F(AudioInterfaceBase, RateSerialsCountEveryRateMessageBroadcastsIncluded)
{
    const uint32_t first = addRecordingClient();
    const uint32_t second = addRecordingClient();
    auto serialOf = [](const LoggedMessage& m) {
        EXPECT_EQ(m.name, clientmsg::kUpdateSampleRate);
        return PayloadReader(m).u32();
    };

    EXPECT_EQ(serialOf(answer(basemsg::kRequestSampleRate, first)), 1u);
    const uint32_t n = serialOf(answer(basemsg::kRequestSampleRate, first));
    EXPECT_EQ(n, 2u);
    base->sendSampleRate(interfaceid::kAllClients);
    const std::vector<LoggedMessage> toFirst = takeAll(first), toSecond = takeAll(second);
    ASSERT_EQ(toFirst.size(), 1u);
    ASSERT_EQ(toSecond.size(), 1u);
    EXPECT_EQ(serialOf(toFirst[0]), n + 1);
    // Both copies carry the same serial: a broadcast uses up one number, not one per client.
    EXPECT_EQ(toFirst[0], toSecond[0]);
    EXPECT_EQ(serialOf(answer(basemsg::kRequestSampleRate, second)), n + 2);
    // The getter gives the serial last sent, 4 here, not the next one to be used.
    EXPECT_EQ(base->getSampleRateSerial(), n + 2);
}

TEST_F(AudioInterfaceBase, BroadcastsReachEveryClient)
{
    const uint32_t first = addRecordingClient();
    const uint32_t second = addRecordingClient();
    base->setDataProvider(&provider);
    // Four sends, of which the stop goes to the first client alone: the first therefore receives
    // four messages and the second three, in the order sent.
    base->sendStartViz(interfaceid::kAllClients);
    base->sendIOChannelCounts(interfaceid::kAllClients);
    base->sendStopViz(first);
    base->sendClearClient();
    EXPECT_EQ(messageNames(takeAll(first)),
              (std::vector<std::string>{clientmsg::kStartViz, clientmsg::kUpdateIoChannelCounts, clientmsg::kStopViz,
                                        clientmsg::kClearClient}));
    const std::vector<LoggedMessage> toSecond = takeAll(second);
    EXPECT_EQ(messageNames(toSecond), (std::vector<std::string>{clientmsg::kStartViz, clientmsg::kUpdateIoChannelCounts,
                                                                clientmsg::kClearClient}));
    for (const LoggedMessage& m : toSecond) {
        // The channel counts are the one message here with a payload; the others consist of their
        // name.
        if (m.name != clientmsg::kUpdateIoChannelCounts) {
            EXPECT_TRUE(m.payload.empty()) << m.name;
        }
    }
}

TEST_F(AudioInterfaceBase, EditsAndLabelImportReachOnlyASetProvider)
{
    addRecordingClient();
    CAudioParam* param = instance->param("plugin.modMain.gain");
    CParamInterfaceBase* asBase = base; // as the parameter handlers call them
    const CBuffer import = clientMessage(basemsg::kImportChannelLabels);

    asBase->beginParamEdit(param, 0, 1);
    asBase->endParamEdit(param, 0, 1);
    EXPECT_OK(send(import)); // no provider: nothing happens, and that succeeds
    EXPECT_TRUE(provider.calls.empty());

    // Edits made without a provider are dropped, not kept for later: the list checked below holds
    // just the calls made from here on.
    base->setDataProvider(&provider);
    asBase->beginParamEdit(param, 9999, 2);
    EXPECT_OK(send(import));
    asBase->endParamEdit(param, 9999, 2);
    // Element 9999 and the last argument arrive unchanged, and the import stands between begin and
    // end just as it was sent. The import has no parameter, hence the null pointer and zeros in
    // its record.
    EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 9999, 2},
                                                         {ProviderCall::kImportLabels, nullptr, 0, 0},
                                                         {ProviderCall::kEnd, param, 9999, 2}}));
}

// A listener that takes the description section and keeps nothing.
class IgnoringParamListener : public CParamInterfaceParamListener {
public:
    CError* paramInfoReceived(CParamMessageReader& reader) override
    {
        // The flag says whether a description follows, and both must be read to consume the
        // section. Without one, info stays null and the delete does nothing.
        bool has = false;
        CAudioParamInfo* info = nullptr;
        CError* error = reader.readFlag(has);
        if (error == nullptr && has)
            error = CAudioParamInfo::create(info, reader);
        delete info;
        return error;
    }
    void paramChangeReceived(const CAudioParamChange&) override {}
};

// An editor's undo group, through the real client and the parameter
// handlers: the first change of an element begins the host's edit, the
// submit ends it, and without a provider nobody hears of either.
TEST_F(AudioInterfaceBase, TheEditsOfAClientsUndoGroupReachTheProvider)
{
    const CAudioParamInfo& info = defineNumber("edit-target");
    CAudioParam* param = instance->param("plugin.modMain.edit-target");
    param->setDefinition(info, nullptr, {});
    CAudioInterfaceClient* client = addAudioClient();
    ASSERT_NE(client, nullptr);
    IgnoringParamListener listener;
    const uint32_t listen = client->listenParam(CString("plugin.modMain.edit-target"), &listener);
    const double value = 5.0;
    // The change only points at the value, which therefore has to outlive the changeParam calls.
    // The layout comes from the same definition the parameter was given.
    CAudioParamChange change;
    change.elementCount = 1;
    change.layout = info.getLayout();
    change.values = &value;

    // The round without a provider runs first, so that anything it let through would show as an
    // extra entry in the lists checked later.
    for (bool withProvider : {false, true}) {
        SCOPED_TRACE(withProvider ? "provider" : "no provider");
        base->setDataProvider(withProvider ? &provider : nullptr);
        const uint32_t undo = client->createUndoData(CString("Edit"), false, 0xFFFFFFFFu);
        client->changeParam(listen, change, undo);
        client->changeParam(listen, change, undo); // the same element: no second begin
        if (withProvider) {
            // The begin is already there after the changes and before the submit; a single entry
            // also proves that the second change began nothing.
            EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 0, 0}}));
        }
        client->submitUndoData(undo, CString());
    }
    EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 0, 0},
                                                         {ProviderCall::kEnd, param, 0, 0}}));
    client->unlistenParam(listen);
}

// A double-click reset is a user's edit too: inside its undo group the
// host hears begin ... end around it, as around a change.
TEST_F(AudioInterfaceBase, AResetOfOneElementInAnUndoGroupReachesTheProviderBracketed)
{
    const CAudioParamInfo& info = defineNumber("reset-target");
    CAudioParam* param = instance->param("plugin.modMain.reset-target");
    param->setDefinition(info, nullptr, {});
    CAudioInterfaceClient* client = addAudioClient();
    ASSERT_NE(client, nullptr);
    IgnoringParamListener listener;
    const uint32_t listen = client->listenParam(CString("plugin.modMain.reset-target"), &listener);
    base->setDataProvider(&provider);

    const uint32_t undo = client->createUndoData(CString("Reset"), false, 0xFFFFFFFFu);
    // The reset reports its begin at once, while the end waits for the submit of the undo group.
    // The two checks around the submit tell these moments apart.
    client->resetParam(listen, 0, 0, undo, false);
    EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 0, 0}}));
    client->submitUndoData(undo, CString());
    EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 0, 0},
                                                         {ProviderCall::kEnd, param, 0, 0}}));
    client->unlistenParam(listen);
}

TEST_F(AudioInterfaceBase, AListenToAnUnpublishedSlotCreatesItAndCountsOnce)
{
    const char* kSlot = "plugin.modMain.nobody-publishes-this";
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kSlot, 7)));
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kSlot, 7))); // the same id again
    // Listens are recorded by id: repeating id 7 succeeds but adds no second record, so one
    // unlisten is enough to remove it.
    EXPECT_EQ(base->vizListenCount(), 1u);
    EXPECT_EQ(listeners(kSlot), 0); // counted at the next block
    instance->runBlock();
    EXPECT_EQ(listeners(kSlot), 1);
    // The slot's "-enable" companion turns to 1 once the slot has a counted listener.
    EXPECT_EQ(instance->value("plugin.modMain.nobody-publishes-this-enable"), 1.0);

    // An unlisten carries nothing but the id. An unknown one is accepted and must leave the listen
    // with id 7 alone.
    EXPECT_OK(send(unlistenViz(8))); // never listened
    instance->runBlock();
    EXPECT_EQ(listeners(kSlot), 1);
    EXPECT_EQ(base->vizListenCount(), 1u);

    EXPECT_OK(send(unlistenViz(7)));
    EXPECT_OK(send(unlistenViz(7))); // gone already
    instance->runBlock();
    EXPECT_EQ(listeners(kSlot), 0);
    EXPECT_EQ(base->vizListenCount(), 0u);
}

TEST_F(AudioInterfaceBase, UninitWithdrawsEveryListenStillHeld)
{
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 1)));
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 2)));
    // 65537 is 65536 + 1, so an id cut to 16 bits would collide with id 1 and the records would
    // not come to four.
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kMeterDiff, 65537)));
    EXPECT_OK(send(listenViz(3, kMeterOut, 3))); // a slot of the export table
    instance->runBlock();
    // Two ids on one slot count twice. The listen on table slot 3 names the same meter but adds
    // nothing here, although the base keeps a record of it.
    EXPECT_EQ(listeners(kMeterOut), 2);
    EXPECT_EQ(listeners(kMeterDiff), 1);

    base->uninit();
    instance->runBlock();
    EXPECT_EQ(listeners(kMeterOut), 0);
    EXPECT_EQ(listeners(kMeterDiff), 0);
    EXPECT_EQ(base->vizListenCount(), 4u); // the records stay until the base goes
    EXPECT_EQ(instance->value(kMeterOutEnable), 0.0);

    // The tree's teardown runs uninit again: nothing is withdrawn twice, so
    // a listener of the collector's own stays counted.
    instance->listen(kMeterOut);
    // Counts the collector's own listener before the second uninit, so that a repeated withdrawal
    // would pull the count below 1.
    instance->runBlock();
    base->uninit();
    instance->runBlock();
    EXPECT_EQ(listeners(kMeterOut), 1);
    EXPECT_EQ(listeners(kMeterDiff), 0);
}

TEST_F(AudioInterfaceBase, VizDataAnswersTheRequesterWithTheCollectorsRecords)
{
    const uint32_t client = addRecordingClient();
    const uint32_t other = addRecordingClient();
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 1)));
    // The listen is counted from this block on, so it has to run before the values are published.
    instance->runBlock();
    instance->publish(kMeterOut, 0.25);
    instance->publish(kMeterOut, 0.5);

    // The answer goes to the client whose id stands in the payload, not to every registered one.
    EXPECT_OK(send(clientMessage(basemsg::kRequestVizData, [&](CParamMessageWriter& m) { m.u32(client).f64(40.0); })));
    EXPECT_TRUE(takeAll(other).empty());
    const std::vector<LoggedMessage> out = takeAll(client);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, clientmsg::kVizData);
    VizAnswer parsed;
    parsed.bytes.assign(out[0].payload.begin(), out[0].payload.end());
    VizInstance::parse(parsed);
    ASSERT_EQ(parsed.groups.size(), 1u);
    EXPECT_EQ(parsed.groups[0].name, kMeterOut);
    // Both values published since the listen come back in one group, oldest first.
    EXPECT_EQ(parsed.groups[0].tags, (std::vector<double>{0.25, 0.5}));
}

TEST_F(AudioInterfaceBase, ExportSlotNamesGoToTheRequesterAndOnEveryChangeToAll)
{
    const uint32_t first = addRecordingClient();
    const uint32_t second = addRecordingClient();
    EXPECT_OK(send(request(basemsg::kRequestExportSlotNames, second)));
    EXPECT_TRUE(takeAll(first).empty());
    std::vector<LoggedMessage> out = takeAll(second);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, clientmsg::kExportSlotNames);
    EXPECT_EQ(PayloadReader(out[0]).u32(), 0u); // this collector exports nothing

    // The collector tells its listeners that the names changed.
    CUpdateRecord changed;
    // This collector exports nothing, so its names do not change by themselves; the test sends the
    // notification by hand, with the topic as its key.
    changed.key = CAudioVizCollector::kNamesTopic;
    instance->viz->notify(&changed);
    for (uint32_t client : {first, second}) {
        out = takeAll(client);
        ASSERT_EQ(out.size(), 1u) << client;
        EXPECT_EQ(out[0].name, clientmsg::kExportSlotNames);
    }

    base->uninit(); // no longer listening
    instance->viz->notify(&changed);
    EXPECT_TRUE(takeAll(first).empty());
}

// Every handler reads its whole payload before it acts: a message cut short
// fails, changes nothing and answers nothing.
TEST_F(AudioInterfaceBase, APayloadThatEndsEarlyChangesAndSendsNothing)
{
    const uint32_t client = addRecordingClient();
    base->setDataProvider(&provider);
    const uint32_t nameBytes = 4; // plus the name itself
    struct Case {
        CBuffer message;
        uint32_t payloadBytes; // kept of the payload
    };
    // Each number is the payload kept, field by field. The first row keeps the slot, the name's
    // length and 5 characters; the second reckons 26 characters for the whole name and keeps 2 of
    // the id's 4 bytes. The viz-data row keeps the client id and 7 of the double's 8 bytes.
    const Case cases[] = {
        {listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 2), 4 + 4 + 5},
        {listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 2), 4 + 4 + 26 + 2},
        {unlistenViz(1), 3},
        {clientMessage(basemsg::kRequestVizData, [&](CParamMessageWriter& m) { m.u32(client).f64(30.0); }), 4 + 7},
        {request(basemsg::kRequestExportSlotNames, client), 2},
        {request(basemsg::kRequestInternalChannelCount, client), 3},
        {request(basemsg::kRequestGroupCount, client), 0},
        {request(basemsg::kRequestIoChannelCounts, client), 1},
        {request(basemsg::kRequestSampleRate, client), 3},
    };
    // One listen in place, so that a cut "unlisten-viz" has something to
    // wrongly withdraw.
    EXPECT_OK(send(listenViz(CAudioInterfaceBase::kOwnSlot, kMeterOut, 1)));
    instance->runBlock();
    for (const Case& c : cases) {
        const LoggedMessage whole = decodeMessage(c.message);
        SCOPED_TRACE(whole.name);
        // A message is its name's length in 4 bytes, the name, then the payload. For
        // "unlisten-viz" with 3 payload bytes that keeps 4 + 12 + 3 = 19 bytes, one short of the
        // complete id.
        const uint32_t keep = nameBytes + uint32_t(whole.name.size()) + c.payloadBytes;
        // A row that cuts nothing off would send a valid message, so it stops the test here.
        ASSERT_LT(keep, c.message.size());
        EXPECT_ANY_ERROR(send(truncated(c.message, keep)));
        // Counts change at a block, so without this one a listen or unlisten wrongly carried out
        // would not show below.
        instance->runBlock();
        EXPECT_TRUE(takeAll(client).empty());
        // One record catches both mistakes: an accepted listen with id 2 would make it two, an
        // accepted unlisten of id 1 would make it none.
        EXPECT_EQ(base->vizListenCount(), 1u);
        EXPECT_EQ(listeners(kMeterOut), 1);
    }
    // The cut rate request must not use up a serial either; no rate message has gone out in this
    // test, so the counter still stands at its start.
    EXPECT_EQ(base->getSampleRateSerial(), 0u);
}

} // namespace
