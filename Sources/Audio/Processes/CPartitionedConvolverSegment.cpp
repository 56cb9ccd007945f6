/*
 * Convolves a signal with a run of filter taps in the frequency domain, at one forward and one
 * inverse transform per block whatever the partition count. `prepare` must succeed before
 * `process`, which collects input, hands out samples of `current_` and calls `completeBlock` at
 * each boundary. Accumulator nodes circulate: the head becomes `current_`, the spent node goes to
 * the free list and returns as the new tail. The partition spectra stay fixed after `prepare`.
 */
#include "Audio/Processes/CPartitionedConvolverSegment.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "fft/CFftSetupCache.h"
#include "fft/FftProducts.h"

#include <algorithm>

namespace zel {

void CPartitionedConvolver::Segment::NodeList::append(SpectrumNode* node)
{
    node->next = nullptr;
    if (tail != nullptr)
        tail->next = node;
    else
        head = node;
    tail = node;
}

CPartitionedConvolver::Segment::SpectrumNode* CPartitionedConvolver::Segment::NodeList::pop()
{
    SpectrumNode* node = head;
    if (node != nullptr) {
        // An emptied list must drop its tail too, or the next append would link to a node that has
        // left.
        head = node->next;
        if (head == nullptr)
            tail = nullptr;
        node->next = nullptr;
    }
    return node;
}

CPartitionedConvolver::Segment::~Segment()
{
    releaseNodes(accumulators_);
    releaseNodes(partitions_);
    releaseNodes(freeNodes_);
    // `current_` is in no list, so it gets one of its own to share the release path.
    NodeList last;
    if (current_ != nullptr)
        last.append(current_);
    releaseNodes(last);
    CAudioBufferPool::releaseAndClear(history_);
    CAudioBufferPool::releaseAndClear(work_);
    CFftSetupCache::instance().release(setup_);
}

void CPartitionedConvolver::Segment::releaseNodes(NodeList& list)
{
    while (SpectrumNode* node = list.pop()) {
        CAudioBufferPool::releaseAndClear(node->buffer);
        delete node;
    }
}

// A recycled node keeps its old samples and `written` mark, so the caller resets what it relies
// on. A new one is sized by `blockSize_`, which `prepare` therefore sets first.
CPartitionedConvolver::Segment::SpectrumNode* CPartitionedConvolver::Segment::takeNode()
{
    if (SpectrumNode* node = freeNodes_.pop())
        return node;
    auto* node = new SpectrumNode;
    node->buffer = static_cast<double*>(pool_->alloc(2 * blockSize_ * int32_t(sizeof(double))));
    return node;
}

bool CPartitionedConvolver::Segment::prepare(int32_t order, int32_t partitions, EEmit emit, const double*& cursor,
                                             int32_t& remaining)
{
    // A transform spans two blocks: order 6 gives N = 64 and needs 128 points, order 7.
    setup_ = CFftSetupCache::instance().acquire(uint32_t(order + 1));
    if (setup_ == nullptr)
        return false;
    order_ = order;
    blockSize_ = 1 << order;
    emit_ = emit;
    partitionCount_ = partitions;
    const int32_t n = blockSize_;
    history_ = static_cast<double*>(pool_->alloc(n * int32_t(sizeof(double))));
    work_ = static_cast<double*>(pool_->alloc(2 * n * int32_t(sizeof(double))));
    current_ = takeNode();
    dcSum_ = 0.0;
    for (int32_t k = 0; k < partitions; ++k) {
        SpectrumNode* node = takeNode();
        // With N = 64 and 100 taps left, the first partition takes 64, the second 36, and later
        // ones 0, which leaves them all zero.
        const int32_t taps = std::min(remaining, n);
        for (int32_t i = 0; i < taps; ++i)
            node->buffer[i] = cursor[i] * setup_->scale;
        // The zero second half keeps the circular product from reaching back beyond the previous
        // block.
        std::fill(node->buffer + taps, node->buffer + 2 * n, 0.0);
        cursor += taps;
        remaining -= taps;
        setup_->forward(node->buffer);
        dcSum_ += node->buffer[0];
        partitions_.append(node);
        accumulators_.append(takeNode());
    }
    reset_ = true;
    return true;
}

// With N = 64 and a scale of 1/128, a first sample of 0.5 gives a DC value of 64; the scale inside
// `dcSum_` cancels the factor, so the output is 0.5 times the sum of the taps.
void CPartitionedConvolver::Segment::prime(double first)
{
    primedSpectrum_ = first / setup_->scale;
    primedOutput_ = primedSpectrum_ * dcSum_;
    preloadPending_ = true;
    remaining_ = blockSize_;
    std::fill(history_, history_ + blockSize_, first);
    std::fill(current_->buffer, current_->buffer + blockSize_, primedOutput_);
    // Old accumulator contents need no clearing: a mark of 0 makes the next product overwrite
    // them.
    for (SpectrumNode* node = accumulators_.head; node != nullptr; node = node->next)
        node->written = 0;
    reset_ = false;
}

void CPartitionedConvolver::Segment::process(const double* x, double* y, int32_t frames)
{
    if (reset_)
        prime(x[0]);
    while (frames > 0) {
        // A chunk ends at the block boundary: with N = 64, 10 samples remaining and 32 frames, 10
        // go in at position 54, the block completes, and 22 follow at position 0.
        const int32_t c = std::min(frames, remaining_);
        const int32_t p = blockSize_ - remaining_;
        // The chunk's input is read before its output is written, so x and y may be the same
        // buffer.
        takeInput(x, p, c);
        emit(y, p, c);
        if (c == remaining_) {
            completeBlock();
            remaining_ = blockSize_;
        } else {
            remaining_ -= c;
        }
        x += c;
        y += c;
        frames -= c;
    }
}

void CPartitionedConvolver::Segment::takeInput(const double* x, int32_t p, int32_t c)
{
    double* newest = work_ + p;
    double* previous = work_ + blockSize_ + p;
    double* history = history_ + p;
    for (int32_t i = 0; i < c; ++i) {
        previous[i] = history[i];
        history[i] = x[i];
        newest[i] = x[i];
    }
}

void CPartitionedConvolver::Segment::emit(double* y, int32_t p, int32_t c) const
{
    // p + c stays within N: the second half of the inverse transform holds wrapped-around products
    // and is not output.
    const double* out = current_->buffer + p;
    if (emit_ == EEmit::Write) {
        std::copy(out, out + c, y);
    } else {
        for (int32_t i = 0; i < c; ++i)
            y[i] += out[i];
    }
}

void CPartitionedConvolver::Segment::completeBlock()
{
    // The transform overwrites `work_`; `takeInput` refills both halves during the next block.
    setup_->forward(work_);
    accumulate();
    // Freed before `takeNode` below, so that call finds a node and does not allocate.
    freeNodes_.append(current_);
    current_ = accumulators_.pop();
    setup_->inverse(current_->buffer);
    SpectrumNode* next = takeNode();
    next->written = 0;
    accumulators_.append(next);
}

// Both lists hold one node per partition and are walked in step. With three partitions, the tail
// accumulator collects partition 2 from this block, 1 from the next and 0 from the one after, then
// becomes the output.
void CPartitionedConvolver::Segment::accumulate()
{
    const double* x = work_;
    const int32_t n = blockSize_;
    SpectrumNode* a = accumulators_.head;
    for (SpectrumNode* h = partitions_.head; h != nullptr; h = h->next, a = a->next) {
        double* acc = a->buffer;
        const double* spectrum = h->buffer;
        if (a->written != 0) {
            // DC and Nyquist are real; the N - 1 bins between are complex
            acc[0] += spectrum[0] * x[0];
            acc[1] += spectrum[1] * x[1];
            complexMultiplyAdd(x + 2, spectrum + 2, acc + 2, n - 1);
        } else {
            a->written = 1;
            spectrumMultiply(x, spectrum, acc, 2 * n);
        }
    }
    // This must follow the products, since the first product overwrites an accumulator.
    if (preloadPending_) {
        preloadPending_ = false;
        preload();
    }
}

// With partition DC values 4, 2 and 1, accumulator 0 gains 3 times the primed spectrum and
// accumulator 1 gains 1 time; the last lacks nothing, so the loop stops before it.
void CPartitionedConvolver::Segment::preload()
{
    // Accumulator k still lacks the constant input's blocks before the first
    // one, through the partitions after k: their DC values, since a constant
    // block has nothing else.
    double before = 0.0;
    SpectrumNode* a = accumulators_.head;
    for (SpectrumNode* h = partitions_.head; h != nullptr && h->next != nullptr; h = h->next, a = a->next) {
        before += h->buffer[0];
        a->buffer[0] += primedSpectrum_ * (dcSum_ - before);
    }
}

} // namespace zel
