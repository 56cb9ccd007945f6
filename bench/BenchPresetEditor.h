#pragma once
// The product's editor for the preset benchmarks: pointer input on the
// headless desktop, frames of the virtual clock, the windows a view opens.

#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

#include "BenchProductEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace zel::bench {

// One render tick of the editor at its default 40 frames per second.
constexpr double kFrameSeconds = 1.0 / 40.0;
// A window opens within this many frames, or the benchmark fails.
constexpr int kMaxOpenFrames = 60;
// The popup windows a view opens are named "popup-1" to this.
constexpr int kMostPopups = 400;

// The product editor on the headless desktop, the banks written by
// `writeBanks` before it opens; every step moves the virtual clock by one
// frame.
struct CPresetEditor : CBenchProductEditor {
    explicit CPresetEditor(const std::function<void()>& writeBanks) : CBenchProductEditor(1.0, writeBanks) {}

    // One frame of the virtual clock (each of its dispatches, a wake-up of
    // the host's GUI thread, inside `wrap` when given); the longest one since
    // `resetFrames` and their count.
    void frame(const CTestMainLoop::CDispatchWrap& wrap = {})
    {
        const auto start = std::chrono::steady_clock::now();
        loop.advance(kFrameSeconds, wrap);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstFrameMs = std::max(worstFrameMs, ms);
        ++frames;
    }
    void resetFrames()
    {
        worstFrameMs = 0.0;
        frames = 0;
    }
    CObject* find(const std::string& name) const { return tree.uiRoot->findObject(zel::CString(name.c_str())); }
    // The screen point of the centre of a view's shown part, or of row
    // `row` of a text view.
    CUIPoint pointOf(const std::string& name, int32_t row = -1) const
    {
        auto* view = dynamic_cast<CView*>(find(name));
        CWindowRenderer* window = view != nullptr ? view->getWindow() : nullptr;
        if (window == nullptr)
            fail("a view is missing");
        const double s = window->getPixelRatio();
        const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
        const CViewRect& r = view->getPlacedRect();
        const CViewRect& shown = view->getArea()->getClipRect();
        double y = shown.y + shown.height / 2;
        if (auto* text = dynamic_cast<CTextView*>(view); text != nullptr && row >= 0) {
            const CTextWrapper::CParagraph& p = text->getWrapper()->getParagraph(row);
            y = r.y + p.top + p.height / 2;
        }
        return {origin.x + (r.x + 10) / s, origin.y + y / s};
    }
    void click(const CUIPoint& p)
    {
        desktop.movePointer(p);
        loop.runPending();
        desktop.press();
        loop.runPending();
        desktop.release();
        loop.runPending();
    }
    // The full name of the open window a view opened ("popup-N" below it),
    // empty when none is.
    std::string popupOf(const std::string& opener) const
    {
        for (int n = kMostPopups; n >= 1; --n) {
            const std::string name = opener + ".popup-" + std::to_string(n);
            auto* window = dynamic_cast<CWindowRenderer*>(find(name + ".window-renderer"));
            if (window != nullptr && window->isOpen())
                return name;
        }
        return {};
    }
    // Frames until the window `opener` opens has painted once; its name.
    std::string untilOpen(const std::string& opener)
    {
        for (int i = 0; i < kMaxOpenFrames; ++i) {
            frame();
            const std::string popup = popupOf(opener);
            auto* window = popup.empty() ? nullptr : dynamic_cast<CWindowRenderer*>(find(popup + ".window-renderer"));
            if (window != nullptr && window->isOpen() && window->getPaintCount() > 0)
                return popup;
        }
        std::fprintf(stderr, "bench: %s opened no window\n", opener.c_str());
        fail("a window did not open");
    }
    void closeWindow(const std::string& name)
    {
        if (CObject* window = find(name + ".window-renderer"))
            check(window->runEvent(zel::CString("close-window")), "close failed");
        frame();
        frame();
    }

    double worstFrameMs = 0.0;
    int frames = 0;
};

// What one step cost: its whole work (the input and the frames until it
// shows), and the longest of its frames.
struct CStepCost {
    double ms = 0.0;
    double worstFrameMs = 0.0;
    int frames = 0;
};

inline CStepCost timeStep(CPresetEditor& e, const std::function<void()>& step)
{
    e.resetFrames();
    const auto start = std::chrono::steady_clock::now();
    step();
    CStepCost cost;
    cost.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.worstFrameMs = e.worstFrameMs;
    cost.frames = e.frames;
    return cost;
}

} // namespace zel::bench
