// The text wrapper's undo list: snapshots of the whole text taken before
// edits, stepped back by undo and forward again by redo.
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"

namespace zel {

void CTextWrapper::destroySnapshots()
{
    for (CUndoSnapshot* snapshot : undoSnapshots)
        delete snapshot;
    undoSnapshots.clear();
}

CTextWrapper::CUndoSnapshot* CTextWrapper::makeSnapshot()
{
    updateLayout();
    auto* snapshot = new CUndoSnapshot();
    snapshot->caret = caret;
    const CLine* line = lineOf(caret);
    snapshot->lineNumber = -1;
    if (line != nullptr) {
        int32_t before = 0;
        for (int32_t p = 0; p < int32_t(line->paragraph); ++p)
            before += paragraphs[p]->lines.count();
        snapshot->lineNumber = before + getParagraph(int32_t(line->paragraph)).lines.indexOf(const_cast<CLine*>(line));
    }
    for (const CParagraph* paragraph : paragraphs)
        snapshot->texts.add(paragraph->text);
    return snapshot;
}

void CTextWrapper::pushUndoSnapshot()
{
    CUndoSnapshot* snapshot = makeSnapshot();
    undoIndex += 1;
    dropRedo();
    while (undoSnapshots.count() < undoIndex + 1)
        undoSnapshots.add(new CUndoSnapshot());
    delete undoSnapshots[undoIndex];
    undoSnapshots[undoIndex] = snapshot;
}

void CTextWrapper::restoreSnapshot(int32_t at)
{
    const CUndoSnapshot& snapshot = *undoSnapshots[at];
    clearParagraphs();
    for (const CString& text : snapshot.texts)
        addParagraph(text);
    updateLayout();
    caret = snapshot.caret;
    // The caret's line by its number: the old line positions may have moved.
    const CLine* line = lineIndex.isEmpty() ? nullptr : lineIndex.first()->value;
    for (int32_t n = snapshot.lineNumber; line != nullptr && n > 0; --n)
        line = line->next;
    caret.lineY = line != nullptr && snapshot.lineNumber >= 0 ? line->y : kNoLineY;
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
    if (owner != nullptr)
        owner->invalidate();
}

void CTextWrapper::restoreUndoSnapshot()
{
    if (undoIndex >= 0 && undoIndex < undoSnapshots.count())
        restoreSnapshot(undoIndex);
}

void CTextWrapper::undo()
{
    if (undoIndex < 0)
        return;
    // The first undo after an edit keeps the text it leaves, for redo.
    if (undoIndex + 1 == undoSnapshots.count())
        undoSnapshots.add(makeSnapshot());
    restoreUndoSnapshot();
    undoIndex -= 1;
}

void CTextWrapper::redo()
{
    // The text before the last undo is the entry above the one it restored.
    if (undoIndex + 2 >= undoSnapshots.count())
        return;
    undoIndex += 1;
    restoreSnapshot(undoIndex + 1);
}

} // namespace zel
