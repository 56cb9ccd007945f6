// The text wrapper's pointer operations: hovering, clicking and dragging
// the selection.
#include "UI/Text/CTextWrapper.h"

namespace zel {

// Answers the pointer by finding the line at its height and acting on that line's paragraph. A
// press places the caret and collapses the selection, a drag moves only the selection end, and a
// release selects the paragraph. Paragraphs marked notAvailable take no hover, press or release,
// and a height with no line counts as one of them.
bool CTextWrapper::isNotAvailableAt(double /*x*/, double y)
{
    const CLine* line = lineAt(y);
    return line == nullptr || getParagraph(int32_t(line->paragraph)).notAvailable;
}

void CTextWrapper::trackPointer(bool dragging, double x, double y)
{
    updateLayout();
    if (hoverable) {
        const CLine* line = x < 0.0 || x > width ? nullptr : lineAt(y);
        int32_t hovered = line != nullptr ? int32_t(line->paragraph) : -1;
        if (getParagraph(hovered).notAvailable)
            hovered = -1;
        // Redrawing only on a change keeps pointer moves within one paragraph from invalidating
        // anything.
        if (hovered != hoveredParagraph) {
            invalidateParagraph(hoveredParagraph);
            hoveredParagraph = hovered;
            invalidateParagraph(hovered);
        }
    }
    if (!dragging || selectAllOnClick)
        return;
    // The selection end follows; the caret stays where the press put it.
    if (const CLine* line = lineAt(y)) {
        CTextPos pos;
        // hitOnLine fills in the index, lineY and x but not preferredX, so it is set here.
        pos.preferredX = 0.0;
        hitOnLine(*line, x, pos);
        setSelectionEnd(pos);
    }
}

void CTextWrapper::pressAt(bool doubleClick, double x, double y)
{
    CLine* line = lineAt(y);
    if (line == nullptr || getParagraph(int32_t(line->paragraph)).notAvailable)
        return;
    if (!readOnly) {
        if (doubleClick) {
            selectAll(true);
        } else {
            placeOnLine(line, x, caret, true, true);
            collapseSelection(true);
        }
    }
    if (selectAllOnClick)
        selectAll(true);
}

void CTextWrapper::releaseAt(double x, double y)
{
    if (isNotAvailableAt(x, y))
        return;
    const CLine* line = lineAt(y, true);
    if (line != nullptr && getParagraph(int32_t(line->paragraph)).text != kSeparatorText)
        setSelectedParagraph(int32_t(line->paragraph));
    // The flag lasts for one click: the press selects all, drags are ignored, and this release
    // clears it, so a later press in editable text places the caret.
    if (selectAllOnClick) {
        selectAllOnClick = false;
        selectAll(true);
    }
}

} // namespace zel
