/*
 * Turns the drawn thumb's fractions into pixel spans along the bar, some for drawing the images
 * and some for hit testing. The caps and the body between them are snapped to whole pixels, while
 * the handles and the hit zones keep their exact positions.
 */
#include "UI/Controls/CScrollerLayout.h"

#include <cmath>

namespace zel {

// The first rounding lifts values just under a half: 10.498 becomes 10.5 and then 11, where a
// single rounding would give 10.
double CScrollerLayout::snap(double position)
{
    return std::round(std::round(position * 128.0) / 128.0);
}

bool CScrollerLayout::compute(const CInput& in)
{
    const double length = in.length;
    if (length < kMinLength)
        return false;
    const auto& lengths = in.imageLengths;
    double a = 0.0, b = 0.0, e = 0.0, f = 0.0;
    if (in.isResizeable) {
        a = lengths[kStartHandle];
        b = lengths[kEndHandle];
        e = std::round(kHandleZone * a);
        f = std::round(kHandleZone * b);
    }
    const double thumbStart = in.displayedOffset * length;
    const double thumbLength = in.displayedLength * length;
    const double thumbEnd = thumbStart + thumbLength;

    const double p = snap(thumbStart);
    const double q = snap(thumbEnd - lengths[kEndCap]);
    slots[kStartCap] = CSpan{p, lengths[kStartCap]};
    slots[kEndCap] = CSpan{q, lengths[kEndCap]};
    // The body fills what the caps leave: with p 50, q 144 and a start cap of 6 it starts at 56
    // and is 88 long.
    slots[kBody] = CSpan{p + lengths[kStartCap], q - p - lengths[kStartCap]};
    slots[kStartHandle] = CSpan{thumbStart, a};
    slots[kEndHandle] = CSpan{thumbEnd - b, b};
    realRange = CSpan{in.offset * length, in.ratio * length};

    // Without handles e and f are 0: the body zone is the whole thumb and
    // the handle zones are empty.
    zones[kBodyZone] = CSpan{thumbStart + e, thumbLength - f - e};
    zones[kEndZone] = CSpan{thumbEnd - f, f};
    zones[kStartZone] = CSpan{thumbStart, e};
    return true;
}

} // namespace zel
