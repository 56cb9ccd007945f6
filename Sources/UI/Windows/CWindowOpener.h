#pragma once
// Main thread only.
//
// What the window shared data asks of the editor's window opener
// ("ui.window-shared-data.window-opener"): open a window from a template,
// possibly once another window is gone. How and when it opens belongs to
// the class that implements the operation.

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CWindowOpener : public CObject {
public:
    static constexpr char kTag[] = "ui:window-opener";

    // --- virtual operations after those of CObject, in this order
    // `parent`: the object the window is created under; `tag`: its template;
    // `name`: the new window's name; `args`: its creation arguments (the
    // caller's; copy what is kept); `waitFor`: a window to wait for until it
    // is gone (empty: none); `showError`: report a failure in the parent's
    // error popup instead of returning it.
    virtual CError* openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                               const CString& waitFor, bool showError) = 0;
};

} // namespace zel
