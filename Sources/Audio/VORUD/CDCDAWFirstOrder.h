#pragma once
// First-order operations: the one-pole smoother z += (x - z) g as a low-pass,
// its complement x - z as a high-pass, and the complement times k as a
// high-pass with gain.
//
// Audio thread: the operations allocate nothing, call no library function in
// their sample loops and keep all state in the state block.
//
// Coefficient block (init, update): b0, b1, a1 of
// H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1); the operations take g = a1 + 1 and
// k = b1 / a1 from it (b0 is not read). A new pair fades in over 15 ms: a
// single filter runs with the coefficients interpolated along the fade curve.

#include "Audio/VORUD/CDCDAWFade.h"
#include "Audio/VORUD/CDCDAWOp.h"

#include <cstdint>

namespace zel {

enum class CDCDAWFirstOrderForm { kLowPass, kHighPass, kHighPassGain };

struct CDCDAWFirstOrderState {
    double g, k; // active
    double z;    // memory
    double targetG, targetK;
    CDCDAWFadeOsc fade;
    int32_t remaining; // fade samples left; <= 0 in the steady state
    double pendingG, pendingK;
    uint8_t hasPending;
    int32_t fadeLength; // N
};

constexpr uint32_t kDCDAWFirstOrderStateSize = 128;
static_assert(sizeof(CDCDAWFirstOrderState) <= kDCDAWFirstOrderStateSize, "the op set's state size holds the state");

constexpr double kDCDAWFirstOrderFadeSeconds = 0.015;

extern const CDCDAWOp kOpFirstOrderInit;   // "VORUD_fltlphp1i"
extern const CDCDAWOp kOpFirstOrderUpdate; // "VORUD_fltlphp1u"

const CDCDAWOp& firstOrderProcessOp(CDCDAWFirstOrderForm form);

// Two channels' states of the first-order processing record `op` over one
// block together, one channel in each SSE2 lane: the bits of running `op` on
// each. Runs nothing and returns false when `op` is no first-order processing
// record or either state is fading (the caller runs each channel alone then).
bool processFirstOrderPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                           double* const out[2], int32_t n);
const CDCDAWOpSet& firstOrderOpSet(CDCDAWFirstOrderForm form);

} // namespace zel
