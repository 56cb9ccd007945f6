// CButton: the pointer, the wheel and the extra buttons, the drop-down and
// its popup. Every handler that runs view commands holds a live ref across
// them: a command may destroy the button, and then nothing of it is touched.

#include "UI/Controls/CButton.h"

#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

constexpr char kMousePress[] = "mouse-press";
constexpr char kMousePressR[] = "mouse-press-r";
constexpr char kMouseRelease[] = "mouse-release";
constexpr char kMouseReleaseR[] = "mouse-release-r";
constexpr char kMouseCancel[] = "mouse-cancel";
constexpr char kMouseCancelR[] = "mouse-cancel-r";
constexpr char kMouseEnter[] = "mouse-enter";
constexpr char kMouseExit[] = "mouse-exit";
constexpr char kMouseXButtonRelease[] = "mouse-xbutton-release";
constexpr char kPopupToggle[] = "popup-toggle";
constexpr char kPopupResult[] = "popup-result";

// A failing step passed on with the button's location, and its name while
// the button still exists.
CError* passOn(CError* err, const CLiveToken::Ref& alive, CButton* button)
{
    return CError::add(err, ZEL_HERE, alive.isAlive() ? button->getFullName() : CString());
}

} // namespace

// --- press and release

CError* CButton::press(const char* event)
{
    // Set before the command runs, so that a command which ends the press, such as one that opens
    // the popup, can clear it again and be noticed below.
    pushed_ = true;
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runCommand(CString(event), nullptr))
        return passOn(err, alive, this);
    // When the command opened the popup, onPopupToggle has already cleared pushed_ and removed the
    // pushed look; going on would paint the button as pushed with no press behind it.
    if (!alive.isAlive() || !pushed_)
        return nullptr;
    if (CError* err = setState(CString(kPushedState), false))
        return passOn(err, alive, this);
    if (CError* err = onPushedChanged(true))
        return passOn(err, alive, this);
    if (CError* err = updateShadow(true))
        return passOn(err, alive, this);
    return nullptr;
}

// Ends a press for release and cancel alike; just the event name differs. The flag falls before
// the command, the look after it. Unlike press, it does not test pushed_ afterwards, so the look
// is taken off even if the popup has already done so.
CError* CButton::release(const char* event)
{
    pushed_ = false;
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runCommand(CString(event), nullptr))
        return passOn(err, alive, this);
    if (!alive.isAlive())
        return nullptr;
    if (CError* err = unsetState(CString(kPushedState), false))
        return passOn(err, alive, this);
    if (CError* err = onPushedChanged(false))
        return passOn(err, alive, this);
    if (CError* err = updateShadow(false))
        return passOn(err, alive, this);
    return nullptr;
}

CError* CButton::onMousePress(CAttrMap&)
{
    return press(kMousePress);
}

CError* CButton::onMousePressR(CAttrMap&)
{
    // Without permission for right clicks the press leaves no trace: no command, no flag, no look.
    return rightClickAllowed_ ? press(kMousePressR) : nullptr;
}

CError* CButton::onMouseRelease(CAttrMap&)
{
    return release(kMouseRelease);
}

CError* CButton::onMouseReleaseR(CAttrMap&)
{
    return rightClickAllowed_ ? release(kMouseReleaseR) : nullptr;
}

CError* CButton::onMouseCancel()
{
    // Goes straight to the shared step, so a derived class's onMouseRelease does not run for a
    // cancelled press.
    return release(kMouseCancel);
}

CError* CButton::onMouseCancelR()
{
    // Both mouse buttons share the one pushed_ flag. This test keeps a right-button cancel from
    // ending a left press on a button that takes no right clicks.
    return rightClickAllowed_ ? release(kMouseCancelR) : nullptr;
}

// --- hover

CError* CButton::hover(bool entering)
{
    if (isDisabledInTree())
        return nullptr;
    const CLiveToken::Ref alive = liveRef();
    // Leaving during a press removes the pushed look but keeps pushed_, so coming back with the
    // mouse button still held shows it again.
    if (pushed_) {
        const CString states(kHoverPushedStates);
        if (CError* err = entering ? setState(states, false) : unsetState(states, false))
            return passOn(err, alive, this);
        if (CError* err = onPushedChanged(entering))
            return passOn(err, alive, this);
        if (CError* err = updateShadow(entering))
            return passOn(err, alive, this);
    } else {
        const CString state(kHoverState);
        if (CError* err = entering ? setState(state, false) : unsetState(state, false))
            return passOn(err, alive, this);
    }
    // The look is changed first and the command comes last, the reverse of press and release, so
    // no step after the command needs the button.
    if (CError* err = runCommand(CString(entering ? kMouseEnter : kMouseExit), nullptr))
        return passOn(err, alive, this);
    return nullptr;
}

CError* CButton::onMouseEnterTop()
{
    return hover(true);
}

CError* CButton::onMouseExitTop()
{
    return hover(false);
}

// --- wheel and extra buttons

CError* CButton::onMouseWheel(CAttrMap& args)
{
    if (wheelDisabled_)
        return nullptr;
    // Without the global settings the setting cannot be read: the wheel is
    // ignored (the required reference logs the miss).
    CGlobalSettings* settings = globalSettings_.resolve();
    // The user setting must also allow the wheel on lists, in addition to the button's own flag.
    if (settings == nullptr || !settings->isMouseWheelOnLists())
        return nullptr;
    // Not a number (or missing) reads as 0, which is not below 0.
    const double delta = args.readDouble("delta", 0.0);
    CAttrMap step;
    // Only the sign of the turn counts, not its size: a delta of -3 becomes code 1, one step to
    // the next item, and a delta of 2 becomes code 2, one step back.
    step.get("xbutton").setInt(delta < 0.0 ? kXButtonNext : kXButtonPrevious);
    // Taking the extra-button path means a wheel turn also runs the "mouse-xbutton-release"
    // command.
    if (CError* err = onMouseXbuttonRelease(step))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onMouseXbuttonRelease(CAttrMap& args)
{
    // Despite its name, this flag switches off the extra buttons as well as the wheel.
    if (wheelDisabled_)
        return nullptr;
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runCommand(CString(kMouseXButtonRelease), &args))
        return passOn(err, alive, this);
    // xButtonAllowed_ guards just the stepping; the command above has run either way.
    if (!alive.isAlive() || !xButtonAllowed_)
        return nullptr;
    CError* err = nullptr;
    // A missing code reads as 0 and falls to the default, which steps nowhere.
    switch (args.readInt("xbutton", 0)) {
    case kXButtonNext:
        err = selectNextItem(+1, /*combineChanges=*/true);
        break;
    case kXButtonPrevious:
        err = selectNextItem(-1, /*combineChanges=*/true);
        break;
    default:
        break;
    }
    return err != nullptr ? passOn(err, alive, this) : nullptr;
}

CError* CButton::runPopupResult(int32_t index, const CString* text, bool combineChanges)
{
    CAttrMap args;
    // The text and the combine flag travel together: without a text, the receiver gets the index
    // alone.
    if (text != nullptr) {
        args.get("combine-changes").setInt(combineChanges ? 1 : 0);
        args.get("text").setText(*text);
    }
    args.get("index").setInt(index);
    // The error is passed on without the button's name, since the event may have destroyed the
    // button. The callers add it through passOn, which checks first.
    if (CError* err = runEvent(CString(kPopupResult), args))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CButton::selectNextItem(int32_t step, bool combineChanges)
{
    CDynListObject* list = itemList_.resolve();
    if (list == nullptr)
        return nullptr;
    CStringArray texts;
    readItems(*list, texts);
    const int32_t count = texts.count();
    const int32_t start = getAttrInt(CString("selected-item"));
    int32_t current = start;
    bool found = false;
    // At most count steps are taken, so the walk ends even when no item qualifies, and an empty
    // list skips it entirely. With 3 items and a start of 0, stepping forward visits 1, 2 and then
    // 0 again.
    for (int32_t remaining = count; remaining >= 1; --remaining) {
        current += step;
        // Wraps at both ends: with 4 items, stepping forward from 3 gives 4 and so 0, and stepping
        // back from 0 gives -1 and so 3.
        if (current < 0)
            current = count - 1;
        if (current >= count)
            current = 0;
        if (!list->hasItem(0, current) && isSelectableListItem(texts[current])) {
            found = true;
            break;
        }
    }
    // Arriving back at the start means there is no other item, so no result is sent for the
    // current choice.
    if (!found || current == start)
        return nullptr;
    const CLiveToken::Ref alive = liveRef();
    // The text points into the local array, so it stays valid during the event even if the button
    // is destroyed.
    if (CError* err = runPopupResult(current, &texts[current], combineChanges))
        return passOn(err, alive, this);
    return nullptr;
}

// --- drop-down

bool CButton::hasOpenPopup() const
{
    const CString* name = getLocalPopupName();
    if (name == nullptr || name->isEmpty())
        return false;
    CObject* popup = findObject(*name);
    if (popup == nullptr)
        return false;
    // A closed popup lingers until the bridge destroys it.
    auto* window = dynamic_cast<CWindowRenderer*>(popup);
    // An object found under the name that is not a window counts as open simply because it exists.
    return window == nullptr || (window->isOpen() && !window->isClosing());
}

CError* CButton::onPopupToggleCheckPress(CAttrMap& args)
{
    if (CDynListObject* list = itemList_.resolve()) {
        CStringArray texts;
        readItems(*list, texts);
        // Press and release split the work by item count. With 2 items the press stops here and
        // the release steps; with 3 the press opens the popup and the release does nothing. A
        // button without an item list skips this test and may still open a popup.
        if (texts.count() < kPopupItemCount)
            return nullptr;
    }
    // One popup at a time: a press while it is open leaves it to the popup.
    if (hasOpenPopup())
        return nullptr;
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runEvent(CString(kPopupToggle), args))
        return passOn(err, alive, this);
    return nullptr;
}

CError* CButton::onPopupToggleCheckRelease()
{
    CDynListObject* list = itemList_.resolve();
    if (list == nullptr)
        return nullptr;
    CStringArray texts;
    readItems(*list, texts);
    const int32_t count = texts.count();
    // An empty list has no item to choose.
    if (count == 0 || count >= kPopupItemCount)
        return nullptr;
    // With 2 items and item 1 selected, next becomes 2 and wraps to 0. The test for negatives
    // covers a "selected-item" below -1.
    int32_t next = getAttrInt(CString("selected-item")) + 1;
    if (next >= count || next < 0)
        next = 0;
    // An unselectable neighbour is not skipped as in selectNextItem; the release then has no
    // effect.
    if (!isSelectableListItem(texts[next]))
        return nullptr;
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runPopupResult(next, nullptr, false))
        return passOn(err, alive, this);
    return nullptr;
}

CError* CButton::onPopupToggle(CAttrMap& args)
{
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = CFrame::onPopupToggle(args))
        return passOn(err, alive, this);
    // A toggle can also leave no popup open, and then the look stays as it is.
    if (!alive.isAlive() || !hasOpenPopup())
        return nullptr;
    // The open popup shows as the active look, and the press it came from
    // is over.
    if (CError* err = setAttributeInt(CString("is-active"), 1))
        return passOn(err, alive, this);
    // Setting "is-active" can raise "state-changed", whose commands may destroy the button, so its
    // life is checked again before members are written.
    if (!alive.isAlive())
        return nullptr;
    // Tells a press still waiting on its command not to show the pushed look. While the mouse
    // button stays down, hover then handles "hover" alone.
    pushed_ = false;
    if (CError* err = unsetState(CString(kPushedState), false))
        return passOn(err, alive, this);
    if (CError* err = onPushedChanged(false))
        return passOn(err, alive, this);
    if (CError* err = updateShadow(false))
        return passOn(err, alive, this);
    return nullptr;
}

// Counterpart of onPopupToggle: the base handles the closing first, then the active look that
// stood for the open popup is taken back.
CError* CButton::onPopupClosed()
{
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = CFrame::onPopupClosed())
        return passOn(err, alive, this);
    if (CError* err = setAttributeInt(CString("is-active"), 0))
        return passOn(err, alive, this);
    return nullptr;
}

} // namespace zel
