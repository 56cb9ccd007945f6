/*
 * Holds a text's paragraphs and the settings that decide how their lines are broken and placed.
 * The setters lay nothing out themselves: they store a changed value and note what is stale,
 * either the whole measurement, the placing or single paragraphs by index. New and changed text
 * goes through setParagraphText(), which derives the shown text from the raw one, and
 * composedText() adds the active prefix or the password mask on request. Lines and waiting dirty
 * entries refer to paragraphs by index, so inserting or removing one has to correct both.
 */
#include "UI/Text/CTextWrapper.h"

#include "Core/CError.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextGlyphCache.h"
#include "UI/Text/CTextMarkup.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"

namespace zel {

CTextWrapper::CParagraph::~CParagraph()
{
    destroyLines();
}

// The paragraph owns its lines through plain pointers. Emptying the list afterwards lets the
// destructor call this again without deleting a line twice.
void CTextWrapper::CParagraph::destroyLines()
{
    for (CLine* line : lines)
        delete line;
    lines.clear();
}

// textOwner_ stays null when the owner is some other kind of view.
CTextWrapper::CTextWrapper(CView* owner_) : owner(owner_), textOwner_(dynamic_cast<CTextView*>(owner_)) {}

CTextWrapper::~CTextWrapper()
{
    destroySnapshots();
    clearParagraphs();
    dropStash();
    destroySpareLines();
    delete glyphCache_;
}

void CTextWrapper::destroySpareLines()
{
    for (CLine* line : spareLines_)
        delete line;
    spareLines_.clear();
}

// Falls back to 1 without an owner, area or scales, so pixels and points are then the same.
double CTextWrapper::readScale() const
{
    const CViewArea* area = owner != nullptr ? owner->getArea() : nullptr;
    const CLayoutScales* scales = area != nullptr ? area->getScales() : nullptr;
    return scales != nullptr ? scales->pixelScale : 1.0;
}

// --- settings

CError* CTextWrapper::setFontObject(CFontObject* fontObject)
{
    if (fontObject == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    // Glyphs are measured afresh after every call, so a font replaced in
    // place is never read through the glyphs of the one before.
    if (glyphCache_ != nullptr)
        glyphCache_->invalidate();
    // Lines set aside were measured with the earlier glyphs and cannot be brought back.
    dropStash();
    for (int32_t slot = 0; slot < kFontSlotCount; ++slot) {
        CFont* font = fontObject->getFont(CFontObject::Style(slot));
        if (font != fonts[size_t(slot)]) {
            fonts[size_t(slot)] = font;
            remeasure = true;
        }
    }
    return nullptr;
}

void CTextWrapper::setWrapped(bool wrap)
{
    if (wrap != wrapped) {
        wrapped = wrap;
        requestRemeasure();
    }
}

void CTextWrapper::setAlignment(Alignment align)
{
    if (align != alignment) {
        alignment = align;
        requestRemeasure();
    }
}

void CTextWrapper::setTopAligned(VerticalAlignment vertical)
{
    if (vertical != topAligned) {
        topAligned = vertical;
        requestRemeasure();
    }
}

void CTextWrapper::setWidth(double newWidth)
{
    if (CLayoutEngine::isChange(newWidth, width)) {
        // Stored even when no line depends on it, so that a later switch to wrapping or centring
        // finds the current width.
        width = newWidth;
        if (widthPlacesLines())
            requestRemeasure();
    }
}

bool CTextWrapper::widthPlacesLines() const
{
    // Unwrapped and never cut, a line starts at the left inset whatever the
    // width, unless centred or right-aligned (a justified line is a broken
    // one, which only wrapping makes).
    return wrapped || elided || alignment == Alignment::Centre || alignment == Alignment::Right;
}

void CTextWrapper::setAvailableHeight(double height)
{
    if (CLayoutEngine::isChange(height, availableHeight)) {
        availableHeight = height;
        // Only the lines' offset follows it (set aside lines stay good).
        if (topAligned != VerticalAlignment::Top)
            remeasure = true;
    }
}

void CTextWrapper::setLineHeightModifier(double modifier)
{
    if (CLayoutEngine::isChange(modifier, lineHeightModifier)) {
        lineHeightModifier = modifier;
        requestRemeasure();
    }
}

void CTextWrapper::setParagraphSpacing(double spacing)
{
    if (CLayoutEngine::isChange(spacing, paragraphSpacing)) {
        paragraphSpacing = spacing;
        // Spacing only moves whole paragraphs apart; their lines keep their breaks and sizes, so
        // no measuring is asked for.
        layoutDirty = true;
    }
}

// --- paragraphs

void CTextWrapper::markDirty(int32_t index)
{
    // Keeps an index from being added twice here, though setParagraphText() adds without looking,
    // so the list can still hold duplicates.
    if (dirtyParagraphs.indexOf(index) < 0)
        dirtyParagraphs.add(index);
}

// Each line carries its paragraph's index, which goes stale for all that follow an insertion or
// removal.
void CTextWrapper::renumberLinesFrom(int32_t index)
{
    for (int32_t i = index; i < paragraphs.count(); ++i)
        for (CLine* line : paragraphs[i]->lines)
            line->paragraph = uint32_t(i);
}

int32_t CTextWrapper::addParagraph(const CString& text)
{
    paragraphs.add(new CParagraph());
    const int32_t index = paragraphs.count() - 1;
    // The paragraph has to be in the list already, as setParagraphText() ignores an index out of
    // range.
    setParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > paragraphs.count())
        return;
    // Waiting indices keep naming the same paragraphs.
    for (int32_t& dirty : dirtyParagraphs)
        if (dirty >= index)
            ++dirty;
    paragraphs.insertAt(index, new CParagraph());
    // Adds the new index to the waiting ones, so it must come after they were shifted. Inserting
    // at 2 with 1, 2 and 3 waiting gives 1, 3 and 4, and then 2 joins them.
    setParagraphText(index, text);
    renumberLinesFrom(index + 1);
    layoutDirty = true;
}

void CTextWrapper::removeParagraph(int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    delete paragraphs[index];
    paragraphs.removeAt(index);
    // Waiting indices keep naming the same paragraphs; the removed one's go.
    for (int32_t i = dirtyParagraphs.count() - 1; i >= 0; --i) {
        // Walking backwards keeps the removal from skipping entries, and the whole list is
        // searched because an index may occur twice. Removing paragraph 2 turns 1, 2, 4 into 1, 3.
        if (dirtyParagraphs[i] == index)
            dirtyParagraphs.removeAt(i);
        else if (dirtyParagraphs[i] > index)
            --dirtyParagraphs[i];
    }
    // The paragraph that followed now has this index, so numbering starts here and not one later.
    renumberLinesFrom(index);
    layoutDirty = true;
}

void CTextWrapper::clearParagraphs()
{
    for (int32_t i = paragraphs.count() - 1; i >= 0; --i)
        delete paragraphs[i];
    paragraphs.clear();
    dirtyParagraphs.clear();
    layoutDirty = true;
    remeasure = true;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    CParagraph& paragraph = *paragraphs[index];
    // The raw text keeps its marker, so a source's items can be compared with it to find the rows
    // that changed.
    paragraph.rawText.assign(text);
    paragraph.notAvailable = CTextMarkup::startsWithNotAvailable(text);
    if (paragraph.notAvailable)
        paragraph.text.assign(text.substring(int32_t(CTextMarkup::kNotAvailableMarkerLength)));
    else
        paragraph.text.assign(text);
    // Applied after the marker is cut off, so the marker does not use up the limit. A limit of 0
    // or less means none.
    if (maxParagraphLength > 0 && paragraph.text.length() > maxParagraphLength)
        paragraph.text.assign(paragraph.text.substring(0, maxParagraphLength));
    dirtyParagraphs.add(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text)
{
    if (index < 0 || index >= paragraphs.count() || text == paragraphs[index]->text)
        return false;
    setParagraphText(index, text);
    return true;
}

// Both the former and the new paragraph need laying out, because the prefix in composedText()
// leaves one and joins the other. A negative index means no paragraph is active.
void CTextWrapper::setActiveParagraph(int32_t index)
{
    if (index == activeParagraph)
        return;
    if (activeParagraph >= 0)
        markDirty(activeParagraph);
    activeParagraph = index;
    if (index >= 0)
        markDirty(index);
    CViewArea* area = owner != nullptr ? owner->getArea() : nullptr;
    if (area != nullptr && area->getEngine() != nullptr)
        area->getEngine()->queueAreaUpdate(area);
}

CString CTextWrapper::composedText(int32_t index) const
{
    const CParagraph& paragraph = getParagraph(index);
    CString composed;
    if (index == activeParagraph)
        composed.assign(activeParagraphPrefix);
    // The mask has one asterisk per counted character, so "abc" becomes "***"; the active prefix
    // before it stays readable.
    if (password) {
        for (uint32_t i = 0; i < paragraph.text.length(); ++i)
            composed.appendChar('*');
    } else {
        composed.append(paragraph.text);
    }
    return composed;
}

} // namespace zel
