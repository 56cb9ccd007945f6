#pragma once
// Main thread only.
//
// Where the parts of a scroller bar go along its axis: the slots of the five
// images (body, end cap, start cap, end handle, start handle), the strip of
// the real visible range and the three hit zones (body, end, start), from
// the drawn thumb and the images' lengths. Positions are pixels from the
// start of the bar; every part spans the bar's whole thickness except the
// real-range strip.

#include <array>
#include <cstdint>

namespace zel {

class CScrollerLayout {
public:
    // The images of the bar, in image-number order.
    enum Image : int32_t { kBody = 0, kEndCap = 1, kStartCap = 2, kEndHandle = 3, kStartHandle = 4, kImageCount = 5 };
    // The hit zones, numbered as the bar's hovered and active parts.
    enum Zone : int32_t { kBodyZone = 0, kEndZone = 1, kStartZone = 2, kZoneCount = 3 };

    // A stretch along the bar's axis.
    struct CSpan {
        double start = 0.0;
        double length = 0.0;
        bool contains(double at) const { return at >= start && at < start + length; }
    };

    struct CInput {
        double length = 0.0; // the bar's laid-out length along its axis
        double displayedOffset = 0.0;
        double displayedLength = 1.0;
        double offset = 0.0;
        double ratio = 1.0;
        bool isResizeable = false;
        // The images' lengths along the axis (window pixels), by image number.
        std::array<double, kImageCount> imageLengths{};
    };

    std::array<CSpan, kImageCount> slots{};
    CSpan realRange;
    std::array<CSpan, kZoneCount> zones{};

    // The shortest bar that is laid out at all.
    static constexpr double kMinLength = 0.1;
    // The real-range strip across the bar: from this fraction of the
    // thickness, this fraction thick.
    static constexpr double kRealRangeStart = 0.4;
    static constexpr double kRealRangeSize = 0.2;
    // A handle's grab zone as a fraction of the handle's length.
    static constexpr double kHandleZone = 0.6;

    // False (and nothing computed) for a bar shorter than kMinLength.
    bool compute(const CInput& in);

    // A position snapped to the pixel grid: rounded to 1/128, then to a
    // whole pixel, halves away from zero.
    static double snap(double position);
};

} // namespace zel
