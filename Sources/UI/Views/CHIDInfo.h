#pragma once
// Main thread only.
//
// The input state of one editor, shared by its windows: the pointer, the
// mouse buttons and the modifier keys as last seen, the cursor's hide state
// and the drag trackers running now. The window fills it from its mouse and
// key events; the window shared data keeps the cursor fields.
//
// Readers of an event's arguments take "x" and "y" as numbers (0 when absent
// or not a finite number) and the button and modifier switches as bools
// (false when absent or not convertible); they never change the arguments.

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "UI/Views/CHIDInfoUpdateHandler.h"

#include <cstdint>

namespace zel {

struct CHIDInfo {
    CHIDInfo();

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
    // The pointer position when the latest paint started.
    double paintPointerX = 0.0;
    double paintPointerY = 0.0;
    // Not owned.
    CArray<CHIDInfoUpdateHandler*, 8> updateHandlers;

    // Input that arrives without event data (the host's wheel callback):
    // the modifiers and buttons from the windowing interface and, with
    // readPosition, the global pointer position; with both flags the
    // pointer also becomes the event position.
    void readFromSystem(bool readPosition, bool alsoEventPosition);
    // A mouse press, release or move (all fields) or dropped files (the
    // position only); the pointer becomes the event position.
    void readFromEvent(const CAttrMap& args, bool positionOnly);
    // A key press or release: "is-alt", "is-ctrl" and "is-shift".
    void readModifiers(const CAttrMap& args);
};

} // namespace zel
