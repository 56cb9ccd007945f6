#pragma once
// What the windows' key dispatch makes of a key: the Ctrl shortcuts become
// the editing commands of PrivateKey, the combinations the editor does not
// use are dropped.

#include <cstdint>

namespace zel {

// The code to deliver for "keycode" `code` with those modifiers; 0 when
// the key is dropped.
int32_t mapKeyCode(int32_t code, bool ctrl, bool shift);

} // namespace zel
