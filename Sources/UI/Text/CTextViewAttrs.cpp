// The attribute setters of the text view. Each does nothing on a view
// without a wrapper (its `init` failed).
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

namespace zel {

// A name equal to the last one set returns early, so repeating it costs no lookup and no new
// compact size. A new name has to resolve to a font object before the wrapper changes.
CError* CTextView::attrFontName(CAttrValue& value)
{
    if (wrapper_ == nullptr)
        return nullptr;
    const CString& name = value.getString();
    if (name.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    if (name == fontName_)
        return nullptr;
    fontName_ = name;
    // The cast gives null both when no object has this name and when the object is not a font, so
    // both cases report the same error.
    CFontObject* font = dynamic_cast<CFontObject*>(findObject(name));
    if (font == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_CTextView_attrFontName_NoFont Font '%1' not found.",
                           name);
    if (CError* err = wrapper_->setFontObject(font))
        return CError::add(err, ZEL_HERE, getFullName());
    // The compact size is measured after the wrapper has taken the font, because it would
    // otherwise still describe the old one.
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::attrIsParagraphHoverable(CAttrValue& value)
{
    if (wrapper_ != nullptr)
        wrapper_->hoverable = value.getBool();
    return nullptr;
}

CError* CTextView::attrIsParagraphSelectable(CAttrValue& value)
{
    if (wrapper_ != nullptr)
        wrapper_->selectable = value.getBool();
    return nullptr;
}

CError* CTextView::attrIsTextWrapped(CAttrValue& value)
{
    const bool wrapped = value.getBool();
    // Rewrapping is skipped when the flag already matches, so setting the same value again leaves
    // the wrapper alone.
    if (wrapper_ == nullptr || wrapped == textWrapped_)
        return nullptr;
    textWrapped_ = wrapped;
    wrapper_->setWrapped(wrapped);
    return nullptr;
}

CError* CTextView::attrLineHeightModifier(CAttrValue& value)
{
    if (wrapper_ != nullptr)
        wrapper_->setLineHeightModifier(value.getDouble());
    return nullptr;
}

CError* CTextView::attrMaxTextHeight(CAttrValue& value)
{
    if (wrapper_ == nullptr)
        return nullptr;
    // The limit stays on the view and is not passed to the wrapper; the queued area update is what
    // lets it take effect.
    maxTextHeight_ = value.getDouble();
    queueAreaUpdate();
    return nullptr;
}

// Shared by the colour setters below; `i` is one of the view's colour slot constants. The slot
// keeps a name, not a colour: `findSlotColor` resolves it when the next paint is prepared, hence
// the repaint request.
void CTextView::setTextColorName(int32_t i, const CString& name)
{
    if (wrapper_ == nullptr)
        return;
    getColors()->setSlotColorName(i, name);
    invalidate();
}

CError* CTextView::attrParagraphHoverColor(CAttrValue& value)
{
    setTextColorName(kHoverColor, value.getString());
    return nullptr;
}

CError* CTextView::attrParagraphSelectColor(CAttrValue& value)
{
    setTextColorName(kSelectColor, value.getString());
    return nullptr;
}

CError* CTextView::attrParagraphSelectTextColor(CAttrValue& value)
{
    setTextColorName(kSelectTextColor, value.getString());
    return nullptr;
}

CError* CTextView::attrTextColor(CAttrValue& value)
{
    setTextColorName(kTextColor, value.getString());
    return nullptr;
}

CError* CTextView::attrTextColor1(CAttrValue& value)
{
    setTextColorName(kTextColor1, value.getString());
    return nullptr;
}

CError* CTextView::attrTextColor2(CAttrValue& value)
{
    setTextColorName(kTextColor2, value.getString());
    return nullptr;
}

CError* CTextView::attrParagraphSpacing(CAttrValue& value)
{
    if (wrapper_ != nullptr)
        wrapper_->setParagraphSpacing(value.getDouble());
    return nullptr;
}

CError* CTextView::attrTextAlignment(CAttrValue& value)
{
    if (wrapper_ == nullptr)
        return nullptr;
    const CString& text = value.getString();
    // Centre doubles as the fallback, so any text other than the three below, an empty one
    // included, centres the lines.
    CTextWrapper::Alignment align = CTextWrapper::Alignment::Centre;
    if (text == "left")
        align = CTextWrapper::Alignment::Left;
    else if (text == "right")
        align = CTextWrapper::Alignment::Right;
    else if (text == "justify")
        align = CTextWrapper::Alignment::Justify;
    if (align != wrapper_->alignment) {
        wrapper_->setAlignment(align);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTextAlignmentV(CAttrValue& value)
{
    if (wrapper_ == nullptr)
        return nullptr;
    // Only "top" aligns to the top; "bottom", for example, gives Centre like any other text.
    const CTextWrapper::VerticalAlignment vertical = value.getString() == "top"
            ? CTextWrapper::VerticalAlignment::Top
            : CTextWrapper::VerticalAlignment::Centre;
    // Despite its name, `topAligned` holds the alignment enum and not a flag, so it compares
    // directly with the new value.
    if (vertical != wrapper_->topAligned) {
        wrapper_->setTopAligned(vertical);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTitle(CAttrValue& value)
{
    // While the view has focus a new title is dropped, unless `updateWhenFocused_` allows it.
    if (wrapper_ == nullptr || (focused_ && !updateWhenFocused_))
        return nullptr;
    const CString& title = value.getString();
    // An unchanged title raises no event. With two or more paragraphs the text is replaced even if
    // the first one equals the title. This line also asks for paragraph 0 when there are none, so
    // `getParagraph` must accept an index past the end.
    if (wrapper_->getParagraphCount() <= 1 && wrapper_->getParagraph(0).text == title)
        return nullptr;
    titleText_ = title;
    wrapper_->clearParagraphs();
    wrapper_->addParagraph(titleText_);
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    // The old paragraphs are gone, so a focused view selects the whole of the new text.
    if (focused_)
        wrapper_->selectAll(true);
    // Raised last, once the text, the compact size and the selection all match the new title.
    if (CError* err = raiseEvent(CString(kTitleChangedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
