// The harness's window manager: moves of the editor's windows as a user
// makes them through one, and the names a window manager reads.
#include "Journey/JourneyHarness.h"
#include "Journey/JourneyInternal.h"
#include "VST/VST3Fixture.h"

#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"

#include "CProbe.h"

#include <cmath>

namespace zel::test::journey {

namespace {

// Long enough for a window manager to carry a move out, short of the
// editor's own position timer (0.3 s), which must not be what tells it.
constexpr int kMoveSettleTicks = 4;
constexpr int kMoveWaitMs = 2000;

uint32_t windowIdOf(const CWindowRenderer* renderer)
{
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    return x11 != nullptr && renderer != nullptr ? x11->windowId(renderer->getContentView()) : 0;
}

} // namespace

void CJourneyEditor::moveWindowAsUser(const std::string& window, const CUIPoint& topLeft)
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return;
    if (pass_ == Pass::Headless) {
        desktop_->ui.moveWindowAsUser(renderer->getContentView(), topLeft);
        desktop_->pump();
    } else if (const uint32_t id = windowIdOf(renderer); id != 0) {
        const int32_t x = int32_t(std::lround(topLeft.x * contentScale_));
        const int32_t y = int32_t(std::lround(topLeft.y * contentScale_));
        probe_->moveAsWindowManager(id, x, y);
        // A running window manager takes its time.
        frame_->pollUntil(
            [&] {
                int32_t nowX = 0, nowY = 0;
                return probe_->rootPosition(id, nowX, nowY) && nowX == x && nowY == y;
            },
            kMoveWaitMs);
    }
    settle(kMoveSettleTicks);
}

CJourneyEditor::CDesktopNames CJourneyEditor::windowNames(const std::string& window) const
{
    CDesktopNames out;
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return out;
    if (pass_ == Pass::Headless) {
        const CWindowNames names = desktop_->ui.namesOf(renderer->getContentView());
        out.name = out.netName = names.title;
        out.netNameType = "UTF8_STRING";
        out.className = names.className;
        return out;
    }
    const uint32_t id = windowIdOf(renderer);
    if (id == 0)
        return out;
    out.name = probe_->textProperty(id, "WM_NAME");
    out.netName = probe_->textProperty(id, "_NET_WM_NAME", &out.netNameType);
    out.className = probe_->textProperty(id, "WM_CLASS");
    out.transient = !probe_->property32(id, "WM_TRANSIENT_FOR").empty();
    return out;
}

bool CJourneyEditor::underWindowManager() const
{
    return pass_ == Pass::X11 && probe_->windowManagerRuns();
}

void CJourneyEditor::forgetClosedWindows()
{
    if (pass_ == Pass::X11)
        probe_->dropEmptyFrames();
}

} // namespace zel::test::journey
