#pragma once
// "audio:fltgen-magnus": one biquad per call, a peaking or band-pass filter
// whose gain at 0 Hz, at the centre and at the Nyquist frequency equals that
// of an analog second-order prototype (no cramping near fs / 2). Three
// designs, each serving one peaking and one band-pass type: the edge design
// (gain GB prescribed at a band edge), the quarter-rate design (the gain at
// fs / 4 matched as well) and the bandwidth design (Orfanidis' parametric
// equalizer with prescribed Nyquist-frequency gain).
//
// Inputs "freq" (Hz), "gain" (linear, 1 = 0 dB), "bw" (octaves), in this
// order; every type needs all three.
//
// Main thread: `init`. Audio thread: `generate` (see CAudioFilterGen).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zel {

class CAudioFilterMagnusGen : public CAudioFilterGen {
public:
    enum class Type : int32_t {
        kPeakEdge = 0,
        kPeakQuarterRate = 1,
        kPeakBandwidth = 2,
        kBandPassEdge = 3,        // peak gain g
        kBandPassQuarterRate = 4, // 0 dB peak
        kBandPassBandwidth = 5,   // 0 dB peak
    };
    static constexpr int32_t kTypeCount = 6;

    CAudioFilterMagnusGen() = default;
    ~CAudioFilterMagnusGen() override;

    // "type" (0 when absent) must be 0 to 5.
    CError* init() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    Type getType() const { return type_; }

    static CObject* create() { return new CAudioFilterMagnusGen(); }

private:
    Type type_ = Type::kPeakEdge;
};

} // namespace zel
