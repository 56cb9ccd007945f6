// The knob's hover: the glow fade driven by the window's "render", the value
// labels shown while hovered, and the multi-change display.

#include "UI/Controls/CKnob.h"

#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Relative tolerance with which stepFade decides that the fade has reached its end.
constexpr double kHoverEpsilon = 2.2204461e-16;

} // namespace

// --- hover

CError* CKnob::onMouseEnter()
{
    CError* first = CView::onMouseEnter();
    CError* err = nullptr;
    // Entering the view does not light the knob by itself: onMouseMove does that once the pointer
    // is within the outer radius. Here the links are only prepared, or a leftover hover is cleared
    // when the chain is disabled.
    if (isChainEnabled())
        resolveLinkedKnobs();
    else
        err = setHovered(false);
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CKnob::onMouseExit()
{
    CError* first = CView::onMouseExit();
    // Clears the hover even if the base handler failed; its error is reported afterwards.
    CError* err = setHovered(false);
    if (isChainEnabled())
        resolveLinkedKnobs();
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

// While the readout is hovered the glow fades out but the labels stay, because updateFade and
// updateLabels combine the two hover flags differently.
CError* CKnob::onReadoutEnter()
{
    isReadoutHovered_ = true;
    updateFade();
    if (CError* err = updateLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::onReadoutExit()
{
    isReadoutHovered_ = false;
    updateFade();
    if (CError* err = updateLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::setHovered(bool isHovered)
{
    // onMouseMove calls this on every move, so an unchanged state must return before any redraw or
    // label work.
    if (isHovered == isHovered_)
        return nullptr;
    isHovered_ = isHovered;
    invalidate();
    updateFade();
    return updateLabels();
}

// --- glow fade

void CKnob::updateFade()
{
    const bool target = isHovered_ && !isReadoutHovered_;
    // A call that does not change the target leaves the running fade's start alone. A negative
    // fadeStart_ forces a start whatever the target.
    if (target != fadeTarget_ || fadeStart_ < 0) {
        // A reversal starts where the level is now.
        const double targetLevel = target ? 1.0 : 0.0;
        // Fading out from level 0.3 sets the start 0.7 of the duration into the past; stepFade
        // then gets t = 0.7 and a level of 1 - 0.7 = 0.3, so nothing jumps.
        fadeStart_ = getCurrentTime() - kFadeSeconds * (1 - std::fabs(targetLevel - hoverLevel_));
        fadeTarget_ = target;
    }
    stepFade();
}

void CKnob::stepFade()
{
    // Clamped because a late frame may come after the fade's end; t then stays at exactly 1 and
    // the level at its target.
    const double t = std::clamp((getCurrentTime() - fadeStart_) / kFadeSeconds, 0.0, 1.0);
    hoverLevel_ = fadeTarget_ ? t : 1 - t;
    invalidate();
    // At t = 1 the left side is 0 and the fade counts as finished, which also stops the render
    // ticks on the next line.
    isFadeRunning_ = std::fabs(t - 1) > (std::fabs(t) + 1) * kHoverEpsilon;
    listenForRender(isFadeRunning_);
}

CError* CKnob::onWindowRender()
{
    if (isFadeRunning_)
        stepFade();
    return nullptr;
}

void CKnob::listenForRender(bool listen)
{
    if (listen)
        tickOnRender(RenderClient::Animation);
    else
        stopTickOnRender(RenderClient::Animation);
}

// --- labels

CError* CKnob::updateLabels()
{
    if (!isHovered_ && !isReadoutHovered_) {
        // labels_ may be touched only while its token is alive; the pointer and token are dropped
        // together either way.
        if (labelsAlive_.isAlive())
            labels_->releaseBridged();
        labels_ = nullptr;
        labelsAlive_ = CLiveToken::Ref();
        isLabelsShown_ = false;
        return nullptr;
    }
    CGlobalSettings* global = settings();
    // isLabelsShown_ becomes true only at the very end, so an attempt that failed halfway is tried
    // again at the next hover change.
    if (!isChainEnabled() || !isKnobLabels_ || isLabelsShown_ || global == nullptr || !global->isShowKnobLabels())
        return nullptr;
    if (!labelsAlive_.isAlive()) {
        // These attributes are handed to createChild, so the labels are made with the knob's own
        // bridge, group selector and label count.
        CAttrMap pending;
        pending.get(CString("bridge")).setText(getAttrString("bridge"));
        pending.get(CString("group-selector")).setText(getAttrString("group-selector"));
        pending.get(CString("knob-label-count")).setInt(getAttrInt("knob-label-count"));
        CView* made = nullptr;
        if (CError* err = createChild(&made, getAttrString("knob-labels-tag"), CString(kLabelsName), true, &pending,
                                      nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        labels_ = made;
        labelsAlive_ = made->liveRef();
        // The new child needs a layout pass first, since its placed rectangle is read below for
        // centring.
        if (CError* err = updateLayout())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // Centred on the knob, in whole units.
    const CViewRect& knob = getPlacedRect();
    const CViewRect& labels = labels_->getPlacedRect();
    if (CViewArea* area = labels_->getArea()) {
        // The absolute position is rounded before the knob's x is taken off, so the labels land on
        // whole units. A knob at 100 with width 40 and labels 61.5 wide give 89.25, rounded to 89,
        // and a border of -11.
        area->setOuterBorderLeft(CKnobLabels::snapRound(knob.x + knob.width / 2 - labels.width / 2) - knob.x);
        area->setOuterBorderTop(CKnobLabels::snapRound(knob.y + knob.height / 2 - labels.height / 2) - knob.y);
    }
    if (CError* err = labels_->setState(CString("show"), false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = rebuildLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    isLabelsShown_ = true;
    return nullptr;
}

// --- multi-change display

CError* CKnob::showMultiChange(bool isShown)
{
    // The display is optional: without one, both this method and rebuildMultiChange succeed and do
    // nothing.
    CMultiChangeDisplay* display = multiChange_.resolve();
    if (display == nullptr)
        return nullptr;
    if (isShown) {
        CGlobalSettings* global = settings();
        // The offset is 12 units larger when knob labels are enabled in the settings. It is set
        // before showing, and hiding leaves it untouched.
        const int32_t offset = global != nullptr && global->isShowKnobLabels() ? -62 : -50;
        if (CError* err = display->setAttributeInt(CString("offset-y"), offset))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = display->show(isShown))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::rebuildMultiChange()
{
    CMultiChangeDisplay* display = multiChange_.resolve();
    if (display == nullptr)
        return nullptr;
    if (CError* err = display->updateItems())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnob::rebuildLabels()
{
    // The tag comes from an attribute, so the child may be of another class; it is then left as it
    // is.
    auto* labels = dynamic_cast<CKnobLabels*>(labels_);
    if (labels == nullptr)
        return nullptr;
    if (CError* err = labels->onScaleValuesChange())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CKnob::isMultiChangeShown() const
{
    return controllerAlive_.isAlive() && controller_->isMultiChangeActive();
}

} // namespace zel
