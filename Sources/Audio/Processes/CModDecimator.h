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
//
// When the parity of L changes while audio runs (another oversampling filter
// before it), the lines crossfade between delays 0 and 1 over 15 ms instead
// of appearing or vanishing at once: a line made fresh would give a zero
// sample, and either way the kept samples would jump by one input sample.
// Lines faded to delay 0 are dropped when the fade is over.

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
    void buildLines(int32_t channels, int32_t delay);
    // A parity change while running; false when the lines must be rebuilt.
    bool fadeParity(bool odd, int32_t channels);

    CArray<CDSPModDelay*, 8> lines_; // one per input channel while the input latency is odd
    bool running_ = false;
    bool delayOnePending_ = false; // lines made while running fade to 1 after their first block
    uint8_t linesIdle_ = 0;        // set by the timed flag once lines faded to 0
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
