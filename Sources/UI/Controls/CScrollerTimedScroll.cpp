/*
 * Works out when a timed scroll is due and by how much, without moving anything itself. start
 * fixes the signed step and the end of the hold time, due reports a step on a tick, and commit
 * sets the time of the next one once the caller has applied it.
 */
#include "UI/Controls/CScrollerTimedScroll.h"

#include <cmath>
#include <limits>

namespace zel {

bool CScrollerTimedScroll::start(const CSettings& settings, Kind kind, double direction, double target,
                                 double ratio, double tickSeconds, double now, double& firstJump)
{
    firstJump = 0.0;
    const double u = settings.stepSize;
    if (!(u > 0.0))
        return false;
    const bool paging = kind == Kind::Paging;
    const double first = paging ? settings.frameSize : u;
    const double perRepetition = paging ? settings.frameSize : tickSeconds * settings.screensPerSecond;
    // Both amounts become whole counts of the step size: a frame of 0.9 with steps of 0.1 is 9
    // steps, and at ratio 0.2 the first jump is 0.18 of the content.
    const double firstSteps = std::round(first / u);
    const double repeatSteps = std::round(perRepetition / u);
    if (!(firstSteps > 0.0) || !(repeatSteps > 0.0) || !std::isfinite(firstSteps) || !std::isfinite(repeatSteps))
        return false;
    firstJump = firstSteps * u * ratio * direction;
    // At kEveryTick the wait after a commit is about 0.1 milliseconds, so in practice the timer's
    // interval sets the pace.
    rate_ = paging ? settings.fastFps : kEveryTick;
    step_ = repeatSteps * u * direction * ratio;
    nextTime_ = now + settings.holdTime;
    target_ = target;
    active_ = true;
    return true;
}

bool CScrollerTimedScroll::due(double now, double offset, double ratio, double& step) const
{
    step = 0.0;
    if (!active_ || !(now > nextTime_))
        return false;
    // Paging has reached the pressed point once the thumb covers it.
    if (target_ >= offset && target_ <= offset + ratio)
        return false;
    step = step_;
    return true;
}

void CScrollerTimedScroll::commit(double now)
{
    // Without a rate there is no further repetition.
    nextTime_ = rate_ > 0.0 ? now + 1.0 / rate_ : std::numeric_limits<double>::infinity();
}

// Only the sign of the step changes; its size stays as start computed it.
void CScrollerTimedScroll::aimAt(bool beforeBody, double target)
{
    step_ = beforeBody ? -std::fabs(step_) : std::fabs(step_);
    target_ = target;
}

} // namespace zel
