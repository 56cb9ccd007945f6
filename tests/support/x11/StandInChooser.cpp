// A stand-in for zenity 3.44's file selection in the journeys: the X
// windows that program makes, and nothing else.
//   journey_stand_in_chooser [zenity's arguments]
// Before its dialog it makes a hidden (never mapped) override-redirect
// window of its process (_NET_WM_PID), and once the dialog is shown puts
// that window above it, where the toolkit's hidden windows stand. The
// dialog, titled by --title=, says it is a modal dialog
// (_NET_WM_STATE_MODAL) when given --modal and, as zenity ignores --attach
// for a file selection, is transient for no window. It stays until the process is
// ended or its server goes; its windows go with its connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t kDialogWidth = 480;
constexpr int32_t kDialogHeight = 320;
constexpr uint32_t kDialogColour = 0x5f87afu; // shows in the journeys' pictures

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void setAtom(xcb_connection_t* c, xcb_window_t window, const char* property, const char* value)
{
    const xcb_atom_t atom = intern(c, value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, property), XCB_ATOM_ATOM, 32, 1, &atom);
}

void setText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8, uint32_t(text.size()), text.data());
}

// Waits for the dialog's MapNotify (under a window manager: once it took
// the dialog in); false when the server went.
bool awaitMapped(xcb_connection_t* c, xcb_window_t dialog)
{
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(event)->window == dialog;
        std::free(event);
        if (mapped)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string title = "Select a File";
    bool modal = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--title=", 8) == 0)
            title = argv[i] + 8;
        modal = modal || std::strcmp(argv[i], "--modal") == 0;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return 1; // as zenity without a display: nothing chosen
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t pid = uint32_t(::getpid());
    const xcb_atom_t netWmPid = intern(c, "_NET_WM_PID");

    const xcb_window_t hidden = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, hidden, screen->root, -100, -100, 2, 2, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, hidden, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);

    const xcb_window_t dialog = xcb_generate_id(c);
    const uint32_t values[] = {kDialogColour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, dialog, screen->root, 0, 0, kDialogWidth, kDialogHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dialog, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    setText(c, dialog, XCB_ATOM_WM_NAME, utf8, title);
    setText(c, dialog, intern(c, "_NET_WM_NAME"), utf8, title);
    setText(c, dialog, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("zenity\0Zenity\0", 14));
    setAtom(c, dialog, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    if (modal)
        setAtom(c, dialog, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
    xcb_map_window(c, dialog);
    xcb_flush(c);

    if (awaitMapped(c, dialog)) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, hidden, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c))
            std::free(event);
    }
    xcb_disconnect(c);
    return 1;
}
