// Processing, state and host-report checks.
#include "Checks.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace zel::vst3host {

namespace {

// Puts fresh plug-in instances through audio processing, state saving and host notifications, and
// records the outcomes in the shared report. Each check notes the failure count on entry and hands
// it to the report at the end, so a group passes only if nothing in it failed. Within a check the
// steps build on each other: an instance is created, set up and started before blocks are run, and
// baselines are read or event lists cleared just before the step they judge. Random input comes
// from fixed seeds.
constexpr double kRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000,
                             1234.5678, 12345.678, 123456.78, 1234567.8};
// Serves both as the block size announced in setup and as the capacity of the test buffers, so the
// random sizes drawn in runBlocks stay within what the plug-in was told.
constexpr int32 kMaxBlock = 1024;

// A host stream that takes or gives only part of what is asked.
class CShortStream : public IBStream {
public:
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A request for 8 bytes yields 3 zero bytes and still returns kResultOk, so a caller can
        // notice the shortfall only by looking at the count.
        const int32 n = std::min(numBytes, 3);
        std::memset(buffer, 0, size_t(n));
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32 numBytes, int32* numBytesWritten) override
    {
        // Claims half of the bytes: a write of 8 reports 4, and a write of 1 reports 0. The result
        // code is still kResultOk, so the count is again the only sign of trouble.
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes / 2;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64* result) override
    {
        if (result != nullptr)
            *result = 0;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = 0;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    ZEL_HOST_UNCOUNTED
};

// Runs `blocks` blocks of quiet noise with random sizes up to the maximum;
// false when a call fails or an output sample is not finite.
bool runBlocks(IAudioProcessor* p, bool is64Bit, int blocks, std::mt19937& random, IParameterChanges* changes = nullptr)
{
    // One buffer of full capacity serves the whole run; setFrames narrows it to the size drawn for
    // each block.
    CBlock block(2, kMaxBlock, is64Bit);
    std::uniform_int_distribution<int32> size(1, kMaxBlock);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    for (int b = 0; b < blocks; ++b) {
        const int32 frames = size(random);
        block.setFrames(frames);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames; ++i)
                block.setIn(c, i, noise(random));
        // The changes go out with the first block only. Leaving the pointer in place would replay
        // the same points in every later block.
        block.data().inputParameterChanges = b == 0 ? changes : nullptr;
        if (p->process(block.data()) != kResultOk)
            return false;
        // Only the frames of the current block are inspected; what lies beyond them in the buffer
        // belongs to no output.
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames; ++i)
                if (!std::isfinite(block.out(c, i)))
                    return false;
    }
    return true;
}

// Copies the stream into a vector so that two states can be compared byte by byte. The call's
// outcome goes into `result`, which the caller has to test before relying on the bytes.
std::vector<char> saveState(IComponent* component, tresult& result)
{
    MemoryStream stream;
    result = component->getState(&stream);
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

} // namespace

void checkProcessing(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CInstance inst;
    // createFor has already reported the group as failed, so there is nothing left to print here.
    if (!createFor(cx, inst, "processing", before))
        return;
    IAudioProcessor* p = inst.processor;
    // One generator runs through all the configurations, so each gets different block sizes and
    // noise, while a repeated run gets the same ones.
    std::mt19937 random(7);
    // The refusal must be exactly kResultFalse; a different error code counts as a failure too.
    for (double bad : {0.0, -48000.0, std::nan(""), double(INFINITY)})
        r.expect(inst.setup(bad, kMaxBlock, false) == kResultFalse, "setupProcessing refuses rate " + std::to_string(bad));
    // The same instance passes through 26 setups, 13 rates in each of two sample sizes, so
    // switching rate and precision on a used instance is tested along the way.
    for (bool is64Bit : {false, true}) {
        for (double rate : kRates) {
            const std::string name = std::to_string(rate) + " Hz, " + (is64Bit ? "64" : "32") + "-bit: ";
            r.expect(inst.setup(rate, kMaxBlock, is64Bit) == kResultOk, name + "setupProcessing");
            r.expect(p->setProcessing(true) == kResultOk, name + "setProcessing(true)");
            CParamChanges changes;
            int32 index = 0;
            changes.addParameterData(2, index)->addPoint(0, 0.6, index);
            // A block without samples is how a VST3 host delivers parameter changes when it has no
            // audio to process.
            CBlock empty(2, 0, is64Bit);
            empty.data().inputParameterChanges = &changes;
            r.expect(p->process(empty.data()) == kResultOk, name + "a call with 0 samples");
            r.expect(inst.controller->getParamNormalized(2) == 0.6, name + "the 0-sample call applied its change");
            // 40 points in one block: thinned, applied, nothing breaks.
            CParamChanges many;
            IParamValueQueue* queue = many.addParameterData(3, index);
            // Values climb from 0 at offset 0 to 39 / 39.0 = 1 at offset 39, one point per sample.
            for (int32 k = 0; k < 40; ++k)
                queue->addPoint(k, k / 39.0, index);
            r.expect(runBlocks(p, is64Bit, 12, random, &many), name + "random blocks give finite output");
            r.expect(p->setProcessing(false) == kResultOk, name + "setProcessing(false)");
        }
    }
    // The tail is counted in samples and the loop ended at a different rate, so the rate is set
    // again first. At 48000 Hz, 19200 samples are 0.4 s.
    inst.setup(48000.0, kMaxBlock, false);
    r.expect(p->getTailSamples() == 19200, "tail at 48 kHz: " + std::to_string(p->getTailSamples()));
    r.group("processing", before);
}

void checkState(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CInstance first, second;
    if (!createFor(cx, first, "state", before) || !createFor(cx, second, "state", before))
        return;
    // Set through the controller but saved through the component, so the values must have crossed
    // from one to the other to be restored below.
    first.controller->setParamNormalized(2, 0.75);
    first.controller->setParamNormalized(4, 0.3);
    tresult result = kResultFalse;
    const std::vector<char> saved = saveState(first.component, result);
    r.expect(result == kResultOk && !saved.empty(), "getState");
    // The stream works directly on the bytes of `saved`, which must therefore outlive it. The cast
    // only satisfies the constructor, as setState is expected to read.
    MemoryStream in(const_cast<char*>(saved.data()), TSize(saved.size()));
    r.expect(second.component->setState(&in) == kResultOk, "setState on a fresh instance");
    const std::vector<char> again = saveState(second.component, result);
    r.expect(result == kResultOk && again == saved, "getState again gives identical bytes");
    // The two instances are compared with each other rather than with 0.75 and 0.3, so a parameter
    // that rounds its value can still pass.
    for (ParamID id : {2u, 4u})
        r.expect(std::fabs(second.controller->getParamNormalized(id) - first.controller->getParamNormalized(id)) <= 1e-9,
                 "the restored instance shows the same value of parameter " + std::to_string(id));

    CShortStream shortStream;
    r.expect(first.component->getState(&shortStream) == kResultFalse, "a refused write makes getState fail");
    // Read before both failing setState calls, so the final comparison shows that neither of them
    // altered the parameter.
    const double lo = second.controller->getParamNormalized(2);
    r.expect(second.component->setState(&shortStream) == kResultFalse, "a short read makes setState fail");
    MemoryStream half(const_cast<char*>(saved.data()), TSize(saved.size() / 2));
    r.expect(second.component->setState(&half) == kResultFalse, "half a state is refused");
    r.expect(second.controller->getParamNormalized(2) == lo, "... and changes nothing");
    r.group("state round trips", before);
}

void checkHostReports(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CComponentHandler handler; // outlives the instance, which holds it
    CInstance inst;
    if (!createFor(cx, inst, "host reports", before, &handler))
        return;
    IEditController* c = inst.controller;
    inst.setup(48000.0, kMaxBlock, false);
    inst.processor->setProcessing(true);
    // Drops whatever was reported during creation and setup, so that only the edit below can fill
    // the list.
    handler.edits.clear();
    c->setParamNormalized(2, 0.8);
    r.expect(handler.edits.empty(), "a host edit does not come back to the host");

    // A program change from the host: the instance's new values come back,
    // each inside its own begin and end.
    c->setParamNormalized(999, 3.0 / 7.0);
    // Two changed parameters, for example, must give six calls in the order b, p, e, b, p, e. An
    // empty list fails, since a program switch has to report something.
    bool wrapped = !handler.edits.empty() && handler.edits.size() % 3 == 0;
    for (size_t i = 0; wrapped && i + 2 < handler.edits.size(); i += 3)
        wrapped = handler.edits[i].kind == 'b' && handler.edits[i + 1].kind == 'p' && handler.edits[i + 2].kind == 'e' &&
                  c->getParamNormalized(handler.edits[i + 1].id) == handler.edits[i + 1].value;
    r.expect(wrapped, "a program switch reports the new values, each within begin and end (" +
                          std::to_string(handler.edits.size()) + " calls)");

    // A change of oversampling changes the latency: the host hears of it on
    // its main thread, never from inside process.
    const uint32 latency = inst.processor->getLatencySamples();
    std::mt19937 random(1);
    // Cleared before the switch, so an earlier restart request cannot be taken for this one.
    handler.restarts.clear();
    // Jumps to the far end of the range, so it is a real change from any start: 0.3 becomes 1 and
    // 0.7 becomes 0.
    c->setParamNormalized(1, c->getParamNormalized(1) < 0.5 ? 1.0 : 0.0);
    runBlocks(inst.processor, false, 4, random);
    inst.processor->setProcessing(false);
    inst.processor->setProcessing(true);
    c->getParamNormalized(0); // any main-thread call runs what is queued
    const uint32 changed = inst.processor->getLatencySamples();
    bool restarted = false;
    // The flags are a bit mask and a request may combine several, hence the test of a single bit
    // over all requests received.
    for (int32 flags : handler.restarts)
        restarted = restarted || (flags & kLatencyChanged) != 0;
    if (changed == latency) {
        // Nothing to report while the graph's latency does not depend on
        // oversampling; the restart path is tested in process (test_vst).
        std::printf("    NOTE the latency does not follow oversampling here (%u samples)\n", latency);
        r.expect(!restarted, "no latency restart without a latency change");
    } else {
        r.expect(restarted, "restartComponent(kLatencyChanged) reached the host (latency " + std::to_string(latency) +
                                " -> " + std::to_string(changed) + ")");
    }

    CAttributes attributes;
    String128 track{};
    fromAscii("Track 7", track);
    attributes.setString(ChannelContext::kChannelNameKey, track);
    ChannelContext::IInfoListener* listener = nullptr;
    inst.component->queryInterface(ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener));
    r.expect(listener != nullptr && listener->setChannelContextInfos(&attributes) == kResultOk,
             "the channel context's name is taken");
    // A successful queryInterface hands over a reference, which has to be given back here.
    if (listener != nullptr)
        listener->release();
    inst.processor->setProcessing(false);
    r.group("host reports", before);
}

} // namespace zel::vst3host
