#pragma once
// Main thread only.
//
// The mouse dispatch of one window: which view gets a raw mouse event of
// the content view ("mouse-button", "mouse-xbutton", "mouse-move",
// "mouse-wheel", "mouse-exit"), in the view's own pixel coordinates, and
// the editor-wide press state it keeps in the window shared data (the held
// button, the pressed view, the intercepting view), so that a press in one
// window and its release in another match. On the way it closes an open
// popup on a press outside it, moves the key focus on presses and keeps the
// hover chain and the hint up to date.
//
// A view receives "x", "y" = (pointer - window's actual position) x pixel
// ratio - the view's position in the window: device pixels from its top
// left corner.
//
// Made per event on the stack; it holds no state of its own.

#include "Core/CAttrValue.h"
#include "Core/CError.h"

#include <cstdint>

namespace zel {

class CView;
class CWindowRenderer;
class CWindowSharedData;
struct CHIDInfo;

class CMouseDispatch {
public:
    // "button" codes: the letters L and R, the native number of the others.
    static constexpr int32_t kButtonLeft = 76;
    static constexpr int32_t kButtonRight = 82;

    CMouseDispatch(CWindowRenderer& window, CWindowSharedData& shared);

    // A press or release ("xbutton" above 0: of an extra button).
    CError* button(CAttrMap& args);
    // A move, or a wheel step when "delta" is not 0.
    CError* move(CAttrMap& args);
    // The pointer left the window.
    CError* exit();

private:
    // The views one button event deals with, resolved once.
    struct CButtonScene;

    // Steps of `button`.
    // A press that ends a double click begun in another window.
    bool isSecondClickForWhatWasThere(CAttrMap& args) const;
    // Keeps the held button; false when the event is ignored.
    bool takeButton(int32_t button, bool press);
    CError* findButtonTarget(CButtonScene& scene, CAttrMap& args, bool& stop);
    CError* finishRelease(CButtonScene& scene, bool& stop);
    bool isDelivered(const CButtonScene& scene) const;
    CError* deliverButton(CButtonScene& scene, CAttrMap& args);
    CError* refreshAfterButton(CView* target);
    CError* sendMove(CAttrMap& args, CView* target, CView* hoverOther, CWindowRenderer& targetWindow);

    // The view's window.
    CWindowRenderer* windowOf(const CView* view) const;
    // "x" and "y" of the pointer in `view`'s coordinates.
    void addViewPosition(CAttrMap& out, CWindowRenderer& window, const CView* view) const;

    CWindowRenderer& window_;
    CWindowSharedData& shared_;
    CHIDInfo& hid_;
};

} // namespace zel
