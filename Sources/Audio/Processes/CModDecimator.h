#pragma once
// Audio thread, inside the graph's block processing, like every process:
// takes one pooled block per channel and block; the delay lines are made and
// dropped (pooled allocator) only when the input format changes.
//
// "audio:modDecimator": halves the rate of every channel of its input port 0
// by keeping the even samples, out[j] = x[2j]; a block of n frames gives
// floor(n / 2) (an odd block drops its last sample). The output latency is
// the input latency L halved and rounded up, (L + (L & 1)) / 2: when L is odd
// each channel first passes a one-sample delay line, so the halved latency
// is exact. The low-pass before it is the caller's.

#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CRateChanger.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CDSPModDelay;

class CModDecimator : public CRateChanger {
public:
    ~CModDecimator() override;

    void reset() override;
    void update() override;
    void process() override;

    // --- inspection
    int32_t getDelayLineCount() const { return lines_.count(); }

private:
    void dropLines();
    void buildLines(int32_t channels);

    CArray<CDSPModDelay*, 8> lines_; // one per input channel while the input latency is odd
};

// "audio:modDecimator" in the product data: makes a `CModDecimator`.
class CModDecimatorDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modDecimator", &CModDecimatorDef::create, &CObject::bindClass}
    static CObject* create() { return new CModDecimatorDef(); }
    CAudioProcessBase* newProcess() const override { return new CModDecimator(); }
};

// out[j] = in[2j] for j < n / 2 (rounded down); `out` may be `in`.
void decimateBlock(const double* in, double* out, int32_t n);

} // namespace zel
