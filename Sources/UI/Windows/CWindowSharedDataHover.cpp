// CWindowSharedData: the hover chain and the counted cursor hiding.

#include "Core/CLog.h"
#include "Platform/CPlatformUI.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

CError* CWindowSharedData::updateTopHover(CView*)
{
    return nullptr;
}

void CWindowSharedData::setCursorHidden(bool hidden)
{
    CHIDInfo& hid = hidInfo_;
    if (hidden) {
        ++hid.cursorHideCount;
        if (!hid.isCursorHidden) {
            hid.isCursorHidden = true;
            CPlatformUI::instance().hideCursor();
        }
        return;
    }
    if (hid.cursorHideCount <= 0) {
        logMessage("ERROR: Number of cursor hide/show calls mismatch");
        return;
    }
    if (--hid.cursorHideCount == 0 && hid.isCursorHidden) {
        hid.isCursorHidden = false;
        CPlatformUI::instance().showCursor();
    }
}

void CWindowSharedData::showCursorForced()
{
    CHIDInfo& hid = hidInfo_;
    if (hid.cursorHideCount <= 0)
        return;
    logWithName("Cursor is hidden in showCursorForced()");
    hid.cursorHideCount = 0;
    if (hid.isCursorHidden) {
        hid.isCursorHidden = false;
        CPlatformUI::instance().showCursor();
    }
}

} // namespace zel
