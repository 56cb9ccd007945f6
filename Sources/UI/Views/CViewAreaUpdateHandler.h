#pragma once
// Main thread only.
//
// The side of a view that its layout area talks to: the area reports new
// frame and clip rectangles through `handleViewAreaUpdate` and asks the view
// to measure its content again through `measureContent`. Every view has it as
// its second base; the area never sees the view class itself.

#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Views/CViewRect.h"

namespace zel {

class CViewAreaUpdateHandler : public CCheckedObject {
public:
    CViewAreaUpdateHandler() = default;
    ~CViewAreaUpdateHandler() override = default;
    CViewAreaUpdateHandler(const CViewAreaUpdateHandler&) = delete;
    CViewAreaUpdateHandler& operator=(const CViewAreaUpdateHandler&) = delete;

    // The default writes one debug-log line when the debug flag is set:
    //   handleViewAreaUpdate "<name>" Total=<frame> Clip=<clip or no>
    // ("no" when the clip equals the frame). Views call it from their own.
    virtual CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip);
    // The default does nothing.
    virtual CError* measureContent();

    // Set by the view's placement init: its "debug" attribute and full name.
    void setHandlerDebug(bool debug) { debug_ = debug; }
    bool handlerDebug() const { return debug_; }
    void setHandlerName(const CString& name) { name_ = name; }
    const CString& handlerName() const { return name_; }

private:
    bool debug_ = false;
    CString name_;
};

} // namespace zel
