#pragma once
// Element-wise operations on arrays of doubles, in the same form as the
// filter operations (one call record each), so that an operation record can
// name any of them and the module runners can run them.
//
// Audio thread: the operations allocate nothing and cannot fail.
//
// A call reads: count n (a count below 1 does nothing), scalar s, argument 0
// the output array `out`, arguments 1 to 4 the inputs `in1` to `in4`, each of
// n doubles. The result is that of the element-by-element definition taken
// in ascending order of i, also when arrays overlap. Maxima compare with >,
// minima with <; when a comparison fails (equal or unordered values) the later
// operand wins.

#include "Audio/VORUD/CDCDAWOp.h"

namespace zel {

// The members in library order (1 to 35).
enum class CDCDAWArrayOp {
    kCopy = 1,        // out = in1
    kAddScalar,       // out = in1 + s
    kAddFirstInPlace, // out = out + in1[0]
    kAdd2,            // out = in1 + in2
    kAddInPlace,      // out = out + in1
    kAdd3,            // out = in1 + in2 + in3
    kAdd4,            // out = in1 + in2 + in3 + in4
    kScaleAdd,        // out = in1 s + in2
    kScaleAddInPlace, // out = out + in1 s
    kSub,             // out = in1 - in2
    kMax2,            // out = max(in1, in2)
    kMaxInPlace,      // out = in1 where in1 > out
    kMax3,            // out = max(in1, in2, in3)
    kMax4,            // out = max(in1, in2, in3, in4)
    kMin2,            // out = min(in1, in2)
    kMin3,            // out = min(in1, in2, in3)
    kMin4,            // out = min(in1, in2, in3, in4)
    kMix,             // out = (in1 - in2) s + in2
    kMixGains,        // out = in1 in3[0] + in2 in3[1]
    kMixBy,           // out = (in1 - in2) in3 + in2
    kMixByScaled,     // out = ((in1 - in2) in3 + in2) s
    kAdd2Scaled,      // out = (in1 + in2) s
    kAdd3Scaled,      // out = (in1 + in2 + in3) s
    kScale,           // out = in1 s
    kScaleInPlace,    // out = out s
    kMul,             // out = in1 in2
    kMulInPlace,      // out = out in1
    kMulAddInPlace,   // out = out + in1 in2
    kDiv,             // out = in1 / in2
    kAbs,             // out = |in1| (sign bit cleared)
    kSqrt,            // out = sqrt(in1)
    kZero,            // out = 0
    kFill,            // out = s
    kFillFirst,       // out = in1[0]
    kClip,            // out = in1 clipped to -s .. s (NaN gives s)
};

constexpr int kDCDAWArrayOpCount = 35;

const CDCDAWOp& arrayOp(CDCDAWArrayOp member);
// The 35 records in library order.
const CDCDAWOp* arrayOps();

} // namespace zel
