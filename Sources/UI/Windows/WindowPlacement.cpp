/*
 * Computes places for windows and popups from plain rectangles, with y growing downward; moving
 * anything is left to the caller. Where a result is optional, nullopt means that the rule gives no
 * new place. The search for a free place builds candidate positions from the edges of the screen,
 * the opener and the other windows, tries the sides of the opener in turn, and falls back on the
 * position that covers least. Both that fallback and the fit to the visible frame rely on the same
 * clamp. No state is kept between calls.
 */
#include "UI/Windows/WindowPlacement.h"

#include "Platform/CPlatformUI.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace zel {

// Appends to `list` the parts of `a` outside `b`, without clearing it first. The left and right
// strips take the full height of `a`, the top and bottom ones only the columns between, so the
// parts never overlap. For a 10 by 10 square at 0,0 less a 2 by 2 square at 4,4, the strips have
// areas 40, 40, 8 and 8, which is 100 - 4. Nothing is added when `b` covers `a`.
void subtractRect(const CPixelRect& a, const CPixelRect& b, CPixelRectList& list)
{
    // Strict comparisons: rectangles that only share an edge do not overlap, and `a` is kept
    // whole.
    const bool overlap = a.right() > b.x && a.bottom() > b.y && b.right() > a.x && b.bottom() > a.y;
    if (!overlap) {
        list.add(a);
        return;
    }
    auto addIfNotEmpty = [&list](const CPixelRect& r) {
        if (!r.isEmpty())
            list.add(r);
    };
    if (a.x < b.x)
        addIfNotEmpty(CPixelRect{a.x, a.y, b.x - a.x, a.height});
    if (a.right() > b.right())
        addIfNotEmpty(CPixelRect{b.right(), a.y, a.right() - b.right(), a.height});
    const int32_t x = std::max(a.x, b.x);
    const int32_t width = std::min(a.right(), b.right()) - x;
    if (b.y > a.y)
        addIfNotEmpty(CPixelRect{x, a.y, width, b.y - a.y});
    if (a.bottom() > b.bottom())
        addIfNotEmpty(CPixelRect{x, b.bottom(), width, a.bottom() - b.bottom()});
}

bool parseWindowAlignment(const CString& text, WindowAlignment& out)
{
    static constexpr struct {
        const char* name;
        WindowAlignment alignment;
    } kNames[] = {
        {"bottom", WindowAlignment::Bottom},
        {"bottom-center", WindowAlignment::BottomCenter},
        {"bottom-local-center", WindowAlignment::BottomLocalCenter},
        {"center", WindowAlignment::Center},
        {"center-overlay", WindowAlignment::CenterOverlay},
        {"left", WindowAlignment::Left},
        {"right", WindowAlignment::Right},
        {"cursor", WindowAlignment::Cursor},
    };
    for (const auto& entry : kNames)
        if (text.equals(entry.name)) {
            out = entry.alignment;
            return true;
        }
    // `out` is left untouched for an unknown name.
    return false;
}

// Each axis gets a pair: a distance that depends on the opener and a shift by the new window's own
// size. For Center with opener x 100, `r` 800 wide and `s` 200 wide, the pair is 300 and -100;
// from an anchor at the opener's left edge, at ratios of 1, that gives 300, the centred place.
// Left and Right put the window just outside either side of `r`.
CAlignmentOffsets alignmentOffsets(WindowAlignment alignment, const CUIRect& o, const CUISize& r, const CUISize& s)
{
    const double openerBottom = o.y + o.height;
    switch (alignment) {
    case WindowAlignment::BottomCenter:
        return {r.width / 2 - o.x, -s.width / 2, 0, 0};
    case WindowAlignment::Center:
        return {r.width / 2 - o.x, -s.width / 2, r.height / 2 - openerBottom, -s.height / 2};
    case WindowAlignment::BottomLocalCenter:
        return {o.width / 2, -s.width / 2, 0, 0};
    case WindowAlignment::CenterOverlay:
        return {o.width / 2, -s.width / 2, o.height / 2, -s.height / 2};
    case WindowAlignment::Left:
        return {-o.x, -s.width, -openerBottom, 0};
    case WindowAlignment::Right:
        return {r.width - o.x, 0, -openerBottom, 0};
    case WindowAlignment::Bottom:
    case WindowAlignment::Cursor:
        break;
    }
    return {};
}

std::optional<double> alignedCoordinate(double anchor, double d, double s, double scaleRatio, double inversePixelRatio)
{
    const double offset = d * scaleRatio + s;
    // A zero offset gives no coordinate rather than the anchor itself. BottomCenter relies on this
    // vertically, where its pair is 0 and 0.
    if (offset == 0.0)
        return std::nullopt;
    // With d 100, s -50, scaleRatio 2 and inversePixelRatio 0.5, the result is the anchor plus 75.
    // Only `d` is scaled by scaleRatio.
    return anchor + offset * inversePixelRatio;
}

// Moves a Left or Right window across its opener, but only when it crosses the screen's edge and
// the other side has room. On a screen from 0 to 1000, with an opener at 700 that is 200 wide, a
// Right window of width 150 at 900 would end at 1050, so it goes to 550.
std::optional<double> otherSideX(WindowAlignment alignment, const CUIRect& visible, const CUIRect& opener,
                                 double width, double x)
{
    if (visible.width < 1.0 || visible.height < 1.0)
        return std::nullopt;
    const double visibleRight = visible.x + visible.width;
    if (alignment == WindowAlignment::Right && x + width > visibleRight && opener.x - width >= visible.x)
        return opener.x - width;
    if (alignment == WindowAlignment::Left && x < visible.x && opener.x + opener.width + width <= visibleRight)
        return opener.x + opener.width;
    return std::nullopt;
}

namespace {

// Both extents are tested before multiplying, since two negative ones would give a positive area
// for rectangles that lie apart.
double coveredArea(const CUIRect& a, const CUIRect& b)
{
    const double across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return across > 0 && down > 0 ? across * down : 0.0;
}

// Touching is not covering.
bool coversRect(const CUIRect& a, const CUIRect& b)
{
    return coveredArea(a, b) > 0;
}

// Where a window may stand without covering its opener.
enum class OpenerSide : uint8_t { Right, Left, Below, Above };

// Which edges of the windows the places looked at meet. A free place, if
// there is one, has a free neighbour whose left edge touches the screen's
// edge or a window's (on either side), and whose top does too (Touching);
// the place that covers least has one whose edges also meet a window's
// left or top edge from inside it (Meeting).
enum class PlaceEdges : uint8_t { Touching, Meeting };

// The left and top edges of the places looked at for a window of `size`
// among `rects` on `visible`.
struct CCandidates {
    std::vector<double> xs, ys;

    // The candidates are not filtered: some lie off the screen or cover a window, and the search
    // must test each one. With 3 rectangles, Meeting gives 2 + 3 x 4 = 14 values per axis, so 196
    // places.
    CCandidates(const CUIRect& visible, const CUISize& size, const std::vector<CUIRect>& rects, PlaceEdges edges)
        : xs{visible.x, visible.x + visible.width - size.width}, ys{visible.y, visible.y + visible.height - size.height}
    {
        for (const CUIRect& r : rects) {
            xs.insert(xs.end(), {r.x + r.width, r.x - size.width});
            ys.insert(ys.end(), {r.y + r.height, r.y - size.height});
            if (edges == PlaceEdges::Meeting) {
                xs.insert(xs.end(), {r.x, r.x + r.width - size.width});
                ys.insert(ys.end(), {r.y, r.y + r.height - size.height});
            }
        }
    }
};

// The opener is in `around_` but not in `taken_`. It therefore supplies candidate edges and counts
// as covered area, while isFree ignores it; onSide keeps clear of it through isOn.
class CFreePlaceSearch {
public:
    CFreePlaceSearch(const CUIRect& visible, const CUIRect& opener, const CUIRect& own,
                     const std::vector<CUIRect>& taken)
        : visible_(visible), opener_(opener), own_(own), taken_(taken), around_(taken)
    {
        around_.push_back(opener);
    }

    bool coversTaken(const CUIRect& at) const
    {
        return std::any_of(taken_.begin(), taken_.end(), [&](const CUIRect& t) { return coversRect(at, t); });
    }

    // The free place on `side` nearest to where a window stands on it next
    // to the opener (beside it level with the window, below or above it at
    // its left edge); with `levelOnly` only level with the window.
    std::optional<CUIPoint> onSide(OpenerSide side, bool levelOnly) const
    {
        CCandidates at(visible_, CUISize{own_.width, own_.height}, around_, PlaceEdges::Touching);
        // The window's own coordinates are added so that it can move along one axis alone. Without
        // its y in the list, the exact comparison for `levelOnly` might match no candidate.
        at.xs.push_back(own_.x);
        at.ys.push_back(own_.y);
        const CUIPoint anchor = anchorOf(side);
        std::optional<CUIPoint> best;
        double bestDistance = 0;
        for (const double y : at.ys) {
            if (levelOnly && y != own_.y)
                continue;
            for (const double x : at.xs) {
                if (!isOn(side, x, y) || !isFree(x, y))
                    continue;
                // Horizontal plus vertical distance. On a tie the place found first stays.
                const double distance = std::fabs(x - anchor.x) + std::fabs(y - anchor.y);
                if (!best || distance < bestDistance) {
                    best = CUIPoint{x, y};
                    bestDistance = distance;
                }
            }
        }
        return best;
    }

    // The place on the screen that covers least of the opener and the
    // windows, where it stands (kept on the screen) when none covers less.
    std::optional<CUIPoint> coveringLeast() const
    {
        const CUISize size{own_.width, own_.height};
        // Too large to be inside the visible frame at any place, so there is nothing to search.
        if (size.width > visible_.width || size.height > visible_.height)
            return std::nullopt;
        const CCandidates at(visible_, size, around_, PlaceEdges::Meeting);
        const auto covered = [&](double x, double y) {
            double area = 0;
            // Areas are summed per rectangle, so a spot under two stacked windows counts twice.
            for (const CUIRect& r : around_)
                area += coveredArea(CUIRect{x, y, size.width, size.height}, r);
            return area;
        };
        // The clamped present place is the one to beat, and only a strictly smaller area replaces
        // it, so the window does not jump for an equal result.
        CUIPoint best = clampToVisibleFrame(visible_, size, CUIPoint{own_.x, own_.y});
        double least = covered(best.x, best.y);
        for (const double y : at.ys)
            for (const double x : at.xs)
                if (isInside(x, y) && covered(x, y) < least) {
                    best = CUIPoint{x, y};
                    least = covered(x, y);
                }
        return best;
    }

private:
    bool isInside(double x, double y) const
    {
        // Edges are inclusive: a window may touch the border of the visible frame.
        return x >= visible_.x && x + own_.width <= visible_.x + visible_.width && y >= visible_.y &&
            y + own_.height <= visible_.y + visible_.height;
    }
    bool isFree(double x, double y) const
    {
        return isInside(x, y) && !coversTaken(CUIRect{x, y, own_.width, own_.height});
    }
    // On a side of the opener, a window does not cover it.
    bool isOn(OpenerSide side, double x, double y) const
    {
        switch (side) {
        case OpenerSide::Right:
            return x >= opener_.x + opener_.width;
        case OpenerSide::Left:
            return x + own_.width <= opener_.x;
        case OpenerSide::Below:
            return y >= opener_.y + opener_.height;
        case OpenerSide::Above:
            return y + own_.height <= opener_.y;
        }
        return false;
    }
    // Only the point that distances are measured from; it may itself be off the screen or covered.
    CUIPoint anchorOf(OpenerSide side) const
    {
        switch (side) {
        case OpenerSide::Right:
            return CUIPoint{opener_.x + opener_.width, own_.y};
        case OpenerSide::Left:
            return CUIPoint{opener_.x - own_.width, own_.y};
        case OpenerSide::Below:
            return CUIPoint{opener_.x, opener_.y + opener_.height};
        case OpenerSide::Above:
            return CUIPoint{opener_.x, opener_.y - own_.height};
        }
        return CUIPoint{own_.x, own_.y};
    }

    // References to the caller's arguments, so the search must not outlive them.
    const CUIRect& visible_;
    const CUIRect& opener_;
    const CUIRect& own_;
    const std::vector<CUIRect>& taken_;
    std::vector<CUIRect> around_; // the windows and the opener
};

} // namespace

std::optional<CUIPoint> freePlaceBeside(const CUIRect& visible, const CUIRect& opener, const CUIRect& own,
                                        const std::vector<CUIRect>& taken)
{
    const CFreePlaceSearch search(visible, opener, own, taken);
    // Covering the opener alone does not start a search; only an overlap with a window in `taken`
    // does.
    if (!search.coversTaken(own))
        return std::nullopt;
    // The window's centre decides which side it is on, and equal centres count as the right.
    const bool rightward = own.x + own.width / 2 >= opener.x + opener.width / 2;
    const OpenerSide ownSide = rightward ? OpenerSide::Right : OpenerSide::Left;
    const OpenerSide otherSide = rightward ? OpenerSide::Left : OpenerSide::Right;
    // Both sides are tried at the window's present height before either is tried at another
    // height, so a level place across the opener beats a shifted one on the window's own side.
    const struct {
        OpenerSide side;
        bool levelOnly;
    } order[] = {{ownSide, true},     {otherSide, true},         {ownSide, false},
                 {otherSide, false},  {OpenerSide::Below, false}, {OpenerSide::Above, false}};
    for (const auto& step : order)
        if (const std::optional<CUIPoint> to = search.onSide(step.side, step.levelOnly))
            return to;
    return search.coveringLeast();
}

std::optional<double> flippedPopupY(const CPopupFlip& f)
{
    const double bottomLimit = f.visible.y + f.visible.height - kPopupScreenMargin;
    double newY = 0;
    if (f.manualCoords) {
        // With manual coordinates only running past the bottom limit flips the popup, and its
        // bottom then lands on the anchor: anchor 900 and height 300 on a frame ending at 1000
        // give 600.
        if (!(f.anchorY + f.size.height > bottomLimit))
            return std::nullopt;
        newY = f.anchorY - f.size.height;
    } else {
        // Here an opener in the lower half is enough, even if the popup would fit below.
        if (!(f.y + f.size.height > bottomLimit || f.openerInLowerHalf))
            return std::nullopt;
        newY = f.openerContent.y + f.openerTop - f.size.height; // its bottom on the opener's top
    }
    // No flip when the popup would then pass the top margin.
    if (newY < f.visible.y + kPopupScreenMargin)
        return std::nullopt;
    return newY;
}

std::optional<CUIPoint> fitToVisibleFrame(const CUIRect& vis, const CUIRect& cont)
{
    constexpr double kLargeShare = 0.8;
    constexpr double kHangingShare = 2.0 / 3.0;
    if (cont.width < 1.0 || cont.height < 1.0)
        return std::nullopt;
    if (cont.width > kLargeShare * vis.width || cont.height > kLargeShare * vis.height) {
        // A large window stays where it is unless its top-left corner (its
        // title bar, which the user drags it by) is off the visible frame;
        // then it comes onto the frame as far as it fits, corner first.
        if (cont.x >= vis.x && cont.y >= vis.y)
            return std::nullopt;
        return clampToVisibleFrame(vis, CUISize{cont.width, cont.height}, CUIPoint{cont.x, cont.y});
    }
    // A smaller window may hang off the left, right or bottom by up to two thirds of its size. On
    // a frame ending at 1000, one 300 wide stays at x 850 (150 out) but moves from 950 (250 out)
    // to 700. One above the frame's top skips this allowance and is clamped.
    if (cont.y >= vis.y) {
        const bool outRight = cont.x + cont.width - (vis.x + vis.width) > kHangingShare * cont.width;
        const bool outBottom = cont.y + cont.height - (vis.y + vis.height) > kHangingShare * cont.height;
        const bool outLeft = cont.x - vis.x < -kHangingShare * cont.width;
        if (!outRight && !outBottom && !outLeft)
            return std::nullopt;
    }
    const CUIPoint to = clampToVisibleFrame(vis, CUISize{cont.width, cont.height}, CUIPoint{cont.x, cont.y});
    // A move that the layout engine does not count as a change is not reported.
    if (!CLayoutEngine::isChange(to.x, cont.x) && !CLayoutEngine::isChange(to.y, cont.y))
        return std::nullopt;
    return to;
}

// The lower bound is applied last, so a window larger than the frame keeps its top-left corner
// visible: 1000 wide on a frame from 0 to 800, it goes to 0, not -200.
CUIPoint clampToVisibleFrame(const CUIRect& vis, const CUISize& size, const CUIPoint& p)
{
    return CUIPoint{std::max(vis.x, std::min(vis.x + vis.width - size.width, p.x)),
                    std::max(vis.y, std::min(vis.y + vis.height - size.height, p.y))};
}

std::optional<CUIRect> visibleFrameAt(const std::vector<CScreenInfo>& screens, const CUIPoint& p)
{
    CUIRect vis;
    // `vis` is passed on only when the platform reports that it found a frame.
    if (!CPlatformUI::visibleFrameIn(screens.data(), screens.size(), p, vis))
        return std::nullopt;
    return vis;
}

} // namespace zel
