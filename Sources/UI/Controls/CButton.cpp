// CButton: init, the attributes, the active value, the item-list state, the
// shadow and picture mode. The pointer, wheel and drop-down handlers are in
// CButtonInput.cpp.

#include "UI/Controls/CButton.h"

#include "Core/CAttrValue.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CGlobalSettings.h"

#include <cmath>

namespace zel {

namespace {

constexpr char kImageSetIndexAttr[] = "image-set-index";
constexpr char kIsActiveAttr[] = "is-active";
constexpr char kItemListEmptyAttr[] = "is-item-list-empty";
constexpr char kValueUndefinedAttr[] = "is-value-undefined";
constexpr char kShadowHiddenAttr[] = "is-shadow-hidden";
constexpr char kStyleShadowHiddenAttr[] = "ui-style-shadow-hidden";
constexpr char kSelectedItemAttr[] = "selected-item";
constexpr char kTitleAttr[] = "title";
constexpr char kDisabledAttr[] = "is-disabled";

// Exact, case-sensitive words; anything else aligns at the start.
int32_t pictureAlignment(const CString& text, const char* endWord)
{
    if (text == "center")
        return CView::kAlignCenter;
    if (text == endWord)
        return CView::kAlignEnd;
    return CView::kAlignStart;
}

} // namespace

CButton::CButton()
{
    // The activity parameter does not count for the handler's activity, and
    // the button computes its disabled state itself.
    disableWhenAbsent_ = false;
    disableWhenInactive_ = false;
}

CButton::~CButton() = default;

CError* CButton::init()
{
    if (CError* err = CFrame::init())
        return CError::add(err, ZEL_HERE, getFullName());
    sharedAttribute_.set(this, CString(), CString(), nullptr, CString("shared-attribute"));
    globalSettings_.set(this, CString(CGlobalSettings::kPath), CString(), nullptr, CString());
    globalSettings_.required = true;
    // The id is kept because updateActiveState compares it with each update and getActivityParam
    // looks the parameter up by it.
    paramId_ = registerUIParam(CString(kActivityParamPath), /*countsForActivity=*/false);
    wheelDisabled_ = getAttrBool(CString("is-mouse-wheel-disabled"));
    picture_ = getAttrBool(CString("is-picture"));
    xButtonAllowed_ = getAttrBool(CString("is-x-button-allowed"));
    // The alignment words are read only in picture mode, the one mode in which
    // handleViewAreaUpdate uses them.
    if (picture_) {
        picAlignH_ = pictureAlignment(getAttrString(CString("pic-alignment-h")), "right");
        picAlignV_ = pictureAlignment(getAttrString(CString("pic-alignment-v")), "bottom");
    }
    inverse_ = getAttrBool(CString("is-inverse"));
    checkbox_ = getAttrBool(CString("is-checkbox"));
    rightClickAllowed_ = getAttrBool(CString("is-right-click-allowed"));
    // The list has to be bound before updateItemListState resolves it. It is optional: a button
    // without one is not treated as having an empty list.
    if (CError* err = CDynListValueList::bindValueList(this, itemList_, CString("item-list"),
                                                       CString("item-list-updated"), /*required=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateItemListState())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::initChilds()
{
    if (CError* err = CFrame::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // The look is otherwise set only by a change of the value, which would
    // leave an inverse button looking off until its first change.
    if (active_ != inverse_)
        if (CError* err = setState(CString(kActiveState), /*immediate=*/true))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CDynListObject* CButton::getItemList()
{
    return itemList_.resolve();
}

CUIParam* CButton::getActivityParam() const
{
    // Null means that there is no parameter to consult at present. Callers then go on without it:
    // updateDisabledState does not disable on its account, and setActive changes only the button.
    if (!isIdMode() || !isUIParamActive())
        return nullptr;
    return getRegisteredUIParam(paramId_);
}

// --- attributes

CError* CButton::attrIsDisabled(CAttrValue& value)
{
    if (CError* err = updateDisabledState(value.getBool(false)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrImageSetIndex(CAttrValue& value)
{
    // The index is stored in either mode, but only picture mode draws from it and needs a repaint.
    imageIndex_ = value.getInt(0);
    if (picture_)
        invalidate();
    return nullptr;
}

CError* CButton::attrIsItemListEmpty(CAttrValue&)
{
    // An empty list is just one of the reasons to be disabled, so the whole state is worked out
    // again, starting from the button's own "is-disabled".
    if (CError* err = updateDisabledState(getAttrBool(CString(kDisabledAttr))))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrIsActive(CAttrValue& value)
{
    // A value set through the attribute is passed on to the parameter. The opposite direction,
    // updateActiveState, calls setActive without writing.
    if (CError* err = setActive(value.getBool(false), /*writeParam=*/true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrIsTempPushed(CAttrValue& value)
{
    const bool on = value.getBool(false);
    if (on == tempPushed_)
        return nullptr;
    // Stored before the state changes, so a nested call with the same value ends at the test
    // above.
    tempPushed_ = on;
    CError* err = on ? setState(CString(kTempPushedState), false) : unsetState(CString(kTempPushedState), false);
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CButton::attrSelectedItem(CAttrValue&)
{
    if (CError* err = updateItemListState())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrTitle(CAttrValue&)
{
    // The title takes part in deciding whether the value is undefined, so a new title needs the
    // flags computed again.
    if (CError* err = updateItemListState())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrUiStyleShadowHidden(CAttrValue&)
{
    // The style's flag is one of three reasons to hide the shadow; the current pushed state is
    // passed along so that the others still count.
    if (CError* err = updateShadow(pushed_))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onItemListUpdated()
{
    if (CError* err = updateItemListState())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- state

CError* CButton::writeFlag(const char* name, bool on)
{
    // The fallback is the opposite of the wanted value, so a value that cannot be read as a flag
    // counts as different and is written. An absent attribute is written too, even for off. An
    // equal value is left alone, which spares its followers a needless change.
    CAttrValue* now = findAttr(CString(name));
    if (now != nullptr && now->getBool(!on) == on)
        return nullptr;
    if (CError* err = setAttributeInt(CString(name), on ? 1 : 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CButton::readItems(CDynListObject& list, CStringArray& texts)
{
    // The records of list 0 (unavailable marks) are made anew with the texts.
    list.clearList(0);
    list.getItems(0, texts);
}

CError* CButton::updateItemListState()
{
    bool listEmpty = false;
    if (CDynListObject* list = itemList_.resolve()) {
        CStringArray texts;
        readItems(*list, texts);
        // A list whose single text is the placeholder counts as empty, just like one with no
        // texts; the placeholder beside other texts does not.
        listEmpty = texts.count() == 0 || (texts.count() == 1 && texts[0] == kNoItemText);
    }
    const CString& title = getAttrString(CString(kTitleAttr));
    // An empty list makes the value undefined whatever the title says, but not the other way
    // round: an unknown title with two usable items gives undefined 1 and list empty 0.
    const bool undefined = title == kNoItemText || title == kUnknownTitle || listEmpty;
    if (CError* err = setAttributeInt(CString(kValueUndefinedAttr), undefined ? 1 : 0))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeInt(CString(kItemListEmptyAttr), listEmpty ? 1 : 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateDisabledState(bool isDisabled)
{
    // One reason is enough, and later ones are asked only while none has been found. With a
    // request of false, an active parameter and an empty list, the first two leave it enabled and
    // the third disables it.
    bool disabled = isDisabled;
    if (!disabled)
        if (CUIParam* param = getActivityParam())
            disabled = !param->isActive();
    // Reads the flag that updateItemListState stored instead of asking the list, so that method
    // has to run first when the items change.
    if (!disabled)
        disabled = getAttrBool(CString(kItemListEmptyAttr));
    if (CError* err = setDisabled(disabled))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::setActive(bool active, bool writeParam)
{
    if (active == active_)
        return nullptr;
    // Set before anything else runs: updateShadow reads it, and if the parameter write below comes
    // back through updateActiveState, the value already matches and the round ends there.
    active_ = active;
    // Taken before the calls that can run other code, since it has to tell afterwards whether this
    // button still exists.
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = updateShadow(pushed_))
        return CError::add(err, ZEL_HERE, getFullName());
    if (writeParam)
        if (CUIParam* param = getActivityParam()) {
            // Each switch is an edit of its own that does not merge with others; setValue belongs
            // between beginEdit and endEdit, and ending without cancel keeps the value.
            param->beginEdit(/*mergeable=*/false, CParamBridge::kNoMergeId, nullptr, /*usesAttachedAction=*/false);
            CUIParamValue value;
            value.v[0] = active ? 1.0 : 0.0;
            param->setValue(0, CUIParam::kCurrentGroup, value);
            param->endEdit(/*cancel=*/false);
        }
    // Changing the parameter can lead to the button's destruction. No member may be touched then,
    // and ending early is not an error.
    if (!alive.isAlive())
        return nullptr;
    // An inverse button shows the active look while it is off: active false and inverse true give
    // shown true. The parameter and active_ keep the plain value; only the look is turned round.
    const bool shown = active != inverse_;
    CError* err = shown ? setState(CString(kActiveState), false) : unsetState(CString(kActiveState), false);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    // Raised last, so that listeners find the shadow, the parameter and the look already changed.
    // An error in an earlier step means no event.
    if (CError* raised = raiseEvent(CString(kStateChangedEvent)))
        return CError::add(raised, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onUIParamUpdateById(const CUIParamUpdate& update)
{
    if (CError* err = updateActiveState(update))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateActiveState(const CUIParamUpdate& update)
{
    // Updates of other parameters arrive here as well and must not change the active value.
    if (update.id != paramId_)
        return nullptr;
    CUIParam* param = getActivityParam();
    if (param == nullptr)
        return nullptr;
    // std::round rounds halves away from zero: 0.5 and -0.5 are on.
    const double rounded = std::round(param->getValue(0)[0]);
    // NaN differs from 0.0 and would count as on without its own test. A value of 0.4 rounds to 0
    // and is off; 0.5 rounds to 1 and is on.
    const bool on = rounded != 0.0 && !std::isnan(rounded);
    if (on == active_)
        return nullptr;
    // Without the handler, because attrIsActive would write the value back to the parameter it
    // came from. The attribute is set before setActive, so that listeners of the state event read
    // the new value.
    if (CError* err = setAttributeInt(CString(kIsActiveAttr), on ? 1 : 0, /*runHandler=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setActive(on, /*writeParam=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateShadow(bool pushed)
{
    // An active button loses its shadow as if held down, but an active checkbox keeps it: with the
    // style flag and pushed both off, active gives true for a plain button and false for a
    // checkbox.
    const bool hidden = getAttrBool(CString(kStyleShadowHiddenAttr)) || pushed || (active_ && !checkbox_);
    if (CError* err = writeFlag(kShadowHiddenAttr, hidden))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onPushedChanged(bool)
{
    return nullptr;
}

// --- shared attribute

CError* CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = sharedAttribute_.resolve();
    if (shared == nullptr)
        return nullptr;
    // A missing attribute counts as false, so the first toggle writes "true".
    CAttrValue* value = shared->findAttr(shared->getAttributeName());
    const bool isTrue = value != nullptr && value->getBool(false);
    if (CError* err = shared->setValue(CString(isTrue ? "false" : "true")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- picture mode

CError* CButton::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CFrame::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    // The position is worked out when the area changes and kept in picX_ and picY_ for draw, which
    // does no alignment of its own.
    if (picture_)
        getAlignedImageCoords(imageIndex_, /*useRange=*/true, picAlignH_, picAlignV_, 1, picX_, picY_);
    return nullptr;
}

bool CButton::prepareLayers(CTileContext& tile)
{
    // The layers take their colours when they are prepared (also when a
    // test prepares the button by hand, without the cell preparation).
    selectShownLookColorState();
    if (!picture_)
        return CFrame::prepareLayers(tile);
    // Picture mode replaces the frame's layers instead of adding to them; draw takes the same
    // branch and reads pictureLayers_, so the two tests of picture_ must agree.
    prepareImageLayers(pictureLayers_, imageIndex_, /*useRange=*/true, 0, nullptr, 1.0);
    return true;
}

void CButton::draw(CTileContext& tile)
{
    if (!picture_)
        CFrame::draw(tile);
    else
        drawLayers(tile, pictureLayers_, picX_, picY_, 1, CTiling{});
    // The ring comes last in both modes, so that it lies over the content.
    if (keyFocused_)
        drawFocusRing(tile);
}

CError* CButton::measureContent()
{
    if (CError* err = CFrame::measureContent())
        return CError::add(err, ZEL_HERE, getFullName());
    // Runs after the base has measured, so in picture mode the compact size written here is the
    // one that stays.
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateCompactSize()
{
    // Outside picture mode the compact attributes are left as they are.
    if (!picture_)
        return nullptr;
    double width = 0.0, height = 0.0;
    // Index and range flag are the same as in prepareLayers, so the image measured is the one
    // drawn.
    getImageSize(imageIndex_, /*useRange=*/true, /*withPixelScale=*/false, width, height);
    if (CError* err = setAttributeDouble(CString("compact-width"), width))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeDouble(CString("compact-height"), height))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
