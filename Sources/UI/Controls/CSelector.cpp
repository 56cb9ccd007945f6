/*
 * Builds a row of buttons from a value list or a plain count and keeps track of which one is
 * active. Each button carries commands that send its events back to the selector with the button's
 * index, and a release makes that button the active one. When the list changes, the row is built
 * anew, and the active index is kept only if the item there still has the same identifier. A new
 * choice made by a button release can also be stored in a shared attribute.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CAttrValue.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/Params/CValueList.h"

#include <string>

namespace zel {

namespace {

// Each button holds its item twice: the full text here, from which the identifier is compared
// after a rebuild, and the part before the separator as its title.
constexpr char kRealTitleAttr[] = "real-title";
constexpr char kTitleAttr[] = "title";
constexpr char kUnknownTitle[] = "?";

// The view commands of every button: name, the button's event, the
// selector's event.
struct CButtonWiring {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};
constexpr CButtonWiring kWiring[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};
constexpr char kForwardedByXButton[] = "xbutton";

void setText(CAttrMap& map, const char* name, const CString& text)
{
    map.get(name).setText(text);
}

} // namespace

// The part after the separator: with "|" as separator, "Red|r1" gives "r1". A text without a
// separator is its own identifier.
CString CSelector::identifierOf(const CString& text) const
{
    const int32_t at = CValueList::separatorAt(text, separator_);
    return at < 0 ? text : text.substring(at + separator_.length());
}

// The part before the separator, "Red" for "Red|r1", or the whole text when there is no separator.
CString CSelector::titleOf(const CString& text) const
{
    const int32_t at = CValueList::separatorAt(text, separator_);
    return at < 0 ? text : text.substring(0, at);
}

CError* CSelector::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // Read before the first rebuild, because titleOf splits the items with it.
    separator_ = getAttrString(CString("separator-char"));
    titleList_.set(this, CString(), CString(), nullptr, CString("button-title-list"));
    titleList_.listen(CString(CValueList::kValuesChangedEvent), CString(kRebuildEvent));
    if (CError* err = rebuildButtons())
        return CError::add(err, ZEL_HERE, getFullName());
    // Comes after the rebuild, since the buttons must exist before one can be marked as active.
    if (CError* err = setActiveButton(getAttrInt(CString("active-button")), /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Hides and releases the whole row. previousText receives the full text of the active button; with
// no active button in the row it stays as passed, empty from rebuildButtons, and
// restoreActiveButton then changes nothing.
CError* CSelector::releaseButtons(CString& previousText)
{
    for (int32_t i = 0; i < buttons_.count(); ++i) {
        CView* button = buttons_[i];
        if (i == activeIndex_)
            previousText = button->getAttrString(CString(kRealTitleAttr));
        if (CError* err = button->setAttributeInt(CString("is-hidden"), 1))
            return CError::add(err, ZEL_HERE, getFullName());
        button->releaseBridged();
    }
    buttons_.clear();
    return nullptr;
}

// Gives the button one parameter block holding its index and one command per row of kWiring. Every
// command names the same block, so releasing button 2 runs button-released on the selector with
// index 2.
CError* CSelector::wireButton(CObject* button, int32_t index)
{
    CObject* params = nullptr;
    if (CError* err = button->createChild(&params, getAttrString(CString("run-event-params-tag")),
                                          CString("run-event-params"), true, nullptr, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    CAttrMap paramAttrs;
    setText(paramAttrs, "attr", CString("index"));
    paramAttrs.get("value").setInt(index);
    CObject* param = nullptr;
    if (CError* err = params->createChild(&param, getAttrString(CString("param-data-tag")), CString("param"), true,
                                          &paramAttrs, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    const CString commandTag = getAttrString(CString("view-command-tag"));
    for (const CButtonWiring& wiring : kWiring) {
        CAttrMap attrs;
        setText(attrs, "on-event", CString(wiring.onEvent));
        setText(attrs, "run-event", CString(wiring.runEvent));
        setText(attrs, "run-event-target", getFullName());
        setText(attrs, "run-event-params", params->getFullName());
        // Only this command forwards a parameter of the event itself, in addition to the index.
        if (CString(wiring.onEvent) == "mouse-xbutton-release")
            setText(attrs, "run-event-forward-params", CString(kForwardedByXButton));
        CObject* command = nullptr;
        if (CError* err = button->createChild(&command, commandTag, CString(wiring.name), true, &attrs, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// The old row goes first: its active text is needed for the comparison at the end, and the new
// buttons use the same names again, from button0 upwards.
CError* CSelector::rebuildButtons()
{
    CString previousText;
    if (CError* err = releaseButtons(previousText))
        return CError::add(err, ZEL_HERE, getFullName());

    int32_t count = getAttrInt(CString("button-count"));
    CStringArray items;
    // A value list overrides button-count, so an empty list gives an empty row. Without a list,
    // button-count buttons are made, titled "?".
    if (CValueList* list = titleList_.resolve()) {
        items = list->getFullItems();
        count = items.count();
    }

    CAttrMap common;
    const CString innerBorder = getAttrString(CString("button-inner-border"));
    // An empty border, height or color is left out of the attributes rather than passed on as an
    // empty text.
    if (!innerBorder.isEmpty())
        setText(common, "inner-border", innerBorder);
    common.get("is-right-click-allowed").setInt(getAttrBool(CString("is-right-click-allowed")) ? 1 : 0);
    setText(common, "placement", CString("left"));
    setText(common, "width", getAttrString(CString("button-width")));
    const CString height = getAttrString(CString("button-height"));
    if (!height.isEmpty())
        setText(common, "height", height);
    const CString color = getAttrString(CString("button-color"));
    if (!color.isEmpty())
        setText(common, "color", color);

    const CString buttonTag = getAttrString(CString("button-tag"));
    // A button joins the row only after it is created and wired, so i matches its place in
    // buttons_ and the index in its parameters.
    for (int32_t i = 0; buttons_.count() < count; ++i) {
        CAttrMap attrs = common;
        attrs.get("is-active").setInt(i == activeIndex_ ? 1 : 0);
        const bool titled = i < items.count();
        setText(attrs, kRealTitleAttr, titled ? items[i] : CString(kUnknownTitle));
        setText(attrs, kTitleAttr, titled ? titleOf(items[i]) : CString(kUnknownTitle));
        const CString name((std::string("button") + std::to_string(i)).c_str());
        CView* button = nullptr;
        if (CError* err = createChild(&button, buttonTag, name, true, &attrs, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = wireButton(button, i))
            return CError::add(err, ZEL_HERE, getFullName());
        buttons_.add(button);
    }
    if (CError* err = updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = refreshActiveButton())
        return CError::add(err, ZEL_HERE, getFullName());
    // Runs last because it compares the old active text with the button now at the same index.
    if (CError* err = restoreActiveButton(previousText))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelector::refreshActiveButton()
{
    if (CError* err = setActiveButton(activeIndex_, /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Marks the button at index as active and the others as inactive. An index outside the row leaves
// no button active and activeIndex_ at kNoButton. Asking for the index that is already active
// returns at once, without touching the buttons.
CError* CSelector::setActiveButton(int32_t index, bool notify)
{
    const int32_t before = activeIndex_;
    if (index == activeIndex_)
        return nullptr;
    activeIndex_ = kNoButton;
    for (int32_t i = 0; i < buttons_.count(); ++i) {
        if (i == index)
            activeIndex_ = i;
        if (CError* err = buttons_[i]->setAttributeInt(CString("is-active"), i == index ? 1 : 0))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // Only a button of the row is a choice that can be stored.
    if (!isNewChoice(before, index, notify))
        return nullptr;
    // Without a shared attribute the change of button still stands; it is just not stored
    // anywhere.
    CSharedAttribute* shared = choiceTarget_.resolve();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = shared->setValue(choiceText(index)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CSelector::linkChoiceTarget()
{
    choiceTarget_.set(this, CString(), CString(), nullptr, CString("shared-attribute"));
}

// The text to store is the title, without the identifier. The index is used unchecked, so it must
// belong to a button of the row.
CString CSelector::choiceText(int32_t index) const
{
    return buttons_[index]->getAttrString(CString(kTitleAttr));
}

// Keeps the active index when the item there has the same identifier as before, even under a new
// title: "Red|r1" changed to "Rouge|r1" stays active. Otherwise the first button becomes active.
CError* CSelector::restoreActiveButton(const CString& previousText)
{
    if (activeIndex_ < 0 || previousText.isEmpty())
        return nullptr;
    // A row that got shorter has no button at the active index: as if its
    // identifier had changed.
    if (activeIndex_ < buttons_.count()) {
        const CString& current = buttons_[activeIndex_]->getAttrString(CString(kRealTitleAttr));
        if (identifierOf(previousText) == identifierOf(current))
            return nullptr;
    }
    // setActiveButton returns early when the index does not change, so the old one is dropped
    // first; otherwise a changed item at index 0 would not be marked again.
    activeIndex_ = kNeverSet;
    if (CError* err = setActiveButton(0, /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// A value that cannot be read as a number selects button 0. The change is passed on with notify
// off, unlike a button release.
CError* CSelector::attrActiveButton(CAttrValue& value)
{
    if (CError* err = setActiveButton(value.getInt(0), /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The one place that sets the active button with notify on, which isNewChoice takes into account
// before the choice is stored.
CError* CSelector::onButtonReleased(CAttrMap& args)
{
    // Read as text and converted: missing or not a number is no button.
    CAttrValue* index = args.findValue("index");
    CAttrValue text;
    if (index != nullptr)
        text.setText(index->getString());
    const int32_t chosen = index != nullptr ? text.getInt(kNoButton) : kNoButton;
    if (CError* err = setActiveButton(chosen, /*notify=*/true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// This handler and the five after it accept their events and report success without changing the
// selector; of the events in kWiring only button-released alters the choice.
CError* CSelector::onButtonEnter(CAttrMap&)
{
    return nullptr;
}
CError* CSelector::onButtonExit(CAttrMap&)
{
    return nullptr;
}
CError* CSelector::onButtonCancelledR(CAttrMap&)
{
    return nullptr;
}
CError* CSelector::onButtonPressedR(CAttrMap&)
{
    return nullptr;
}
CError* CSelector::onButtonReleasedR(CAttrMap&)
{
    return nullptr;
}
CError* CSelector::onButtonXButton(CAttrMap&)
{
    return nullptr;
}

// Reads the list and the attributes afresh, so a change in either shows up in the new row.
CError* CSelector::onRebuildButtons()
{
    if (CError* err = rebuildButtons())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
