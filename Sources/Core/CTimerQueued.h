#pragma once
// A framework object (tag "core:timer") that raises its event "tick" at a
// fixed interval on the main loop, the thread on which the host runs the
// editor. The interval comes from "fps" (ticks per second) or "interval"
// (seconds), whichever was set last; "is-high-precision" is accepted and has
// no effect. The first tick comes one interval after the timer is installed,
// which happens as soon as an interval attribute is applied. The tick calls
// main-thread listeners itself, others through their context's bridge.
//
// The timer never interrupts other main-loop work and is never delivered on
// another thread: all of its work, attribute changes included, runs on the
// main thread, so it takes no lock.

#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Platform/CMainLoop.h"

#include <cstdint>

namespace zel {

class CTimerQueued : public CObject {
public:
    CTimerQueued();
    // A timer destroyed without `uninit` still leaves the main loop.
    ~CTimerQueued() override;

    // Removes the main-loop timer, then drops the object's registrations.
    void uninit() override;

    // "fps": 1 / min(1000, fps) seconds; below 0.001 fps, 1000 seconds.
    virtual CError* attrFps(CAttrValue& value);
    // "interval": max(0.001, seconds).
    virtual CError* attrInterval(CAttrValue& value);
    // "is-high-precision": accepted without effect.
    virtual CError* attrIsHighPrecision(CAttrValue& value);

    // (Re)installs the main-loop timer for the current interval; with no
    // interval (0) no timer runs.
    CError* initTimer();

    // Seconds between ticks; 0 until an attribute sets it.
    double getInterval() const { return interval_; }
    bool isInstalled() const { return installed_ != 0; }

    static CObject* create() { return new CTimerQueued(); }

private:
    // Stores a new interval and reinstalls the timer, unless the interval is
    // unchanged; `line` names the setter in a failure.
    CError* changeInterval(double interval, int32_t line);
    void removeTimer();
    // Runs on the main loop at every firing.
    void tick();

    double interval_ = 0.0;
    uint8_t installed_ = 0;
    CMainLoop* loop_ = nullptr; // the loop the timer is installed on
    CMainLoop::TimerId timer_ = 0;

public:
    // The class binding: the object's own, then the three attributes. The
    // thunks name these lines in the errors they pass on.
    //
    //   "fps"               -> attrFps
    //   "interval"          -> attrInterval
    //   "is-high-precision" -> attrIsHighPrecision
    //
    // Creator-table record: {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CTimerQueued, "fps", attrFps);
        ZEL_BIND_ATTR(info, CTimerQueued, "interval", attrInterval);
        ZEL_BIND_ATTR(info, CTimerQueued, "is-high-precision", attrIsHighPrecision);
    }
};

} // namespace zel
