/*
 * Keeps one text run, run_, in step with the caption's attributes, rectangle and window scale, and
 * passes it to the caption text functions for measuring, layout and drawing. The attribute
 * handlers store a change in the run and invalidate the view; font and title also change the
 * text's extent, so they publish a new compact size before that. handleViewAreaUpdate brings in
 * the geometry, and on a new scale it queues a measure that returns through measureContent. For
 * drawing, prepareLayers lays out the glyphs in the run and draw then paints from the same run.
 */
#include "UI/Controls/CCaption.h"

#include "UI/Resources/CFontObject.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

#include <cmath>

namespace zel {

namespace {

constexpr char kCompact[] = "compact";
constexpr char kCompactWidthAttr[] = "compact-width";
constexpr char kCompactHeightAttr[] = "compact-height";
constexpr char kRightSideGapAttr[] = "right-side-gap";
constexpr char kShadowColorAttr[] = "shadow-color";
constexpr char kTextColorAttr[] = "text-color";
constexpr int32_t kTextSlot = 0;
constexpr int32_t kOutlineSlot = 1;

// "right" / "bottom" (the end word), "center", anything else the start.
uint32_t alignmentOf(const CString& text, const char* endWord)
{
    if (text == endWord)
        return CCaptionText::kAlignEnd;
    if (text == "center")
        return CCaptionText::kAlignCenter;
    return CCaptionText::kAlignStart;
}

} // namespace

CError* CCaption::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    run_.owner = this;
    // Measured before the first area update, the title is measured at the
    // scale of this moment rather than at none.
    run_.scale = getPixelScale();
    // Read once: this class binds no handler for the attribute, so a later change does not reach
    // the run from here.
    run_.rightGap = getAttrDouble(CString(kRightSideGapAttr));
    return nullptr;
}

CError* CCaption::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    const CString& width = getAttrString(CString("width"));
    // Only a fixed size is copied. For "compact" the value belongs to updateCompactSize, and
    // copying here would put the word itself where a number is expected.
    if (width != kCompact)
        if (CError* err = setAttribute(CString(kCompactWidthAttr), width))
            return CError::add(err, ZEL_HERE, getFullName());
    const CString& height = getAttrString(CString("height"));
    if (height != kCompact)
        if (CError* err = setAttribute(CString(kCompactHeightAttr), height))
            return CError::add(err, ZEL_HERE, getFullName());
    if (CViewColors* colors = getColors()) {
        colors->setSlotColorName(kTextSlot, getAttrString(CString(kTextColorAttr)));
        run_.textColourSlot = kTextSlot;
        const CString& shadow = getAttrString(CString(kShadowColorAttr));
        // Without a shadow colour the run keeps its default outline slot, and slot 1 is left
        // unnamed.
        if (!shadow.isEmpty()) {
            colors->setSlotColorName(kOutlineSlot, shadow);
            run_.outlineColourSlot = kOutlineSlot;
        }
    }
    return nullptr;
}

CError* CCaption::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    CViewArea* area = getArea();
    // Without an area the run keeps its previous geometry and scale, so a scale change is still
    // noticed by a later update.
    if (area == nullptr)
        return nullptr;
    run_.left = frame.x;
    run_.top = frame.y;
    run_.boxWidth = frame.width;
    run_.boxHeight = frame.height;
    run_.rightInset = area->value(CViewArea::Var::innerBorderRight);
    const double scale = getPixelScale();
    // The new scale is stored before the measure is queued, because measureContent measures with
    // run_.scale. A mere move or resize queues nothing, since the title's own size does not depend
    // on the box.
    if (scale != run_.scale) {
        run_.scale = scale;
        if (CLayoutEngine* engine = area->getEngine())
            engine->queueMeasure(area);
    }
    return nullptr;
}

CError* CCaption::measureContent()
{
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CCaption::prepareLayers(CTileContext&)
{
    // Counts attempts: a layout that returns false is included.
    ++glyphLayoutCount_;
    return layoutCaptionGlyphs(run_);
}

void CCaption::draw(CTileContext& tile)
{
    drawCaptionGlyphs(run_, tile);
}

CError* CCaption::attrFontName(CAttrValue& value)
{
    const CString& path = value.getString();
    if (path.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // The cast gives null for an object of another type as well as for a missing one, so both end
    // in the same error. The run is untouched until the checks have passed, and a bad name keeps
    // the old font.
    auto* font = dynamic_cast<CFontObject*>(findObject(path));
    if (font == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_CCaption_attrFontName_NoFont Font '%1' not found.",
                           path);
    if (font == run_.fontObject)
        return nullptr;
    run_.fontObject = font;
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

CError* CCaption::attrTextAlignment(CAttrValue& value)
{
    const uint32_t alignment = alignmentOf(value.getString(), "right");
    // Alignment only moves the text inside its box, so a redraw is enough and the compact size
    // stays valid.
    if (alignment != run_.hAlign) {
        run_.hAlign = alignment;
        invalidate();
    }
    return nullptr;
}

CError* CCaption::attrTextAlignmentV(CAttrValue& value)
{
    const uint32_t alignment = alignmentOf(value.getString(), "bottom");
    if (alignment != run_.vAlign) {
        run_.vAlign = alignment;
        invalidate();
    }
    return nullptr;
}

CError* CCaption::attrTextColor(CAttrValue& value)
{
    if (CViewColors* colors = getColors())
        colors->setSlotColorName(kTextSlot, value.getString());
    invalidate();
    return nullptr;
}

CError* CCaption::attrTitle(CAttrValue& value)
{
    const CString& title = value.getString();
    // An unchanged title raises no event, so a listener that writes the same title back cannot
    // start a loop.
    if (title == run_.text)
        return nullptr;
    run_.text = title;
    // The size is published before the event is raised, so a listener that reads the compact size
    // gets that of the new title.
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    if (CError* err = raiseEvent(CString(kTitleChangedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CCaption::updateCompactSize()
{
    // Measured even when both sizes are fixed, so the run's text extent is current in either case.
    // The result is in pixels; dividing by the scale gives layout units, so 75 pixels at scale 2
    // publish a width of 37.5.
    measureText(run_.textWidth, run_.textHeight, /*thousandths=*/false);
    // A scale that is not positive counts as 1, which keeps the divisions below finite.
    const double scale = run_.scale > 0.0 ? run_.scale : 1.0;
    if (getAttrString(CString("width")) == kCompact)
        if (CError* err = setAttributeDouble(CString(kCompactWidthAttr), run_.textWidth / scale))
            return CError::add(err, ZEL_HERE, getFullName());
    // Height is rounded up to whole pixels before scaling, unlike width: 20.3 pixels at scale 2
    // become 21, published as 10.5.
    if (getAttrString(CString("height")) == kCompact)
        if (CError* err = setAttributeDouble(CString(kCompactHeightAttr), std::ceil(run_.textHeight) / scale))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CCaption::measureText(double& width, double& height, bool thousandths) const
{
    measureCaptionText(run_, width, height, thousandths);
}

} // namespace zel
