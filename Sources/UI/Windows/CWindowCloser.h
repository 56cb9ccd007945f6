#pragma once
// Main thread only.
//
// What the window shared data asks of the editor's window closer
// ("ui.window-shared-data.window-closer"): a close request for a window,
// the root views it closes (in the order given), then the start of the
// close. The closer's protocol itself (confirmations, denials, the close)
// belongs to the class that implements these operations.

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CWindowCloser : public CObject {
public:
    static constexpr char kTag[] = "ui:window-closer";

    // --- virtual operations after those of CObject, in this order
    // Opens a request for the window `windowName` (a full name); its id.
    virtual int32_t newRequest(const CString& windowName) = 0;
    // Adds the root view `rootViewName` (a full name) to the request.
    virtual void addWindow(int32_t requestId, const CString& rootViewName) = 0;
    virtual CError* startClose(int32_t requestId) = 0;
};

} // namespace zel
