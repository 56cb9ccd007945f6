#pragma once
// The audio interface over the in-process connector pair, for the interface
// and editor suites: an instance root (AudioInstance.h, or a tree fixture's
// own instance kind) with "interface-base-connector", which records every
// client message it runs, and the real "interface-base"; and an editor root
// (handing the instance root over in "BaseConnectorRootPtr") whose top
// object "ui" is the main thread's event bridge, holding client connectors
// with their clients. The test main loop drives the drain timers.
//
// `AudioInterfaceRig<Tree>` puts this on top of a tree fixture: `Tree`
// derives from ParamTestTree, names its instance class `Instance` (an
// AudioInstance) and makes one with `makeInstance()`.

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Platform/CMainLoop.h"
#include "support/AudioInstance.h"
#include "support/CTestMainLoop.h"
#include "support/ClassRegistration.h"
#include "support/InterfaceConnectors.h"
#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <functional>
#include <memory>
#include <mutex>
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

inline const CCreatorRecord kAudioInterfaceClasses[] = {
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::bindClass},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::bindClass},
    {"test:recording-base-connector", &CRecordingBaseConnector::create, &CRecordingBaseConnector::bindClass},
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

template<typename Tree> class AudioInterfaceRig : public Tree {
protected:
    static constexpr double kTick = 0.025; // one drain at 40 fps

    void SetUp() override
    {
        Tree::SetUp();
        registerMissingClasses(kConnectorClasses);
        registerMissingClasses(kAudioInterfaceClasses);
        previousLoop = CMainLoop::setInstance(&loop);
        instance = this->makeInstance();
        CObject* made = nullptr;
        ASSERT_OK(this->create(instance->root, "test:recording-base-connector", "interface-base-connector", {}, &made));
        baseConnector = dynamic_cast<CRecordingBaseConnector*>(made);
        ASSERT_OK(this->create(instance->root, "audio:interface-base", "interface-base",
                               {{"base-connector", "^interface-base-connector"},
                                {"undo-count-max", "32"},
                                {"param-collector", "^param-collector"},
                                {"viz-collector", "^viz-collector"}},
                               &made));
        base = dynamic_cast<CAudioInterfaceBase*>(made);
        ASSERT_NE(base, nullptr);
        uiRoot = makeEditorRoot(instance->root);
        ASSERT_OK(this->create(uiRoot, "ui:ui-event-bridge", "ui", {}, &ui));
        addWindowSharedData(ui);
    }
    void TearDown() override
    {
        CObject::destroy(uiRoot);
        uiRoot = nullptr;
        instance.reset();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
        Tree::TearDown();
    }

    // A client connector "connector<i>" under "ui" with the client "client<i>"
    // of `tag` beside it (`name` instead when given); null when the client's
    // init failed.
    CObject* addClientOf(const char* tag, const Attrs& clientAttrs = {}, const char* name = nullptr)
    {
        const std::string i = std::to_string(clientsMade++);
        const std::string connectorName = "connector" + i;
        const std::string connectorRef = "^" + connectorName;
        EXPECT_OK(this->create(
            ui, "other:param-interface-client-connector-uni", connectorName.c_str(),
            {{"timer-tag", "ui:update-timer"}, {"base-connector", "interface-base-connector"}, {"fps", "40"}}));
        Attrs attrs = {{"client-connector", connectorRef.c_str()}};
        attrs.insert(attrs.end(), clientAttrs.begin(), clientAttrs.end());
        CObject* made = nullptr;
        const std::string clientName = name != nullptr ? std::string(name) : "client" + i;
        EXPECT_OK(this->create(ui, tag, clientName.c_str(), attrs, &made));
        return made;
    }
    // The real client; "group-names-param" empty unless given.
    CAudioInterfaceClient* addAudioClient(const char* groupNames = "", const char* name = nullptr)
    {
        return dynamic_cast<CAudioInterfaceClient*>(
            addClientOf("audio:interface-client", {{"group-names-param", groupNames}}, name));
    }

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
    std::unique_ptr<typename Tree::Instance> instance;
    CRecordingBaseConnector* baseConnector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CObject* uiRoot = nullptr;
    CObject* ui = nullptr;
    int clientsMade = 0;
};

// The editor suites' rig, compiled once in AudioInterfaceRig.cpp.
extern template class AudioInterfaceRig<AudioInstanceTree>;

} // namespace zel::test
