#pragma once
// The product's main graph in a graph runner as zel-graph-run builds it: the
// "plugin" objects take their definitions from "audio".

#include "graph-runner/CGraphRunner.h"

#include <cstdint>

namespace zel::test {

inline CError* buildMainGraph(CGraphRunner& runner, double sampleRate, int32_t blockFrames,
                              const char* definition = nullptr)
{
    runner.addDefinitionRule(CString("plugin"), CString("audio"));
    CGraphRunner::COptions options;
    if (definition != nullptr)
        options.definition = CString(definition);
    options.sampleRate = sampleRate;
    options.blockFrames = blockFrames;
    return runner.build(options);
}

} // namespace zel::test
