/*
 * Delays a stream by whole samples through a ring of equal blocks that are taken from a pool when
 * first touched. `init` must come before `process`, because it supplies the pool and sizes the
 * ring. `process` cuts the input into pieces that stay inside a block, writes each into the ring
 * and then copies it out from one tap, or mixes two taps while a fade runs. A change of delay and
 * the end of a fade both pass through `updateBufferSize`, which may swap the ring for one of
 * another size and renumber its blocks, so positions are worked out anew for each piece.
 */
#include "Audio/Processes/CDSPModDelay.h"

#include "Audio/Env/CAudioBufferPool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zel {

CDSPModDelay::CDSPModDelay() = default;

namespace {

// One output sample of a fade: the old tap at 0.5 + g, the new one at 0.5 - g.
inline double fadeSample(double older, double newer, double g)
{
    // The weights add up to 1 for any g, so equal taps pass unchanged; g = 0.25 gives 0.75 and
    // 0.25.
    return (0.5 + g) * older + (0.5 - g) * newer;
}

inline void copySamples(double* to, const double* from, int32_t n)
{
    std::memcpy(to, from, size_t(n) * sizeof(double));
}

} // namespace

int32_t CDSPModDelay::crossfadeSamples(double sampleRate)
{
    return fadeLengthSamples(kCrossfadeSeconds, sampleRate);
}

CDSPModDelay::CSetup CDSPModDelay::alignment(double sampleRate, EFill fill)
{
    const int32_t length = crossfadeSamples(sampleRate);
    // At 48000 Hz the length is 720 samples. With 256 of slack the ring then needs 976 places, so
    // a single block serves until the delay passes 768.
    return CSetup{kAlignmentSegment, length, length, fill};
}

CDSPModDelay::~CDSPModDelay()
{
    releaseBlocks();
}

void CDSPModDelay::init(CAudioBufferPool* pool, const CSetup& setup)
{
    releaseBlocks();
    ring_.clear();
    ringLength_ = 0;
    pool_ = pool;
    setup_ = setup;
    segmentShift_ = 0;
    // A length of 600 gives a shift of 10 and so 1024-sample blocks; the power of two lets
    // `readBlock` split a position with a shift and a mask.
    while ((1 << segmentShift_) < std::min(setup.segmentLength, kMaxSegment))
        ++segmentShift_;
    setup_.segmentLength = 1 << segmentShift_;
    setup_.crossfadeLength = std::max(setup.crossfadeLength, 1);
    setup_.minimumLength = std::clamp(setup.minimumLength, 0, kMaxDelay);
    fillValue_ = 0.0;
    delay_ = 0;
    previousDelay_ = 0;
    pendingDelay_ = kNoPendingDelay;
    value_ = kPlainValue;
    crossfading_ = false;
    restartHistory();
    updateBufferSize();
}

void CDSPModDelay::setDelay(int32_t samples, double value)
{
    samples = std::clamp(samples, 0, kMaxDelay);
    value_ = value;
    if (crossfading_) {
        // The ring keeps its size for now and is resized when `advanceCrossfade` starts the
        // pending fade. Asking again for the delay being faded to cancels a pending one.
        pendingDelay_ = samples == delay_ ? kNoPendingDelay : samples;
        return;
    }
    if (samples == delay_)
        return;
    if (waiting_)
        delay_ = samples;
    else
        startCrossfade(samples);
    updateBufferSize();
}

void CDSPModDelay::process(const double* in, double* out, int32_t n)
{
    if (n <= 0)
        return;
    // Has to precede the first read or write, as blocks are filled with `fillValue_` when first
    // touched.
    if (waiting_)
        endWait(in, n);
    if (crossfading_)
        readCrossfade(in, out, n);
    else
        readSteady(in, out, n);
}

void CDSPModDelay::reset()
{
    releaseBlocks();
    restartHistory();
    if (crossfading_) {
        stopCrossfade();
        if (pendingDelay_ != kNoPendingDelay)
            delay_ = pendingDelay_;
    }
    pendingDelay_ = kNoPendingDelay;
    updateBufferSize();
}

int32_t CDSPModDelay::getHeldBlockCount() const
{
    int32_t held = 0;
    for (const double* block : ring_)
        held += block != nullptr ? 1 : 0;
    return held;
}

void CDSPModDelay::endWait(const double* in, int32_t n)
{
    if (setup_.fill == EFill::FirstSample) {
        if (n < 1)
            return;
        fillValue_ = in[0];
    } else {
        fillValue_ = 0.0;
    }
    waiting_ = false;
}

void CDSPModDelay::readSteady(const double* in, double* out, int32_t n)
{
    while (n > 0) {
        const int32_t readPosition = writePosition_ - delay_;
        const int32_t piece = std::min({n, kMaxPiece, setup_.segmentLength - writeOffset_, pieceLimit(readPosition)});
        const double* tap = readBlock(readPosition);
        // Written before the read, so that a delay shorter than the piece finds its samples (at
        // delay 0 the tap is this very place), and so that `in` is used up before `out`, perhaps
        // the same block, is overwritten.
        copySamples(writeBlock() + writeOffset_, in, piece);
        copySamples(out, tap, piece);
        in += piece;
        out += piece;
        n -= piece;
        advanceWrite(piece);
    }
}

void CDSPModDelay::readCrossfade(const double* in, double* out, int32_t n)
{
    while (n > 0 && crossfading_) {
        const int32_t newPosition = writePosition_ - delay_;
        const int32_t oldPosition = writePosition_ - previousDelay_;
        // Ending a piece with the fade lets a pending fade start on the very next sample.
        const int32_t piece = std::min({n, kMaxPiece, setup_.segmentLength - writeOffset_, pieceLimit(newPosition),
                                        pieceLimit(oldPosition), fade_.remaining});
        const double* older = readBlock(oldPosition);
        const double* newer = readBlock(newPosition);
        copySamples(writeBlock() + writeOffset_, in, piece);
        for (int32_t i = 0; i < piece; ++i) {
            out[i] = fadeSample(older[i], newer[i], fade_.weight.c);
            advanceFade(fade_.weight);
        }
        in += piece;
        out += piece;
        n -= piece;
        advanceWrite(piece);
        // Comes after `advanceWrite`, because a resize in here rebuilds `writePosition_` from the
        // write offset.
        advanceCrossfade(piece);
    }
    if (n > 0)
        readSteady(in, out, n);
}

void CDSPModDelay::advanceCrossfade(int32_t done)
{
    fade_.remaining -= done;
    if (fade_.remaining > 0)
        return;
    if (pendingDelay_ != kNoPendingDelay)
        startCrossfade(pendingDelay_);
    else
        stopCrossfade();
    updateBufferSize();
}

void CDSPModDelay::startCrossfade(int32_t to)
{
    previousDelay_ = delay_;
    delay_ = to;
    pendingDelay_ = kNoPendingDelay;
    fade_.remaining = setup_.crossfadeLength;
    startFade(fade_.weight, setup_.crossfadeLength);
    crossfading_ = true;
}

void CDSPModDelay::stopCrossfade()
{
    crossfading_ = false;
    previousDelay_ = delay_;
    fade_.remaining = 0;
}

void CDSPModDelay::updateBufferSize()
{
    // While fading, the old tap must stay covered too.
    const int32_t required = crossfading_ ? std::max(delay_, previousDelay_) : delay_;
    const int32_t covered = std::max(required, setup_.minimumLength) + kMaxPiece;
    resizeRing((covered + setup_.segmentLength - 1) / setup_.segmentLength);
}

void CDSPModDelay::resizeRing(int32_t blocks)
{
    const int32_t old = ring_.count();
    if (blocks == old)
        return;
    CArray<double*, 8> fresh;
    fresh.resize(blocks);
    for (double*& place : fresh)
        place = nullptr;
    if (blocks > old && old > 0)
        growKeepingHistory(fresh);
    else if (blocks < old)
        shrinkKeepingHistory(fresh);
    ring_ = std::move(fresh);
    ringLength_ = blocks * setup_.segmentLength;
    writeBlock_ = 0;
    writePosition_ = ringLength_ + writeOffset_;
}

// The write block becomes block 0 and every older block keeps its distance
// behind it. The write block's places from the write offset on hold the
// history one old ring length back, which in the larger ring lies `old`
// blocks behind: it moves there, and those places of the write block read as
// never written.
void CDSPModDelay::growKeepingHistory(CArray<double*>& fresh)
{
    const int32_t old = ring_.count();
    const int32_t blocks = fresh.count();
    // From 2 blocks to 3, the write block goes to 0 and the one behind it to 2, which leaves 1
    // free for the oldest history.
    for (int32_t behind = 0; behind < old; ++behind)
        fresh[(blocks - behind) % blocks] = std::exchange(ring_[(writeBlock_ - behind + old) % old], nullptr);
    double* current = fresh[0];
    if (current == nullptr)
        return;
    double*& oldest = fresh[blocks - old];
    if (writeOffset_ == 0) {
        // At offset 0 the whole write block is oldest history, so the block itself moves and
        // nothing is copied.
        oldest = std::exchange(fresh[0], nullptr);
        return;
    }
    const int32_t upper = setup_.segmentLength - writeOffset_;
    oldest = static_cast<double*>(pool_->alloc(setup_.segmentLength * int32_t(sizeof(double))));
    // The old ring did not reach back this far, so these places take the fill value.
    fill(oldest, writeOffset_);
    copySamples(oldest + writeOffset_, current + writeOffset_, upper);
    fill(current + writeOffset_, upper);
}

// The newest `blocks` blocks stay at their distance behind the write
// position; the write block's places from the write offset on now stand for
// the history `blocks` blocks back, which they take from the block that held
// it. The rest goes back to the pool.
void CDSPModDelay::shrinkKeepingHistory(CArray<double*>& fresh)
{
    const int32_t old = ring_.count();
    const int32_t blocks = fresh.count();
    for (int32_t behind = 0; behind < blocks; ++behind)
        fresh[(blocks - behind) % blocks] = std::exchange(ring_[(writeBlock_ - behind + old) % old], nullptr);
    // From 3 blocks to 2 with the write block at 1, this is index 2, which the loop above left in
    // place.
    double*& older = ring_[(writeBlock_ - blocks + old) % old];
    double*& current = fresh[0];
    if (writeOffset_ == 0) {
        // At offset 0 the whole write block is older than the new ring reaches, so it is replaced
        // instead of patched.
        CAudioBufferPool::releaseAndClear(current);
        current = std::exchange(older, nullptr);
    } else {
        if (current == nullptr)
            current = newFilledBlock();
        const int32_t upper = setup_.segmentLength - writeOffset_;
        if (older != nullptr)
            copySamples(current + writeOffset_, older + writeOffset_, upper);
        else
            fill(current + writeOffset_, upper);
    }
    // Must run before `resizeRing` replaces the table, which still holds the pointers of the
    // blocks left over.
    releaseBlocks();
}

double* CDSPModDelay::writeBlock()
{
    double*& block = ring_[writeBlock_];
    if (block == nullptr)
        block = newFilledBlock();
    return block;
}

// A place never written reads as the fill value; a block is taken when first
// touched by either side.
double* CDSPModDelay::readBlock(int32_t position)
{
    int32_t index = position >> segmentShift_; // below twice the block count
    if (index >= ring_.count())
        index -= ring_.count();
    double*& block = ring_[index];
    if (block == nullptr)
        block = newFilledBlock();
    return block + (position & (setup_.segmentLength - 1));
}

int32_t CDSPModDelay::pieceLimit(int32_t position) const
{
    return setup_.segmentLength - (position & (setup_.segmentLength - 1));
}

void CDSPModDelay::advanceWrite(int32_t n)
{
    writeOffset_ += n;
    // Equality is enough, since no piece runs past the block end.
    if (writeOffset_ == setup_.segmentLength) {
        writeOffset_ = 0;
        writeBlock_ = writeBlock_ + 1 == ring_.count() ? 0 : writeBlock_ + 1;
    }
    // The added ring length keeps the position minus a delay from going negative, so `readBlock`
    // needs at most one subtraction to wrap.
    writePosition_ = ringLength_ + writeBlock_ * setup_.segmentLength + writeOffset_;
}

void CDSPModDelay::releaseBlocks()
{
    for (double*& block : ring_)
        CAudioBufferPool::releaseAndClear(block);
}

void CDSPModDelay::restartHistory()
{
    writeBlock_ = 0;
    writeOffset_ = 0;
    // Needed in `reset` when the ring keeps its size, as `resizeRing` then returns before setting
    // it.
    writePosition_ = ringLength_;
    waiting_ = true;
}

double* CDSPModDelay::newFilledBlock()
{
    double* block = static_cast<double*>(pool_->alloc(setup_.segmentLength * int32_t(sizeof(double))));
    fill(block, setup_.segmentLength);
    return block;
}

void CDSPModDelay::fill(double* at, int32_t n) const
{
    std::fill(at, at + n, fillValue_);
}

} // namespace zel
