#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// The editor's update timer (tag "ui:update-timer"): raises its event "tick"
// at a rate given by "fps" (ticks per second) or "interval" (seconds),
// whichever was applied last, in whole milliseconds. It runs no system timer
// of its own: it joins the timer group of its interval, kept by the window
// shared data ("ui.window-shared-data"), whose one main-loop timer ticks
// all its members in ascending "order-asc" (equal values in joining order).
// A new rate moves the timer to the group of the new interval at once, where
// it counts as the newest member. Its owner listens to its "tick".
//
// Attributes: "fps", "interval"; "order-asc" is read once, by `init`.
// Without the shared data in its tree a new rate fails with an error naming
// the path.

#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CUpdateTimer : public CObject {
public:
    static constexpr char kTag[] = "ui:update-timer";
    static constexpr char kTickEvent[] = "tick";
    // The interval of a timer that is in no group.
    static constexpr int32_t kNoInterval = -1;

    CUpdateTimer();
    ~CUpdateTimer() override;

    // CObject::init, then "order-asc".
    CError* init() override;
    // Leaves the group, then drops the object's registrations.
    void uninit() override;

    // --- virtual operations after those of CObject, in this order
    // fps clamped to [0.001, 1000], interval = 1000 / fps ms rounded.
    virtual CError* attrFps(CAttrValue& value);
    // Seconds (not a number: 0), times 1000 rounded.
    virtual CError* attrInterval(CAttrValue& value);

    // Moves the timer to the group of `milliseconds` (at least 1); the same
    // interval again changes nothing.
    CError* setInterval(int32_t milliseconds);
    // Raises "tick" to the listeners of this thread.
    CError* tick();

    // Milliseconds, kNoInterval before the first rate is applied.
    int32_t getInterval() const { return interval_; }
    int32_t getOrder() const { return order_; }

    // The conversions of the two setters, halves away from zero.
    static int32_t fpsToMilliseconds(double fps);
    static int32_t secondsToMilliseconds(double seconds);

    static CObject* create() { return new CUpdateTimer(); }
    // Creator-table record: {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CUpdateTimer, "fps", attrFps);
        ZEL_BIND_ATTR(info, CUpdateTimer, "interval", attrInterval);
    }

private:
    int32_t interval_ = kNoInterval;
    int32_t order_ = 0;
};

} // namespace zel
