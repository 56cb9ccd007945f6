#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// A slow periodic "tick" without a system timer of its own (tag
// "ui:interval-timer"): it rides on the "render" events of the window in
// which its nearest view is shown and ticks at the first render that comes
// at least "interval" seconds after its previous tick (or after its
// creation). No render, no tick. It connects once, in `initChilds`: with no
// view above it, it never ticks; with a view that has no window, it logs
// "No parent CView for the interval timer!" and never ticks.
//
// The clock is the raw monotonic clock, read relative to the module's load
// time (Core/CLoadTime), so that tests can move it.
//
// Attributes: "interval" (seconds; not a number: 0, which ticks at every
// render). A new interval applies from the next render.

#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CIntervalTimer : public CObject {
public:
    static constexpr char kTag[] = "ui:interval-timer";
    static constexpr char kTickEvent[] = "tick";
    static constexpr char kNoWindowMessage[] = "No parent CView for the interval timer!";

    CIntervalTimer();
    ~CIntervalTimer() override;

    // CObject::initChilds, then the connection to the window's "render".
    CError* initChilds() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrInterval(CAttrValue& value);
    // The tick test, on each "render" of the window.
    virtual CError* onUpdateTimer();

    double getInterval() const { return interval_; }
    // Clock reading of the last tick (of the creation before the first).
    uint64_t getLastTick() const { return lastTick_; }
    // The timer's clock in nanoseconds.
    static uint64_t clockNanos();

    static CObject* create() { return new CIntervalTimer(); }
    // Creator-table record: {CIntervalTimer::kTag, &CIntervalTimer::create, &CIntervalTimer::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CIntervalTimer, "interval", attrInterval);
        ZEL_BIND_EVENT(info, CIntervalTimer, "update-timer", onUpdateTimer);
    }

private:
    double interval_ = 0.0;
    uint64_t lastTick_ = 0;
};

} // namespace zel
