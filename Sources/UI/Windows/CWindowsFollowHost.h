#pragma once
// Main thread only.
//
// An editor's own windows follow the host's window that holds its main
// window: while that window cannot be seen (the host unmapped or iconified
// it and kept the view, as a host does when the user closes its plug-in
// window) the other windows are hidden with it and the open popup list
// closes; they come back where they were when it shows again. A window that
// opens meanwhile waits hidden with them. Held by the window shared data.

#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

class CWindowRenderer;
class CWindowSharedData;

class CWindowsFollowHost {
public:
    // The host's window became viewable, or no longer is.
    void setHostViewable(CWindowSharedData& shared, bool viewable);
    bool isHostViewable() const { return hostHidden_ == 0; }
    // A window about to show: false (and it is kept to show with the host)
    // while the host's window cannot be seen.
    bool mayShow(const CWindowRenderer& window);
    // Whether `window` is held hidden with the host's window: its place was
    // stored as it hid, and the editor's place no longer tells it (a window
    // manager that lets the host's window go puts it at its frame's corner).
    bool holdsHidden(const CWindowRenderer& window) const;

private:
    uint8_t hostHidden_ = 0;
    // The windows hidden with the host's window, by full name.
    CStringArray hidden_;
};

} // namespace zel
