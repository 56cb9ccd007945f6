#pragma once
// A reparenting window manager of the check's own, for a server where none
// runs, that frames a window as a manager may on a busy machine: the window
// goes into a frame that stands at the root's origin, is moved under the
// title bar and mapped there, and only afterwards the frame moves to where
// the window asked to be, the window hears of it from a sent
// ConfigureNotify (ICCCM 4.1.5) and the frame is shown. Each step waits for
// the check's call. Its own connection holds the root's redirection while it
// lives; its requests are answered only when the check calls it.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zel::x11check {

class CLateFramingManager {
public:
    explicit CLateFramingManager(const std::string& display);
    ~CLateFramingManager();
    CLateFramingManager(const CLateFramingManager&) = delete;
    CLateFramingManager& operator=(const CLateFramingManager&) = delete;

    // Whether it manages the screen (no other manager held it).
    bool managing() const { return managing_; }
    // Answers the requests waiting: a configure request of a window it has
    // not taken in as asked, one of a placed window by moving its frame; a
    // map request puts the window into the corner of a frame at the root's
    // origin. Returns how many windows it took in.
    int answerRequests();
    // Moves each window taken in since under its frame's title bar (the
    // window hears a ConfigureNotify while its frame is at the origin) and
    // maps it there.
    void seatFramed();
    // Moves the frame of each window not placed yet to where the window
    // asked to be (seated first), tells the window and shows the frame.
    void placeFramed();

private:
    struct CFramed {
        uint32_t client = 0;
        uint32_t frame = 0;
        int32_t x = 0, y = 0; // where the client asked to be on the root
        uint16_t width = 0, height = 0;
        bool seated = false;
        bool placed = false;
    };

    void configure(const xcb_configure_request_event_t& e);
    bool frame(uint32_t client);
    void place(CFramed& f);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    bool managing_ = false;
    std::vector<CFramed> framed_;
};

} // namespace zel::x11check
