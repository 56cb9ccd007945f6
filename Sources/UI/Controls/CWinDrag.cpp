#include "UI/Controls/CWinDrag.h"

#include "UI/Views/CHIDInfo.h"

namespace zel {

CWinDrag::~CWinDrag()
{
    window_.reset();
}

CError* CWinDrag::init()
{
    if (CError* err = CFrame::init())
        return CError::add(err, ZEL_HERE, getFullName());
    CView* root = getRootView();
    window_.set(root, CString(), CString(), nullptr, CString("window"));
    window_.required = true;
    draggable_ = root != nullptr && root->isWindowDraggable();
    // A drag that begins on the frame itself (its borders, or a title bar
    // a press goes through) keeps the pointer's moves while the pointer is
    // over the frame's children.
    if (draggable_)
        setIntercepting(true);
    return nullptr;
}

CError* CWinDrag::onMousePress(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-press"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    CObject* window = draggable_ ? window_.resolve() : nullptr;
    const CHIDInfo* hid = getHIDInfo();
    if (window == nullptr || hid == nullptr)
        return nullptr;
    // From where the window is now, whoever moved it last.
    if (CError* err = window->runEvent(CString("update-window-origin")))
        return CError::add(err, ZEL_HERE, getFullName());
    dragging_ = true;
    windowAtPressX_ = window->getAttrDouble(CString("actual-x"));
    windowAtPressY_ = window->getAttrDouble(CString("actual-y"));
    pointerAtPressX_ = hid->eventX;
    pointerAtPressY_ = hid->eventY;
    return nullptr;
}

CError* CWinDrag::onMouseMove(CAttrMap& args)
{
    if (!dragging_ || !draggable_)
        return nullptr;
    if (CError* err = runCommand(CString("mouse-move"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    CObject* window = window_.resolve();
    const CHIDInfo* hid = getHIDInfo();
    if (window == nullptr || hid == nullptr)
        return nullptr;
    // From the travel since the press, never from the previous move; "x"
    // waits for "y" so that the window moves once.
    const double x = windowAtPressX_ + (hid->eventX - pointerAtPressX_);
    const double y = windowAtPressY_ + (hid->eventY - pointerAtPressY_);
    if (CError* err = window->setAttributeDouble(CString("x"), x, /*runHandler=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = window->setAttributeDouble(CString("y"), y, /*runHandler=*/true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWinDrag::onMouseRelease(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-release"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    if (!draggable_)
        return nullptr;
    dragging_ = false;
    if (CObject* window = window_.resolve())
        if (CError* err = window->runEvent(CString(kConstrainEvent)))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
