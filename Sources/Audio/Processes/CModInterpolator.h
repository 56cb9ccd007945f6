#pragma once
// Audio thread, inside the graph's block processing, like every process:
// takes one pooled block per channel and block, allocates nothing else.
//
// "audio:modInterpolator": doubles the rate of every channel of its input
// port 0 by inserting a zero after each sample, out[2i] = 2 x[i] and
// out[2i + 1] = 0, so the passband keeps unity gain once a low-pass removes
// the image. Its output runs at twice the input rate with twice the input
// latency (counted in output samples).

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CRateChanger.h"

#include <cstdint>

namespace zel {

class CModInterpolator : public CRateChanger {
public:
    void update() override;
    void process() override;
};

// "audio:modInterpolator" in the product data: makes a `CModInterpolator`.
class CModInterpolatorDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modInterpolator", &CModInterpolatorDef::create, &CObject::bindClass}
    static CObject* create() { return new CModInterpolatorDef(); }
    CAudioProcessBase* newProcess() const override { return new CModInterpolator(); }
};

// out[2i] = 2 in[i], out[2i + 1] = 0 for i < n.
void interpolateBlock(const double* in, double* out, int32_t n);

} // namespace zel
