#pragma once
// Main thread only: requests are made by editor objects, and the base's
// messages are run by the client connector's drain (under the connector's
// mutex, then the message mutex). The tables and counters take no lock.
//
// The editor side of the parameter interface: editor objects follow and
// change audio parameters, registries and the undo history only through it.
// Each request becomes one message to the interface base through the client
// connector named by "client-connector" (required); the base's answers and
// updates come back as events of this object (the class binding is the
// table of handlers) and reach the listeners that asked for them.
//
//   uint32_t id = client->listenParam(CString("plugin.modMain.bypass-enable"), bridge);
//   uint32_t undo = client->createUndoData(CString("Bypass"), false, kNoMergeId);
//   client->changeParam(id, change, undo);
//   client->submitUndoData(undo, CString());
//
// Ids: parameter listens, registry listens and undo groups each count from 0
// and are (client id << 16) + n + 1; a kind's 65536th id is refused (logged,
// nothing sent, id 0) instead of running into the next client's range.
//
// Deriving: the audio interface client extends the binding with its own
// events (call `bindClass` first), overrides `init`/`uninit` (calling these
// first / last), allocates ids of its own kinds with `allocateId` and sends
// with `sendMessage`.
//
// Events raised: "undo-history-changed" after a new undo history arrived.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Other/ClientMessageNames.h"
#include "Other/CParamInterfaceEndpoint.h"
#include "Other/CParamInterfaceIds.h"

#include <cstdint>

namespace zel {

class CAudioPreset;
class CParamInterfaceClientConnector;
class CParamInterfaceParamListener;
class CParamInterfaceRegistryListener;
class CParamMessageWriter;
struct CAudioParamChange;

class CParamInterfaceClient : public CObject, public CParamInterfaceEndpoint {
public:
    static constexpr char kUndoHistoryChangedEvent[] = "undo-history-changed";
    // "All groups" and "the whole group" in requests.
    static constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
    static constexpr uint32_t kWholeGroup = 0xFFFFFFFFu;
    // The current program in `requestPreset`.
    static constexpr uint32_t kCurrentProgram = 0xFFFFFFFFu;

    CParamInterfaceClient();
    // Frees the listen records; the listeners are not touched.
    ~CParamInterfaceClient() override;

    // The object's init, then the connector (its client id becomes this
    // client's), then "request-undo-history".
    CError* init() override;
    // "unlisten-param" for every parameter listen, then "unlisten-registry"
    // for every registry listen, ascending ids (the records stay), then
    // leaves the connector and runs the object's uninit.
    void uninit() override;

    // --- requests
    void requestUndoHistory();
    // The listen id (0 when the kind's ids are used up: nothing sent).
    uint32_t listenParam(const CString& name, CParamInterfaceParamListener* listener);
    // Nothing for an id without a record.
    void unlistenParam(uint32_t listenId);
    void changeParam(uint32_t listenId, const CAudioParamChange& change, uint32_t undoId);
    void resetParam(uint32_t listenId, uint32_t group, uint32_t element, uint32_t undoId, bool useFirstElement);
    // The undo id (0 when used up: nothing sent).
    uint32_t createUndoData(const CString& title, bool mergeable, uint32_t mergeId);
    void removeUndoData(uint32_t undoId);
    // An empty title keeps the one given at creation.
    void submitUndoData(uint32_t undoId, const CString& title);
    void setUndoHistoryPos(uint32_t position);
    // Stores the id in `listenId` (0 when used up: nothing sent, the listener
    // not called), sends "listen-registry", then calls
    // `registryListenStarted`.
    void listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener, uint32_t& listenId);
    void unlistenRegistry(uint32_t listenId);
    void setCurrentProgram(uint32_t listenId, uint32_t index);
    void renamePreset(uint32_t listenId, uint32_t index, const CString& name);
    void activateFactoryPreset(uint32_t listenId, uint32_t index);
    // True when the base applied the preset.
    bool activatePreset(uint32_t listenId, const CAudioPreset& preset, uint32_t group);
    void requestPreset(uint32_t listenId, uint32_t requestId, bool fromFactory, uint32_t index, uint32_t group);
    void requestBank(uint32_t listenId, uint32_t requestId, bool fromFactory);
    void setDefaultPreset(uint32_t listenId, const CAudioPreset& preset);
    void activateDefaultPreset(uint32_t listenId);
    void exchangeShadowPreset(uint32_t listenId);
    void updateShadowPreset(uint32_t listenId);

    // --- message handlers (base to client)
    virtual CError* onUpdateUndoHistory();
    virtual CError* onUpdateParamInfo();
    virtual CError* onUpdateParam();
    virtual CError* onUpdateRegistry();
    virtual CError* onRegistryData();

    // --- read access
    uint32_t getClientId() const { return clientId_; }
    const CStringArray& getUndoHistoryTitles() const { return undoTitles_; }
    uint32_t getUndoHistoryPos() const { return undoPosition_; }
    CParamInterfaceClientConnector* getClientConnector() const { return connector_; }
    uint32_t paramListenCount() const { return paramListens_.count(); }
    uint32_t registryListenCount() const { return registryListens_.count(); }

    // The class binding: the object's own, then one event per message, each
    // running its handler (the thunks name these lines in the errors they
    // pass on).
    static void bindClass(CClassInfo& info);

protected:
    CObject* messageObject() override { return this; }

    // The next id of a kind; false (logged, `id` 0) when the kind is used up.
    bool allocateId(CParamInterfaceIdCounter& counter, uint32_t& id);
    // Finishes the message and hands it to the connector; true when the base
    // handled it. False without a connector.
    bool sendMessage(CParamMessageWriter& message);

    int32_t lastSampleRateSerial_ = 0; // the audio interface client's

private:
    struct CParamListen {
        CString name;
        CParamInterfaceParamListener* listener = nullptr; // not owned
    };
    struct CRegistryListen {
        CString name;
        CParamInterfaceRegistryListener* listener = nullptr; // not owned
    };
    // A request whose payload is one u32 (an id, a position).
    void sendWithId(const char* name, uint32_t id);
    // Reads a change record from the payload and hands it to the listener.
    CError* readChangeFor(CParamInterfaceParamListener& listener);
    // Reads the u32 listen id that opens a parameter answer; `listener` is
    // null for a listen that ended while its answers were queued.
    CError* readParamListener(CParamInterfaceParamListener*& listener);

    uint32_t clientId_ = 0;
    CParamInterfaceClientConnector* connector_ = nullptr; // not owned
    CStringArray undoTitles_;
    uint32_t undoPosition_ = 0;
    CParamInterfaceIdCounter undoIds_{"undo"};
    CParamInterfaceIdCounter paramListenIds_{"parameter listen"};
    CTreeMap<uint32_t, CParamListen> paramListens_;
    CParamInterfaceIdCounter registryListenIds_{"registry listen"};
    CTreeMap<uint32_t, CRegistryListen> registryListens_;
};

} // namespace zel
