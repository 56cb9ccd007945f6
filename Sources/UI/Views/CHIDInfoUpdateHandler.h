#pragma once
// Main thread only.
//
// A drag tracker that wants to hear when the window has moved the mouse
// cursor itself: the window calls `onHIDInfoUpdate` of every registered
// handler, in list order, after such a move.

namespace zel {

class CHIDInfoUpdateHandler {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void onHIDInfoUpdate() = 0;
};

} // namespace zel
