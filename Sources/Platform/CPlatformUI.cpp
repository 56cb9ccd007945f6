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
    if (other.empty())
        return *this;
    if (empty())
        return other;
    double left = std::min(x, other.x);
    double top = std::min(y, other.y);
    double right = std::max(x + width, other.x + other.width);
    double bottom = std::max(y + height, other.y + other.height);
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

CUIRect CPlatformUI::mainVisibleFrame() const
{
    std::vector<CScreenInfo> all = screens();
    return all.empty() ? CUIRect{} : all.front().visibleFrame;
}

bool CPlatformUI::screenOf(ViewHandle view, CScreenInfo& out) const
{
    const CUIRect r = rectOnScreen(view);
    const CUIPoint centre{r.x + r.width / 2, r.y + r.height / 2};
    for (const CScreenInfo& screen : screens())
        if (screen.frame.contains(centre)) {
            out = screen;
            return true;
        }
    return false;
}

CClipboard& CPlatformUI::clipboard()
{
    return CClipboard::instance();
}

} // namespace zel
