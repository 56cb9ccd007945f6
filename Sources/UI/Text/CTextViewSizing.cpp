// The text view's natural size and scrolling: the compact size reported to
// the layout, the scroll ratios and step of a scrollable view, and keeping
// one paragraph scrolled into view.
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// A ratio above this shows the whole text.
constexpr double kFullRatio = 0.99;
constexpr char kScrollerPath[] = ".scroller-v";
// An offset change too small to show.
constexpr double kSameOffset = 1e-9;


// The scroll ratio of one axis for a visible length and the content's.
double scrollRatio(double visible, double total)
{
    // A content length of 1 or less counts as fully shown, which also keeps the division away from
    // zero. With 300 of 400 pixels visible the ratio is 0.75.
    const double ratio = total > 1.0 ? std::clamp(visible / total, 0.0, 1.0) : 1.0;
    // A sliver of overflow is no reason to scroll: 398 of 400 gives 0.995 and becomes exactly 1,
    // the value showAutoScroller() tests for.
    return ratio > kFullRatio ? 1.0 : ratio;
}

} // namespace

// Sums pixels and divides by the scale at the end, so the attribute is in points. Callers check
// wrapper_ first, as it is used here unchecked. Wrapped text leaves the attribute as it is.
CError* CTextView::applyCompactWidth()
{
    if (textWrapped_)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper_->getTextSize(width, height);
    if (!wrapper_->readOnly)
        width += 2.0;
    // Counts only while the scroller is shown, so this width has to be applied again whenever the
    // scroller appears or goes.
    width += shownAutoScrollerWidth();
    return setAttributeDouble(CString("compact-width"), width / wrapper_->readScale());
}

// The order matters: the ratios cap the offsets first, then the caret is refreshed because
// scrollToCaret() reads its position, and a held paragraph has the last word on the vertical
// offset.
CError* CTextView::updateCompactSize()
{
    if (wrapper_ == nullptr)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper_->getTextSize(width, height);
    const double scale = wrapper_->readScale();
    if (CError* err = applyCompactWidth())
        return CError::add(err, ZEL_HERE, getFullName());
    // Rounded up in pixels before the scale is taken out, so the last line is not cut: 40.2 pixels
    // at scale 2 become 41, reported as 20.5 points.
    if (CError* err = setAttributeDouble(CString("compact-height"), std::ceil(height) / scale))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateScrollRatios())
        return CError::add(err, ZEL_HERE, getFullName());
    wrapper_->refreshCaret();
    if (CError* err = scrollToCaret())
        return CError::add(err, ZEL_HERE, getFullName());
    // Until the hold time has passed, each size update centres the wanted paragraph again, since
    // rows changing height would otherwise move it away.
    if (scrollHoldUntil_ > getCurrentTime()) {
        if (CError* err = scrollToParagraph(1.0))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// Moves the text sideways by the least that shows the caret. Only an editable, unwrapped text in a
// scrollable area is moved.
CError* CTextView::scrollToCaret()
{
    CViewArea* area = getArea();
    if (wrapper_ == nullptr || area == nullptr || wrapper_->readOnly || textWrapped_ || !area->isScrollable())
        return nullptr;
    const double visible = area->getClipRect().width;
    const double ratio = area->value(CViewArea::Var::scrollRatioX);
    // The ratio divides the visible width below, so zero has to leave here.
    if (visible < 1.0 || ratio <= 0.0)
        return nullptr;
    // Stays 0 when everything fits, which takes back an offset left over from a longer text.
    double start = 0.0;
    if (ratio < 1.0) {
        // The content's width, and the part of it shown from `start` on
        // (pixels from the text's left edge): the caret and the inner
        // border beyond it are shown, the text's end never leaves a gap.
        const double content = visible / ratio;
        // The attribute is a share of the content. With 200 pixels visible at ratio 0.5 the
        // content is 400, so an offset of 0.25 starts at 100; a right edge at 360 then moves the
        // start to 160, stored as 0.4.
        start = getAttrDouble("offset-x") * content;
        const double caret = wrapper_->caret.x;
        const double right = caret + CTextWrapper::kCaretWidth + area->value(CViewArea::Var::innerBorderRight);
        const double left = caret - area->value(CViewArea::Var::innerBorderLeft);
        if (right > start + visible)
            start = right - visible;
        // Tested after the right side, so the left side wins when the view is too narrow for both.
        if (left < start)
            start = left;
        start = std::clamp(start, 0.0, content - visible) / content;
    }
    // Leaves without setting the attribute or repainting when nothing would visibly move.
    if (std::abs(start - getAttrDouble("offset-x")) < kSameOffset)
        return nullptr;
    if (CError* err = setAttributeDouble(CString("offset-x"), start))
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

CView* CTextView::findScrollerBar()
{
    if (!getAttrBool("is-scrollable"))
        return nullptr;
    return dynamic_cast<CView*>(findObject(CString(".scroller-v.bar")));
}

// The scroller that shows only while it is needed; null without one.
static CView* autoScroller(CTextView& view)
{
    if (!view.getAttrBool("is-scrollable") || !view.getAttrBool("is-scroller-auto-hidden"))
        return nullptr;
    return dynamic_cast<CView*>(view.findObject(CString(kScrollerPath)));
}

// Gives pixels, the unit applyCompactWidth() adds up in, while the scroller's own width attribute
// is in points.
double CTextView::shownAutoScrollerWidth()
{
    CView* scroller = autoScroller(*this);
    if (scroller == nullptr || scroller->getAttrBool("is-hidden") || wrapper_ == nullptr)
        return 0.0;
    return scroller->getAttrDouble("width") * wrapper_->readScale();
}

// Reports through `changed` whether the visibility flipped, because the compact width includes a
// shown scroller and the caller must then apply it again.
CError* CTextView::showAutoScroller(double ratio, bool& changed)
{
    changed = false;
    CView* scroller = autoScroller(*this);
    if (scroller == nullptr)
        return nullptr;
    const bool hidden = ratio >= 1.0;
    if (scroller->getAttrBool("is-hidden") == hidden)
        return nullptr;
    changed = true;
    return scroller->setAttributeInt(CString("is-hidden"), hidden ? 1 : 0);
}

// Keeps offset plus ratio at 1 or less, so the view cannot pass the content's end. If the ratio
// grows from 0.5 to 0.8, an offset of 0.4 is first lowered to 0.2; a ratio of 1 forces the offset
// to 0.
CError* CTextView::setAxisRatio(const char* ratioAttr, const char* offsetAttr, double ratio)
{
    if (getAttrDouble(CString(offsetAttr)) > 1.0 - ratio) {
        if (CError* err = setAttributeDouble(CString(offsetAttr), 1.0 - ratio))
            return err;
    }
    return setAttributeDouble(CString(ratioAttr), ratio);
}

CError* CTextView::updateScrollRatios()
{
    CViewArea* area = getArea();
    if (wrapper_ == nullptr || area == nullptr || !getAttrBool("is-scrollable"))
        return nullptr;
    const CViewRect& visible = area->getClipRect();
    // Also protects the division by the visible height in the scroll step below.
    if (visible.height < 1.0)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper_->getTextSize(width, height);
    const double totalWidth = std::round(area->value(CViewArea::Var::innerBorderLeft) +
                                         area->value(CViewArea::Var::innerBorderRight) + width);
    const double totalHeight = std::round(area->value(CViewArea::Var::innerBorderTop) +
                                          area->value(CViewArea::Var::innerBorderBottom) + height);
    if (CError* err = setAxisRatio("ratio-x", "offset-x", scrollRatio(visible.width, totalWidth)))
        return CError::add(err, ZEL_HERE, getFullName());
    // The offset is a share of the content: when the content grows or
    // shrinks (rows added or deleted) it keeps its points, so that the rows
    // above the change stay under the pointer.
    const double offsetY = getAttrDouble(CString("offset-y"));
    // For example, an offset of 0.5 in 400 pixels starts at 200; when the content grows to 800 the
    // offset becomes 0.25, still 200 pixels down.
    if (scrolledHeight_ > 0.0 && totalHeight > 0.0 && totalHeight != scrolledHeight_ && offsetY > 0.0)
        if (CError* err = setAttributeDouble(CString("offset-y"), offsetY * scrolledHeight_ / totalHeight))
            return CError::add(err, ZEL_HERE, getFullName());
    // Stored only after the conversion, which needs the former height. While it is 0, as before a
    // first measurement, the offset is not converted.
    scrolledHeight_ = totalHeight;
    const double ratioY = scrollRatio(visible.height, totalHeight);
    // Must follow the conversion, which can overshoot when content shrinks: 0.5 of 400 pixels
    // becomes 1.0 of 200, and the cap here brings it back.
    if (CError* err = setAxisRatio("ratio-y", "offset-y", ratioY))
        return CError::add(err, ZEL_HERE, getFullName());
    bool scrollerChanged = false;
    if (CError* err = showAutoScroller(ratioY, scrollerChanged))
        return CError::add(err, ZEL_HERE, getFullName());
    if (scrollerChanged) {
        // Only the width is applied again; going through updateCompactSize() would call this
        // method once more.
        if (CError* err = applyCompactWidth())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CView* bar = findScrollerBar()) {
        // One step is one line.
        const double line = 2.0 * std::round(wrapper_->lineHeightModifier * 0.5 * wrapper_->readScale()) +
                std::ceil(wrapper_->ascent + wrapper_->descent);
        // The step is a share of the visible height: a 20 pixel line in a 200 pixel view gives
        // 0.1.
        if (CError* err = bar->setAttributeDouble(CString("scroll-step-size"), line / visible.height))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Centres the paragraph named by scrollToParagraph_ as far as the text's ends allow. A negative
// index means none is wanted, and an index past the last paragraph scrolls to the end.
CError* CTextView::scrollToParagraph(double force)
{
    CViewArea* area = getArea();
    const int32_t index = scrollToParagraph_;
    if (wrapper_ == nullptr || area == nullptr || index < 0 || area->value(CViewArea::Var::height) < 1.0)
        return nullptr;
    double width = 0.0;
    double textHeight = 0.0;
    wrapper_->getTextSize(width, textHeight);
    const double ratio = area->isScrollable() ? area->value(CViewArea::Var::scrollRatioY) : 1.0;
    const double last = std::max(0.0, 1.0 - ratio);
    double offset = last;
    if (index < wrapper_->getParagraphCount()) {
        const CTextWrapper::CParagraph& paragraph = wrapper_->getParagraph(index);
        const CTextWrapper::CParagraph& next = wrapper_->getParagraph(index + 1);
        // With a non-zero force, a paragraph at the very top leaves the current offset alone.
        if (force != 0.0 && paragraph.top <= 1.0)
            return nullptr;
        // The next paragraph's top serves as this one's bottom; when it is under one pixel it says
        // nothing, and the paragraph's own top is used.
        const double bottom = next.top >= 1.0 ? next.top : paragraph.top;
        const double visible = area->getClipRect().height;
        // A text without height has nowhere to scroll to.
        const double target =
                textHeight < 1.0 ? 0.0 : ((paragraph.top + bottom) * 0.5 - visible * 0.5) / textHeight;
        // A paragraph from 500 to 520 in a text of 1000 with 200 visible gives (510 - 100) / 1000
        // = 0.41, within a last offset of 0.8.
        offset = std::clamp(target, 0.0, last);
    }
    if (CError* err = setAttributeDouble(CString("offset-y"), offset))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
