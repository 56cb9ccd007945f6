#pragma once
// Main thread for the messages (each runs under the base connector's mutex,
// then the message mutex, then the undo mutex, then a parameter lock guard).
// The listeners' `update` runs on whichever thread changed the parameter or
// the registry (the audio thread for host automation): it only serialises
// the answer on the stack and hands it to the connector's queue, taking no
// lock of the base.
//
// The audio side of the parameter interface of one plug-in instance: clients
// never touch parameters, registries or the undo history, they send named
// messages, which the base connector runs here as events (the class binding
// is the table of handlers), and the base answers with messages of its own.
// The base is also the instance's undo history: every registry names it as
// its "param-undo", and an open undo group of a client ("create-undo-data"
// .. "submit-undo-data") gathers the previous values of its changes.
//
// Attributes: "base-connector" and "param-collector" (both required),
// "undo-count-max" (CAudioParamUndo).
//
// Deriving: the audio interface base extends the binding with its own
// events (call `bindClass` first), overrides `init`/`uninit` (calling these
// first / last), reports host edits through `beginParamEdit`/`endParamEdit`,
// and answers its clients through `sendToClient` and `sendForRecord`.
//
// Record ids (listener and undo ids) are the clients' (CParamInterfaceIds.h):
// an answer for a listener goes to the client in the id's upper 16 bits.
// Every payload field is read through the bounds-checked payload reader
// before anything changes, so a short or oversized message fails without
// effect.

#include "Audio/Params/CAudioParamUndo.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceEndpoint.h"

#include <cstdint>

namespace zel {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamUndoRecord;
class CBuffer;
class CParamInterfaceBaseConnector;
class CParamMessageWriter;
struct CAudioParamChange;

class CParamInterfaceBase : public CAudioParamUndo, public CParamInterfaceEndpoint {
public:
    // "update-registry" kinds: the session programs, the factory presets.
    static constexpr uint32_t kRegistrySession = 0;
    static constexpr uint32_t kRegistryFactory = 1;
    // "registry-data" kinds.
    static constexpr uint32_t kRegistryDataBank = 0;
    static constexpr uint32_t kRegistryDataPreset = 1;

    // Follows one parameter for one client listener id: every change of the
    // parameter becomes "update-param" (or "update-param-info" for a change
    // of every group) for the listener's client.
    class CParamListener : public CUpdateListener {
    public:
        CParamListener(CParamInterfaceBase* owner, CAudioParam* param, int32_t id)
            : owner_(owner), param_(param), id_(id)
        {
        }
        ~CParamListener() override;
        void update(const CUpdateRecord* record) override;

        CAudioParam* getParam() const { return param_; }
        int32_t getId() const { return id_; }

    private:
        CParamInterfaceBase* owner_;
        CAudioParam* param_;
        int32_t id_;
    };

    // Follows one registry (null when the listened name matched none) for
    // one client listener id: every notification of the registry sends the
    // current program list again.
    class CRegistryListener : public CUpdateListener {
    public:
        CRegistryListener(CParamInterfaceBase* owner, CAudioParamRegistry* registry, int32_t id)
            : owner_(owner), registry_(registry), id_(id)
        {
        }
        ~CRegistryListener() override;
        void update(const CUpdateRecord* record) override;

        CAudioParamRegistry* getRegistry() const { return registry_; }
        int32_t getId() const { return id_; }

    private:
        CParamInterfaceBase* owner_;
        CAudioParamRegistry* registry_;
        int32_t id_;
    };

    CParamInterfaceBase();
    // The registry listeners, the parameter listeners, then the open undo
    // groups (their edits are not ended: the instance is going).
    ~CParamInterfaceBase() override;

    // The undo history's init, then "base-connector" and "param-collector";
    // attaches itself to the connector last.
    CError* init() override;
    // Detaches every listener (they stay in their tables) and leaves the
    // connector, then the object's uninit.
    void uninit() override;

    // Sends the new history to every client.
    void onHistoryChanged() override;

    // --- host edit hooks: an edit of one parameter element begins with the
    // first change of the element inside an open undo group, and ends once
    // when the group is submitted, removed or replaced. Group and element
    // are those of the change record (group 9999: every group). Nothing here.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element);
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element);

    // --- message handlers, one per client message; each reads its payload
    // from the payload reader. Undo groups (CParamInterfaceBaseUndo.cpp),
    // history and parameters:
    virtual CError* onCreateUndoData();
    virtual CError* onRemoveUndoData();
    virtual CError* onSubmitUndoData();
    virtual CError* onRequestUndoHistory();
    virtual CError* onSetUndoHistoryPos();
    virtual CError* onListenParam();
    virtual CError* onUnlistenParam();
    virtual CError* onChangeParam();
    virtual CError* onResetParam();
    // Registries and presets (CParamInterfaceBaseRegistry.cpp):
    virtual CError* onListenRegistry();
    virtual CError* onUnlistenRegistry();
    virtual CError* onSetCurrentProgram();
    virtual CError* onRenamePreset();
    virtual CError* onActivateFactoryPreset();
    virtual CError* onActivatePreset();
    virtual CError* onRequestPreset();
    virtual CError* onRequestBank();
    virtual CError* onSetDefaultPreset();
    virtual CError* onActivateDefaultPreset();
    virtual CError* onExchangeShadowPreset();
    virtual CError* onUpdateShadowPreset();

    // --- senders (any thread; no lock of the base)
    // "update-undo-history": the position and the titles, to one client
    // (interfaceid::kAllClients: every client).
    void sendUndoHistory(uint32_t clientId);
    // "update-param-info": the description and the change record when
    // given, to the listener's client.
    void sendParamInfo(int32_t listenerId, const CAudioParamInfo* info, const CAudioParamChange* change);
    // "update-param": the change record, to the listener's client.
    void sendParamUpdate(int32_t listenerId, const CAudioParamChange& change);
    // "update-registry" of that kind for a registry listener; nothing when
    // the id resolves to no registry, and nothing of the factory kind for a
    // registry other than the master.
    void sendRegistryUpdate(int32_t listenerId, uint32_t kind);

    // The registry of a registry listener id. "No param registry object '%1'
    // found." for an id not listened, "Param registry object '%1' is NULL."
    // for a listener whose name matched no registry (%1 the id in decimal).
    CError* getRegistry(int32_t listenerId, CAudioParamRegistry*& registry);
    // Reads a u32 listener id from the payload, then `getRegistry`.
    CError* readRegistry(CAudioParamRegistry*& registry, int32_t* listenerId = nullptr);
    // `readRegistry`, then the i32 that follows it (a program index or a group).
    CError* readRegistryAndNumber(CAudioParamRegistry*& registry, int32_t& number);

    CParamInterfaceBaseConnector* getBaseConnector() const { return connector_; }
    CAudioParamCollector* getParamCollector() const { return getCollector(); }
    uint32_t getSampleRateSerial() const { return sampleRateSerial_; }
    // Listener and open undo group counts, for checks.
    uint32_t paramListenerCount();
    uint32_t registryListenerCount();
    uint32_t openUndoCount();

    // The class binding: the object's own, then one event per message, each
    // running its handler (the thunks name these lines in the errors they
    // pass on).
    static void bindClass(CClassInfo& info);

protected:
    CObject* messageObject() override { return this; }

    // Finishes the message and hands it to the connector for one client
    // (or every client); nothing without a connector.
    void sendToClient(uint32_t clientId, CParamMessageWriter& message);
    // The same for the client of a record id (listener id).
    void sendForRecord(uint32_t recordId, CParamMessageWriter& message);

    uint32_t sampleRateSerial_ = 0; // the audio interface base counts rate changes here

private:
    // The begun edits of one parameter inside an open undo group: edit key
    // (element << 32 | group, both kept whole) -> 0, in ascending order.
    struct CEditSet {
        CAudioParam* param = nullptr;
        CTreeMap<uint64_t, uint8_t> keys;
    };
    // An open undo group of a client: its record (owned until it is
    // submitted or dropped) and the edits begun under it, by parameter name.
    struct COpenUndo : CZelMemAllocator {
        CAudioParamUndoRecord* record = nullptr;
        CTreeMap<CString, CEditSet> edits;
    };

    static uint64_t editKey(int32_t group, int32_t element)
    {
        return (uint64_t(uint32_t(element)) << 32) | uint32_t(group);
    }
    // Under the undo mutex: `endParamEdit` for every edit begun under the
    // group, parameters in name order, keys ascending.
    void endParamEdits(COpenUndo& open);
    // Under the undo mutex: ends the group's edits and destroys it (record
    // included).
    void dropOpenUndo(COpenUndo* open);
    // The first change of each element of the record under the group
    // begins its edit.
    void beginEdits(COpenUndo& open, CAudioParam* param, const CAudioParamChange& change);
    // "listen-param" answers: the description and every group.
    void sendListenAnswers(int32_t listenerId, CAudioParam* param);
    // The "update-registry" message of a listener whose registry is known.
    void writeRegistryUpdate(int32_t listenerId, CAudioParamRegistry* registry, uint32_t kind);
    // "request-preset" / "request-bank" after the fields were read.
    void answerRegistryData(int32_t listenerId, CAudioParamRegistry* registry, uint32_t requestId, uint32_t kind,
                            bool factory, uint32_t index, uint32_t group);
    void detachListeners();
    // The payload of the two listen messages: [string name][u32 listener id].
    CError* readNameAndId(CString& name, int32_t& id);
    // Registry messages with no field after the listener id: the operation
    // on the id's registry (`line`: the handler's, for the error).
    CError* runOnRegistry(void (CAudioParamRegistry::*operation)(), int line);
    // "unlisten-param" / "unlisten-registry": reads the id and, under the
    // undo mutex, destroys the id's listener (which detaches itself).
    template<typename Listener> CError* unlisten(CTreeMap<int32_t, Listener*>& table, int line);

    CParamInterfaceBaseConnector* connector_ = nullptr; // not owned
    CTreeMap<int32_t, COpenUndo*> undoData_;            // owned records; under the undo mutex
    CTreeMap<int32_t, CParamListener*> paramListeners_;  // owned; under the undo mutex
    CTreeMap<int32_t, CRegistryListener*> registryListeners_; // owned; under the undo mutex
};

} // namespace zel
