// Closing a window: "close-window" asks the window shared data, which opens
// a request at the window closer; once every root view involved confirmed,
// the closer runs "perform-close-window", which hides the window, tears its
// native side down and has the root view destroyed later through the event
// bridge. "close-app" closes a main window of its own (never one embedded in
// a host's view).

#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

CError* CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = shared->closeWindow(this))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = sharedData_.resolve();
    CWindowRenderer* main = shared != nullptr ? shared->getMainWindow() : nullptr;
    if (main == nullptr || main->nativeWindow_ == kNoView || main->rootView_ == nullptr)
        return nullptr;
    if (CError* err = main->rootView_->runEvent(CString("close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onPerformCloseWindow()
{
    if (open_ && nativeWindow_ != kNoView)
        CPlatformUI::instance().hide(nativeWindow_);
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared != nullptr && shared->isModalDispatch()) {
        // Not inside the modal loop's dispatch: again on a later pass.
        closing_ = 1;
        CAttrMap none;
        postBridgedEvent(getFullName(), CString("perform-close-window"), none);
        return nullptr;
    }
    if (isPopupWindow_ && shared != nullptr) {
        const CString& openerName = shared->getPopupOpener();
        if (CObject* opener = openerName.isEmpty() ? nullptr : findObject(openerName))
            if (CError* err = opener->runEvent(CString("popup-closed")))
                return CError::add(err, ZEL_HERE, getFullName());
        shared->setPopupWindow(nullptr, nullptr);
    }
    closeNativeWindow(true);
    if (rootView_ != nullptr)
        rootView_->releaseBridged();
    return nullptr;
}

} // namespace zel
