#include "UI/Views/CHIDInfo.h"

#include "Platform/CPlatformUI.h"

#include <cmath>

namespace zel {

namespace {

bool readSwitch(const CAttrMap& args, const char* name)
{
    CAttrValue* value = args.findValue(name);
    return value != nullptr && value->getBool(false);
}

double readCoordinate(const CAttrMap& args, const char* name)
{
    CAttrValue* value = args.findValue(name);
    if (value == nullptr)
        return 0.0;
    const double v = value->getDouble(0.0);
    return std::isfinite(v) ? v : 0.0;
}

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
    if (readPosition && alsoEventPosition) {
        eventX = pointerX;
        eventY = pointerY;
    }
}

void CHIDInfo::readFromEvent(const CAttrMap& args, bool positionOnly)
{
    pointerX = readCoordinate(args, "x");
    pointerY = readCoordinate(args, "y");
    if (!positionOnly) {
        isButtonL = readSwitch(args, "is-button-l");
        isButtonR = readSwitch(args, "is-button-r");
        readModifiers(args);
    }
    eventX = pointerX;
    eventY = pointerY;
}

void CHIDInfo::readModifiers(const CAttrMap& args)
{
    isAlt = readSwitch(args, "is-alt");
    isCtrl = readSwitch(args, "is-ctrl");
    isShift = readSwitch(args, "is-shift");
}

} // namespace zel
