#include "UI/Windows/WindowPlacement.h"

#include "Platform/CPlatformUI.h"
#include "UI/Views/CLayoutEngine.h"

#include <algorithm>

namespace zel {

void subtractRect(const CPixelRect& a, const CPixelRect& b, CPixelRectList& list)
{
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
    return false;
}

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
    if (offset == 0.0)
        return std::nullopt;
    return anchor + offset * inversePixelRatio;
}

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

std::optional<CUIPoint> pastTakenPlace(const CUIRect& visible, const CUIRect& opener, const CUIRect& own,
                                       const std::vector<CUIRect>& taken)
{
    auto covers = [](const CUIRect& a, const CUIRect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    auto firstCovered = [&](const CUIRect& at) {
        return std::find_if(taken.begin(), taken.end(), [&](const CUIRect& t) { return covers(at, t); });
    };
    auto insideX = [&](double x) { return x >= visible.x && x + own.width <= visible.x + visible.width; };
    auto insideY = [&](double y) { return y >= visible.y && y + own.height <= visible.y + visible.height; };
    if (firstCovered(own) == taken.end())
        return std::nullopt;
    // Its own side first, then the opener's other side.
    const bool rightward = own.x + own.width / 2 >= opener.x + opener.width / 2;
    for (const bool right : {rightward, !rightward}) {
        CUIRect at = own;
        if (right != rightward)
            at.x = right ? opener.x + opener.width : opener.x - own.width;
        // Each step passes one window: more steps than windows go round.
        for (size_t step = 0; step <= taken.size() && insideX(at.x); ++step) {
            const auto hit = firstCovered(at);
            if (hit == taken.end())
                return CUIPoint{at.x, at.y};
            at.x = right ? hit->x + hit->width : hit->x - at.width;
        }
    }
    // No room beside: below the windows it would cover.
    CUIRect at = own;
    for (size_t step = 0; step <= taken.size() && insideY(at.y); ++step) {
        const auto hit = firstCovered(at);
        if (hit == taken.end())
            return CUIPoint{at.x, at.y};
        at.y = hit->y + hit->height;
    }
    return std::nullopt;
}

std::optional<double> flippedPopupY(const CPopupFlip& f)
{
    const double bottomLimit = f.visible.y + f.visible.height - kPopupScreenMargin;
    double newY = 0;
    if (f.manualCoords) {
        if (!(f.anchorY + f.size.height > bottomLimit))
            return std::nullopt;
        newY = f.anchorY - f.size.height;
    } else {
        if (!(f.y + f.size.height > bottomLimit || f.openerInLowerHalf))
            return std::nullopt;
        newY = f.openerContent.y + f.openerTop - f.size.height; // its bottom on the opener's top
    }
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
    if (cont.y >= vis.y) {
        const bool outRight = cont.x + cont.width - (vis.x + vis.width) > kHangingShare * cont.width;
        const bool outBottom = cont.y + cont.height - (vis.y + vis.height) > kHangingShare * cont.height;
        const bool outLeft = cont.x - vis.x < -kHangingShare * cont.width;
        if (!outRight && !outBottom && !outLeft)
            return std::nullopt;
    }
    const CUIPoint to = clampToVisibleFrame(vis, CUISize{cont.width, cont.height}, CUIPoint{cont.x, cont.y});
    if (!CLayoutEngine::isChange(to.x, cont.x) && !CLayoutEngine::isChange(to.y, cont.y))
        return std::nullopt;
    return to;
}

CUIPoint clampToVisibleFrame(const CUIRect& vis, const CUISize& size, const CUIPoint& p)
{
    return CUIPoint{std::max(vis.x, std::min(vis.x + vis.width - size.width, p.x)),
                    std::max(vis.y, std::min(vis.y + vis.height - size.height, p.y))};
}

std::optional<CUIRect> visibleFrameAt(const std::vector<CScreenInfo>& screens, const CUIPoint& p)
{
    CUIRect vis;
    if (!CPlatformUI::visibleFrameIn(screens.data(), screens.size(), p, vis))
        return std::nullopt;
    return vis;
}

} // namespace zel
