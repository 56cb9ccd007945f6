// The text view's pointer input: a list hovers, selects, reports its result
// and opens sub-lists; an editable text places its caret and drags its
// selection; a removable list removes the item whose glyph was clicked.
#include "UI/Text/CTextView.h"

#include <algorithm>

#include "Graphics/RoundHalfAway.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

constexpr char kXArg[] = "x";
constexpr char kYArg[] = "y";
constexpr char kDoubleClickArg[] = "is-double-click";
// The remove glyph's hit area reaches this far (layout units) past its
// picture.
constexpr double kRemoveGlyphMargin = 4.0;

} // namespace

// The hover index can outlast the paragraphs it was taken from. An index at or past the count is
// reset to -1 in the wrapper itself, so use this before indexing paragraphs by the hover. With 5
// paragraphs, 4 is kept and 5 becomes -1.
int32_t CTextView::clampedHover()
{
    if (wrapper_->hoveredParagraph >= wrapper_->getParagraphCount())
        wrapper_->hoveredParagraph = -1;
    return wrapper_->hoveredParagraph;
}

CError* CTextView::onMouseEnter()
{
    if (CError* err = CView::onMouseEnter())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseExit()
{
    // The base runs the commands and unsets "hover"; the view may be gone
    // after its commands.
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = CView::onMouseExit())
        return CError::add(err, ZEL_HERE, getFullName());
    // The base's commands can also leave a living view without a wrapper, so both are checked
    // before the hover is dropped.
    if (alive.isAlive() && wrapper_ != nullptr)
        wrapper_->trackPointer(false, -1.0, -1.0);
    return nullptr;
}

CError* CTextView::onMouseTopExit()
{
    if (wrapper_ != nullptr)
        wrapper_->trackPointer(false, -1.0, -1.0);
    return nullptr;
}

// Keeps overRemoveGlyph_ in step with the pointer. onMousePress calls it too, so a press is judged
// by its own position and not by that of the last move.
void CTextView::updateRemoveGlyphHover(double x, double y)
{
    // Without a glyph or an area nothing can be hit, so an armed removal is dropped as well.
    if (removeGlyph_ == nullptr || getArea() == nullptr) {
        overRemoveGlyph_ = false;
        removePressed_ = false;
        return;
    }
    placeRemoveGlyph(false);
    const CViewRect& frame = getArea()->getFrameRect();
    // The event's position is relative to the view, while the glyph's rectangle is compared in the
    // frame's coordinates, so the frame's origin is added first.
    const int32_t px = roundHalfAway(frame.x + x);
    const int32_t py = roundHalfAway(frame.y + y);
    const double scale = getRootView() != nullptr ? getRootView()->getPixelScale() : getPixelScale();
    const int32_t m = roundHalfAway(kRemoveGlyphMargin * scale);
    const std::array<int32_t, 4>& g = removeGlyphRect_;
    // The left and top edges are inside, the right and bottom ones outside. At scale 1.5 the
    // margin is 6 pixels, so a glyph at 100 that is 16 wide is hit from 94 to 121.
    const bool over = g[0] - m <= px && px < g[0] + g[2] + m && g[1] - m <= py && py < g[1] + g[3] + m;
    // Repaints only when the pointer crosses the edge of the hit area, not at each move.
    if (over != overRemoveGlyph_) {
        overRemoveGlyph_ = over;
        wrapper_->invalidateParagraph(wrapper_->hoveredParagraph);
    }
}

CError* CTextView::onMouseMove(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return CView::onMouseMove(args);
    // Drops the point that removeHoveredItem left behind, since a real move now tells where the
    // pointer is.
    pendingCursorPoint_ = CViewPoint{};
    const double x = args.readFinite(kXArg);
    const double y = args.readFinite(kYArg);
    const int32_t before = clampedHover();
    // A drag needs both a press seen by this view and a button still down in this event. A button
    // pressed elsewhere, or let go unseen, therefore does not extend the selection.
    wrapper_->trackPointer(leftButtonDown_ && args.readBool("is-button-l"), x, y);
    // trackPointer may change the hovered row, hence the value taken before it. Only a move to
    // another row restarts the window's automatic click.
    if (clampedHover() != before) {
        if (CWindowRenderer* window = getWindow()) {
            if (CError* err = window->runEvent(CString("reset-auto-click")))
                return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    updateRemoveGlyphHover(x, y);
    if (CError* err = CView::onMouseMove(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Settles the remove glyph first, then the ways a read-only view starts an edit, and last the
// caret or selection press. A press on the glyph ends early and reaches neither pressAt nor the
// base.
CError* CTextView::onMousePress(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return CView::onMousePress(args);
    bool isDouble = args.readBool(kDoubleClickArg);
    const double x = args.readFinite(kXArg);
    const double y = args.readFinite(kYArg);
    updateRemoveGlyphHover(x, y);
    // Two quick clicks on the glyph or on an unavailable row count as single ones. The argument is
    // rewritten along with the local flag, because the base is given the same arguments later.
    if (isDouble && (overRemoveGlyph_ || wrapper_->isNotAvailableAt(x, y))) {
        args.get(kDoubleClickArg).setInt(0);
        isDouble = false;
    }
    leftButtonDown_ = true;
    // A removal is armed only by the press that lands on the glyph; any
    // other press disarms it, so a later release elsewhere removes nothing.
    removePressed_ = overRemoveGlyph_;
    if (overRemoveGlyph_) {
        wrapper_->invalidateParagraph(wrapper_->hoveredParagraph);
        return nullptr;
    }
    if (wrapper_->readOnly) {
        if (editOnSingleClick_ && !isDouble) {
            if (CError* err = startParagraphEdit(0, true))
                return CError::add(err, ZEL_HERE, getFullName());
        } else if (isDouble && !wrapper_->isNotAvailableAt(x, y)) {
            if (editOnDoubleClick_) {
                if (CError* err = startParagraphEdit(0, true))
                    return CError::add(err, ZEL_HERE, getFullName());
            } else {
                // The release of this double-click would otherwise look like a click on the
                // selected row and start the delayed edit.
                clickEditSuppressed_ = true;
                if (wrapper_->selectedParagraph >= 0) {
                    if (CError* err = raiseEvent(CString("paragraph-dbl-clicked")))
                        return CError::add(err, ZEL_HERE, getFullName());
                }
            }
        }
    }
    wrapper_->pressAt(isDouble, x, y);
    if (CError* err = CView::onMousePress(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// False as well when the view has no dynamic list as its source.
bool CTextView::hasSubList(int32_t index)
{
    CDynList* list = dynListSource();
    return list != nullptr && list->getSubListId(dynListId_, index) != CDynList::kNoList;
}

// Does nothing without a timer, so each release may call it. The listener is removed while the
// timer still exists, because its name is read from it.
void CTextView::stopEditDelayTimer()
{
    if (editDelayTimer_ == nullptr)
        return;
    unlistenObject(editDelayTimer_->getFullName(), CString("tick"));
    CObject::destroy(editDelayTimer_);
    editDelayTimer_ = nullptr;
}

// Lets the wrapper move the selection, then reports the result, closes the window or starts the
// delayed edit. The selection is compared before and after releaseAt, and these later steps depend
// on whether it changed.
CError* CTextView::onMouseRelease(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return CView::onMouseRelease(args);
    // Cleared ahead of the early returns, so a release on an unavailable row ends the drag too.
    leftButtonDown_ = false;
    const double x = args.readFinite(kXArg);
    const double y = args.readFinite(kYArg);
    if (wrapper_->isNotAvailableAt(x, y))
        return nullptr;
    if (removePressed_) {
        if (CError* err = removeHoveredItem(x, y))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    const int32_t before = wrapper_->selectedParagraph;
    wrapper_->releaseAt(x, y);
    const int32_t selected = wrapper_->selectedParagraph;
    const bool changed = selected != before;
    const int32_t hovered = clampedHover();
    // True for a click that left an existing selection as it was while an available row is
    // hovered. With row 2 selected, a click on row 2 counts; a click that moves the selection to
    // row 5 does not.
    const bool sameClick =
            !changed && selected >= 0 && hovered >= 0 && !wrapper_->getParagraph(hovered).notAvailable;
    // The handlers below may destroy the view (a closing popup).
    const CLiveToken::Ref alive = liveRef();
    // A repeated choice of the same row is reported only if sendSameResult_ is set.
    if (changed || sendSameResult_) {
        bool opened = false;
        if (CError* err = sendResult(selected, opened))
            return CError::add(err, ZEL_HERE, getFullName());
        if (!alive.isAlive())
            return nullptr;
    }
    // A row with a sub-list is exempt, since clicking it is how that list is opened.
    if (sameClick && getAttrBool("is-selected-paragraph-click-cancels") && !hasSubList(selected)) {
        if (CError* err = runEvent(CString("close-window")))
            return CError::add(err, ZEL_HERE, getFullName());
        if (!alive.isAlive())
            return nullptr;
    }
    // Stops the timer of an earlier click before a new one may start, so at most one delayed edit
    // is waiting.
    stopEditDelayTimer();
    // The flag works once: it swallows the edit of this release and is then cleared, so the next
    // click can start one again.
    if (clickEditSuppressed_) {
        clickEditSuppressed_ = false;
    } else if (sameClick && editOnClick_) {
        CAttrMap creation;
        creation.get("interval").setDouble(getAttrDouble("paragraph-click-edit-delay"));
        CObject* timer = nullptr;
        if (CError* err = createChild(&timer, getAttrString("interval-timer-tag"), CString("editbox-timer"), false,
                                      &creation, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        editDelayTimer_ = timer;
        // The tick arrives as "editbox-timer", which leads to the delayed start of the edit in
        // onEditboxTimer.
        if (timer != nullptr)
            listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
    }
    if (CError* err = CView::onMouseRelease(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Announces the new selection, closes an open edit box, then tries to open the row's sub-list.
// Only when none opened is the choice delivered to "result-target". On return, `opened` tells the
// caller which of the two happened.
CError* CTextView::sendResult(int32_t selected, bool& opened)
{
    if (CError* err = raiseEvent(CString(kSelectedParagraphChangedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = closeEditBox())
        return CError::add(err, ZEL_HERE, getFullName());
    const CString& targetName = getAttrString("result-target");
    CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName);
    if (CError* err = openPopup(selected, opened))
        return CError::add(err, ZEL_HERE, getFullName());
    // A row that opened a sub-list is not a final choice, so nothing is written to the target.
    if (opened || target == nullptr)
        return nullptr;
    const CString& indexAttr = getAttrString("result-target-index-attr");
    if (!indexAttr.isEmpty()) {
        if (CError* err = target->setAttributeInt(indexAttr, selected))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    const CString& redirectAttr = getAttrString("result-target-redirect-attr");
    if (redirectAttr.isEmpty())
        return nullptr;
    // The redirect takes two steps: this view names an attribute of the target, and that
    // attribute's value names the object which receives "popup-result".
    CObject* redirect = findObject(target->getAttrString(redirectAttr));
    if (redirect == nullptr)
        return nullptr;
    CAttrMap result;
    CDynList* list = dynListSource();
    if (list != nullptr) {
        CDynList::CNamedValues fields;
        if (CError* err = list->getItemAttributes(dynListId_, selected, fields))
            return CError::add(err, ZEL_HERE, getFullName());
        // The item's fields go in first, so that the fixed keys set below win over a field of the
        // same name.
        for (auto& field : fields)
            result.get(field.key).setText(field.value);
    }
    result.get("list-id").setInt(list != nullptr ? dynListId_ : -1);
    result.get("index").setInt(selected);
    // The source item is preferred over the displayed paragraph. With three source items, index 2
    // is taken from them and index 3 from the wrapper.
    if (selected >= 0 && selected < sourceItems_.count())
        result.get("text").setText(sourceItems_[selected]);
    else
        result.get("text").setText(wrapper_->getParagraph(selected).text);
    CView* root = getRootView() != nullptr ? getRootView() : this;
    result.get("source-popup").setText(root->getFullName());
    if (CError* err = redirect->runEvent(CString("popup-result"), result))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Takes the hovered row out of the value list and the wrapper, corrects the selection, and keeps
// the scroll position in pixels although the text has become shorter.
CError* CTextView::removeHoveredItem(double x, double y)
{
    removePressed_ = false;
    const int32_t hovered = clampedHover();
    CValueList* list = valueListSource_.resolve();
    CViewArea* area = getArea();
    if (list == nullptr || hovered < 0 || area == nullptr)
        return nullptr;
    double width = 0.0;
    double heightBefore = 0.0;
    wrapper_->getTextSize(width, heightBefore);
    const bool scrolling = area->isScrollable();
    // The area holds the offset as a share of the text height, which changes with the removal. It
    // is turned into pixels while the old height is known: 0.5 of 400 is 200.
    const double offset = (scrolling ? area->value(CViewArea::Var::scrollOffsetY) : 0.0) * heightBefore;
    CStringArray items(list->getShownItems());
    if (hovered < items.count()) {
        items.removeAt(hovered);
        const int32_t selected = wrapper_->selectedParagraph;
        // The selection follows its row. When row 2 is removed, a selection of 5 becomes 4, one of
        // 2 becomes -1, and one of 1 stays.
        if (selected == hovered)
            wrapper_->setSelectedParagraph(-1);
        else if (selected > hovered)
            wrapper_->setSelectedParagraph(selected - 1);
    }
    wrapper_->removeParagraph(hovered);
    // The old index would now name the row that moved up into the gap.
    wrapper_->hoveredParagraph = -1;
    if (CError* err = list->setValues(items))
        return CError::add(err, ZEL_HERE, getFullName());
    double heightAfter = 0.0;
    wrapper_->getTextSize(width, heightAfter);
    // A text that shrank to nothing scrolls to the top.
    const double ratio = heightAfter < 1.0 ? 0.0 : offset / heightAfter;
    const double visible = scrolling ? area->value(CViewArea::Var::scrollRatioY) : 1.0;
    // The offset is held between 0 and the last position that still fills the view. With 200
    // pixels kept and a new height of 360 the ratio is about 0.556; if a quarter is visible, up to
    // 0.75 is allowed. Without scrolling, `visible` is 1 and the result is 0.
    if (CError* err = setAttributeDouble(CString("offset-y"), ratio < 0.0 ? 0.0 : std::min(1.0 - visible, ratio)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    const CViewRect& frame = area->getFrameRect();
    // Stored with the frame's origin added, so it does not depend on the view's position. The next
    // onMouseMove resets it.
    pendingCursorPoint_ = CViewPoint{x + frame.x, y + frame.y};
    return nullptr;
}

CError* CTextView::onMouseReleaseR(CAttrMap& args)
{
    if (getAttrBool("is-right-click-selects")) {
        const CLiveToken::Ref alive = liveRef();
        // Runs the complete left-button release, with its results and popups, so the view may be
        // gone before the base gets its turn.
        if (CError* err = onMouseRelease(args))
            return CError::add(err, ZEL_HERE, getFullName());
        if (!alive.isAlive())
            return nullptr;
    }
    if (CError* err = CView::onMouseReleaseR(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseWheel(CAttrMap& args)
{
    // A pop-up list keeps the keys while it is open (Escape closes it), as
    // a menu does; any other text view hands them back.
    if (!isInPopupList()) {
        if (CWindowRenderer* window = getWindow())
            window->setFocusGuardTime(0.0);
        if (CError* err = releaseFocus())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (wrapper_ == nullptr || !getAttrBool("is-scrollable") || getStage() < 3)
        return nullptr;
    if (CError* err = forwardMouseWheel(args))
        return CError::add(err, ZEL_HERE, getFullName());
    // Scrolling moves the rows under a resting pointer and no move event need follow. The layout
    // is therefore refreshed and the hover taken again from the current pointer position, provided
    // that it lies inside the frame.
    if (CError* err = updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    CViewArea* area = getArea();
    CViewPoint p;
    getMousePos(p, false, true);
    if (area != nullptr && p.x >= 0.0 && p.x < area->getFrameRect().width && p.y >= 0.0 &&
        p.y < area->getFrameRect().height)
        wrapper_->trackPointer(false, p.x, p.y);
    return nullptr;
}

} // namespace zel
