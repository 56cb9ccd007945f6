// CView: images of the view's image set, their layers and the drawing of
// prepared layers.

#include "Core/CLog.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewSlot.h"

#include <cstdio>

namespace zel {

namespace {

// Finds images in the view's image set, measures and aligns them, and draws them in two stages.
// prepareImageLayers asks the window's shared data for a blit record per layer and queues its
// preparation with colour, opacity and pixel scale. drawLayers then blits those records into a
// tile, once or repeated. The list must therefore be filled before it is drawn, and its width and
// height serve as the repeat step. Image lookups go through findImage, whose null result means
// there is nothing to measure or draw.
constexpr char kImageSetRangeAttr[] = "image-set-range";

// The first position of a repeated run of `length` that covers `edge`
// while keeping the phase of `start`.
int32_t firstRepeat(int32_t start, int32_t length, int32_t edge)
{
    // With start 3, length 10 and edge 25 the gap is 22, so p moves by 20 to 23, and that run
    // covers 25. A start of 40 steps back through 30 to 20. The length must be positive, which
    // drawLayers checks before calling.
    int32_t p = start;
    if (p < edge) {
        const int32_t gap = edge - p;
        p += gap - gap % length;
    }
    while (p > edge)
        p -= length;
    return p;
}

// The image's extent from its first layer, times the scale, truncated.
void imageExtent(const CImage& image, double scale, double& width, double& height)
{
    // Needs at least one layer; findImage returns no image without one.
    const CImageLayer* layer = image.layers[0];
    const double factor = layer->invScale * scale;
    width = double(int32_t(double(layer->width + layer->extraWidth) * factor));
    height = double(int32_t(double(layer->height + layer->extraHeight) * factor));
}

} // namespace

double CView::getPixelScale() const
{
    return getArea() != nullptr ? getArea()->pixelScale() : 1.0;
}

CError* CView::attrImageSet(CAttrValue&)
{
    CImageSetObject* object = nullptr;
    // The pointer starts as null and is stored even on an error, so a lookup that finds nothing
    // drops the previous set instead of keeping it.
    CError* err = findObjectByAttr(object, CString("image-set"), /*required=*/false);
    imageSetObject_ = object;
    invalidate();
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CView::attrImageSetRange(CAttrValue&)
{
    // Another range can mean images of another size, so the content is measured before the redraw
    // is requested.
    if (CError* err = measureContent())
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

// A range named by the current look wins over the view's attribute. Even during a morph it is the
// current look that is asked, not the target.
const CString& CView::getRangeInEffect()
{
    if (const CStateData* data = getStateData())
        if (!data->currentLook.imageSetRange.isEmpty())
            return data->currentLook.imageSetRange;
    return getAttrString(CString(kImageSetRangeAttr));
}

CImageSet* CView::getImageSet() const
{
    return imageSetObject_ != nullptr ? imageSetObject_->getImageSet() : nullptr;
}

// An empty name stands for the range in effect. A missing set or an unknown name gives a default
// CImageRange.
CView::CImageRange CView::getImageSetRange(const CString& name)
{
    const CImageSet* set = getImageSet();
    if (set == nullptr)
        return CImageRange{};
    const CImageSet::Range* range = set->ranges().lookup(name.isEmpty() ? getRangeInEffect() : name);
    return range != nullptr ? CImageRange{range->first, range->last} : CImageRange{};
}

CImage* CView::findImage(int32_t offset, bool useRange)
{
    CImageSet* set = getImageSet();
    if (set == nullptr)
        return nullptr;
    // With useRange the offset counts from the range's start: a range found at 12 and offset 2
    // give image 14. Otherwise the offset is the index in the whole set.
    const int32_t index = useRange ? set->findRange(getRangeInEffect()) + offset : offset;
    CImage* image = set->getImage(index);
    // An image without layers counts as missing, which is why callers may read layers[0]
    // unchecked.
    return image != nullptr && !image->layers.isEmpty() ? image : nullptr;
}

const CColor* CView::getImageColor(int32_t offset, bool useRange, uint32_t& shadeIndex)
{
    // Set before the lookup, so the caller gets a defined shade even when no image is found.
    shadeIndex = 0;
    const CImage* image = findImage(offset, useRange);
    if (image == nullptr)
        return nullptr;
    const CImageLayer* layer = image->layers[0];
    shadeIndex = uint32_t(layer->level);
    return getColor(layer->colorSlot);
}

void CView::getImageSize(int32_t offset, bool useRange, bool withPixelScale, double& width, double& height)
{
    width = height = 0.0;
    if (const CImage* image = findImage(offset, useRange))
        imageExtent(*image, withPixelScale ? getPixelScale() : 1.0, width, height);
}

void CView::getAlignedImageCoords(int32_t offset, bool useRange, int32_t alignX, int32_t alignY, int32_t i,
                                  int32_t& x, int32_t& y)
{
    if (i == 0) {
        const CString& name = getFullName();
        if (name.isEmpty())
            logMessage("getAlignedImageCoords CLIP 0");
        else
            logFormat("%s // %s", "getAlignedImageCoords CLIP 0", name.c_str());
    }
    // On a missing image or a bad slot index x and y keep the caller's values, so the caller must
    // initialise them.
    const CImage* image = findImage(offset, useRange);
    if (image == nullptr || i < 0 || i >= getSlotCount())
        return;
    double w = 0.0, h = 0.0;
    imageExtent(*image, getPixelScale(), w, h);
    // Aligns to the unclipped rectangle, so an image does not shift when its slot is partly
    // hidden. For a slot at 100 of width 50 and an image 21 wide, the end position is 129 and the
    // centre is 100 + 14.5 rounded, 115.
    const CPixelRect& r = getSlot(i)->baseRect;
    const int32_t iw = int32_t(w), ih = int32_t(h);
    x = alignX == kAlignEnd ? r.x + r.width - iw
        : alignX == kAlignCenter ? r.x + roundHalfAway(double(r.width - iw) * 0.5)
                                 : r.x;
    y = alignY == kAlignEnd ? r.y + r.height - ih
        : alignY == kAlignCenter ? r.y + roundHalfAway(double(r.height - ih) * 0.5)
                                 : r.y;
}

void CView::prepareImageLayers(CLayerList& list, int32_t offset, bool useRange, uint8_t flags,
                               const CColor* overrideColor, double opacity)
{
    // Emptied before the lookup: without an image the list stays empty and drawLayers skips it.
    list.layers.clear();
    list.width = list.height = 0;
    CImage* image = findImage(offset, useRange);
    if (image == nullptr)
        return;
    const int32_t count = image->layers.count();
    list.layers.resize(count);
    const CColor* disabled = isDrawDisabled() && getColors() != nullptr ? getColors()->getDisabledColor() : nullptr;
    for (int32_t j = 0; j < count; ++j) {
        CImageLayer* layer = image->layers[j];
        const CColor* color = nullptr;
        // The override applies to the first layer only. It shows only while no disabled colour is
        // in force, because queueImageLayer replaces whatever colour it is given with that one.
        if (j == 0 && overrideColor != nullptr)
            color = overrideColor;
        else if (disabled != nullptr)
            color = disabled;
        else
            color = getSlotColor(layer->colorSlot);
        queueImageLayer(list.layers[j], layer, color, /*isText=*/false, flags, opacity);
    }
    double w = 0.0, h = 0.0;
    imageExtent(*image, getPixelScale(), w, h);
    list.width = int32_t(w);
    list.height = int32_t(h);
}

// The record is a reference into the caller's list. It becomes null when there is no shared data
// or no record to take, and drawLayers passes over such entries.
void CView::queueImageLayer(CWindowSharedData::CBlitRecord*& record, CImageLayer* layer, const CColor* color,
                            bool isText, uint8_t flags, double opacity)
{
    CWindowSharedData* shared = getWindowSharedData();
    record = shared != nullptr ? shared->takeBlitRecord() : nullptr;
    if (record == nullptr)
        return;
    if (isDrawDisabled() && getColors() != nullptr) {
        const CColor* disabled = isText ? getColors()->getDisabledTextColor() : getColors()->getDisabledColor();
        if (disabled != nullptr)
            color = disabled;
    }
    // The opacities multiply: 0.5 for the layer in a view at 0.8 gives 0.4.
    shared->queueLayerPreparation(record, layer, color, flags, opacity * getCumulativeDrawOpacity(), getPixelScale());
}

void CView::drawLayers(CTileContext& tile, const CLayerList& list, int32_t x, int32_t y, int32_t i,
                       CTiling tiling) const
{
    if (list.layers.isEmpty() || tile.bitmap == nullptr)
        return;
    CPixelRect clip = tile.clip;
    // Slot 1 draws over the whole tile clip, as in fillSlot; other slots are cut to their own part
    // and skipped when that is empty.
    if (i != 1 && !clipSlotToContext(i, tile, clip))
        return;
    // Takes window coordinates and shifts them to the tile's bitmap. Layers go down in list order,
    // so later ones lie on top.
    const auto blitAll = [&](int32_t wx, int32_t wy) {
        for (const CWindowSharedData::CBlitRecord* record : list.layers)
            if (record != nullptr)
                CLinearBitmapDC::blitLayer(*tile.bitmap, record->blit, wx - tile.originX, wy - tile.originY, clip);
    };
    if (!tiling.x && !tiling.y) {
        blitAll(x, y);
        return;
    }
    const int32_t w = list.width, h = list.height;
    // A step of zero or less would keep the repeat loops from ending and break firstRepeat.
    if (w <= 0 || h <= 0)
        return;
    // Repeats only over the clip (the slot's part of the tile): a tiled edge
    // or texture starts no blits outside its slot.
    const CPixelRect area{clip.x + tile.originX, clip.y + tile.originY, clip.width, clip.height};
    const int32_t x0 = tiling.x ? firstRepeat(x, w, area.x) : x;
    const int32_t y0 = tiling.y ? firstRepeat(y, h, area.y) : y;
    // The first comparison guarantees one pass, which is all an untiled axis gets. With y0 0,
    // height 10 and a bottom of 25, a tiled axis draws rows at 0, 10 and 20.
    for (int32_t row = y0; row == y0 || (tiling.y && row < area.bottom()); row += h)
        for (int32_t column = x0; column == x0 || (tiling.x && column < area.right()); column += w)
            blitAll(column, row);
}

} // namespace zel
