/*
 * Keeps two ranges in step: the real visible range and the thumb drawn for it, which has a minimum
 * length. An offset change is clamped first and then carried over to the drawn thumb. A ratio
 * change takes three steps in a fixed order: beginResize saves the old state and sets the ratio,
 * the caller applies the offset request, and finishResize places the drawn thumb from the saved
 * and the new state.
 */
#include "UI/Controls/CScrollerThumb.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr double kRelativeEpsilon = 2.2204461e-16;
// The shortest thumb drawn, in unscaled pixels.
constexpr double kMinimumThumbPixels = 40.0;

} // namespace

// The tolerance grows with the size of the values, and two zeros count as the same.
bool CScrollerThumb::isUnchanged(double oldValue, double newValue)
{
    return std::fabs(newValue - oldValue) <= (std::fabs(oldValue) + std::fabs(newValue)) * kRelativeEpsilon;
}

// A track of 200 pixels at scale 1 gives 0.2, and one of 30 gives 1, since the thumb cannot be
// longer than its track.
double CScrollerThumb::minimumThumb(double length, double windowScale)
{
    if (!(length > 0.0))
        return 1.0;
    return std::min(length, kMinimumThumbPixels * windowScale) / length;
}

void CScrollerThumb::clampDisplayedOffset()
{
    if (displayedOffset_ < 0.0)
        displayedOffset_ = 0.0;
    else
        displayedOffset_ = std::min(displayedOffset_, 1.0 - displayedLength_);
}

bool CScrollerThumb::setOffset(double requested, bool moveDisplay)
{
    const double v = requested < 0.0 ? 0.0 : std::min(requested, 1.0 - ratio_);
    if (isUnchanged(offset_, v))
        return false;
    const double d = v - offset_;
    offset_ = v;
    if (!moveDisplay)
        return true;
    if (displayedLength_ > ratio_) {
        // The drawn thumb is longer than the range: it moves at half speed
        // and is pushed only as far as needed to keep the range inside it.
        displayedOffset_ += d / 2.0;
        if (d < 0.0 && displayedOffset_ > v)
            displayedOffset_ = v;
        else if (d > 0.0 && v + ratio_ > displayedOffset_ + displayedLength_)
            displayedOffset_ = v + ratio_ - displayedLength_;
    } else {
        displayedOffset_ += d;
    }
    clampDisplayedOffset();
    return true;
}

CScrollerThumb::CResize CScrollerThumb::beginResize(ResizeMode mode, double requested, double minRatio)
{
    CResize result;
    // std::clamp needs its lower bound not to exceed the upper one, hence the cap of minRatio at
    // 1.
    const double r = std::clamp(requested, std::min(minRatio, 1.0), 1.0);
    if (isUnchanged(ratio_, r))
        return result;
    result.changed = true;
    before_ = CBefore{offset_, ratio_, displayedOffset_, displayedLength_};
    const double o = offset_;
    double d = r - ratio_;
    switch (mode) {
    case ResizeMode::KeepEnd:
        // The start edge cannot pass 0, so growth is limited to the offset. Offset 0.1, ratio 0.3
        // and a request of 0.6 give ratio 0.4 and offset 0, with the end still at 0.4.
        d = std::min(d, o);
        ratio_ += d;
        result.hasOffsetRequest = true;
        result.offsetRequest = o - d;
        break;
    case ResizeMode::KeepCentre:
        ratio_ = r;
        result.hasOffsetRequest = true;
        // Half of the change goes to each side: growing from 0.2 to 0.4 at offset 0.4 asks for
        // 0.3, and the centre stays at 0.5.
        result.offsetRequest = o > 1.0 - r + 0.01 ? 1.0 - r : o - d / 2.0;
        break;
    case ResizeMode::KeepStart:
        // The start stays, so the ratio is cut where the range would pass the end of the content,
        // and no offset request is needed.
        ratio_ = o > 1.0 - r ? 1.0 - o : r;
        break;
    }
    return result;
}

void CScrollerThumb::finishResize(ResizeMode mode, double minThumb)
{
    const CBefore& b = before_;
    const bool grew = ratio_ > b.ratio;
    switch (mode) {
    case ResizeMode::KeepEnd:
        if (ratio_ > minThumb) {
            displayedLength_ = ratio_;
            displayedOffset_ = offset_;
        } else {
            displayedLength_ = minThumb;
            const bool keepStart = grew && b.displayedOffset > b.offset &&
                                   b.displayedOffset + b.displayedLength > ratio_ + b.offset;
            // Otherwise the drawn end stays where it was.
            displayedOffset_ = keepStart ? b.offset : b.displayedOffset + b.displayedLength - minThumb;
        }
        break;
    case ResizeMode::KeepCentre:
        if (ratio_ >= minThumb) {
            displayedLength_ = ratio_;
            displayedOffset_ = offset_;
        } else {
            displayedLength_ = minThumb;
            // Centres the minimum thumb on the range: offset 0.5, ratio 0.1 and a minimum of 0.2
            // give 0.45.
            displayedOffset_ = offset_ + (ratio_ - minThumb) / 2.0;
        }
        break;
    case ResizeMode::KeepStart:
        if (ratio_ > minThumb) {
            displayedLength_ = ratio_;
            displayedOffset_ = offset_;
        } else {
            displayedLength_ = minThumb;
            displayedOffset_ = b.displayedOffset;
            // A range that grew may reach past the drawn end, so the thumb is pushed on just far
            // enough to cover it.
            if (grew)
                displayedOffset_ = std::max(displayedOffset_, offset_ + ratio_ - minThumb);
        }
        break;
    }
    clampDisplayedOffset();
}

// Takes the values as they are, without clamping, so the caller must pass a state that keeps the
// invariants.
void CScrollerThumb::reset(double offset, double ratio, double displayedOffset, double displayedLength)
{
    offset_ = offset;
    ratio_ = ratio;
    displayedOffset_ = displayedOffset;
    displayedLength_ = displayedLength;
}

} // namespace zel
