#pragma once
// Main thread only.
//
// The editor's window opener ("ui:window-opener", found at
// "ui.window-shared-data.window-opener"): creates windows and popups from
// run-time templates under a given view, on request. A request may name a
// window to wait for (a popup whose close is under way, destroyed later
// through the event bridge); it is then held until a poll no longer finds
// that window, or dropped unopened when a poll still finds it more than
// "wait-timeout" seconds after the request.
//
// Polls run at every request and at each tick of the child "update-timer"
// (an interval timer from the template "interval-timer-tag", every
// "update-interval" seconds), which exists exactly while requests are
// pending. An interval timer ticks only with the renders of the window of
// its nearest view: under the shared data (no view above) it never ticks,
// and a held request is looked at again by the next request.
//
// Attributes, read when used: "wait-timeout", "update-interval",
// "interval-timer-tag".

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CWindowOpener : public CObject {
public:
    static constexpr char kTag[] = "ui:window-opener";
    // The poll timer's child name, and the opener's handler of its tick.
    static constexpr char kPollTimerName[] = "update-timer";
    static constexpr char kPollEvent[] = "update-timer";

    // A held request (owned by the opener).
    struct CRequest {
        // Full name of the view the window is created under.
        CString parentPath;
        // Run-time template of the window's root object.
        CString tag;
        CString name;
        CAttrMap args;
        // A creation error goes to the parent's error popup instead of back
        // to the caller.
        bool showErrors = false;
        // Full name of an object that must be gone first; empty: none.
        CString waitPath;
        // Seconds since the module was loaded.
        double requestTime = 0.0;
        double waitTimeout = 0.0;
        // Its window is being created now.
        bool opening = false;
    };

    CWindowOpener();
    ~CWindowOpener() override;

    static CObject* create() { return new CWindowOpener(); }

    // Stores the request (replacing a pending one of the same parent and
    // tag; `args` is copied) and polls at once. Virtual for test stand-ins.
    virtual CError* openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                               const CString& waitFor, bool showError);

    // --- virtual operations after those of CObject, in this order
    // A tick of the poll timer: the poll.
    virtual CError* onUpdateTimer();

    // Opens what no longer waits, drops what waited too long. A request
    // whose creation fails is dropped too, and its error returned.
    CError* poll();

    // Creates the requested window under its parent view; a parent that is
    // gone or is no view opens nothing.
    CError* performOpen(const CRequest& request);
    // Makes or destroys the poll timer so that it exists exactly while
    // requests are pending.
    CError* updatePollTimer();

    const CArray<CRequest*, 8>& getPending() const { return pending_; }
    CObject* getPollTimer() const { return pollTimer_; }

    // Creator-table record: {CWindowOpener::kTag, &CWindowOpener::create, &CWindowOpener::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CWindowOpener, "update-timer", onUpdateTimer);
    }

protected:
    CError* pollPending();
    // Takes the request out of the pending list; it is freed after the
    // outermost poll.
    void retire(CRequest* request);

    // Fields in record order (after CObject's).
    CArray<CRequest*, 8> pending_;
    CObject* pollTimer_ = nullptr;
    // Opened or dropped during the running polls.
    CArray<CRequest*, 8> retired_;
    int32_t pollDepth_ = 0;
    // In the poll timer's tick (it cannot be destroyed there).
    bool ticking_ = false;
};

} // namespace zel
