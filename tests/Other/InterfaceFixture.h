#pragma once
// The in-process connector pair over two trees, as the product builds them:
// an instance root with "plugin.interface-base-connector" and a stand-in
// interface base, and an editor root (handing the instance root over in
// "BaseConnectorRootPtr") whose top object "ui" is the main thread's event
// bridge, holding one client connector and stand-in client per client. The
// test main loop drives the connectors' drain timers.
//
// The stand-ins run messages as the real base and client will: each message
// name is an event, and the handler reads the payload from the endpoint's
// payload reader. They record what reached them.

#include "Core/TestObjects.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceEndpoint.h"
#include "Other/CParamInterfaceIds.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"
#include "support/CTestMainLoop.h"
#include "support/InterfaceConnectors.h"
#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <string>
#include <vector>

namespace zel::test {

// Messages the stand-ins handle besides the real names they use.
inline constexpr char kFailMessage[] = "test-fail";
inline constexpr char kNoteMessage[] = "test-note";

// What reaches a stand-in: the name and the payload bytes after it.
class CMessageRecorder : public CParamInterfaceEndpoint {
public:
    std::vector<LoggedMessage> received;

protected:
    CError* record(const char* name)
    {
        CParamMessageReader& reader = payloadReader();
        const uint8_t* rest = reader.data() + reader.position();
        received.push_back({name, std::vector<uint8_t>(rest, rest + reader.bytesLeft())});
        return reader.skip(int32_t(reader.bytesLeft()));
    }
    static CError* failure()
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_Test_failure_Failed Handler refused.");
    }
};

// The interface base's stand-in: attaches to the connector named by
// "base-connector" and answers "request-undo-history" with a one-title
// history for the client named in the request.
class CTestInterfaceBase : public CObject, public CMessageRecorder {
public:
    CParamInterfaceBaseConnector* connector = nullptr;
    std::vector<uint8_t> requestBytes; // the last "request-undo-history", whole

    CError* init() override
    {
        if (CError* err = CObject::init())
            return err;
        if (CError* err = findObjectByAttr(connector, "base-connector", true))
            return err;
        connector->setBase(this);
        return nullptr;
    }
    void uninit() override
    {
        if (connector != nullptr)
            connector->setBase(nullptr);
        CObject::uninit();
    }

    virtual CError* onRequestUndoHistory()
    {
        uint32_t client = 0;
        if (CError* err = payloadReader().readU32(client))
            return err;
        received.push_back({basemsg::kRequestUndoHistory, {}});
        const CParamMessageReader& whole = payloadReader();
        requestBytes.assign(whole.data(), whole.data() + whole.size());
        CBuffer answer;
        CParamMessageWriter(clientmsg::kUpdateUndoHistory).u32(0).u32(1).string("Undo history start").finish(answer);
        connector->sendBaseData(client, answer);
        return nullptr;
    }
    virtual CError* onNote() { return record(kNoteMessage); }
    virtual CError* onFail() { return failure(); }
    virtual CError* onUnlistenParam() { return record(basemsg::kUnlistenParam); }
    virtual CError* onUnlistenRegistry() { return record(basemsg::kUnlistenRegistry); }

    static CObject* create() { return new CTestInterfaceBase(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CTestInterfaceBase, basemsg::kRequestUndoHistory, onRequestUndoHistory);
        ZEL_BIND_EVENT(info, CTestInterfaceBase, basemsg::kUnlistenParam, onUnlistenParam);
        ZEL_BIND_EVENT(info, CTestInterfaceBase, basemsg::kUnlistenRegistry, onUnlistenRegistry);
        ZEL_BIND_EVENT(info, CTestInterfaceBase, kNoteMessage, onNote);
        ZEL_BIND_EVENT(info, CTestInterfaceBase, kFailMessage, onFail);
    }

protected:
    CObject* messageObject() override { return this; }
};

// The interface client's stand-in: takes its id from the connector named by
// "client-connector" and records every message it runs.
class CTestInterfaceClient : public CObject, public CMessageRecorder {
public:
    CParamInterfaceClientConnector* connector = nullptr;
    uint32_t clientId = 0xFFFFFFFFu;

    CError* init() override
    {
        if (CError* err = CObject::init())
            return err;
        if (CError* err = findObjectByAttr(connector, "client-connector", true))
            return err;
        clientId = connector->setClient(this);
        return nullptr;
    }
    void uninit() override
    {
        if (connector != nullptr)
            connector->clearClient();
        CObject::uninit();
    }

    virtual CError* onUpdateUndoHistory() { return record(clientmsg::kUpdateUndoHistory); }
    virtual CError* onUpdateParam() { return record(clientmsg::kUpdateParam); }
    virtual CError* onNote() { return record(kNoteMessage); }
    virtual CError* onFail() { return failure(); }

    std::vector<std::string> names() const { return messageNames(received); }

    static CObject* create() { return new CTestInterfaceClient(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CTestInterfaceClient, clientmsg::kUpdateUndoHistory, onUpdateUndoHistory);
        ZEL_BIND_EVENT(info, CTestInterfaceClient, clientmsg::kUpdateParam, onUpdateParam);
        ZEL_BIND_EVENT(info, CTestInterfaceClient, kNoteMessage, onNote);
        ZEL_BIND_EVENT(info, CTestInterfaceClient, kFailMessage, onFail);
    }

protected:
    CObject* messageObject() override { return this; }
};

// The stand-ins; the connectors' classes are in kConnectorClasses.
inline const CCreatorRecord kInterfaceClasses[] = {
    {"test:interface-base", &CTestInterfaceBase::create, &CTestInterfaceBase::bindClass},
    {"test:interface-client", &CTestInterfaceClient::create, &CTestInterfaceClient::bindClass},
    {"", nullptr, nullptr},
};

// A message built as the interface builds them.
inline CBuffer message(const char* name)
{
    CBuffer out;
    CParamMessageWriter(name).finish(out);
    return out;
}

inline CBuffer noteMessage(uint32_t value)
{
    CBuffer out;
    CParamMessageWriter(kNoteMessage).u32(value).finish(out);
    return out;
}

class InterfaceTest : public ObjectTreeTest {
protected:
    static constexpr double kTick = 0.025; // one drain at the default 40 fps

    struct Client {
        CParamInterfaceClientConnectorUni* connector = nullptr;
        CTestInterfaceClient* client = nullptr;
    };

    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kConnectorClasses);
        registerMissingClasses(kInterfaceClasses);
        previousLoop = CMainLoop::setInstance(&loop);
        plugin = add(root, "core:object", "plugin");
        baseConnector = static_cast<CParamInterfaceBaseConnectorUni*>(
            add(plugin, "other:param-interface-base-connector-uni", "interface-base-connector"));
        uiRoot = makeEditorRoot(root);
        ui = add(uiRoot, "ui:ui-event-bridge", "ui");
        addWindowSharedData(ui);
    }
    void TearDown() override
    {
        CObject::destroy(uiRoot);
        ObjectTreeTest::TearDown();
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
    }

    CTestInterfaceBase* addBase()
    {
        CAttrMap attrs;
        attrs.get("base-connector").setText("^interface-base-connector");
        return static_cast<CTestInterfaceBase*>(add(plugin, "test:interface-base", "interface-base", &attrs));
    }

    // A client connector "connector<i>" and its client "client<i>" under
    // "ui", i counting the clients made so far.
    Client addClient(const char* fps = "40")
    {
        const std::string i = std::to_string(clientsMade++);
        CAttrMap connectorAttrs;
        connectorAttrs.get("timer-tag").setText("ui:update-timer");
        connectorAttrs.get("base-connector").setText("plugin.interface-base-connector");
        connectorAttrs.get("fps").setText(fps);
        Client c;
        c.connector = static_cast<CParamInterfaceClientConnectorUni*>(
            add(ui, "other:param-interface-client-connector-uni", ("connector" + i).c_str(), &connectorAttrs));
        CAttrMap clientAttrs;
        clientAttrs.get("client-connector").setText(("^connector" + i).c_str());
        c.client =
            static_cast<CTestInterfaceClient*>(add(ui, "test:interface-client", ("client" + i).c_str(), &clientAttrs));
        return c;
    }

    // Everything queued for a client, taken out as the drain takes it.
    std::vector<LoggedMessage> takeAll(uint32_t clientId) { return takeQueued(*baseConnector, clientId); }

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CObject* plugin = nullptr;
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CObject* uiRoot = nullptr;
    CObject* ui = nullptr;
    int clientsMade = 0;
};

} // namespace zel::test
