#pragma once
// The editor's one key vocabulary: the codes of "keycode" for keys without a
// character, in the Unicode private-use area. The backends translate their
// native keys into them; the windows' key dispatch and the text views act
// on them.

#include <cstdint>

namespace zel::PrivateKey {

inline constexpr int32_t kEscape = 0xE001;
// No key of every platform has it; it matters in combinations.
inline constexpr int32_t kInsert = 0xE002;
inline constexpr int32_t kForwardDelete = 0xE003;
inline constexpr int32_t kBackspace = 0xE004;
inline constexpr int32_t kTab = 0xE005;
inline constexpr int32_t kEnter = 0xE006;
inline constexpr int32_t kHome = 0xE007;
inline constexpr int32_t kEnd = 0xE008;
inline constexpr int32_t kPageUp = 0xE009;
inline constexpr int32_t kPageDown = 0xE00A;
inline constexpr int32_t kLeft = 0xE00B;
inline constexpr int32_t kRight = 0xE00C;
inline constexpr int32_t kUp = 0xE00D;
inline constexpr int32_t kDown = 0xE00E;
// Reserved: the key dispatch never delivers them.
inline constexpr int32_t kReserved1 = 0xE00F;
inline constexpr int32_t kReserved2 = 0xE010;
// The editing commands the dispatch makes of the Ctrl combinations.
inline constexpr int32_t kSelectAll = 0xE014;
inline constexpr int32_t kCut = 0xE015;
inline constexpr int32_t kCopy = 0xE016;
inline constexpr int32_t kPaste = 0xE017;
inline constexpr int32_t kUndo = 0xE018;
inline constexpr int32_t kRedo = 0xE019;

} // namespace zel::PrivateKey
