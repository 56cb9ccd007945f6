#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Audio/VST/CVST3HostCallback.h"
#include "Audio/VST/VST3Boundary.h"
#include "Audio/VST/VST3Text.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CLog.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Platform/CMemQuietThread.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include <pluginterfaces/base/ustring.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The host run loop's timer: drains the main-thread queue while the host
// makes no other call. The effect holds one reference and detaches itself
// before it goes.
class CAudioWrapperVST3::CTimer : public CVST3HostCallback<Linux::ITimerHandler> {
public:
    explicit CTimer(CAudioWrapperVST3* owner) : owner_(owner) {}

    void PLUGIN_API onTimer() override
    {
        vst3::guard("ITimerHandler::onTimer", [this] {
            if (owner_ != nullptr)
                owner_->runMainThreadQueue();
        });
    }
    void detach() { owner_ = nullptr; }

private:
    CAudioWrapperVST3* owner_;
};

CAudioWrapperVST3::CAudioWrapperVST3() : mainThread_(std::this_thread::get_id()) {}

CAudioWrapperVST3::~CAudioWrapperVST3()
{
    stopTimer();
}

FUnknown* CAudioWrapperVST3::create(void*)
{
    return static_cast<IAudioProcessor*>(new CAudioWrapperVST3);
}

tresult PLUGIN_API CAudioWrapperVST3::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid)) {
        addRef();
        *obj = static_cast<IUnitInfo*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, ChannelContext::IInfoListener::iid)) {
        addRef();
        *obj = static_cast<ChannelContext::IInfoListener*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

// ---------------------------------------------------------------- lifecycle

tresult PLUGIN_API CAudioWrapperVST3::initialize(FUnknown* context)
{
    return vst3::guard(
        "IPluginBase::initialize", [&] { return initializeOnce(context); }, [this] { abandonInitialize(); });
}

tresult CAudioWrapperVST3::initializeOnce(FUnknown* context)
{
    mainThread_ = std::this_thread::get_id();
    if (initFailed_)
        return kResultFalse;
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    // The memory of the editor's first attach and paint, mapped here: a host
    // may create the view and attach it at once after this.
    CMemQuietThread::prepare();
    if (!wrapperInitialised_) {
        if (CError* e = initWrapperOnce()) {
            // No alert on Linux: the log says why. The partly built instance
            // cannot be built again; this object stays unusable.
            logMessage("CAudioWrapperVST3: the plug-in instance could not be built:");
            CError::logAndRelease(e);
            initFailed_ = true;
            SingleComponentEffect::terminate();
            return kResultFalse;
        }
    }
    addBuses();
    addParameters();
    if (FUnknownPtr<Linux::IRunLoop> runLoop{context})
        startTimer(runLoop);
    return kResultOk;
}

CError* CAudioWrapperVST3::initWrapperOnce()
{
    if (CError* e = init())
        return CError::add(e, ZEL_HERE);
    start();
    programListId_ = kProgramListId;
    unitInfo_ = UnitInfo{};
    unitInfo_.id = kRootUnitId;
    unitInfo_.parentUnitId = kNoParentUnitId;
    vst3::copyToUtf16(CString("Root"), unitInfo_.name, vst3::kString128Units);
    unitInfo_.programListId = kProgramListId;
    mainQueue_.resize(getExtParamCount());
    openEdits_.assign(getExtParamCount(), 0);
    wrapperInitialised_ = true;
    return nullptr;
}

void CAudioWrapperVST3::addBuses()
{
    addAudioInput(STR16("Audio In"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Audio Out"), SpeakerArr::kStereo);
    if (usesSideChain())
        addAudioInput(STR16("Sidechain"), SpeakerArr::kStereo, kAux, 0);
    addEventInput(STR16("MIDI In"), 1);
}

void CAudioWrapperVST3::addParameters()
{
    for (uint32_t i = 0; i < getExtParamCount(); ++i)
        parameters.addParameter(new CAudioWrapperVST3Parameter(getExtParam(i)));
    programParam_ = new CAudioWrapperVST3ProgramParameter(getParamRegistry(), this);
    parameters.addParameter(programParam_);
}

tresult PLUGIN_API CAudioWrapperVST3::terminate()
{
    return vst3::guard("IPluginBase::terminate", [&]() -> tresult {
        valuesReportArmed_ = false;
        runMainThreadQueue();
        stopTimer();
        // The user's library changes on their way are on disk before the
        // host may end the process.
        CLibraryStoreQueue::flushStores();
        // The container owns the parameters and empties itself now: every later
        // use finds no program parameter.
        programParam_ = nullptr;
        std::fill(openEdits_.begin(), openEdits_.end(), 0);
        return SingleComponentEffect::terminate();
    });
}

void CAudioWrapperVST3::abandonInitialize()
{
    // Cut short inside the instance's build: it cannot be built again. After
    // it, the parameters and buses go, and the next initialize adds them
    // anew.
    if (!wrapperInitialised_)
        initFailed_ = true;
    stopTimer();
    programParam_ = nullptr;
    SingleComponentEffect::terminate();
}

void CAudioWrapperVST3::startTimer(Linux::IRunLoop* runLoop)
{
    if (timer_ != nullptr || runLoop == nullptr)
        return;
    runLoop->addRef();
    runLoop_ = runLoop;
    timer_ = new CTimer(this);
    if (attachedEditors_ > 0)
        return;
    registerTimer();
    // Refused: a run loop offered later may take it.
    if (!timerRegistered_)
        stopTimer();
}

void CAudioWrapperVST3::stopTimer()
{
    if (timer_ == nullptr)
        return;
    unregisterTimer();
    runLoop_->release();
    runLoop_ = nullptr;
    timer_->detach();
    timer_->release();
    timer_ = nullptr;
}

void CAudioWrapperVST3::registerTimer()
{
    if (timer_ == nullptr || timerRegistered_)
        return;
    // A loop that refuses leaves the reports to the next call into the
    // effect.
    timerRegistered_ = runLoop_->registerTimer(timer_, kTimerMilliseconds) == kResultOk;
}

void CAudioWrapperVST3::unregisterTimer()
{
    if (!timerRegistered_)
        return;
    runLoop_->unregisterTimer(timer_);
    timerRegistered_ = false;
}

void CAudioWrapperVST3::setEditorAttached(bool attached)
{
    attachedEditors_ = std::max(0, attachedEditors_ + (attached ? 1 : -1));
    if (attachedEditors_ > 0) {
        // Here, in the host's attach call: the frames run from inside the
        // host's dispatch of a descriptor, where a host that keeps its
        // timers beside its descriptors must see no change.
        unregisterTimer();
        return;
    }
    // What arrived after the last frame goes now, the rest on the timer.
    runMainThreadQueue();
    registerTimer();
}

tresult PLUGIN_API CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler)
{
    return vst3::guard("IEditController::setComponentHandler", [&]() -> tresult {
        const tresult result = SingleComponentEffect::setComponentHandler(handler);
        if (FUnknownPtr<Linux::IRunLoop> runLoop{handler})
            startTimer(runLoop);
        runMainThreadQueue();
        armValuesReport();
        return result;
    });
}

tresult PLUGIN_API CAudioWrapperVST3::setActive(TBool)
{
    return vst3::guard("IComponent::setActive", [&]() -> tresult {
        runMainThreadQueue();
        return kResultOk;
    });
}

// ---------------------------------------------------------------- state

tresult PLUGIN_API CAudioWrapperVST3::setState(IBStream* state)
{
    return vst3::guard("IComponent::setState", [&]() -> tresult {
        runMainThreadQueue();
        if (!wrapperInitialised_ || state == nullptr)
            return kResultFalse;
        CInputStreamVST in(state);
        if (CError* e = CAudioWrapper::setState(in)) {
            CError::logAndRelease(CError::add(e, ZEL_HERE));
            return kResultFalse;
        }
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3::getState(IBStream* state)
{
    return vst3::guard("IComponent::getState", [&]() -> tresult {
        runMainThreadQueue();
        if (!wrapperInitialised_ || state == nullptr)
            return kResultFalse;
        COutputStreamVST out(state);
        if (CError* e = CAudioWrapper::getState(out)) {
            CError::logAndRelease(CError::add(e, ZEL_HERE));
            return kResultFalse;
        }
        return kResultOk;
    });
}

// ---------------------------------------------------------------- controller side

IPlugView* PLUGIN_API CAudioWrapperVST3::createView(FIDString name)
{
    return vst3::guardOr("IEditController::createView", static_cast<IPlugView*>(nullptr), [&]() -> IPlugView* {
        runMainThreadQueue();
        if (!wrapperInitialised_ || initFailed_ || name == nullptr || std::strcmp(name, ViewType::kEditor) != 0)
            return nullptr;
        // Until the editor's tree is built in there is nothing to show.
        if (CResourceDirectory::find(CString(CEditorAttach::kTreeName)) == nullptr)
            return nullptr;
        initWindowSize();
        return new CAudioWrapperVST3Editor(this);
    });
}

ParamValue PLUGIN_API CAudioWrapperVST3::getParamNormalized(ParamID id)
{
    return vst3::guardOr("IEditController::getParamNormalized", ParamValue(0.0), [&]() -> ParamValue {
        runMainThreadQueue();
        return SingleComponentEffect::getParamNormalized(id);
    });
}

tresult PLUGIN_API CAudioWrapperVST3::setParamNormalized(ParamID id, ParamValue value)
{
    return vst3::guard("IEditController::setParamNormalized", [&]() -> tresult {
        runMainThreadQueue();
        return SingleComponentEffect::setParamNormalized(id, hostValue(value));
    });
}

// ---------------------------------------------------------------- reports to the host

void CAudioWrapperVST3::setHostParam(uint32_t index, double normalized)
{
    if (isMainThread())
        reportHostParam(index, normalized);
    else
        mainQueue_.postHostParam(index, normalized);
}

void CAudioWrapperVST3::reportHostParam(uint32_t index, double normalized)
{
    auto* param = dynamic_cast<CAudioWrapperVST3Parameter*>(getParameterObject(index));
    if (param == nullptr || index >= openEdits_.size())
        return;
    param->storeFromInstance(normalized);
    if (!isStarted() || componentHandler == nullptr)
        return;
    const bool editOpen = openEdits_[index] > 0;
    if (!editOpen)
        beginEdit(index);
    performEdit(index, param->getNormalized());
    if (!editOpen)
        endEdit(index);
}

void CAudioWrapperVST3::beginHostEdit(uint32_t index)
{
    if (!isMainThread() || index >= openEdits_.size())
        return;
    ++openEdits_[index];
    beginEdit(index);
}

void CAudioWrapperVST3::endHostEdit(uint32_t index)
{
    if (!isMainThread() || index >= openEdits_.size() || openEdits_[index] == 0)
        return;
    --openEdits_[index];
    endEdit(index);
}

void CAudioWrapperVST3::onProgramChanged()
{
    if (!isMainThread()) {
        mainQueue_.postProgramChange();
        return;
    }
    if (programParam_ == nullptr)
        return;
    programParam_->storeCurrentProgram();
    const ParamValue value = programParam_->getNormalized();
    beginEdit(kProgramListId);
    performEdit(kProgramListId, value);
    endEdit(kProgramListId);
    if (FUnknownPtr<IUnitHandler> unitHandler{componentHandler})
        unitHandler->notifyProgramListChange(kProgramListId, -1);
}

void CAudioWrapperVST3::onLatencyChanged()
{
    CAudioWrapper::onLatencyChanged();
    mainQueue_.postLatencyChange(); // never restarted from inside process
}

void CAudioWrapperVST3::armValuesReport()
{
    // Armed after the handler's own call: the host fills its table from the
    // declared defaults only once the handler is given.
    valuesReportArmed_ = componentHandler != nullptr && wrapperInitialised_ && differsFromDefaults();
}

bool CAudioWrapperVST3::differsFromDefaults()
{
    for (uint32_t i = 0; i < getExtParamCount(); ++i) {
        const Parameter* param = getParameterObject(i);
        if (param != nullptr && param->getNormalized() != param->getInfo().defaultNormalizedValue)
            return true;
    }
    return false;
}

void CAudioWrapperVST3::reportValuesIfArmed()
{
    if (!valuesReportArmed_)
        return;
    valuesReportArmed_ = false;
    if (componentHandler != nullptr)
        componentHandler->restartComponent(kParamValuesChanged);
}

void CAudioWrapperVST3::runMainThreadQueue()
{
    if (!isMainThread())
        return;
    reportValuesIfArmed();
    if (mainQueue_.isEmpty())
        return;
    mainQueue_.drain(
        [this] {
            if (componentHandler != nullptr)
                componentHandler->restartComponent(kLatencyChanged);
        },
        [this] { onProgramChanged(); },
        [this](uint32_t id, double value) { reportHostParam(id, value); });
}

} // namespace zel
