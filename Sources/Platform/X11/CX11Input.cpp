#include "Platform/X11/CX11Input.h"

#include "Platform/PrivateKeyCodes.h"

#include <cstdlib>

namespace zel {

namespace {

// X state-mask bits.
constexpr uint16_t kShiftMask = 1u << 0;
constexpr uint16_t kControlMask = 1u << 2;
constexpr uint16_t kMod1Mask = 1u << 3;
// Num Lock, on the modifier the usual keymaps give it.
constexpr uint16_t kNumLockMask = 1u << 4;
constexpr uint16_t kButtonMasks = 0x1F00; // Button1Mask .. Button5Mask

struct CKeyCode {
    uint32_t keysym;
    uint32_t code;
};

constexpr CKeyCode kEditingKeys[] = {
    {0xFF08, PrivateKey::kBackspace},     // BackSpace
    {0xFF09, PrivateKey::kTab},           // Tab
    {0xFE20, PrivateKey::kTab},           // ISO_Left_Tab
    {0xFF0D, PrivateKey::kEnter},         // Return
    {0xFF8D, PrivateKey::kEnter},         // KP_Enter
    {0xFF1B, PrivateKey::kEscape},        // Escape
    {0xFFFF, PrivateKey::kForwardDelete}, // Delete
    {0xFF9F, PrivateKey::kForwardDelete}, // KP_Delete
    {0xFF63, PrivateKey::kInsert},        // Insert
    {0xFF9E, PrivateKey::kInsert},        // KP_Insert
    {0xFF50, PrivateKey::kHome},          // Home
    {0xFF95, PrivateKey::kHome},          // KP_Home
    {0xFF57, PrivateKey::kEnd},           // End
    {0xFF9C, PrivateKey::kEnd},           // KP_End
    {0xFF55, PrivateKey::kPageUp},        // Prior
    {0xFF9A, PrivateKey::kPageUp},        // KP_Prior
    {0xFF56, PrivateKey::kPageDown},      // Next
    {0xFF9B, PrivateKey::kPageDown},      // KP_Next
    {0xFF51, PrivateKey::kLeft},          // Left
    {0xFF96, PrivateKey::kLeft},          // KP_Left
    {0xFF53, PrivateKey::kRight},         // Right
    {0xFF98, PrivateKey::kRight},         // KP_Right
    {0xFF52, PrivateKey::kUp},            // Up
    {0xFF97, PrivateKey::kUp},            // KP_Up
    {0xFF54, PrivateKey::kDown},          // Down
    {0xFF99, PrivateKey::kDown},          // KP_Down
    {0xFF89, PrivateKey::kTab},           // KP_Tab
};

// The keypad's characters: KP_Space, KP_Multiply .. KP_9 and KP_Equal.
struct CKeypadChar {
    uint32_t keysym;
    char32_t character;
};
constexpr CKeypadChar kKeypadChars[] = {
    {0xFF80, U' '}, {0xFFAA, U'*'}, {0xFFAB, U'+'}, {0xFFAC, U','}, {0xFFAD, U'-'}, {0xFFAE, U'.'},
    {0xFFAF, U'/'}, {0xFFBD, U'='},
};
constexpr uint32_t kKeypadDigit0 = 0xFFB0;
// The keysyms of the keypad (XK_KP_Space .. XK_KP_Equal).
constexpr uint32_t kKeypadFirst = 0xFF80;
constexpr uint32_t kKeypadLast = 0xFFBD;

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
    for (const CKeypadChar& k : kKeypadChars)
        if (k.keysym == keysym)
            return CKey{k.character, 0};
    if (keysym >= kKeypadDigit0 && keysym <= kKeypadDigit0 + 9)
        return CKey{char32_t(U'0' + (keysym - kKeypadDigit0)), 0};
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return CKey{char32_t(keysym), 0};
    if (keysym >= kUnicodeKeysyms + 0x20 && keysym <= kUnicodeKeysyms + 0x10FFFF) {
        char32_t c = char32_t(keysym - kUnicodeKeysyms);
        if (c < 0xD800 || c > 0xDFFF)
            return CKey{c, 0};
    }
    return CKey{};
}

int CX11Input::keysymColumn(uint16_t state, uint32_t secondKeysym)
{
    const bool shift = (state & kShiftMask) != 0;
    // With Num Lock on, a keypad key's second keysym (its digit) is the
    // plain one and Shift gives the first (its navigation key).
    if ((state & kNumLockMask) != 0 && secondKeysym >= kKeypadFirst && secondKeysym <= kKeypadLast)
        return shift ? 0 : 1;
    return shift ? 1 : 0;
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
