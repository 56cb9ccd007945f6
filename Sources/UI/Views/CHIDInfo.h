#pragma once
// Main thread only.
//
// The input state of one editor, shared by its windows: the pointer, the
// mouse buttons and the modifier keys as last seen, the cursor's hide state
// and the drag trackers running now. The window fills it from its mouse and
// key events; the window shared data keeps the cursor fields.

#include "Core/CArray.h"
#include "UI/Views/CHIDInfoUpdateHandler.h"

#include <cstdint>

namespace zel {

struct CHIDInfo {
    // Outstanding hide requests of the mouse cursor.
    int32_t cursorHideCount = 0;
    bool isAlt = false;
    // The Command key, which plays the role of Ctrl.
    bool isCtrl = false;
    // The system has the cursor hidden now.
    bool isCursorHidden = false;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    // Screen points, origin at the top left of the main display.
    double pointerX = 0.0;
    double pointerY = 0.0;
    // The position drags use: that of the last mouse event handled.
    double eventX = 0.0;
    double eventY = 0.0;
    // Not owned.
    CArray<CHIDInfoUpdateHandler*, 8> updateHandlers;
};

} // namespace zel
