#pragma once
// Running one module by hand: fixed value storages for its parameter slots,
// input blocks behind channel references, and the output's samples.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CAudioModule.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "ParamStorageFixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace zel::test {

// A float storage of one component: its groups and fallback defaults.
inline std::unique_ptr<CAudioParamStorage> makeStorage(const std::vector<std::vector<double>>& groups,
                                                       const std::vector<double>& defaults = {},
                                                       bool singleGroup = false, bool singleElement = false)
{
    auto s = std::make_unique<CAudioParamStorage>();
    CAudioParamLayout layout = kFloat1;
    layout.singleGroup = singleGroup;
    layout.singleElement = singleElement;
    s->resetLayout(layout);
    if (!defaults.empty())
        s->setDefaults(defaults.data(), int32_t(defaults.size()), nullptr);
    s->setGroupCount(int32_t(groups.size()));
    for (size_t g = 0; g < groups.size(); ++g)
        if (!groups[g].empty())
            s->applyChange(Change(layout, int32_t(g), 0, groups[g], true));
    return s;
}

// One input channel of a module run by hand.
struct ModuleInput {
    ModuleInput(CAudioBufferPool& pool, int32_t frames, int32_t channel, uint32_t group)
    {
        record.channel = channel;
        record.group = group;
        record.block = static_cast<double*>(pool.alloc(frames * int32_t(sizeof(double))));
        for (int32_t i = 0; i < frames; ++i)
            record.block[i] = std::sin(0.05 * (i + 1));
        reference = &record;
    }
    ~ModuleInput() { CAudioBufferPool::release(record.block); }
    ModuleInput(const ModuleInput&) = delete;
    ModuleInput& operator=(const ModuleInput&) = delete;

    CAudioProcessChannel record;
    CAudioProcessChannel* reference;
};

// Sets a module up as a terminal would, with one input and one output.
inline void wireModule(CAudioModule& m, CAudioBufferPool& pool, ModuleInput& in, int32_t frames)
{
    m.pool = &pool;
    m.group = in.record.group;
    m.channel = in.record.channel;
    m.inputs[0] = &in.reference;
    m.inputCount = 1;
    m.outputCount = 1;
    m.outputs[0] = {in.record.channel, in.record.group, 0, nullptr};
    m.sampleRate = 48000.0;
    m.blockLength = frames;
}

// Reads every parameter as after a format change.
inline void readAll(CAudioModule& m)
{
    m.reconfigure = 1;
    m.paramsChanged = 1;
    m.updateParams();
    m.reconfigure = 0;
    m.paramsChanged = 0;
}

inline bool isDenormNoise(const double* block, int32_t frames)
{
    bool anyNonZero = false;
    for (int32_t i = 0; i < frames; ++i) {
        if (!(block[i] >= -0x1p-42 && block[i] <= 0x1p-42 - 0x1p-57))
            return false;
        anyNonZero = anyNonZero || block[i] != 0.0;
    }
    return anyNonZero;
}

} // namespace zel::test
