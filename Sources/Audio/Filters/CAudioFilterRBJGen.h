#pragma once
// "audio:fltgen-rbj": one biquad per call, designed with the RBJ Audio EQ
// Cookbook formulas for eleven types (two beyond the cookbook: an all-pass
// from a pole radius and a resonator with unity gain at 0 Hz).
//
// Inputs "freq" (Hz), "gain" (linear, 1 = 0 dB) and "bw" (octaves, or Q with
// "is-q"), looked up in this order.
//
// Main thread: `init`. Audio thread: `generate` (see CAudioFilterGen).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zel {

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    enum class Type : int32_t {
        kLowPass = 0,
        kHighPass = 1,
        kBandPassPeak0dB = 2,
        kBandPassSkirt = 3, // peak gain q
        kNotch = 4,
        kAllPass = 5,
        kPeaking = 6,
        kLowShelf = 7,
        kHighShelf = 8,
        kAllPassRadius = 9, // poles at radius r = q, zeros at their reciprocals
        kResonator = 10,    // unity gain at 0 Hz, -1 at fs / 2, s / alpha at the centre
    };
    static constexpr int32_t kTypeCount = 11;

    // How the bandwidth input is read.
    struct Options {
        bool isQ = false;        // "is-q": "bw" is a Q value
        bool isType2 = false;    // "is-type2": octaves without the frequency-warping factor
        bool isInverted = false; // "is-inverted": types 0 and 1 negate their numerator
        bool isGainQ = false;    // "is-gain-q": the gain value is the Q value
    };

    CAudioFilterRBJGen() = default;
    ~CAudioFilterRBJGen() override;

    // "type" (0 when absent) must be 0 to 10; then the four flags.
    CError* init() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    Type getType() const { return type_; }
    const Options& getOptions() const { return options_; }

    static CObject* create() { return new CAudioFilterRBJGen(); }

private:
    Type type_ = Type::kLowPass;
    Options options_;
};

} // namespace zel
