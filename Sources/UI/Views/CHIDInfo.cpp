/*
 * Refreshes one editor's pointer, button and modifier fields, either by asking the platform or
 * from an event's arguments. An event's position becomes the drag position too, while a platform
 * reading does so on request.
 */
#include "UI/Views/CHIDInfo.h"

#include "Platform/CPlatformUI.h"

#include <cmath>

namespace zel {

CHIDInfo::CHIDInfo() = default;

namespace {

bool hasBit(uint32_t state, uint32_t bit)
{
    return (state & bit) != 0;
}

} // namespace

void CHIDInfo::readFromSystem(bool readPosition, bool alsoEventPosition)
{
    const CPlatformUI& ui = CPlatformUI::instance();
    if (readPosition) {
        const CUIPoint where = ui.pointerPosition();
        pointerX = where.x;
        pointerY = where.y;
    }
    const uint32_t modifiers = ui.modifierState();
    isAlt = hasBit(modifiers, ModifierKey::kAlt);
    isCtrl = hasBit(modifiers, ModifierKey::kControl);
    isShift = hasBit(modifiers, ModifierKey::kShift);
    const uint32_t buttons = ui.buttonState();
    isButtonL = hasBit(buttons, 1u << uint32_t(PointerButton::Left));
    isButtonR = hasBit(buttons, 1u << uint32_t(PointerButton::Right));
    // alsoEventPosition has no effect alone: without readPosition the pointer fields were not
    // refreshed, so there is no new position to copy.
    if (readPosition && alsoEventPosition) {
        eventX = pointerX;
        eventY = pointerY;
    }
}

void CHIDInfo::readFromEvent(const CAttrMap& args, bool positionOnly)
{
    pointerX = args.readFinite("x");
    pointerY = args.readFinite("y");
    // With positionOnly the buttons and modifiers keep their last known state; absent switches
    // would otherwise read as false.
    if (!positionOnly) {
        isButtonL = args.readBool("is-button-l");
        isButtonR = args.readBool("is-button-r");
        readModifiers(args);
    }
    eventX = pointerX;
    eventY = pointerY;
}

void CHIDInfo::readModifiers(const CAttrMap& args)
{
    isAlt = args.readBool("is-alt");
    isCtrl = args.readBool("is-ctrl");
    isShift = args.readBool("is-shift");
}

} // namespace zel
