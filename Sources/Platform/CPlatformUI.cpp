/*
 * Holds the parts of the interface that need no window system: choosing the process-wide backend,
 * rectangle union and screen lookups. The lookups take their data from the backend's own screens()
 * and rectOnScreen(), then pass it to static helpers that work on any screen list handed to them.
 */
#include "Platform/CPlatformUI.h"

#include "Platform/CClipboard.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CServiceSlot.h"

#include <algorithm>

namespace zel {

namespace {

constinit CServiceSlot<CPlatformUI, CHeadlessPlatformUI> gPlatformUI;

} // namespace

CUIRect CUIRect::united(const CUIRect& other) const
{
    // An empty rectangle must not stretch the result through its position alone; when both are
    // empty, this one is returned.
    if (other.empty())
        return *this;
    if (empty())
        return other;
    double left = std::min(x, other.x);
    double top = std::min(y, other.y);
    double right = std::max(x + width, other.x + other.width);
    double bottom = std::max(y + height, other.y + other.height);
    // Spans 0 to 10 and 5 to 25 give left 0 and width 25.
    return CUIRect{left, top, right - left, bottom - top};
}

CPlatformUI& CPlatformUI::instance()
{
    return gPlatformUI.get();
}

CPlatformUI* CPlatformUI::setInstance(CPlatformUI* ui)
{
    return gPlatformUI.set(ui);
}

void CPlatformUI::releaseBuiltIn()
{
    gPlatformUI.releaseBuiltIn();
}

CUIRect CPlatformUI::mainVisibleFrame() const
{
    std::vector<CScreenInfo> all = screens();
    return all.empty() ? CUIRect{} : all.front().visibleFrame;
}

bool CPlatformUI::visibleFrameAt(const CUIPoint& p, CUIRect& out) const
{
    const std::vector<CScreenInfo> all = screens();
    return visibleFrameIn(all.data(), all.size(), p, out);
}

bool CPlatformUI::visibleFrameIn(const CScreenInfo* screens, size_t count, const CUIPoint& p, CUIRect& out)
{
    for (size_t i = 0; i < count; ++i)
        if (screens[i].frame.contains(p)) {
            out = screens[i].visibleFrame;
            return true;
        }
    // `out` is left untouched here.
    return false;
}

bool CPlatformUI::screenOf(ViewHandle view, CScreenInfo& out) const
{
    return screenHolding(screens(), rectOnScreen(view), out);
}

bool CPlatformUI::screenHolding(const std::vector<CScreenInfo>& screens, const CUIRect& rect, CScreenInfo& out)
{
    double largest = 0.0;
    for (const CScreenInfo& screen : screens) {
        const CUIRect& f = screen.frame;
        // The overlap's width, negative when the two lie apart: x 90 with width 40 against a
        // screen from 0 to 100 gives 100 - 90 = 10.
        const double w = std::min(rect.x + rect.width, f.x + f.width) - std::max(rect.x, f.x);
        const double h = std::min(rect.y + rect.height, f.y + f.height) - std::max(rect.y, f.y);
        // Each side is tested by itself, since two negative sides would multiply to a positive
        // area.
        if (w > 0 && h > 0 && w * h > largest) {
            largest = w * h;
            out = screen;
        }
    }
    return largest > 0.0;
}

CClipboard& CPlatformUI::clipboard()
{
    return CClipboard::instance();
}

} // namespace zel
