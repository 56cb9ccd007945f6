// The audio environment: the processing flag, the sample rate, the audio time,
// the visualisation rate with the meters' frame length, and the bounded try
// of its lock.
#include "Audio/Env/CAudioEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>

using namespace zel;

namespace {

// Runs `call` on another thread and gives up after a few seconds, so that a
// call that spins on a held lock fails the test instead of hanging it.
template <typename F>
bool finishesWhileLocked(CAudioEnv& env, F call)
{
    std::lock_guard<CSpinLock> hold(env.lock());
    std::future<void> done = std::async(std::launch::async, call);
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(AudioEnv, StartsWithItsDefaults)
{
    CAudioEnv env;
    EXPECT_EQ(env.getSampleRate(), 44100.0);
    EXPECT_EQ(env.getVizRate(), 30.0);
    EXPECT_EQ(env.getRequestedVizRateLocked(), 30.0);
    EXPECT_EQ(env.getLatency(), 0);
    EXPECT_EQ(env.getRunningTime(), 0.0);
    EXPECT_EQ(env.getChunkEndTimeLocked(), 0.0);
    EXPECT_FALSE(env.isProcessingLocked());
}

TEST(AudioEnv, ProcessingFlagChangesOnlyOnce)
{
    CAudioEnv env;
    EXPECT_FALSE(env.stopProcessing()); // stopping while stopped does nothing
    EXPECT_TRUE(env.startProcessing());
    EXPECT_FALSE(env.startProcessing());
    EXPECT_TRUE(env.isProcessingLocked());
    EXPECT_TRUE(env.stopProcessing());
    EXPECT_FALSE(env.stopProcessing());
    EXPECT_FALSE(env.isProcessingLocked());
}

TEST(AudioEnv, SameSampleRateDoesNothingNotEvenLock)
{
    CAudioEnv env;
    bool changed = true;
    // Another thread holds the lock: a call that tried to take it would spin.
    EXPECT_TRUE(finishesWhileLocked(env, [&] { changed = env.setSampleRate(44100.0); }));
    EXPECT_FALSE(changed);

    EXPECT_TRUE(env.setSampleRate(48000.0));
    EXPECT_EQ(env.getSampleRate(), 48000.0);
    EXPECT_FALSE(env.setSampleRate(48000.0));
}

TEST(AudioEnv, SampleRateThatIsNoPositiveNumberIsRefused)
{
    CAudioEnv env;
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(env.setSampleRate(rate));
        EXPECT_EQ(env.getSampleRate(), 44100.0);
    }
}

TEST(AudioEnv, RunningTimeAndChunkEndFollowTheSampleRate)
{
    CAudioEnv env;
    env.advanceRunningTime(441);
    EXPECT_DOUBLE_EQ(env.getRunningTime(), 0.01);

    EXPECT_TRUE(env.setSampleRate(48000.0));
    EXPECT_DOUBLE_EQ(env.requestVizRate(60.0), 0.0); // answers with the last chunk end
    {
        std::lock_guard<CSpinLock> hold(env.lock());
        env.beginVizChunkLocked(480);
    }
    EXPECT_DOUBLE_EQ(env.getChunkEndTimeLocked(), 0.02);
    EXPECT_EQ(env.getVizRate(), 60.0); // the request came into effect
    EXPECT_DOUBLE_EQ(env.requestVizRate(30.0), 0.02);
    EXPECT_EQ(env.getVizRate(), 60.0); // until the next collecting chunk
}

TEST(AudioEnv, MeterFrameIsTheNearestEvenSampleCountOfAtLeast32)
{
    struct Case {
        double sampleRate;
        double fps;
        int32_t samples;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {44100.0, 30.0, 1470}, {44100.0, 144.0, 306}, // 306.25
        {31.0, 1.0, 32},       {33.0, 1.0, 34},        {32.5, 1.0, 34},  // 33, odd
        {1470.5, 1.0, 1472},   {1469.4, 1.0, 1470},   {10.0, 1.0, 32},
        {44100.0, 0.0, CAudioEnv::kMaxMeterFrame},   {44100.0, -30.0, 32},
        {nan, 30.0, 32},       {inf, 30.0, CAudioEnv::kMaxMeterFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz at " << c.fps << " fps");
        EXPECT_EQ(CAudioEnv::vizFrameSamples(c.sampleRate, c.fps), c.samples);
    }

    CAudioEnv env;
    EXPECT_EQ(env.meterFrameSamples(44100.0), 1470);
    env.requestVizRate(144.0);
    {
        std::lock_guard<CSpinLock> hold(env.lock());
        env.beginVizChunkLocked(64);
    }
    EXPECT_EQ(env.meterFrameSamples(44100.0), 306);
}

TEST(AudioEnv, BoundedTryGivesUpWhileAnotherThreadHoldsTheLock)
{
    CAudioEnv env;
    bool got = true;
    EXPECT_TRUE(finishesWhileLocked(env, [&] { got = env.tryLockBounded(); }));
    EXPECT_FALSE(got);

    ASSERT_TRUE(env.tryLockBounded());
    EXPECT_FALSE(env.lock().try_lock()); // now held by this thread
    env.lock().unlock();
}

} // namespace
