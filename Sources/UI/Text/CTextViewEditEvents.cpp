// The text view's events that hand clipboard and caret work to its
// wrapper's editing model.
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

namespace zel {

CError* CTextView::onCopy()
{
    if (wrapper_ == nullptr)
        return nullptr;
    wrapper_->selectAll(false);
    wrapper_->copySelection();
    wrapper_->collapseSelection(true);
    return nullptr;
}

CError* CTextView::onCursorTimer()
{
    if (wrapper_ != nullptr)
        wrapper_->blinkCaret();
    return nullptr;
}

CError* CTextView::onPaste()
{
    if (wrapper_ == nullptr)
        return nullptr;
    wrapper_->showCaret(true, true);
    wrapper_->deleteSelection(true);
    wrapper_->pasteClipboard();
    wrapper_->hideCaret();
    if (CError* err = notifyTextChanged())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
