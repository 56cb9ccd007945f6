#pragma once
// Main thread only.
//
// A row of buttons of which at most one is active, like radio buttons (no
// tag: the base of "ui:selector-fps" and "ui:selector-shared-attr"). One
// button per item of the value list "button-title-list", or "button-count"
// buttons titled "?" without one, each made from the run-time template
// "button-tag" as the child "button<i>" and wired back to the selector by
// view commands, so that a release on button i runs "button-released" with
// "index" i here. Every "values-changed" of the list rebuilds the row: the
// old buttons are hidden at once and destroyed later through the event
// bridge; the active index survives unless the identifier at it changed.
//
// An item text is a button's "real-title"; with a non-empty
// "separator-char" found in it, the part before its last occurrence is the
// "title" shown and the part after it the identifier, otherwise the whole
// text is both.
//
// Errors carry the selector's location and full name.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CSharedAttribute;
class CValueList;

class CSelector : public CView {
public:
    // The active index when no button is active / before any was set.
    static constexpr int32_t kNoButton = -1;
    static constexpr int32_t kNeverSet = -2;
    static constexpr char kButtonReleasedEvent[] = "button-released";
    static constexpr char kRebuildEvent[] = "rebuild-buttons";

    CSelector() = default;
    ~CSelector() override = default;

    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CSelector, "active-button", attrActiveButton);
        ZEL_BIND_EVENT_ARGS(info, CSelector, kButtonReleasedEvent, onButtonReleased);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-enter", onButtonEnter);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-exit", onButtonExit);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-cancelled-r", onButtonCancelledR);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-pressed-r", onButtonPressedR);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-released-r", onButtonReleasedR);
        ZEL_BIND_EVENT_ARGS(info, CSelector, "button-xbutton", onButtonXButton);
        ZEL_BIND_EVENT(info, CSelector, kRebuildEvent, onRebuildButtons);
    }

    // The view's, then the separator, the title list, the row and the
    // selection of "active-button".
    CError* initChilds() override;

    // --- virtual operations after those of CView, in this order
    virtual CError* refreshActiveButton();
    // Makes button `index` the only active one (none for an index outside
    // the row); nothing when it already is the active index. `notify`: the
    // choice came from the user; another button of the row chosen so is
    // stored through the choice target, when the selector linked one.
    virtual CError* setActiveButton(int32_t index, bool notify);
    virtual CError* attrActiveButton(CAttrValue& value);
    // Hooks the wiring always calls; nothing here.
    virtual CError* onButtonEnter(CAttrMap& args);
    virtual CError* onButtonExit(CAttrMap& args);
    virtual CError* onButtonCancelledR(CAttrMap& args);
    virtual CError* onButtonPressedR(CAttrMap& args);
    virtual CError* onButtonReleased(CAttrMap& args);
    virtual CError* onButtonReleasedR(CAttrMap& args);
    virtual CError* onButtonXButton(CAttrMap& args);
    virtual CError* onRebuildButtons();
    // After a rebuild: a different identifier at the active index (or no
    // button there any more) makes button 0 active without storing it.
    virtual CError* restoreActiveButton(const CString& previousText);

    CError* rebuildButtons();

    int32_t getActiveIndex() const { return activeIndex_; }
    int32_t getButtonCount() const { return buttons_.count(); }
    CView* getButton(int32_t i) const { return buttons_[i]; }
    // The identifier of an item text (see above).
    CString identifierOf(const CString& text) const;
    // The shown title of an item text.
    CString titleOf(const CString& text) const;

protected:
    // For a selector that stores the user's choice (from its initChilds):
    // "shared-attribute" becomes the target the choice is written to.
    void linkChoiceTarget();
    // The text stored for the choice of button `index`: its title here.
    virtual CString choiceText(int32_t index) const;

    int32_t activeIndex_ = kNeverSet;
    CArray<CView*, 8> buttons_;
    CTarget<CValueList*> titleList_;
    CString separator_;

private:
    // Whether `setActiveButton` made another button of the row active on
    // the user's choice, the one case that is stored (`before`: the active
    // index before the call).
    bool isNewChoice(int32_t before, int32_t index, bool notify) const
    {
        return notify && activeIndex_ != before && index >= 0 && index < buttons_.count();
    }

    // Hides the old buttons and hands them to the bridge; the previous
    // active text.
    CError* releaseButtons(CString& previousText);
    // The button's run-event parameters and its seven view commands.
    CError* wireButton(CObject* button, int32_t index);

    CTarget<CSharedAttribute*> choiceTarget_;
};

} // namespace zel
