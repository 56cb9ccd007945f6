#pragma once
// Main thread only.
//
// The offset and ratio model of a scroller bar, without the view: the
// visible range of a scrolled content (offset and ratio as fractions of the
// whole content) and the thumb as drawn (displayed offset and length as
// fractions of the track). The two differ only while the real range is
// shorter than the minimum thumb; the drawn thumb then keeps the real range
// inside itself as the offset moves.
//
// Invariants: 0 <= offset <= 1 - ratio after every offset change, ratio <= 1
// and offset + ratio <= 1 after every ratio change, and
// 0 <= displayed offset <= 1 - displayed length after every offset change.

#include <cstdint>

namespace zel {

class CScrollerThumb {
public:
    // Which edge of the visible range stays when the ratio changes.
    enum class ResizeMode : int32_t {
        KeepEnd = 1,    // the start edge moves (start handle)
        KeepCentre = 0, // zoom around the centre
        KeepStart = -1, // the end edge moves (end handle)
    };

    // Whether two values count as the same (relative to their size).
    static bool isUnchanged(double oldValue, double newValue);
    // The minimum thumb as a fraction of a track of `length` pixels at
    // `windowScale`: min(length, 40 x scale) / length; 1 for an empty track.
    static double minimumThumb(double length, double windowScale);

    double getOffset() const { return offset_; }
    double getRatio() const { return ratio_; }
    double getDisplayedOffset() const { return displayedOffset_; }
    double getDisplayedLength() const { return displayedLength_; }
    // The drawn thumb is longer than the real range.
    bool isThumbAtMinimum() const { return displayedLength_ > ratio_; }

    // Moves the offset to the request kept inside [0, 1 - ratio]; with
    // `moveDisplay` the drawn thumb follows. False when the offset stayed.
    bool setOffset(double requested, bool moveDisplay);

    // The result of a ratio change: whether the ratio changed, and the
    // offset request that goes with it (to be passed to setOffset without
    // moving the display) when `hasOffsetRequest`.
    struct CResize {
        bool changed = false;
        bool hasOffsetRequest = false;
        double offsetRequest = 0.0;
    };
    // Sets the ratio to the request clamped to [minRatio, 1], keeping the
    // edge of `mode`. The
    // offset part is left to the caller so that it can notify it: call
    // setOffset(result.offsetRequest, false), then finishResize.
    CResize beginResize(ResizeMode mode, double requested, double minRatio);
    // Places the drawn thumb, at least `minThumb` long, after the offset
    // request of beginResize was applied.
    void finishResize(ResizeMode mode, double minThumb);

    // Test and snapshot support: a state as stored.
    void reset(double offset, double ratio, double displayedOffset, double displayedLength);

private:
    // The previous state, kept between beginResize and finishResize.
    struct CBefore {
        double offset = 0.0;
        double ratio = 1.0;
        double displayedOffset = 0.0;
        double displayedLength = 1.0;
    };

    void clampDisplayedOffset();

    double offset_ = 0.0;
    double ratio_ = 1.0;
    double displayedOffset_ = 0.0;
    double displayedLength_ = 1.0;
    CBefore before_;
};

} // namespace zel
