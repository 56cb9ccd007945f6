// The gestures of the UI-parameter controller: drags, wheel steps, resets
// and the change group that makes a drag one undo step.

#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Values past the ends by more than this make the drag re-anchor.
constexpr double kReanchorMargin = 0.0001;

// Looks at the first converter alone. A true result also proves that the parameter has a bridge,
// and both callers use that bridge without testing it again.
bool isFirstConverterDiscrete(CUIParam* param)
{
    CParamBridge* bridge = param->getBridge();
    if (bridge == nullptr || !param->isActive() || !bridge->hasDescription())
        return false;
    const CAudioParamInfo* info = bridge->getDescription();
    return info->converters.count() > 0 && info->converters[0] != nullptr && info->converters[0]->isDiscrete();
}

// Any missing link from view to scales, or an inverse that is not positive, gives 1.0, so this
// factor can never stop a drag by being zero.
double backingInverseOf(const CView* view)
{
    const CViewArea* area = view != nullptr ? view->getArea() : nullptr;
    const CLayoutScales* scales = area != nullptr ? area->getScales() : nullptr;
    return scales != nullptr && scales->backingFactorInverse > 0.0 ? scales->backingFactorInverse : 1.0;
}

} // namespace

// Takes the starting state and changes no value. The change group opens with the first applied
// value, so a press without motion leaves no undo step.
void CUIParamController::beginDrag(Mode mode, uint32_t element, uint32_t count, CUIParamController* master,
                                   bool useGivenAxis, bool isVertical)
{
    if (!lookUp())
        return;
    CGlobalSettings* settings = this->settings();
    if (settings == nullptr)
        return;
    mode_ = mode;
    coverElements(element, count, first_, count_);
    startValues_.resize(count_);
    for (int32_t i = 0; i < count_; ++i)
        startValues_[i] = getNormValue(int32_t(first_) + i);
    centre_ = computeCentre();
    isCursorHandling_ = mode != Mode::Radial;
    // A master given by the caller wins over the forced one. Its live token is kept beside the
    // pointer because the master may be destroyed during the drag.
    master_ = master != nullptr ? master : forcedMaster_.resolve();
    masterAlive_ = master_ != nullptr ? master_->liveToken_.ref() : CLiveToken::Ref();
    isDragVertical_ = useGivenAxis ? isVertical : isVertical_;
    CView* control = getParentView();
    CError::logAndRelease(drag_.beginDrag(control, master_ != nullptr ? &master_->drag_ : nullptr,
                                          isDragVertical_ ? CDragInfo::Axis::Vertical : CDragInfo::Axis::Horizontal,
                                          isCursorHandling_, isCursorHandling_));
    isChangeGroupOpen_ = false;
    isGestureActive_ = true;
    const double sensitivity = master_ != nullptr ? master_->sensitivity_ : sensitivity_;
    // Fixed for the whole drag: a factor of 0.005, a backing inverse of 0.5 and a sensitivity of 1
    // give 0.0025 per unit of travel, so 100 units change a value by 0.25.
    drag_.scale = settings->dragFactor() * backingInverseOf(control) * sensitivity;
}

double CUIParamController::constrain(double value)
{
    CParamBridge* bridge = uiParam_->getBridge();
    if (isFirstConverterDiscrete(uiParam_)) {
        const int32_t c = component();
        // Rounding happens in plain values, not normalised ones. With a linear range of 0 to 4,
        // 0.6 becomes 2.4, rounds to 2 and returns as 0.5.
        value = bridge->toNorm(c, CAudioParamConverter::roundHalfAway(bridge->fromNorm(c, value)));
    }
    if (isMinMaxEnabled_) {
        const int32_t c = uiParam_->getComponentCount() >= 2 && isVertical_ ? 1 : 0;
        double lo = uiParam_->getMinValue(c);
        double hi = uiParam_->getMaxValue(c);
        // Without a bridge the limits are used as they are, as normalised values.
        if (bridge != nullptr) {
            lo = bridge->toNorm(c, lo);
            hi = bridge->toNorm(c, hi);
        }
        // Should the limits cross, the upper one wins, because it is applied last.
        value = std::min(hi, std::max(lo, value));
    }
    return value;
}

// Each value is computed from the element's start value and the tracker's travel, not from the
// previous value, so rounding to discrete steps does not add up over a drag.
void CUIParamController::applyDrag(bool isShift, bool invert, bool reanchor)
{
    if (!lookUp() || !isGestureActive_ || (mode_ != Mode::Scale && mode_ != Mode::Shift))
        return;
    drag_.update(isShift, false);
    // A follower leaves wrapping to its master, whose tracker it was given in beginDrag.
    if (isCursorHandling_ && master_ == nullptr)
        drag_.wrapMouseCursor();
    const CDragInfo::CStep& step = drag_.getStep();
    double delta = drag_.scale * (isDragVertical_ ? step.y : step.x);
    // Upward and rightward motion raise the value.
    if (!isDragVertical_)
        delta = -delta;
    if (invert)
        delta = -delta;
    if (count_ <= 0)
        return;
    // A delta of 0.2 gives the factor 0.8 and the read-out 80%; around a centre of 0.5, a start
    // value of 0.9 moves to 0.82. A delta above 1 mirrors the elements about the centre.
    const double factor = 1.0 - delta;
    const int32_t percent = int32_t(CAudioParamConverter::roundHalfAway(100.0 * factor));
    for (int32_t i = 0; i < count_; ++i) {
        const int32_t e = int32_t(first_) + i;
        double value = 0.0;
        if (mode_ == Mode::Scale) {
            // The control surface can refuse single elements; the others still scale.
            if (surface_ != nullptr && !surface_->acceptScaleChange(uiParam_, e))
                continue;
            value = (startValues_[i] - centre_) * factor + centre_;
            if (readout_ != nullptr) {
                CString text = CString::fromInt(percent);
                text.append("%");
                CError::logAndRelease(readout_->setAttribute(CString("title"), text));
            }
        } else {
            // Moving right by 40 at a scale of 0.005 makes delta -0.2, which takes 0.5 to 0.7.
            value = startValues_[i] - delta;
        }
        // This tests the raw value, since constrain could already have pulled it back inside the
        // range.
        if (reanchor && (value < -kReanchorMargin || value > 1.0 + kReanchorMargin))
            drag_.setOneSidedLimit();
        // With a timer the raw value is only stored, replacing the element's earlier one, and no
        // change group is opened here.
        if (timer_ != nullptr) {
            storePending(uint32_t(e), value);
            continue;
        }
        // Must come before setElement: it opens the bracket the change belongs to and fills the
        // group list that setElement walks.
        openChangeGroup();
        setElement(e, constrain(value));
    }
}

// Gives all covered elements the same value. It does not pass through constrain here, so the
// caller has to supply one in range.
void CUIParamController::setAbsoluteValue(double value)
{
    if (!lookUp() || !isGestureActive_ || mode_ != Mode::Radial || count_ < 1)
        return;
    for (int32_t i = 0; i < count_; ++i) {
        const int32_t e = int32_t(first_) + i;
        if (timer_ != nullptr) {
            storePending(uint32_t(e), value);
            continue;
        }
        openChangeGroup();
        setElement(e, value);
    }
}

void CUIParamController::applyWheel(uint32_t first, int32_t count, bool isShift, double delta)
{
    // A wheel step has its own edit bracket, so it is ignored while a drag holds one open.
    if (isChangeGroupOpen_ || !lookUp())
        return;
    CGlobalSettings* settings = this->settings();
    if (settings == nullptr)
        return;
    double step = 0.0;
    if (isFirstConverterDiscrete(uiParam_)) {
        CParamBridge* bridge = uiParam_->getBridge();
        const int32_t c = component();
        // One whole plain value per step, whatever the size of the turn. The difference cancels
        // the offset of a linear range: for 1 to 5 it is 0 - (-0.25) = 0.25.
        step = bridge->toNorm(c, delta > 0.01 ? 1.0 : -1.0) - bridge->toNorm(c, 0.0);
    } else {
        step = delta * settings->wheelFactor() * (isShift ? settings->shiftFactor() : 1.0);
    }
    uint32_t from = 0;
    int32_t n = 0;
    // A negative count stands for every element.
    coverElements(first, count < 0 ? kAll : uint32_t(count), from, n);
    fillActiveGroups();
    uiParam_->beginEdit(true, n == 1 ? int32_t(from) : -1, activeGroups_.isEmpty() ? nullptr : &activeGroups_, false);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = int32_t(from) + i;
        setElement(e, std::clamp(getNormValue(e) + step, 0.0, 1.0));
    }
    uiParam_->endEdit(false);
    // A running gesture goes on from the new values.
    for (int32_t i = 0; i < count_; ++i) {
        // Without this shift the next applyDrag would start from the old values and undo the wheel
        // step. The 64-bit sums cannot wrap.
        const int64_t e = int64_t(first_) + i;
        if (e >= int64_t(from) && e < int64_t(from) + n)
            startValues_[i] += step;
    }
}

void CUIParamController::resetToDefault(uint32_t element, uint32_t count)
{
    if (!lookUp())
        return;
    uint32_t first = 0;
    int32_t n = 0;
    coverElements(element, count, first, n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = int32_t(first) + i;
        if (activeGroups_.isEmpty()) {
            uiParam_->resetToDefault(e, true, useFirstElementReset_);
            continue;
        }
        // Each element is reset once per listed group, so two elements and three groups make six
        // calls.
        for (int32_t group : activeGroups_)
            uiParam_->resetToDefault(e, true, useFirstElementReset_, group);
    }
}

// The order matters: destroyed parameters are dropped before anything uses them, and pending
// values are applied while the gesture's state is still there and the group can take them in.
void CUIParamController::endDrag()
{
    forgetDestroyedParams();
    // Also when the timer went during the gesture: its last values count.
    CError::logAndRelease(applyPending());
    if (isChangeGroupOpen_) {
        uiParam_->endEdit(true);
        changeSet_.commit(CString());
        isChangeGroupOpen_ = false;
    }
    if (isGestureActive_)
        drag_.endDrag();
    // A count of zero also keeps later wheel steps from adjusting stale start values.
    count_ = 0;
    isGestureActive_ = false;
    master_ = nullptr;
    masterAlive_ = CLiveToken::Ref();
}

void CUIParamController::abandonGesture()
{
    if (isChangeGroupOpen_) {
        // Checked here rather than through forgetDestroyedParams, which may commit what was sent;
        // this path must discard it.
        if (uiParamAlive_.isAlive())
            uiParam_->endEdit(true);
        changeSet_.discard();
        isChangeGroupOpen_ = false;
    }
    if (isGestureActive_)
        drag_.endDrag();
    count_ = 0;
    isGestureActive_ = false;
    master_ = nullptr;
}

void CUIParamController::addToChangeSet(CUIParam* param)
{
    // Comes first because it can end the gesture and close the group that the next test asks
    // about.
    forgetDestroyedParams();
    if (isChangeGroupOpen_ && param != nullptr)
        changeSet_.addUIParam(param);
}

void CUIParamController::removeFromChangeSet(CUIParam* param)
{
    // The controller's own parameter stays, since the open group is built on it.
    if (param != nullptr && param != uiParam_)
        changeSet_.removeUIParam(param);
}

void CUIParamController::openChangeGroup()
{
    if (isChangeGroupOpen_)
        return;
    fillActiveGroups();
    // A follower that edits through its master's bridge, with no other groups listed, leaves the
    // undo step to the master. Its own group stays closed, so its endDrag commits nothing.
    if (activeGroups_.isEmpty() && master_ != nullptr && master_->uiParam_ != nullptr &&
        master_->uiParam_->getBridge() == uiParam_->getBridge())
        return;
    changeSet_.addUIParam(uiParam_);
    uiParam_->beginEdit(false, CParamBridge::kNoMergeId, activeGroups_.isEmpty() ? nullptr : &activeGroups_, true);
    isChangeGroupOpen_ = true;
}

void CUIParamController::setElement(int32_t element, double value)
{
    const int32_t c = component();
    // The whole record is read and written back so that the other component keeps its value.
    CUIParamValue record = uiParam_->getNormValue(element);
    const double old = record[c];
    record[c] = value;
    uiParam_->setNormValue(element, CUIParam::kCurrentGroup, record);
    const int32_t current = uiParam_->getCurrentGroup();
    for (int32_t group : activeGroups_) {
        // The current group was written above; adding the difference as well would move it twice.
        if (group == current)
            continue;
        CUIParamValue other = uiParam_->getNormValue(element, group);
        // Groups keep their distance from each other: when the current one goes from 0.4 to 0.5,
        // another at 0.7 goes to 0.8.
        other[c] += value - old;
        uiParam_->setNormValue(element, group, other);
    }
}

} // namespace zel
