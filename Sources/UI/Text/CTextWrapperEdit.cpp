// The text wrapper's editing commands: inserting at the caret, splitting
// and joining paragraphs, deleting ranges and the selection.
#include "UI/Text/CTextWrapper.h"

#include <algorithm>

namespace zel {

namespace {

// The room of a paragraph without a length limit.
constexpr uint32_t kUnlimitedLength = 999999999;

// text[0, at) + insert + text[at, end); a wide insert widens the result.
CString spliced(const CString& text, uint32_t at, const CString& insert)
{
    CString out = text.substring(0, at);
    out.append(insert);
    out.append(text.substring(int32_t(at)));
    return out;
}

} // namespace

void CTextWrapper::dropRedo()
{
    // Keeps entries 0 to undoIndex: with five snapshots and undoIndex 2, entries 4 and 3 go. At -1
    // the list is emptied.
    while (undoSnapshots.count() > undoIndex + 1) {
        delete undoSnapshots[undoSnapshots.count() - 1];
        undoSnapshots.removeAt(undoSnapshots.count() - 1);
    }
}

void CTextWrapper::editParagraphText(int32_t index, const CString& text)
{
    // Text equal to the display text returns before dropRedo, so an edit that changes nothing
    // keeps the redo entries.
    if (index < 0 || index >= paragraphs.count() || text == paragraphs[index]->text)
        return;
    dropRedo();
    invalidateParagraph(index);
    updateParagraphText(index, text);
    invalidateParagraph(index);
}

void CTextWrapper::editInsertParagraph(int32_t index, const CString& text)
{
    dropRedo();
    insertParagraph(index, text);
    invalidateParagraph(index);
}

void CTextWrapper::editRemoveParagraph(int32_t index)
{
    dropRedo();
    // The row is redrawn while the index still names it; after the removal the index belongs to
    // the next paragraph, if there is one.
    invalidateParagraph(index);
    removeParagraph(index);
}

void CTextWrapper::insertChar(uint32_t c, bool advance)
{
    const int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    const CString& text = getParagraph(p).text;
    if (maxParagraphLength >= 1 && text.length() >= maxParagraphLength)
        return;
    const int32_t at = indexIn(p, caret.index);
    CString one;
    one.appendCodePoint(c);
    editParagraphText(p, spliced(text, uint32_t(at), one));
    positionFromIndex(p, at + (advance ? 1 : 0), caret, true, true, false);
}

void CTextWrapper::insertText(const CString& text, bool advance)
{
    const int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    const CString& current = getParagraph(p).text;
    const uint32_t limit = maxParagraphLength >= 1 ? maxParagraphLength : kUnlimitedLength;
    if (current.length() >= limit)
        return;
    // The check above keeps this unsigned subtraction from wrapping when the paragraph is already
    // over the limit. With a limit of 10, 8 characters present and 5 to insert, n is 2, and an
    // advancing caret moves by 2.
    const uint32_t n = std::min(text.length(), limit - current.length());
    const int32_t at = indexIn(p, caret.index);
    editParagraphText(p, spliced(current, uint32_t(at), text.substring(0, n)));
    positionFromIndex(p, at + (advance ? int32_t(n) : 0), caret, true, true, false);
}

void CTextWrapper::splitParagraph()
{
    const int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    const CString text(getParagraph(p).text);
    const uint32_t at = uint32_t(indexIn(p, caret.index));
    invalidateParagraph(p);
    // The head goes in as a new paragraph at p, pushing the old one to p + 1, where it is cut to
    // the tail. With abcd and the caret at 2, ab is inserted and abcd becomes cd.
    editInsertParagraph(p, text.substring(0, at));
    editParagraphText(p + 1, text.substring(int32_t(at)));
    // With the caret at index 0 the tail equals the old text and editParagraphText returns early,
    // so the moved row is asked for here.
    invalidateParagraph(p + 1);
    positionFromIndex(p + 1, 0, caret, true, true, false);
}

void CTextWrapper::deleteRange(int32_t pa, int32_t ia, int32_t pb, int32_t ib, int32_t& p, int32_t& i)
{
    updateLayout();
    orderPositions(pa, ia, pb, ib);
    // Joined before any paragraph is removed, since it needs the tail of pb.
    CString joined = getParagraph(pa).text.substring(0, uint32_t(ia));
    joined.append(getParagraph(pb).text.substring(ib));
    invalidateCaretAt(caret);
    invalidateParagraph(pa);
    // From the last down, so that the indices still to be removed stay valid.
    for (int32_t q = pb; q > pa; --q)
        editRemoveParagraph(q);
    editParagraphText(pa, joined);
    invalidateParagraph(pa);
    p = pa;
    i = ia;
}

void CTextWrapper::deleteChars(CTextPos& pos, int32_t n)
{
    const int32_t paragraph = paragraphOf(pos);
    if (n == 0 || paragraph < 0)
        return;
    const int32_t from = indexIn(paragraph, pos.index);
    int32_t p = 0;
    int32_t i = 0;
    // from + n may leave the paragraph, and deleteRange normalises it: n of -1 at index 0 starts
    // at the end of the paragraph before, which joins the two. At the start of the text the range
    // is empty and no text changes.
    deleteRange(paragraph, from, paragraph, from + n, p, i);
    positionFromIndex(p, i, pos, true, true, false);
    collapseSelection(true);
}

void CTextWrapper::deleteSelection(bool snapshotFirst)
{
    // Has to precede the deletion to hold the text before it; it is pushed even when the selection
    // proves empty.
    if (snapshotFirst)
        pushUndoSnapshot();
    invalidateSelection();
    const int32_t pa = paragraphOf(selectionAnchor);
    const int32_t pb = paragraphOf(selectionEnd);
    if (pa >= 0 && pb >= 0 && !positionsEqual(selectionAnchor, selectionEnd)) {
        int32_t p = 0;
        int32_t i = 0;
        deleteRange(pa, indexIn(pa, selectionAnchor.index), pb, indexIn(pb, selectionEnd.index), p, i);
        positionFromIndex(p, i, caret, true, true, false);
    }
    // Runs also when nothing was deleted, leaving an empty selection at the caret. After a
    // deletion the old ends could name lines that are gone.
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

} // namespace zel
