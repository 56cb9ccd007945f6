/*
 * Turns either rate attribute into whole milliseconds and keeps the timer in the matching group of
 * the window shared data. Both attribute setters end in setInterval, which leaves the old group,
 * stores the new interval and then joins. Ticks come back through tick, which raises the event.
 * interval_ also tells uninit whether there is a group to leave.
 */
#include "UI/CUpdateTimer.h"

#include "UI/Windows/CWindowSharedData.h"

#include <climits>
#include <cmath>

namespace zel {

CUpdateTimer::CUpdateTimer() = default;

namespace {

const CString& tickEvent()
{
    static const CString name(CUpdateTimer::kTickEvent);
    return name;
}

// Rounds half away from zero into [1, INT32_MAX]; not a number gives 1.
int32_t toMilliseconds(double ms)
{
    // Written as a negated comparison so that not-a-number takes this branch and never reaches the
    // cast.
    if (!(ms >= 1.0))
        return 1;
    if (ms >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(std::round(ms));
}

} // namespace

CUpdateTimer::~CUpdateTimer() = default;

int32_t CUpdateTimer::fpsToMilliseconds(double fps)
{
    // The lower bound keeps the division finite: 0 fps becomes 0.001, giving 1000000 ms, while 30
    // fps gives 33.33, so 33 ms.
    if (!(fps >= 0.001)) // also not a number
        fps = 0.001;
    if (fps > 1000.0)
        fps = 1000.0;
    return toMilliseconds(std::round(1000.0 / fps));
}

int32_t CUpdateTimer::secondsToMilliseconds(double seconds)
{
    return toMilliseconds(std::round(seconds * 1000.0));
}

CError* CUpdateTimer::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    order_ = getAttrInt(CString("order-asc"));
    return nullptr;
}

void CUpdateTimer::uninit()
{
    if (interval_ != kNoInterval) {
        // Missing shared data is tolerated here, unlike in setInterval, because uninit has no way
        // to return an error.
        if (auto* shared = dynamic_cast<CWindowSharedData*>(findObject(CString(CWindowSharedData::kPath))))
            shared->removeUpdateTimer(this);
        interval_ = kNoInterval;
    }
    CObject::uninit();
}

CError* CUpdateTimer::attrFps(CAttrValue& value)
{
    return setInterval(fpsToMilliseconds(value.getDouble(0.0)));
}

CError* CUpdateTimer::attrInterval(CAttrValue& value)
{
    return setInterval(secondsToMilliseconds(value.getDouble(0.0)));
}

CError* CUpdateTimer::setInterval(int32_t milliseconds)
{
    if (milliseconds < 1)
        milliseconds = 1;
    if (milliseconds == interval_)
        return nullptr;
    // A timer outside an editor tree has no groups to join: an error, not a
    // null dereference.
    CWindowSharedData* shared = nullptr;
    if (CError* err = findObjectChecked(shared, CString(CWindowSharedData::kPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    // The order matters: the timer still reports its old interval while it leaves and already
    // reports the new one when it joins.
    shared->removeUpdateTimer(this);
    interval_ = milliseconds;
    if (CError* err = shared->getTimerGroup(this))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUpdateTimer::tick()
{
    if (CError* err = raiseEvent(tickEvent()))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

} // namespace zel
