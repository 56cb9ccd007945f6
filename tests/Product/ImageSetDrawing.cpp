/*
 * Paints images of a set into a linear bitmap as a single image, a nine-piece frame or a contact
 * sheet with a text listing. Measuring and painting both ask each layer for its copy at the
 * display scale and skip layers that have none, so sizes and pixels agree. The frame fits itself
 * to the bitmap it is given, while the contact sheet first lays out its images, then sizes the
 * bitmap from the result, paints the ground and draws. Colours come from the palette passed in,
 * and nothing is kept between calls.
 */
#include "ImageSetDrawing.h"

#include "Core/CError.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include <algorithm>
#include <vector>

namespace zel::test {

namespace {

// Rows break before this width.
constexpr int32_t kSheetWidth = 1200;
// Serves both as the margin around the sheet and as the space between images and rows.
constexpr int32_t kGap = 6;

// `number` is the index in the set, not in the list of placements, because missing images are
// skipped and the two can differ.
struct Placement {
    int32_t number = 0;
    double scale = 1.0;
    int32_t x = 0;
    int32_t y = 0;
    CImageExtent extent;
};

// Rows of every image at each scale; returns the height they take and the
// width they reach.
int32_t layOut(CImageSet& set, std::vector<Placement>& placements, int32_t& width)
{
    int32_t y = kGap;
    // Starting at 1 keeps the sheet from having zero width: a set without images gives 1 by 42
    // pixels, the height being the margin of 6 plus 18 for each scale.
    width = 1;
    for (double scale : {2.0, 1.0}) {
        int32_t x = kGap, rowHeight = 0;
        for (int32_t n = 0; n < set.getImageCount(); ++n) {
            CImage* image = set.getImage(n);
            if (image == nullptr)
                continue;
            const CImageExtent extent = imageExtent(*image, scale);
            // An image at x = 1000 with width 200 would reach 1206 with its gap and so moves to
            // the next row. The first test keeps an image wider than the sheet in the row it
            // starts, instead of leaving an empty row above it.
            if (x > kGap && x + extent.width + kGap > kSheetWidth) {
                x = kGap;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            placements.push_back({n, scale, x, y, extent});
            // An image without width still advances by one pixel, so no two images of a row share
            // a position.
            x += std::max(extent.width, 1) + kGap;
            width = std::max(width, x);
            rowHeight = std::max(rowHeight, extent.height);
        }
        // Adds the last row, which no break has closed, and a wider space before the next scale.
        y += rowHeight + 3 * kGap;
    }
    return y;
}

} // namespace

CTestPalette::CTestPalette()
{
    // Slot 0 also serves any slot index outside the palette.
    colors_[0].buildFromRGB(90, 140, 220, 0.5, 1.0, 0.0);
    colors_[1].buildFromRGB(240, 170, 40, 0.5, 1.0, 0.0);
    colors_[2].buildFromRGB(80, 210, 120, 0.5, 1.0, 0.0);
    colors_[3].buildFromRGB(230, 230, 230, 0.5, 1.0, 0.0);
    colors_[4].buildFromRGB(220, 80, 200, 0.5, 1.0, 0.0);
    ground_.buildFromRGB(70, 70, 76, 0.5, 1.0, 0.0);
}

// Measures from the image's origin to the furthest right and bottom edges, so a layer at x = 4
// with width 10 counts as 14. An image without scaled layers gives 0 by 0.
CImageExtent imageExtent(CImage& image, double displayScale)
{
    CImageExtent extent;
    for (CImageLayer* layer : image.layers) {
        const CImageLayer* scaled = layer->getScaled(displayScale);
        if (scaled == nullptr)
            continue;
        extent.width = std::max(extent.width, scaled->x + scaled->width);
        extent.height = std::max(extent.height, scaled->y + scaled->height);
    }
    return extent;
}

void drawImage(CLinearBitmap& bitmap, CImage& image, const CTestPalette& palette, double displayScale, int32_t x,
               int32_t y, const CPixelRect& clip)
{
    for (CImageLayer* layer : image.layers) {
        const CImageLayer* scaled = layer->getScaled(displayScale);
        if (scaled == nullptr)
            continue;
        // The pixels come from the scaled copy but the colour slot from the layer itself. Layers
        // are blitted in their stored order.
        CLinearBitmapDC::CLayerBlit blit;
        CLinearBitmapDC::prepareLayerBlit(blit, *scaled, palette.slot(layer->colorSlot),
                                          CLinearBitmapDC::ColorOpacity::Apply, 1.0);
        CLinearBitmapDC::blitLayer(bitmap, blit, x, y, clip);
    }
}

// Counted from `first`, the corners are 6 top left, 7 top right, 4 bottom left and 5 bottom right,
// and the edges are 3 top, 0 bottom, 1 left and 2 right. All eight images must exist, and piece 5
// needs at least one layer.
void drawNinePieceFrame(CLinearBitmap& bitmap, CImageSet& set, int32_t first, const CTestPalette& palette,
                        double displayScale, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    const int32_t w = bitmap.width(), h = bitmap.height();
    auto size = [&](int32_t piece) { return imageExtent(*set.getImage(first + piece), displayScale); };
    // Only the corners set the cell sizes: left corners 12 and 10 wide give a left cell of 12.
    // Edge pieces are clipped to what results.
    left = std::max(size(6).width, size(4).width);
    right = std::max(size(5).width, size(7).width);
    top = std::max(size(6).height, size(7).height);
    bottom = std::max(size(5).height, size(4).height);
    CLinearBitmapDC::fillRect(bitmap, bitmap.bounds(), palette.ground(), 255, 1.0);
    const CImageLayer* fill = set.getImage(first + 5)->layers[0];
    CLinearBitmapDC::fillRect(bitmap, CPixelRect{left, top, w - left - right, h - top - bottom},
                              palette.slot(fill->colorSlot), uint32_t(fill->level), 1.0);
    auto draw = [&](int32_t piece, int32_t x, int32_t y, const CPixelRect& cell) {
        drawImage(bitmap, *set.getImage(first + piece), palette, displayScale, x, y, cell);
    };
    // A piece 30 wide in a cell from 12 to 112 is drawn at 12, 42, 72 and 102, and the clip cuts
    // the last one to 10 pixels. The step of at least 1 ends the loop even for a piece without
    // size.
    auto tile = [&](int32_t piece, int32_t x, int32_t y, const CPixelRect& cell, bool across) {
        const CImageExtent e = size(piece);
        for (int32_t at = across ? x : y; at < (across ? cell.right() : cell.bottom());
             at += std::max(1, across ? e.width : e.height))
            draw(piece, across ? at : x, across ? y : at, cell);
    };
    const int32_t midW = w - left - right, midH = h - top - bottom;
    draw(6, 0, 0, CPixelRect{0, 0, left, top});
    // Right and bottom pieces are aligned to the bitmap's outer edge, so one smaller than its cell
    // leaves the ground showing on the inner side.
    draw(7, w - size(7).width, 0, CPixelRect{w - right, 0, right, top});
    draw(4, 0, h - size(4).height, CPixelRect{0, h - bottom, left, bottom});
    draw(5, w - size(5).width, h - size(5).height, CPixelRect{w - right, h - bottom, right, bottom});
    tile(3, left, 0, CPixelRect{left, 0, midW, top}, true);
    tile(0, left, h - size(0).height, CPixelRect{left, h - bottom, midW, bottom}, true);
    tile(1, 0, top, CPixelRect{0, top, left, midH}, false);
    tile(2, w - size(2).width, top, CPixelRect{w - right, top, right, midH}, false);
}

void drawContactSheet(CLinearBitmap& bitmap, CImageSet& set, const CTestPalette& palette, std::string& text)
{
    std::vector<Placement> placements;
    int32_t width = 0;
    const int32_t height = layOut(set, placements, width);
    if (CError* error = bitmap.resize(width, height, CLinearBitmap::NewPixels::Cleared))
        CError::release(error);
    CLinearBitmapDC::fillRect(bitmap, bitmap.bounds(), palette.ground(), 255, 1.0);
    text.clear();
    for (const CImageSet::RangeMap::Node& range : set.ranges())
        text += "range \"" + range.key.toStdString() + "\" " + std::to_string(range.value.first) + " " +
            std::to_string(range.value.last) + "\n";
    // layOut has already left out missing images, so each number can be dereferenced. A first
    // image measuring 20 by 10 at scale 2 is listed as "image 0 scale 2 at 6,6 size 20x10".
    for (const Placement& p : placements) {
        drawImage(bitmap, *set.getImage(p.number), palette, p.scale, p.x, p.y, bitmap.bounds());
        text += "image " + std::to_string(p.number) + " scale " + std::to_string(int(p.scale)) + " at " +
            std::to_string(p.x) + "," + std::to_string(p.y) + " size " + std::to_string(p.extent.width) + "x" +
            std::to_string(p.extent.height) + "\n";
    }
}

} // namespace zel::test
