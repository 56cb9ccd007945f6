#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// One timer group (tag "ui:update-timer-group", always named "group-timer"):
// the update timers of one interval, under the window shared data, which
// creates a group at the first join of its interval and destroys it when
// its last member leaves. The group runs one system timer, its child
// "system-timer" made from the run-time template (or class) named by
// "timer-tag" with "interval" in seconds, and on each of its ticks ticks
// every member once: ascending "order-asc", equal orders in joining order.
//
// A member that leaves during a tick is not ticked later in it; one that
// joins during a tick is ticked from the next one. A tick error stops that
// tick. Groups of up to 8 members tick without allocating.
//
// Attributes: "interval" (whole milliseconds), "timer-tag" ("core:timer"
// when empty).

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace zel {

class CUpdateTimer;

class CUpdateTimerGroup : public CObject {
public:
    static constexpr char kTag[] = "ui:update-timer-group";
    static constexpr char kName[] = "group-timer";
    static constexpr char kSystemTimerName[] = "system-timer";
    static constexpr char kDefaultTimerTag[] = "core:timer";

    // Members in descending order; ticked from the end.
    using CMembers = CArray<CUpdateTimer*, 8>;

    CUpdateTimerGroup();
    ~CUpdateTimerGroup() override;

    // CObject::init, then the system timer and its "tick".
    CError* init() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* onSystemTimerTick();

    // Inserts before the first member whose order is not above the new one.
    CError* addTimer(CUpdateTimer* timer);
    // Removes the timer (also from a tick under way); unknown timers are
    // ignored.
    void removeTimer(CUpdateTimer* timer);

    // While nothing of the editor can be seen the group ticks at most every
    // kSlowSeconds (its members still run, their work waits less than
    // that); false restores its own interval.
    static constexpr double kSlowSeconds = 0.25;
    void setSlowed(bool slowed);
    bool isSlowed() const { return slowed_ != 0; }

    const CMembers& getMembers() const { return members_; }
    bool isEmpty() const { return members_.isEmpty(); }
    // Whether a tick of this group is under way.
    bool isTicking() const { return ticking_ != 0; }
    CObject* getSystemTimer() { return systemTimer_.resolve(); }

    static CObject* create() { return new CUpdateTimerGroup(); }
    // Creator-table record: {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CUpdateTimerGroup, "system-timer-tick", onSystemTimerTick);
    }

private:
    CTarget<CObject*> systemTimer_;
    CMembers members_;
    // The members still to be ticked while a tick runs, else null.
    CMembers* snapshot_ = nullptr;
    uint8_t ticking_ = 0;
    uint8_t slowed_ = 0;
    int32_t milliseconds_ = 0;
};

} // namespace zel
