#pragma once
// Main thread only, like the main-loop timer it is.
//
// The editor's update timer (tag "ui:update-timer"): raises its event "tick"
// on the main loop, "fps" times a second; a new "fps" retimes the same timer.
// The editor's client connectors drain their messages on it. For now every
// update timer runs its own main-loop timer; grouping the timers of one
// interval belongs to the editor's windows.
//
// Attributes: "fps" (and the other attributes of CTimerQueued).

#include "Core/CTimerQueued.h"

namespace zel {

class CUpdateTimer : public CTimerQueued {
public:
    static constexpr char kTag[] = "ui:update-timer";

    CUpdateTimer() = default;
    ~CUpdateTimer() override;

    // Creator-table record: {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass}
    static CObject* create() { return new CUpdateTimer(); }
    static void bindClass(CClassInfo& info) { CTimerQueued::bindClass(info); }
};

} // namespace zel
