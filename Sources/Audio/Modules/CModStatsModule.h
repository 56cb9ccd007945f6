#pragma once
// Audio thread (module, as every module). `blockTime` takes the
// environment's spin lock for one read.
//
// The base of measuring modules: modules that pass no audio on and publish
// periodic readings into a slot of the instance's visualisation collector.
// It keeps what such a module shares with the graph: whether it has been
// configured (a measuring module stays disabled until its first parameter
// read), the collector slot of its process, the rate the editor asks for,
// the time a reset restarts from, and where its records say they were
// measured. The period clock and the statistics are the deriving module's
// (CMeterCore for the meter).

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CMeterCore.h"
#include "Audio/Viz/CAudioVizCollector.h"

namespace zel {

class CAudioEnv;

class CModStatsModule : public CAudioModule {
public:
    bool isEnabled() const { return enabled_ != 0; }

protected:
    CAudioEnv* env() const;
    // The environment's visualisation rate, 30 without an environment.
    double vizRate() const;
    // The environment's block time (the time of the block being collected),
    // 0 without an environment.
    double blockTime() const;
    // The source fields of this module's records: its channel slot (0 for a
    // module that takes all channels), group and element.
    CVizSource vizSource() const;
    // Ends the module's audio output: measuring modules pass nothing on.
    void dropOutputs() { outputCount = 0; }

    uint8_t enabled_ = 0;
};

} // namespace zel
