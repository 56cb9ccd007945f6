#pragma once
// Audio thread, inside the graph's block processing, like every process:
// takes one pooled block per channel and block, allocates nothing else (the
// per-channel state is held inline).
//
// One side of a chain crossfade (CModProcessSeq): it carries a path's signal
// to the point where the old and the new path add up, adapting its rate by a
// power of two on the way, and weights it. The old path's bridge holds full
// weight while the new path warms up and then fades out; the new path's
// bridge holds silence as long and then fades in, along the terminals'
// raised cosine, so that both weights sum to 1. Rate changes:
// - kDecimate: keeps every factor-th sample (for signals already band-limited
//   below the new rate's Nyquist frequency, or briefly while fading);
// - kExtrapolate: factor samples per input sample, continuing the line
//   through the last two input samples (x[i] + k/factor (x[i] - x[i-1])), so
//   that the path gains no delay (zero-stuffing would put full-level images
//   at the half-band filters' transitions, where they ring).
// Both bridges report the same latency (the larger path's), so that their
// common target adds them up without aligning one against the other.

#include "Audio/Processes/CAudioProcessPorts.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CRateChanger.h"

#include <cstdint>

namespace zel {

class CModBridge : public CRateChanger {
public:
    enum class EAdapt { kNone, kDecimate, kExtrapolate };
    enum class EWeight { kFadeOut, kFadeIn };

    // Arms the bridge for a new crossfade: adaptation, factor (1 or a power
    // of two), direction. Clears the per-channel state.
    void start(EAdapt adapt, int32_t factor, EWeight weight);
    // The hold before the fade and the fade, in seconds, counted from the
    // next block; until then the bridge holds its starting weight.
    void schedule(double holdSeconds, double fadeSeconds);
    // The latency reported (in output samples) instead of the bridge's own;
    // -1 for its own.
    void setReportedLatency(int32_t latency) { reportedLatency_ = latency; }

    // The latency and rate of what arrives at the bridge's input, as its
    // sources published them (before the bridge's own block has run).
    int32_t arrivingLatency() const;
    double arrivingRate() const;
    // What the bridge does to a rate and to a latency.
    double outputRate(double inputRate) const;
    int32_t ownLatency(int32_t inputLatency) const;

    void update() override;
    void process() override;

private:
    void publish();
    int32_t reportedLatency() const;
    int32_t outputFrames(int32_t n) const;
    void adaptBlock(int32_t channel, const double* in, double* out, int32_t n);
    // Weights a block of `frames` in place from the shared fade state.
    void weightBlock(double* out, int32_t frames, CAudioProcessTerminalBase::CFadeOscillator& osc) const;
    void advanceSchedule(int32_t frames);
    void countFrames();

    EAdapt adapt_ = EAdapt::kNone;
    int32_t factor_ = 1;
    EWeight weight_ = EWeight::kFadeIn;
    int32_t reportedLatency_ = -1;
    double publishedRate_ = -1.0;
    int32_t publishedLatency_ = -1;
    bool scheduled_ = false;     // hold and fade counted in frames
    bool framesPending_ = false; // scheduled in seconds, counted at the next block
    double holdSeconds_ = 0.0;
    double fadeSeconds_ = 0.0;
    int32_t holdLeft_ = 0; // output frames at the starting weight
    int32_t fadeLeft_ = 0; // output frames of the fade still to run
    CAudioProcessTerminalBase::CFadeOscillator osc_{0.5, 0.5, 2.0};
    double last_[kAudioPortChannels] = {}; // kExtrapolate: the previous input sample
    bool primed_[kAudioPortChannels] = {};
};

} // namespace zel
