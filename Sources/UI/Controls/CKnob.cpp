// The knob's life cycle, its value and element, and the list-driven
// operations ("adjust-value", the label texts). Gestures are in
// CKnobGestures.cpp, hover, labels and the multi-change display in
// CKnobHover.cpp.

#include "UI/Controls/CKnob.h"

#include "UI/Colors/CColorSwatch.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewColors.h"

#include <cmath>

namespace zel {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

// Relative test: the tolerance grows with the size of the two values. The comparison is strict, so
// two equal values, zeros included, do not count as moved.
bool movedBeyondRounding(double before, double after)
{
    return std::fabs(after - before) > (std::fabs(before) + std::fabs(after)) * kEpsilon;
}

} // namespace

CKnob::CKnob() = default;

CKnob::~CKnob()
{
    // The list owns the target objects only; the knobs they point to belong to their own views.
    for (CTarget<CKnob*>* target : linked_)
        delete target;
    linked_.clear();
}

CError* CKnob::init()
{
    // A knob keeps its drag when the pointer leaves it.
    CAttrMap& attrs = getAttributes();
    const CString intercepting("is-intercepting");
    // Written only when the attribute is absent, so a value given in the data, 0 included, wins.
    // It is in place before CView::init runs.
    if (!attrs.contains(intercepting))
        attrs.get(intercepting).setInt(1);
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    element_ = getAttrInt("element");
    centerXFraction_ = getAttrDouble("center-x");
    centerYFraction_ = getAttrDouble("center-y");
    innerFraction_ = getAttrDouble("inner-radius");
    outerFraction_ = getAttrDouble("outer-radius");
    zoneStart_ = getAttrDouble("zone-start");
    zoneEnd_ = getAttrDouble("zone-end");
    colorIndex_ = getAttrInt("color-index");
    isUsePointerColor_ = getAttrBool("is-use-knob-pointer-color");
    isLinkInversed_ = getAttrBool("is-link-inversed");
    isKnobLabels_ = getAttrBool("is-knob-labels");

    settings_.set(this, CString(CGlobalSettings::kPath), {}, nullptr, {});
    settings_.required = true;
    swatch_.set(this, {}, {}, nullptr, CString("color-swatch"));
    swatch_.required = true;
    // This target and the label targets below are not marked required, so code that resolves the
    // labels has to accept null, as onKnobLabelValuesChange does.
    showAllChannels_.set(this, {}, {}, nullptr, CString("show-all-channels-bridge"));
    labelMin_.set(this, {}, {}, nullptr, CString("knob-path-label-min"));
    labelMax_.set(this, {}, {}, nullptr, CString("knob-path-label-max"));
    labelValues_.set(this, {}, {}, nullptr, CString("knob-path-label-values"));
    // bindClass ties this event name to onKnobLabelValuesChange, which copies the list's captions
    // into the two labels.
    labelValues_.listen(CString(CValueList::kValuesChangedEvent), CString("knob-label-values-change"));

    if (CViewColors* colors = getColors()) {
        colors->setColorName(0, CString::empty());
        colors->setColorName(kSlotIndicator, CString("Indicator"));
        CColorSwatch* swatch = swatch_.resolve();
        const CString& pointer = swatch != nullptr ? swatch->getColorName(colorIndex_) : CString::empty();
        // A starting name only: with isUsePointerColor_ set, updatePointerRamp later points this
        // slot at the knob's own ramp.
        colors->setColorName(kSlotPointer, CString::concat("/", pointer));
        colors->setColorName(kSlotRulerText, CString("/RulerLabelText"));
        colors->setColorName(kSlotHoverGlow, CString("/KnobHoverGlow"));
    }
    return nullptr;
}

CError* CKnob::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    CUIParamController* controller = nullptr;
    if (CError* err = findObjectChecked(controller, CString(".ui-param-controller")))
        return CError::add(err, ZEL_HERE, getFullName());
    controller_ = controller;
    // Taken together with the raw pointer, because the knob does not own the controller; uninit
    // asks it before calling endDrag.
    controllerAlive_ = controller->liveRef();
    multiChange_.set(this, {}, {}, nullptr, CString("multichange-display"));
    checkActivity();
    return nullptr;
}

void CKnob::uninit()
{
    // The linked knobs end their gestures while this knob's controller
    // still exists; a knob that follows another leaves its change set.
    if (isLinkedGesture_)
        endLinkedGestures();
    leaveOrigin();
    // mode_ still tells whether a drag is open, so it is read here and cleared only afterwards.
    // Without the call the controller would be left with an unfinished drag.
    if (mode_ != GestureMode::None && controllerAlive_.isAlive())
        controller_->endDrag();
    mode_ = GestureMode::None;
    listenForRender(false);
    CView::uninit();
}

CGlobalSettings* CKnob::settings()
{
    return settings_.resolve();
}

// --- parameter

void CKnob::onUIParamRegistered(CUIParam* param)
{
    // A parameter registered under a different name is ignored, so uiParam_ and its live reference
    // only ever describe the "ui-param" child.
    if (param != nullptr && param->getName() == kUIParamName) {
        // The knob's "element" alone picks the element it shows, its
        // controller edits and its companions read: the parameter addresses
        // the bridge from its first element, whatever element the template
        // handed it as well.
        CError::logAndRelease(param->setElementOffset(0));
        uiParam_ = param;
        uiParamAlive_ = param->liveRef();
    }
}

void CKnob::onUIParamActivated(CUIParam* param)
{
    if (param == uiParam_)
        checkActivity();
}

void CKnob::onUIParamDeactivated(CUIParam* param)
{
    if (param == uiParam_)
        checkActivity();
}

CError* CKnob::onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount)
{
    if (param == nullptr || param != uiParam_)
        return nullptr;
    // The updated elements are a half-open range: offset 2 with count 3 covers 2, 3 and 4. A count
    // of 0 or less skips the test, and the knob refreshes whatever its element is.
    if (elementCount > 0 && (element_ < elementOffset || element_ >= elementOffset + elementCount))
        return nullptr;
    refreshValue();
    return nullptr;
}

void CKnob::refreshValue()
{
    if (!uiParamAlive_.isAlive() || element_ < 0)
        return;
    const double value = uiParam_->getNormValue(element_)[0];
    // Rounding noise causes no redraw. cachedValue_ starts at -1.0, so even a first reading of 0.0
    // counts as a change and is drawn.
    if (!movedBeyondRounding(cachedValue_, value))
        return;
    cachedValue_ = value;
    invalidate();
}

void CKnob::checkActivity()
{
    // A parameter that is missing or gone does not count as inactive; only a live one that reports
    // itself inactive does. A negative element disables the knob in either case.
    const bool inactive = uiParamAlive_.isAlive() && !uiParam_->isActive();
    CError::logAndRelease(setDisabled(element_ < 0 || inactive));
}

CError* CKnob::attrElement(CAttrValue& value)
{
    const int32_t element = value.getInt(0);
    // Before that stage the change is dropped, because init reads "element" itself.
    if (getStage() < kStageInitialised || element == element_)
        return nullptr;
    element_ = element;
    // The new element may cross between negative and valid, which changes the disabled state. For
    // a negative element refreshValue returns early, and the last cached value stays on show.
    checkActivity();
    refreshValue();
    return nullptr;
}

// --- list-driven operations

CError* CKnob::onAdjustValue(CAttrMap& args)
{
    if (isDisabledInTree() || !uiParamAlive_.isAlive() || !uiParam_->isActive() || element_ < 0)
        return nullptr;
    const double delta = args.readFinite("delta", 0.0);
    // Leaving here keeps a missing or zero delta from opening an edit that changes nothing.
    if (delta == 0.0)
        return nullptr;
    // Records each group's display value before the edit starts, so the loop below works from
    // start values and not from what it has just written.
    fillGroupRecord(/*isAllGroups=*/true);
    uiParam_->beginEdit(false, CParamBridge::kNoMergeId, record_.groups.isEmpty() ? nullptr : &record_.groups, false);
    for (int32_t i = 0; i < record_.groups.count(); ++i) {
        CUIParamValue norm = uiParam_->getNormValue(element_, record_.groups[i]);
        // The step is taken in display units, so groups with different values all move by the same
        // displayed amount. The delta is subtracted: a recorded 10 with delta 3 becomes 7. Only
        // component 0 is replaced; the others go back as they were read.
        norm[0] = uiParam_->displayToNorm(0, record_.values[i] - delta);
        uiParam_->setNormValue(element_, record_.groups[i], norm);
    }
    uiParam_->endEdit(false);
    return nullptr;
}

CError* CKnob::onKnobLabelValuesChange()
{
    CValueList* list = labelValues_.resolve();
    CView* min = labelMin_.resolve();
    CView* max = labelMax_.resolve();
    // Exactly two captions are expected, the first for the minimum and the second for the maximum.
    // With a different count both titles keep their text.
    if (list == nullptr || min == nullptr || max == nullptr || list->getShownItems().count() != 2)
        return nullptr;
    if (CError* err = min->setAttribute(CString("title"), list->getShownItems()[0]))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = max->setAttribute(CString("title"), list->getShownItems()[1]))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    centerX_ = centerXFraction_ * frame.width;
    centerY_ = centerYFraction_ * frame.height;
    innerRadius_ = innerFraction_ * frame.width;
    outerRadius_ = outerFraction_ * frame.width;
    // Has to come after the radii, because placeZeroHairline puts its mark at outerRadius_.
    updateImageGeometry();
    return nullptr;
}

} // namespace zel
