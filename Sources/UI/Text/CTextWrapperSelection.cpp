#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CTextView.h"

namespace zel {

CTextWrapper::CLine* CTextWrapper::lineAt(double y, bool includeSeparator)
{
    updateLayout();
    using Node = CTreeMap<double, CLine*>::Node;
    if (lineIndex.count() == 1) {
        CLine* only = lineIndex.first()->value;
        return y < only->y + only->height ? only : nullptr;
    }
    // The keys lack the vertical centring offset that the line positions
    // have.
    const double key = y - alignOffsetY();
    if (key < 0.0 || lineIndex.isEmpty())
        return nullptr;
    // The line with the greatest key not above y, else the first.
    Node* best = nullptr;
    for (Node* n = lineIndex.root(); n != nullptr;) {
        if (n->key <= key) {
            best = n;
            n = n->right;
        } else {
            n = n->left;
        }
    }
    // The line's box starts at its key: its y is centred in the box and
    // may lie a fraction of a pixel lower.
    Node* node = best != nullptr ? best : lineIndex.first();
    CLine* line = node->value;
    if (key < node->key || key >= node->key + line->height)
        return nullptr;
    if (!includeSeparator && getParagraph(int32_t(line->paragraph)).text == kSeparatorText)
        return nullptr;
    return line;
}

bool CTextWrapper::setSelectedParagraph(int32_t index)
{
    updateLayout();
    if (getParagraph(index).notAvailable)
        index = getParagraph(selectedParagraph).notAvailable ? -1 : selectedParagraph;
    if (!selectable || index == selectedParagraph)
        return false;
    invalidateParagraph(selectedParagraph);
    selectedParagraph = index;
    invalidateParagraph(index);
    return true;
}

void CTextWrapper::setAcceptedChars(const CString& chars)
{
    acceptedChars.clear();
    for (uint32_t i = 0; i < chars.length(); ++i) {
        const uint32_t c = chars[i];
        if (c >= 1 && c <= uint32_t(kLastAcceptedChar))
            acceptedChars[int32_t(c)] = true;
    }
}

void CTextWrapper::invalidateParagraph(int32_t index)
{
    if (owner == nullptr)
        return;
    updateLayout();
    const CParagraph& paragraph = getParagraph(index);
    redrawOwner(-4.0, paragraph.top, width + 8.0, paragraph.height + 1.0);
}

void CTextWrapper::redrawOwner(double x, double y, double w, double h)
{
    if (owner == nullptr)
        return;
    if (textOwner_ != nullptr)
        textOwner_->updateDrawSlots();
    owner->invalidateRect({x, y, w, h});
}

} // namespace zel
