// The text view's area update and its in-place edit box: a child
// "temp-editbox" made from the run-time template "editbox-popup-tag", whose
// ".readout" reports the edited text back by "editbox-text-changed".
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"

#include <cmath>

namespace zel {

namespace {

constexpr char kEditBoxName[] = "temp-editbox";
constexpr char kReadoutSuffix[] = ".readout";
constexpr char kInherit[] = "inherit";
constexpr int32_t kEditBoxZIndexAbove = 10000;
// Pixel values written into "outer-border" keep four decimals.
constexpr uint32_t kBorderDecimals = 4;
// Must stay ten to the power of kBorderDecimals, because fixed4 passes the scaled integer and the
// decimal count to setFixed separately. Changing one without the other shifts the decimal point of
// every size written for the edit box.
constexpr double kBorderFactor = 10000.0;

// The tolerance grows with the operands, so only differences in the last bits count as equal: for
// two values near 100 it is about 4.4e-14. Against exactly zero nothing but zero matches, and a
// NaN compares as different.
bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

CString fixed4(double value)
{
    CString text;
    text.setFixed(int64_t(std::round(value * kBorderFactor)), kBorderDecimals);
    return text;
}

} // namespace

// The base places the area first, since the insets are read from its values. Insets, text height,
// width and draw slots are then brought up to date before the pending edit box opens, because
// createEditBox computes its position and width from them.
CError* CTextView::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (wrapper_ == nullptr)
        return nullptr;
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    CViewArea* area = getArea();
    if (area == nullptr)
        return nullptr;
    const CTextWrapper::CInsets insets{area->value(CViewArea::Var::innerBorderLeft),
                                       area->value(CViewArea::Var::innerBorderRight),
                                       area->value(CViewArea::Var::innerBorderTop),
                                       area->value(CViewArea::Var::innerBorderBottom)};
    // This is a reference into the wrapper, not a copy, so all four comparisons have to be
    // finished before the insets are overwritten below.
    const CTextWrapper::CInsets& old = wrapper_->insets;
    if (!nearlyEqual(insets.left, old.left) || !nearlyEqual(insets.right, old.right) ||
        !nearlyEqual(insets.top, old.top) || !nearlyEqual(insets.bottom, old.bottom)) {
        wrapper_->insets = insets;
        wrapper_->requestRemeasure();
    }
    if (CError* err = followTextHeight())
        return CError::add(err, ZEL_HERE, getFullName());
    // Measuring is queued only on a real change. Queued unconditionally, each area update would
    // ask for a measure even when the frame had stayed the same.
    if (!nearlyEqual(frame.width, wrapper_->width)) {
        wrapper_->setWidth(frame.width);
        area->getEngine()->queueMeasure(area);
    }
    if (!nearlyEqual(frame.height, wrapper_->availableHeight)) {
        wrapper_->setAvailableHeight(frame.height);
        area->getEngine()->queueMeasure(area);
    }
    updateDrawSlots();
    if (editBoxPending_) {
        // Cleared before the call, so that a failing createEditBox is not tried again at the next
        // area update. The virtual keyboard flag below follows the same rule.
        editBoxPending_ = false;
        if (CError* err = createEditBox())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (virtualKeyboardPending_) {
        virtualKeyboardPending_ = false;
        if (CError* err = openVirtualKeyboard())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// Makes the "height" attribute follow the measured text up to about maxTextHeight_. A limit of 1
// or less switches this off and leaves the attribute alone.
CError* CTextView::followTextHeight()
{
    double width = 0.0;
    double height = 0.0;
    wrapper_->getTextSize(width, height);
    if (maxTextHeight_ <= 1.0 || nearlyEqual(height, appliedTextHeight_))
        return nullptr;
    // Holds the measured pixel height, not the attribute written below. The area update that
    // follows the new attribute finds the same text height and stops here, which ends the cycle of
    // measuring and resizing.
    appliedTextHeight_ = height;
    const double units = height / wrapper_->readScale();
    // The limit has 8 units of slack. With a limit of 100, a text of 60 units gives 60.3 and one
    // of 107 still gives 107.3, while from 108 on the height is held at 100.
    const double applied = maxTextHeight_ + 8.0 > units ? units + 0.3 : maxTextHeight_;
    if (CError* err = setAttributeDouble(CString("height"), applied))
        return CError::add(err, ZEL_HERE);
    if (CViewArea* area = getArea())
        area->getEngine()->queueMeasure(area);
    return nullptr;
}

// Closes an earlier box, scrolls the paragraph into view, and only then reads its position. The
// child is configured wholly through the attributes collected here and passed at its creation.
CError* CTextView::createEditBox()
{
    if (CError* err = closeEditBox())
        return CError::add(err, ZEL_HERE, getFullName());
    // A negative pending index means that no particular paragraph was asked for, so the selected
    // one is edited.
    const int32_t index = pendingEditParagraph_ >= 0 ? pendingEditParagraph_ : wrapper_->selectedParagraph;
    scrollToParagraph_ = index;
    if (CError* err = scrollToParagraph(0.0))
        return CError::add(err, ZEL_HERE, getFullName());
    editedParagraph_ = index;
    // The paragraph's top is used for the box's position below, so the layout has to be current
    // before the reference is taken.
    wrapper_->updateLayout();
    const CTextWrapper::CParagraph& paragraph = wrapper_->getParagraph(index);

    CAttrMap attrs;
    auto copy = [&](const char* name, const CString& value) { attrs.get(CString(name)).setText(value); };
    copy("accept-chars", getAttrString("accept-chars"));
    const CString& keyboard = getAttrString("virtual-keyboard-tag");
    copy("virtual-keyboard-tag", keyboard.isEmpty() ? CString("ui:virtual-keyboard") : keyboard);
    attrs.get(CString("max-paragraph-length")).setInt(maxParagraphLength_);
    attrs.get(CString("paragraph-index")).setInt(index);
    copy("placement", getAttrString("editbox-placement"));
    copy("placement-match", getFullName());
    copy("readout-placement", getAttrString("editbox-readout-placement"));
    copy("readout-placement-match", getFullName());
    copy("tab-group", getAttrString("tab-group"));
    // For "text-alignment" the value of "editbox-text-alignment" is used, unless that says
    // "inherit"; then the view's own "text-alignment" is copied. An empty value is not "inherit"
    // and is copied as it is.
    for (const char* name : {"text-alignment", "text-alignment-v"}) {
        const CString own = CString::concat(CString("editbox-"), name);
        const CString& value = getAttrString(own);
        copy(name, value == kInherit ? getAttrString(name) : value);
    }
    copy("temp-editbox-owner", getFullName());
    copy("title", paragraph.text);
    attrs.get(CString("z-index")).setInt(getZIndex() + kEditBoxZIndexAbove);
    const bool full = getAttrBool("is-editbox-full");
    if (!full) {
        // The area and the paragraph are in pixels, the attribute is not, hence the division. An
        // inner border of 12 and a top of 45 at scale 1.5 give L 8 and T 30.
        const double left = getArea() != nullptr ? getArea()->value(CViewArea::Var::innerBorderLeft) : 0.0;
        CString border("L");
        border.append(fixed4(left / wrapper_->readScale()));
        border.append(" T");
        border.append(fixed4(paragraph.top / wrapper_->readScale()));
        copy("outer-border", border);
    }
    // Over the whole row up to the scroller, so that nothing of the old
    // text shows beside a shorter new one and a longer one stays inside.
    const double rowWidth =
        (getPlacedRect().width - wrapper_->insets.left - wrapper_->insets.right) / wrapper_->readScale();
    // A placed width of 300 with insets of 10 and 20 at scale 1.5 gives 180. Insets that use up
    // the whole width would give zero or less, so 1 is the smallest width written.
    copy("width", full ? CString("100%") : fixed4(rowWidth > 1.0 ? rowWidth : 1.0));
    copy("height", CString(full ? "100%" : "compact"));

    CObject* box = nullptr;
    if (CError* err = createChild(&box, getAttrString("editbox-popup-tag"), CString(kEditBoxName), true, nullptr,
                                  &attrs))
        return CError::add(err, ZEL_HERE, getFullName());
    editBoxName_ = box->getFullName();
    const CString readout = CString::concat(editBoxName_, kReadoutSuffix);
    // Registered before the focus is requested, so that a readout which loses the focus at once
    // still gets its report through to onEditboxTextChanged.
    listenObject(readout, CString(kEditboxTextChangedEvent), CString(kEditboxTextChangedEvent));
    if (CError* err = requestKeyFocus(readout, true))
        return CError::add(err, ZEL_HERE, getFullName());
    // Off the text: no paragraph stays hovered under the edit box.
    wrapper_->trackPointer(false, -1.0, -1.0);
    invalidate();
    if (CError* err = raiseEvent(CString(kEditboxShownEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Returns an empty string when no box is open, when its readout is not found or has no paragraphs,
// and also when the edited text is itself empty. A caller cannot tell these cases apart from the
// result.
CString CTextView::editBoxText()
{
    if (editBoxName_.isEmpty())
        return CString();
    const auto* readout = dynamic_cast<const CTextView*>(findObject(CString::concat(editBoxName_, kReadoutSuffix)));
    if (readout == nullptr || readout->wrapper_ == nullptr || readout->wrapper_->getParagraphCount() == 0)
        return CString();
    return readout->wrapper_->getParagraph(0).text;
}

// Receives the report that onBlur raises in the readout. The box is closed whether the edit was
// cancelled or not; the text is touched only when it was not.
CError* CTextView::onEditboxTextChanged(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return nullptr;
    // Makes the next onMouseRelease that gets as far as the delay timer skip it once, so the click
    // that ended this edit does not start another.
    clickEditSuppressed_ = true;
    // Answered: no box is to open any more.
    editBoxPending_ = false;
    if (CError* err = closeEditBox())
        return CError::add(err, ZEL_HERE, getFullName());
    if (args.readBool("is-cancelled"))
        return nullptr;
    CString text = args.readText("text");
    if (text.isEmpty())
        text = getAttrString("editbox-empty-value");
    // Views edited by single or double click start the edit at paragraph 0, so the reported index
    // is ignored for them.
    const int32_t index = editOnDoubleClick_ || editOnSingleClick_ ? 0 : args.readInt("paragraph-index");
    wrapper_->updateLayout();
    // An unchanged text ends here, so neither notifyTextChanged nor the paragraph event runs for
    // it.
    if (text == wrapper_->getParagraph(index).text)
        return nullptr;
    wrapper_->updateParagraphText(index, text);
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = notifyTextChanged())
        return CError::add(err, ZEL_HERE, getFullName());
    invalidate();
    if (CError* err = updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    CAttrMap changed;
    changed.get(CString("paragraph-index")).setInt(index);
    if (CError* err = raiseEvent(CString(kParagraphTextChangedEvent), changed))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onEditboxTimer()
{
    if (wrapper_ == nullptr)
        return nullptr;
    if (editDelayTimer_ != nullptr) {
        // The name is needed to stop listening, so this comes before the release. Clearing the
        // pointer keeps a later stopEditDelayTimer from using the released timer.
        unlistenObject(editDelayTimer_->getFullName(), CString("tick"));
        editDelayTimer_->releaseBridged();
        editDelayTimer_ = nullptr;
    }
    if (CError* err = startParagraphEdit(-1, true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
