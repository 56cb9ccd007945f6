#pragma once
// Main thread only (the editor's).
//
// The geometry of placing a window, free of any window object: the part of a
// rectangle outside another, the offsets of the window alignments, opening a
// popup above its opener, keeping a window on its screen, and finding the
// screen under a point. Screen coordinates are global points with the origin
// at the top left of the main screen and y downward; the window renderer
// gathers the inputs and writes the results into its attributes.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Graphics/CPixelRect.h"
#include "Platform/PlatformUITypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zel {

using CPixelRectList = CArray<CPixelRect, 4>;

// Appends the parts of `a` outside `b` to `list`, each only when not empty:
// the left strip, the right strip, then between them the top and the bottom
// strip. Rectangles that do not overlap (touching is not overlapping) append
// `a` whole.
void subtractRect(const CPixelRect& a, const CPixelRect& b, CPixelRectList& list);

// "window-alignment": where a window opens relative to its anchor (the
// opener's bottom-left corner on the screen) and the opener's window.
enum class WindowAlignment : uint8_t {
    Bottom,            // at the anchor
    BottomCenter,      // below the opener, centred on the opener's window
    BottomLocalCenter, // below the opener, centred on it
    Center,            // centred on the opener's window
    CenterOverlay,     // centred on the opener, half its height below the anchor
    Left,              // left of the opener's window, top-aligned with it
    Right,             // right of the opener's window, top-aligned with it
    Cursor,            // at the pointer
};

// False for any other text, the empty one included.
bool parseWindowAlignment(const CString& text, WindowAlignment& out);

// The shift of a window from its anchor: d in the opener window's pixels, s in
// the placed window's pixels.
struct CAlignmentOffsets {
    double dx = 0, sx = 0, dy = 0, sy = 0;
};

// `opener` is the opener's frame in its window, `openerWindow` that window's
// size and `own` the placed window's size, all in pixels. Bottom and Cursor
// have no offsets (zero).
CAlignmentOffsets alignmentOffsets(WindowAlignment alignment, const CUIRect& opener, const CUISize& openerWindow,
                                   const CUISize& own);

// One coordinate of an aligned window: offset = d x scaleRatio + s (scaleRatio:
// own total scale over the opener window's); nothing when the offset is 0 (the
// coordinate stays at the anchor), else anchor + offset x own inverse pixel
// ratio.
std::optional<double> alignedCoordinate(double anchor, double d, double s, double scaleRatio, double inversePixelRatio);

// The left edge on the other side of the opener's window (`opener`, on the
// screen) for a window `width` wide aligned Left or Right of it and now at
// `x`: when it hangs off the visible frame on its own side and fits whole
// on the other; nothing when it stays (also for the other alignments and
// an empty frame).
std::optional<double> otherSideX(WindowAlignment alignment, const CUIRect& visible, const CUIRect& opener,
                                 double width, double x);

// The top-left corner of `own`, a window placed beside its opener's window
// `opener`, when it would cover a window of `taken` (touching is not
// covering): the nearest place inside `visible` where it covers neither
// the opener nor any of them, looked for on its own side of the opener
// level with where it stands, then on the other side so, then anywhere on
// its own side, on the other side, below the opener and above it. Where
// the screen has no such place, the place on it that covers least of the
// opener and those windows. Nothing when it covers none, or when it is
// larger than the screen.
std::optional<CUIPoint> freePlaceBeside(const CUIRect& visible, const CUIRect& opener, const CUIRect& own,
                                        const std::vector<CUIRect>& taken);

// How close (points) a popup may come to the visible bottom and top.
inline constexpr double kPopupScreenMargin = 50.0;

// What decides whether a popup aligned below its opener opens above it.
struct CPopupFlip {
    CUIRect visible;       // visible frame of the opener window's screen
    CUIRect openerContent; // the opener window's content on the screen
    CUISize size;          // the popup, points
    double y = 0;          // the popup's placed top
    double anchorY = 0;    // "window-y"
    bool manualCoords = false;
    double openerTop = 0; // the opener's top below its window's content top, points
    bool openerInLowerHalf = false;
};

// The popup's new top when it opens above; nothing when it stays (it fits
// below, or above it would come within the margin of the visible top).
std::optional<double> flippedPopupY(const CPopupFlip& flip);

// Where a window whose content is at `content` moves to stay on the visible
// frame `visible`; nothing when it stays: windows smaller than a point,
// windows larger than 80 % of the frame whose top-left corner is on it (one
// whose corner is off comes onto the frame as far as it fits, the corner
// first), and windows whose top is on the frame and that hang out by at
// most two thirds of their size.
std::optional<CUIPoint> fitToVisibleFrame(const CUIRect& visible, const CUIRect& content);

// The top-left corner that keeps a window of `size` inside `visible`, as
// near to `p` as it can (the top-left wins when the window is too large).
CUIPoint clampToVisibleFrame(const CUIRect& visible, const CUISize& size, const CUIPoint& p);

// The visible frame of the first screen (in the given order) whose frame
// holds `p`; nothing when none does.
std::optional<CUIRect> visibleFrameAt(const std::vector<CScreenInfo>& screens, const CUIPoint& p);

} // namespace zel
