#pragma once
// The key vocabulary of the content view, the windows and the text views:
// editing keys and shortcuts have codes from 0xE001 on; any other key code
// is a typed character.

#include <cstdint>

namespace zel::PrivateKey {

// Codes from here on are no typed characters.
constexpr int32_t kFirst = 0xE000;
constexpr int32_t kEscape = 0xE001;
constexpr int32_t kInsert = 0xE002;
constexpr int32_t kForwardDelete = 0xE003;
constexpr int32_t kBackspace = 0xE004;
constexpr int32_t kTab = 0xE005;
constexpr int32_t kEnter = 0xE006;
constexpr int32_t kHome = 0xE007;
constexpr int32_t kEnd = 0xE008;
constexpr int32_t kPageUp = 0xE009;
constexpr int32_t kPageDown = 0xE00A;
constexpr int32_t kLeft = 0xE00B;
constexpr int32_t kRight = 0xE00C;
constexpr int32_t kUp = 0xE00D;
constexpr int32_t kDown = 0xE00E;
constexpr int32_t kSelectAll = 0xE014;
constexpr int32_t kCut = 0xE015;
constexpr int32_t kCopy = 0xE016;
constexpr int32_t kPaste = 0xE017;
constexpr int32_t kUndo = 0xE018;
constexpr int32_t kRedo = 0xE019;

} // namespace zel::PrivateKey
