/*
 * Turns a host's key into the editor's key event. The number pad's digits are computed from the
 * code, other known codes come from a table, and only an unknown code falls back on the character
 * sent.
 */
#include "Audio/VST/VST3Keys.h"

#include "Platform/PrivateKeyCodes.h"

namespace zel::VST3Keys {

namespace {

struct CCodeKey {
    int16_t code;
    char32_t character;  // 0: a key without one
    int32_t privateCode; // 0: a character key
};

constexpr CCodeKey kCodeKeys[] = {
    {kBack, 0, PrivateKey::kBackspace},
    {kTab, 0, PrivateKey::kTab},
    {kReturn, 0, PrivateKey::kEnter},
    {kEnter, 0, PrivateKey::kEnter},
    {kEscape, 0, PrivateKey::kEscape},
    {kSpace, U' ', 0},
    {kEnd, 0, PrivateKey::kEnd},
    {kHome, 0, PrivateKey::kHome},
    {kLeft, 0, PrivateKey::kLeft},
    {kUp, 0, PrivateKey::kUp},
    {kRight, 0, PrivateKey::kRight},
    {kDown, 0, PrivateKey::kDown},
    {kPageUp, 0, PrivateKey::kPageUp},
    {kPageDown, 0, PrivateKey::kPageDown},
    {kInsert, 0, PrivateKey::kInsert},
    {kDelete, 0, PrivateKey::kForwardDelete},
    {kMultiply, U'*', 0},
    {kAdd, U'+', 0},
    {kSubtract, U'-', 0},
    {kDecimal, U'.', 0},
    {kDivide, U'/', 0},
};

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDeleteCharacter = 0x7F;

// Bits 5 (shift 1 and command 4) give kShift and kControl; bits beyond the four are ignored.
uint32_t modifierKeys(int16_t bits)
{
    uint32_t out = 0;
    if (bits & kShiftBit)
        out |= ModifierKey::kShift;
    if (bits & kAlternateBit)
        out |= ModifierKey::kAlt;
    if (bits & kCommandBit)
        out |= ModifierKey::kControl;
    if (bits & kControlBit)
        out |= ModifierKey::kSuper;
    return out;
}

} // namespace

bool toKeyEvent(char16_t key, int16_t keyCode, int16_t modifiers, CKeyEvent::Action action, CKeyEvent& out)
{
    // Overwritten even when the key is then refused, so `out` counts only after true.
    out = CKeyEvent{};
    out.action = action;
    out.modifiers = modifierKeys(modifiers);
    // Codes 24 to 33 are the digits in order: 27 gives '3'.
    if (keyCode >= kNumpad0 && keyCode <= kNumpad0 + 9) {
        out.character = char32_t(U'0' + (keyCode - kNumpad0));
        return true;
    }
    // A match ignores `key`, so kSubtract gives '-' even when the host sends no character.
    for (const CCodeKey& k : kCodeKeys) {
        if (k.code == keyCode) {
            out.character = k.character;
            out.privateCode = uint32_t(k.privateCode);
            return true;
        }
    }
    // A lone surrogate is no character; control characters come with codes.
    const char32_t c = key;
    // A character above U+FFFF doesn't fit `key`; either half of its surrogate pair is refused
    // here.
    if (c < kFirstPrintable || c == kDeleteCharacter || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    out.character = c;
    return true;
}

} // namespace zel::VST3Keys
