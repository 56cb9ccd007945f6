/*
 * Converts rectangles of a four-byte-per-pixel frame to the visual's pixel layout and sends them
 * to the same place in an X window. The converted pixels go through one scratch image of the
 * window's size, which lies in a segment shared with the server or, failing that, in memory of our
 * own whose rows are copied into requests. Resizing creates that image, so it must come before
 * presenting, which does nothing without one.
 */
#include "Platform/X11/CX11Presenter.h"

#include "Platform/FreshPages.h"
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace zel {

namespace {

// A mask of 0x00FF0000 has 8 bits set and 16 zeros below them, and shifts down to 0xFF, so it
// passes. An empty mask fails on the bit count before it could cause a shift by 32.
bool trueColor(const CX11Connection& connection)
{
    const xcb_visualtype_t* v = connection.visual();
    if (v == nullptr || v->_class != XCB_VISUAL_CLASS_TRUE_COLOR || connection.bitsPerPixel() != 32)
        return false;
    uint8_t depth = connection.screen()->root_depth;
    if (depth != 24 && depth != 32)
        return false;
    // Each mask must be one run of 8 bits, as in every 24-bit visual.
    for (uint32_t mask : {v->red_mask, v->green_mask, v->blue_mask})
        if (std::popcount(mask) != 8 || (mask >> std::countr_zero(mask)) != 0xFF)
            return false;
    return true;
}

} // namespace

bool CX11Presenter::visualUsable(const CX11Connection& connection)
{
    return trueColor(connection);
}

CX11Presenter::CX11Presenter(CX11Connection& connection, xcb_window_t window) : connection_(connection), window_(window)
{
    // With an unusable visual no graphics context is made, and resize() and present() return at
    // once.
    usable_ = trueColor(connection);
    if (!usable_)
        return;
    const xcb_visualtype_t* v = connection.visual();
    redShift_ = std::countr_zero(v->red_mask);
    greenShift_ = std::countr_zero(v->green_mask);
    blueShift_ = std::countr_zero(v->blue_mask);
    swapBytes_ = xcb_get_setup(connection.get())->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    gc_ = xcb_generate_id(connection.get());
    xcb_create_gc(connection.get(), gc_, window, 0, nullptr);
}

CX11Presenter::~CX11Presenter()
{
    releaseShm();
    if (gc_ != 0 && connection_.valid())
        xcb_free_gc(connection_.get(), gc_);
}

// Images already queued are unharmed: the server handles requests in order and reads through its
// own attachment until it reaches the detach. Our mapping is dropped even when the connection is
// gone.
void CX11Presenter::releaseShm()
{
    if (shmAddress_ == nullptr)
        return;
    if (connection_.valid())
        xcb_shm_detach(connection_.get(), shmSeg_);
    shmdt(shmAddress_);
    shmAddress_ = nullptr;
    scratch_ = nullptr;
}

void CX11Presenter::resize(int32_t width, int32_t height)
{
    // An unchanged size keeps the image. A new size starts without the old pixels, which is fine
    // as present() sends just the rectangle it has converted.
    if (!usable_ || (width == width_ && height == height_))
        return;
    releaseShm();
    own_.clear();
    scratch_ = nullptr;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Computed in size_t, as 40000 x 20000 x 4 bytes would overflow an int32_t.
    size_t bytes = size_t(width_) * size_t(height_) * 4;
    if (bytes == 0)
        return;
    if (connection_.hasShm()) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* address = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address != reinterpret_cast<void*>(-1)) {
            uint32_t seg = xcb_generate_id(connection_.get());
            // Waits for the server's answer: a server that cannot reach the segment leads to the
            // fallback below, and the removal further down must not overtake the attach.
            xcb_generic_error_t* error = connection_.roundTrip([seg, id](xcb_connection_t* c) {
                return xcb_request_check(c, xcb_shm_attach_checked(c, seg, uint32_t(id), 0));
            });
            if (error == nullptr) {
                shmSeg_ = seg;
                shmAddress_ = address;
                scratch_ = static_cast<uint32_t*>(address);
                populateForWriting(address, bytes);
            } else {
                std::free(error);
                shmdt(address);
            }
        }
        // The server holds its own attachment now: the segment goes away
        // with the last detach, also when this process dies.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    if (scratch_ == nullptr) {
        assignZeroedFresh(own_, size_t(width_) * size_t(height_));
        scratch_ = own_.data();
    }
}

// No bounds are checked here; present() clips first. With shifts 16, 8 and 0 the bytes 10 20 30
// (hex) become 0x00102030, or 0x30201000 when swapped. The fourth byte is ignored.
void CX11Presenter::convert(const uint8_t* frame, int32_t stride, const CUIPixelRect& rect)
{
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const uint8_t* src = frame + size_t(y) * size_t(stride) + size_t(rect.x) * 4;
        uint32_t* dst = scratch_ + size_t(y) * size_t(width_) + size_t(rect.x);
        for (int32_t x = 0; x < rect.width; ++x, src += 4) {
            uint32_t pixel =
                uint32_t(src[0]) << redShift_ | uint32_t(src[1]) << greenShift_ | uint32_t(src[2]) << blueShift_;
            dst[x] = swapBytes_ ? __builtin_bswap32(pixel) : pixel;
        }
    }
}

void CX11Presenter::present(const uint8_t* frame, int32_t stride, const CUIPixelRect& rectIn)
{
    if (!usable_ || scratch_ == nullptr || !connection_.valid())
        return;
    CUIPixelRect rect = rectIn;
    // Sizes come before the origin, since they need the unclipped x and y: x -5 with width 20
    // leaves 15 columns from 0, while clamping x first would give 20.
    rect.width = std::min(rect.x + rect.width, width_) - std::max(rect.x, 0);
    rect.height = std::min(rect.y + rect.height, height_) - std::max(rect.y, 0);
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    if (rect.width <= 0 || rect.height <= 0)
        return;
    convert(frame, stride, rect);
    CNoSigPipe quiet; // a large image is written at once
    if (shmAddress_ != nullptr) {
        xcb_shm_put_image(connection_.get(), window_, gc_, uint16_t(width_), uint16_t(height_), uint16_t(rect.x),
                          uint16_t(rect.y), uint16_t(rect.width), uint16_t(rect.height), int16_t(rect.x),
                          int16_t(rect.y), connection_.screen()->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSeg_, 0);
        return;
    }
    sendWithPutImage(rect);
}

void CX11Presenter::sendWithPutImage(const CUIPixelRect& rect)
{
    xcb_connection_t* c = connection_.get();
    // The limit counts 4-byte units and includes the request's header.
    constexpr size_t kHeaderBytes = 64;
    size_t limitBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    size_t rowBytes = size_t(rect.width) * 4;
    // For a limit of 262140 bytes and 800 pixels a row, (262140 - 64) / 3200 gives bands of 81
    // rows. At least one row is taken, or the loop would not advance.
    int32_t rowsPerBand = int32_t(std::max<size_t>(1, (limitBytes - kHeaderBytes) / rowBytes));
    std::vector<uint32_t> band;
    for (int32_t y = rect.y; y < rect.y + rect.height; y += rowsPerBand) {
        int32_t rows = std::min(rowsPerBand, rect.y + rect.height - y);
        // The request takes rows packed at the rectangle's width, while scratch rows are width_
        // apart. The buffer can be reused for the next band because xcb has copied or written the
        // data when the call returns.
        band.resize(size_t(rect.width) * size_t(rows));
        for (int32_t r = 0; r < rows; ++r)
            std::copy_n(scratch_ + size_t(y + r) * size_t(width_) + size_t(rect.x), size_t(rect.width),
                        band.begin() + std::ptrdiff_t(size_t(r) * size_t(rect.width)));
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(rect.width), uint16_t(rows), int16_t(rect.x),
                      int16_t(y), 0, connection_.screen()->root_depth, uint32_t(band.size() * 4),
                      reinterpret_cast<const uint8_t*>(band.data()));
    }
}

} // namespace zel
