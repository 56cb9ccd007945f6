// CWindowSharedData: who holds the editor's key focus, and the hint the
// status line shows.

#include "UI/Views/CView.h"
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

CWindowContentView* contentViewOf(CWindowRenderer* window)
{
    return window != nullptr ? window->getContentViewEvents() : nullptr;
}

// The status line of the window whose root view is `root` (at its
// "window-status-path"); `found` is false for a window without one. An
// empty path would name the root view itself, which is no status line:
// such windows (lists, keyboards) have none.
CError* findStatusLine(CView& root, CObject*& status, const CString& owner)
{
    status = nullptr;
    const CString& path = root.getAttrString(CString("window-status-path"));
    if (path.isEmpty())
        return nullptr;
    status = root.findObject(CString::concat(".", path));
    if (status == nullptr)
        return CError::add(nullptr, ZEL_HERE, owner,
                           "@zelstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    return nullptr;
}

// Writes `text` into that status line; nothing for a window without one.
CError* writeStatusLine(CView& root, const CString& text, const CString& owner)
{
    CObject* status = nullptr;
    if (CError* err = findStatusLine(root, status, owner))
        return err;
    if (status == nullptr)
        return nullptr;
    if (CError* err = status->setAttribute(CString("title"), text))
        return CError::add(err, ZEL_HERE, owner);
    return nullptr;
}

} // namespace

CView* CWindowSharedData::findKeyFocusView() const
{
    return viewOrNull(keyFocusView_);
}

bool CWindowSharedData::editBoxHoldsKeys()
{
    // The key-capture window is the window of the view with the key focus.
    CWindowContentView* capture = CWindowContentView::getKeyCaptureWindow();
    auto* window = capture != nullptr ? dynamic_cast<CWindowRenderer*>(capture->getWindow()) : nullptr;
    const CWindowSharedData* shared = window != nullptr ? window->getSharedData() : nullptr;
    const CView* focus = shared != nullptr ? shared->findKeyFocusView() : nullptr;
    return focus != nullptr && focus->takesTypedText();
}

CError* CWindowSharedData::setKeyFocus(CView* view, bool isTab)
{
    CView* old = findKeyFocusView();
    if (old == view)
        return nullptr;
    CWindowRenderer* oldWindow = old != nullptr ? old->getWindow() : nullptr;
    CWindowRenderer* newWindow = view != nullptr ? view->getWindow() : nullptr;
    // A focus window that was closed gets neither a blur nor a release.
    bool blur = false;
    if (old != nullptr && !keyFocusWindow_.isEmpty() && windowList_.indexOf(keyFocusWindow_) >= 0) {
        blur = !old->isDisabledInTree();
        CWindowContentView::releaseKeyCaptureWindow(contentViewOf(oldWindow));
    }
    const bool gained = view != nullptr && view->isFocusable() && !view->isDisabledInTree();
    if (gained) {
        keyFocusView_ = view->getFullName();
        if (CWindowContentView* content = contentViewOf(newWindow))
            CWindowContentView::setKeyCaptureWindow(content);
    } else {
        keyFocusView_ = CString();
    }
    keyFocusWindow_ = newWindow != nullptr ? newWindow->getFullName() : CString();
    if (blur) {
        if (CError* err = old->runEvent(CString("blur")))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (gained) {
        CAttrMap args;
        args.get("is-tab").setInt(isTab ? 1 : 0);
        if (CError* err = view->runEvent(CString("focus"), args))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowSharedData::setHintSource(CView* view, CWindowRenderer* window)
{
    // The recorded view again (full names are unique), or none again.
    if (view != nullptr ? hintView_ == view->getFullName() : viewOrNull(hintView_) == nullptr)
        return nullptr;
    hintView_ = view != nullptr ? view->getFullName() : CString();
    if (!statusWindow_.isEmpty()) {
        // An answer on a status line stays until the pointer reaches another
        // control, or for its time.
        updateCurrentTime();
        if ((view == nullptr || hintView_ == statusHintView_) && currentTime_ - statusSince_ < kStatusHoldSeconds)
            return nullptr;
        statusWindow_ = CString();
    }
    CWindowRenderer* target = window;
    if (target == nullptr && view != nullptr)
        target = view->getWindow();
    if (target == nullptr)
        target = windowOrNull(hintWindow_);
    if (target == nullptr)
        return nullptr;
    // The pointer went to another window: the hint it left behind goes.
    CWindowRenderer* left = windowOrNull(hintWindow_);
    if (left != nullptr && left != target && left->getRootView() != nullptr)
        if (CError* err = writeStatusLine(*left->getRootView(), CString(), getFullName()))
            return CError::add(err, ZEL_HERE, getFullName());
    hintWindow_ = target->getFullName();
    if (CError* err = setHintView())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowSharedData::setHintView()
{
    CWindowRenderer* window = windowOrNull(hintWindow_);
    CView* root = window != nullptr ? window->getRootView() : nullptr;
    if (root == nullptr)
        return nullptr;
    // The window's "?" switch turns the hints off ("is-show-hints"); the
    // line is then left empty. A window without the switch shows them.
    CString text;
    const CString showHintsAttr(kShowHintsAttr);
    const bool showHints = !root->hasAttr(showHintsAttr) || root->getAttrBool(showHintsAttr);
    for (CView* v = showHints ? viewOrNull(hintView_) : nullptr; v != nullptr; v = v->getParentView()) {
        if (!v->getHint().isEmpty()) {
            text = v->getHint();
            break;
        }
    }
    return writeStatusLine(*root, text, getFullName());
}

CError* CWindowSharedData::showStatus(CView& view, const CString& text)
{
    CView* root = view.getRootView() != nullptr ? view.getRootView() : &view;
    if (CError* err = writeStatusLine(*root, text, view.getFullName()))
        return err;
    CWindowRenderer* window = view.getWindow();
    CWindowSharedData* shared = window != nullptr ? window->getSharedData() : nullptr;
    if (shared != nullptr) {
        shared->updateCurrentTime();
        shared->statusWindow_ = window->getFullName();
        shared->statusHintView_ = shared->hintView_;
        shared->statusSince_ = shared->currentTime_;
    }
    return nullptr;
}

} // namespace zel
