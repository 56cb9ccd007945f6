#include "Platform/X11/CX11Input.h"

#include <cstdlib>

namespace zel {

namespace {

// X state-mask bits.
constexpr uint16_t kShiftMask = 1u << 0;
constexpr uint16_t kControlMask = 1u << 2;
constexpr uint16_t kMod1Mask = 1u << 3;
constexpr uint16_t kButtonMasks = 0x1F00; // Button1Mask .. Button5Mask

struct CKeyCode {
    uint32_t keysym;
    uint32_t code;
};

constexpr CKeyCode kEditingKeys[] = {
    {0xFF08, 0xE004}, // BackSpace
    {0xFF09, 0xE005}, // Tab
    {0xFE20, 0xE005}, // ISO_Left_Tab
    {0xFF0D, 0xE006}, // Return
    {0xFF8D, 0xE006}, // KP_Enter
    {0xFF1B, 0xE001}, // Escape
    {0xFFFF, 0xE003}, // Delete
    {0xFF9F, 0xE003}, // KP_Delete
    {0xFF63, 0xE002}, // Insert
    {0xFF50, 0xE007}, // Home
    {0xFF57, 0xE008}, // End
    {0xFF55, 0xE009}, // Prior
    {0xFF56, 0xE00A}, // Next
    {0xFF51, 0xE00B}, // Left
    {0xFF53, 0xE00C}, // Right
    {0xFF52, 0xE00D}, // Up
    {0xFF54, 0xE00E}, // Down
};

constexpr uint32_t kUnicodeKeysyms = 0x01000000;

} // namespace

CX11Input::CButton CX11Input::button(uint8_t detail)
{
    using Kind = CButton::Kind;
    switch (detail) {
    case 1:
        return CButton{Kind::Button, PointerButton::Left, 0};
    case 2:
        return CButton{Kind::Button, PointerButton::Middle, 0};
    case 3:
        return CButton{Kind::Button, PointerButton::Right, 0};
    case 4:
        return CButton{Kind::Wheel, PointerButton::Left, 1};
    case 5:
        return CButton{Kind::Wheel, PointerButton::Left, -1};
    case 8:
        return CButton{Kind::Button, PointerButton::XButton2, 0};
    case 9:
        return CButton{Kind::Button, PointerButton::XButton1, 0};
    default:
        return CButton{};
    }
}

CX11Input::CKey CX11Input::key(uint32_t keysym)
{
    for (const CKeyCode& k : kEditingKeys)
        if (k.keysym == keysym)
            return CKey{0, k.code};
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return CKey{char32_t(keysym), 0};
    if (keysym >= kUnicodeKeysyms + 0x20 && keysym <= kUnicodeKeysyms + 0x10FFFF) {
        char32_t c = char32_t(keysym - kUnicodeKeysyms);
        if (c < 0xD800 || c > 0xDFFF)
            return CKey{c, 0};
    }
    return CKey{};
}

uint32_t CX11Input::modifiers(uint16_t state)
{
    uint32_t out = 0;
    if (state & kShiftMask)
        out |= ModifierKey::kShift;
    if (state & kControlMask)
        out |= ModifierKey::kControl;
    if (state & kMod1Mask)
        out |= ModifierKey::kAlt;
    return out;
}

bool CX11Input::anyButton(uint16_t state)
{
    return (state & kButtonMasks) != 0;
}

uint32_t CX11ClickCounter::press(PointerButton button, uint32_t timeMs, int32_t x, int32_t y)
{
    // X timestamps wrap after 49 days; the unsigned difference survives it.
    bool inRow = any_ && button == button_ && timeMs - timeMs_ <= kIntervalMs && std::abs(x - x_) <= kDistance &&
        std::abs(y - y_) <= kDistance;
    count_ = inRow ? count_ + 1 : 1;
    any_ = true;
    button_ = button;
    timeMs_ = timeMs;
    x_ = x;
    y_ = y;
    return count_;
}

} // namespace zel
