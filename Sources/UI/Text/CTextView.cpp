/*
 * Sets up a text view and holds its smaller steps for selection, editing and key focus. init reads
 * the attributes, joins the tab group, adds the drawing slots and then makes the wrapper;
 * initChilds stops early without that wrapper, and otherwise sets the colours, the text source,
 * the height limit and the first selection. Tab group membership is an entry with the view's full
 * name in a value list under the root view, added in init and taken out in detachFromParent.
 * Editing is deferred: startParagraphEdit only notes the paragraph and queues an area update,
 * while closeEditBox releases the box and resets the names that mark it as open.
 */
#include "UI/Text/CTextView.h"

#include <algorithm>

#include "Graphics/CImage.h"
#include "Graphics/CImageSet.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

namespace zel {

namespace {

// How many drawing slots `init` adds after the view's own two.
constexpr int32_t kOwnSlotCount = 6;
// Added to the current time at the end of initChilds to give scrollHoldUntil_.
constexpr double kScrollHoldSeconds = 1.0;

// Dots and hashes in the group name are replaced, so that they do not end up in the name of the
// list object: the group "a.b#c" gives ".tab-group-value-list-a--b--c".
CString tabGroupListPath(const CString& group)
{
    CString name(group);
    name.replaceAll(".", "--");
    name.replaceAll("#", "--");
    return CString::concat(CTextView::kTabGroupListPrefix, name);
}

} // namespace

CTextView::CTextView() = default;

// The view owns the line records and the wrapper. The wrapper is null when init failed before
// making it, and deleting null does nothing.
CTextView::~CTextView()
{
    for (CLineLayers* record : lineLayers_)
        delete record;
    delete wrapper_;
}

CError* CTextView::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    disabledParagraphOpacity_ = getAttrDouble("disabled-paragraph-opacity");
    separator_ = getAttrString("separator-char");
    textSlot_ = kTextSlot;
    acceptEnter_ = getAttrBool("is-accept-enter");
    editOnDoubleClick_ = getAttrBool("is-editbox-on-dblclick");
    // A double click to edit takes precedence: with it set, the single-click and click attributes
    // are ignored.
    editOnSingleClick_ = !editOnDoubleClick_ && getAttrBool("is-editbox-on-singleclick");
    editOnClick_ = !editOnDoubleClick_ && getAttrBool("is-editbox-on-click");
    selectAllOnFocus_ = getAttrBool("is-select-all-on-focus");
    virtualKeyboardAllowed_ = getAttrBool("is-virtual-keyboard-allowed");
    sendSameResult_ = getAttrBool("do-send-same-result");
    updateWhenFocused_ = getAttrBool("do-update-when-focused");
    maxParagraphLength_ = getAttrInt("max-paragraph-length");

    const CString& group = getAttrString("tab-group");
    if (!group.isEmpty()) {
        if (CError* err = joinTabGroup(group))
            return CError::add(err, ZEL_HERE, getFullName());
    }

    std::array<uint32_t*, kOwnSlotCount> slots{&caretSlot_, &hoverSlot_, &selectedRowSlot_, &selectionSlots_[0],
                                              &selectionSlots_[1], &selectionSlots_[2]};
    // Slots are added in the order of the array, so this order decides their numbers.
    for (uint32_t* slot : slots)
        *slot = uint32_t(addSlot());

    // Frees the wrapper of an earlier init, if there was one. The steps above can still return an
    // error, so a first init that fails there leaves wrapper_ null.
    delete wrapper_;
    wrapper_ = new CTextWrapper(this);
    wrapper_->password = getAttrBool("is-password");
    wrapper_->readOnly = getAttrBool("is-read-only");
    wrapper_->setAcceptedChars(getAttrString("accept-chars"));
    wrapper_->activeParagraphPrefix = getAttrString("active-paragraph-prefix");
    wrapper_->allowNoParagraphs = getAttrBool("allow-no-paragraphs");
    textWrapped_ = getAttrBool("is-text-wrapped");
    wrapper_->setWrapped(textWrapped_);
    // Only a read-only text can be elided; on an editable one the attribute has no effect.
    wrapper_->elided = wrapper_->readOnly && getAttrBool("is-text-elided");
    // Zero and negative lengths both become 0. Without the test a -1 would turn into 4294967295 in
    // the unsigned field.
    wrapper_->maxParagraphLength = maxParagraphLength_ > 0 ? uint32_t(maxParagraphLength_) : 0;

    globalSettings_.set(this, CString(kGlobalSettingsPath), {}, nullptr, {});
    globalSettings_.required = true;

    if (!getAttrBool("is-paragraph-removable"))
        return nullptr;
    // The glyph is looked up last, when the wrapper already exists, so an error here still leaves
    // the view with a wrapper.
    if (CError* err = initRemoveGlyph())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::initRemoveGlyph()
{
    CImageSetObject* setObject = nullptr;
    if (CError* err = findObjectByAttr(setObject, CString("remove-paragraph-image-set"), false))
        return CError::add(err, ZEL_HERE);
    // An object that was not found and one without an image set end in the same error below.
    CImageSet* set = setObject != nullptr ? setObject->getImageSet() : nullptr;
    if (set == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
    const int32_t index = set->findRange(getAttrString("remove-paragraph-glyph"));
    removeGlyph_ = set->getImage(index);
    if (removeGlyph_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_CTextView_init_BadRemoveGlyph Glyph not found");
    return nullptr;
}

CError* CTextView::joinTabGroup(const CString& group)
{
    tabGroupList_ = tabGroupListPath(group);
    // A view without a root view serves as the root itself. leaveTabGroup makes the same choice,
    // so that both look for the list in the same place.
    CView* root = getRootView() != nullptr ? getRootView() : this;
    CValueList* list = dynamic_cast<CValueList*>(root->findObject(tabGroupList_));
    if (list == nullptr) {
        CObject* made = nullptr;
        // The path starts with a dot, which findObject is given but the child's own name must not
        // have: ".tab-group-value-list-x" is created as "tab-group-value-list-x". The first view
        // of a group creates the list, later ones find it.
        const CString name = tabGroupList_.substring(1);
        if (CError* err = root->createChild(&made, getAttrString("value-list-manual-tag"), name, false, nullptr,
                                            nullptr))
            return CError::add(err, ZEL_HERE);
        list = dynamic_cast<CValueList*>(made);
        if (list == nullptr)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // Works on a copy of the list's items and hands the whole array back through setValues; the
    // new member goes to the end.
    CStringArray members(list->getShownItems());
    members.add(getFullName());
    if (CError* err = list->setValues(members))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

void CTextView::leaveTabGroup()
{
    if (tabGroupList_.isEmpty())
        return;
    CView* root = getRootView() != nullptr ? getRootView() : this;
    CValueList* list = dynamic_cast<CValueList*>(root->findObject(tabGroupList_));
    if (list == nullptr)
        return;
    CStringArray members(list->getShownItems());
    for (int32_t i = 0; i < members.count(); ++i) {
        if (members[i] == getFullName()) {
            members.removeAt(i);
            // Removing shifts the later entries down, so the loop stops here. One entry is enough,
            // as joinTabGroup adds one.
            break;
        }
    }
    // There is no way to return an error from here, so it is logged and released.
    CError::logAndRelease(list->setValues(members));
}

void CTextView::detachFromParent()
{
    // Must come before the base detach, because the list is looked up through the root view.
    leaveTabGroup();
    CView::detachFromParent();
}

CError* CTextView::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (wrapper_ == nullptr)
        return nullptr;
    // The names stand in the order of the colour slots 3 to 5, so slot 4 takes kNames[1],
    // "text-color1". Both must be changed together.
    for (int32_t i = kTextColor; i <= kTextColor2; ++i) {
        static constexpr const char* kNames[] = {"text-color", "text-color1", "text-color2"};
        getColors()->setSlotColorName(i, getAttrString(kNames[i - kTextColor]));
    }
    if (getAttrString("title").isEmpty()) {
        if (CError* err = initTextSource())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    const int32_t maxItems = getAttrInt("max-item-count");
    if (maxItems > 0) {
        // The layout is brought up to date before its line measures are read.
        wrapper_->updateLayout();
        const double n = maxItems;
        const double scale = getRootView() != nullptr ? getRootView()->getPixelScale() : getPixelScale();
        // Room for one line more than the item count, plus a paragraph spacing for each item,
        // divided by the scale to leave window pixels. With 10 items, ascent plus descent 16,
        // spacing 2 and scale 2 this is (11 * 16 + 20) / 2 = 98.
        const double height =
                ((n + 1.0) * (wrapper_->ascent + wrapper_->descent) + n * wrapper_->paragraphSpacing) / scale;
        if (CError* err = setAttributeDouble("max-text-height", height))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    wrapper_->setSelectedParagraph(getAttrInt("selected-paragraph"));
    // Read back from the wrapper instead of the attribute, so that the scrolling follows the
    // selection the wrapper really holds.
    scrollToParagraph_ = wrapper_->selectedParagraph;
    scrollHoldUntil_ = getCurrentTime() + kScrollHoldSeconds;
    if (CViewArea* area = getArea())
        area->getEngine()->queueMeasure(area);
    return nullptr;
}

CError* CTextView::onTextSourceUpdate()
{
    if (CError* err = updateTextSource())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::notifyTextChanged()
{
    if (CError* err = raiseEvent(CString(kTextChangedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::validateSelection(bool raise)
{
    if (wrapper_ == nullptr)
        return nullptr;
    wrapper_->updateLayout();
    const int32_t selected = wrapper_->selectedParagraph;
    const int32_t count = wrapper_->getParagraphCount();
    // With 5 paragraphs a selection of 7 becomes 4 and one of -1 becomes 0; without paragraphs the
    // result is -1.
    const int32_t target = count == 0 ? -1 : (selected < 0 ? 0 : std::min(selected, count - 1));
    if (target == selected && !wrapper_->getParagraph(target).notAvailable)
        return nullptr;
    // The event goes out before the wrapper is changed, so its handlers still see the old
    // selection. If it fails, the selection stays as it was.
    if (raise) {
        if (CError* err = raiseEvent(CString(kSelectedParagraphChangedEvent)))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    wrapper_->setSelectedParagraph(target);
    return nullptr;
}

CError* CTextView::startParagraphEdit(int32_t index, bool checkRename)
{
    // Once an event is named, this call queues no edit, whether or not the target exists. The edit
    // box is queued only by a call that skips this check or finds no event name.
    if (checkRename) {
        const CString& event = getAttrString("editbox-can-rename-event");
        if (!event.isEmpty()) {
            if (CObject* target = findObject(getAttrString("editbox-can-rename-target"))) {
                if (CError* err = target->runEvent(event))
                    return CError::add(err, ZEL_HERE, getFullName());
            }
            return nullptr;
        }
    }
    // Both fields are set before the update is queued, since the area update makes the box from
    // them.
    pendingEditParagraph_ = index;
    editBoxPending_ = true;
    queueAreaUpdate();
    return nullptr;
}

CError* CTextView::closeEditBox()
{
    // The box may already be gone although its name is still set; then only the view's own state
    // is reset.
    CObject* editBox = editBoxName_.isEmpty() ? nullptr : findObject(editBoxName_);
    if (editBox != nullptr) {
        // The listener is removed before the release, while the box's name is still known.
        unlistenObject(CString::concat(editBoxName_, ".readout"), CString(kEditboxTextChangedEvent));
        editBox->releaseBridged();
    }
    // An empty name is what isEditing() takes as no open box, so it is cleared before
    // "editbox-hidden" is raised and handlers no longer see this box as open.
    editBoxName_.clear();
    editedParagraph_ = -1;
    invalidate();
    // Raised even when no box was found. A failing handler is only logged, so closing still counts
    // as done.
    CError::logAndRelease(raiseEvent(CString(kEditboxHiddenEvent)));
    return nullptr;
}

CError* CTextView::requestKeyFocus(const CString& viewName, bool isTab)
{
    // The window is named by the root view's "window" attribute. The view does not move the focus
    // itself but asks the window to; without a window the request is dropped without an error.
    CView* root = getRootView() != nullptr ? getRootView() : this;
    CObject* window = findObject(root->getAttrString("window"));
    if (window == nullptr)
        return nullptr;
    CAttrMap args;
    args[CString("key-focus-view")].setText(viewName);
    args[CString("is-tab")].setInt(isTab ? 1 : 0);
    if (CError* err = window->runEvent(CString("change-key-focus"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CTextView::queueAreaUpdate()
{
    // Reported even when the rectangle stays: the pending edit box is made
    // in the report.
    if (CViewArea* area = getArea()) {
        area->setForceReport(true);
        area->getEngine()->queueAreaUpdate(area);
    }
}

CError* CTextView::dumpTree(CObject* object, int32_t depth, CStringArray* extraLines)
{
    // The layout lines are added only for a call with a null object on a view that has a wrapper;
    // other calls go straight to the base class.
    if (object != nullptr || wrapper_ == nullptr)
        return CView::dumpTree(object, depth, extraLines);
    CStringArray lines;
    wrapper_->dumpLayout(lines);
    if (CError* err = CView::dumpTree(nullptr, depth, &lines))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CTextView::bindClass(CClassInfo& info)
{
    CView::bindClass(info);
    ZEL_BIND_ATTR(info, CTextView, "font-name", attrFontName);
    ZEL_BIND_ATTR(info, CTextView, "is-paragraph-hoverable", attrIsParagraphHoverable);
    ZEL_BIND_ATTR(info, CTextView, "is-paragraph-selectable", attrIsParagraphSelectable);
    ZEL_BIND_ATTR(info, CTextView, "is-text-wrapped", attrIsTextWrapped);
    ZEL_BIND_ATTR(info, CTextView, "line-height-modifier", attrLineHeightModifier);
    ZEL_BIND_ATTR(info, CTextView, "max-text-height", attrMaxTextHeight);
    ZEL_BIND_ATTR(info, CTextView, "paragraph-hover-color", attrParagraphHoverColor);
    ZEL_BIND_ATTR(info, CTextView, "paragraph-select-color", attrParagraphSelectColor);
    ZEL_BIND_ATTR(info, CTextView, "paragraph-select-text-color", attrParagraphSelectTextColor);
    ZEL_BIND_ATTR(info, CTextView, "paragraph-spacing", attrParagraphSpacing);
    ZEL_BIND_ATTR(info, CTextView, "text-alignment", attrTextAlignment);
    ZEL_BIND_ATTR(info, CTextView, "text-alignment-v", attrTextAlignmentV);
    ZEL_BIND_ATTR(info, CTextView, "text-color", attrTextColor);
    ZEL_BIND_ATTR(info, CTextView, "text-color1", attrTextColor1);
    ZEL_BIND_ATTR(info, CTextView, "text-color2", attrTextColor2);
    ZEL_BIND_ATTR(info, CTextView, "title", attrTitle);
    // The macro has to fit the handler: ZEL_BIND_EVENT_ARGS is for those that take the event's
    // argument map, ZEL_BIND_EVENT for those without parameters.
    ZEL_BIND_EVENT_ARGS(info, CTextView, "auto-click", onAutoClick);
    ZEL_BIND_EVENT_ARGS(info, CTextView, "virtual-keyboard-press", onVirtualKeyboardPress);
    ZEL_BIND_EVENT(info, CTextView, "copy", onCopy);
    ZEL_BIND_EVENT(info, CTextView, "cursor-timer", onCursorTimer);
    ZEL_BIND_EVENT_ARGS(info, CTextView, kEditboxTextChangedEvent, onEditboxTextChanged);
    ZEL_BIND_EVENT(info, CTextView, "editbox-timer", onEditboxTimer);
    ZEL_BIND_EVENT(info, CTextView, "paste", onPaste);
    ZEL_BIND_EVENT(info, CTextView, kTextSourceUpdateEvent, onTextSourceUpdate);
}

} // namespace zel
