// The check's late-framing window manager (CLateFramingManager.h).

#include "CLateFramingManager.h"
#include "CProbe.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zel::x11check {

namespace {

// Where a client sits in the frame, as in the probe's.
constexpr int32_t kInsetX = CProbe::kFrameInsetX;
constexpr int32_t kInsetY = CProbe::kFrameInsetY;

} // namespace

CLateFramingManager::CLateFramingManager(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Only one client may redirect the root's children: it fails where a
    // window manager runs.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, screen_->root, XCB_CW_EVENT_MASK, &mask));
    managing_ = error == nullptr;
    std::free(error);
}

CLateFramingManager::~CLateFramingManager()
{
    if (connection_ == nullptr)
        return;
    // Closing the connection gives the root's redirection up, puts the
    // clients still framed back on the root (its save-set) and destroys the
    // frames.
    xcb_disconnect(connection_);
}

int CLateFramingManager::answerRequests()
{
    if (!managing_)
        return 0;
    xcb_connection_t* c = connection_;
    // Whatever the clients sent so far has reached the server.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    int mapped = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CONFIGURE_REQUEST)
            configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
        else if (type == XCB_MAP_REQUEST && frame(reinterpret_cast<xcb_map_request_event_t*>(event)->window))
            ++mapped;
        std::free(event);
    }
    xcb_flush(c);
    return mapped;
}

void CLateFramingManager::configure(const xcb_configure_request_event_t& e)
{
    xcb_connection_t* c = connection_;
    auto framed = std::find_if(framed_.begin(), framed_.end(), [&](const CFramed& f) { return f.client == e.window; });
    if (framed == framed_.end()) {
        // In the order of their bits, as the request carries them.
        uint32_t values[7] = {};
        int n = 0;
        uint16_t mask = 0;
        const std::pair<uint16_t, uint32_t> fields[] = {{XCB_CONFIG_WINDOW_X, uint32_t(e.x)},
                                                        {XCB_CONFIG_WINDOW_Y, uint32_t(e.y)},
                                                        {XCB_CONFIG_WINDOW_WIDTH, e.width},
                                                        {XCB_CONFIG_WINDOW_HEIGHT, e.height},
                                                        {XCB_CONFIG_WINDOW_BORDER_WIDTH, e.border_width},
                                                        {XCB_CONFIG_WINDOW_SIBLING, e.sibling},
                                                        {XCB_CONFIG_WINDOW_STACK_MODE, e.stack_mode}};
        for (const auto& [bit, value] : fields)
            if ((e.value_mask & bit) != 0) {
                mask |= bit;
                values[n++] = value;
            }
        xcb_configure_window(c, e.window, mask, values);
        return;
    }
    // A framed window asks for a place on the root: the frame takes it
    // there once the window is placed (a size stays as it is).
    if ((e.value_mask & XCB_CONFIG_WINDOW_X) != 0)
        framed->x = e.x;
    if ((e.value_mask & XCB_CONFIG_WINDOW_Y) != 0)
        framed->y = e.y;
    if (framed->placed)
        place(*framed);
}

bool CLateFramingManager::frame(uint32_t client)
{
    xcb_connection_t* c = connection_;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr);
    if (g == nullptr)
        return false;
    CFramed f;
    f.client = client;
    f.x = g->x;
    f.y = g->y;
    f.width = g->width;
    f.height = g->height;
    std::free(g);
    f.frame = xcb_generate_id(c);
    // The frame's children are redirected to it, as a manager's are.
    const uint32_t values[] = {screen_->black_pixel, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, f.frame, screen_->root, 0, 0, uint16_t(f.width + 2 * kInsetX),
                      uint16_t(f.height + kInsetY + kInsetX), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Back on the root if this manager goes first.
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, f.client);
    xcb_reparent_window(c, f.client, f.frame, 0, 0);
    framed_.push_back(f);
    return true;
}

void CLateFramingManager::place(CFramed& f)
{
    xcb_connection_t* c = connection_;
    f.placed = true;
    const uint32_t at[] = {uint32_t(f.x - kInsetX), uint32_t(f.y - kInsetY)};
    xcb_configure_window(c, f.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    CProbe::tellPlace(c, f.client, f.x, f.y, f.width, f.height);
    xcb_map_window(c, f.frame);
}

void CLateFramingManager::seatFramed()
{
    if (!managing_)
        return;
    const uint32_t inset[] = {uint32_t(kInsetX), uint32_t(kInsetY)};
    for (CFramed& f : framed_)
        if (!f.seated) {
            f.seated = true;
            xcb_configure_window(connection_, f.client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, inset);
            // Mapped in the frame, which is shown once it is placed.
            xcb_map_window(connection_, f.client);
        }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void CLateFramingManager::placeFramed()
{
    if (!managing_)
        return;
    answerRequests();
    seatFramed();
    for (CFramed& f : framed_)
        if (!f.placed)
            place(f);
    xcb_connection_t* c = connection_;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace zel::x11check
