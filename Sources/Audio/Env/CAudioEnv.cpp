/*
 * Keeps the values shared by the threads of one instance, most of them guarded by one spin lock.
 * For each visualisation chunk, the end time is computed ahead from the running time, which is
 * advanced only after the chunk has run.
 */
#include "Audio/Env/CAudioEnv.h"

#include <cmath>
#include <mutex>

namespace zel {

CAudioEnv::CAudioEnv() = default;

CAudioEnv::~CAudioEnv() = default;

bool CAudioEnv::tryLockBounded()
{
    for (int i = 0; i < kAudioLockTries; ++i) {
        if (lock_.try_lock())
            return true;
        __builtin_ia32_pause();
    }
    return false;
}

bool CAudioEnv::startProcessing()
{
    std::lock_guard<CSpinLock> hold(lock_);
    // Test and change happen under one hold, so of two simultaneous starts only one returns true.
    if (processing_)
        return false;
    processing_ = true;
    return true;
}

bool CAudioEnv::stopProcessing()
{
    std::lock_guard<CSpinLock> hold(lock_);
    if (!processing_)
        return false;
    processing_ = false;
    return true;
}

bool CAudioEnv::setSampleRate(double rate)
{
    if (rate == getSampleRate() || !(rate > 0.0 && std::isfinite(rate)))
        return false;
    std::lock_guard<CSpinLock> hold(lock_);
    sampleRate_.store(rate, std::memory_order_relaxed);
    return true;
}

void CAudioEnv::advanceRunningTime(int32_t frames)
{
    runningTime_ += double(frames) / getSampleRate();
}

void CAudioEnv::beginVizChunkLocked(int32_t frames)
{
    chunkEndTime_ = runningTime_ + double(frames) / getSampleRate();
    // Taken over here only, so a request arriving during a chunk waits for the next one that
    // collects.
    vizRate_ = requestedVizRate_;
}

double CAudioEnv::requestVizRate(double framesPerSecond)
{
    std::lock_guard<CSpinLock> hold(lock_);
    requestedVizRate_ = framesPerSecond;
    return chunkEndTime_;
}

int32_t CAudioEnv::vizFrameSamples(double sampleRate, double framesPerSecond)
{
    const double ratio = sampleRate / framesPerSecond;
    // NaN, negative and tiny ratios all end at the minimum frame.
    if (!(ratio >= 0.0))
        return kMinMeterFrame;
    // Compared before rounding, so an infinite ratio never reaches llround. 44100 / 60 gives 735,
    // then 736.
    int64_t samples = ratio < double(kMaxMeterFrame) ? std::llround(ratio) : kMaxMeterFrame;
    if (samples % 2 != 0)
        samples += 1;
    return samples < 33 ? kMinMeterFrame : int32_t(samples);
}

} // namespace zel
