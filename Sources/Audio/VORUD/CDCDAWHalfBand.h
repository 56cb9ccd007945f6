#pragma once
// Half-band operations: the polyphase low-pass
// H(z) = 0.5 (A(z^2) + z^-1 B(z^2)), A and B each a chain of K second-order
// allpass sections (a + z^-2) / (1 + a z^-2), K = 1 to 8 (orders 2 to 16).
//
// Audio thread: the operations allocate nothing and call no library
// function; output and input must be distinct buffers.
//
// Coefficient block (init and update, the same operation): the K
// coefficients of the direct chain A, then the K of the delayed chain B.
// Init and update restart the filter from silence; there is no fade.

#include "Audio/VORUD/CDCDAWOp.h"

#include <cstdint>

namespace zel {

constexpr int kDCDAWHalfBandMaxSections = 8;

// The state of order 2K. Ring j of a chain holds the output of its section j
// and the input of section j + 1 (ring 0 the input sample); each sample
// writes one position below the previous one (modulo 4) and reads the entry
// written two samples earlier; `position` is the write position of the
// sample before the last.
template<int K> struct CDCDAWHalfBandState {
    double a[K];
    double b[K];
    double zB;                    // the delayed chain's output of the previous sample
    double rings[2 * (K + 1)][4]; // chain A rings 0..K, then chain B rings 0..K
    uint32_t position;
};

constexpr uint32_t halfBandStateSize(int k)
{
    return uint32_t(80 * (k + 1));
}

// The init (also the update) and processing records of K sections, and the
// op set; null for K outside 1 to 8.
const CDCDAWOp* halfBandInitOp(int k);
const CDCDAWOp* halfBandProcessOp(int k);
const CDCDAWOpSet* halfBandOpSet(int k);

// The processing record `op` of any order on the states of the two channels
// of a group at once: the bits of running each alone. False (nothing run)
// for a record of another family.
bool processHalfBandPair(const CDCDAWOp& op, void* left, void* right, const double* const in[2],
                         double* const out[2], int32_t n);

} // namespace zel
