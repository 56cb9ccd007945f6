#pragma once
// Main thread only.
//
// The content frame of the error-message window (tag
// "ui:win-error-message"): a window drag whose event "copy-to-clipboard"
// puts the shown message ("title-message", empty when absent) on the
// system clipboard and hands the key focus back to the window's default
// button.

#include "UI/Controls/CWinDrag.h"

namespace zel {

class CWinErrorMessage : public CWinDrag {
public:
    static constexpr char kTag[] = "ui:win-error-message";
    static constexpr char kCopyEvent[] = "copy-to-clipboard";

    CWinErrorMessage() = default;
    ~CWinErrorMessage() override = default;

    static CObject* create() { return new CWinErrorMessage(); }
    static void bindClass(CClassInfo& info)
    {
        CWinDrag::bindClass(info);
        ZEL_BIND_EVENT(info, CWinErrorMessage, kCopyEvent, onCopyToClipboard);
    }

    // --- virtual operations after those of CWinDrag
    // Always succeeds.
    virtual CError* onCopyToClipboard();
};

} // namespace zel
