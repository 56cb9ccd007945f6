// CWindowRenderer: the mouse events (handed to CMouseDispatch), the key
// dispatch ("key-press", "key-release") to the view with the key focus, and
// the window's two focus events.

#include "UI/Views/CHIDInfo.h"
#include "UI/Windows/CMouseDispatch.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowKeyboard.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/KeyMapping.h"

namespace zel {

// --- mouse

CError* CWindowRenderer::onMouseButton(CAttrMap& args)
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = CMouseDispatch(*this, *shared).button(args))
        return CError::add(err, ZEL_HERE, getFullName());
    // The first press in a window opened quietly hands it the keys, unless
    // the press gave them to a view of it.
    if (quietUntilPress_ && args.readBool("is-button-down")) {
        quietUntilPress_ = 0;
        const CView* focus = shared->findKeyFocusView();
        if (focus == nullptr || focus->getWindow() != this)
            if (CError* err = focusInitialView())
                return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// "xbutton" makes the button handler raise the extra-button events.
CError* CWindowRenderer::onMouseXButton(CAttrMap& args)
{
    return onMouseButton(args);
}

CError* CWindowRenderer::onMouseMove(CAttrMap& args)
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = CMouseDispatch(*this, *shared).move(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// "delta" makes the move handler raise "mouse-wheel".
CError* CWindowRenderer::onMouseWheel(CAttrMap& args)
{
    return onMouseMove(args);
}

CError* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = CMouseDispatch(*this, *shared).exit())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- keys

CError* CWindowRenderer::onKeyPress(CAttrMap& args)
{
    if (CError* err = handleKeyEvent(args, KeyAction::Press))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onKeyRelease(CAttrMap& args)
{
    if (CError* err = handleKeyEvent(args, KeyAction::Release))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::handleKeyEvent(CAttrMap& args, KeyAction action)
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return nullptr;
    shared->getHIDInfo().readModifiers(args);
    // A blocked window swallows the key: the host does not get it either.
    if (isBlocked())
        return nullptr;
    return dispatchKey(args, action);
}

CError* CWindowRenderer::dispatchKey(CAttrMap& args, KeyAction action)
{
    const bool alt = args.readBool("is-alt");
    const bool ctrl = args.readBool("is-ctrl");
    const bool shift = args.readBool("is-shift");
    CAttrValue* keycode = args.findValue("keycode");
    const int32_t code = mapKeyCode(keycode != nullptr ? keycode->getInt(0) : 0, ctrl, shift);
    if (code == 0)
        return nullptr;
    CWindowSharedData* shared = getSharedData();
    CView* focus = shared != nullptr ? shared->findKeyFocusView() : nullptr;
    if (focus != nullptr && focus->isDisabledInTree())
        return nullptr;
    // The window's own keys (its buttons, Escape) come before the focused
    // button's.
    if (action == KeyAction::Press) {
        CWindowKeyboard::Outcome outcome = CWindowKeyboard::Outcome::NotMine;
        if (CError* err = CWindowKeyboard(*this).press(code, shift, ctrl, focus, outcome))
            return CError::add(err, ZEL_HERE, CString());
        if (outcome == CWindowKeyboard::Outcome::Handled)
            return nullptr;
    }
    if (focus == nullptr)
        return nullptr;
    CAttrMap delivered;
    delivered.get("is-alt").setInt(alt ? 1 : 0);
    delivered.get("is-ctrl").setInt(ctrl ? 1 : 0);
    delivered.get("is-shift").setInt(shift ? 1 : 0);
    delivered.get("keycode").setInt(code);
    const char* event = action == KeyAction::Press ? "key-press" : "key-release";
    if (CError* err = focus->runEvent(CString(event), delivered))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CWindowRenderer::answerOwnKey(CAttrMap& args)
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return false;
    shared->getHIDInfo().readModifiers(args);
    if (isBlocked())
        return true;
    CAttrValue* keycode = args.findValue("keycode");
    const bool ctrl = args.readBool("is-ctrl"), shift = args.readBool("is-shift");
    const int32_t code = mapKeyCode(keycode != nullptr ? keycode->getInt(0) : 0, ctrl, shift);
    if (code == 0)
        return false;
    CWindowKeyboard::Outcome outcome = CWindowKeyboard::Outcome::NotMine;
    CError::logAndRelease(CWindowKeyboard(*this).press(code, shift, ctrl, nullptr, outcome));
    return outcome == CWindowKeyboard::Outcome::Handled;
}

CError* CWindowRenderer::onChangeKeyFocus(CAttrMap& args)
{
    CWindowSharedData* shared = getSharedData();
    if (shared == nullptr)
        return nullptr;
    CAttrValue* path = args.findValue("key-focus-view");
    CView* view = nullptr;
    if (path != nullptr && !path->getString().isEmpty())
        view = dynamic_cast<CView*>(findObject(path->getString()));
    if (CError* err = shared->setKeyFocus(view, args.readBool("is-tab")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = getSharedData();
    // A text view that has just taken the focus for the virtual keyboard
    // keeps it for a moment.
    if (shared == nullptr || !(shared->getCurrentTime() > focusGuardTime_))
        return nullptr;
    if (CError* err = shared->setKeyFocus(nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
