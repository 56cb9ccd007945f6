#pragma once
// Wiring a module by hand in a benchmark, as its terminal process would.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CAudioModule.h"

#include <cstdint>

namespace zel::bench {

// One input channel (`*input`, on port 0) and one output with the input's
// descriptor, blocks from `pool` of `frames` at `rate`; then the module's init.
inline void wireOneChannel(CAudioModule& m, CAudioBufferPool& pool, CAudioProcessChannel* const* input, double rate,
                           int32_t frames)
{
    m.pool = &pool;
    m.inputs[0] = input;
    m.inputCount = 1;
    m.outputCount = 1;
    m.outputs[0] = {(*input)->channel, (*input)->group, 0, nullptr};
    m.sampleRate = rate;
    m.blockLength = frames;
    m.init();
}

} // namespace zel::bench
