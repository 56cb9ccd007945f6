#pragma once
// The view that the checks open in both backends: it paints a fixed pattern
// in 64-pixel cells at device resolution (like the editor's tiles) plus one
// scaled cell, and records the input it receives.

#include "Platform/CPlatformUI.h"

#include <vector>

namespace zel::x11check {

class CPatternClient : public CPlatformViewClient {
public:
    CPatternClient(CPlatformUI& ui, const CUISize& size) : ui_(ui), size_(size) {}

    void setView(ViewHandle view) { view_ = view; }
    void onPaint(const CUIRect& dirty) override;
    void onPointer(const CPointerEvent& event) override { pointer.push_back(event); }
    bool onKey(const CKeyEvent& event) override
    {
        keys.push_back(event);
        return takeKeys;
    }
    void onDropFiles(const std::vector<std::string>& paths, const CUIPoint&) override { drops = paths; }
    void onBackingScaleChanged(double) override { ++scaleChanges; }
    void onViewDestroyed() override { ++destroyed; }

    // Paints the pattern made at the first paint again (for timing presents).
    bool reusePattern = false;
    // False: every key is refused (handed to the host).
    bool takeKeys = true;
    int paints = 0;
    int scaleChanges = 0;
    int destroyed = 0;
    std::vector<CPointerEvent> pointer;
    std::vector<CKeyEvent> keys;
    std::vector<std::string> drops;

private:
    CPlatformUI& ui_;
    CUISize size_;
    ViewHandle view_ = kNoView;
    std::vector<uint8_t> pixels_;
};

} // namespace zel::x11check
