/*
 * Measures and then draws a font's glyphs in a grid, one block per display scale. drawProofSheet
 * first runs layOut for each scale, because the bitmap's size depends on all the blocks; only then
 * does it size and fill the sheet and call drawBlock from top to bottom. layOut finds one cell
 * size that holds the largest extents of its block, and drawGlyph places its marks by those same
 * extents, so the two must change together. Lines pass through hline and vline, which cut them to
 * a given rectangle.
 */
#include "ProofSheet.h"

#include "Core/CString.h"
#include "Graphics/CColor.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace zel::tools {

namespace {

constexpr int32_t kOpaque = 32768;

// One glyph at one scale: its layer there (run form) and its advance in
// that scale's pixels.
struct ProofGlyph {
    // Borrowed, not owned. It stays null when getScaled gives no layer, and it is read only after
    // the blocks of all scales are laid out, so it must survive later getScaled calls.
    const CImageLayer* layer = nullptr;
    double advance = 0.0;
};

// The cells of one scale's block.
struct ProofBlock {
    std::vector<ProofGlyph> glyphs;
    int32_t left = 0;  // origin to the cell's left padding
    int32_t right = 0; // origin to the right padding
    int32_t above = 0; // baseline to the top padding
    int32_t below = 0; // baseline to the bottom padding
    // The leading 1 is the grid line at the cell's left edge. With left 1 and right 9 a cell takes
    // 1 + 3 + 1 + 9 + 3 = 17 pixels.
    int32_t cellWidth() const { return 1 + kProofPadding + left + right + kProofPadding; }
    int32_t cellHeight() const { return 1 + kProofPadding + above + below + kProofPadding; }
    // Rounds up, so 17 glyphs take (17 + 15) / 16 = 2 rows.
    int32_t rows() const { return (int32_t(glyphs.size()) + kProofColumns - 1) / kProofColumns; }
    // The extra 1 is the closing grid line: 16 cells of 17 pixels make 273.
    int32_t width() const { return kProofColumns * cellWidth() + 1; }
    int32_t height() const { return rows() * cellHeight() + 1; }
};

ProofBlock layOut(const CFont& font, double scale)
{
    ProofBlock block;
    // The font's metrics are the least height of a cell; glyphs that reach further enlarge it in
    // the loop below.
    block.above = int32_t(std::ceil(font.ascent * scale));
    block.below = int32_t(std::ceil(font.descent * scale)) + kProofTick;
    for (const CImage* image : font.images()) {
        // Empty slots and images without layers get no cell, so a glyph's place in the grid is not
        // its image number.
        if (image == nullptr || image->layers.count() == 0)
            continue;
        CImageLayer* source = image->layers[0];
        ProofGlyph glyph;
        glyph.layer = source->getScaled(scale);
        glyph.advance = source->advance * scale * source->invScale;
        block.glyphs.push_back(glyph);
        // Leaves room for the advance column, which is drawn at the origin plus the rounded
        // advance. This comes before the size test because a blank glyph, such as a space, still
        // shows its advance.
        block.right = std::max(block.right, int32_t(roundHalfAway(glyph.advance)) + 1);
        if (glyph.layer == nullptr || glyph.layer->width < 1 || glyph.layer->height < 1)
            continue;
        // room for the box outline around the glyph's pixels
        block.left = std::max(block.left, 1 - glyph.layer->x);
        // The outline's right column lies at x + width, one past the last pixel, and right is
        // exclusive, hence the 1. On the other side, a glyph at x -2 needs left = 3.
        block.right = std::max(block.right, glyph.layer->x + glyph.layer->width + 1);
        block.above = std::max(block.above, 1 - glyph.layer->y);
        block.below = std::max(block.below, glyph.layer->y + glyph.layer->height + 1);
    }
    return block;
}

void hline(CLinearBitmap& sheet, const CPixelRect& clip, int32_t x1, int32_t x2, int32_t y, ProofColor c)
{
    if (y < clip.y || y >= clip.bottom())
        return;
    // Both ends are inclusive, while clip.right() is one past the last column.
    CLinearBitmapDC::drawHLine(sheet, std::max(x1, clip.x), std::min(x2, clip.right() - 1), y, c.r, c.g, c.b, kOpaque);
}

void vline(CLinearBitmap& sheet, const CPixelRect& clip, int32_t x, int32_t y1, int32_t y2, ProofColor c)
{
    if (x < clip.x || x >= clip.right())
        return;
    CLinearBitmapDC::drawVLine(sheet, x, std::max(y1, clip.y), std::min(y2, clip.bottom() - 1), c.r, c.g, c.b, kOpaque);
}

// One glyph in the cell whose inside (without its grid lines) is `cell`.
void drawGlyph(CLinearBitmap& sheet, const ProofBlock& block, const ProofGlyph& glyph, const CPixelRect& cell,
               const CColor& white)
{
    // Undoes the sums in cellWidth and cellHeight: the padding, then the block's largest overhang,
    // so origins and baselines line up across the block.
    const int32_t originX = cell.x + kProofPadding + block.left;
    const int32_t baseline = cell.y + kProofPadding + block.above;
    hline(sheet, cell, cell.x, cell.right() - 1, baseline, kProofBaseline);
    vline(sheet, cell, originX, baseline + 1, baseline + kProofTick, kProofOrigin);
    // Drawn over the baseline, so the green column runs unbroken through the red row.
    vline(sheet, cell, originX + int32_t(roundHalfAway(glyph.advance)), cell.y, cell.bottom() - 1, kProofAdvance);
    const CImageLayer* layer = glyph.layer;
    // A blank glyph keeps its cell and the three marks above, without a box.
    if (layer == nullptr || layer->width < 1 || layer->height < 1)
        return;
    // The outline runs one pixel outside the glyph on each side: at originX 10, a layer with x 1
    // and width 5 covers columns 11 to 15 and gets lines at 10 and 16.
    const int32_t left = originX + layer->x - 1;
    const int32_t top = baseline + layer->y - 1;
    const int32_t right = originX + layer->x + layer->width;
    const int32_t bottom = baseline + layer->y + layer->height;
    hline(sheet, cell, left, right, top, kProofBox);
    hline(sheet, cell, left, right, bottom, kProofBox);
    vline(sheet, cell, left, top, bottom, kProofBox);
    vline(sheet, cell, right, top, bottom, kProofBox);
    CLinearBitmapDC::CLayerBlit blit;
    CLinearBitmapDC::prepareLayerBlit(blit, *layer, white, CLinearBitmapDC::ColorOpacity::Apply, 1.0);
    // The glyph comes last so that its coverage blends over the marks, and it is cut to its own
    // cell.
    CLinearBitmapDC::blitLayer(sheet, blit, originX, baseline, cell);
}

void drawBlock(CLinearBitmap& sheet, const ProofBlock& block, int32_t top, const CColor& white)
{
    const CPixelRect all = sheet.bounds();
    // One line more than there are rows closes the block; the last one falls on top + height() -
    // 1.
    for (int32_t row = 0; row <= block.rows(); ++row)
        hline(sheet, all, 0, block.width() - 1, top + row * block.cellHeight(), kProofGrid);
    for (int32_t column = 0; column <= kProofColumns; ++column)
        vline(sheet, all, column * block.cellWidth(), top, top + block.height() - 1, kProofGrid);
    for (size_t i = 0; i < block.glyphs.size(); ++i) {
        const int32_t column = int32_t(i) % kProofColumns;
        const int32_t row = int32_t(i) / kProofColumns;
        // Starts one pixel past the grid lines and is one pixel smaller than the cell, so marks
        // cut to it do not touch the grid.
        const CPixelRect cell{column * block.cellWidth() + 1, top + row * block.cellHeight() + 1, block.cellWidth() - 1,
                              block.cellHeight() - 1};
        drawGlyph(sheet, block, block.glyphs[i], cell, white);
    }
}

} // namespace

CError* drawProofSheet(const CFont& font, const std::vector<double>& scales, CLinearBitmap& sheet)
{
    std::vector<ProofBlock> blocks;
    int32_t width = 0;
    int32_t height = 0;
    for (double scale : scales) {
        // The sheet is still unchanged when this or the empty-font error is returned.
        if (!std::isfinite(scale) || scale <= 0.0)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_zelimgset_proofscale A proof scale must be a number above 0.");
        blocks.push_back(layOut(font, scale));
        if (blocks.back().glyphs.empty())
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_zelimgset_proofempty The font has no glyph to proof.");
        width = std::max(width, blocks.back().width());
        // A band is added before each block but the first: blocks of 100 and 180 rows give 100 + 6
        // + 180 = 286.
        height += (height > 0 ? kProofBandHeight : 0) + blocks.back().height();
    }
    if (blocks.empty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_zelimgset_proofscale A proof scale must be a number above 0.");
    // The pixels may start uncleared because the fillRect below covers the whole sheet before
    // anything is blended onto it.
    sheet.resize(width, height, CLinearBitmap::NewPixels::Uncleared);
    if (sheet.isEmpty())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_zelimgset_proofsize The proof sheet (%1 x %2 pixels) cannot be made.",
                           CString::fromInt(width), CString::fromInt(height));
    CColor white;
    white.buildLinear(255, 255, 255);
    CColor fill;
    fill.buildLinear(kProofBackground.r, kProofBackground.g, kProofBackground.b);
    CLinearBitmapDC::fillRect(sheet, sheet.bounds(), fill, CColor::kShadeCount - 1, 1.0);
    int32_t top = 0;
    for (const ProofBlock& block : blocks) {
        // Must match the height sum above, or the blocks would not end at the sheet's last row.
        if (top > 0) {
            fill.buildLinear(kProofBandColor.r, kProofBandColor.g, kProofBandColor.b);
            CLinearBitmapDC::fillRect(sheet, CPixelRect{0, top, width, kProofBandHeight}, fill, CColor::kShadeCount - 1,
                                      1.0);
            top += kProofBandHeight;
        }
        drawBlock(sheet, block, top, white);
        top += block.height();
    }
    return nullptr;
}

} // namespace zel::tools
