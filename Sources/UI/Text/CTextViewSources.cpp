// Where the text view's paragraphs come from: its dynamic list, value list
// or static children, and their refresh.
#include "Graphics/CImage.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <algorithm>
#include <utility>

namespace zel {

namespace {

// The text cut before the last occurrence of the separator.
void cutAtSeparator(CString& text, const CString& separator)
{
    const int32_t at = CValueList::separatorAt(text, separator);
    if (at >= 0)
        text.resize(uint32_t(at), true);
}

} // namespace

CError* CTextView::initTextSource()
{
    wrapper_->clearParagraphs();
    dynListSource_.set(this, {}, {}, nullptr, CString("text-source"));
    if (dynListSource() != nullptr) {
        dynListParentId_ = getAttrInt("dynamic-list-parent-id");
        dynListParentItem_ = getAttrInt("dynamic-list-parent-item");
        dynListSource_.listen(CString(CDynListObject::kUpdatedEvent), CString(kTextSourceUpdateEvent));
        subListArrow_ = nullptr;
        CImage* arrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
        if (arrow != nullptr && arrow->layers.count() > 0)
            subListArrow_ = arrow->layers[0];
        if (CError* err = updateTextSource())
            return CError::add(err, ZEL_HERE);
        return nullptr;
    }
    dynListSource_.reset();
    valueListSource_.set(this, {}, {}, nullptr, CString("text-source"));
    valueListSource_.required = getAttrBool("is-text-source-forced");
    valueListSource_.listen(CString(CValueList::kValuesChangedEvent), CString(kTextSourceUpdateEvent));
    if (valueListSource_.resolve() != nullptr) {
        if (CError* err = updateTextSource())
            return CError::add(err, ZEL_HERE);
        return nullptr;
    }
    CStringArray texts;
    CValueList::addTextChildren(this, texts);
    for (const CString& text : texts)
        wrapper_->addParagraph(text);
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CDynList* CTextView::dynListSource()
{
    // A button or other view may be a dynamic list besides its own class
    // (the quick preset selector), so any object that is one serves.
    return dynamic_cast<CDynList*>(dynListSource_.resolve());
}

void CTextView::readDynList(CDynList& list, CStringArray& texts, int32_t& active)
{
    dynListId_ = list.getSubListId(dynListParentId_, dynListParentItem_);
    list.clearList(dynListId_);
    // Asking a list for its items may resolve its own source first, which
    // can update this view again from inside the call: collect them apart
    // and take them afterwards, so an inner update's items are not kept too.
    CStringArray items;
    list.getItems(dynListId_, items);
    sourceItems_ = std::move(items);
    for (int32_t i = 0; i < sourceItems_.count(); ++i) {
        CString text(sourceItems_[i]);
        cutAtSeparator(text, separator_);
        if (list.hasItem(dynListId_, i))
            text = markListItemNA(text, kMarkListItemNA);
        texts.add(text);
    }
    active = list.getCurrentItem(dynListId_);
}

const CStringArray& CTextView::readValueList(CValueList& list, CStringArray& texts)
{
    sourceItems_ = list.getShownItems();
    const int32_t single = getAttrInt("text-source-single-value");
    if (single < 0 && separator_.isEmpty())
        return sourceItems_;
    if (single < 0) {
        for (const CString& item : sourceItems_) {
            CString text(item);
            cutAtSeparator(text, separator_);
            texts.add(text);
        }
        return texts;
    }
    CString text = single < sourceItems_.count() ? sourceItems_[single] : CString();
    cutAtSeparator(text, separator_);
    texts.add(text);
    return texts;
}

void CTextView::replaceParagraphs(const CStringArray& texts)
{
    if (wrapper_->takeStashed(texts))
        return;
    // A long list replaced by another list (not one changed in a few rows)
    // is set aside, laid out, for when it comes back.
    const int32_t shown = wrapper_->getParagraphCount();
    if (shown >= CTextWrapper::kStashedParagraphs) {
        int32_t kept = 0;
        for (int32_t i = 0; i < std::min(shown, texts.count()); ++i)
            kept += texts[i] == wrapper_->getParagraph(i).rawText ? 1 : 0;
        if (kept * 2 < shown)
            wrapper_->stashParagraphs();
    }
    while (wrapper_->getParagraphCount() > texts.count())
        wrapper_->removeParagraph(wrapper_->getParagraphCount() - 1);
    for (int32_t i = 0; i < texts.count(); ++i) {
        if (i >= wrapper_->getParagraphCount())
            wrapper_->addParagraph(texts[i]);
        else if (texts[i] != wrapper_->getParagraph(i).rawText)
            wrapper_->updateParagraphText(i, texts[i]);
    }
}

CError* CTextView::updateTextSource()
{
    if (wrapper_ == nullptr)
        return nullptr;
    sourceEmpty_ = false;
    CStringArray read;
    const CStringArray* shown = &read;
    int32_t active = -1;
    if (CDynList* list = dynListSource())
        readDynList(*list, read, active);
    else if (CValueList* values = valueListSource_.resolve())
        shown = &readValueList(*values, read);
    const CStringArray& texts = *shown;
    if (texts.count() == 0) {
        if (CError* err = setAttributeInt("is-disabled", 1))
            return CError::add(err, ZEL_HERE, getFullName());
        wrapper_->stashParagraphs();
        wrapper_->clearParagraphs();
        sourceEmpty_ = true;
    } else if (CError* err = setAttributeInt("is-disabled", 0)) {
        return CError::add(err, ZEL_HERE, getFullName());
    }
    replaceParagraphs(texts);
    if (sourceEmpty_)
        wrapper_->addParagraph(getAttrString("no-items-title"));
    if (active >= 0)
        wrapper_->setActiveParagraph(active);
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    updateDrawSlots();
    invalidate();
    if (CError* err = raiseEvent(CString(kTextSourceUpdatedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
