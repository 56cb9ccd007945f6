#pragma once
// Audio thread: `tryLockBounded`, the `...Locked` calls inside it, the readers
// and the running time; allocates nothing, never waits unboundedly.
// Main thread (or whichever thread the host sets up and starts processing
// on): `startProcessing`, `stopProcessing`, `setSampleRate`, `requestVizRate`
// and appends to the pending change list under `lock()`; these spin on the
// lock, which every holder keeps for a few loads and stores only.
//
// "audio:audio-env": the few values the whole audio side of one plug-in
// instance shares (processing flag, sample rate, latency, audio time and the
// visualisation rate), and the spin lock under which the editor thread and
// the audio thread meet. By convention the same lock guards the parameter
// collector's pending change list and the visualisation collector's request
// state; it is held only for a few loads and stores, never across a call that
// could block.
//
// Who uses what:
// - Plug-in wrapper: `startProcessing` / `stopProcessing` (go on with the
//   start or stop steps only when they return true), `setSampleRate` (mark the
//   rate changed and send "update-sample-rate" only when it returns true), per
//   chunk `tryLockBounded`, then `beginVizChunkLocked` when the chunk collects
//   visualisation data, the two collectors' exchanges, unlock; after each
//   chunk `advanceRunningTime`.
// - Parameter collector: appends its change nodes under `lock()` and reads
//   `isProcessingLocked()` there to choose between merging and appending; the
//   audio thread's take of the list uses `tryLockBounded` and, when it fails,
//   leaves the list for the next chunk.
// - Output process: `setLatency` from its update (audio thread).
// - Visualisation collector: `requestVizRate` on "request-viz-data".
// - Meter modules: `meterFrameSamples`.
//
// Example, an append from any thread and the audio thread's take:
//   { std::lock_guard<CSpinLock> hold(env->lock()); link(node, env->isProcessingLocked()); }
//   if (env->tryLockBounded()) {
//       std::lock_guard<CSpinLock> hold(env->lock(), std::adopt_lock);
//       taken = std::exchange(pending, nullptr);
//   }

#include "Core/CObject.h"
#include "Core/CSpinLock.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CAudioEnv : public CObject {
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr double kDefaultVizRate = 30.0; // frames per second
    // Tries of `tryLockBounded`: a few microseconds at most, enough for a
    // holder that is running, short enough that the audio thread does not
    // starve one that was preempted inside the section.
    static constexpr int kAudioLockTries = 128;
    // Visualisation frames: never fewer samples than this.
    static constexpr int32_t kMinMeterFrame = 32;
    static constexpr int32_t kMaxMeterFrame = 1 << 30;

    CAudioEnv();
    ~CAudioEnv() override;

    // Creator-table record: {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass}
    static CObject* create() { return new CAudioEnv(); }

    // --- the lock
    CSpinLock& lock() { return lock_; }
    // Tries the lock up to kAudioLockTries times; true when it is now held by
    // the caller (who unlocks it), false when another thread kept it.
    bool tryLockBounded();

    // --- processing (takes the lock)
    // True when processing was off and is now on.
    bool startProcessing();
    // True when processing was on and is now off.
    bool stopProcessing();
    // The flag; the caller holds the lock.
    bool isProcessingLocked() const { return processing_; }

    // --- sample rate
    // Stores a rate that differs from the stored one (exact comparison) under
    // the lock and returns true; an equal rate returns false and touches
    // nothing, the lock included. A rate that is not a positive finite number
    // is refused the same way (the caller reports it), so that no audio time
    // or frame length is ever divided by it.
    bool setSampleRate(double rate);
    // Read without the lock.
    double getSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // --- latency of the whole graph, in samples
    void setLatency(int32_t samples) { latency_.store(samples, std::memory_order_relaxed); }
    int32_t getLatency() const { return latency_.load(std::memory_order_relaxed); }

    // --- audio time (the thread that runs the graph)
    double getRunningTime() const { return runningTime_; }
    // After each chunk run through the graph: running time += frames / rate.
    void advanceRunningTime(int32_t frames);
    // Start of a chunk that collects visualisation data, with the lock held:
    // the chunk end time becomes running time + frames / rate, and the rate
    // last requested by the editor comes into effect.
    void beginVizChunkLocked(int32_t frames);
    double getChunkEndTimeLocked() const { return chunkEndTime_; }

    // --- visualisation rate
    // "request-viz-data": under the lock stores the editor's display frame
    // rate as the requested rate and returns the chunk end time, with which
    // the answer begins.
    double requestVizRate(double framesPerSecond);
    // The rate in effect on the audio side.
    double getVizRate() const { return vizRate_; }
    double getRequestedVizRateLocked() const { return requestedVizRate_; }
    // Samples per visualisation frame of a meter running at `meterSampleRate`
    // at the rate in effect.
    int32_t meterFrameSamples(double meterSampleRate) const { return vizFrameSamples(meterSampleRate, vizRate_); }
    // The nearest integer to sampleRate / framesPerSecond (halves away from
    // zero), raised to the next even number when odd; kMinMeterFrame when
    // below 33 (also for a rate that gives no number), at most kMaxMeterFrame.
    static int32_t vizFrameSamples(double sampleRate, double framesPerSecond);

private:
    CSpinLock lock_;
    bool processing_ = false;                           // locked
    std::atomic<double> sampleRate_{kDefaultSampleRate}; // written under the lock
    std::atomic<int32_t> latency_{0};
    double runningTime_ = 0.0;                          // graph thread
    double chunkEndTime_ = 0.0;                         // locked
    double vizRate_ = kDefaultVizRate;                  // written under the lock, audio thread
    double requestedVizRate_ = kDefaultVizRate;         // locked
};

} // namespace zel
