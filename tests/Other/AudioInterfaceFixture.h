#pragma once
// The audio interface over the in-process connector pair: an instance root
// ("audio-env", "param-collector", "viz-collector" as VizInstance makes them,
// then "interface-base-connector" and the real "interface-base"), and an
// editor root (handing the instance root over in "BaseConnectorRootPtr")
// whose top object "ui" is the main thread's event bridge, holding client
// connectors with either a real audio interface client or the recording
// stand-in of the connector tests. The base connector records every client
// message it runs; the test main loop drives the drain timers.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/VizInstance.h"
#include "InterfaceFixture.h"
#include "Other/AudioInterfacePayloads.h"
#include "Other/CAudioInterfaceClient.h"
#include "support/FakeInterfaceDataProvider.h"
#include "support/MessageLog.h"
#include "support/RecordingVizProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// The in-process base connector that also records each client message it
// runs, in order, before running it.
class CRecordingBaseConnector : public CParamInterfaceBaseConnectorUni {
public:
    std::vector<LoggedMessage> clientMessages;

    CError* processClientData(const CParamMessageReader& message) override
    {
        clientMessages.push_back(decodeMessage(message.data() + message.position(), message.bytesLeft()));
        return CParamInterfaceBaseConnectorUni::processClientData(message);
    }
    std::vector<std::string> clientMessageNames() const { return messageNames(clientMessages); }

    static CObject* create() { return new CRecordingBaseConnector(); }
};

// Counts the client's update events, by name.
class CUpdateEventCounter : public CObject {
public:
    std::vector<std::string> heard;

    CError* onInternal() { return hear(clientmsg::kUpdateInternalChannelCount); }
    CError* onGroups() { return hear(clientmsg::kUpdateGroupCount); }
    CError* onIO() { return hear(clientmsg::kUpdateIoChannelCounts); }
    CError* onRate() { return hear(clientmsg::kUpdateSampleRate); }

    // Listens to the four events of the client of that full name.
    void follow(const CString& client)
    {
        for (const char* event : {clientmsg::kUpdateInternalChannelCount, clientmsg::kUpdateGroupCount,
                                  clientmsg::kUpdateIoChannelCounts, clientmsg::kUpdateSampleRate})
            listenObject(client, CString(event), CString(event));
    }

    static CObject* create() { return new CUpdateEventCounter(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateInternalChannelCount, onInternal);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateGroupCount, onGroups);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateIoChannelCounts, onIO);
        ZEL_BIND_EVENT(info, CUpdateEventCounter, clientmsg::kUpdateSampleRate, onRate);
    }

private:
    CError* hear(const char* name)
    {
        heard.push_back(name);
        return nullptr;
    }
};

inline const CCreatorRecord kAudioInterfaceClasses[] = {
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::bindClass},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::bindClass},
    {"test:recording-base-connector", &CRecordingBaseConnector::create, &CRecordingBaseConnector::bindClass},
    {"test:update-event-counter", &CUpdateEventCounter::create, &CUpdateEventCounter::bindClass},
    {"", nullptr, nullptr},
};

// A client message built as the client builds them.
inline CBuffer clientMessage(const char* name, const std::function<void(CParamMessageWriter&)>& fields = {})
{
    CParamMessageWriter writer(name);
    if (fields)
        fields(writer);
    CBuffer out;
    writer.finish(out);
    return out;
}

// A message cut after `bytes` bytes.
inline CBuffer truncated(const CBuffer& message, uint32_t bytes)
{
    CBuffer out;
    out.assign(message.data(), bytes < message.size() ? bytes : message.size());
    return out;
}

class AudioInterfaceTest : public VizTree {
protected:
    static constexpr double kTick = 0.025; // one drain at 40 fps

    void SetUp() override
    {
        VizTree::SetUp();
        registerClassesOnce(kInterfaceClasses);
        registerClassesOnce(kAudioInterfaceClasses);
        previousLoop = CMainLoop::setInstance(&loop);
        instance = makeInstance();
        CObject* made = nullptr;
        ASSERT_OK(create(instance->root, "test:recording-base-connector", "interface-base-connector", {}, &made));
        baseConnector = dynamic_cast<CRecordingBaseConnector*>(made);
        ASSERT_OK(create(instance->root, "audio:interface-base", "interface-base",
                         {{"base-connector", "^interface-base-connector"},
                          {"undo-count-max", "32"},
                          {"param-collector", "^param-collector"},
                          {"viz-collector", "^viz-collector"}},
                         &made));
        base = dynamic_cast<CAudioInterfaceBase*>(made);
        ASSERT_NE(base, nullptr);
        uiRoot = makeEditorRoot(instance->root);
        ASSERT_OK(create(uiRoot, "ui:ui-event-bridge", "ui", {}, &ui));
    }
    void TearDown() override
    {
        CObject::destroy(uiRoot);
        instance.reset();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
        VizTree::TearDown();
    }

    // A client connector "connector<i>" under "ui" with the client "client<i>"
    // of `tag` beside it; null when the client's init failed.
    CObject* addClientOf(const char* tag, const Attrs& clientAttrs = {})
    {
        const std::string i = std::to_string(clientsMade++);
        const std::string connectorName = "connector" + i;
        const std::string connectorRef = "^" + connectorName;
        EXPECT_OK(create(ui, "other:param-interface-client-connector-uni", connectorName.c_str(),
                         {{"timer-tag", "ui:update-timer"},
                          {"base-connector", "interface-base-connector"},
                          {"fps", "40"}}));
        Attrs attrs = {{"client-connector", connectorRef.c_str()}};
        attrs.insert(attrs.end(), clientAttrs.begin(), clientAttrs.end());
        CObject* made = nullptr;
        EXPECT_OK(create(ui, tag, ("client" + i).c_str(), attrs, &made));
        return made;
    }
    // The real client; "group-names-param" empty unless given.
    CAudioInterfaceClient* addAudioClient(const char* groupNames = "")
    {
        return dynamic_cast<CAudioInterfaceClient*>(
            addClientOf("audio:interface-client", {{"group-names-param", groupNames}}));
    }
    // The stand-in, which only records; its client id.
    uint32_t addRecordingClient()
    {
        auto* client = dynamic_cast<CTestInterfaceClient*>(addClientOf("test:interface-client"));
        EXPECT_NE(client, nullptr);
        return client != nullptr ? client->clientId : 0xFFFFFFFFu;
    }

    // The description of a number parameter 0..100 (default 0) whose text is
    // the plain value, defined in the shared tree under "audio".
    const CAudioParamInfo& defineNumber(const char* name) { return defineFloatIn(audio, name, "0"); }

    // Runs a client message on the base, as a client connector hands it over.
    CError* send(const CBuffer& message)
    {
        const CParamMessageReader reader(message.data(), message.size());
        return baseConnector->processClientData(reader);
    }
    // Everything queued for a client, taken out as the drain takes it.
    std::vector<LoggedMessage> takeAll(uint32_t clientId) { return takeQueued(*baseConnector, clientId); }
    // One drain of every client connector.
    void drain() { loop.advance(kTick); }

    // Runs a base message on a client as its connector's drain does.
    static CError* deliver(CAudioInterfaceClient* client, const CBuffer& message)
    {
        std::lock_guard<std::recursive_mutex> hold(client->messageMutex());
        return client->runMessage(message.data(), message.size(), 0);
    }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    std::unique_ptr<VizInstance> instance;
    CRecordingBaseConnector* baseConnector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CObject* uiRoot = nullptr;
    CObject* ui = nullptr;
    int clientsMade = 0;
};

} // namespace zel::test
