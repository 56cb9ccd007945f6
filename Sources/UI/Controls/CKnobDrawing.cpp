// The knob's drawing: the stack of pre-rendered image-set frames for the
// cached value and hover level, the zero hairline, and the pointer ramp.
// Nothing is rasterised here: a redraw selects frame numbers and queues the
// view's prepared (cached) layers.

#include "UI/Controls/CKnob.h"

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/ColorConversion.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel {

namespace {

// Half away from zero.
int64_t rnd(double x)
{
    return int64_t(std::round(x));
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Both ends belong to a range, so first equal to last still holds one frame.
bool isEmpty(const CView::CImageRange& range)
{
    return range.last < range.first;
}

CView::CImageRange rangeOf(const CImageSet& set, const char* name)
{
    const CImageSet::Range* found = set.ranges().lookup(CString(name));
    return found != nullptr ? CView::CImageRange{found->first, found->last} : CView::CImageRange{};
}

// Six-sector HSV to RGB.
void hsvToRgb(double h, double s, double v, double rgb[3])
{
    const double k = std::floor(6 * h);
    const double f = 6 * h - k;
    // The hue is counted in turns. The double modulo folds whole turns and negative hues into
    // 0..5: h = 1.0 gives k = 6 and sector 0, and k = -1 gives sector 5.
    const int sector = ((int(k) % 6) + 6) % 6;
    const double p = (1 - s) * v;
    const double q = (1 - f * s) * v;
    const double t = (1 - (1 - f) * s) * v;
    // One row per sixth of the circle. For h = 0.5, k is 3 and f is 0, so q equals v and the row
    // {p, q, v} gives cyan.
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    rgb[0] = table[sector][0];
    rgb[1] = table[sector][1];
    rgb[2] = table[sector][2];
}

uint8_t channelByte(double c)
{
    // Clamping must come before the cast: the ramp's raised saturation can make a channel negative
    // and its raised brightness can push one above 1, and neither fits a byte.
    return uint8_t(rnd(clamp01(c) * 255.0));
}

} // namespace

void buildKnobPointerRamp(CColor& ramp, double r, double g, double b)
{
    CColor::Shade shades[CColor::kShadeCount];
    for (int i = 0; i < CColor::kShadeCount; ++i) {
        const double k = double(i) * (1.0 / 255.0);
        const double c[3] = {r * k, g * k, b * k};
        double hsv[3];
        rgbToHsv(c, hsv);
        // The factor is 1/49, so u stays 0 up to entry 193 and reaches 1 at entry 242. Entry 218
        // gives u = 25/49, about 0.51, hence saturation times 1.32 and value times 1.18.
        const double u = clamp01((i - 193) * 0.0204081632653);
        const double s = (1 + 0.65 * (1 - u)) * hsv[1];
        const double v = (1 + 0.35 * u) * hsv[2];
        double rgb[3];
        // s may exceed 1 here, which drives the weaker channels below zero until channelByte cuts
        // them off. For the colour (1, 0.5, 0.5), entry 51 has s = 0.825 and v = 0.2 and becomes
        // (51, 9, 9).
        hsvToRgb(hsv[0], s, v, rgb);
        shades[i] = CColor::Shade{channelByte(rgb[0]), channelByte(rgb[1]), channelByte(rgb[2]), 255};
    }
    ramp.buildFromShades(shades, 1.0);
}

// --- frame numbers

int32_t CKnob::rotationAngle(double value)
{
    // The full value range is a sweep of 270 degrees in whole degrees, so 0.5 gives 135.
    return int32_t(rnd(value * 270));
}

int32_t CKnob::rotationBaseFrame(const CImageRange& range, double value)
{
    // The base runs through its frames once for every 10 degrees.
    const int64_t turn = (int64_t(rotationAngle(value)) + 45) % 10;
    // turn runs from 0 to 9, and dividing by 9 lets it reach both ends of the range. With frames
    // 10..19, value 0 gives 45 % 10 = 5 and frame 15, while value 0.5 gives 180 % 10 = 0 and frame
    // 10. The initial cached value of -1 gives a negative remainder, which the clamp turns into
    // the first frame.
    return range.first + int32_t(rnd((range.last - range.first) * clamp01(double(turn) / 9)));
}

int32_t CKnob::sweepFrame(const CImageRange& range, double fraction)
{
    // The clamp keeps the result inside a range that is not empty. Frames 100..130 at 0.5 give
    // 115, and the initial cached value of -1 gives 100.
    return range.first + int32_t(rnd((range.last - range.first) * clamp01(fraction)));
}

int32_t CKnob::teethFrame(const CImageRange& teeth, const CImageRange& pointer, double value)
{
    const int64_t size = int64_t(teeth.last) - teeth.first + 1;
    // An empty range would make the modulo below divide by zero.
    if (size <= 0)
        return -1;
    // The teeth advance one frame for each frame of the pointer's travel and start over after the
    // last. With pointer frames 0..100 and teeth 200..207, value 0.5 gives step 50, 50 % 8 = 2 and
    // frame 202.
    return teeth.first + int32_t(rnd((pointer.last - pointer.first) * value) % size);
}

bool CKnob::zeroHairlineOffset(double z0, double z1, double radius, int32_t& dx, int32_t& dy)
{
    // The fraction of the sweep at which the display value is 0. Equal ends divide by zero here,
    // but the next test rejects them before p is used.
    const double p = -z0 / (z1 - z0);
    // No mark close to either end of the sweep or around its middle: a range of -12..12 has p =
    // 0.5 and gets none.
    if (z1 == z0 || !std::isfinite(p) || p < 0.05 || p > 0.95 || (p > 0.45 && p < 0.55))
        return false;
    // Angles count anticlockwise from the right, so the sweep starts at 225 degrees, lower left,
    // and ends at -45, lower right. A range of -10..30 has p = 0.25 and t = 157.5 degrees; with
    // radius 20 that gives dx = -18 and dy = -8. The sign of dy is turned because pixel rows grow
    // downwards.
    const double t = (225 - 270 * p) * std::numbers::pi / 180;
    dx = int32_t(rnd(std::cos(t) * radius));
    dy = int32_t(-rnd(std::sin(t) * radius));
    return true;
}

// --- area update

void CKnob::updateImageGeometry()
{
    const CString& alignH = getAttrString("alignment-h");
    const CString& alignV = getAttrString("alignment-v");
    // Text other than the two tested values counts as kAlignStart.
    const int32_t alignX = alignH == "right" ? kAlignEnd : alignH == "center" ? kAlignCenter : kAlignStart;
    const int32_t alignY = alignV == "bottom" ? kAlignEnd : alignV == "center" ? kAlignCenter : kAlignStart;
    getAlignedImageCoords(0, /*useRange=*/true, alignX, alignY, 0, imageX_, imageY_);

    // Cleared first, so that no range of an earlier image set or layout survives in a field the
    // chosen branch does not fill.
    ranges_ = CKnobRanges{};
    const CImageSet* set = getImageSet();
    if (set == nullptr) {
        layout_ = ImageLayout::Frames;
        return;
    }
    // Tested before "BG", so a set that has both names gets the teeth layout.
    if (set->ranges().lookup(CString("KnobTeeth")) != nullptr) {
        layout_ = ImageLayout::Teeth;
        ranges_.pointer = rangeOf(*set, "KnobPointer");
        ranges_.light = rangeOf(*set, "KnobLight");
        ranges_.teeth = rangeOf(*set, "KnobTeeth");
        ranges_.statics = rangeOf(*set, "KnobStatic");
        ranges_.staticColor = rangeOf(*set, "KnobStaticColor");
    } else if (set->ranges().lookup(CString("BG")) != nullptr) {
        layout_ = ImageLayout::Rotation;
        ranges_.base = rangeOf(*set, "Base");
        ranges_.indicator = rangeOf(*set, "Indicator");
        ranges_.led = rangeOf(*set, "LED");
        ranges_.color = rangeOf(*set, "Color");
        ranges_.colorHover = rangeOf(*set, "ColorHover");
        ranges_.hairlines = rangeOf(*set, "Hairlines");
        ranges_.hairlineZero = rangeOf(*set, "HairlineZero");
    } else {
        layout_ = ImageLayout::Frames;
    }
    // Needs the hairlineZero range filled in above to measure the mark.
    placeZeroHairline();
}

void CKnob::placeZeroHairline()
{
    // Cleared before the early return, so a knob without a usable zero position ends up with
    // "none".
    hairlineX_ = hairlineY_ = 0;
    int32_t dx = 0, dy = 0;
    if (!uiParamAlive_.isAlive() ||
        !zeroHairlineOffset(uiParam_->normToDisplay(0, 0.0), uiParam_->normToDisplay(0, 1.0), outerRadius_, dx, dy))
        return;
    // The offset runs from the knob's centre; the mark's own centre sits
    // there, so that it shows on the outer radius whatever its size.
    double bodyWidth = 0.0, bodyHeight = 0.0, markWidth = 0.0, markHeight = 0.0;
    getImageSize(0, /*useRange=*/true, /*withPixelScale=*/true, bodyWidth, bodyHeight);
    // Without such an image the mark's size stays 0. A position is still worked out, but
    // addLayersRotation draws nothing for an empty range.
    if (!isEmpty(ranges_.hairlineZero))
        getImageSize(ranges_.hairlineZero.first, /*useRange=*/true, /*withPixelScale=*/true, markWidth, markHeight);
    // Centres the mark on the body and then adds the offset. With the image at 10, a body 60 wide,
    // a mark 4 wide and dx = -18, the result is 10 + 28 - 18 = 20.
    hairlineX_ = imageX_ + int32_t(rnd((bodyWidth - markWidth) * 0.5)) + dx;
    hairlineY_ = imageY_ + int32_t(rnd((bodyHeight - markHeight) * 0.5)) + dy;
    // (0, 0) means none: a mark placed there moves by a pixel.
    if (hairlineX_ == 0 && hairlineY_ == 0)
        hairlineX_ = 1;
}

// --- layers

void CKnob::updatePointerRamp()
{
    CColorSwatch* swatch = swatch_.resolve();
    CViewColors* colors = getColors();
    // The root's record holds the palette; the others take it at their
    // next resolve.
    CViewColors* root = colors != nullptr && colors->getRootColors() != nullptr ? colors->getRootColors() : colors;
    CDynamicPalette* palette = root != nullptr ? root->getPalette() : nullptr;
    if (swatch == nullptr || palette == nullptr)
        return;
    const CColor* source = palette->findColor(swatch->getColorName(colorIndex_), 0.0);
    // The change count recorded at the last build keeps the 256 colour conversions from running on
    // every redraw while the source colour stays the same.
    if (source == nullptr || (isRampBuilt_ && source->changeCount() == rampSourceCount_))
        return;
    // White stands in when the source has no shades; otherwise its last shade supplies the colour.
    double rgb[3] = {1.0, 1.0, 1.0};
    if (const CColor::Shade* shades = source->shades()) {
        const CColor::Shade& top = shades[CColor::kShadeCount - 1];
        rgb[0] = top.red / 255.0;
        rgb[1] = top.green / 255.0;
        rgb[2] = top.blue / 255.0;
    }
    buildKnobPointerRamp(pointerRamp_, rgb[0], rgb[1], rgb[2]);
    rampSourceCount_ = source->changeCount();
    isRampBuilt_ = true;
    // colors cannot be null here: root is derived from it, and without a root there is no palette
    // and the method has already returned.
    colors->setRawColor(kSlotPointer, &pointerRamp_);
    colors->setColorName(kSlotPointer, CString(CViewColors::kRawColorName));
}

void CKnob::addLayer(int32_t number, int32_t layer, int32_t x, int32_t y, double opacity)
{
    const CImageSet* set = getImageSet();
    CImage* image = set != nullptr ? set->getImage(number) : nullptr;
    // Callers rely on this check: addLayersFrames asks for layers 1 and 2 without knowing whether
    // the image has them.
    if (image == nullptr || layer < 0 || layer >= image->layers.count())
        return;
    CImageLayer* source = image->layers[layer];
    CPlacedLayer placed{x, y, nullptr};
    // The colour comes from the slot named by the layer itself, so layers with kSlotPointer pick
    // up the ramp when one is installed.
    queueImageLayer(placed.record, source, getColor(source->colorSlot), /*isText=*/false, 0, opacity);
    // Both arrays grow together, so an index means the same layer in each.
    layers_.add(placed);
    layerImages_.add(number);
}

void CKnob::addLayersTeeth()
{
    const double v = cachedValue_;
    const CKnobRanges& r = ranges_;
    // Layers are blitted in the order they are added, so the order of these calls is the stacking
    // from back to front.
    addLayer(r.statics.first, 0, imageX_, imageY_);
    if (!isEmpty(r.teeth))
        addLayer(teethFrame(r.teeth, r.pointer, v), 0, imageX_, imageY_);
    // Unlike the teeth, the pointer stops at its end frames. Frames 10..110 at 0.25 give 35.
    if (!isEmpty(r.pointer))
        addLayer(int32_t(rnd((r.pointer.last - r.pointer.first) * clamp01(v) + r.pointer.first)), 0, imageX_,
                 imageY_);
    addLayer(r.staticColor.first, 0, imageX_, imageY_);
    if (!isEmpty(r.light))
        addLayer(int32_t(rnd((r.light.last - r.light.first) * clamp01(v) + r.light.first)), 0, imageX_, imageY_);
}

void CKnob::addLayersRotation()
{
    const CImageSet* set = getImageSet();
    const CString& current = getRangeInEffect();
    // The named ranges are used relative to the range in effect: with an offset of 40, a hairline
    // image numbered 2 is taken from image 42. With no range in effect they are used as they are.
    const int32_t offset = current.isEmpty() || set == nullptr ? 0 : set->findRange(current);
    const CKnobRanges& r = ranges_;
    const double v = cachedValue_;
    if (!isEmpty(r.hairlines))
        addLayer(offset + r.hairlines.first, 0, imageX_, imageY_);
    addLayer(offset, 0, imageX_, imageY_);
    // At level 0 the layer is left out altogether. During a fade the level scales the glow
    // colour's own opacity: 0.5 with 0.8 gives 0.4.
    if (hoverLevel_ != 0.0 && !isEmpty(r.colorHover)) {
        const CColor* glow = getColor(kSlotHoverGlow);
        addLayer(offset + r.colorHover.first, 0, imageX_, imageY_,
                 hoverLevel_ * (glow != nullptr ? glow->opacity() : 1.0));
    }
    // Over the body, which reaches the outer radius and would hide it.
    if ((hairlineX_ != 0 || hairlineY_ != 0) && !isEmpty(r.hairlineZero))
        addLayer(offset + r.hairlineZero.first, 0, hairlineX_, hairlineY_);
    if (!isEmpty(r.base))
        addLayer(offset + rotationBaseFrame(r.base, v), 0, imageX_, imageY_);
    // Goes through whole degrees so that the LED and indicator step together with the base. Value
    // 0.501 is 135.27 degrees, rounds to 135 and still gives 0.5.
    const double q = rotationAngle(v) / 270.0;
    if (!isEmpty(r.led))
        addLayer(offset + sweepFrame(r.led, q), 0, imageX_, imageY_);
    if (!isEmpty(r.color))
        addLayer(offset + r.color.first, 0, imageX_, imageY_);
    if (!isEmpty(r.indicator))
        addLayer(offset + sweepFrame(r.indicator, q), 0, imageX_, imageY_);
}

void CKnob::addLayersFrames()
{
    const CImageSet* set = getImageSet();
    if (set == nullptr)
        return;
    // Image numbers start at 0, so number 200 exists only from 201 images on. It is added first
    // and lies beneath the value's frame.
    if (set->getImageCount() >= 201)
        addLayer(200, 0, imageX_, imageY_);
    const CString& current = getRangeInEffect();
    const CImageRange range = getImageSetRange(current);
    if (isEmpty(range))
        return;
    // The range's first image counts once.
    const int32_t frame = sweepFrame(range, cachedValue_);
    addLayer(frame, 0, imageX_, imageY_);
    addLayer(frame, 1, imageX_, imageY_);
    // Layer 2 comes from the range's first image whatever the value is, so it does not change as
    // the knob turns.
    addLayer(range.first, 2, imageX_, imageY_);
}

bool CKnob::prepareLayers(CTileContext&)
{
    // Must run before the layers are queued, because addLayer fetches the slot colours at that
    // moment.
    if (isUsePointerColor_)
        updatePointerRamp();
    // The lists are rebuilt for each call; without clearing, layers from earlier values would pile
    // up under the new ones.
    layers_.clear();
    layerImages_.clear();
    switch (layout_) {
    case ImageLayout::Teeth:
        addLayersTeeth();
        break;
    case ImageLayout::Rotation:
        addLayersRotation();
        break;
    case ImageLayout::Frames:
        addLayersFrames();
        break;
    }
    return true;
}

void CKnob::draw(CTileContext& tile)
{
    if (tile.bitmap == nullptr)
        return;
    // Layer positions are in window pixels and the bitmap starts at the tile's origin: x = 300 in
    // a tile starting at 256 lands in column 44. A layer that begins left of the tile gets a
    // negative position. Entries without a record are skipped.
    for (const CPlacedLayer& placed : layers_)
        if (placed.record != nullptr)
            CLinearBitmapDC::blitLayer(*tile.bitmap, placed.record->blit, placed.x - tile.originX,
                                       placed.y - tile.originY, tile.clip);
}

} // namespace zel
