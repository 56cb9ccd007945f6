#pragma once
// Main thread only.
//
// The editor's window closer ("ui:window-closer", found at
// "ui.window-shared-data.window-closer"): the negotiated close of a window.
// The window shared data opens a request for the window (`newRequest`),
// lists the root views it closes (`addWindow`: the window's own and those
// of the windows inside it) and starts it (`startClose`). Every listed root
// view is asked with "pre-close-window" ("queue-id", "window-closer") and
// answers "confirm-close-window" or "deny-close-window" ("queue-id",
// "window") on the closer, at once or later. Once all have confirmed, the
// closer runs "perform-close-window" on the window. A denial removes the
// request once every view listed before the denying one has answered.
//
// Queue ids start at 1 and are never reused. A request that can no longer
// complete goes when its window is destroyed (`forgetWindow`).

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CWindowCloser : public CObject {
public:
    static constexpr char kTag[] = "ui:window-closer";

    struct CRequest {
        // Full names of the root views asked, in the order added.
        CStringArray names;
        // Per name: 1 once answered; 1 confirmed, 0 denied.
        CArray<uint8_t, 8> answered;
        CArray<uint8_t, 8> verdicts;
        // Full name of the window to close.
        CString window;
    };

    CWindowCloser() = default;

    static CObject* create() { return new CWindowCloser(); }

    // What the window shared data calls, in this order; virtual for test
    // stand-ins.
    // Opens a request for the window `windowName` (a full name); its id.
    virtual int32_t newRequest(const CString& windowName);
    // Adds the root view `rootViewName` (a full name) to the request.
    virtual void addWindow(int32_t requestId, const CString& rootViewName);
    // Asks every listed root view; a view that cannot be found fails it
    // (the request stays), a failing "pre-close-window" abandons it.
    virtual CError* startClose(int32_t requestId);

    // --- virtual operations after those of CObject, in this order
    virtual CError* onConfirmCloseWindow(CAttrMap& args);
    virtual CError* onDenyCloseWindow(CAttrMap& args);

    // Records the first unanswered-or-not entry of `name`.
    void setAnswer(int32_t requestId, const CString& name, bool confirmed);
    // A view denied and every view listed before it has answered.
    bool isDenied(int32_t requestId) const;
    // Runs "perform-close-window" on the window once every view confirmed.
    CError* performClose(int32_t requestId);
    // Removes every request of the window `windowName` (it is being
    // destroyed: nothing of it can complete any more).
    void forgetWindow(const CString& windowName);

    const CTreeMap<int32_t, CRequest>& getRequests() const { return requests_; }
    uint32_t getNextQueueId() const { return nextQueueId_; }

    // Creator-table record: {CWindowCloser::kTag, &CWindowCloser::create, &CWindowCloser::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CWindowCloser, "confirm-close-window", onConfirmCloseWindow);
        ZEL_BIND_EVENT_ARGS(info, CWindowCloser, "deny-close-window", onDenyCloseWindow);
    }

protected:
    // Fields in record order (after CObject's).
    uint32_t nextQueueId_ = 1;
    CTreeMap<int32_t, CRequest> requests_;
};

} // namespace zel
