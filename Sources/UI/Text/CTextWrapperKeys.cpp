// The text wrapper's editing keys: typed characters and the private key
// codes of the window's key dispatch.
#include "UI/Text/CTextWrapper.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Views/CView.h"

#include <algorithm>

namespace zel {

namespace {

// Turns one key code into an edit, a caret move, or an undo or clipboard step. handleEditKey first
// drops keys that may not act, then takes codes below PrivateKey::kFirst as typed characters and
// the others as commands. Caret moves place the caret first and call selectionStep afterwards,
// since it reads the new place. Typing, pasting and the other inserting keys delete the selection
// before they add text, so the new text replaces it.
constexpr uint32_t kBlankKey = 32;
constexpr uint32_t kLineFeedKey = 10;
constexpr char kTabBlanks[] = "    ";
constexpr int32_t kPageLines = 10;

} // namespace

void CTextWrapper::selectionStep(bool shift)
{
    if (shift)
        setSelectionEnd(caret);
    else
        collapseSelection(true);
}

// The caret must be on a line, because the line is used with no null test; handleEditKey ensures
// this by returning when paragraphOf gives -1. Up from the first line goes to its start, and down
// from the last line to its end. Longer moves stop at the edge in moveLines: page up from the
// third line lands on the first at preferredX, and the next press goes to its start.
void CTextWrapper::moveVertically(int32_t lines, bool shift)
{
    CLine* line = lineOf(caret);
    // The two edge cases set preferredX anew, while the ordinary move leaves it alone, so the
    // caret finds its old column again after crossing a short line.
    if (lines < 0 && line->prev == nullptr)
        placeOnLine(line, 0.0, caret, true, true);
    else if (lines < 0 || line->next != nullptr)
        placeOnLine(moveLines(line, lines), caret.preferredX, caret, true, false);
    else
        placeOnLine(line, width, caret, true, true);
    selectionStep(shift);
}

void CTextWrapper::handleEditKey(int32_t keyCode, bool command, bool shift, bool& leave)
{
    caretVisible = true;
    caretHold = true;
    leave = false;
    // Escape leaves a read-only view too (a list holding the keys).
    if (keyCode == PrivateKey::kEscape && readOnly) {
        cancelled = true;
        leave = true;
        return;
    }
    // Private codes skip the accepted-character test, which applies to typed text. In read-only
    // text no key gets past this point.
    if (keyCode < 1 || readOnly || (keyCode < PrivateKey::kFirst && !isCharAccepted(keyCode)))
        return;
    const int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    // Undo and redo run before the selection is looked at, because restoreSnapshot replaces the
    // text and sets the caret and both selection ends itself.
    if (keyCode == PrivateKey::kUndo) {
        undo();
        return;
    }
    if (keyCode == PrivateKey::kRedo) {
        redo();
        return;
    }
    if (positionsEqual(selectionAnchor, selectionEnd))
        collapseSelection(true);
    const bool selectionEmpty = positionsEqual(selectionAnchor, selectionEnd);
    const int32_t at = indexIn(p, caret.index);

    if (keyCode < PrivateKey::kFirst) {
        // Among typed characters only a blank takes a snapshot, and does so before it is inserted.
        // Letters typed after it add none, so one undo can take back several of them.
        if (uint32_t(keyCode) == kBlankKey)
            pushUndoSnapshot();
        deleteSelection(false);
        insertChar(uint32_t(keyCode), true);
        collapseSelection(true);
        return;
    }
    switch (keyCode) {
    case PrivateKey::kEscape:
        cancelled = true;
        leave = true;
        collapseSelection(true);
        break;
    case PrivateKey::kForwardDelete:
    case PrivateKey::kBackspace: {
        pushUndoSnapshot();
        const int32_t d = keyCode == PrivateKey::kForwardDelete ? 1 : -1;
        if (selectionEmpty)
            deleteChars(caret, command ? wordDistance(caret, d) : d);
        else
            deleteSelection(false);
        break;
    }
    case PrivateKey::kTab:
        if (!command)
            break;
        deleteSelection(true);
        insertText(CString(kTabBlanks), true);
        collapseSelection(true);
        break;
    case PrivateKey::kEnter:
        deleteSelection(true);
        if (command)
            insertChar(kLineFeedKey, true);
        else
            splitParagraph();
        collapseSelection(true);
        break;
    case PrivateKey::kHome:
    case PrivateKey::kEnd: {
        const bool home = keyCode == PrivateKey::kHome;
        CLine* line = lineOf(caret);
        // With command: the first or last line of the text.
        while (command && home && line->prev != nullptr)
            line = line->prev;
        while (command && !home && line->next != nullptr)
            line = line->next;
        // A line wider than the text (an edit that does not wrap) ends
        // past it.
        placeOnLine(line, home ? 0.0 : std::max(width, line->x + line->width), caret, true, true);
        selectionStep(shift);
        break;
    }
    case PrivateKey::kPageUp:
        moveVertically(-kPageLines, shift);
        break;
    case PrivateKey::kPageDown:
        moveVertically(kPageLines, shift);
        break;
    case PrivateKey::kLeft:
    case PrivateKey::kRight: {
        const int32_t d = keyCode == PrivateKey::kLeft ? -1 : 1;
        // The step may leave the paragraph: Left at index 0 asks for -1, which positionFromIndex
        // turns into the end of the paragraph before, or into 0 in the first paragraph.
        const int32_t step = command ? wordDistance(caret, d) : d;
        positionFromIndex(p, at + step, caret, true, true, step < 0);
        selectionStep(shift);
        break;
    }
    case PrivateKey::kUp:
        moveVertically(-1, shift);
        break;
    case PrivateKey::kDown:
        moveVertically(1, shift);
        break;
    case PrivateKey::kSelectAll:
        selectAll(true);
        break;
    case PrivateKey::kCut:
        // The copy has to come first, as the deletion removes the text it reads.
        copySelection();
        deleteSelection(true);
        break;
    case PrivateKey::kCopy:
        copySelection();
        break;
    case PrivateKey::kPaste:
        deleteSelection(true);
        pasteClipboard();
        if (owner != nullptr)
            owner->invalidate();
        break;
    default:
        break;
    }
}

} // namespace zel
