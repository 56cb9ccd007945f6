#pragma once
// "audio:fltgen-hbf": the coefficient lists of a polyphase half-band
// low-pass made of two allpass chains, from the attributes "a" (direct chain)
// and "b" (delayed chain), decimal numbers separated by ",". Both lists have
// the same length K, 1 to 8; the stage runs the half-band operations of
// order 2K. The oversampling stages run it through the IIR filter module.
//
// Main thread: `init`. Audio thread: `generate` (see CAudioFilterGen); it
// reads no input and ignores the sample rate.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

namespace zel {

class CAudioFilterHBFGen : public CAudioFilterGen {
public:
    CAudioFilterHBFGen() = default;
    ~CAudioFilterHBFGen() override;

    // Reads both lists (a piece that is not a number gives 0.0); fails when a
    // list is empty, when their lengths differ or when they are longer than
    // the operations support.
    CError* init() override;

    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double sampleRate) override;

    const CArray<double, 8>& getA() const { return a_; }
    const CArray<double, 8>& getB() const { return b_; }

    static CObject* create() { return new CAudioFilterHBFGen(); }

private:
    CArray<double, 8> a_;
    CArray<double, 8> b_;
};

} // namespace zel
