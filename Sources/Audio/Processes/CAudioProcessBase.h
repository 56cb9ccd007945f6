#pragma once
// Audio thread, or the main thread while the instance's graph is set up or
// processing is stopped (never both at once): every operation runs on the
// thread that owns the graph; no lock. Per block (`gatherInputs`, delivery,
// `releaseBuffers`) nothing is allocated but pooled sample blocks; wiring and
// format evaluation may grow arrays from the pooled allocator. Refused wiring
// (beyond the limits below) is written to the debug log.
//
// The base of every node of the audio process graph. A producer opens one
// connection on each target's input port (`connectOutput`), pushes its
// output format into it (`setOutputFormat`) and delivers one block reference
// per channel and block (`deliverBlock`). A consumer derives its input format
// from its connections when a format counter rose, aligns the channels'
// latencies with delay lines, combines channels that arrive from several
// sources, runs its update when something changed, and hands its inputs on
// through port forwards (`gatherInputs`); after its work it drops its
// references (`releaseBuffers`).
//
//   void CMyProcess::process()
//   {
//       gatherInputs();
//       const double* in = port0()->block(0);          // channel 0 of port 0
//       double* out = newBlock();
//       ... work on getBlockLength() frames ...
//       deliverBlock(0, out);
//       setOutputBlockLength(getBlockLength());
//       releaseBuffers();
//   }
//
// Composites (no own connections) pass their wiring on: without output
// children their input port 0 is forwarded straight to their targets, with
// output children the children feed the targets.
//
// Limits: 16 targets, channel ids 0 to 31 (two output ports of 16 channels),
// 32 output channels and 32 channels per connection; an entry beyond them is
// refused.
//
// Parameters: `bindParam` links a value slot and a change word of the process
// to a runtime parameter of the collector, or, for a name that reaches none,
// gives the slot fixed values; the update step sees every change in the word
// and clears it afterwards. Finding the name and its definition among the
// process definition's allocations is the definitions' part.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Processes/CAudioInputCombiner.h"
#include "Audio/Processes/CAudioProcessPorts.h"
#include "Audio/Processes/CTimedFlags.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CObjArray.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioBufferPoolSet;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamInfo;
class CAudioParamStorage;
class CAudioProcessContext;
class CAudioProcessDefBase;
class CError;
class CString;

class CAudioProcessBase : public CCheckedObject {
public:
    using CChannel = CAudioProcessChannel;
    using CConnection = CAudioProcessConnection;
    using CInputPort = CAudioInputPort;
    using CFormatEntry = CAudioFormatEntry;

    static constexpr double kInitialInputRate = 1.0;
    static constexpr double kInitialOutputRate = 44100.0;
    static constexpr uint32_t kAllGroupsChanged = 0xFFFFFFFFu;

    // What process creation gives a process.
    struct CSetup {
        const CString* path = nullptr; // the caller's string; outlives the process
        const CAudioProcessDefBase* definition = nullptr;
        CAudioProcessContext* context = nullptr;
        CAudioBufferPoolSet* poolSet = nullptr;
        CAudioParamCollector* collector = nullptr; // the context's, which owns the runtime parameters
        CAudioBufferPool* pool = nullptr;
        uint32_t groupIndex = 0;
        uint32_t elementIndex = 0;
        bool stackElement = false;
    };
    // From the definition: how several sources of a channel combine
    // ("input-combo-mode") and what the alignment delay lines start with
    // ("is-comp-input": the first input sample).
    struct CInputOptions {
        ECombineMode combine = ECombineMode::Sum;
        CDSPModDelay::EFill fill = CDSPModDelay::EFill::Zero;
    };
    // What a binding reaches of its parameter: the process's own group (or
    // element), or all of them.
    enum class EParamReach {
        Own,
        All,
    };
    // Where a bound parameter's values are read, and the word its changes mark.
    struct CParamSlot {
        const CAudioParamStorage** values;
        uint32_t* changeWord;
    };
    struct CTargetEntry {
        CAudioProcessBase* process;
        int32_t inputPort;
        int32_t outputPort;
    };

    CAudioProcessBase();
    // Removes the bindings from their parameters and destroys the input ports
    // with their connections and delay lines. The owner disconnects the
    // process first.
    ~CAudioProcessBase() override;
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // --- operations of every process (the base's behaviour)
    virtual CError* init();   // none
    virtual void reset();     // resets every alignment delay line
    virtual void update();    // nothing; called by the update step
    virtual void process();   // nothing
    virtual void disconnect(); // removes targets, output children and forwards
    virtual void preInit();   // nothing

    // How a stage that a bypass state takes out of its container's chain, or
    // puts back, changes over: from its bypassed input to its own output
    // (kIn), or from its output to that input (kOut, after which it passes
    // its input on until the container removes it).
    enum class EBypassFade { kIn, kOut };
    // Starts that fade; returns its length in seconds, or 0 for a process
    // without one (the container then switches it at once).
    virtual double beginBypassFade(EBypassFade direction);
    // True for a process that fades itself in and out of its container's
    // chain whatever its definition says (the container then treats it as a
    // smooth child).
    virtual bool hasBypassFade() const { return false; }
    // A process switch crossfading two chains (summed at their targets)
    // fades the old chain's output out and the new one's in, both along the
    // terminal's raised cosine over `seconds`; after a fade out the output is
    // silence. False for a process without such a fade.
    enum class EOutputFade { kIn, kOut };
    virtual bool beginOutputFade(EOutputFade direction, double seconds);

    void configure(const CSetup& setup);
    void setInputOptions(const CInputOptions& options) { inputOptions_ = options; }

    // --- input ports and wiring
    // The port with that id, created when missing.
    CInputPort* getPort(int32_t id);
    CInputPort* findPort(int32_t id) const;
    CInputPort* port0() const { return port0_; }
    int32_t getPortCount() const { return ports_.count(); }
    CInputPort* portAt(int32_t i) const { return ports_[i]; }
    // Opens a connection on this process's port for a producer's output port.
    CConnection* addConnection(int32_t portId, int32_t sourcePort);
    // Removes and destroys a connection of one of this process's ports and
    // makes the next block re-evaluate the input format.
    void removeConnection(int32_t portId, CConnection* connection);
    void connectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort);
    void disconnectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort);
    void addPortForward(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    void removePortForward(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    void addOutputChild(CAudioProcessBase* child);
    void removeOutputChild(CAudioProcessBase* child);
    // Sets a connection's format; raises the consumer's format counter once
    // when anything differs. Ids outside 0 to 31 and entries beyond 32 are
    // refused.
    static void updatePortFormat(CConnection* connection, const CFormatEntry* entries, int32_t count,
                                 double sampleRate);
    void rebuildConnectionList();
    void rebuildForwardList();

    // --- output
    // Stores the output format and pushes it into every target connection.
    void setOutputFormat(const CFormatEntry* entries, int32_t count, double sampleRate);
    // Hands the caller's reference to a block of channel `id` to the target
    // connections: one reference each, released when none takes it.
    void deliverBlock(int32_t id, double* block);
    void setOutputBlockLength(int32_t frames);
    // A pooled block of the current block length, for the process's output.
    double* newBlock() const;

    // --- per block: the steps around every process's own work
    void gatherInputs();
    void releaseBuffers();
    bool evaluateInputFormat();
    void runUpdate();
    void applyDelay(CAudioAlignDelay* record);
    void buildDelayLines(bool discardAll);

    // --- parameters and timed flags
    // Binds the parameter of `fullName` (already resolved against the process
    // path). When the collector remaps the name, or `definition` (the process
    // definition's parameter definition of that name, or null) is global, the
    // collector's parameter after remapping gets a binding: the slot reads its
    // audio-side values, a change sets the update-needed flag and marks the
    // word with the changed groups (all ones for a change of every group).
    // Otherwise the slot gets the definition's default values, or empty
    // values without a definition, and the word is marked only after a
    // format change. `EParamLink::kLive` binds the collector's parameter in
    // any case (a parameter another part of the instance defines later).
    enum class EParamLink { kByDefinition, kLive };
    void bindParam(const CString& fullName, const CParamSlot& slot, EParamReach groups, EParamReach elements,
                   const CAudioParamInfo* definition, EParamLink link = EParamLink::kByDefinition);
    int32_t getBindingCount() const { return bindings_.count(); }
    // Binds the parameter allocated to slot `index` by the process
    // definition ("audio:param-alloc"): its name below the process path, its
    // reach from "use-all-groups" / "use-all-elements", and the definition's
    // parameter definition of that name. Without such an allocation the slot
    // gets empty values. (CAudioProcessDefParams.cpp)
    void bindParamByIndex(int32_t index, const CParamSlot& slot);
    // Creates, initialises and attaches the filter of `definition`, its
    // parameter names resolved against `base` (the process path followed by
    // the filter's prefix); the process owns it until it is destroyed.
    CError* createParamFilter(const CAudioParamFilterDef* definition, const CString& base);
    // Enters a name remapping into the collector's table; released again
    // when the process is destroyed.
    void registerNameRemap(const CString& name, const CString& replacement);
    int32_t getParamFilterCount() const { return filters_.count(); }
    // The flag every binding of this process sets when its parameter changed.
    uint8_t* updateNeededFlag() { return &updateNeeded_; }
    void armTimedFlag(uint8_t* flag, double seconds);
    void dropTimedFlags();
    const CTimedFlags& timedFlags() const { return timedFlags_; }

    // --- state
    bool hasOwnConnections() const { return hasOwnConnections_; }
    CAudioBufferPool* getPool() const { return pool_; }
    const CString* getPath() const { return path_; }
    const CAudioProcessDefBase* getDefinition() const { return definition_; }
    CAudioProcessContext* getContext() const { return context_; }
    CAudioBufferPoolSet* getPoolSet() const { return poolSet_; }
    uint32_t getGroupIndex() const { return groupIndex_; }
    uint32_t getElementIndex() const { return elementIndex_; }
    bool isStackElement() const { return stackElement_; }
    const CInputOptions& getInputOptions() const { return inputOptions_; }
    double getInputSampleRate() const { return inputSampleRate_; }
    int32_t getInputLatency() const { return inputLatency_; }
    int32_t getBlockLength() const { return blockLength_; }
    bool isFormatChanged() const { return formatChanged_; }
    bool isUpdateNeeded() const { return updateNeeded_ != 0; }
    uint32_t getFormatCounter() const { return formatCounter_; }
    int32_t getTargetCount() const { return targets_.count(); }
    const CTargetEntry& targetAt(int32_t i) const { return targets_[i]; }
    CConnection* targetConnection(int32_t i) const { return targetConnections_[i]; }
    int32_t getOutputChildCount() const { return outputChildren_.count(); }
    double getOutputSampleRate() const { return outputSampleRate_; }
    int32_t getOutputChannelCount() const { return outputChannelCount_; }
    const CFormatEntry* outputChannels() const { return outputChannels_; }
    int32_t getIncomingCount() const { return incoming_.count(); }
    CConnection* incomingAt(int32_t i) const { return incoming_[i]; }
    int32_t getDelayCount() const { return delayList_.count(); }
    CAudioAlignDelay* delayAt(int32_t i) const { return delayList_[i]; }
    int32_t getForwardCount() const { return forwardList_.count(); }

protected:
    // Composites pass their wiring on instead of opening connections.
    void setHasOwnConnections(bool own) { hasOwnConnections_ = own; }

private:
    struct CForwardEntry {
        CConnection* connection;
        const CInputPort* port;
    };
    // One channel with several sources: its port record and its sources'
    // descriptors in `combineSources_`.
    struct CCombineEntry {
        CChannel* record;
        int32_t first;
        int32_t count;
    };

    bool evaluatePort(CInputPort& port, bool& firstConnection);
    int32_t collectSources(const CInputPort& port, int32_t channel);
    void assignChannel(CInputPort& port, int32_t k, int32_t channel, int32_t first, int32_t count, bool& changed);
    void pushPortFormats(bool allPorts);
    void pushPortFormat(const CInputPort& port, CConnection* connection) const;
    void buildConnectionDelays(CConnection& connection, bool discardAll);
    void combineInputs();
    void forwardInputs();
    void dropPort(int32_t index);
    void logTargetRefused() const;
    // Destroys the parameter filters and releases the name remappings.
    void releaseParamObjects();

    bool hasOwnConnections_ = true;
    CAudioBufferPoolSet* poolSet_ = nullptr;
    CAudioBufferPool* pool_ = nullptr;
    const CString* path_ = nullptr;
    const CAudioProcessDefBase* definition_ = nullptr;
    CAudioProcessContext* context_ = nullptr;
    uint32_t groupIndex_ = 0;
    bool stackElement_ = false;
    uint32_t elementIndex_ = 0;
    CInputOptions inputOptions_;

    CArray<CInputPort*, 4> ports_; // owned
    CInputPort* port0_ = nullptr;
    double inputSampleRate_ = kInitialInputRate;
    int32_t inputLatency_ = 0;
    bool formatChanged_ = false;
    int32_t blockLength_ = 0;

    CArray<CAudioProcessBase*, 4> outputChildren_;
    CConnection* targetConnections_[kAudioProcessTargets] = {};
    CArray<CTargetEntry, 4> targets_;
    double outputSampleRate_ = kInitialOutputRate;
    CFormatEntry outputChannels_[kAudioChannelIds];
    int32_t outputChannelCount_ = 0;
    uint32_t formatCounter_ = 1; // the first block evaluates the input format

    CArray<CConnection*, 8> incoming_;
    CArray<CCombineEntry, 4> combine_;
    CArray<CChannel*, 8> combineSources_;
    CArray<CForwardEntry, 4> forwardList_;
    CArray<CAudioAlignDelay*, 8> delayList_;

    CAudioParamCollector* collector_ = nullptr;
    CArray<CAudioParam::CBinding*, 8> bindings_; // removed from their parameters with the process
    CArray<CAudioParamFilter*, 4> filters_;      // owned; destroyed with the process
    CObjArray<CString> remapNames_;              // released from the collector with the process
    CArray<uint32_t*, 4> unboundWords_;
    bool forceUpdate_ = false;
    uint8_t updateNeeded_ = 0;
    CTimedFlags timedFlags_;
};

} // namespace zel
