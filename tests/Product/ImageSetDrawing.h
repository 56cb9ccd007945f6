#pragma once
// Drawing the built-in image sets the way the editor's views do, for the
// picture and structure tests: each layer through getScaled and the layer
// blit, tinted by a fixed test palette (one colour per colour slot).

#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"

#include <array>
#include <cstdint>
#include <string>

namespace zel {
class CImage;
class CImageSet;
} // namespace zel

namespace zel::test {

class CTestPalette {
public:
    static constexpr int32_t kSlots = 5;
    CTestPalette();
    const CColor& slot(int32_t index) const { return colors_[size_t(index < 0 || index >= kSlots ? 0 : index)]; }
    const CColor& ground() const { return ground_; }

private:
    std::array<CColor, kSlots> colors_;
    CColor ground_;
};

// Image's size at a display scale: the extent of its layers' scaled copies.
struct CImageExtent {
    int32_t width = 0;
    int32_t height = 0;
};
CImageExtent imageExtent(CImage& image, double displayScale);

// Draws every layer of the image with its origin at (x, y).
void drawImage(CLinearBitmap& bitmap, CImage& image, const CTestPalette& palette, double displayScale, int32_t x,
               int32_t y, const CPixelRect& clip);

// A frame of the nine pieces from image `first` on, as large as the bitmap,
// at a display scale, as the frame view lays them out: corners, edges tiled
// from their start, the centre filled with the colour and level of the
// bottom-right corner's first layer. Gives the widths of the left, top,
// right and bottom cells.
void drawNinePieceFrame(CLinearBitmap& bitmap, CImageSet& set, int32_t first, const CTestPalette& palette,
                        double displayScale, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);

// The contact sheet of a set: every image at scale 2 and then at 1, left to
// right in rows (as wide as they reach), over the palette's ground; `text`
// gets the ranges and where each image lies.
void drawContactSheet(CLinearBitmap& bitmap, CImageSet& set, const CTestPalette& palette, std::string& text);

} // namespace zel::test
