#pragma once
// Runs on the thread that runs the instance's graph (the host's audio thread,
// or the main thread while the wrapper sets up, prepares or resets it); no
// lock. A block in which no state changed costs the gathering and one
// `process` call per child in the run order. A rebuild (only when a link
// state's value or a bypass state's parameter changed, or at the first block)
// creates and destroys child processes and binds their parameters on that
// thread: it allocates and takes the collector's locks.
//
// The container process of an "audio:process-def": one record per child
// definition; the definition's automatic chain, links, link states and
// bypass states decide which connections exist between the children, a
// child has a process only while a connection uses it, and the children run
// in an order in which each runs after every child it takes input from.
//
// Nodes ("audio:modNode" children) never get a process: connections are
// routed through them. A child whose input port 0 is not fed, through port 0
// of a chain of children, from the container's input gets no connection and
// does not run. A child whose process cannot be created (or whose `init`
// fails) is logged and left unconnected; the next rebuild tries again.
// Connections that form a cycle are logged as "process seq err // <path>"
// and the children of the cycle do not run.
//
// A child whose definition asks for smooth updates ("is-smooth-update") is
// not switched abruptly by a bypass state: put back into the chain, it fades
// from its bypassed input to its output; taken out, it first fades to its
// input and stays in the chain for that fade's length (a timed flag), then
// the next rebuild removes it.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CAudioParamStorage;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcess : public CAudioProcessBase {
public:
    static constexpr int32_t kUnknownState = -99999;

    struct CChildRecord;
    struct CSourceEntry {
        CChildRecord* source; // null: the container's input
        uint32_t sourcePort;
        uint32_t destinationPort;
        int32_t current;  // requests of the present rebuild
        int32_t previous; // requests of the rebuild before
    };
    using CSourceList = CArray<CSourceEntry, 2>;

    struct CChildRecord {
        CString path;
        bool active = true;
        bool node = false;
        const CAudioProcessDefBase* definition = nullptr;
        CAudioProcessBase* process = nullptr; // owned; exists while the record is in use
        CSourceList sources;
        int32_t index = 0;
        uint32_t visit = 0; // feed check: the pass that last reached the record
        bool wasBypassed = false; // at the last rebuild
        bool held = false;        // bypassed, kept in the chain while it fades to its input
        uint8_t heldDone = 0;     // set by the timed flag when that fade is over
    };

    // A link state: the rounded value of its parameter at the container's group.
    class CLinkStateRec {
    public:
        CLinkStateRec(uint32_t group, const CAudioProcessLinkStateDef* definition);
        // Recomputes the state; true when it changed.
        bool update();
        int32_t state() const { return state_; }
        CParamSlot slot() { return {&values_, &changed_}; }

    private:
        uint32_t group_;
        int32_t state_ = kUnknownState;
        const CAudioProcessLinkStateDef* definition_;
        const CAudioParamStorage* values_ = nullptr;
        uint32_t changed_ = 0;
    };

    // A bypass state over one or two parameters at the container's group.
    class CBypassStateRec {
    public:
        CBypassStateRec(uint32_t group, const CAudioProcessBypassStateDef* definition);
        bool isOn(uint32_t element) const;
        bool isChanged() const { return firstChanged_ != 0 || secondChanged_ != 0; }
        const CAudioProcessBypassStateDef* definition() const { return definition_; }
        CParamSlot firstSlot() { return {&first_, &firstChanged_}; }
        CParamSlot secondSlot()
        {
            hasSecond_ = true;
            return {&second_, &secondChanged_};
        }

    private:
        uint32_t group_;
        const CAudioProcessBypassStateDef* definition_;
        const CAudioParamStorage* first_ = nullptr;
        uint32_t firstChanged_ = 0;
        const CAudioParamStorage* second_ = nullptr;
        uint32_t secondChanged_ = 0;
        bool hasSecond_ = false;
    };

    CAudioProcess();
    // Destroys the children's processes (disconnected first) and the records.
    ~CAudioProcess() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    // Fades the children that feed the container's outputs (those of its
    // first rebuild, when it has not run yet).
    bool beginOutputFade(EOutputFade direction, double seconds) override;

    CError* addProcess(const CAudioProcessDefBase* definition, const CString& name);
    // Takes a child out at the next rebuild; false for an unknown name.
    bool deactivateProcess(const CString& name);

    // --- state, for inspection
    const CChildRecord* findRecord(const CString& name) const;
    int32_t getRecordCount() const { return records_.count(); }
    const CChildRecord* recordAt(int32_t i) const { return records_[i]; }
    const CSourceList& outputSources() const { return outputSources_; }
    int32_t getRunCount() const { return runOrder_.count(); }
    CAudioProcessBase* runAt(int32_t i) const { return runOrder_[i]; }
    bool isRebuildPending() const { return rebuildNeeded_; }

private:
    using CInUseTable = CTreeMap<CChildRecord*, int32_t>;

    const CAudioProcessDef& containerDef() const;
    void bindStateParam(const CString& fullName, const CParamSlot& slot);

    // --- bypass fades of smooth children (CAudioProcessRebuild.cpp)
    bool isSmoothChild(const CChildRecord* record) const;
    void startBypassFades();
    void finishBypassFades();
    void noteBypassed();

    // --- rebuild steps (CAudioProcessRebuild.cpp)
    void rebuild();
    void saveCounts();
    void requestConnections();
    void requestChain();
    void requestLinks(const CArray<const CAudioProcessLinkDef*, 8>& links);
    void request(CSourceList& list, CChildRecord* source, uint32_t sourcePort, uint32_t destinationPort);
    void routeThrough(CChildRecord* node, CSourceList& destination, bool toOutput, uint32_t port, int32_t depth);
    void checkFeeds();
    void prepareProcesses();
    bool createChildProcess(CChildRecord* record);
    void cutRecord(CChildRecord* record);
    void applyConnections(CChildRecord* owner, CSourceList& list);
    void acquire(CChildRecord* record);
    void release(CChildRecord* record);
    void dropUnusedProcesses();
    void dropInactiveRecords();
    void order();
    bool isBypassed(const CChildRecord* record) const;
    bool isStateOn(int32_t id) const;
    CChildRecord* childByName(const CString& name) const;
    void destroyProcess(CChildRecord* record);

    CSourceList outputSources_;
    CTreeMap<CString, CChildRecord*, CTreeValueOwned<CChildRecord*>> names_;
    CArray<CChildRecord*, 8> records_;
    CArray<CLinkStateRec*, 8> linkStates_;     // owned
    CArray<CBypassStateRec*, 8> bypassStates_; // owned
    CTreeMap<int32_t, CBypassStateRec*> bypassTable_;
    uint32_t pendingRemovals_ = 0;
    bool rebuildNeeded_ = true;
    bool built_ = false;
    bool outputFadePending_ = false;
    EOutputFade pendingFade_ = EOutputFade::kIn;
    double pendingFadeSeconds_ = 0.0;
    CInUseTable inUse_;
    CArray<CAudioProcessBase*, 8> runOrder_;
    uint32_t visitPass_ = 0;
};

} // namespace zel
