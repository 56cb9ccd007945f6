// The text view's drawing: the slots of the hovered and selected rows, the
// selection and the caret; the layers of the visible lines, prepared once
// per paint; and the painting of one tile from them.
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewSlot.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// A slot rectangle narrower or lower than this is empty.
constexpr double kMinHighlightSide = 1e-5;
// The remove glyph keeps this far (times the display scale) from the row's
// right edge, and hides the runs under it from this far to its left.
constexpr double kRemoveGlyphInset = 4.0;
constexpr double kRemoveGlyphShadow = 16.0;
constexpr uint32_t kFullShade = 255;

// To the nearest 1/128, then to the nearest whole pixel.
int32_t snapPixel(double v)
{
    // The first rounding absorbs small arithmetic errors just below a half. For 10.4999, v * 128
    // is 1343.99, which becomes 1344, or 10.5, and ends as 11; a single rounding would give 10.
    return roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0);
}

// The size an image layer is drawn at, in pixels.
void displayedSize(const CImageLayer& layer, double scale, int32_t& width, int32_t& height)
{
    // The cast drops the fraction: a total width of 21 at scale 1.5 and `invScale` 0.5 gives
    // 15.75, so 15 pixels.
    width = int32_t(double(layer.width + layer.extraWidth) * scale * layer.invScale);
    height = int32_t(double(layer.height + layer.extraHeight) * scale * layer.invScale);
}

CImageLayer* firstLayer(CImage* image)
{
    // A missing image and an image without layers both give null, so callers need one test for
    // "nothing to draw".
    return image != nullptr && !image->layers.isEmpty() ? image->layers[0] : nullptr;
}

// Grows (with empty records) or shrinks (freeing the surplus) an array of
// owned records.
template<typename T, int N>
void resizeOwned(CArray<T*, N>& records, int32_t count)
{
    // The surplus is deleted before `resize` drops the pointers. Going from 5 to 3 deletes records
    // 3 and 4; going from 3 to 5 creates them. Records below both counts keep their old contents,
    // so whoever fills them must reset every field that is read later.
    for (int32_t i = count; i < records.count(); ++i)
        delete records[i];
    const int32_t old = records.count();
    records.resize(count);
    for (int32_t i = old; i < count; ++i)
        records[i] = new T();
}

bool hasArea(const CTextWrapper::CRect& r)
{
    return r.width >= kMinHighlightSide && r.height >= kMinHighlightSide;
}

} // namespace

CTextView::CLineLayers::~CLineLayers()
{
    // The array holds plain pointers, so the line frees its run records here; deleting a line
    // through `resizeOwned` therefore frees its runs too.
    resizeOwned(runs, 0);
}

void CTextView::updateDrawSlots()
{
    if (wrapper_ == nullptr || getArea() == nullptr)
        return;
    // Row positions and selection rectangles below are read from the layout, so it has to be
    // current first. The hovered index may date from a longer text and is dropped if it is now
    // past the end.
    wrapper_->updateLayout();
    if (wrapper_->hoveredParagraph >= wrapper_->getParagraphCount())
        wrapper_->hoveredParagraph = -1;
    const double width = getArea()->getFrameRect().width;
    const int32_t hovered = wrapper_->hoveredParagraph;
    const int32_t selected = wrapper_->selectedParagraph;
    // `draw` fills the hover slot after the selected row's slot, so a row that is both would have
    // its selection colour painted over. The hover slot is emptied in that case. Either index can
    // be -1, which `getParagraph` must accept.
    if (hovered != selected) {
        const CTextWrapper::CParagraph& row = wrapper_->getParagraph(hovered);
        setSlotRect(int32_t(hoverSlot_), 0.0, row.top, width, row.height);
    } else {
        setSlotRect(int32_t(hoverSlot_), 0.0, 0.0, 0.0, 0.0);
    }
    const CTextWrapper::CParagraph& row = wrapper_->getParagraph(selected);
    setSlotRect(int32_t(selectedRowSlot_), 0.0, row.top, width, row.height);

    bool highlight = false;
    // Slot i takes rectangle i, so the wrapper must supply at least as many selection rectangles
    // as there are slots.
    for (size_t i = 0; i < selectionSlots_.size(); ++i) {
        const CTextWrapper::CRect& r = wrapper_->selectionRects[i];
        setSlotRect(int32_t(selectionSlots_[i]), r.x, r.y, r.width, r.height);
        highlight = highlight || hasArea(r);
    }
    CTextWrapper::CRect caret;
    if (wrapper_->caretVisible) {
        // Never on the separator paragraph's line.
        if (const CTextWrapper::CLine* line = wrapper_->lineAt(wrapper_->caret.lineY))
            caret = CTextWrapper::CRect{wrapper_->caret.x, line->y, CTextWrapper::kCaretWidth, line->height};
    }
    // The slot is set even when no caret is shown, so that the rectangle of an earlier caret does
    // not linger.
    setSlotRect(int32_t(caretSlot_), caret.x, caret.y, caret.width, caret.height);
    // The flag is only raised here, not lowered. Until the first selection or caret with an area
    // appears, `draw` skips the highlight slots altogether.
    if (highlight || hasArea(caret))
        highlightShown_ = true;
}

// Returns the resolved colour of slot `k` in the current state, or null when the tables or the
// entry do not exist. `k` must not be negative, as only its upper bound is tested.
const CColor* CTextView::findSlotColor(int32_t k)
{
    CViewColors* colors = getColors();
    if (colors == nullptr)
        return nullptr;
    colors->resolve();
    const CViewColors::CResolved* tables = colors->getResolved();
    if (tables == nullptr || k >= tables->slotCount)
        return nullptr;
    // Colours are stored state after state: with 10 slots, slot 3 of state 2 is entry 23. The
    // 64-bit product cannot overflow before the bound is checked.
    const int64_t at = int64_t(colors->getCurrentState()) * tables->slotCount + k;
    return at < tables->slotColors.count() ? tables->slotColors[int32_t(at)] : nullptr;
}

// The order matters: the pending pointer position is applied first, then colours are cached, the
// text is laid out, the visible lines get their records, and the remove glyph is placed last.
// `draw` only reads the results.
bool CTextView::prepareLayers(CTileContext&)
{
    CViewArea* area = getArea();
    if (wrapper_ == nullptr || area == nullptr)
        return true;
    // A removal leaves the release point to track the hover again once the
    // shorter text is laid out.
    if (!(pendingCursorPoint_ == CViewPoint{})) {
        // The stored point is in the same coordinates as the frame, while the wrapper tracks
        // positions relative to it. Resetting the point afterwards makes this happen once, since a
        // default point means none is pending.
        const CViewRect& origin = area->getFrameRect();
        wrapper_->trackPointer(false, pendingCursorPoint_.x - origin.x, pendingCursorPoint_.y - origin.y);
        pendingCursorPoint_ = CViewPoint{};
    }
    // The loop counts through the constants, so the colour slots from `kHoverColor` to
    // `kSelectTextColor` must stay consecutive.
    for (int32_t k = kHoverColor; k <= kSelectTextColor; ++k)
        cachedColors_[size_t(k)] = findSlotColor(k);

    wrapper_->updateLayout();
    const CViewRect& frame = area->getFrameRect();
    const CViewRect& visible = area->getClipRect();
    // Line boxes in text coordinates; the keys of the line index leave out
    // the offset of a vertically centred text, which the lines include.
    const double offset = wrapper_->alignOffsetY();
    const double top = visible.y - frame.y;
    const double bottom = top + visible.height;
    using Node = CTreeMap<double, CTextWrapper::CLine*>::Node;
    // Finds the last line starting at or above the visible top: a match is remembered and the
    // search goes right for a later one. With lines at 0, 20, 40 and 60, no offset and a top of
    // 45, it stops at 40.
    Node* first = nullptr;
    for (Node* n = wrapper_->lineIndex.root(); n != nullptr;) {
        if (n->key + offset <= top) {
            first = n;
            n = n->right;
        } else {
            n = n->left;
        }
    }
    // No line starts at or above the visible top when the text begins lower down, so the walk
    // starts from its first line.
    if (first == nullptr)
        first = wrapper_->lineIndex.first();
    // Lines are counted first so that the records can be sized in one step. In the example above a
    // visible height of 30 puts the bottom at 75, which counts the lines at 40 and 60.
    int32_t count = 0;
    for (Node* n = first; n != nullptr && n->key + offset < bottom; n = CTreeMap<double, CTextWrapper::CLine*>::next(n))
        ++count;
    resizeOwned(lineLayers_, count);
    Node* n = first;
    for (CLineLayers* record : lineLayers_) {
        record->top = n->key + offset;
        // The runs must be filled before `prepareLine` reads them. This happens in the middle of
        // the walk, so `fillRuns` must not rebuild the line index, or `n` would be left pointing
        // at a freed node.
        wrapper_->fillRuns(int32_t(n->value->paragraph));
        prepareLine(*record, *n->value, visible.x, visible.x + visible.width);
        n = CTreeMap<double, CTextWrapper::CLine*>::next(n);
    }
    placeRemoveGlyph(true);
    return true;
}

// Works in two passes: the first finds which runs fall between `left` and `right`, the second
// positions them and queues their image layers. The sub-list arrow comes last because its colour
// is picked up from the runs.
void CTextView::prepareLine(CLineLayers& record, const CTextWrapper::CLine& line, double left, double right)
{
    const CViewRect& frame = getArea()->getFrameRect();
    const double scale = wrapper_->readScale();
    const int32_t paragraphIndex = int32_t(line.paragraph);
    const CTextWrapper::CParagraph& paragraph = wrapper_->getParagraph(paragraphIndex);
    const bool selected = paragraphIndex == wrapper_->selectedParagraph;
    const double opacity = paragraph.notAvailable ? disabledParagraphOpacity_ : 1.0;
    CDynList* list = subListArrow_ != nullptr ? dynListSource() : nullptr;
    // Records are reused between paints, so both flags are set afresh here.
    record.hasRule = false;
    record.hasArrow = list != nullptr && list->getSubListId(dynListId_, paragraphIndex) != CDynList::kNoList;

    // The visible runs: from the first that reaches the left edge (or the
    // rule) to the first that crosses the right edge.
    const auto step = [&line](const CTextWrapper::CRun& run) {
        // Blank runs are widened by the line's extra space: an advance of 4 with an extra of 1.5
        // moves the next run by 5.5.
        return run.advance + (run.isBlank ? line.blankExtra : 0.0);
    };
    double x = frame.x + line.x;
    double startX = 0.0;
    int32_t firstRun = -1;
    int32_t runCount = 0;
    // With `left` 100, `right` 200 and runs 40 wide from x = 50, the first run ends at 90 and is
    // skipped. The runs at 90, 130 and 170 are kept, and the walk stops once x reaches 210.
    // `startX` is then 90.
    for (int32_t i = 0; i < line.runs.count(); ++i) {
        const CTextWrapper::CRun& run = line.runs[i];
        if (run.isRule)
            record.hasRule = true;
        if (firstRun >= 0) {
            ++runCount;
        } else if (x + run.advance >= left || run.isRule) {
            firstRun = i;
            startX = x;
            runCount = 1;
        }
        x += step(run);
        if (x >= right)
            break;
    }
    resizeOwned(record.runs, runCount);

    const CColor* arrowColor = nullptr;
    // The frame's top is rounded once and shared by the whole line, so its fraction does not
    // affect how a line rounds. With the frame at 10.4 and a line at 20.3 the sum is 30.3, not
    // 30.7, which gives pixel 30.
    const double offsetY = roundHalfAway(frame.y);
    x = startX;
    for (int32_t r = 0; r < runCount; ++r) {
        const CTextWrapper::CRun& run = line.runs[firstRun + r];
        CRunLayers& g = *record.runs[r];
        g.left = x;
        g.right = x + run.advance;
        g.x = snapPixel(x);
        g.y = snapPixel(run.shiftY + line.y + offsetY + line.topOffset);
        // The cap keeps the index within the record's fixed number of layers. A run without an
        // image gets 0, which stops `drawLine` from using handles left by an earlier use of the
        // record.
        g.layerCount = run.image != nullptr ? std::min(run.image->layers.count(), kMaxRunLayers) : 0;
        for (int32_t k = 0; k < g.layerCount; ++k) {
            CImageLayer* layer = run.image->layers[k];
            const CColor* color = runLayerColor(run, paragraph, selected, layer->colorSlot, arrowColor);
            queueImageLayer(g.layers[size_t(k)], layer, color, /*isText=*/true, 0, opacity);
        }
        x += step(run);
    }

    CImageLayer* arrow = record.hasArrow ? subListArrow_ : nullptr;
    if (arrow == nullptr)
        return;
    int32_t width = 0;
    int32_t height = 0;
    displayedSize(*arrow, scale, width, height);
    // The arrow sits at the row's right edge, moved left by the width of the scroller shown there.
    // Vertically it is centred: 10 pixels high in a line of 24, it starts 7 below the line's top.
    record.arrowX = roundHalfAway(frame.x + frame.width - width - shownAutoScrollerWidth());
    record.arrowY = roundHalfAway((line.height - height) * 0.5 + line.y + offsetY + line.topOffset);
    // If no run supplied a colour, the arrow falls back to the hover colour.
    queueImageLayer(record.arrowLayer, arrow, arrowColor != nullptr ? arrowColor : cachedColors_[kHoverColor],
                    /*isText=*/true, 0, 1.0);
}

// Chooses the colour of one layer of a run: the selected-text colour, a numbered text colour, or a
// named palette colour. `arrowColor` changes only for the selected-text colour and for text colour
// 0, so the arrow matches the main text and ignores accents and pictures.
const CColor* CTextView::runLayerColor(const CTextWrapper::CRun& run, const CTextWrapper::CParagraph& paragraph,
                                       bool selected, int32_t layerColorIndex, const CColor*& arrowColor)
{
    if (selected && (run.followsTextColour || run.isGlyph)) {
        arrowColor = cachedColors_[kSelectTextColor];
        return arrowColor;
    }
    if (run.colourName < 0) {
        // `run.colour` is an offset from `kTextColor`, so the slots of the text colours have to
        // follow it in order.
        const CColor* color = getSlotColor(kTextColor + int32_t(run.colour));
        if (run.colour == 0)
            arrowColor = color;
        return color;
    }
    // A picture in a palette colour: its layers other than the first take
    // the numbered colours of that name ("Action[2]").
    const CStringArray& names = paragraph.colourNames;
    // An index past the paragraph's names gives an empty name instead of reading beyond the array.
    CString name = run.colourName < names.count() ? names[run.colourName] : CString();
    if (layerColorIndex != 0)
        name = CString::concat(CString::concat(CString::concat(name, "["), CString::fromInt(layerColorIndex)), "]");
    CViewColors* colors = getColors();
    CDynamicPalette* palette = colors != nullptr ? colors->getPalette() : nullptr;
    return palette != nullptr ? palette->findColor(name, colors->getGradientPhase()) : nullptr;
}

// Recomputes where the remove glyph goes on the hovered row; its layer is queued only when
// `prepare` is set. An empty rectangle means the glyph is hidden, and both `draw` and `drawLine`
// test its width for that.
void CTextView::placeRemoveGlyph(bool prepare)
{
    if (wrapper_ == nullptr || getArea() == nullptr)
        return;
    if (wrapper_->hoveredParagraph >= wrapper_->getParagraphCount())
        wrapper_->hoveredParagraph = -1;
    CImageLayer* glyph = firstLayer(removeGlyph_);
    const int32_t hovered = wrapper_->hoveredParagraph;
    if (glyph == nullptr || hovered < 0) {
        removeGlyphRect_ = {};
        return;
    }
    const CTextWrapper::CParagraph& row = wrapper_->getParagraph(hovered);
    const bool selected = hovered == wrapper_->selectedParagraph;
    // A row that is hovered and selected has an empty hover slot, so its position must come from
    // the selected row's slot. `updateDrawSlots` has to have set these slots beforehand.
    const CPixelRect& slot = getSlot(int32_t(selected ? selectedRowSlot_ : hoverSlot_))->rect;
    const double scale = wrapper_->readScale();
    int32_t width = 0;
    int32_t height = 0;
    displayedSize(*glyph, scale, width, height);
    // In a slot from 0 to 200, a glyph 16 wide at scale 1.5 lands at 200 - 16 - 6 = 178.
    const int32_t x = int32_t(slot.x + slot.width - width - kRemoveGlyphInset * scale);
    const double rowTop = double(int32_t(row.top + snapPixel(getArea()->getFrameRect().y)));
    // Row top and height are cut to whole pixels before centring: a height of 30.7 counts as 30,
    // so a glyph 16 high starts 7 below the row's top.
    const int32_t y = snapPixel((double(int32_t(row.height)) - height) * 0.5 + rowTop);
    removeGlyphRect_ = {x, y, width, height};
    if (prepare)
        queueImageLayer(removeGlyphLayer_, glyph, getSlotColor(selected ? kSelectTextColor : kTextColor),
                        /*isText=*/false, 0, 1.0);
}

// Paints back to front: the selected row, the hovered row, the text, the selection and caret, then
// the remove glyph. It relies on the colours, line records and layers left by `prepareLayers`.
void CTextView::draw(CTileContext& tile)
{
    CPixelRect clip;
    if (wrapper_ == nullptr || tile.bitmap == nullptr || !clipSlotToContext(int32_t(textSlot_), tile, clip))
        return;
    const CColor* selectColor = cachedColors_[kSelectColor];
    // The selected row's fill is left out when the view or something above it in the tree is
    // disabled.
    if (wrapper_->selectedParagraph != -1 && selectColor != nullptr && !isDisabledInTree())
        fillSlot(tile, int32_t(selectedRowSlot_), selectColor, kFullShade);
    if (const CColor* hoverColor = cachedColors_[kHoverColor])
        fillSlot(tile, int32_t(hoverSlot_), hoverColor, kFullShade);

    const CViewRect& frame = getArea()->getFrameRect();
    const CPixelRect window = tile.windowClip();
    // The tile's range is made relative to the frame, to be comparable with the `top` stored in
    // each record.
    const double tileTop = window.y - frame.y;
    const double tileBottom = tileTop + window.height;
    const CPixelRect textClip = insideInnerBorder(tile, clip);
    for (int32_t i = 0; i < lineLayers_.count(); ++i) {
        const CLineLayers& record = *lineLayers_[i];
        if (record.top >= tileBottom)
            break;
        // A line is passed over when the next one already starts at or above the tile's top. With
        // lines at 0, 20 and 40 and a tile from 20 to 40, only the line at 20 is drawn. The last
        // record has no successor and is not skipped this way.
        if (i + 1 < lineLayers_.count() && tileTop >= lineLayers_[i + 1]->top)
            continue;
        // A rule spans the whole row.
        drawLine(tile, record, record.hasRule ? clip : textClip, clip);
    }

    // Drawn after the lines so that the highlight and the caret lie over the text.
    if (highlightShown_) {
        for (uint32_t slot : selectionSlots_)
            drawSlotHighlight(tile, int32_t(slot));
        drawSlotHighlight(tile, int32_t(caretSlot_));
    }
    if (removeGlyphRect_[2] > 0 && removeGlyphLayer_ != nullptr)
        CLinearBitmapDC::blitLayer(*tile.bitmap, removeGlyphLayer_->blit, removeGlyphRect_[0] - tile.originX,
                                   removeGlyphRect_[1] - tile.originY, clip);
}

// Narrows the clip horizontally to the area between the left and right insets; its vertical extent
// stays unchanged.
CPixelRect CTextView::insideInnerBorder(const CTileContext& tile, const CPixelRect& clip) const
{
    const CViewRect& frame = getArea()->getFrameRect();
    // Rounding outwards keeps pixels the text area only partly covers: edges at 14.5 and 206.5
    // become 14 and 207. Subtracting the tile's origin turns them into bitmap coordinates.
    const int32_t left = int32_t(std::floor(frame.x + wrapper_->insets.left)) - tile.originX;
    const int32_t right = int32_t(std::ceil(frame.x + frame.width - wrapper_->insets.right)) - tile.originX;
    CPixelRect inside = clip;
    inside.x = std::max(clip.x, left);
    // Clamped to 0, because a tile lying wholly within an inset would otherwise get a negative
    // width.
    inside.width = std::max(0, std::min(clip.right(), right) - inside.x);
    return inside;
}

// The arrow has its own clip because it stands at the frame's right edge, where the narrower text
// clip could cut it off.
void CTextView::drawLine(CTileContext& tile, const CLineLayers& record, const CPixelRect& clip,
                         const CPixelRect& arrowClip) const
{
    const CPixelRect window = tile.windowClip();
    const double tileLeft = window.x;
    const double tileRight = tileLeft + window.width;
    // The runs under the remove glyph and a little to its left stay hidden.
    const bool glyphShown = removeGlyphRect_[2] > 0;
    // For a glyph at 178 and scale 1.5 the limit is 178 - 24 = 154: a run starting at 150 is still
    // drawn whole, one at 160 is hidden.
    const double shadowLeft = removeGlyphRect_[0] - kRemoveGlyphShadow * wrapper_->readScale();
    for (const CRunLayers* run : record.runs) {
        // Runs are stored from left to right, so the first one beyond the tile ends the loop.
        if (run->left >= tileRight)
            break;
        if (tileLeft > run->right && !record.hasRule)
            continue;
        // Only runs whose top lies strictly between the glyph's top and bottom are hidden, so
        // other rows keep their text.
        if (glyphShown && run->y > removeGlyphRect_[1] && run->y < removeGlyphRect_[1] + removeGlyphRect_[3] &&
            run->x > shadowLeft)
            continue;
        // Layers are painted in image order, later ones over earlier ones, and a layer with no
        // handle is skipped.
        for (int32_t k = 0; k < run->layerCount; ++k)
            if (const CLayerHandle layer = run->layers[size_t(k)])
                CLinearBitmapDC::blitLayer(*tile.bitmap, layer->blit, run->x - tile.originX, run->y - tile.originY,
                                           clip);
    }
    if (record.hasArrow && record.arrowLayer != nullptr)
        CLinearBitmapDC::blitLayer(*tile.bitmap, record.arrowLayer->blit, record.arrowX - tile.originX,
                                   record.arrowY - tile.originY, arrowClip);
}

} // namespace zel
