#include "Core/CTimerQueued.h"

#include <algorithm>
#include <cmath>

namespace zel {

CTimerQueued::CTimerQueued() = default;

namespace {

// Location lines that name the operation which failed.
constexpr int32_t kFpsLine = 18;
constexpr int32_t kIntervalLine = 39;
constexpr int32_t kCreateLine = 207;

} // namespace

CTimerQueued::~CTimerQueued()
{
    removeTimer();
}

void CTimerQueued::uninit()
{
    removeTimer();
    CObject::uninit();
}

CError* CTimerQueued::attrFps(CAttrValue& value)
{
    double fps = value.getDouble(0.0); // not a number: 0
    return changeInterval(fps < 0.001 ? 1000.0 : 1.0 / std::min(1000.0, fps), kFpsLine);
}

CError* CTimerQueued::attrInterval(CAttrValue& value)
{
    return changeInterval(std::max(0.001, value.getDouble(0.0)), kIntervalLine);
}

CError* CTimerQueued::attrIsHighPrecision(CAttrValue&)
{
    return nullptr;
}

CError* CTimerQueued::changeInterval(double interval, int32_t line)
{
    // Re-applying the same value (a re-evaluated reference) costs nothing.
    if (std::fabs(interval - interval_) <= 2.2204461e-16 * (std::fabs(interval) + std::fabs(interval_)))
        return nullptr;
    interval_ = interval;
    if (CError* err = initTimer())
        return CError::add(err, __FILE__, line, getFullName());
    return nullptr;
}

CError* CTimerQueued::initTimer()
{
    removeTimer();
    if (!(interval_ > 0.0))
        return nullptr;
    CMainLoop& loop = CMainLoop::instance();
    CMainLoop::TimerId id = 0;
    int status = loop.addTimer(
        interval_, [this] { tick(); }, id);
    if (status != 0)
        return CError::add(nullptr, __FILE__, kCreateLine, getFullName(),
                           "@zelstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
                           CString::fromInt16(int16_t(status)));
    loop_ = &loop;
    timer_ = id;
    installed_ = 1;
    return nullptr;
}

void CTimerQueued::removeTimer()
{
    if (installed_)
        loop_->removeTimer(timer_);
    installed_ = 0;
    loop_ = nullptr;
    timer_ = 0;
}

void CTimerQueued::tick()
{
    // Listeners on the main thread are called from the loop's own tick: a
    // post through the event bridge would wake the host's loop once more
    // for every tick. Those of other threads still get it posted. A
    // listener's failure does not stop the timer.
    CError::logAndRelease(raiseEvent(CString("tick")));
}

} // namespace zel
