#pragma once
// Biquad operations: direct form II sections with a general numerator or one
// of four specialised numerators (low-pass, high-pass, band-pass, notch) whose
// generators guarantee the implied relations between b0, b1 and b2.
//
// Audio thread: the operations allocate nothing, call no library function in
// their sample loops and keep all state in the state block.
//
// Coefficient block (init, update): b0, b1, b2, a1, a2 of
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
//
// A new set of coefficients fades in over 25 ms: the output crossfades along
// a raised cosine from the filter with the old coefficients to a filter whose
// coefficients glide from old to new along the same curve. An update during a
// fade waits until the fade ends (the last one wins) and then starts the next
// fade at once.

#include "Audio/VORUD/CDCDAWFade.h"
#include "Audio/VORUD/CDCDAWOp.h"

#include <cstdint>

namespace zel {

enum class CDCDAWBiquadForm { kGeneral, kLowPass, kHighPass, kBandPass, kNotch };

// The working form of a coefficient set: the denominator negated.
struct CDCDAWBiquadCoeffs {
    double b0, b1, b2, m1, m2; // m1 = -a1, m2 = -a2
};

struct CDCDAWBiquadState {
    CDCDAWBiquadCoeffs active;
    double w1, w2;       // memory of the main (moving) filter
    double w1Old, w2Old; // memory of the old-coefficient filter during a fade
    CDCDAWBiquadCoeffs target;
    CDCDAWFadeOsc fade;
    int32_t remaining; // fade samples left; <= 0 in the steady state
    CDCDAWBiquadCoeffs pending;
    uint8_t hasPending;
    int32_t fadeLength; // N
};

constexpr uint32_t kDCDAWBiquadStateSize = 224;
static_assert(sizeof(CDCDAWBiquadState) <= kDCDAWBiquadStateSize, "the op set's state size holds the state");

constexpr double kDCDAWBiquadFadeSeconds = 0.025;

extern const CDCDAWOp kOpBiquadInit;   // "VORUD_fltbiqi"
extern const CDCDAWOp kOpBiquadUpdate; // "VORUD_fltbiqu"

// The processing record of a numerator form, and the op set with init and
// update.
const CDCDAWOp& biquadProcessOp(CDCDAWBiquadForm form);

// Two channels' states of the biquad processing record `op` over one block
// together, one channel in each SSE2 lane: the bits of running `op` on each.
// Runs nothing and returns false when `op` is no biquad processing record or
// either state is fading (the caller runs each channel alone then).
bool processBiquadPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                       double* const out[2], int32_t n);
const CDCDAWOpSet& biquadOpSet(CDCDAWBiquadForm form);

} // namespace zel
