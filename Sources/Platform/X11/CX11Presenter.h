#pragma once
// Main thread only.
//
// Sends a window's frame to the X server. The frame is kept as 4-byte pixels
// red, green, blue, unused (what cells present); the presenter converts the
// sent rectangle to the server's visual in a scratch image of the window's
// size and sends it with MIT-SHM when the server offers it, else with
// PutImage in bands below the request size limit. Only 24- and 32-bit
// TrueColor visuals with 32-bit pixels can be drawn; any other is logged
// once and nothing is drawn.
//
// The shared segment is rewritten while the server may still read an earlier
// rectangle from it; that read then takes newer pixels of a rectangle that is
// sent again anyway, so the window always ends with the latest frame.

#include "Platform/PlatformUITypes.h"
#include "Platform/X11/CX11Connection.h"

#include <vector>

namespace zel {

class CX11Presenter {
public:
    CX11Presenter(CX11Connection& connection, xcb_window_t window);
    ~CX11Presenter();
    CX11Presenter(const CX11Presenter&) = delete;
    CX11Presenter& operator=(const CX11Presenter&) = delete;

    // The window's size in device pixels changed.
    void resize(int32_t width, int32_t height);
    // Sends `rect` (inside the size) of `frame` (`stride` bytes a row).
    void present(const uint8_t* frame, int32_t stride, const CUIPixelRect& rect);
    bool usesShm() const { return shmAddress_ != nullptr; }

    // Whether images for this visual can be made; logs the refusal once per
    // connection through `connection`.
    static bool visualUsable(const CX11Connection& connection);

private:
    void convert(const uint8_t* frame, int32_t stride, const CUIPixelRect& rect);
    void releaseShm();
    void sendWithPutImage(const CUIPixelRect& rect);

    CX11Connection& connection_;
    xcb_window_t window_;
    uint32_t gc_ = 0;
    int32_t width_ = 0, height_ = 0;
    uint32_t* scratch_ = nullptr; // width_ * height_ pixels: the segment or `own_`
    std::vector<uint32_t> own_;
    uint32_t shmSeg_ = 0;
    void* shmAddress_ = nullptr;
    int redShift_ = 16, greenShift_ = 8, blueShift_ = 0;
    bool swapBytes_ = false;
    bool usable_ = false;
};

} // namespace zel
