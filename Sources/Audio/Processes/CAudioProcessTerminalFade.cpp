// The terminal's crossfade between an old and a new copy of a module, and
// the per-block run with delivery and format publishing.
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zel {

namespace {

// One channel of the fade phase: out = (0.5 + g) old + (0.5 - g) new, the
// weight advanced by the two-term recurrence.
void mixFadeChannel(CAudioProcessTerminalBase::CFadeOscillator& osc, const double* oldIn, const double* newIn,
                    double* out, int32_t frames)
{
    // The oscillator state is copied in here and written back after the loop, so a fade longer
    // than one block carries on at the next call with the weight it had reached.
    double g = osc.g;
    double previous = osc.previous;
    const double c = osc.c;
    for (int32_t i = 0; i < frames; ++i) {
        out[i] = (0.5 + g) * oldIn[i] + (0.5 - g) * newIn[i];
        // This is cos((k+1)x) = 2 cos(x) cos(kx) - cos((k-1)x), halved throughout, so each sample
        // costs one multiplication and one subtraction instead of a cosine.
        const double next = c * g - previous;
        previous = g;
        g = next;
    }
    osc.g = g;
    osc.previous = previous;
}

// Copies a segment, or writes zeros for a block a module left unset.
void copySegment(double* out, const double* in, int32_t frames)
{
    // A null source stands for silence, so callers test the block pointer before they add an
    // offset to it.
    if (in != nullptr)
        std::memcpy(out, in, size_t(frames) * sizeof(double));
    else
        std::memset(out, 0, size_t(frames) * sizeof(double));
}

} // namespace

CAudioProcessTerminalBase::CFadeOscillator CAudioProcessTerminalBase::fadeOscillator(int32_t length)
{
    // The length must be at least 1 because it divides. The second value is 0.5 cos(x), the sample
    // before the start. For length 4, c is 1.414 and g runs 0.5, 0.354, 0, -0.354, so the old
    // weight runs 1, 0.854, 0.5, 0.146; weight 0 belongs to the first sample after the fade.
    const double x = std::numbers::pi / double(length);
    return {0.5, 0.5 * std::sin(std::numbers::pi / 2.0 - x), 2.0 * std::cos(x)};
}

// Outputs are compared position by position, since the mix pairs output k of one copy with output
// k of the other. Latency is left out: the caller handles a difference there by publishing the
// format again.
bool CAudioProcessTerminalBase::sameOutputIds(const CAudioModule& a, const CAudioModule& b) const
{
    if (a.outputCount != b.outputCount)
        return false;
    for (int32_t k = 0; k < a.outputCount; ++k)
        if (a.outputs[k].channel != b.outputs[k].channel || a.outputs[k].group != b.outputs[k].group)
            return false;
    return true;
}

// Each channel has its own oscillator because mixing a channel advances its state; one shared
// oscillator would run ahead with the second channel.
void CAudioProcessTerminalBase::startOscillators(CModuleSlot& slot, int32_t channels)
{
    slot.oscillators.resize(channels);
    if (crossfadeLength_ <= 0)
        return; // nothing is mixed: no coefficient from a division by 0
    for (CFadeOscillator& osc : slot.oscillators)
        osc = fadeOscillator(crossfadeLength_);
}

// Returns true when a crossfade was started, false when the new copy took over at once.
bool CAudioProcessTerminalBase::startCrossfade(CModuleSlot& slot)
{
    // The pointer is overwritten just below, so a copy still held from an earlier crossfade is
    // retired first.
    retire(slot.fadedOut);
    // The reference is bound to the module object, not to the slot's pointer, so it still means
    // the old copy after the slot gets its new one.
    CAudioModule& old = *slot.module;
    slot.fadedOut = slot.module;
    slot.module = placeModule();
    outputListDirty_ = 1;
    runListDirty_ = 1;

    CAudioModule& fresh = *slot.module;
    fresh.group = old.group;
    fresh.channel = old.channel;
    fresh.sampleRate = old.sampleRate;
    fresh.inputLatency = old.inputLatency;
    fresh.inputCount = old.inputCount;
    std::copy(old.inputs, old.inputs + old.inputCount, fresh.inputs);
    // The outputs start as a mirror of the inputs, one for one, before init() runs. A null input
    // channel gives channel 0 and group 0.
    fresh.outputCount = old.inputCount;
    for (int32_t k = 0; k < old.inputCount; ++k) {
        const CAudioProcessChannel* c = *old.inputs[k];
        fresh.outputs[k] = {c != nullptr ? c->channel : 0, c != nullptr ? c->group : 0, old.inputLatency, nullptr};
    }
    fresh.init();
    // Init and the parameters come before the comparison, so any ids and latencies they set are
    // the ones compared.
    readAllParams(fresh);

    if (!sameOutputIds(old, fresh)) {
        // Other channels: switch at once, and let the targets know the new
        // channel list before anything is delivered under it.
        retire(slot.fadedOut);
        slot.crossfading = 0;
        slot.pending = 0;
        slot.finished = 0;
        slot.oscillators.clear();
        republish_ = 1;
        return false;
    }
    // The largest latency counts for all channels, so that they change over together.
    int32_t largestLatency = 0;
    for (int32_t k = 0; k < fresh.outputCount; ++k) {
        largestLatency = std::max(largestLatency, fresh.outputs[k].latency);
        if (fresh.outputs[k].latency != old.outputs[k].latency)
            republish_ = 1;
    }
    slot.crossfading = 1;
    slot.finished = 0;
    slot.pending = 0;
    startOscillators(slot, fresh.outputCount);
    // Example: with an input latency of 100 and a largest output latency of 356, the old output
    // passes alone for 256 samples.
    slot.delayLeft = std::max(largestLatency - getInputLatency(), 0); // never a wrap to a huge count
    slot.fadeLeft = std::max(crossfadeLength_, 0);
    // The flag is due after both phases: 256 + 480 samples at 48000 Hz are about 15.3 ms.
    armTimedFlag(&slot.finished, double(slot.delayLeft + slot.fadeLeft) / getInputSampleRate());
    return true;
}

// One block can cross from the delay into the fade and on to the new copy alone. With 100 samples
// of delay left, a fade of 480 and blocks of 128, the first block takes 100 old samples and 28
// faded ones, which leaves 452.
void CAudioProcessTerminalBase::mixCrossfade(CModuleSlot& slot)
{
    CAudioModule& fresh = *slot.module;
    CAudioModule& old = *slot.fadedOut;
    const int32_t frames = getBlockLength();
    // A crossfade starts only with equal counts; the minimum keeps k inside both output arrays
    // regardless.
    const int32_t channels = std::min(fresh.outputCount, old.outputCount);
    if (slot.delayLeft == 0 && slot.fadeLeft == 0) {
        // The new copy alone: its blocks go on as they are.
        for (int32_t k = 0; k < old.outputCount; ++k)
            CAudioBufferPool::releaseAndClear(old.outputs[k].block);
        return;
    }
    int32_t p = 0;
    int32_t left = frames;
    double* mixed[CAudioModule::kMaxOutputs] = {};
    // The mix goes into blocks of its own, so the samples both modules produced are only read.
    for (int32_t k = 0; k < channels; ++k)
        mixed[k] = newBlock();
    while (left > 0) {
        int32_t m = left;
        // The delay is used up before the fade count or the oscillators move, so the fade starts
        // at full old weight.
        if (slot.delayLeft > 0) {
            m = std::min(left, slot.delayLeft);
            slot.delayLeft -= m;
            for (int32_t k = 0; k < channels; ++k)
                copySegment(mixed[k] + p, old.outputs[k].block != nullptr ? old.outputs[k].block + p : nullptr, m);
        } else if (slot.fadeLeft > 0) {
            m = std::min(left, slot.fadeLeft);
            slot.fadeLeft -= m;
            for (int32_t k = 0; k < channels; ++k) {
                if (old.outputs[k].block == nullptr || fresh.outputs[k].block == nullptr) {
                    copySegment(mixed[k] + p, nullptr, m);
                    continue;
                }
                mixFadeChannel(slot.oscillators[k], old.outputs[k].block + p, fresh.outputs[k].block + p,
                               mixed[k] + p, m);
            }
        } else {
            for (int32_t k = 0; k < channels; ++k)
                copySegment(mixed[k] + p, fresh.outputs[k].block != nullptr ? fresh.outputs[k].block + p : nullptr, m);
        }
        p += m;
        left -= m;
    }
    // The loop above reads both copies' blocks, so they are released only now. The mixed block
    // takes the new copy's place, where the later fades and the delivery find it.
    for (int32_t k = 0; k < channels; ++k) {
        CAudioBufferPool::releaseAndClear(fresh.outputs[k].block);
        CAudioBufferPool::releaseAndClear(old.outputs[k].block);
        fresh.outputs[k].block = mixed[k];
    }
    for (int32_t k = channels; k < old.outputCount; ++k)
        CAudioBufferPool::releaseAndClear(old.outputs[k].block);
}

// The order matters: crossfades first, as the two other fades work on the slots' current outputs,
// then delivery. The input buffers are released last because the bypass fade still reads them.
void CAudioProcessTerminalBase::process()
{
    gatherInputs();
    // The list ends with a null entry, so a count of 1 means no modules; the gathered inputs are
    // still released.
    if (runList_.count() > 1) {
        for (int32_t i = 0; runList_[i] != nullptr; ++i) {
            runList_[i]->blockLength = getBlockLength();
            runList_[i]->process();
        }
        for (CModuleSlot* slot : crossfading_)
            mixCrossfade(*slot);
        if (bypassMix_ != EBypassMix::kNone)
            mixBypassFade();
        if (outputMix_ != EOutputMix::kNone)
            scaleOutputFade();
        deliverOutputs();
    }
    releaseBuffers();
}

// Only the direction is noted here; the sample count is taken from the crossfade length at the
// next processed block. The caller gets the duration in seconds.
double CAudioProcessTerminalBase::beginBypassFade(EBypassFade direction)
{
    bypassMix_ = direction == EBypassFade::kIn ? EBypassMix::kFromInput : EBypassMix::kToInput;
    bypassFadeStarting_ = true;
    return crossfadeSeconds_;
}

bool CAudioProcessTerminalBase::beginOutputFade(EOutputFade direction, double seconds)
{
    outputMix_ = direction == EOutputFade::kIn ? EOutputMix::kFadingIn : EOutputMix::kFadingOut;
    outputFadeSeconds_ = seconds;
    outputFadeStarting_ = true;
    return true;
}

// Every output scaled by its weight: 0.5 + g falling from 1 to 0 for a fade
// out, 0.5 - g rising from 0 to 1 for a fade in (the two sum to 1, so that a
// chain faded out and one faded in over the same length add up to the
// terminal's crossfade).
void CAudioProcessTerminalBase::scaleOutputFade()
{
    if (outputFadeStarting_) {
        outputFadeStarting_ = false;
        // Seconds become samples at the input rate of the first block: 0.0001 s at 44100 Hz is
        // 4.41, so 4 samples.
        outputFadeLeft_ = std::max(int32_t(CAudioParamConverter::roundHalfAway(getInputSampleRate() * outputFadeSeconds_)), 0);
        outputOscillators_.clear();
    }
    // Oscillators are made in the first block of a fade, when the samples left are still the whole
    // length. The minimum of 1 keeps the division valid for an empty fade.
    const int32_t length = std::max(outputFadeLeft_, 1);
    const int32_t frames = getBlockLength();
    const int32_t fading = std::min(frames, outputFadeLeft_);
    const double sign = outputMix_ == EOutputMix::kFadingIn ? -1.0 : 1.0;
    // True for the silent state as well: no samples are left to fade there, so the whole block is
    // written as zeros.
    const bool silentAfter = outputMix_ != EOutputMix::kFadingIn;
    int32_t channel = 0;
    for (CModuleSlot* slot : slots_) {
        CAudioModule& module = *slot->module;
        for (int32_t k = 0; k < module.outputCount; ++k, ++channel) {
            double*& out = module.outputs[k].block;
            if (channel >= outputOscillators_.count())
                outputOscillators_.add(fadeOscillator(length));
            if (!silentAfter && fading == 0)
                continue; // faded in: the output as it is
            double* scaled = newBlock();
            CFadeOscillator& osc = outputOscillators_[channel];
            for (int32_t i = 0; i < fading; ++i) {
                scaled[i] = out != nullptr ? (0.5 + sign * osc.g) * out[i] : 0.0;
                // The oscillator also advances for a missing block, which keeps all channels at
                // the same point of the fade.
                const double next = osc.c * osc.g - osc.previous;
                osc.previous = osc.g;
                osc.g = next;
            }
            copySegment(scaled + fading, silentAfter || out == nullptr ? nullptr : out + fading, frames - fading);
            CAudioBufferPool::releaseAndClear(out);
            out = scaled;
        }
    }
    // The count is shared by all channels, so it drops once per block, after the last of them.
    outputFadeLeft_ -= fading;
    if (outputFadeLeft_ == 0 && outputMix_ != EOutputMix::kSilent)
        outputMix_ = silentAfter ? EOutputMix::kSilent : EOutputMix::kNone;
}

// Every output of every slot's current module against the input it came
// from: the old signal's weight falls along the crossfade's raised cosine.
void CAudioProcessTerminalBase::mixBypassFade()
{
    if (bypassFadeStarting_) {
        bypassFadeStarting_ = false;
        bypassFadeLeft_ = std::max(crossfadeLength_, 0);
        bypassOscillators_.clear();
    }
    const int32_t frames = getBlockLength();
    const int32_t fading = std::min(frames, bypassFadeLeft_);
    // Also true for the input-only state, where nothing is left to fade and each output becomes a
    // copy of its input.
    const bool towardsInput = bypassMix_ != EBypassMix::kFromInput;
    int32_t channel = 0;
    for (CModuleSlot* slot : slots_) {
        CAudioModule& module = *slot->module;
        for (int32_t k = 0; k < module.outputCount; ++k, ++channel) {
            // Output k is paired with input k by position; an output beyond the last input has
            // silence as its counterpart.
            const CAudioProcessChannel* source = k < module.inputCount ? module.inputChannel(k) : nullptr;
            const double* in = source != nullptr ? source->block : nullptr;
            double*& out = module.outputs[k].block;
            const double* from = towardsInput ? out : in;
            const double* to = towardsInput ? in : out;
            double* mixed = newBlock();
            if (channel >= bypassOscillators_.count())
                bypassOscillators_.add(fadeOscillator(std::max(crossfadeLength_, 1)));
            if (fading > 0 && from != nullptr && to != nullptr)
                mixFadeChannel(bypassOscillators_[channel], from, to, mixed, fading);
            else
                copySegment(mixed, nullptr, fading);
            // The target signal is copied, not handed on, so the input channel keeps its own
            // block. In a fade of 480 with blocks of 128, the fourth block has 96 faded samples
            // and 32 from here.
            copySegment(mixed + fading, to != nullptr ? to + fading : nullptr, frames - fading);
            CAudioBufferPool::releaseAndClear(out);
            out = mixed;
        }
    }
    bypassFadeLeft_ -= fading;
    if (bypassFadeLeft_ == 0)
        bypassMix_ = towardsInput ? EBypassMix::kInputOnly : EBypassMix::kNone;
}

void CAudioProcessTerminalBase::deliverOutputs()
{
    for (int32_t i = 0; i < outputCount_; ++i) {
        CAudioModuleOutput& record = *outputRecords_[i];
        deliverBlock(record.channel, record.block); // released when no target takes it
        // deliverBlock has taken over the reference, so the record must not keep the pointer.
        record.block = nullptr;
    }
    setOutputBlockLength(getBlockLength());
}

void CAudioProcessTerminalBase::publishFormat()
{
    // The list is rebuilt first because the entries below are read from its records.
    rebuildOutputList();
    CFormatEntry entries[kMaxOutputRecords];
    for (int32_t i = 0; i < outputCount_; ++i)
        entries[i] = {outputRecords_[i]->channel, outputRecords_[i]->group, outputRecords_[i]->latency};
    setOutputFormat(entries, outputCount_, getInputSampleRate());
}

} // namespace zel
