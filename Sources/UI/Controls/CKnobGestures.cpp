// The knob's gestures: presses with their hit geometry, drags (linear
// through the controller, radial by the pointer's angle), releases, wheel
// steps, the linked knobs and the per-group start record.

#include "UI/Controls/CKnob.h"

#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Views/CGlobalSettings.h"

#include <cmath>
#include <numbers>

namespace zel {

namespace {

// Button codes as they arrive in the "button" attribute of a move; onMouseMove compares against
// them to tell which button leads the drag.
constexpr int32_t kButtonLeft = 76;
constexpr int32_t kButtonRight = 82;

} // namespace

// Turns an angle in turns (0 to 1) into a 0 to 1 value along a zone that wraps past 1, so
// zoneStart is greater than zoneEnd. With start 0.875 and end 0.625 the span is 0.75: an angle of
// 0.25 gives (1.25 - 0.875) / 0.75 = 0.5, and 0.9 gives about 0.03.
double CKnob::radialValue(double a, double zoneStart, double zoneEnd)
{
    // The gap outside the zone snaps to the nearer end. Between 0.625 and 0.875 the middle is
    // 0.75, so 0.8 gives 0 and 0.7 gives 1; the exact middle counts as 1.
    if (zoneEnd < a && a < zoneStart)
        return a > (zoneStart + zoneEnd) / 2 ? 0.0 : 1.0;
    const double span = zoneEnd + 1 - zoneStart;
    // Up to and including the zone's end (the text's strict bound would
    // map the end itself below 0).
    if (a <= zoneEnd)
        return (a + 1 - zoneStart) / span;
    return (a - zoneStart) / span;
}

double CKnob::mapRadial(double x, double y) const
{
    // atan2 returns -pi to pi, so dividing by a full turn and adding 0.5 gives 0 to 1. With y
    // growing downward, straight up is 0.25, right 0.5 and down 0.75.
    const double a = std::atan2(y - centerY_, x - centerX_) / (2 * std::numbers::pi) + 0.5;
    return radialValue(a, zoneStart_, zoneEnd_);
}

// Left squared, so callers compare it with a squared radius and need no root.
double CKnob::distanceSquared(double x, double y) const
{
    const double dx = x - centerX_;
    const double dy = y - centerY_;
    return dx * dx + dy * dy;
}

// Alt widens a gesture to several groups only while the parameter is alive and active and its
// bridge has more than one group. The alive check comes first because uiParam_ may be read only
// after it.
bool CKnob::isAltOnGroups(bool isAlt)
{
    if (!isAlt || !uiParamAlive_.isAlive() || !uiParam_->isActive())
        return false;
    const CParamBridge* bridge = uiParam_->getBridge();
    return bridge != nullptr && !bridge->isSingleGroup();
}

// --- press and release

CError* CKnob::onMousePress(CAttrMap& args)
{
    return press(args, /*isRightButton=*/false);
}

CError* CKnob::onMousePressR(CAttrMap& args)
{
    return press(args, /*isRightButton=*/true);
}

// Shared by both buttons. The base class error is held back until the knob's own work is done, so
// a failing base handler does not stop the gesture; it then takes precedence and the knob's own
// error is logged.
CError* CKnob::press(CAttrMap& args, bool isRightButton)
{
    if (isDisabledInTree())
        return nullptr;
    CError* first = isRightButton ? CView::onMousePressR(args) : CView::onMousePress(args);
    const double x = args.readDouble("x");
    const double y = args.readDouble("y");
    const bool isDoubleClick = args.readBool("is-double-click");
    const bool isFromMeter = args.readBool("is-from-level-meter");
    const bool isAllGroups = isAltOnGroups(args.readBool("is-alt"));
    // Kept for the whole drag: onMouseMove compares it with isLinkInversed_ to pick the direction
    // of linked knobs, even if Ctrl is let go meanwhile.
    isCtrlAtPress_ = args.readBool("is-ctrl");
    const double d2 = distanceSquared(x, y);
    // A press from the level meter counts as inner wherever it lands, so it gets a linear drag.
    // The ring is what remains inside the outer radius; a press beyond it starts no gesture.
    const bool isInner = d2 < innerRadius_ * innerRadius_ || isFromMeter;
    const bool isRing = !isInner && d2 < outerRadius_ * outerRadius_;
    if (isInner || isRing) {
        beginGesture(isInner, isDoubleClick, isAllGroups, nullptr, isFromMeter,
                     args.readBool("is-level-meter-vertical"), x, y);
        // Must follow beginGesture, which sets mode_, clears isLinkedGesture_ and fills linked_.
        // Run earlier, the linked gesture would be forgotten at once and its knobs never ended.
        linkedStep(isRightButton || isCtrlAtPress_, isDoubleClick, isAllGroups, x, y);
    }
    CError* err = showMultiChange(isAllGroups);
    if (err == nullptr)
        err = rebuildMultiChange();
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

// Starts a drag on this knob, either from the user's press (origin is null) or on behalf of
// another knob, passed as origin. A knob started by an origin skips the disabled check. A double
// click resets the value and starts no drag, leaving mode_ as it was.
void CKnob::beginGesture(bool isInner, bool isDoubleClick, bool isAllGroups, CKnob* origin, bool isFromMeter,
                         bool isMeterVertical, double x, double y)
{
    if ((origin == nullptr && isDisabledInTree()) || element_ < 0 || !controllerAlive_.isAlive())
        return;
    if (isDoubleClick) {
        controller_->resetToDefault(uint32_t(element_), 1);
        return;
    }
    // Recorded before the controller touches the value: a radial press sets a new value straight
    // away, and displayDelta needs the one from before.
    fillGroupRecord(isAllGroups);
    // Inner presses never look at the radial setting, so they are linear even in radial mode.
    CGlobalSettings* global = isInner ? nullptr : settings();
    if (global != nullptr && global->isRadialKnobMode()) {
        mode_ = GestureMode::Radial;
        controller_->beginDrag(CUIParamController::Mode::Radial, uint32_t(element_), 1, nullptr, isFromMeter,
                               isMeterVertical);
        controller_->setAbsoluteValue(mapRadial(x, y));
    } else {
        mode_ = GestureMode::Linear;
        // The position at press time lets endGesture work out how far the knob itself has moved
        // during the drag.
        pressViewX_ = getPlacedRect().x;
        pressViewY_ = getPlacedRect().y;
        CUIParamController* master =
            origin != nullptr && origin->controllerAlive_.isAlive() ? origin->controller_ : nullptr;
        controller_->beginDrag(CUIParamController::Mode::Shift, uint32_t(element_), 1, master, isFromMeter,
                               isMeterVertical);
    }
    if (origin != nullptr) {
        origin_ = origin;
        originAlive_ = origin->liveRef();
    }
    // A knob started by an origin keeps this false, so its own endGesture does not go on to end
    // its linked knobs. That stops two knobs that name each other from calling back and forth.
    isLinkedGesture_ = false;
    lastInvert_ = false;
    resolveLinkedKnobs();
}

CError* CKnob::onMouseRelease(CAttrMap& args)
{
    // A knob disabled in the middle of a gesture still handles the release; otherwise mode_ would
    // stay set and the controller's drag would stay open.
    if (isDisabledInTree() && mode_ == GestureMode::None)
        return nullptr;
    CError* first = CView::onMouseRelease(args);
    CError* err = release();
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err;
}

CError* CKnob::onMouseReleaseR(CAttrMap& args)
{
    if (isDisabledInTree() && mode_ == GestureMode::None)
        return nullptr;
    CError* first = CView::onMouseReleaseR(args);
    CError* err = release();
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err;
}

// Ends the gesture here and on the linked knobs, then hides the multi-change display on all of
// them. The first error is returned and later ones are logged, so one failure does not keep other
// displays open.
CError* CKnob::release()
{
    endGesture();
    CError* err = showMultiChange(false);
    forEachLinked([&](CKnob* knob) {
        CError* linkedErr = knob->showMultiChange(false);
        if (err == nullptr)
            err = linkedErr;
        else
            CError::logAndRelease(linkedErr);
    });
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

void CKnob::endGesture()
{
    // Read before mode_ is cleared, as the cursor correction below applies to linear drags only.
    const bool wasLinear = mode_ == GestureMode::Linear;
    mode_ = GestureMode::None;
    if (controllerAlive_.isAlive()) {
        if (wasLinear) {
            // The cursor goes back relative to where the knob is now.
            const CViewRect& now = getPlacedRect();
            // A knob pressed at x = 100 and now at 130 shifts the drag's start by 30. This has to
            // come before endDrag.
            controller_->getDragInfo().moveStart(now.x - pressViewX_, now.y - pressViewY_);
        }
        controller_->endDrag();
    }
    refreshValue();
    // True only on the knob that leads the linked gesture, and only while one is running.
    if (isLinkedGesture_)
        endLinkedGestures();
    origin_ = nullptr;
    originAlive_ = CLiveToken::Ref();
}

// --- drag

CError* CKnob::onMouseMove(CAttrMap& args)
{
    if (isDisabledInTree() && mode_ == GestureMode::None)
        return nullptr;
    CError* first = CView::onMouseMove(args);
    const double x = args.readDouble("x");
    const double y = args.readDouble("y");
    const bool isFromMeter = args.readBool("is-from-level-meter");
    // During a gesture the knob stays hovered even when the pointer leaves the outer radius, so
    // the glow and labels do not flicker in a long drag.
    CError* err = setHovered(mode_ != GestureMode::None || isFromMeter ||
                             distanceSquared(x, y) < outerRadius_ * outerRadius_);
    if (mode_ != GestureMode::None && controllerAlive_.isAlive()) {
        const int32_t button = args.readInt("button");
        const bool isRightDrag = button == kButtonRight;
        // Fine steps come from Shift or from holding the other mouse button as well, whichever
        // button leads the drag.
        const bool isFine = args.readBool("is-shift") || (button == kButtonLeft && args.readBool("is-button-r")) ||
                            (isRightDrag && args.readBool("is-button-l"));
        const bool isLinkHeld = isRightDrag || args.readBool("is-ctrl");
        bool invert = false;
        // A vertical meter inverts the drag when it is marked inverse, a horizontal one when it is
        // not.
        if (isFromMeter) {
            const bool inverse = args.readBool("is-level-meter-inverse");
            invert = args.readBool("is-level-meter-vertical") ? inverse : !inverse;
        }
        // Only right drags can move linked knobs the opposite way. Ctrl at the press flips the
        // configured direction: with isLinkInversed_ false, a right press with Ctrl inverts and
        // one without does not.
        const bool isLinkInverted = isRightDrag && (isLinkInversed_ != isCtrlAtPress_);
        // When the direction changes, linked gestures are ended and started again so that records
        // on both sides begin at the present values. The following linkedStep ends them again if
        // no modifier is held. lastInvert_ is set last because endLinkedGestures clears it.
        if (invert != lastInvert_) {
            if (isLinkedGesture_)
                endLinkedGestures();
            linkedStep(true, false, controller_->isMultiChangeActive(), x, y);
            lastInvert_ = invert;
        }
        linkedStep(isLinkHeld, false, controller_->isMultiChangeActive(), x, y);
        const bool isShown = controller_->isMultiChangeActive();
        forEachLinked([&](CKnob* knob) {
            CError::logAndRelease(knob->showMultiChange(isShown && isLinkedGesture_));
        });
        if (mode_ == GestureMode::Linear)
            controller_->applyDrag(isFine, invert, !isLinkedGesture_);
        else
            controller_->setAbsoluteValue(mapRadial(x, y));
        // Measured after the controller has moved the current group, in displayed units since the
        // record was taken. The same delta then drives the other groups and the linked knobs.
        const double delta = displayDelta();
        if (controller_->isMultiChangeActive())
            applyDelta(delta);
        if (isLinkedGesture_) {
            forEachLinked([&](CKnob* knob) {
                if (knob->uiParamAlive_.isAlive())
                    controller_->addToChangeSet(knob->uiParam_);
                // With a delta of 3, a linked knob recorded at 10 goes to 13, or to 7 when
                // inverted.
                knob->applyDelta(isLinkInverted ? -delta : delta);
            });
        }
        CError* rebuilt = rebuildMultiChange();
        forEachLinked([&](CKnob* knob) { CError::logAndRelease(knob->rebuildMultiChange()); });
        if (err == nullptr)
            err = rebuilt;
        else
            CError::logAndRelease(rebuilt);
    }
    if (first != nullptr) {
        CError::logAndRelease(err);
        return CError::add(first, ZEL_HERE, getFullName());
    }
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

// --- wheel

CError* CKnob::onMouseWheel(CAttrMap& args)
{
    // The wheel takes no record and opens no gesture: each knob's controller applies the step
    // directly, and linked knobs follow only while Ctrl is held.
    if (isDisabledInTree())
        return nullptr;
    CError* first = CView::onMouseWheel(args);
    if (element_ >= 0 && controllerAlive_.isAlive()) {
        const bool isShift = args.readBool("is-shift");
        const double delta = args.readDouble("delta");
        controller_->applyWheel(uint32_t(element_), 1, isShift, delta);
        // The linked knobs must be known before the loop below; a wheel step may come before any
        // press has resolved them.
        resolveLinkedKnobs();
        if (args.readBool("is-ctrl")) {
            // Each linked knob steps its own element.
            forEachLinked([&](CKnob* knob) {
                if (knob->element_ >= 0 && knob->controllerAlive_.isAlive())
                    knob->controller_->applyWheel(uint32_t(knob->element_), 1, isShift, delta);
            });
        }
    }
    return first != nullptr ? CError::add(first, ZEL_HERE, getFullName()) : nullptr;
}

// --- linked knobs

void CKnob::linkedStep(bool isModifierHeld, bool isDoubleClick, bool isAllGroups, double x, double y)
{
    // Acts only when the modifier changes state, so calling it on each move is harmless while the
    // modifier stays held or stays up.
    if (isModifierHeld && !isLinkedGesture_) {
        isLinkedGesture_ = true;
        // Records afresh so the delta counts from the moment of linking. If a drag went from 10 to
        // 14 before Ctrl came down, moving on to 15 shifts linked knobs by 1, not 5.
        fillGroupRecord(isAllGroups);
        const bool isInner = mode_ == GestureMode::Linear;
        forEachLinked([&](CKnob* knob) {
            knob->beginGesture(isInner, isDoubleClick, isAllGroups, this, false, false, x, y);
        });
    } else if (!isModifierHeld && isLinkedGesture_) {
        endLinkedGestures();
    }
}

void CKnob::endLinkedGestures()
{
    forEachLinked([](CKnob* knob) { knob->endGesture(); });
    isLinkedGesture_ = false;
    lastInvert_ = false;
}

// Takes this knob's parameter out of the origin's change set, where onMouseMove of the origin put
// it. origin_ is a plain pointer and may be read only after originAlive_ confirms it.
void CKnob::leaveOrigin()
{
    if (originAlive_.isAlive() && origin_->controllerAlive_.isAlive() && uiParamAlive_.isAlive())
        origin_->controller_->removeFromChangeSet(uiParam_);
    origin_ = nullptr;
    originAlive_ = CLiveToken::Ref();
}

// Builds the targets from the "linked-knob" attribute, and does nothing once linked_ has entries,
// so later changes to the attribute are not picked up. "a b" gives "^a.knob-base" and
// "^b.knob-base", both expanded by the parent.
void CKnob::resolveLinkedKnobs()
{
    CObject* parent = getParent();
    if (!linked_.isEmpty() || parent == nullptr)
        return;
    CStringArray names;
    getAttrString("linked-knob").split(' ', names, /*skipEmpty=*/true, /*clear=*/true);
    for (const CString& name : names) {
        const CString path = parent->expandPath(CString::concat(CString::concat("^", name), ".knob-base"));
        // A knob listed in its own links is dropped, so it does not receive its own delta twice.
        if (path == getFullName())
            continue;
        auto* target = new CTarget<CKnob*>();
        target->set(this, path, {}, nullptr, {});
        target->required = true;
        linked_.add(target);
    }
}

// Resolves each target anew on each call, so no knob pointer is kept between events. Targets that
// do not resolve are skipped silently, as is this knob.
template<typename F> void CKnob::forEachLinked(F&& f)
{
    for (CTarget<CKnob*>* target : linked_) {
        CKnob* knob = target->resolve();
        if (knob != nullptr && knob != this)
            f(knob);
    }
}

// --- group records

bool CKnob::isAllChannelsAllowed()
{
    auto* bridge = dynamic_cast<CParamBridge*>(showAllChannels_.resolve());
    if (bridge == nullptr)
        return false;
    CUIParamValue value;
    bridge->getValues(0, 0, value);
    // The parameter is used as a switch, on from 0.5 upward. With no bridge the answer is no, and
    // fillGroupRecord falls back to the current group.
    return value[0] >= 0.5;
}

double CKnob::displayValue(int32_t group)
{
    return uiParam_->normToDisplay(0, uiParam_->getNormValue(element_, group)[0]);
}

// Stores the groups a gesture moves and their displayed start values in two arrays that share an
// index. Both are cleared first, so a dead parameter leaves an empty record and applyDelta has
// nothing to write.
void CKnob::fillGroupRecord(bool isAllGroups)
{
    record_.groups.clear();
    record_.values.clear();
    if (!uiParamAlive_.isAlive() || element_ < 0)
        return;
    if (isAllGroups && isAllChannelsAllowed()) {
        if (auto* selector = dynamic_cast<CParamGroupSelector*>(uiParam_->getGroupSource())) {
            CParamGroupSelector::CGroupList active;
            selector->getActiveGroups(active);
            for (int32_t group : active)
                record_.groups.add(group);
        }
    }
    // Reached when all groups were not asked for, not allowed, or none is active; the record then
    // still holds the current group.
    if (record_.groups.isEmpty())
        record_.groups.add(uiParam_->getCurrentGroup());
    for (int32_t group : record_.groups)
        record_.values.add(displayValue(group));
}

double CKnob::displayDelta()
{
    if (!uiParamAlive_.isAlive() || element_ < 0)
        return 0.0;
    const int32_t current = uiParam_->getCurrentGroup();
    const int32_t i = record_.groups.indexOf(current);
    // If the current group was switched to one outside the record there is no start value to
    // compare with, so nothing moves.
    return i < 0 ? 0.0 : displayValue(current) - record_.values[i];
}

// Adds the delta to the recorded values, not to the present ones, so repeated moves do not pile
// up. Groups recorded at -6 and -12 with a delta of 2 become -4 and -10, keeping their displayed
// distance.
void CKnob::applyDelta(double delta)
{
    if (!uiParamAlive_.isAlive() || element_ < 0)
        return;
    for (int32_t i = 0; i < record_.groups.count(); ++i) {
        // The whole value is read first because only component 0 is replaced; the others are
        // written back as they were.
        CUIParamValue norm = uiParam_->getNormValue(element_, record_.groups[i]);
        norm[0] = uiParam_->displayToNorm(0, record_.values[i] + delta);
        uiParam_->setNormValue(element_, record_.groups[i], norm);
    }
}

} // namespace zel
