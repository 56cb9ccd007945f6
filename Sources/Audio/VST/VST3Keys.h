#pragma once
// Main thread only (pure functions).
//
// The keys a host hands to the editor's view (IPlugView::onKeyDown and
// onKeyUp) as the editor's key events: the character, the SDK's virtual key
// code (VirtualKeyCodes) and its modifier bits (KeyModifier).

#include "Platform/PlatformUITypes.h"

#include <cstdint>

namespace zel::VST3Keys {

// The SDK's virtual key codes the editor knows.
enum VirtualKey : int16_t {
    kBack = 1,
    kTab = 2,
    kReturn = 4,
    kEscape = 6,
    kSpace = 7,
    kEnd = 9,
    kHome = 10,
    kLeft = 11,
    kUp = 12,
    kRight = 13,
    kDown = 14,
    kPageUp = 15,
    kPageDown = 16,
    kEnter = 19,
    kInsert = 21,
    kDelete = 22,
    kNumpad0 = 24, // .. kNumpad0 + 9
    kMultiply = 34,
    kAdd = 35,
    kSubtract = 37,
    kDecimal = 38,
    kDivide = 39,
};

// The SDK's modifier bits. On Linux and Windows the "command" key is Ctrl
// and the "control" key the system key.
enum ModifierBit : int16_t {
    kShiftBit = 1 << 0,
    kAlternateBit = 1 << 1,
    kCommandBit = 1 << 2,
    kControlBit = 1 << 3,
};

// The key event of a host's key; false for a key that means nothing to the
// editor (no character and no code it knows). A known code wins over the
// character the host sends with it.
bool toKeyEvent(char16_t key, int16_t keyCode, int16_t modifiers, CKeyEvent::Action action, CKeyEvent& out);

} // namespace zel::VST3Keys
