// The text view's popups: the sub-list of a dynamic-list item as a popup
// list beside its row, and the virtual keyboard below an editable text,
// whose keys come back as ordinary key presses.
#include "UI/Text/CTextView.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"

namespace zel {

namespace {

constexpr char kPopupToggleEvent[] = "popup-toggle";
constexpr char kLastKeyboardAttr[] = "last-virtual-keyboard";
// The popup list sits this far (points) into the row's right edge.
constexpr int32_t kSubListShiftX = -5;
// A virtual-keyboard key that produces no code; the editing keys ignore it.
constexpr int32_t kNoKeyCode = -1;

struct CKeyName {
    const char* name;
    int32_t code;
};
constexpr CKeyName kNamedKeys[] = {
        {"OK", PrivateKey::kEnter},
        {"Cancel", PrivateKey::kEscape},
        {"Bkspace", PrivateKey::kBackspace},
        {"Tab", PrivateKey::kTab},
};

// The code a key text types: its first character, a capital letter in
// lower case unless caps is on.
int32_t typedCode(const CString& key, bool capsOn)
{
    const int32_t c = int32_t(static_cast<unsigned char>(key.c_str()[0]));
    return c >= 'A' && c <= 'Z' && !capsOn ? c + ('a' - 'A') : c;
}

} // namespace

CError* CTextView::onAutoClick(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return nullptr;
    // Only a row that opens a sub-list is chosen by resting on it: a row
    // selected here would make the click that follows a click on the
    // selected row, which chooses nothing.
    const CTextWrapper::CLine* line = wrapper_->lineAt(args.readFinite("y"), true);
    if (line == nullptr || !hasSubList(int32_t(line->paragraph)))
        return nullptr;
    const int32_t before = wrapper_->selectedParagraph;
    wrapper_->releaseAt(args.readFinite("x"), args.readFinite("y"));
    if (wrapper_->selectedParagraph == before)
        return nullptr;
    bool opened = false;
    if (CError* err = openPopup(wrapper_->selectedParagraph, opened))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::openPopup(int32_t index, bool& opened)
{
    opened = false;
    CDynList* list = dynListSource();
    if (list == nullptr || wrapper_ == nullptr)
        return nullptr;
    if (CError* err = runEvent(CString(kPopupToggleEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (list->getSubListId(dynListId_, index) == CDynList::kNoList)
        return nullptr;
    opened = true;
    wrapper_->updateLayout();
    // Where the row is shown: a scrolled list's rows move up with it.
    double top = wrapper_->getParagraph(index).top;
    if (const CViewArea* area = getArea(); area != nullptr && area->isScrollable())
        top -= area->getClipRect().y - getPlacedRect().y;
    const double scale = wrapper_->readScale();
    CAttrMap args;
    args.get("popup-tag").setText(CString("ui:window-app-popup-list"));
    args.get("is-local-popup").setInt(1);
    args.get("is-popup-window").setInt(0);
    args.get("is-same-width").setInt(0);
    args.get("original-opener").setText(CString("{original-opener}"));
    args.get("popup-dynamic-list-parent-id").setInt(dynListId_);
    args.get("popup-dynamic-list-parent-item").setInt(index);
    args.get("popup-inner-border").setText(CString("LR6"));
    // A sub-list shows no more items at once than its list does.
    if (const int32_t maxItems = getAttrInt("max-item-count"); maxItems > 0)
        args.get("popup-max-item-count").setInt(maxItems);
    args.get("popup-result-target-redirect-attr").setText(CString("original-opener"));
    args.get("popup-text-alignment").setText(CString("left"));
    args.get("shift-x").setInt(kSubListShiftX);
    args.get("shift-y").setDouble(top / scale);
    args.get("window-alignment").setText(CString("right"));
    if (CError* err = runEvent(CString(kPopupToggleEvent), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::openVirtualKeyboard()
{
    CView* root = getRootView() != nullptr ? getRootView() : this;
    const CString& windowName = root->getAttrString("window");
    CObject* window = windowName.isEmpty() ? nullptr : findObject(windowName);
    if (window != nullptr) {
        const CString& last = window->getAttrString(kLastKeyboardAttr);
        CObject* open = last.isEmpty() ? nullptr : findObject(last);
        if (open != nullptr) {
            if (CError* err = open->runEvent(CString("close-window")))
                return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    CAttrMap args;
    args.get("popup-tag").setText(getAttrString("virtual-keyboard-tag"));
    args.get("is-popup-toggle-always-create").setInt(1);
    args.get("window-alignment").setText(CString("bottom-local-center"));
    if (CError* err = runEvent(CString(kPopupToggleEvent), args))
        return CError::add(err, ZEL_HERE, getFullName());
    if (window == nullptr)
        return nullptr;
    const CString* popup = getLocalPopupName();
    if (CError* err = window->setAttribute(CString(kLastKeyboardAttr), popup != nullptr ? *popup : CString(), true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onVirtualKeyboardPress(CAttrMap& args)
{
    // A digit key arrives as a number: its text form is what was typed.
    const CString key = args.readText("key");
    if (key.isEmpty())
        return nullptr;
    const CString capsName = args.readText("caps-button");
    CObject* caps = capsName.isEmpty() ? nullptr : findObject(capsName);
    const bool capsOn = caps != nullptr && caps->getAttrBool("is-active");
    int32_t code = kNoKeyCode;
    if (key == CString("CAPS")) {
        if (caps != nullptr) {
            if (CError* err = caps->setAttributeInt(CString("is-active"), capsOn ? 0 : 1))
                return CError::add(err, ZEL_HERE, getFullName());
            return nullptr;
        }
    } else {
        code = typedCode(key, capsOn);
        for (const CKeyName& named : kNamedKeys) {
            if (key == CString(named.name))
                code = named.code;
        }
    }
    CAttrMap press;
    press.get("is-ctrl").setInt(0);
    press.get("is-shift").setInt(0);
    press.get("keycode").setInt(code);
    if (CError* err = runEvent(CString("key-press"), press))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
