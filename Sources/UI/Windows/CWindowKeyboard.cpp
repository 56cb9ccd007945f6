#include "UI/Windows/CWindowKeyboard.h"

#include "Core/CAttrValue.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <vector>

namespace zel {

namespace {

constexpr char kCloseWindowEvent[] = "close-window";
constexpr char kKeyFocusPathAttr[] = "key-focus-path";

bool isFocusableButton(const CView* view)
{
    return view != nullptr && view->isFocusable() && view->isPressedByKeys();
}

// The buttons below `view` that can take the key focus, in tree order.
void collectButtons(CObject* object, std::vector<CView*>& out)
{
    auto* view = dynamic_cast<CView*>(object);
    if (view != nullptr && (!view->isEffectivelyVisible() || view->isDisabledInTree()))
        return;
    if (isFocusableButton(view))
        out.push_back(view);
    for (int32_t i = 0; i < object->getChildCount(); ++i)
        collectButtons(object->getChild(i), out);
}

int32_t lowerLetter(int32_t code)
{
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    return code >= 'a' && code <= 'z' ? code : 0;
}

} // namespace

bool CWindowKeyboard::isKeyboardWindow() const
{
    return window_.getRootView() != nullptr && !window_.isMainWindow() && !window_.isPopupWindow() &&
           !window_.isHelperWindow() && !window_.isEmbedded();
}

CView* CWindowKeyboard::focusedButton(CView* focus) const
{
    return isFocusableButton(focus) && focus->getWindow() == &window_ ? focus : nullptr;
}

CView* CWindowKeyboard::defaultButton() const
{
    CView* root = window_.getRootView();
    const CString& path = root->getAttrString(CString(kKeyFocusPathAttr));
    auto* button = path.isEmpty() ? nullptr : dynamic_cast<CView*>(root->findObject(path));
    if (!isFocusableButton(button) || button->isDisabledInTree() || !button->isEffectivelyVisible())
        return nullptr;
    return button;
}

CError* CWindowKeyboard::press(int32_t code, bool shift, bool ctrl, CView* focus, Outcome& outcome)
{
    using namespace PrivateKey;
    outcome = Outcome::NotMine;
    if (!isKeyboardWindow())
        return nullptr;
    // Escape closes the window from any of its views but one that ends
    // something with it (an edit in progress ends first); a view of another
    // window (an open pop-up's list) keeps it.
    if (code == kEscape && (focus == nullptr || (focus->getWindow() == &window_ && !focus->usesEscape()))) {
        outcome = Outcome::Handled;
        return passOn(window_.runEvent(CString(kCloseWindowEvent)));
    }
    // A view that reads keys itself (an open edit box, a list) keeps them.
    if (focus != nullptr && focusedButton(focus) == nullptr)
        return nullptr;
    CView* focused = focusedButton(focus);
    CView* target = nullptr;
    switch (code) {
    case kTab: {
        std::vector<CView*> buttons;
        collectButtons(window_.getRootView(), buttons);
        if (buttons.empty())
            return nullptr;
        outcome = Outcome::Handled;
        return passOn(moveFocus(buttons, focused, shift ? -1 : +1));
    }
    case kEnter:
        target = focused != nullptr ? focused : defaultButton();
        break;
    case ' ':
        target = focused;
        break;
    default:
        // Only a question or message: elsewhere letters are the host's.
        if (!ctrl && window_.isModalWindow())
            target = buttonByLetter(code);
        break;
    }
    if (target == nullptr)
        return nullptr;
    outcome = Outcome::Handled;
    return passOn(pressButton(*target));
}

CError* CWindowKeyboard::passOn(CError* err) const
{
    return err != nullptr ? CError::add(err, ZEL_HERE, window_.getFullName()) : nullptr;
}

CError* CWindowKeyboard::moveFocus(const std::vector<CView*>& buttons, CView* from, int32_t step)
{
    const int32_t count = int32_t(buttons.size());
    int32_t at = -1;
    for (int32_t i = 0; i < count; ++i)
        if (buttons[size_t(i)] == from)
            at = i;
    // Without a focused button the first Tab lands on the first (Shift+Tab
    // on the last).
    const int32_t next = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    CWindowSharedData* shared = window_.getSharedData();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = shared->setKeyFocus(buttons[size_t(next)], /*isTab=*/true))
        return CError::add(err, ZEL_HERE, window_.getFullName());
    return nullptr;
}

CError* CWindowKeyboard::pressButton(CView& button)
{
    // As a click: the press, then the release, whose commands may close the
    // window and destroy the button.
    const CLiveToken::Ref alive = button.liveRef();
    CAttrMap none;
    if (CError* err = button.runEvent(CString("mouse-press"), none))
        return CError::add(err, ZEL_HERE, window_.getFullName());
    if (!alive.isAlive())
        return nullptr;
    if (CError* err = button.runEvent(CString("mouse-release"), none))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CView* CWindowKeyboard::buttonByLetter(int32_t code) const
{
    const int32_t letter = lowerLetter(code);
    if (letter == 0)
        return nullptr;
    std::vector<CView*> buttons;
    collectButtons(window_.getRootView(), buttons);
    CView* match = nullptr;
    for (CView* button : buttons) {
        const CString title = button->getAttrString(CString("title")).toLower();
        if (title.isEmpty() || int32_t(title[0]) != letter)
            continue;
        // Two buttons of that letter: neither is meant.
        if (match != nullptr)
            return nullptr;
        match = button;
    }
    return match;
}

} // namespace zel
