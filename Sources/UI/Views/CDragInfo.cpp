#include "UI/Views/CDragInfo.h"

#include "Core/CString.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel {

CDragInfo::CDragInfo() = default;

namespace {

// Screen points: a cursor move farther than this is a wrap, not a hold at
// the start point (which moves by about one step).
constexpr double kFarMove = 100.0;
// Drag units: a reported position nearer than this to where the cursor was
// sent is the move's own motion (the server rounds to whole pixels; a
// device's smallest motion is a whole pixel).
constexpr double kArrivalSlack = 1.0;

} // namespace

CDragInfo::~CDragInfo()
{
    endDrag();
}

CError* CDragInfo::beginDrag(CView* view, CDragInfo* source, Axis axis, bool isHideCursor, bool isRestoreCursor)
{
    // A running drag is replaced: the cursor it hid is shown again, and it
    // leaves another editor's input state (in the same one it keeps its
    // single registration).
    if (isActive_)
        showHiddenCursor();
    if (isActive_ && view != view_) {
        CHIDInfo* before = hidInfo();
        if (before != nullptr && before != hidInfoOf(view))
            unregisterFromHIDInfo();
    }
    clearLimits();
    view_ = view;
    scale = 1.0;
    isRangeMode_ = false;
    isCursorHiddenByDrag_ = false;
    isRestoreCursor_ = isRestoreCursor;
    axis_ = axis;
    source_ = source;
    isHideCursor_ = isHideCursor;
    step_ = CStep{};
    warp_ = CWarpCheck{};

    // The reference logs a missing object here, once; the steps then look
    // it up quietly.
    settings_.set(view, CString(CGlobalSettings::kPath), CString(), nullptr, CString());
    settings_.required = true;
    if (view == nullptr || settings_.get() == nullptr)
        settings_.required = false;

    if (source != nullptr) {
        startX_ = source->startX_;
        startY_ = source->startY_;
    } else {
        const CViewPoint start = getPointerPos();
        startX_ = start.x;
        startY_ = start.y;
    }
    registerWithHIDInfo();
    lastX_ = startX_;
    lastY_ = startY_;
    isActive_ = true;
    return nullptr;
}

void CDragInfo::setLimits(double low, double high)
{
    isRangeMode_ = true;
    clearLimits();
    if (axis_ == Axis::Horizontal) {
        limitLowX_ = low;
        limitHighX_ = high;
        isLimitLowX_ = isLimitHighX_ = true;
    } else {
        limitLowY_ = low;
        limitHighY_ = high;
        isLimitLowY_ = isLimitHighY_ = true;
    }
}

void CDragInfo::setOneSidedLimit()
{
    isRangeMode_ = false;
    clearLimits();
    const bool horizontal = axis_ == Axis::Horizontal;
    const double v = horizontal ? step_.x : step_.y;
    if (v > 0.0) {
        (horizontal ? limitHighX_ : limitHighY_) = v;
        (horizontal ? isLimitHighX_ : isLimitHighY_) = true;
    } else {
        (horizontal ? limitLowX_ : limitLowY_) = v;
        (horizontal ? isLimitLowX_ : isLimitLowY_) = true;
    }
}

void CDragInfo::setLimitsFromRects(const CViewRect& bounds, const CViewRect& item)
{
    isRangeMode_ = false;
    limitLowX_ = bounds.x - item.x - item.width;
    limitLowY_ = bounds.y - item.y - item.height;
    limitHighX_ = bounds.x + bounds.width - item.x;
    limitHighY_ = bounds.y + bounds.height - item.y;
    isLimitLowX_ = isLimitLowY_ = isLimitHighX_ = isLimitHighY_ = true;
}

void CDragInfo::update(bool isUseShiftFactor, bool isUseWindowFactor)
{
    if (!isActive_)
        return;
    if (source_ != nullptr) {
        lastX_ = source_->lastX_;
        lastY_ = source_->lastY_;
        applyLimits(source_->step_.dx, source_->step_.dy);
    } else {
        double factor = 1.0;
        if (isUseShiftFactor) {
            if (CGlobalSettings* settings = currentSettings())
                factor = settings->shiftFactor();
        }
        if (isUseWindowFactor && view_ != nullptr)
            factor *= view_->getPointerMotionFactor();
        const CViewPoint current = getPointerPos();
        checkWarp(current);
        const double dx = (current.x - lastX_) * factor;
        const double dy = (current.y - lastY_) * factor;
        lastX_ = current.x;
        lastY_ = current.y;
        applyLimits(dx, dy);
    }
    hideCursorOnce();
}

void CDragInfo::hideMouseCursor()
{
    if (!isActive_ || !canMoveCursor())
        return;
    hideCursorOnce();
    moveCursorToStart();
}

void CDragInfo::centerMouseCursor(const CViewRect& rect)
{
    if (view_ == nullptr || !canMoveCursor())
        return;
    view_->moveMouseCursor({rect.x + rect.width * 0.5, rect.y + rect.height * 0.5});
    const CViewPoint start = getPointerPos();
    startX_ = start.x;
    startY_ = start.y;
}

void CDragInfo::wrapMouseCursor()
{
    if (!isActive_ || !canMoveCursor())
        return;
    CWindowRenderer* window = view_->getWindow();
    if (window == nullptr)
        return;
    CError::logAndRelease(window->runEvent(CString("wrap-around-mouse-cursor")));
    onHIDInfoUpdate();
}

void CDragInfo::endDrag()
{
    if (!isActive_)
        return;
    unregisterFromHIDInfo();
    source_ = nullptr;
    step_ = CStep{};
    if (isRestoreCursor_ && canMoveCursor()) {
        hideCursorOnce(); // the jump is not seen
        moveCursorToStart();
    }
    showHiddenCursor();
    isActive_ = false;
}

double CDragInfo::getDistance() const
{
    if (view_ == nullptr)
        return 0.0;
    const CViewPoint current = getPointerPos();
    const double dx = current.x - startX_;
    const double dy = current.y - startY_;
    return std::sqrt(dx * dx + dy * dy);
}

CViewPoint CDragInfo::getPointerPos() const
{
    const CHIDInfo* hid = hidInfo();
    if (hid == nullptr)
        return {};
    return toDragCoordinates(hid->eventX, hid->eventY);
}

void CDragInfo::onHIDInfoUpdate()
{
    const CViewPoint current = getPointerPos();
    if (isActive_ && (current.x != lastX_ || current.y != lastY_)) {
        // Moves with no step between them start from the same place.
        if (!warp_.isPending || warp_.isChecked)
            warp_.from = CViewPoint{lastX_, lastY_};
        warp_.to = current;
        warp_.isPending = true;
        warp_.isChecked = false;
        warp_.isFar = std::hypot(current.x - warp_.from.x, current.y - warp_.from.y) > kFarMove * backingFactor();
    }
    lastX_ = current.x;
    lastY_ = current.y;
}

bool CDragInfo::canMoveCursor()
{
    return !warp_.isRefused && isCursorFree();
}

void CDragInfo::checkWarp(const CViewPoint& current)
{
    if (!warp_.isPending)
        return;
    warp_.isChecked = true;
    const double toSent = std::hypot(current.x - warp_.to.x, current.y - warp_.to.y);
    const double toBefore = std::hypot(current.x - warp_.from.x, current.y - warp_.from.y);
    if (toSent < kArrivalSlack) {
        // The move's own motion: it held, and it is no step. The device may
        // still report its own position next, after a far move.
        warp_.isRefused = false;
        warp_.isPending = warp_.isFar;
        lastX_ = current.x;
        lastY_ = current.y;
        return;
    }
    if (toSent <= toBefore) {
        // Nearer where it was sent: a relative device goes on from there.
        warp_.isPending = false;
        return;
    }
    // Back near the device's position: the step is taken from there, and
    // the cursor stays where the device puts it. After a far move the
    // move's own motion may still come: it is watched for.
    warp_.isRefused = true;
    warp_.isPending = warp_.isFar;
    lastX_ = warp_.from.x;
    lastY_ = warp_.from.y;
    warp_.from = current;
}

double CDragInfo::backingFactor() const
{
    const CViewArea* area = view_ != nullptr ? view_->getArea() : nullptr;
    const CLayoutScales* scales = area != nullptr ? area->getScales() : nullptr;
    return scales != nullptr ? scales->backingFactor : 1.0;
}

void CDragInfo::clearLimits()
{
    isLimitLowX_ = isLimitLowY_ = isLimitHighX_ = isLimitHighY_ = false;
    limitLowX_ = limitLowY_ = limitHighX_ = limitHighY_ = 0.0;
}

namespace {

double limited(double v, bool hasLow, double low, bool hasHigh, double high)
{
    if (hasHigh)
        v = std::min(v, high);
    if (hasLow)
        v = std::max(v, low);
    return v;
}

// Range mode: the step that brings the position to the limited place of the
// unlimited one (the position plus how far the raw offset was beyond a
// limit, moved by the step), so that coming back from beyond a limit the
// position follows the pointer at once.
double rangeStep(double pos, double rawBefore, double delta, bool hasLow, double low, bool hasHigh, double high)
{
    const double beyond = rawBefore - limited(rawBefore, hasLow, low, hasHigh, high);
    return limited(pos + beyond + delta, hasLow, low, hasHigh, high) - pos;
}

} // namespace

void CDragInfo::applyLimits(double dx, double dy)
{
    if (isRangeMode_) {
        const double rawDx = dx, rawDy = dy;
        dx = rangeStep(step_.x, step_.rawX, rawDx, isLimitLowX_, limitLowX_, isLimitHighX_, limitHighX_);
        dy = rangeStep(step_.y, step_.rawY, rawDy, isLimitLowY_, limitLowY_, isLimitHighY_, limitHighY_);
        step_.rawX += rawDx;
        step_.rawY += rawDy;
    } else {
        step_.rawX += dx;
        step_.rawY += dy;
    }
    step_.dx = dx;
    step_.dy = dy;
    step_.x += dx;
    step_.y += dy;
    if (!isRangeMode_) {
        if (isLimitLowX_)
            step_.x = std::max(step_.x, limitLowX_);
        if (isLimitLowY_)
            step_.y = std::max(step_.y, limitLowY_);
        if (isLimitHighX_)
            step_.x = std::min(step_.x, limitHighX_);
        if (isLimitHighY_)
            step_.y = std::min(step_.y, limitHighY_);
    }
}

CGlobalSettings* CDragInfo::currentSettings()
{
    return view_ != nullptr ? settings_.resolve() : nullptr;
}

bool CDragInfo::isCursorFree()
{
    const CGlobalSettings* settings = currentSettings();
    return settings != nullptr && !settings->isTabletMode();
}

void CDragInfo::hideCursorOnce()
{
    if (isHideCursor_ && !isCursorHiddenByDrag_ && isCursorFree()) {
        view_->setMouseCursorHidden(true);
        isCursorHiddenByDrag_ = true;
    }
}

void CDragInfo::showHiddenCursor()
{
    if (!isCursorHiddenByDrag_)
        return;
    isCursorHiddenByDrag_ = false;
    if (view_ != nullptr)
        view_->setMouseCursorHidden(false);
}

void CDragInfo::moveCursorToStart()
{
    view_->moveMouseCursorAbs({startX_, startY_});
}

CHIDInfo* CDragInfo::hidInfoOf(const CView* view)
{
    return view != nullptr ? view->getHIDInfo() : nullptr;
}

CViewPoint CDragInfo::toDragCoordinates(double screenX, double screenY) const
{
    const CViewPoint origin = view_->getWindowOrigin();
    const double backing = backingFactor();
    return {(screenX - origin.x) * backing, (screenY - origin.y) * backing};
}

void CDragInfo::registerWithHIDInfo()
{
    CHIDInfo* hid = hidInfo();
    if (hid != nullptr && hid->updateHandlers.indexOf(this) < 0)
        hid->updateHandlers.add(this);
}

void CDragInfo::unregisterFromHIDInfo()
{
    CHIDInfo* hid = hidInfo();
    if (hid == nullptr)
        return;
    const int32_t at = hid->updateHandlers.indexOf(this);
    if (at >= 0)
        hid->updateHandlers.removeAt(at);
}

} // namespace zel
