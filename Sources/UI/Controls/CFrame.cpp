/*
 * Lays out and draws a panel as a grid of image pieces around an optional fill, or as a flat fill
 * alone. Area updates and caption changes only mark the layout stale; prepareLayers then has
 * layoutSlots compute the cell rectangles and alignSlotImages place the images in them, and picks
 * the fill and the layers. draw computes no layout of its own and relies on what the last
 * preparation stored in the cells, so preparation has to come first.
 */
#include "UI/Controls/CFrame.h"

#include "Graphics/CColor.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Windows/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The image of each cell, column by column, top to bottom; -1 for the
// title segment's middle and bottom, which have none.
constexpr int32_t kCellImage[CFrame::kCellCount] = {6, 1, 4, 3, 8, 0, 7, 2, 5, 3, -1, -1};
constexpr int32_t kFillImage = 5;
// Below this a length counts as empty.
constexpr double kMinLength = 0.1;
// A fill opaque enough to hide what lies beneath.
constexpr double kOpaqueOpacity = 0.99;

// Inverse of cellIndex: cell 7 is column 2, row 1, the right edge.
constexpr CFrame::Column columnOf(int32_t cell) { return CFrame::Column(cell / CFrame::kRowCount); }
constexpr CFrame::Row rowOf(int32_t cell) { return CFrame::Row(cell % CFrame::kRowCount); }

} // namespace

CFrame::CFrame() = default;

CError* CFrame::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    caption_.set(this, CString(), CString(), nullptr, CString("path-caption"));
    // The caption's title change arrives here as the frame's own event, which bindClass ties to
    // onCaptionChanged; without it the gap would keep its old width.
    caption_.listen(CString("title-changed"), CString(kCaptionChangedEvent));
    hasBorders_ = getAttrBool(CString("has-borders"));
    hasCenter_ = getAttrBool(CString("has-center"));
    hasCornersOnly_ = getAttrBool(CString("has-corners-only"));
    isFixedFrame_ = getAttrBool(CString("is-fixed-frame"));
    isIgnoreColorOpacity_ = getAttrBool(CString("is-ignore-color-opacity"));
    isTexturedBackground_ = getAttrBool(CString("is-textured-background"));
    texturedBackgroundOffsetX_ = getAttrInt(CString("textured-background-offset-x"));
    // A frame without pieces adds no slots, and its cells keep slot -1.
    if (hasPieces())
        for (CCell& cell : cells_)
            cell.slot = addSlot();
    const CString& second = getAttrString(CString("second-layer-color"));
    if (!second.isEmpty())
        if (CViewColors* colors = getColors()) {
            colors->setSlotColorName(0, CString::empty());
            colors->setSlotColorName(1, CString::concat("/", second));
        }
    return nullptr;
}

// The layout itself waits for prepareLayers, so several updates between two preparations cost one
// layout.
CError* CFrame::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    layoutStale_ = true;
    return nullptr;
}

CError* CFrame::onCaptionChanged()
{
    layoutStale_ = true;
    invalidate();
    return nullptr;
}

double CFrame::getOpaqueLevel() const
{
    return opaque_ ? 1.0 : 0.0;
}

// With borders this admits nine cells, ten with the texture; corners-only admits four, whatever
// the texture flag says. The title segment counts as used even without a caption, when its
// rectangle has no width.
bool CFrame::isCellUsed(int32_t cell) const
{
    if (kCellImage[cell] < 0)
        return false;
    const Column column = columnOf(cell);
    const Row row = rowOf(cell);
    if (hasCornersOnly_)
        return (column == Column::kLeft || column == Column::kRight) && row != Row::kMiddle;
    if (column == Column::kCentre && row == Row::kMiddle)
        return isTexturedBackground_;
    return true;
}

bool CFrame::prepareLayers(CTileContext&)
{
    // Reset first, so that an early return cannot leave the previous answer standing.
    opaque_ = false;
    if (!hasPieces()) {
        fillColor_ = getImageColor(kFillImage, /*useRange=*/true, fillShade_);
        if (fillColor_ == nullptr)
            return false;
        opaque_ = fillColor_->opacity() > kOpaqueOpacity;
        return true;
    }
    // The flag drops before the layout runs, so a layout that comes out invalid is not tried again
    // until the next area update or caption change. Alignment comes second because it works on the
    // slots just set.
    if (layoutStale_) {
        layoutStale_ = false;
        layoutSlots();
        alignSlotImages();
    }
    if (!layoutValid_)
        return true;
    fillColor_ = nullptr;
    fillShade_ = 0;
    // The texture takes the place of the flat centre fill, so the two are not drawn together.
    if (hasCenter_ && !isTexturedBackground_)
        fillColor_ = getImageColor(kFillImage, /*useRange=*/true, fillShade_);
    opaque_ = fillColor_ != nullptr && fillColor_->opacity() > kOpaqueOpacity;
    const uint8_t flags = isIgnoreColorOpacity_ ? CWindowSharedData::kLayerIgnoreColorOpacity : 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
        // Corners-only frames prepare every piece; only drawing skips them.
        const bool prepared = kCellImage[cell] >= 0 && (kCellImage[cell] != 8 || isTexturedBackground_);
        if (prepared)
            prepareImageLayers(cells_[cell].layers, kCellImage[cell], /*useRange=*/true, flags, nullptr, 1.0);
    }
    return true;
}

// Works from the frame's own origin and shifts to view coordinates at the end. An early return
// leaves the old rectangles in place, but layoutValid_ is then false and draw skips the pieces.
void CFrame::layoutSlots()
{
    layoutValid_ = false;
    CViewArea* area = getArea();
    if (area == nullptr)
        return;
    const CViewRect& total = area->getFrameRect();
    const CViewRect& frame = isFixedFrame_ ? area->getClipRect() : total;
    const double w = frame.width, h = frame.height;
    if (w < kMinLength || h < kMinLength)
        return;
    const auto size = [this](int32_t image, double& width, double& height) {
        getImageSize(image, /*useRange=*/true, /*withPixelScale=*/true, width, height);
    };
    double w6, h6, w5, h5, w7, h7, w4, h4;
    size(6, w6, h6);
    size(5, w5, h5);
    size(7, w7, h7);
    size(4, w4, h4);
    // Each band is as thick as the larger of its two corners: widths 8 and 12 on the left give 12.
    // The edge images have no say.
    double left = std::max(w6, w4), right = std::max(w5, w7);
    double top = std::max(h6, h7), bottom = std::max(h5, h4);
    // With a caption, the top edge runs through the caption's middle, so
    // that the caption sits in its gap rather than below it.
    CView* caption = caption_.resolve();
    const bool hasCaption = caption != nullptr && !caption->getAttrString(CString("title")).isEmpty() &&
                            caption->getArea() != nullptr;
    double edge = 0.0;
    if (hasCaption) {
        const CViewRect& c = caption->getArea()->getFrameRect();
        // A caption at the frame's top, 15 high, gives 7. The inner max keeps the upper bound from
        // falling below 0, which std::clamp requires.
        edge = std::clamp(std::floor(c.y + c.height / 2.0 - frame.y), 0.0, std::max(0.0, h - top - bottom));
    }
    // Corners that overlap give up half the excess each: 30 and 20 in a width of 40 become 25 and
    // 15, and the middle column vanishes.
    if (left + right > w) {
        const double half = (left + right - w) / 2.0;
        left -= half;
        right -= half;
    }
    if (top + bottom > h) {
        const double half = (top + bottom - h) / 2.0;
        top -= half;
        bottom -= half;
    }
    const double xs[3] = {0.0, left, w - right};
    const double widths[3] = {left, w - left - right, right};
    // The caption's offset lowers the top row and shortens the middle one, while the bottom stays
    // put. With height 100, bands of 10 and edge 7, the rows start at 7, 17 and 90 and the middle
    // is 73 high.
    const double ys[3] = {edge, edge + top, h - bottom};
    const double heights[3] = {top, h - edge - top - bottom, bottom};
    for (int32_t column = 0; column < 3; ++column)
        for (int32_t row = 0; row < 3; ++row) {
            CViewRect& r = cells_[column * kRowCount + row].rect;
            r = widths[column] > kMinLength && heights[row] > kMinLength
                    ? CViewRect{xs[column], ys[row], widths[column], heights[row]}
                    : CViewRect{};
        }
    layoutValid_ = !cells_[cellIndex(Column::kLeft, Row::kTop)].rect.isEmpty();
    CViewRect& topEdge = cells_[cellIndex(Column::kCentre, Row::kTop)].rect;
    CViewRect& segment = cells_[cellIndex(Column::kTitleSegment, Row::kTop)].rect;
    // Emptied on each layout, so a caption that has gone leaves no second segment behind.
    segment = CViewRect{};
    if (hasCaption) {
        const double margin = kCaptionMargin * getPixelScale();
        const double c = caption->getArea()->getFrameRect().width;
        // The gap is centred in the edge. An edge 200 wide with a caption of 60 and margins of 5
        // leaves 65 on each side; the segment starts 135 in and ends at 200.
        const double half = topEdge.width / 2.0 - c / 2.0 - margin;
        segment = CViewRect{topEdge.x + half + c + 2.0 * margin, topEdge.y, half, topEdge.height};
        topEdge.width = half;
    }
    // A fixed frame is laid out in the clip rectangle, whose origin can differ from the view's: a
    // clip at 30 in a view at 10 shifts the cells by 20.
    const double dx = isFixedFrame_ ? frame.x - total.x : 0.0;
    const double dy = isFixedFrame_ ? frame.y - total.y : 0.0;
    for (CCell& cell : cells_) {
        if (cell.slot < 0)
            continue;
        cell.rect.x += dx;
        cell.rect.y += dy;
        // A caption wider than the edge makes the halves negative, hence the floor of 0 for the
        // slot.
        setSlotRect(cell.slot, cell.rect.x, cell.rect.y, std::max(0.0, cell.rect.width),
                    std::max(0.0, cell.rect.height));
    }
}

// Right and bottom pieces align to their far ends, so an image smaller than its band still sits on
// the outer border. The texture offset also moves the top and bottom edges, as it applies to whole
// columns.
void CFrame::alignSlotImages()
{
    const int32_t offset = roundHalfAway(double(texturedBackgroundOffsetX_) * getPixelScale());
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
        if (!isCellUsed(cell) || cells_[cell].slot < 0)
            continue;
        const Column column = columnOf(cell);
        const int32_t alignX = column == Column::kRight ? kAlignEnd : kAlignStart;
        const int32_t alignY = rowOf(cell) == Row::kBottom ? kAlignEnd : kAlignStart;
        CCell& c = cells_[cell];
        getAlignedImageCoords(kCellImage[cell], /*useRange=*/true, alignX, alignY, c.slot, c.x, c.y);
        if (column == Column::kCentre || column == Column::kTitleSegment)
            c.x += offset;
    }
}

void CFrame::draw(CTileContext& tile)
{
    if (!hasPieces()) {
        if (fillColor_ != nullptr)
            fillSlot(tile, 1, fillColor_, fillShade_);
        return;
    }
    if (!layoutValid_)
        return;
    // The fill goes down first, so the pieces are drawn over it.
    if (fillColor_ != nullptr)
        fillSlot(tile, cells_[cellIndex(Column::kCentre, Row::kMiddle)].slot, fillColor_, fillShade_);
    for (int32_t cell = 0; cell < kCellCount; ++cell) {
        if (!isCellUsed(cell))
            continue;
        const Column column = columnOf(cell);
        // Corners are not tiled, top and bottom edges repeat across, side edges repeat down, and
        // the centre texture does both.
        const CTiling tiling{column == Column::kCentre || column == Column::kTitleSegment,
                             rowOf(cell) == Row::kMiddle};
        const CCell& c = cells_[cell];
        drawLayers(tile, c.layers, c.x, c.y, c.slot, tiling);
    }
}

} // namespace zel
