#pragma once
// Main thread only.
//
// What X input means to the windowing interface: pointer buttons, keysyms
// and modifier masks translated into its events, and the click counts that
// X leaves to the client.

#include "Platform/PlatformUITypes.h"

#include <cstdint>

namespace zel {

class CX11Input {
public:
    struct CButton {
        enum class Kind : uint8_t { Ignored, Button, Wheel };
        Kind kind = Kind::Ignored;
        PointerButton button = PointerButton::Left;
        double wheelY = 0; // +1 up, -1 down
    };
    // X button numbers: 1 left, 2 middle, 3 right, 4/5 the wheel, 6/7 the
    // horizontal wheel (ignored), 8/9 the side buttons.
    static CButton button(uint8_t detail);

    struct CKey {
        char32_t character = 0;
        uint32_t privateCode = 0; // the editor's code of a key without a character
        bool raises() const { return character != 0 || privateCode != 0; }
    };
    // The editing keys (the keypad's too) take private codes (PrivateKey),
    // other keysyms their Unicode character; a keysym with neither raises
    // nothing.
    static CKey key(uint32_t keysym);
    // Which keysym of a key to take (0 or 1) for a state mask, given the
    // key's second keysym: Shift picks the second, and for keypad keys Num
    // Lock swaps the two.
    static int keysymColumn(uint16_t state, uint32_t secondKeysym);

    // ModifierKey bits of an X state mask (Shift, Control, Mod1).
    static uint32_t modifiers(uint16_t state);
    // Whether a state mask holds any of the buttons 1 to 5.
    static bool anyButton(uint16_t state);
};

// Presses in a row: the same button within 400 ms and 4 pixels of the
// previous press counts up, anything else starts again at 1.
class CX11ClickCounter {
public:
    static constexpr uint32_t kIntervalMs = 400;
    static constexpr int32_t kDistance = 4;

    uint32_t press(PointerButton button, uint32_t timeMs, int32_t x, int32_t y);
    // The count of the latest press (for its release).
    uint32_t count() const { return count_; }

private:
    bool any_ = false;
    PointerButton button_ = PointerButton::Left;
    uint32_t timeMs_ = 0;
    int32_t x_ = 0, y_ = 0;
    uint32_t count_ = 1;
};

} // namespace zel
