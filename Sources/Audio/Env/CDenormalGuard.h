#pragma once
// Any thread; the guard changes only the calling thread's floating-point
// control register and gives back what it found, so guards nest.
//
// Switches flush-to-zero and denormals-are-zero on for its scope: block
// processing, offline renders and tests of audio output run under it, so that
// a decaying filter never falls into the slow denormal range.
//
//   {
//       CDenormalGuard guard;   // FTZ and DAZ on
//       graph.process();
//   }                           // the previous control word is back

#include <cstdint>
#include <xmmintrin.h>

namespace zel {

class CDenormalGuard {
public:
    static constexpr uint32_t kFlushToZero = 0x8000;     // MXCSR bit 15
    static constexpr uint32_t kDenormalsAreZero = 0x0040; // MXCSR bit 6
    static constexpr uint32_t kBits = kFlushToZero | kDenormalsAreZero;

    CDenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kBits); }
    ~CDenormalGuard() { _mm_setcsr(saved_); }
    CDenormalGuard(const CDenormalGuard&) = delete;
    CDenormalGuard& operator=(const CDenormalGuard&) = delete;

    uint32_t savedState() const { return saved_; }
    static uint32_t currentState() { return _mm_getcsr(); }

private:
    uint32_t saved_;
};

} // namespace zel
