#pragma once
// The proof sheet of a font (`zel-imgset proof`): every glyph, in order of
// its code, drawn with the editor's own layer blit at each display scale
// asked for, one block of 16 columns per scale, top to bottom. Each glyph
// sits in a cell of its own, its origin kProofPadding pixels (plus the
// widest overhang to the left) from the cell's left edge, on a baseline
// the font's ascent (or the tallest glyph) below the cell's top:
//   the glyph      white coverage over the dark cell
//   its box        a blue outline just outside the glyph's pixels
//   the baseline   a red row across the cell
//   the origin     a yellow tick of kProofTick pixels under the baseline
//   the advance    a green column at the origin plus the rounded advance
// Cells are divided by grey lines; the scale blocks by a wider band.

#include "Core/CError.h"

#include <cstdint>
#include <vector>

namespace zel {

class CFont;
class CLinearBitmap;

namespace tools {

constexpr int32_t kProofColumns = 16;
constexpr int32_t kProofPadding = 3;
constexpr int32_t kProofTick = 2;
constexpr int32_t kProofBandHeight = 6;

// The mark colours (red, green, blue).
struct ProofColor {
    uint8_t r, g, b;
};
constexpr ProofColor kProofBackground = {24, 24, 30};
constexpr ProofColor kProofGrid = {64, 64, 72};
constexpr ProofColor kProofBandColor = {96, 96, 104};
constexpr ProofColor kProofBox = {70, 120, 230};
constexpr ProofColor kProofBaseline = {200, 60, 60};
constexpr ProofColor kProofOrigin = {230, 190, 40};
constexpr ProofColor kProofAdvance = {60, 190, 90};

// Draws the sheet into the bitmap (resized to fit). Scales must be finite
// and above 0; a font without glyphs gives an error.
CError* drawProofSheet(const CFont& font, const std::vector<double>& scales, CLinearBitmap& sheet);

} // namespace tools
} // namespace zel
