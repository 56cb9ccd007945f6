#pragma once
// A platform view's owner for the windowing tests: records every paint,
// pointer event, key and drop, and paints by presenting one solid cell over
// the whole view (its colour settable), so that a capture shows exactly
// which device pixels a paint reached.

#include "Platform/CPlatformUI.h"

#include <cmath>
#include <string>
#include <vector>

namespace zel::test {

class RecordingViewClient : public CPlatformViewClient {
public:
    ViewHandle view = kNoView;
    CPlatformUI* ui = nullptr; // null: the process-wide instance
    uint8_t red = 0, green = 0, blue = 0;

    std::vector<CUIRect> paints;
    std::vector<CPointerEvent> pointer;
    std::vector<CKeyEvent> keys;
    std::vector<std::vector<std::string>> drops;
    std::vector<CUIPoint> dropPoints;
    std::vector<bool> hostViewable; // what it was told of its host's window
    int pressesOutside = 0;         // a menu's: presses outside the application

    RecordingViewClient() = default;
    // Closes its view, so that no paint or event reaches a gone client.
    ~RecordingViewClient() override
    {
        if (view != kNoView)
            platform().close(view);
    }
    RecordingViewClient(const RecordingViewClient&) = delete;
    RecordingViewClient& operator=(const RecordingViewClient&) = delete;
    CPlatformUI& platform() { return ui != nullptr ? *ui : CPlatformUI::instance(); }

    void setColor(uint8_t r, uint8_t g, uint8_t b)
    {
        red = r;
        green = g;
        blue = b;
    }

    void onPaint(const CUIRect& dirty) override
    {
        paints.push_back(dirty);
        presentSolidCell(platform().frame(view));
    }
    // Presents one cell of the colour covering `frame`'s size at the view's
    // origin.
    void presentSolidCell(const CUIRect& frame)
    {
        CPlatformUI& platform = this->platform();
        const double scale = platform.backingScale(view);
        const int32_t width = int32_t(std::lround(frame.width * scale));
        const int32_t height = int32_t(std::lround(frame.height * scale));
        cell_.assign(size_t(width) * size_t(height) * 4, 0);
        for (size_t i = 0; i < cell_.size(); i += 4) {
            cell_[i] = red;
            cell_[i + 1] = green;
            cell_[i + 2] = blue;
        }
        CCellPresentation c;
        c.pixels = cell_.data();
        c.width = width;
        c.height = height;
        c.stride = width * 4;
        c.source = CUIPixelRect{0, 0, width, height};
        c.destination = CUIPixelRect{0, 0, int32_t(frame.width), int32_t(frame.height)};
        c.mode = scale == 1.0 ? CCellPresentation::Mode::AtPoint : CCellPresentation::Mode::Scaled;
        platform.presentCell(view, c);
    }
    void onPointer(const CPointerEvent& event) override { pointer.push_back(event); }
    bool onKey(const CKeyEvent& event) override
    {
        keys.push_back(event);
        return true;
    }
    void onDropFiles(const std::vector<std::string>& paths, const CUIPoint& where) override
    {
        drops.push_back(paths);
        dropPoints.push_back(where);
    }
    void onHostVisibility(bool viewable) override { hostViewable.push_back(viewable); }
    void onPressOutside() override { ++pressesOutside; }

    // The pointer actions received, in order.
    std::vector<PointerAction> actions() const
    {
        std::vector<PointerAction> out;
        for (const CPointerEvent& e : pointer)
            out.push_back(e.action);
        return out;
    }

private:
    std::vector<uint8_t> cell_;
};

} // namespace zel::test
