#pragma once
// Definition: main thread while the shared tree loads, read-only afterwards.
// Module: audio thread (as every terminal's module); the delay line takes its
// ring blocks from the instance's pool, nothing else is allocated.
//
// "audio:modLatencyUniformer": pads every channel with a delay so that the
// latency reported after it is the fixed value its "latencies" table gives
// for the sample rate (rounded half away from zero), whatever the latency
// of the processing before it: delay = table latency - input latency. An
// unsupported rate ("Unsupported sample rate %f in LatencyUniformer") adds
// no delay and reports the input latency.
//
// An input latency above the table's value cannot be padded: the signal
// passes undelayed, "Too high latency %i at sample rate %f in
// LatencyUniformer" is logged, and the input latency is reported (reporting
// the table's value would understate the real delay and misalign the track
// in the host).

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Modules/CLatencyDef.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CDSPModDelay.h"

namespace zel {

class CModLatencyUniformerModule : public CAudioModule {
public:
    void init() override;
    void reset() override;
    void updateParams() override;
    void process() override;
    // Taken out of the chain: the delay fades to 0, so that the module ends
    // passing its input on.
    void fadeToInput();

    // --- inspection
    const CDSPModDelay& delayLine() const { return line_; }

private:
    void configure();
    void logLine(const char* text) const;

    CDSPModDelay line_;
    double configuredRate_ = 0.0; // the rate the line was set up for
    // Put into a running chain, the line starts at delay 0 and fades to its
    // delay once it holds that much audio.
    int32_t delayWaiting_ = -1;
    bool leaving_ = false; // fading to its input before the graph removes it
    int64_t framesHeld_ = 0;
    const CLatencyDef* table_ = nullptr;
    CDenormNoise noise_;
};

// Put into or taken out of a running chain (the linear-phase option), the
// uniformer changes its delay from or to 0 with the line's crossfade instead
// of starting empty or cutting off: the signal before it has a latency of
// its own that the new delay does not match until the chain before it has
// changed over, and a fresh line would give silence for the whole delay.
class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> {
public:
    double beginBypassFade(EBypassFade direction) override;
    bool hasBypassFade() const override { return true; }
    bool isEnteringRunningChain() const { return entering_; }

    // The delay the first channel's module pads with (samples), 0 before the
    // first block.
    int32_t getPaddingDelay() const;

private:
    bool entering_ = false;
};

// "audio:modLatencyUniformer" in the product data: its "latencies" table, and
// makes a `CModLatencyUniformer`.
class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef {
public:
    // Creator-table record: {"audio:modLatencyUniformer", &CModLatencyUniformerDef::create, &CObject::bindClass}
    static CObject* create() { return new CModLatencyUniformerDef(); }

    CError* init() override;
    CAudioProcessBase* newProcess() const override { return new CModLatencyUniformer(); }
};

} // namespace zel
