// The keys of a list: a read-only text view whose paragraphs are
// selectable. Up and Down move through the available items (the row under
// the pointer in a popup list, the selection elsewhere), Return chooses the
// row as a click does, Escape leaves the list (a popup list's window
// closes, its opener list takes the keys again).
#include "UI/Text/CTextView.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

// The next available paragraph from `from` in direction `step`, or `from`
// when there is none; from -1 Down starts at the first and Up at the last.
int32_t nextAvailable(const CTextWrapper& wrapper, int32_t from, int32_t step)
{
    const int32_t count = wrapper.getParagraphCount();
    int32_t i = from < 0 ? (step > 0 ? 0 : count - 1) : from + step;
    for (; i >= 0 && i < count; i += step)
        if (!wrapper.getParagraph(i).notAvailable)
            return i;
    return from;
}

} // namespace

bool CTextView::isKeyList() const
{
    return wrapper_ != nullptr && wrapper_->readOnly && wrapper_->selectable;
}

bool CTextView::isInPopupList()
{
    CView* root = getRootView();
    return root != nullptr && root->getAttrBool("is-popup-list");
}

bool CTextView::usesEscape() const
{
    if (wrapper_ == nullptr)
        return false;
    return !wrapper_->readOnly || const_cast<CTextView*>(this)->isInPopupList();
}

bool CTextView::takesTypedText() const
{
    return wrapper_ != nullptr && !wrapper_->readOnly;
}

CError* CTextView::handleListKey(int32_t code, bool& handled)
{
    handled = false;
    if (!isKeyList())
        return nullptr;
    const bool popup = isInPopupList();
    switch (code) {
    case PrivateKey::kUp:
    case PrivateKey::kDown: {
        handled = true;
        const int32_t step = code == PrivateKey::kUp ? -1 : 1;
        if (popup) {
            const int32_t from = clampedHover() >= 0 ? clampedHover() : wrapper_->selectedParagraph;
            const int32_t to = nextAvailable(*wrapper_, from, step);
            if (to == wrapper_->hoveredParagraph)
                return nullptr;
            wrapper_->invalidateParagraph(wrapper_->hoveredParagraph);
            wrapper_->hoveredParagraph = to;
            wrapper_->invalidateParagraph(to);
            updateDrawSlots();
        } else {
            const int32_t to = nextAvailable(*wrapper_, wrapper_->selectedParagraph, step);
            if (!wrapper_->setSelectedParagraph(to))
                return nullptr;
            updateDrawSlots();
            bool opened = false;
            if (CError* err = sendResult(to, opened))
                return CError::add(err, ZEL_HERE, getFullName());
        }
        scrollToParagraph_ = popup ? wrapper_->hoveredParagraph : wrapper_->selectedParagraph;
        if (CError* err = scrollToParagraph(0.0))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    case PrivateKey::kEnter: {
        handled = true;
        if (!popup) {
            // As a double-click on the selected row.
            if (wrapper_->selectedParagraph < 0)
                return nullptr;
            if (CError* err = raiseEvent(CString("paragraph-dbl-clicked")))
                return CError::add(err, ZEL_HERE, getFullName());
            return nullptr;
        }
        const int32_t chosen = clampedHover() >= 0 ? clampedHover() : wrapper_->selectedParagraph;
        if (chosen < 0 || wrapper_->getParagraph(chosen).notAvailable)
            return nullptr;
        wrapper_->setSelectedParagraph(chosen);
        updateDrawSlots();
        bool opened = false;
        if (CError* err = sendResult(chosen, opened))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    case PrivateKey::kEscape:
        if (!popup)
            return nullptr; // leaves the list as in any text view
        handled = true;
        return closePopupList();
    default:
        return nullptr;
    }
}

CError* CTextView::closePopupList()
{
    CView* root = getRootView();
    if (root == nullptr)
        return nullptr;
    // A sub-list's popup hangs below the list that opened it: that list
    // takes the keys again. The first popup gives the focus up.
    auto* opener = dynamic_cast<CTextView*>(root->getParent());
    const CLiveToken::Ref alive = liveRef();
    if (opener != nullptr && opener->isFocusable()) {
        if (CError* err = requestKeyFocus(opener->getFullName(), false))
            return CError::add(err, ZEL_HERE, getFullName());
    } else {
        if (CWindowRenderer* window = getWindow())
            window->setFocusGuardTime(0.0);
        if (CError* err = releaseFocus())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (!alive.isAlive())
        return nullptr;
    if (CError* err = root->runEvent(CString("close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
