#pragma once
// "audio:fltgen-lphp1": a one-pole low-pass or high-pass at the input "freq"
// (Hz). The pole is that of the smoother y += g (x - y) whose low-pass has
// half power at the frequency; the product's output high-pass uses type 1
// once (6 dB per octave) or twice in a serial chain (12 dB per octave).
//
// Main thread: `init`. Audio thread: `generate` (see CAudioFilterGen).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zel {

class CAudioFilterLPHP1Gen : public CAudioFilterGen {
public:
    enum class Type : int32_t {
        kLowPass = 0,
        kHighPass = 1,
        kHighPass3dB = 2, // high-pass scaled to exactly -3 dB at the frequency
    };
    static constexpr int32_t kTypeCount = 3;

    CAudioFilterLPHP1Gen() = default;
    ~CAudioFilterLPHP1Gen() override;

    // "type" (0 when absent) must be 0 to 2.
    CError* init() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    Type getType() const { return type_; }

    static CObject* create() { return new CAudioFilterLPHP1Gen(); }

private:
    Type type_ = Type::kLowPass;
};

} // namespace zel
