#pragma once
// The coefficient fade shared by the biquad and first-order operations: a
// weight c that runs from 0.5 down to about -0.5 along a raised cosine over N
// samples, produced by the two-term cosine recurrence (no cosine per sample).
//
// Audio thread: plain functions on the caller's state; nothing allocates.

#include "Audio/VORUD/CDCDAWOp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zel {

struct CDCDAWFadeOsc {
    double c;        // current weight term: old filter 0.5 + c, new filter 0.5 - c
    double previous; // the value before c
    double half;     // 0.5
    double factor;   // 2 cos(pi / N)
};

constexpr double kDCDAWPi = 3.141592653589793;
constexpr double kDCDAWHalfPi = 1.5707963267948966;

// Starts the weight for a fade of n samples (n >= 1).
inline void startFade(CDCDAWFadeOsc& osc, int32_t n)
{
    const double step = kDCDAWPi / double(n);
    osc.c = 0.5;
    osc.previous = 0.5 * std::sin(kDCDAWHalfPi - step);
    osc.half = 0.5;
    osc.factor = 2.0 * std::cos(step);
}

// The next weight term.
inline void advanceFade(CDCDAWFadeOsc& osc)
{
    const double next = osc.factor * osc.c - osc.previous;
    osc.previous = osc.c;
    osc.c = next;
}

// The fade length in samples for a time at a sample rate: rounded half away
// from zero, and at least 1 (a very low or unusable rate still fades over one
// sample instead of dividing by zero).
inline int32_t fadeLengthSamples(double seconds, double rate)
{
    constexpr double kLongest = 1 << 30;
    const double v = seconds * rate;
    if (!(v >= 1.0)) // below one sample, or not a number
        return 1;
    return v >= kLongest ? int32_t(kLongest) : int32_t(std::floor(v + 0.5));
}

// The block loop of a fading state: `runFade(in, out, n)` runs the fade for
// at most n samples and returns how many it ran; `runSteady` runs the rest.
template<typename State, typename RunFade, typename RunSteady>
inline void runFading(State& s, const double* in, double* out, int32_t n, RunFade runFade, RunSteady runSteady)
{
    int32_t done = 0;
    while (done < n) {
        if (s.remaining > 0) {
            done += runFade(s, in + done, out + done, n - done);
        } else {
            runSteady(s, in + done, out + done, n - done);
            done = n;
        }
    }
}

// The two-channel entry of a family of processing records `ops`: runs the
// steady-state pair routine `runs[k]` of the record `op` = ops[k] on the two
// states when neither is fading. False (nothing run) for a record of another
// family or a fading state.
template<typename State, size_t N>
inline bool runSteadyPair(const CDCDAWOp (&ops)[N],
                          void (*const (&runs)[N])(State&, State&, const double* const*, double* const*, int32_t),
                          const CDCDAWOp& op, void* left, void* right, const double* const in[2], double* const out[2],
                          int32_t n)
{
    size_t k = 0;
    while (k < N && &ops[k] != &op) // equality only: `op` may belong to another table
        ++k;
    if (k == N)
        return false;
    State& a = *static_cast<State*>(left);
    State& b = *static_cast<State*>(right);
    if (a.remaining > 0 || b.remaining > 0)
        return false;
    runs[k](a, b, in, out, n);
    return true;
}

} // namespace zel
