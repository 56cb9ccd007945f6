#include "CProbe.h"

#include <xcb/xtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace zel::x11check {

CProbe::CProbe(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (int error = xcb_connection_has_error(c); error != 0) {
        std::fprintf(stderr, "probe: cannot connect to %s (xcb error %d)\n", display.c_str(), error);
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
    symbols_ = xcb_key_symbols_alloc(c);
}

CProbe::~CProbe()
{
    if (symbols_ != nullptr)
        xcb_key_symbols_free(symbols_);
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

void CProbe::sync()
{
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

uint32_t CProbe::makeHostWindow(int32_t width, int32_t height)
{
    uint32_t id = xcb_generate_id(connection_);
    const uint32_t values[] = {screen_->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection_, id);
    sync();
    return id;
}

void CProbe::destroyWindow(uint32_t window)
{
    xcb_destroy_window(connection_, window);
    sync();
}

int CProbe::childCount(uint32_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr)
        return -1;
    int count = tree->children_len;
    std::free(tree);
    return count;
}

bool CProbe::grab(uint32_t window, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr)
        return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (image == nullptr)
        return false;
    const xcb_visualtype_t* visual = nullptr;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == image->visual || (image->visual == 0 && v.data->visual_id == screen_->root_visual))
                visual = v.data;
    bool ok = visual != nullptr && xcb_get_image_data_length(image) >= width * height * 4;
    if (ok) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        rgb.resize(size_t(width) * size_t(height) * 3);
        int rs = std::countr_zero(visual->red_mask), gs = std::countr_zero(visual->green_mask),
            bs = std::countr_zero(visual->blue_mask);
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
            rgb[i * 3] = uint8_t(pixels[i] >> rs);
            rgb[i * 3 + 1] = uint8_t(pixels[i] >> gs);
            rgb[i * 3 + 2] = uint8_t(pixels[i] >> bs);
        }
    }
    std::free(image);
    return ok;
}

void CProbe::moveTo(int32_t x, int32_t y)
{
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, int16_t(x), int16_t(y), 0);
    sync();
}

void CProbe::button(uint8_t detail, bool press)
{
    xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    sync();
}

bool CProbe::key(uint32_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    return true;
}

} // namespace zel::x11check
