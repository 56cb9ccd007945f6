#pragma once
// The check's own X connection: the host's stand-in window, synthetic input
// through XTEST, window grabs and child counts.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zel::x11check {

class CProbe {
public:
    explicit CProbe(const std::string& display);
    ~CProbe();
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    bool valid() const { return connection_ != nullptr; }
    // A mapped top-level of `width` x `height` pixels at the root's origin.
    uint32_t makeHostWindow(int32_t width, int32_t height);
    void destroyWindow(uint32_t window);
    // The children of a window; -1 when it cannot be asked.
    int childCount(uint32_t window);
    // The window's pixels as red, green, blue; false when the grab failed.
    bool grab(uint32_t window, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb);

    void moveTo(int32_t x, int32_t y);
    void button(uint8_t detail, bool press);
    // Press and release of the key that types `keysym`; false without one.
    bool key(uint32_t keysym);
    void sync();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
};

} // namespace zel::x11check
