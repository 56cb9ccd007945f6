#pragma once
// The demonstration sheet of the shape drawers: nine panels of brush
// strokes, direct stamps, one-pixel polylines and curves, and curve fills
// in their colour and alpha-gradient modes, each drawn with offsets and
// clips. The sheet is fixed: the same build draws the same pixels, which
// the picture tests hold against a golden image.

#include "Graphics/CLinearBitmap.h"

namespace zel::tools {

constexpr int32_t kSheetWidth = 480;
constexpr int32_t kSheetHeight = 360;

// Resizes the bitmap to the sheet's size and draws the sheet.
void drawShapeSheet(CLinearBitmap& sheet);

} // namespace zel::tools
