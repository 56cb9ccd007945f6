#pragma once
// Threads: `init`, `start`, `setSampleRate`, the state and editor-size
// operations and the host-edit reports run on the host's main thread;
// `processBlock`, `setHostTempo` and `updateIOFormat` on its audio thread
// (audio thread: allocates nothing but pooled sample blocks, takes only the
// audio environment's spin lock for a few loads and stores, chunks of at most
// 512 frames); `resume` and `suspend` run from the host's set-up calls, never
// during a `processBlock`; `setOfflineMode` from either. The channel counts
// and the sample rate are read and written under the environment's spin lock.
//
// The plug-in object that does not depend on the host format. A host binding
// derives from it, makes one per plug-in instance, calls `init` once, then
// `start`, and drives it block by block:
//
//   CMyBinding wrapper;                       // supplies the four host hooks
//   if (CError* e = wrapper.init()) ...       // builds the instance from the product data
//   wrapper.start();                          // prepared and left suspended
//   wrapper.setSampleRate(48000.0);
//   wrapper.resume();
//   // per host block, on the audio thread:
//   wrapper.setOfflineMode(offline);
//   wrapper.queueEvent({offset, CAudioWrapper::kEventParamChange, hostId, normalized});
//   wrapper.setBusFormats({.mainInput = {.is64Bit = true}, .output = {.is64Bit = true}});
//   wrapper.setChannelCounts({.inputs = 2, .sideChain = 0, .outputs = 2});
//   wrapper.processBlock(inputs, outputs, frames);
//
// Host-exposed parameters are the entries of the instance's "ext-param-list"
// (`getExtParam`); their changes reach the host through `setHostParam`.
// Errors come back as error records, never exceptions.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Interface/CAudioInterfaceDataProvider.h"
#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Params/CAudioRoutingInfoProvider.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Wrapper/CAudioExtParamHostBridge.h"
#include "Audio/Wrapper/CAudioWrapperRouting.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace zel {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamChangeList;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndoNotes;
class CAudioProcessBase;
class CAudioVizCollector;
class CBuffer;
class CError;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
class CParamInterfaceBaseConnector;
class CAudioProcessConnection;

class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    // --- limits
    static constexpr int32_t kMaxChunkFrames = 512;
    static constexpr uint32_t kMaxInputChannels = 16;  // main plus side-chain
    static constexpr uint32_t kMaxOutputChannels = 16;
    static constexpr uint32_t kMaxIntChannels = 16;
    static constexpr uint32_t kMaxGroups = 8;
    // The most automation points a binding passes per parameter and block,
    // and the event queue's least room: init makes room for that many
    // events of every host-exposed parameter when that is more.
    static constexpr int32_t kMaxPointsPerParam = 32;
    static constexpr int32_t kMinQueuedEvents = 512;

    // --- queued events
    static constexpr uint32_t kEventReserved = 0;
    static constexpr uint32_t kEventParamChange = 1; // value: normalized 0..1
    struct CEvent {
        uint32_t offset = 0; // frame within the block
        uint32_t type = kEventParamChange;
        uint32_t index = 0;  // host parameter id (position in "ext-param-list")
        double value = 0.0;
    };

    // --- host buffers: a set of channels is an array of channel pointers
    // (a pointer may be null), or with `interleaved` one pointer whose
    // sample i of channel c is at i x count + c; samples are floats, or
    // doubles with `is64Bit`.
    struct CBusFormat {
        bool is64Bit = false;
        bool interleaved = false;
    };
    struct CBusFormats {
        CBusFormat mainInput;
        CBusFormat sideChain;
        CBusFormat output;
    };
    // Host channel counts; `inputs` counts main and side-chain channels.
    struct CChannelCounts {
        uint32_t inputs = 1;
        uint32_t sideChain = 0;
        uint32_t outputs = 1;
    };

    struct CVersion {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t revision = 0;
    };

    // Which record `saveChunk` and `loadChunk` carry.
    enum class EChunk { preset, bank };
    // Identifier of the host state's block.
    static const uint32_t kStateBlockId;

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // --- set-up (CAudioWrapper.cpp)
    // Builds the instance from the product data; null on success. A failed
    // init leaves a partly built instance that is only destroyed.
    virtual CError* init();
    const CString& getProductName() const { return productName_; }
    const CString& getVendorName() const { return vendorName_; }
    uint32_t getPluginCode() const { return pluginCode_; }
    const CVersion& getVersion() const { return version_; }
    double getTailSeconds() const { return tailSeconds_; }

    // --- host-exposed parameters (in host id order)
    uint32_t getExtParamCount() const;
    CAudioExtParam* getExtParam(uint32_t index) const;

    // --- counts and rate (any thread)
    uint32_t getIntChannelCount() override { return intChannels_; }
    uint32_t getGroupCount() override { return groups_; }
    uint32_t getInputChannelCount() override;
    uint32_t getOutputChannelCount() override;
    uint32_t getSideChainChannelCount() override;
    double getSampleRate() override;

    // --- block processing (audio thread; CAudioWrapperProcess.cpp)
    // The binding's per-block set-up before `processBlock`. Counts above the
    // limits are clamped; a change marks the formats for `updateIOFormat`
    // and returns true.
    bool setChannelCounts(const CChannelCounts& counts);
    void setBusFormats(const CBusFormats& formats) { formats_ = formats; }
    // The side-chain's channel pointers (null: no side-chain this block).
    void setSideChainBuffers(const void* const* channels) { sideChain_ = channels; }
    // Appends an event for the next block (offsets relative to it). The
    // queue keeps the room `init` reserved and never grows on the audio
    // thread: beyond `getEventRoom` events an event is refused (false).
    bool queueEvent(const CEvent& event);
    int32_t queuedEventCount() const { return events_.count(); }
    int32_t getEventRoom() const { return eventRoom_; }
    // One host block: main input and output channel pointers, `frames` > 0.
    void processBlock(const void* const* inputs, void* const* outputs, int32_t frames);
    // Orders the queue by offset, equal offsets in arrival order.
    void sortEvents();
    // Runs the events at the current block position; cuts `chunk` at the
    // next event's offset. True when any event was run.
    bool dispatchEvents(int32_t& chunk);

    // --- lifecycle and host information (CAudioWrapperLifecycle.cpp)
    void start();
    void resume();
    void suspend();
    bool isStarted() const { return started_; }
    // Options of "shared::project" that `init` read: a side-chain input bus,
    // and inputs that must match the outputs.
    bool usesSideChain() const { return options_.useSideChain; }
    bool isSymmetricIO() const { return options_.symmetricIO; }
    // "use-window-resizing": the host may resize the editor.
    bool usesWindowResizing() const { return options_.useWindowResizing; }
    void setSampleRate(double rate);
    void setOfflineMode(bool offline);
    void setHostTempo(double tempo);
    void setHostRecording(bool recording);
    void setTrackName(const CString& name);
    // After a change of the channel counts: clients hear of the counts and
    // the graph's input takes the new format.
    void updateIOFormat();
    // The binding's latency query: clears the latency-change flag; returns
    // the latency in samples.
    int32_t acknowledgeLatency();
    int32_t getLatency() const;
    // Real time: "auto-oversampling-rtmode" - 1. Offline: the stored level
    // by the sample rate, negated when forced. Sets the host mode parameter
    // when the mode changed.
    void updateOversamplingMode(bool offline);

    // --- state (main thread; CAudioWrapperState.cpp)
    // One compressed "aprs" block holding the master registry's current
    // preset.
    CError* getState(COutputStream& out);
    // Reads and checks the whole block and preset before anything changes;
    // a failure changes no value and records no undo step.
    CError* setState(CInputStream& in);
    CError* saveChunk(CBuffer& out, EChunk kind, bool withHeader);
    CError* loadChunk(const void* data, int32_t size, EChunk kind, bool withHeader);

    // --- editor size (main thread; CAudioWrapperWindow.cpp)
    static double readUIScale();
    void initWindowSize();
    bool updateWindowSize();
    void setWindowSize(int32_t width, int32_t height);
    bool getMinWindowSize(int32_t& width, int32_t& height);
    int32_t getWindowWidth() const { return windowWidth_; }
    int32_t getWindowHeight() const { return windowHeight_; }
    double getUIScale() const { return uiScale_; }

    // --- the instance
    CObject* getRoot() const { return root_; }
    CAudioEnv* getAudioEnv() const { return env_; }
    CAudioParamCollector* getParamCollector() const { return collector_; }
    CAudioParamRegistry* getParamRegistry() const { return registry_; }
    CAudioInterfaceBase* getInterfaceBase() const { return interfaceBase_; }
    CAudioVizCollector* getVizCollector() const { return vizCollector_; }
    CAudioCCTable* getCCTable() const { return ccTable_; }
    CAudioProcessBase* getMainProcess() const { return main_; }
    CParamInterfaceBaseConnector* getBaseConnector() const;

    // --- reports from the interface base and the registry
    // An edit of an element that a host-exposed parameter shows reaches the
    // host (once started); other elements are ignored.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    // The editor's request: the host's labels become the channel names, as
    // the undo step "Channel label import".
    void importChannelLabels() override;
    // After a preset or a master reset: the automatic routing, once armed,
    // inside the operation's undo record and change list.
    virtual void updateRouting(CAudioParamUndoNotes* undo, CAudioParamChangeList* changes);
    void onRoutingChange(CAudioParamUndoNotes* undo, CAudioParamChangeList* changes) override
    {
        updateRouting(undo, changes);
    }

    // --- automatic channel routing (CAudioWrapperRouting.cpp)
    // The wrapper mutex: held by the binding around new labels and the
    // forced routing that follows them.
    std::recursive_mutex& mutex() { return routing_.mutex; }
    // The host's channel labels (main input, side-chain), set under the
    // wrapper mutex together with the labels-set flag. More than 16 in all
    // are kept but only the first 16 are used.
    void setHostLabels(const CStringArray& mainLabels, const CStringArray& sideChainLabels);
    // Rewrites the routing parameters for the host's labels when they hold
    // an automatic layout; `force` also arms it (until then unforced calls
    // do nothing). Each rewritten parameter is one change record of group 0,
    // with this wrapper as source, noted in `undo` and gathered in `changes`
    // (either may be null). Never fails; see CAudioWrapperRouting.h.
    EAutoRoutingResult applyAutoRouting(bool force, CAudioParamUndoNotes* undo, CAudioParamChangeList* changes,
                                        EAutoRoutingLocks locks = EAutoRoutingLocks::wait);

    // --- what the binding supplies or may replace
    // setHostParam (CAudioExtParamHostBridge) is the binding's.
    virtual void onProgramChanged() = 0;
    virtual void beginHostEdit(uint32_t index) = 0;
    virtual void endHostEdit(uint32_t index) = 0;
    // Asks the host to resize the editor; false when it cannot.
    virtual bool requestWindowResize(int32_t width, int32_t height);
    virtual void onLatencyChanged();
    virtual void onReservedEvent(const CEvent& event);
    // Sets the host-exposed parameter `event.index` (when in range).
    virtual void onParamChangeEvent(const CEvent& event);

protected:
    // One chunk's exchange with the collectors: on the first chunk of a block
    // the visualisation listens and block time, and the pending parameter
    // changes; then they are applied (CAudioWrapperProcess.cpp).
    virtual void beginChunk(bool first, int32_t frames);
    // One chunk through the graph: inputs converted, the main process run,
    // the output written at `position` of the host buffers.
    virtual void runChunk(const void* const* inputs, void* const* outputs, int32_t frames, int32_t position);
    // The main process's block, its input in place.
    virtual void runGraph();
    void processSilentFrame();
    // The main process's input: one block per host input channel.
    const CAudioProcessConnection* inputConnection() const { return input_; }
    // A chunk whose output holds NaN, an infinity or a magnitude beyond a
    // float's reaches the host as silence, and the graph's states restart
    // (CAudioWrapperProcess.cpp).
    void silenceNonFiniteOutput();

private:
    class CProgramChangeListener;
    class CWindowSizeListener;

    struct COptions {
        bool vizAlwaysActive = false;
        bool symmetricIO = false;
        bool useSideChain = false;
        bool useRouting = false;
        bool useMidSide = false;
        bool useWindowResizing = false;
        bool useDenorm = false;
        bool useHostTempo = false;
        bool useHostRecording = false;
        int32_t rtOversampling = 0;
    };
    // The host-linked parameters of "plugin.modMain" (owned by the collector).
    struct CHostParams {
        CAudioParam* oversamplingMode = nullptr;
        CAudioParam* offline = nullptr;
        CAudioParam* latencyChange = nullptr;
        CAudioParam* trackName = nullptr;
        CAudioParam* bypass = nullptr;
        CAudioParam* tempo = nullptr;
        CAudioParam* recording = nullptr;
        CAudioParam* windowSize = nullptr;
        CAudioParam* sideChain = nullptr;
        CAudioParam* sideChainMute = nullptr;
        CAudioParam* inChannelNames = nullptr;
        CAudioParam* groupNames = nullptr;
        CAudioParam* inRouting = nullptr;
        CAudioParam* grouping = nullptr;
        CAudioParam* outRouting = nullptr;
        CAudioParam* msPairs = nullptr;
    };
    // The interface base's messages the wrapper sends to every client.
    enum class EClientNotice { startViz, stopViz, clearClient, sampleRate, ioChannelCounts };

    // --- init steps (CAudioWrapper.cpp)
    CError* readIdentity();
    CError* acquirePluginCode();
    CError* parseVersion();
    void readTail();
    CError* findInstanceObjects();
    void lookupHostParams();
    void readOptions();
    CError* createProcesses();
    void linkExtParams();

    // --- the interface base (CAudioWrapperClients.cpp)
    void attachDataProvider();
    void notifyClients(EClientNotice notice);
    // The host id of an element a host-exposed parameter shows, or -1.
    int32_t findEditIndex(const CAudioParam* param, int32_t group, int32_t element) const;

    // --- block steps (CAudioWrapperProcess.cpp)
    void convertInput(const void* const* buffers, const CBusFormat& format, int32_t frames, int32_t position,
                      uint32_t firstChannel, uint32_t count);
    void fillChannel(double* block, const void* const* buffers, const CBusFormat& format, int32_t frames,
                     int32_t position, uint32_t channel, uint32_t count);
    void writeOutput(void* const* outputs, int32_t frames, int32_t position);
    void finishEvents();

    // The stored offline oversampling level and the force flag (application
    // data; `init` reads them once, so that the audio thread finds them
    // cached in their stores).
    static void readOfflineSettings(int32_t& level, bool& force);
    // Element 0 of group 0 becomes the value, with this wrapper as source.
    void setParamValue(CAudioParam* param, double value);
    // The window-size parameter's size in pixels at the current scale;
    // false when it holds no values.
    bool computeWindowSize(int32_t& width, int32_t& height);

    // Identity
    CObject* root_ = nullptr; // owned
    CObject* project_ = nullptr;
    CObject* plugin_ = nullptr;
    CString productName_;
    CString vendorName_;
    uint32_t pluginCode_ = 0;
    uint32_t intChannels_ = 1;
    uint32_t groups_ = 1;
    CVersion version_;
    double tailSeconds_ = 0.0;
    COptions options_;

    // Objects of the instance tree (the tree owns them)
    CAudioEnv* env_ = nullptr;
    CAudioInterfaceBase* interfaceBase_ = nullptr;
    CAudioParamCollector* collector_ = nullptr;
    CAudioVizCollector* vizCollector_ = nullptr;
    CAudioExtParamList* extParams_ = nullptr;
    CAudioCCTable* ccTable_ = nullptr;
    CAudioParamRegistry* registry_ = nullptr;

    // Processing objects (owned)
    std::unique_ptr<CAudioBufferPool> pool_;
    CAudioProcessContext context_;
    CString mainPath_;
    CString outputPath_;
    CAudioProcessBase* main_ = nullptr;
    CAudioProcessBase* output_ = nullptr;
    CModOutput* outputModule_ = nullptr;
    CAudioProcessConnection* input_ = nullptr; // on the main process's port 0

    CHostParams host_;
    int32_t hostOversamplingMode_ = INT32_MIN; // none set yet

    // Editor size
    double uiScale_ = 1.0;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    std::unique_ptr<CWindowSizeListener> windowListener_;

    // Block processing
    CArray<CEvent, 2> events_;
    int32_t eventRoom_ = kMinQueuedEvents;
    int32_t readIndex_ = 0;
    int32_t blockPosition_ = 0;
    CBusFormats formats_;
    const void* const* sideChain_ = nullptr;
    uint32_t inputCount_ = 1;     // under the environment's lock
    uint32_t outputCount_ = 1;    // under the environment's lock
    uint32_t sideChainCount_ = 0; // under the environment's lock
    bool ioChanged_ = false;
    CDenormNoise noise_;
    bool nonFiniteLogged_ = false; // the silenced output is logged once per instance

    // Lifecycle and host information
    bool started_ = false;
    bool offline_ = false;
    double hostTempo_ = -1.0;
    bool hostRecording_ = false;
    // Cleared by the audio thread's latency report, set by the main thread's query.
    std::atomic<bool> latencyAcknowledged_{true};

    // Host edits: parameter -> ((element << 8) | group) -> host id
    std::map<const CAudioParam*, std::map<uint32_t, uint32_t>> editIndex_;
    std::unique_ptr<CProgramChangeListener> programListener_;

    // Automatic channel routing: labels, flags and the wrapper mutex
    CAudioWrapperRoutingState routing_;
};

} // namespace zel
