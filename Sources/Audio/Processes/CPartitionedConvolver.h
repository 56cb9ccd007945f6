#pragma once
// Audio thread: `process` and `reset` allocate nothing, take no lock and make
// no system call; every buffer, node and FFT set-up is taken by `init`.
// `init` and the destructor run where the instance's graph is built (the
// main thread while processing is stopped): they take from the buffer pool
// and the pooled allocator and hold the FFT set-up cache's mutex.
//
// Partitioned FFT convolution of one channel with a long impulse response,
// at a fixed latency of B samples (a power of two, 16 to 16384). The
// response is cut into segments of growing block size, the first of B, each
// a uniformly partitioned overlap-save convolution (CPartitionPlan chooses
// the sizes and counts); all segments read the same input, the first writes
// the output and the others add to it, and their sum is the response
// delayed by exactly B. After `init` and after every `reset`, the next
// block starts in the steady state that its first sample, present forever,
// would have left: the output is the response convolved with the input
// extended backwards by that sample.
//
//   CPartitionedConvolver convolver;
//   convolver.init(&pool, 64, taps, count);  // latency convolver.blockSize()
//   convolver.process(in, out, frames);      // any frame counts
//
// `in` and `out` must not overlap.

#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

class CPartitionedConvolver : public CZelMemAllocator {
public:
    static constexpr int32_t kMinBlockSize = 16;
    static constexpr int32_t kMaxBlockSize = 16384;
    // The block size exponents a filter's "latency" value may choose, and
    // the one it gets when no value is bound.
    static constexpr int32_t kMinLatencyExponent = 4;
    static constexpr int32_t kMaxLatencyExponent = 14;
    static constexpr int32_t kDefaultLatencyExponent = 7;

    class Segment;

    // The block size of a "latency" value: 2 to the value rounded half away
    // from zero, the exponent held to 4 ... 14 (the plan's cost tables end
    // there); NaN gives the default exponent.
    static int32_t blockSizeForLatency(double latency);

    CPartitionedConvolver() = default;
    ~CPartitionedConvolver();
    CPartitionedConvolver(const CPartitionedConvolver&) = delete;
    CPartitionedConvolver& operator=(const CPartitionedConvolver&) = delete;

    // Plans and builds the segments for `taps` coefficients (copied; the
    // caller keeps its array). The block size is held to 16 ... 16384 and
    // rounded up to a power of two; blockSize() is the latency. With no taps
    // the convolver has no segments and outputs zeros. Returns false, with
    // no segments, when a transform size cannot be set up.
    bool init(CAudioBufferPool* pool, int32_t blockSize, const double* coefficients, int32_t taps);

    // Filters `frames` samples of `in` into `out`.
    void process(const double* in, double* out, int32_t frames);
    // The next block re-primes every segment from its first sample.
    void reset();

    int32_t blockSize() const { return blockSize_; }
    int32_t segmentCount() const { return segments_.count(); }
    const Segment& segment(int32_t i) const { return *segments_[i]; }

private:
    void destroySegments();

    CArray<Segment*, 8> segments_;
    int32_t blockSize_ = kMinBlockSize;
};

} // namespace zel
