// The processor side of the effect: processing set-up, bus negotiation,
// latency and tail, and the per-block path from the host's process data to
// the wrapper.
#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/VST3Boundary.h"
#include "Audio/VST/VST3Speakers.h"
#include "Core/CAttrValue.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cmath>

namespace zel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

int32 channelsOf(BusList& buses, size_t index)
{
    if (index >= buses.size())
        return 0;
    return SpeakerArr::getChannelCount(static_cast<AudioBus*>(buses.at(index).get())->getArrangement());
}

// Channels of a host buffer set that may be read: at most the negotiated
// arrangement's, none without a pointer array.
uint32_t usableChannels(const AudioBusBuffers& buffers, int32 negotiated)
{
    if (buffers.channelBuffers32 == nullptr || buffers.numChannels <= 0)
        return 0;
    return uint32_t(std::min(buffers.numChannels, negotiated));
}

bool allSilent(const AudioBusBuffers& buffers, uint32_t channels)
{
    const uint64 mask = channels >= 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
    return (buffers.silenceFlags & mask) == mask;
}

// Silent output is never exact zeros (the modules write anti-denormal noise
// of about 2^-42): a channel whose block stays at or below -180 dBFS is
// flagged silent.
constexpr double kSilenceFloor = 1.0 / double(1 << 30);

template<typename Sample> bool channelIsSilent(const Sample* samples, int32 n)
{
    for (int32 i = 0; i < n; ++i)
        if (!(std::fabs(samples[i]) <= Sample(kSilenceFloor)))
            return false;
    return true;
}

// One bit per silent output channel, as hosts read the bus's silence flags.
uint64 silentChannels(const AudioBusBuffers& buffers, uint32_t channels, int32 numSamples, bool is64Bit)
{
    uint64 flags = 0;
    for (uint32_t c = 0; c < channels && c < 64; ++c) {
        const bool silent = is64Bit ? channelIsSilent(buffers.channelBuffers64[c], numSamples)
                                    : channelIsSilent(buffers.channelBuffers32[c], numSamples);
        if (silent)
            flags |= uint64(1) << c;
    }
    return flags;
}

} // namespace

// ---------------------------------------------------------------- set-up

tresult PLUGIN_API CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
{
    return vst3::guard("IAudioProcessor::setupProcessing", [&]() -> tresult {
        runMainThreadQueue();
        // The graph cannot run at a rate that is not a positive number.
        if (!wrapperInitialised_ || !std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0)
            return kResultFalse;
        suspend();
        setSampleRate(setup.sampleRate);
        setOfflineMode(setup.processMode == kOffline);
        SingleComponentEffect::setupProcessing(setup);
        resume();
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3::setProcessing(TBool state)
{
    return vst3::guard("IAudioProcessor::setProcessing", [&]() -> tresult {
        runMainThreadQueue();
        if (!wrapperInitialised_)
            return kResultFalse;
        if (state)
            resume();
        else
            suspend();
        return kResultOk;
    });
}

tresult PLUGIN_API CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API CAudioWrapperVST3::getLatencySamples()
{
    return vst3::guardOr("IAudioProcessor::getLatencySamples", uint32(0), [&]() -> uint32 {
        runMainThreadQueue();
        if (!wrapperInitialised_)
            return 0;
        return uint32(std::max(acknowledgeLatency(), int32_t(0)));
    });
}

uint32 PLUGIN_API CAudioWrapperVST3::getTailSamples()
{
    return vst3::guardOr("IAudioProcessor::getTailSamples", uint32(kNoTail), [&]() -> uint32 {
        if (!wrapperInitialised_)
            return kNoTail;
        return uint32(std::max(roundToInt32(getTailSeconds() * getSampleRate()), int32_t(0)));
    });
}

tresult PLUGIN_API CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                         SpeakerArrangement* outputs, int32 numOuts)
{
    return vst3::guard("IAudioProcessor::setBusArrangements", [&]() -> tresult {
        runMainThreadQueue();
        vst3::CBusLimits limits;
        limits.maxChannels = int32_t(getIntChannelCount());
        limits.useSideChain = usesSideChain();
        limits.symmetricIO = isSymmetricIO();
        vst3::CBusChoice choice;
        if (!vst3::negotiateBuses(inputs, numIns, outputs, numOuts, limits, choice))
            return kResultFalse;
        removeAudioBusses();
        addAudioInput(STR16("Audio In"), choice.input);
        addAudioOutput(STR16("Audio Out"), choice.output);
        if (choice.sideChain != 0)
            addAudioInput(STR16("Sidechain"), choice.sideChain, kAux, 0);
        if (wrapperInitialised_)
            takeHostLabels(choice);
        return choice.accepted ? kResultTrue : kResultFalse;
    });
}

// The speakers' names become the host's channel labels, and the automatic
// routing follows them (forced: this also arms it).
void CAudioWrapperVST3::takeHostLabels(const vst3::CBusChoice& choice)
{
    CStringArray mainLabels;
    CStringArray sideChainLabels;
    vst3::speakerLabels(choice.input, mainLabels);
    vst3::speakerLabels(choice.sideChain, sideChainLabels);
    std::lock_guard<std::recursive_mutex> lock(mutex());
    setHostLabels(mainLabels, sideChainLabels);
    applyAutoRouting(true, nullptr, nullptr, EAutoRoutingLocks::wait);
}

// ---------------------------------------------------------------- automation

int32_t CAudioWrapperVST3::automationPointIndex(int32_t k, int32_t pointCount)
{
    const int32_t taken = std::min(pointCount, kMaxPointsPerQueue);
    return k == taken - 1 ? pointCount - 1 : int32_t(int64_t(k) * pointCount / taken);
}

void CAudioWrapperVST3::queueAutomation(IParameterChanges* changes)
{
    if (changes == nullptr)
        return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr || queue->getParameterId() >= getExtParamCount())
            continue;
        const int32 points = queue->getPointCount();
        const int32 taken = std::min(points, kMaxPointsPerQueue);
        for (int32 k = 0; k < taken; ++k) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(automationPointIndex(k, points), offset, value) != kResultOk)
                continue; // a point the host does not deliver is skipped
            const CEvent event{uint32_t(std::max(offset, int32(0))), kEventParamChange, queue->getParameterId(), value};
            if (!queueEvent(event)) {
                // The event queue is full (a host sending the same
                // parameter's queue again and again): the value it ends at
                // is applied now instead.
                applyLastPoint(queue);
                break;
            }
        }
    }
}

// A call that runs no block (no samples: the host's parameter flush; or no
// bus) applies the last point of each queue now, so that nothing collects in
// the event queue across such calls.
void CAudioWrapperVST3::applyAutomationNow(IParameterChanges* changes)
{
    if (changes == nullptr)
        return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue != nullptr && queue->getParameterId() < getExtParamCount())
            applyLastPoint(queue);
    }
}

void CAudioWrapperVST3::applyLastPoint(IParamValueQueue* queue)
{
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    if (points >= 1 && queue->getPoint(points - 1, offset, value) == kResultOk)
        onParamChangeEvent({0, kEventParamChange, queue->getParameterId(), value});
}

void CAudioWrapperVST3::onParamChangeEvent(const CEvent& event)
{
    if (event.type != kEventParamChange || event.index >= getExtParamCount())
        return;
    if (Parameter* param = getParameterObject(event.index))
        param->setNormalized(hostValue(event.value)); // a new value reaches the instance through `changed`
}

// ---------------------------------------------------------------- process

void CAudioWrapperVST3::updateHostFormats(const ProcessData& data)
{
    const bool is64Bit = data.symbolicSampleSize == kSample64;
    CBusFormats formats;
    formats.mainInput.is64Bit = formats.sideChain.is64Bit = formats.output.is64Bit = is64Bit;

    const uint32_t mainChannels = usableChannels(data.inputs[0], channelsOf(audioInputs, 0));
    uint32_t sideChannels = 0;
    const void* const* sideBuffers = nullptr;
    if (data.numInputs >= 2) {
        const AudioBusBuffers& side = data.inputs[1];
        const uint32_t n = usableChannels(side, channelsOf(audioInputs, 1));
        if (n > 0 && !allSilent(side, n)) {
            sideChannels = n;
            sideBuffers = reinterpret_cast<const void* const*>(side.channelBuffers32);
        }
    }
    CChannelCounts counts;
    counts.inputs = mainChannels + sideChannels;
    counts.sideChain = sideChannels;
    counts.outputs = usableChannels(data.outputs[0], channelsOf(audioOutputs, 0));
    setBusFormats(formats);
    setSideChainBuffers(sideBuffers);
    if (setChannelCounts(counts))
        routingPending_ = true;
}

tresult PLUGIN_API CAudioWrapperVST3::process(ProcessData& data)
{
    return vst3::guard("IAudioProcessor::process", [&]() -> tresult {
        if (!wrapperInitialised_)
            return kResultFalse;
        setOfflineMode(data.processMode == kOffline);
        // The tempo field means something only with its flag set.
        if (data.processContext != nullptr && (data.processContext->state & ProcessContext::kTempoValid) != 0)
            setHostTempo(data.processContext->tempo);

        const bool hasBuses = data.numInputs >= 1 && data.numOutputs >= 1 && data.inputs != nullptr &&
            data.outputs != nullptr && !audioInputs.empty() && !audioOutputs.empty();
        if (!hasBuses || data.numSamples <= 0) {
            applyAutomationNow(data.inputParameterChanges);
            return kResultOk;
        }
        queueAutomation(data.inputParameterChanges);
        updateHostFormats(data);
        data.outputs[0].silenceFlags = 0;
        updateIOFormat();
        // New channel counts: the routing follows on this thread, never waiting
        // for a lock; a busy one is tried again with the next block.
        if (routingPending_)
            routingPending_ =
                applyAutoRouting(true, nullptr, nullptr, EAutoRoutingLocks::tryOnly) == EAutoRoutingResult::busy;
        processBlock(reinterpret_cast<const void* const*>(data.inputs[0].channelBuffers32),
                     reinterpret_cast<void* const*>(data.outputs[0].channelBuffers32), data.numSamples);
        data.outputs[0].silenceFlags =
            silentChannels(data.outputs[0], usableChannels(data.outputs[0], channelsOf(audioOutputs, 0)),
                           data.numSamples, data.symbolicSampleSize == kSample64);
        return kResultOk;
    });
}

} // namespace zel
