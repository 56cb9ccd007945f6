/*
 * Answers the host's calls for an effect that is processor and controller in one. A subclass's
 * `initialize` fills four bus lists through the add functions, the bus calls report or change what
 * these lists hold, and `terminate` empties them. The processor calls give plain defaults to
 * override, while the parameter and connection calls forward to the SDK's edit controller inside
 * `guard` or `guardOr`.
 */
#include "Audio/VST/SingleComponentEffect.h"

#include "Audio/VST/VST3Boundary.h"

namespace Steinberg {
namespace Vst {

SingleComponentEffect::SingleComponentEffect()
    : audioInputs(kAudio, kInput), audioOutputs(kAudio, kOutput), eventInputs(kEvent, kInput),
      eventOutputs(kEvent, kOutput)
{
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context)
{
    // The answer matters to a subclass: the add functions don't look for duplicates, so adding
    // buses after a refused second call would list each one twice.
    return EditController::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
    // Both go before the base's `terminate`, while the edit controller still holds its host
    // context. Bus pointers from the add functions dangle afterwards unless their holder took a
    // reference.
    parameters.removeAll();
    removeAllBusses();
    return EditController::terminate();
}

// ---------------------------------------------------------------- buses

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
    // Any direction other than kInput picks the output list. A media type that is neither audio
    // nor event gets null, which callers passing on a host's type must test for.
    if (type == kAudio)
        return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent)
        return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

namespace {

template <typename BusClass, typename... Args>
BusClass* appendBus(BusList& list, Args... args)
{
    auto* bus = new BusClass(args...);
    // `false` makes IPtr adopt the reference that `new` came with instead of adding one, so
    // clearing the list can destroy the bus. The pointer returned is only borrowed.
    list.push_back(IPtr<Bus>(bus, false));
    return bus;
}

} // namespace

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
    // The bus constructor takes type and flags before the arrangement. Only AudioBus objects may
    // enter the audio lists, since the arrangement calls cast without a check.
    return appendBus<AudioBus>(audioInputs, name, type, flags, arr);
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType type, int32 flags)
{
    return appendBus<AudioBus>(audioOutputs, name, type, flags, arr);
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags)
{
    return appendBus<EventBus>(eventInputs, name, type, flags, channels);
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType type, int32 flags)
{
    return appendBus<EventBus>(eventOutputs, name, type, flags, channels);
}

tresult SingleComponentEffect::removeAudioBusses()
{
    audioInputs.clear();
    audioOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeEventBusses()
{
    eventInputs.clear();
    eventOutputs.clear();
    return kResultOk;
}

tresult SingleComponentEffect::removeAllBusses()
{
    removeAudioBusses();
    removeEventBusses();
    return kResultOk;
}

// ---------------------------------------------------------------- IComponent

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID)
{
    // Names no separate controller class, so a host asks this same object for its edit controller.
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode)
{
    return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
    BusList* list = getBusList(type, dir);
    return list != nullptr ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    BusList* list = getBusList(type, dir);
    // With two buses in the list, indexes 0 and 1 pass while -1 and 2 are refused; `at` would
    // throw for those.
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    // A bus doesn't know which list it sits in, so these two are filled in here.
    info.mediaType = type;
    info.direction = dir;
    return list->at(index)->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    BusList* list = getBusList(type, dir);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    list->at(index)->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState(IBStream*)
{
    return kNotImplemented;
}

// ---------------------------------------------------------------- IAudioProcessor

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts)
{
    // Both checks come before the first change, so a refused call leaves every bus as it was. With
    // no input and one output, a null `inputs` with count 0 passes, while two outputs get
    // kResultFalse. The arrangements are stored as given; a subclass with a fixed layout must
    // refuse others itself.
    if (numIns < 0 || numOuts < 0 || numIns != static_cast<int32>(audioInputs.size()) ||
        numOuts != static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i)
        static_cast<AudioBus*>(audioInputs.at(i).get())->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        static_cast<AudioBus*>(audioOutputs.at(i).get())->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    BusList* list = getBusList(kAudio, dir);
    if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    arr = static_cast<AudioBus*>(list->at(index).get())->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
    // Replaces the constructor's defaults. An override has to call this, or `getProcessSetup`
    // keeps giving the old values.
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData&)
{
    return kNotImplemented;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples()
{
    return kNoTail;
}

// ---------------------------------------------------------------- IEditController

tresult PLUGIN_API SingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    // The lambda names its return type because kInvalidArgument is an enumerator and the other
    // return a tresult, which deduction would not reconcile.
    return zel::vst3::guard("IEditController::getParameterInfo", [&]() -> tresult {
        if (paramIndex < 0 || paramIndex >= getParameterCount())
            return kInvalidArgument;
        return EditController::getParameterInfo(paramIndex, info);
    });
}

ParamValue PLUGIN_API SingleComponentEffect::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    // If the conversion throws, the host gets its own number back: 0.5 in, 0.5 out.
    return zel::vst3::guardOr("IEditController::normalizedParamToPlain", valueNormalized,
                              [&] { return EditController::normalizedParamToPlain(id, valueNormalized); });
}

ParamValue PLUGIN_API SingleComponentEffect::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    return zel::vst3::guardOr("IEditController::plainParamToNormalized", plainValue,
                              [&] { return EditController::plainParamToNormalized(id, plainValue); });
}

// ---------------------------------------------------------------- IConnectionPoint

tresult PLUGIN_API SingleComponentEffect::connect(IConnectionPoint* other)
{
    return zel::vst3::guard("IConnectionPoint::connect", [&] { return EditController::connect(other); });
}

tresult PLUGIN_API SingleComponentEffect::disconnect(IConnectionPoint* other)
{
    return zel::vst3::guard("IConnectionPoint::disconnect", [&] { return EditController::disconnect(other); });
}

tresult PLUGIN_API SingleComponentEffect::notify(IMessage* message)
{
    // The null test must precede `getAttributes`; a null message goes on to the SDK's `notify`.
    return zel::vst3::guard("IConnectionPoint::notify", [&] {
        // The SDK's reads a text message's attributes without looking.
        if (message != nullptr && message->getAttributes() == nullptr)
            return tresult(kResultFalse);
        return EditController::notify(message);
    });
}

// ---------------------------------------------------------------- FUnknown

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj)
{
    // The edit controller doesn't know these two bases, so they are matched before it is asked.
    // Each cast gives the address of that base within the object, which the caller needs to reach
    // the right methods. `addRef` raises the one count that all interfaces share, and the caller
    // owes a `release`.
    if (FUnknownPrivate::iidEqual(iid, IComponent::iid)) {
        addRef();
        *obj = static_cast<IComponent*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) {
        addRef();
        *obj = static_cast<IAudioProcessor*>(this);
        return kResultOk;
    }
    return EditController::queryInterface(iid, obj);
}

} // namespace Vst
} // namespace Steinberg
