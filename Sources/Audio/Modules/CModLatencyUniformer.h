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

    // --- inspection
    const CDSPModDelay& delayLine() const { return line_; }

private:
    void configure();
    void logLine(const char* text) const;

    CDSPModDelay line_;
    const CLatencyDef* table_ = nullptr;
    CDenormNoise noise_;
};

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> {
public:
    // The delay the first channel's module pads with (samples), 0 before the
    // first block.
    int32_t getPaddingDelay() const;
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
