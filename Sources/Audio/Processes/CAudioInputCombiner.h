#pragma once
// Audio thread: allocates only pooled blocks of the instance's buffer pool;
// no lock.
//
// Combines the blocks that several sources deliver for one input channel:
// element-wise sum, average or maximum (the greater value, not the greater
// magnitude). Source blocks are read, never written. Up to three source
// blocks wait unreduced; a fourth makes one new block of all four, which then
// waits alone, so at most one block per three sources is allocated besides
// the result.
//
//   double* mixed = CAudioInputCombiner::combine(pool, ECombineMode::Sum, sources, n, frames);
//   ... read mixed ...
//   CAudioBufferPool::release(mixed);

#include <cstdint>

namespace zel {

class CAudioBufferPool;
struct CAudioProcessChannel;

// How a process combines the sources of one input channel (the definition's
// "input-combo-mode": "avg", "max", anything else sum).
enum class ECombineMode {
    Sum,
    Average,
    Maximum,
};

class CAudioInputCombiner {
public:
    // The combination of the blocks of `count` source descriptors (count >= 2)
    // over `frames` samples, as a block the caller owns one reference to.
    // Descriptors without a block are left out (an average divides by the
    // sources that had one); with none the result is null. A combination of a
    // single block in sum or maximum mode is that block with one more
    // reference.
    static double* combine(CAudioBufferPool& pool, ECombineMode mode, CAudioProcessChannel* const* sources,
                           int32_t count, int32_t frames);
};

} // namespace zel
