#pragma once
// Audio thread: allocates nothing, takes no lock.
//
// The period clock of a measuring module: it cuts the signal into periods
// of P samples at a frame rate and keeps the stream time of the samples seen
// so far. A module's process runs its block through `run`, which hands the
// sink every stretch of samples (`processSegment(offset, count)`) and, at
// each period end, asks it for a record stamped with the middle of the
// period (`makeRecord(time)`).
//
// The rate is the "fps" attribute when it holds text (30 when that is not a
// number), else the editor's display rate as the environment passes it on,
// followed live: after each record the next period is computed from the
// rate then in effect.
//
//   period.configure(fpsText, env->getVizRate());
//   period.reset(sampleRate, blockTime);
//   period.run(n, env->getVizRate(), *this);   // per block

#include "Audio/Env/CAudioEnv.h"

#include <cstdint>

namespace zel {

class CString;

class CStatsPeriod {
public:
    static constexpr double kUnparsableFps = 30.0;

    // Reads the "fps" attribute's text; `envVizRate` is the rate used when
    // the text is empty.
    void configure(const CString& fpsText, double envVizRate);
    // Recomputes the period at the current rate, restarts the countdown and
    // sets the stream time.
    void reset(double sampleRate, double startTime);

    // One block of n samples.
    template<typename Sink> void run(int32_t n, double envVizRate, Sink& sink)
    {
        int32_t offset = 0;
        while (offset < n) {
            const int32_t remaining = n - offset;
            if (countdown_ > remaining) {
                sink.processSegment(offset, remaining);
                countdown_ -= remaining;
                time_ += double(remaining) / sampleRate_;
                return;
            }
            const int32_t count = countdown_;
            time_ += double(count) / sampleRate_;
            sink.processSegment(offset, count);
            sink.makeRecord(time_ + double(period_) * -0.5 / sampleRate_);
            offset += count;
            if (!fixed_) {
                fps_ = envVizRate;
                period_ = periodSamples(sampleRate_, fps_);
            }
            countdown_ = period_;
        }
    }

    // fs / fps rounded half away from zero, raised to even, 32 below 33.
    static int32_t periodSamples(double sampleRate, double fps) { return CAudioEnv::vizFrameSamples(sampleRate, fps); }

    double fps() const { return fps_; }
    bool isFixed() const { return fixed_; }
    int32_t period() const { return period_; }
    int32_t countdown() const { return countdown_; }
    double time() const { return time_; }

private:
    double fps_ = CAudioEnv::kDefaultVizRate;
    bool fixed_ = false;
    double sampleRate_ = CAudioEnv::kDefaultSampleRate;
    int32_t period_ = periodSamples(CAudioEnv::kDefaultSampleRate, CAudioEnv::kDefaultVizRate);
    int32_t countdown_ = period_;
    double time_ = 0.0;
};

} // namespace zel
