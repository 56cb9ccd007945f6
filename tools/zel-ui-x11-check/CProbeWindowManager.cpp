// The probe as a window manager, or asking the one that runs.

#include "CProbe.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace zel::x11check {

// EWMH window managers set this property on the root window, so any value in it counts as a
// running one. moveAsWindowManager and closeAsWindowManager choose by this answer between asking
// that manager and acting in its place.
bool CProbe::windowManagerRuns()
{
    return !property32(screen_->root, "_NET_SUPPORTING_WM_CHECK").empty();
}

// Maps the window and then polls until a window manager has reparented it. The id is returned even
// when that never happens, so a caller that needs a frame has to check the parent itself.
uint32_t CProbe::makeManagedHostWindow(int32_t width, int32_t height, int waitMs)
{
    const uint32_t id = makeHostTopLevel(width, height);
    xcb_map_window(connection_, id);
    sync();
    // A parent other than the root ends the wait early. Only the sleeps are counted, not the round
    // trips: a waitMs of 25 gives rounds at 0, 10 and 20, thus three sleeps and at least 30 ms.
    for (int waited = 0; waited < waitMs && parentOf(id) == screen_->root; waited += 10)
        usleep(10000);
    moveWindow(id, 0, 0);
    return id;
}

// Returns the window unmapped. A window manager reads the hints when the window gets mapped, so
// they must all be set before the caller maps it.
uint32_t CProbe::makeHostTopLevel(int32_t width, int32_t height)
{
    const uint32_t id = xcb_generate_id(connection_);
    const uint32_t values[] = {screen_->black_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
    // WM_NORMAL_HINTS: the user's position and size, static gravity.
    uint32_t hints[18] = {};
    // The flags say which of the 18 words count: bits 0 and 1 mark position and size as the
    // user's, bit 9 makes the gravity in word 17 valid. Together they are 1 + 2 + 512 = 515.
    // Static gravity makes a requested position mean the client's own corner, not its frame's.
    hints[0] = (1u << 0) | (1u << 1) | (1u << 9);
    hints[17] = 10;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
    // _MOTIF_WM_HINTS: no decorations.
    const uint32_t motif[5] = {1u << 1, 0, 0, 0, 0};
    // The property's type is the same atom as its name. Flag bit 1 declares the third word, the
    // decorations, valid; its zero then asks for none.
    const xcb_atom_t motifAtom = atom("_MOTIF_WM_HINTS");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, motifAtom, motifAtom, 32, 5, motif);
    const char name[] = "host";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(sizeof(name) - 1), name);
    sync();
    return id;
}

// The server translates the window's origin, so the result holds however many frames lie between
// the window and the root. On failure x and y keep their old values.
bool CProbe::rootPosition(uint32_t window, int32_t& x, int32_t& y)
{
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
    if (at == nullptr)
        return false;
    x = at->dst_x;
    y = at->dst_y;
    std::free(at);
    return true;
}

// Here x and y are where the client's own corner shall be on the root. Without a window manager
// the first call wraps the client in a frame, and later calls move that frame, which frames_
// remembers by client.
void CProbe::moveAsWindowManager(uint32_t client, int32_t x, int32_t y)
{
    if (windowManagerRuns()) {
        moveWindow(client, x, y);
        return;
    }
    // The size is needed for a new frame and for the event sent at the end. Without a reply, as
    // when the client is gone, no frame is made or moved.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr);
    if (geometry == nullptr)
        return;
    const uint16_t width = geometry->width, height = geometry->height;
    std::free(geometry);
    auto known = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.first == client; });
    // No X window has the id 0, so it can stand for a client without a frame.
    uint32_t frame = known != frames_.end() ? known->second : 0;
    if (frame == 0) {
        frame = xcb_generate_id(connection_);
        const uint32_t values[] = {screen_->black_pixel, 1};
        // The frame starts one inset left of and above the wanted place, and the client sits at
        // that inset inside it, so the client's corner lands on x, y. The side inset also serves
        // as the bottom border.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame, screen_->root, int16_t(x - kFrameInsetX),
                          int16_t(y - kFrameInsetY), uint16_t(width + 2 * kFrameInsetX),
                          uint16_t(height + kFrameInsetY + kFrameInsetX), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, frame);
        // The server unmaps a mapped client and maps it again around a reparent. With the frame
        // mapped already, the client is viewable again at once.
        xcb_reparent_window(connection_, client, frame, kFrameInsetX, kFrameInsetY);
        frames_.emplace_back(client, frame);
    } else {
        // Negative positions survive the unsigned cast: -5 becomes 0xFFFFFFFB, and the server
        // reads the low 16 bits, 0xFFFB, as -5 again.
        const uint32_t values[] = {uint32_t(x - kFrameInsetX), uint32_t(y - kFrameInsetY)};
        xcb_configure_window(connection_, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    // The client did not move in its parent: only the sent event tells it.
    tellPlace(connection_, client, x, y, width, height);
    sync();
}

// Builds the synthetic ConfigureNotify that ICCCM wants from a window manager. Its x and y are
// root coordinates, while a real one gives the place within the parent; clients tell the two apart
// by the sent-event bit.
void CProbe::tellPlace(xcb_connection_t* connection, uint32_t client, int32_t x, int32_t y, uint16_t width,
                       uint16_t height)
{
    xcb_configure_notify_event_t moved{};
    moved.response_type = XCB_CONFIGURE_NOTIFY;
    moved.event = client;
    moved.window = client;
    moved.above_sibling = XCB_NONE;
    moved.x = int16_t(x);
    moved.y = int16_t(y);
    moved.width = width;
    moved.height = height;
    xcb_send_event(connection, 0, client, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&moved));
}

// A frame loses its child when the client is destroyed or reparented away. Window and entry go
// together, so that moveAsWindowManager can't find a destroyed frame for a client.
void CProbe::dropEmptyFrames()
{
    std::erase_if(frames_, [&](const std::pair<uint32_t, uint32_t>& f) {
        if (childCount(f.second) > 0)
            return false;
        xcb_destroy_window(connection_, f.second);
        return true;
    });
    sync();
}

// Looks at the root's direct children only, so a window inside a window manager's frame is not
// found. The title must match exactly; 0 means no match.
uint32_t CProbe::topLevelTitled(const std::string& title)
{
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
    if (tree == nullptr)
        return 0;
    // This points into the reply, which therefore must not be freed before the loop is over.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    uint32_t found = 0;
    // Bottom to top: the last match is the topmost.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        // A window can vanish between the tree query and this one; its missing reply counts as not
        // viewable.
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable && textProperty(children[i], "_NET_WM_NAME") == title)
            found = children[i];
    }
    std::free(tree);
    return found;
}

// The limit of 1024 is in 32-bit units, so at most 4096 bytes are read. A missing property and one
// whose items are not bytes both give an empty string.
std::string CProbe::textProperty(uint32_t window, const char* name, std::string* typeName)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::string out;
    if (reply != nullptr && reply->format == 8)
        out.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   size_t(xcb_get_property_value_length(reply)));
    // A missing property has type 0, which names no atom, so typeName ends up empty. When the
    // property request itself fails, typeName is left as it was.
    if (typeName != nullptr && reply != nullptr) {
        typeName->clear();
        xcb_get_atom_name_reply_t* type =
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, reply->type), nullptr);
        if (type != nullptr)
            typeName->assign(xcb_get_atom_name_name(type), size_t(xcb_get_atom_name_name_length(type)));
        std::free(type);
    }
    std::free(reply);
    return out;
}

// Counts from the bottom, so a higher index is nearer the viewer: for a window framed by the
// second of three top-levels the result is 1. A failed query or a window not found gives -1.
int CProbe::stackingIndex(uint32_t window)
{
    uint32_t child = window;
    // Climbs to the ancestor directly below the root, since only that one appears in the root's
    // child list.
    for (uint32_t parent = parentOf(child); parent != 0 && parent != screen_->root; parent = parentOf(child))
        child = parent;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
    if (tree == nullptr)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (children[i] == child)
            index = i;
    std::free(tree);
    return index;
}

// Restacks among siblings only: a window inside a frame rises within that frame, and the frame
// stays where it is.
void CProbe::raise(uint32_t window)
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

// X has no request that tells who holds the pointer, so this tries a grab and reads the status.
// Other refusals, such as a frozen pointer, count as false. A grab this connection already held
// would be replaced and then released.
bool CProbe::pointerGrabbedElsewhere()
{
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, screen_->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool elsewhere = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    // A grab that succeeded must be given back, or the probe would keep the pointer events from
    // the clients being checked.
    if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    std::free(reply);
    sync();
    return elsewhere;
}

void CProbe::unmapWindow(uint32_t window)
{
    xcb_unmap_window(connection_, window);
    // ICCCM 4.1.4: a withdrawal also tells the window manager.
    xcb_unmap_notify_event_t withdrawn{};
    withdrawn.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event = screen_->root;
    withdrawn.window = window;
    // The event goes to the root with the masks a window manager selects there. It is needed for a
    // window already unmapped, such as an iconified one, where the real unmap produces no event.
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&withdrawn));
    sync();
}

// The message goes to the root but names the target window in its window field. It is only a
// request: without a window manager nobody acts on it.
void CProbe::askWindowManager(uint32_t window, const char* type, uint32_t first, uint32_t second)
{
    sendClientMessage(screen_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
                      type, {first, second});
}

void CProbe::iconify(uint32_t window)
{
    askWindowManager(window, "WM_CHANGE_STATE", 3 /* IconicState */, 0);
}

// For an ordinary top-level the server passes the map on to a running window manager, so the
// window need not be viewable yet on return.
void CProbe::mapWindow(uint32_t window)
{
    xcb_map_window(connection_, window);
    sync();
}

void CProbe::reparentWindow(uint32_t window, uint32_t parent, int32_t x, int32_t y)
{
    xcb_reparent_window(connection_, window, parent, int16_t(x), int16_t(y));
    sync();
}

void CProbe::activate(uint32_t window)
{
    // The source indication comes first here and the time second; _NET_CLOSE_WINDOW has them the
    // other way round.
    askWindowManager(window, "_NET_ACTIVE_WINDOW", 2 /* a user's request */, XCB_CURRENT_TIME);
}

void CProbe::closeAsWindowManager(uint32_t client)
{
    if (windowManagerRuns()) {
        // The time, then the source indication: a pager's (a user's) request.
        askWindowManager(client, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2);
        return;
    }
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const std::vector<uint32_t> protocols = property32(client, "WM_PROTOCOLS");
    // A client that does not list WM_DELETE_WINDOW would not act on the message, so its connection
    // is ended instead.
    if (std::find(protocols.begin(), protocols.end(), deleteWindow) == protocols.end()) {
        killClient(client);
        return;
    }
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected.
    sendClientMessage(client, XCB_EVENT_MASK_NO_EVENT, client, "WM_PROTOCOLS", {deleteWindow, XCB_CURRENT_TIME});
}

// Ends the whole connection of the client that created the window, so its other windows go too.
void CProbe::killClient(uint32_t window)
{
    xcb_kill_client(connection_, window);
    sync();
}

// Viewable means mapped with all ancestors mapped, so a mapped client in an unmapped frame gives
// false.
bool CProbe::viewable(uint32_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool out = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return out;
}

} // namespace zel::x11check
