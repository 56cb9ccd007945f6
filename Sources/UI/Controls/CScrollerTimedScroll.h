#pragma once
// Main thread only.
//
// The timing of a scroller bar's timed scrolling, without the view: paging
// (a press in the track beside the thumb jumps a frame at once, then, after
// a hold time, a frame at a fixed rate until the thumb covers the pressed
// point) and continuous step scrolling (a step at once, then a step on every
// timer tick after the hold time). Amounts are fractions of the content;
// times are seconds on any monotonic clock the caller chooses.
//
// A step size of 0 or less, or a frame size or speed that rounds to no step,
// starts nothing: the step counts are whole multiples of the step size.

namespace zel {

class CScrollerTimedScroll {
public:
    // The bar's numbers, in screens (fractions of the visible range).
    struct CSettings {
        double stepSize = 0.0;
        double frameSize = 0.0;
        double screensPerSecond = 0.0;
        double holdTime = 0.0;
        double fastFps = 0.0;
    };
    enum class Kind { Paging, Stepping };
    // Continuous stepping repeats on every tick of the timer.
    static constexpr double kEveryTick = 9999.0;
    static constexpr double kNoTarget = -1.0;

    // Starts scrolling in `direction` (+1 or -1) for a visible `ratio`; the
    // signed offset change of the first jump in `firstJump`. False (and
    // nothing started) when the settings give no step. `tickSeconds` is the
    // timer's interval; `target` the track fraction where paging stops.
    bool start(const CSettings& settings, Kind kind, double direction, double target, double ratio,
               double tickSeconds, double now, double& firstJump);
    void stop() { active_ = false; }
    bool isActive() const { return active_; }

    // On a timer tick with the visible range [offset, offset + ratio]: the
    // signed offset change due now in `step`, or false for none. The next
    // repetition is due only after `commit` (so a failed jump can be retried).
    bool due(double now, double offset, double ratio, double& step) const;
    void commit(double now);

    // The pointer moved to a track fraction: the step turns towards it
    // (before the body zone: backwards) and paging aims at it.
    void aimAt(bool beforeBody, double target);

    double getStep() const { return step_; }
    double getTarget() const { return target_; }
    double getRate() const { return rate_; }
    double getNextTime() const { return nextTime_; }

private:
    bool active_ = false;
    double rate_ = 0.0;
    double step_ = 0.0;
    double target_ = kNoTarget;
    double nextTime_ = 0.0;
};

} // namespace zel
