// The text wrapper's caret and text selection with its three highlight
// rectangles.
#include "UI/Text/CTextWrapper.h"

namespace zel {

namespace {

// Far right of any line: placing there gives the line's end.
constexpr double kLineEndX = 9999.0;

} // namespace

void CTextWrapper::invalidateCaretAt(const CTextPos& pos)
{
    if (owner == nullptr)
        return;
    if (const CLine* line = lineOf(pos))
        redrawOwner(pos.x, line->y, kCaretWidth, line->height);
}

void CTextWrapper::showCaret(bool selectAllText, bool keepSelectAllOnClick)
{
    caretVisible = true;
    // The hold makes the next blinkCaret tick clear the flag instead of toggling, so a caret just
    // shown stays on past that tick.
    caretHold = true;
    cancelled = false;
    invalidateCaretAt(caret);
    if (selectAllText && !readOnly) {
        selectAllOnClick = keepSelectAllOnClick;
        selectAll(true);
    }
}

void CTextWrapper::hideCaret()
{
    caretVisible = false;
    caretHold = false;
    // Must come before the reset below: a fresh CTextPos has no line, so the caret's old place
    // could no longer be found to redraw.
    invalidateCaretAt(caret);
    caret = CTextPos();
    collapseSelection(true);
}

void CTextWrapper::blinkCaret()
{
    if (caretHold) {
        caretHold = false;
        return;
    }
    caretVisible = !caretVisible;
    invalidateCaretAt(caret);
}

void CTextWrapper::refreshCaret()
{
    const int32_t paragraph = paragraphOf(caret);
    if (paragraph < 0)
        return;
    invalidateCaretAt(caret);
    // The index is cut to the paragraph's length in case the text got shorter; the line, x and
    // preferredX are then worked out afresh from it.
    positionFromIndex(paragraph, indexIn(paragraph, caret.index), caret, true, true, false);
}

void CTextWrapper::invalidateSelection()
{
    for (const CRect& r : selectionRects)
        redrawOwner(r.x, r.y, r.width, r.height);
}

void CTextWrapper::collapseSelection(bool invalidateOld)
{
    if (invalidateOld)
        invalidateSelection();
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::setSelectionEnd(const CTextPos& pos)
{
    // selectionRects holds the old highlight until the update overwrites it, hence one redraw
    // before and one after.
    invalidateSelection();
    selectionEnd = pos;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::updateSelectionRects()
{
    selectionRects = {};
    if (readOnly || positionsEqual(selectionAnchor, selectionEnd))
        return;
    const CLine* anchorLine = lineOf(selectionAnchor);
    const CLine* endLine = lineOf(selectionEnd);
    if (anchorLine == nullptr || endLine == nullptr)
        return;
    const CTextPos* a = &selectionAnchor;
    const CTextPos* b = &selectionEnd;
    const CLine* la = anchorLine;
    const CLine* lb = endLine;
    // Text order is by paragraph, then by index. A selection made backwards swaps its ends, so a
    // is the earlier one from here on.
    if (endLine->paragraph < anchorLine->paragraph ||
        (endLine->paragraph == anchorLine->paragraph && selectionEnd.index < selectionAnchor.index)) {
        std::swap(a, b);
        std::swap(la, lb);
    }
    if (la == lb) {
        // One line needs one rectangle: ends at x 10 and 50 give x 10 and width 41.
        selectionRects[0] = {a->x, la->y, b->x - a->x + 1.0, la->height};
        return;
    }
    selectionRects[0] = {a->x, la->y, width - a->x, la->height};
    selectionRects[2] = {0.0, lb->y, b->x + 1.0, lb->height};
    const double top = la->y + la->height;
    // The middle rectangle fills the gap between the two end lines at full width: with the first
    // line at y 0, height 20, and the last at y 60, it runs from 20 to 60. Adjacent lines leave it
    // no height.
    const double h = lb->y - top;
    if (h >= 0.0)
        selectionRects[1] = {0.0, top, width, h};
}

void CTextWrapper::selectAll(bool moveCaret)
{
    updateLayout();
    if (moveCaret) {
        // The end of the first line. (The line at y 0 would miss a first
        // line that sits a fraction below 0 or is centred lower down.)
        CTextPos target;
        // The y comes from the line, since the index key lacks the vertical offset. With a null
        // line the call below sets only target's lineY, to kNoLineY.
        CLine* first = lineIndex.isEmpty() ? nullptr : lineAt(lineIndex.first()->value->y);
        placeOnLine(first, kLineEndX, target, false, false);
        if (!positionsEqual(target, caret)) {
            invalidateCaretAt(caret);
            caret = target;
            caret.preferredX = target.x;
            invalidateCaretAt(caret);
            collapseSelection(true);
        }
    }
    invalidateSelection();
    const int32_t last = paragraphs.count() - 1;
    positionFromIndex(0, 0, selectionAnchor, false, false, false);
    // Without paragraphs last is -1 and getParagraph gives the empty default paragraph, so the
    // length is 0.
    positionFromIndex(last, int32_t(getParagraph(last).text.length()), selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

} // namespace zel
