#pragma once
// Main thread only (the editor's).
//
// The text record of a stored window position: its name ("winpos-", then
// for a window with a parent window the parent's id and "-", then the
// window's own id) and its value, two decimal integers x and y separated by
// one blank. The window renderer decides what x and y mean (screen points,
// or offsets from the parent window) and where the record lives.

#include "Core/CString.h"
#include "Platform/PlatformUITypes.h"

#include <optional>

namespace zel {

inline constexpr char kWindowPositionPrefix[] = "winpos-";

// `parentId` null: a window without a parent window. Empty ids are kept.
CString windowPositionRecordName(const CString* parentId, const CString& ownId);

// Each coordinate rounded half away from zero to a 64-bit integer.
CString formatWindowPosition(const CUIPoint& p);

// The two numbers of a record: pieces between blanks (runs of blanks count
// as one, leading and trailing ones are skipped), each read as a framework
// integer (decimal, or hexadecimal after "0x", "#" or "$"; a piece that is
// no whole number reads as 0). Nothing unless there are exactly two pieces.
std::optional<CUIPoint> parseWindowPosition(const CString& text);

} // namespace zel
