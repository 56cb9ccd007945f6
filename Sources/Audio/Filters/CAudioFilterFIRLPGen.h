#pragma once
// "audio:fltgen-firlp": a linear-phase FIR low-pass, the ideal low-pass
// impulse response (a sinc) shaped by a Kaiser window. Inputs, looked up in
// this order: "length" L (seconds), "freq" f (cut-off, Hz) and "beta" (the
// window's shape, used within 1 to 350). The real half length is
// R = fs^2 L / (8 f) taps (for a cut-off of fs / 8, L is the half length in
// seconds); the response has 2 floor(R) + 1 taps and its centre tap's delay
// is added to the stage list's latency.
//
// Audio thread: `generate` where the FIR module regenerates its filter; the
// stage's tap list comes from the pooled allocator (the system heap above its
// largest class).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zel {

class CAudioFilterFIRLPGen : public CAudioFilterGen {
public:
    // Half lengths beyond this (a cut-off near 0, a very long length) append
    // nothing: the response would not fit in memory.
    static constexpr double kMaxHalfLength = double(1 << 22);

    CAudioFilterFIRLPGen() = default;
    ~CAudioFilterFIRLPGen() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    // The modified Bessel function of order zero (Abramowitz and Stegun
    // 9.8.1 and 9.8.2).
    static double besselI0(double x);

    static CObject* create() { return new CAudioFilterFIRLPGen(); }
};

} // namespace zel
