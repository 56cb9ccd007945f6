#pragma once
// Threads: the host calls `initialize`, `terminate`, the state, bus, set-up,
// unit, view and channel-context operations on its main thread and `process`
// on its audio thread (audio thread: appends to the wrapper's event queue,
// which keeps its capacity, posts to the main-thread queue without locks,
// allocates nothing in steady state). Reports for the host that arise on
// another thread than the main thread (parameter values changed by
// automation, latency changes found while processing) wait in the
// main-thread queue until the next main-thread call into the object, the
// next frame of an open editor or, while no editor is open, the host run
// loop's timer.
//
// The VST3 effect that a host creates through the module's factory:
// processor and edit controller in one object over the format-independent
// plug-in wrapper. It declares "Audio In", "Audio Out" and "MIDI In",
// exposes one host parameter per host-exposed parameter of the instance plus
// the program parameter 999 over the master registry's program list (the one
// unit "Root" with the program list "Programs"), negotiates speaker
// arrangements, turns host automation into the wrapper's sample-accurate
// events, moves the state through the host's streams, and reports parameter
// edits, program changes and latency changes made inside the plug-in to the
// host. `createView` hands out the editor view (CAudioWrapperVST3Editor)
// once the editor's tree "UserInterface.xml" is built in. No exception
// leaves a host's call: each one that reaches more than a constant runs
// through vst3::guard (VST3Boundary.h) and answers an error instead.

#include "Audio/VST/CMainThreadQueue.h"
#include "Audio/VST/SingleComponentEffect.h"
#include "Audio/VST/VST3Speakers.h"
#include "Audio/Wrapper/CAudioWrapper.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <thread>
#include <vector>

namespace zel {

class CAudioWrapperVST3Parameter;
class CAudioWrapperVST3ProgramParameter;

class CAudioWrapperVST3 : public Steinberg::Vst::SingleComponentEffect,
                          public Steinberg::Vst::IUnitInfo,
                          public Steinberg::Vst::ChannelContext::IInfoListener,
                          public CAudioWrapper {
public:
    static constexpr Steinberg::Vst::ProgramListID kProgramListId = 999;
    // Automation points taken per parameter and block.
    static constexpr Steinberg::int32 kMaxPointsPerQueue = kMaxPointsPerParam;
    // The run-loop timer that drains the main-thread queue.
    static constexpr Steinberg::uint64 kTimerMilliseconds = 50;

    CAudioWrapperVST3();
    ~CAudioWrapperVST3() override;

    // The factory's creation function: a new effect, as its IAudioProcessor.
    static Steinberg::FUnknown* create(void* context);

    // --- IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // --- IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // --- IAudioProcessor (CAudioWrapperVST3Process.cpp, CAudioWrapperVST3Buses.cpp)
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

    // --- IEditController
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue normalized,
                                                        Steinberg::Vst::String128 text) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* text,
                                                        Steinberg::Vst::ParamValue& normalized) SMTG_OVERRIDE;

    // --- IUnitInfo (CAudioWrapperVST3Units.cpp)
    Steinberg::int32 PLUGIN_API getUnitCount() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API getProgramListCount() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                      Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                      Steinberg::Vst::String128 name) SMTG_OVERRIDE;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) SMTG_OVERRIDE;

    // --- ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) SMTG_OVERRIDE;

    // --- what the wrapper asks of its binding
    void setHostParam(uint32_t index, double normalized) override;
    void onProgramChanged() override;
    void beginHostEdit(uint32_t index) override;
    void endHostEdit(uint32_t index) override;
    void onLatencyChanged() override;
    void onParamChangeEvent(const CEvent& event) override;

    // Runs what other threads queued for the host; on the main thread only
    // (elsewhere it does nothing). Every main-thread entry, the run-loop
    // timer and every frame of an attached editor view call it.
    void runMainThreadQueue();
    // An editor view attached (true) or removed (false), in the host's
    // attach and removal calls: while one is attached its frames run the
    // queue and the host run loop's timer is unregistered, so that an idle
    // editor wakes the host only at its frame rate; the last removal
    // registers the timer again. Main thread.
    void setEditorAttached(bool attached);
    // The point taken as the k-th of at most 32 from a queue of pointCount:
    // k x n / 32 for all but the last, which is the queue's last point.
    static int32_t automationPointIndex(int32_t k, int32_t pointCount);
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    CAudioWrapperVST3ProgramParameter* getProgramParameter() const { return programParam_; }

    // --- FObject / FUnknown
    OBJ_METHODS(CAudioWrapperVST3, SingleComponentEffect)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    REFCOUNT_METHODS(SingleComponentEffect)

private:
    class CTimer;

    Steinberg::tresult initializeOnce(Steinberg::FUnknown* context);
    CError* initWrapperOnce();
    // An exception ended `initializeOnce`: what it made goes.
    void abandonInitialize();
    void addBuses();
    void addParameters();
    void reportHostParam(uint32_t index, double normalized);
    // A host given its handler builds its picture of the parameters from
    // their declared defaults (some read no value before a restart): an
    // instance whose values differ from them (it started from the user's
    // default preset) restarts the host with kParamValuesChanged at the
    // host's next main-thread call after `setComponentHandler` returned.
    void armValuesReport();
    void reportValuesIfArmed();
    bool differsFromDefaults();
    // Takes the host's run loop (the first one offered) and registers the
    // timer unless an editor is attached; stopTimer gives both back.
    void startTimer(Steinberg::Linux::IRunLoop* runLoop);
    void stopTimer();
    void registerTimer();
    void unregisterTimer();
    // Automation of one block (CAudioWrapperVST3Process.cpp).
    void queueAutomation(Steinberg::Vst::IParameterChanges* changes);
    void applyAutomationNow(Steinberg::Vst::IParameterChanges* changes);
    void applyLastPoint(Steinberg::Vst::IParamValueQueue* queue);
    // A host value that is no number becomes 0, as the instance takes it;
    // the SDK's parameter clamps only numbers and would keep the NaN.
    static double hostValue(double normalized) { return normalized == normalized ? normalized : 0.0; }
    void updateHostFormats(const Steinberg::Vst::ProcessData& data);
    void takeHostLabels(const vst3::CBusChoice& choice);

    bool wrapperInitialised_ = false;
    bool initFailed_ = false; // the instance cannot be built by this object
    Steinberg::Vst::ProgramListID programListId_ = kProgramListId;
    CAudioWrapperVST3ProgramParameter* programParam_ = nullptr; // owned by the parameter container
    Steinberg::Vst::UnitInfo unitInfo_{};
    Steinberg::Vst::UnitID selectedUnit_ = Steinberg::Vst::kRootUnitId;

    bool routingPending_ = false; // audio thread: counts changed, routing not yet run
    std::thread::id mainThread_;
    CMainThreadQueue mainQueue_;
    std::vector<int32_t> openEdits_; // per host id, main thread
    CTimer* timer_ = nullptr;        // for the host's run loop
    Steinberg::Linux::IRunLoop* runLoop_ = nullptr;
    bool timerRegistered_ = false;
    int32_t attachedEditors_ = 0;
    bool valuesReportArmed_ = false; // main thread
};

} // namespace zel
