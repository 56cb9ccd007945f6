#pragma once
// Main thread only (the editor's).
//
// Colour helpers shared by the editor's colour code: the tone texts of the
// product data ("3f3e2b": six hexadecimal digits, red first) and the
// conversion of a tone to hue, saturation and value.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

// A tone text read as hexadecimal (the framework's integer parser with the
// "$" mark in front): "3f3e2b" gives 0x3F3E2B; text that does not parse,
// the empty text included, gives 0xFFFFFFFF (no tone).
uint32_t parseHexColorText(const CString& text);

// The six lower-case digits of a tone, red first; 0xFFFFFFFF (no tone) gives
// the empty text.
CString colorToHexText(uint32_t tone);

// r, g, b in 0..1 to hue, saturation and value in 0..1; a grey (all three
// equal) has hue and saturation 0.
void rgbToHsv(const double rgb[3], double hsv[3]);

} // namespace zel
