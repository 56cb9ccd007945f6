#pragma once
// Audio thread: `process`, `setDelay` and `reset` run on the thread that runs
// the instance's graph; no lock. Ring blocks come from the instance's buffer
// pool when first touched and go back to it on reset, resize and
// destruction; the ring's table of block pointers grows from the pooled
// allocator only past 8 blocks.
//
// A whole-sample delay line on pooled blocks. A change of delay while the
// line runs is crossfaded over `crossfadeLength` samples with a raised cosine
// (old tap at full weight first), and a further change during the fade waits
// for its end. It serves two users:
// - latency alignment at a process's inputs (`alignment`: 1024-sample
//   blocks, a ring of at least the crossfade length, fill from zero or from
//   the first input sample);
// - modules that add a fixed latency (decimator, latency uniformer): `init`
//   with 512-sample segments and no minimum length.
//
//   CDSPModDelay line;
//   line.init(&pool, CDSPModDelay::alignment(rate, CDSPModDelay::EFill::Zero));
//   line.setDelay(584);            // before the first block: taken at once
//   line.process(in, out, frames); // in and out may be the same block
//
// The ring holds N blocks of `segmentLength` samples, N = ceil((max(required,
// minimum length) + 256) / segmentLength), where required is the delay (and
// while fading the larger of both delays). Work is done in pieces of at most
// 256 samples, each written before it is read; the 256 samples of slack keep
// a piece's writes from reaching samples the same piece still reads. When the
// ring is resized while running, the newest history keeps its distance behind
// the write position, so both taps of a fade read real audio.

#include "Audio/VORUD/CDCDAWFade.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;

class CDSPModDelay : public CCheckedObject {
public:
    static constexpr int32_t kAlignmentSegment = 1024;
    static constexpr int32_t kModuleSegment = 512;
    static constexpr int32_t kMaxSegment = 1 << 16;
    static constexpr int32_t kMaxPiece = 256;
    static constexpr double kCrossfadeSeconds = 0.015;
    // The second value of `setDelay` that every user passes.
    static constexpr double kPlainValue = 0.5;
    // Longest delay taken (samples); longer requests are cut to it, so that
    // the ring arithmetic stays inside 32 bits.
    static constexpr int32_t kMaxDelay = 1 << 24;
    static constexpr int32_t kNoPendingDelay = -1;

    // What ring places that were never written read as.
    enum class EFill {
        Zero,        // 0.0
        FirstSample, // the first sample of the first block ("is-comp-input")
    };

    struct CSetup {
        int32_t segmentLength = kModuleSegment; // rounded up to a power of two
        int32_t crossfadeLength = 1;
        int32_t minimumLength = 0; // the ring always covers at least this delay
        EFill fill = EFill::Zero;
    };

    // The crossfade length at a sample rate: 0.015 s rounded half away from
    // zero, and at least one sample (a rate below 33.3 Hz, or the initial 1.0
    // of a connection, would otherwise give a fade of no length and a cosine
    // of pi / 0).
    static int32_t crossfadeSamples(double sampleRate);
    // The set-up of a latency-alignment line at an input rate.
    static CSetup alignment(double sampleRate, EFill fill);

    CDSPModDelay();
    // Releases every ring block.
    ~CDSPModDelay() override;
    CDSPModDelay(const CDSPModDelay&) = delete;
    CDSPModDelay& operator=(const CDSPModDelay&) = delete;

    // Stores the set-up, releases held blocks, zeroes the delay (second value
    // 0.5), stops any fade, makes the line wait for its first block and sizes
    // the ring. The pool must outlive the line.
    void init(CAudioBufferPool* pool, const CSetup& setup);

    // A new delay in samples (negative counts as 0). Before the first block
    // it is taken at once; while running it starts a fade from the current
    // delay; during a fade it is kept as pending (none when it equals the
    // delay being faded to) and faded to once the running fade ends.
    // `value` is kept with the delay; a line that is not fading takes a new
    // value with an unchanged delay without a fade.
    void setDelay(int32_t samples, double value = kPlainValue);

    // Delays n frames of `in` into `out` (the same block is allowed). The
    // first call with at least one frame ends the wait for the first block,
    // taking the fill value from in[0] when the line fills from the first
    // sample.
    void process(const double* in, double* out, int32_t n);

    // Forgets the history: every ring block goes back to the pool, the line
    // waits for its first block again, a running fade ends at once (a pending
    // delay becomes the delay) and the ring is sized for the delay.
    void reset();

    // --- state, for the owner and for tests
    int32_t getDelay() const { return delay_; }
    int32_t getPreviousDelay() const { return previousDelay_; }
    int32_t getPendingDelay() const { return pendingDelay_; }
    double getValue() const { return value_; }
    bool isCrossfading() const { return crossfading_; }
    bool isWaiting() const { return waiting_; }
    int32_t getCrossfadeLength() const { return setup_.crossfadeLength; }
    int32_t getSegmentLength() const { return setup_.segmentLength; }
    double getFillValue() const { return fillValue_; }
    int32_t getRingBlockCount() const { return ring_.count(); }
    // Ring blocks taken from the pool so far (not counting empty places).
    int32_t getHeldBlockCount() const;

private:
    // The weight oscillator of a fade: the old tap gets 0.5 + g, the new one
    // 0.5 - g, g = 0.5 cos(k pi / L) at the k-th sample.
    struct CFade {
        CDCDAWFadeOsc weight{};
        int32_t remaining = 0;
    };

    void endWait(const double* in, int32_t n);
    void readSteady(const double* in, double* out, int32_t n);
    void readCrossfade(const double* in, double* out, int32_t n);
    // Counts `done` fade samples; at the end starts the pending fade or
    // returns to the steady routine.
    void advanceCrossfade(int32_t done);
    void startCrossfade(int32_t to);
    void stopCrossfade();

    // The ring for the current delays.
    void updateBufferSize();
    void resizeRing(int32_t blocks);
    void growKeepingHistory(CArray<double*>& fresh);
    void shrinkKeepingHistory(CArray<double*>& fresh);

    // Write position handling; pieces never cross a block end.
    double* writeBlock();
    double* readBlock(int32_t position);
    int32_t pieceLimit(int32_t position) const;
    void advanceWrite(int32_t n);
    void releaseBlocks();
    void restartHistory();
    double* newFilledBlock();
    void fill(double* at, int32_t n) const;

    CAudioBufferPool* pool_ = nullptr;
    CSetup setup_;
    int32_t segmentShift_ = 0; // log2 of the segment length
    double fillValue_ = 0.0;
    bool waiting_ = true;
    CArray<double*, 8> ring_;
    int32_t ringLength_ = 0;
    int32_t writeBlock_ = 0;
    int32_t writeOffset_ = 0;
    int32_t writePosition_ = 0; // ringLength_ + writeBlock_ * segment + writeOffset_
    int32_t delay_ = 0;
    int32_t previousDelay_ = 0;
    int32_t pendingDelay_ = kNoPendingDelay;
    double value_ = kPlainValue;
    bool crossfading_ = false;
    CFade fade_;
};

} // namespace zel
