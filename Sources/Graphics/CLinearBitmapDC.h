#pragma once
// Threads: drawing as CLinearBitmap (one thread per bitmap at a time; render
// workers each own their tiles; a prepared layer blit may be drawn by several
// threads at once). resize, releaseNative and drawToView on the main thread.
//
// A tile of the window: a bitmap with the display scale, grid unit and
// window rectangle it covers, drawn into the view through a CTilePresenter.
// Its pixels are its own pooled buffer, handed to the presenter as they are.
// The drawing operations of the editor live here too, as static functions
// on any bitmap (views also draw into plain bitmaps used as layers):
//
//   colour   a CColor and a shade index: the shade's bytes 0 to 2 with 255
//            as byte 3; white (255, 255, 255, 255) for an index of 256 or
//            more or a colour without shades.
//   alpha    opacity on the 32768 scale, rnd(opacity x 32768) rounded half
//            away from zero: below 129 nothing, from 32640 stored, between
//            blended (rounded four-byte blend, PixelScalar.h).

#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmap.h"
#include "Graphics/CPixelRect.h"

#include <cstdint>

namespace zel {

class CImageLayerData;
class CTilePresenter;

class CLinearBitmapDC : public CLinearBitmap {
public:
    // One image layer ready to draw: filled by prepareLayerBlit, read by
    // blitLayer.
    struct CLayerBlit {
        int32_t width = 0;
        int32_t height = 0;
        // The layer's rectangle relative to the image origin.
        int32_t x = 0;
        int32_t y = 0;
        // The tint's 256 shades; null draws in white.
        const CColor::Shade* shades = nullptr;
        const CImageLayerData* layer = nullptr;
        int32_t bytesPerPixel = 0;
        // 0..32768 (more for opacities above 1); 0 or less draws nothing.
        int32_t alpha = 0;
        // alpha below 32640.
        bool translucent = false;
    };
    enum class ColorOpacity { Apply, Ignore };

    CLinearBitmapDC();
    ~CLinearBitmapDC() override;

    // As CLinearBitmap::resize, but new pixels are never cleared.
    CError* resize(int32_t width, int32_t height, NewPixels newPixels) override;
    // Frees the pixels; the context is empty afterwards.
    void releaseNative();

    // Draws the part of the tile inside rect (window device pixels), widened
    // to the grid unit, through the presenter: at scale 1 the tile's pixels
    // at their own position, else scaled into a rectangle of view points.
    // Nothing for a null presenter, an empty context or when rect and the
    // tile do not overlap.
    void drawToView(CTilePresenter* view, const CPixelRect& rect);

    // Fills rect at alpha rnd(opacity x 32768 x colour opacity).
    static void fillRect(CLinearBitmap& bitmap, const CPixelRect& rect, const CColor& color, uint32_t shadeIndex,
                         double opacity);
    // Pixels x1..x2 (inclusive) of row y, or y1..y2 of column x, in
    // (r, g, b, 255): stored from alpha 32640, else blended; nothing when the
    // end lies before the start or alpha is 0 or less.
    static void drawHLine(CLinearBitmap& bitmap, int32_t x1, int32_t x2, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                          int32_t alpha);
    static void drawVLine(CLinearBitmap& bitmap, int32_t x, int32_t y1, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                          int32_t alpha);
    // The effective opacity is opacity, times the colour's unless ignored;
    // below 0.005 (or not a number), or for a layer without pixels, the blit
    // gets alpha 0 and nothing else. The layer must outlive the blit.
    static void prepareLayerBlit(CLayerBlit& blit, const CImageLayerData& layer, const CColor& color,
                                 ColorOpacity colorOpacity, double opacity);
    // Draws the prepared layer with the image origin at (x, y), clipped to
    // clip. Layers not in the run form or of a pixel size other than 1, 2
    // or 4 bytes draw nothing.
    static void blitLayer(CLinearBitmap& bitmap, const CLayerBlit& blit, int32_t x, int32_t y, const CPixelRect& clip);

    // Shapes (CShapeRecord.h): each drawer draws a record's points moved by
    // (dx, dy) inside clip (which lies inside the bitmap).
    class CShapeRecord;
    // Anti-aliased round strokes: the union of brush stamps in the bitmap's
    // stroke buffer, filled in the record's colour at rnd(opacity x 128 x
    // colour opacity) per coverage step; strokeCurve keeps the points within
    // the brush's width of clip.
    static void strokePolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                               const CPixelRect& clip);
    static void strokeCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                            const CPixelRect& clip);
    // The brush stamped straight into the bitmap every diameter / 3, each
    // stamp blended on its own (truncated blends), so overlaps accumulate.
    static void stampPolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                              const CPixelRect& clip);
    // One-pixel aliased polyline (Bresenham) at rnd(opacity x 32768).
    static void drawPolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                             const CPixelRect& clip);
    // One-pixel curve, one vertical run per column joining its neighbours.
    static void drawCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                          const CPixelRect& clip);
    // The area under a curve, or between two, with a vertical gradient.
    static void fillCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                          const CPixelRect& clip);
    static void drawNothing(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                            const CPixelRect& clip);

    // Device pixels per view point.
    double scale = 1.0;
    // Drawn rectangles are widened to multiples of this many device pixels.
    int32_t gridUnit = 1;
    // What this context covers of the window, in device pixels.
    CPixelRect tile;
};

} // namespace zel
