#pragma once
// Audio thread: `process` and `prime` allocate nothing, take no lock and make
// no system call. `prepare` and the destructor run where the convolver is
// built (buffer pool, pooled allocator, the FFT set-up cache's mutex).
//
// One segment of a partitioned convolution: blocks of N = 2^order samples,
// transforms of 2N points, P partitions of N taps each. Overlap-save: at
// each block boundary the newest block (first half of the transform buffer)
// and the one before it (second half) are transformed once, multiplied with
// every partition spectrum into that partition's accumulator, and the head
// accumulator is transformed back into the next output block. Partition k
// reaches the output through the accumulator that becomes current k blocks
// later, so the segment's output lags its input by N samples and covers P N
// taps.

#include "Audio/Processes/CPartitionedConvolver.h"

#include <cstdint>

namespace zel {

struct CFftSetup;

class CPartitionedConvolver::Segment : public CZelMemAllocator {
public:
    // Whether the segment writes the caller's output or adds to it.
    enum class EEmit { Write, Add };

    struct SpectrumNode : CZelMemAllocator {
        SpectrumNode* next = nullptr;
        uint32_t written = 0;     // accumulators: 0 until the block's first product
        double* buffer = nullptr; // 2N doubles from the pool
    };

    struct NodeList {
        SpectrumNode* head = nullptr;
        SpectrumNode* tail = nullptr;
        void append(SpectrumNode* node);
        SpectrumNode* pop(); // null when empty
    };

    explicit Segment(CAudioBufferPool* pool) : pool_(pool) {}
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Takes a set-up of order + 1 and the buffers, and transforms
    // `partitions` partitions of the coefficients at `cursor`, scaled by
    // 1/2N and zero past `remaining` taps; moves the cursor on and lowers
    // remaining by what it took. False when no set-up of the order exists.
    bool prepare(int32_t order, int32_t partitions, EEmit emit, const double*& cursor, int32_t& remaining);

    // The next block primes the segment from its first sample.
    void requestReset() { reset_ = true; }
    // Filters `frames` (at least 1) samples; see CPartitionedConvolver.
    void process(const double* x, double* y, int32_t frames);
    // The steady state of a constant input `first`, the block restarting at
    // position 0.
    void prime(double first);

    int32_t order() const { return order_; }
    int32_t blockSize() const { return blockSize_; }
    int32_t partitionCount() const { return partitionCount_; }

private:
    SpectrumNode* takeNode();
    void releaseNodes(NodeList& list);
    // Copies c input samples at block position p into history and work.
    void takeInput(const double* x, int32_t p, int32_t c);
    void emit(double* y, int32_t p, int32_t c) const;
    void completeBlock();
    void accumulate();
    // What the constant past input would have added to the accumulators.
    void preload();

    CAudioBufferPool* pool_;
    CFftSetup* setup_ = nullptr;
    EEmit emit_ = EEmit::Write;
    bool reset_ = true;
    bool preloadPending_ = false;
    int32_t order_ = 0;
    int32_t blockSize_ = 0;
    int32_t remaining_ = 0;
    int32_t partitionCount_ = 0;
    double primedSpectrum_ = 0.0; // first sample / the set-up's scale
    double primedOutput_ = 0.0;   // the steady output of a constant first sample
    double dcSum_ = 0.0;          // the DC values of all partition spectra
    double* history_ = nullptr;   // N: the latest sample at every block position
    double* work_ = nullptr;      // 2N: the newest block, then the one before
    SpectrumNode* current_ = nullptr;
    NodeList accumulators_;
    NodeList partitions_;
    NodeList freeNodes_;
};

} // namespace zel
