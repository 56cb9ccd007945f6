#pragma once
// Main thread only (the editor's); takes no lock. `draw` may also run on
// the render workers of a paint, several tiles at once: it only reads what
// `prepareLayers` and `updateDrawSlots` left.
//
// The view that shows text: a list of paragraphs with inline markup kept by
// its CTextWrapper, optionally hoverable, selectable and editable in place
// through an edit box. The text comes from, in this order of precedence
// (chosen once, in `initChilds`): the "title" attribute, the dynamic list
// or the value list named by "text-source", or the view's static children
// ("content", "ui:textview-br" and "ui:textview-p").
//
// `init` makes the wrapper; a view whose `init` failed before that has
// none, and every setter, event, area update and drawing then does nothing.
//
// Drawing slots: the view's two (text in slot 1), then caret, hover row,
// selected row and the three selection rectangles. Colour-slot names:
// 0 "paragraph-hover-color", 1 "paragraph-select-color",
// 2 "paragraph-select-text-color", 3 "text-color", 4 "text-color1",
// 5 "text-color2".

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowSharedData.h"

#include <array>
#include <cstdint>

namespace zel {

class CColor;
class CDynList;
class CGlobalSettings;
class CImage;
class CImageLayer;
class CValueList;

class CTextView : public CView {
public:
    static constexpr char kTag[] = "ui:textview";
    static constexpr char kTitleChangedEvent[] = "title-changed";
    static constexpr char kTextChangedEvent[] = "text-changed";
    static constexpr char kTextSourceUpdateEvent[] = "text-source-update";
    static constexpr char kTextSourceUpdatedEvent[] = "text-source-updated";
    static constexpr char kSelectedParagraphChangedEvent[] = "selected-paragraph-changed";
    static constexpr char kEditboxHiddenEvent[] = "editbox-hidden";
    static constexpr char kEditboxTextChangedEvent[] = "editbox-text-changed";
    static constexpr char kEditboxShownEvent[] = "editbox-shown";
    static constexpr char kParagraphTextChangedEvent[] = "paragraph-text-changed";
    static constexpr char kGlobalSettingsPath[] = "ui.global-settings";
    static constexpr char kTabGroupListPrefix[] = ".tab-group-value-list-";

    // Colour-slot indices.
    static constexpr int32_t kHoverColor = 0;
    static constexpr int32_t kSelectColor = 1;
    static constexpr int32_t kSelectTextColor = 2;
    static constexpr int32_t kTextColor = 3;
    static constexpr int32_t kTextColor1 = 4;
    static constexpr int32_t kTextColor2 = 5;
    // Drawing slots.
    static constexpr uint32_t kTextSlot = 1;
    // The layers of a run image that are drawn; further ones are not.
    static constexpr int32_t kMaxRunLayers = 8;

    using CLayerHandle = CWindowSharedData::CBlitRecord*;
    // One visible run (a glyph or a picture) as prepared for drawing.
    struct CRunLayers : public CZelMemAllocator {
        // Window pixels: the left edge and left plus the advance.
        double left = 0.0;
        double right = 0.0;
        // Where the run's image is drawn.
        int32_t x = 0;
        int32_t y = 0;
        std::array<CLayerHandle, kMaxRunLayers> layers{};
        int32_t layerCount = 0;
    };
    // One visible line: its runs from the first visible one to the first
    // past the right edge, and the sub-list arrow of its paragraph.
    struct CLineLayers : public CZelMemAllocator {
        CLineLayers() = default;
        ~CLineLayers();
        CLineLayers(const CLineLayers&) = delete;
        CLineLayers& operator=(const CLineLayers&) = delete;

        // Top of the line box in text coordinates.
        double top = 0.0;
        // The line holds the rule picture: its runs are drawn wherever the
        // tile lies.
        bool hasRule = false;
        CArray<CRunLayers*, 8> runs; // owned
        bool hasArrow = false;
        int32_t arrowX = 0;
        int32_t arrowY = 0;
        CLayerHandle arrowLayer = nullptr;
    };

    CTextView();
    ~CTextView() override;

    static CObject* create() { return new CTextView(); }

    CError* init() override;
    CError* initChilds() override;
    // Leaves the tab group, then the view's own detach.
    void detachFromParent() override;
    // Escape ends an edit, and closes a pop-up list (whose opener's list
    // takes the keys again); any other list has no use for it.
    bool usesEscape() const override;
    // An editable text (an edit box); a list's text is read-only.
    bool takesTypedText() const override;
    CError* dumpTree(CObject* object, int32_t depth, CStringArray* extraLines) override;
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;

    // --- pointer input (CTextViewPointer.cpp): hover, selection and
    // results of a list, caret and drag of an editable text, the remove
    // glyph and the wheel.
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseTopExit() override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseReleaseR(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    // --- focus and keys (CTextViewFocus.cpp)
    CError* onFocus(CAttrMap& args) override;
    CError* onBlur() override;
    CError* onKeyPress(CAttrMap& args) override;
    // Paints one tile: the selected and the hovered row, the prepared
    // layers of the lines and runs that meet it, the editing highlights and
    // the remove glyph.
    void draw(CTileContext& tile) override;
    // The layers of the visible lines (every layer of every visible glyph
    // and picture, the sub-list arrows, the remove glyph), queued for
    // preparation; always true.
    bool prepareLayers(CTileContext& tile) override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrFontName(CAttrValue& value);
    virtual CError* attrIsParagraphHoverable(CAttrValue& value);
    virtual CError* attrIsParagraphSelectable(CAttrValue& value);
    virtual CError* attrIsTextWrapped(CAttrValue& value);
    virtual CError* attrLineHeightModifier(CAttrValue& value);
    virtual CError* attrMaxTextHeight(CAttrValue& value);
    virtual CError* attrParagraphHoverColor(CAttrValue& value);
    virtual CError* attrParagraphSelectColor(CAttrValue& value);
    virtual CError* attrParagraphSelectTextColor(CAttrValue& value);
    virtual CError* attrParagraphSpacing(CAttrValue& value);
    virtual CError* attrTextAlignment(CAttrValue& value);
    virtual CError* attrTextAlignmentV(CAttrValue& value);
    virtual CError* attrTextColor(CAttrValue& value);
    virtual CError* attrTextColor1(CAttrValue& value);
    virtual CError* attrTextColor2(CAttrValue& value);
    virtual CError* attrTitle(CAttrValue& value);
    // The whole text to the clipboard, whatever was selected.
    virtual CError* onCopy();
    // One blink of the caret.
    virtual CError* onCursorTimer();
    // The end of an edit in the edit box: closes it and, unless cancelled,
    // takes the text into the edited paragraph.
    virtual CError* onEditboxTextChanged(CAttrMap& args);
    // The click-to-edit delay has passed: the timer goes, the edit starts.
    virtual CError* onEditboxTimer();
    // The clipboard text replaces the whole text of an editable view.
    virtual CError* onPaste();
    virtual CError* onTextSourceUpdate();
    // Raises "text-changed".
    virtual CError* notifyTextChanged();
    // (CTextViewPopups.cpp) The window's auto-click on a resting pointer:
    // selects the row under it and opens its sub-list.
    virtual CError* onAutoClick(CAttrMap& args);
    // A key of the virtual keyboard, turned into a "key-press".
    virtual CError* onVirtualKeyboardPress(CAttrMap& args);
    // The compact size and scrolling that follow the text.
    virtual CError* updateCompactSize();
    // The layout asks again once the text is wrapped at its laid-out width:
    // the compact size and the scroll ratios follow the new text height.
    CError* measureContent() override { return updateCompactSize(); }

    static void bindClass(CClassInfo& info);

    // Re-reads the list source into the paragraphs, reusing those whose
    // text is unchanged; an empty source disables the view and shows
    // "no-items-title".
    CError* updateTextSource();
    // Pulls the selected paragraph back into the text (-1 without
    // paragraphs); raises "selected-paragraph-changed" first when asked and
    // something changes.
    CError* validateSelection(bool raiseEvent);
    // Queues the edit box of a paragraph (negative: the one selected when
    // it opens) for the next area update. With checkRename and an
    // "editbox-can-rename-event", asks that event's target instead.
    CError* startParagraphEdit(int32_t index, bool checkRename);
    CError* closeEditBox();
    // The ratios and offsets of a scrollable view ("is-scrollable") from the
    // text size, and the scroller bar's step of one line.
    CError* updateScrollRatios();
    // An edited line wider than a scrollable view that does not wrap
    // scrolls sideways to keep the caret in view.
    CError* scrollToCaret();
    // Scrolls the scroll-to paragraph to the middle of the visible height;
    // with a non-zero force not while it is at the top.
    CError* scrollToParagraph(double force);
    // The vertical scroller bar ".scroller-v.bar" of a scrollable view.
    CView* findScrollerBar();
    // With "is-scroller-auto-hidden", the vertical scroller ".scroller-v"
    // shows only while the text is longer than the view, and the compact
    // width makes room for it then: its width in window pixels while it
    // shows, else 0.
    double shownAutoScrollerWidth();
    CError* requestKeyFocus(const CString& viewName, bool isTab);
    // The rectangles of the six own drawing slots from the hovered and the
    // selected row, the selection and the caret; run after every change of
    // one of them and after every layout change.
    void updateDrawSlots();
    // Places the remove glyph on the hovered row (nowhere without one) and,
    // with prepare, queues its layer.
    void placeRemoveGlyph(bool prepare);
    // Tracks whether the pointer (view coordinates) is over the remove
    // glyph of the hovered row.
    void updateRemoveGlyphHover(double x, double y);
    // Closes an open popup of the view, then opens the sub-list of the
    // paragraph as a popup list when its item has one (`opened`).
    CError* openPopup(int32_t index, bool& opened);
    // Tab navigation inside the view's tab group (or its owner's, for a
    // temporary edit box).
    CError* focusNextInTabGroup(bool backwards);
    // Closes the window's last virtual keyboard and opens this view's.
    CError* openVirtualKeyboard();

    // --- read access
    CTextWrapper* getWrapper() const { return wrapper_; }
    bool isSourceEmpty() const { return sourceEmpty_; }
    bool isEditBoxPending() const { return editBoxPending_; }
    // An edit box open, or queued to open.
    bool isEditing() const { return editBoxPending_ || !editBoxName_.isEmpty(); }
    // The text typed into the open edit box so far (empty without one).
    CString editBoxText();
    int32_t getPendingEditParagraph() const { return pendingEditParagraph_; }
    int32_t getScrollToParagraph() const { return scrollToParagraph_; }
    void setScrollToParagraph(int32_t index) { scrollToParagraph_ = index; }
    uint32_t getCaretSlot() const { return caretSlot_; }
    uint32_t getHoverSlot() const { return hoverSlot_; }
    uint32_t getSelectedRowSlot() const { return selectedRowSlot_; }
    const std::array<uint32_t, 3>& getSelectionSlots() const { return selectionSlots_; }
    const CString& getTabGroupList() const { return tabGroupList_; }
    const CArray<CLineLayers*, 8>& getLineLayers() const { return lineLayers_; }
    bool isHighlightShown() const { return highlightShown_; }
    bool isFocused() const { return focused_; }
    bool isRemovePressed() const { return removePressed_; }
    bool isOverRemoveGlyph() const { return overRemoveGlyph_; }
    CObject* getEditDelayTimer() const { return editDelayTimer_; }
    bool isVirtualKeyboardPending() const { return virtualKeyboardPending_; }
    const CViewPoint& getPendingCursorPoint() const { return pendingCursorPoint_; }
    // x, y, width, height in window pixels; width 0 when not shown.
    const std::array<int32_t, 4>& getRemoveGlyphRect() const { return removeGlyphRect_; }
    double getMaxTextHeight() const { return maxTextHeight_; }

private:
    // Tab group membership through the group's value list.
    CError* joinTabGroup(const CString& group);
    void leaveTabGroup();
    // Colour-slot name i := name; the view redraws.
    void setTextColorName(int32_t i, const CString& name);
    CError* initRemoveGlyph();
    CError* initTextSource();
    // The texts of the dynamic list source into `texts`; the active item.
    void readDynList(CDynList& list, CStringArray& texts, int32_t& active);
    // The text source as a dynamic list (any object that is one), or null.
    CDynList* dynListSource();
    // The value list's items as shown: the items themselves when nothing of
    // them is cut (a long list is not copied twice), else `texts`.
    const CStringArray& readValueList(CValueList& list, CStringArray& texts);
    void replaceParagraphs(const CStringArray& texts);
    // The view's "height" follows the text while "max-text-height" is above
    // 1 (one step of the area update).
    CError* followTextHeight();
    // Closes an open edit box and makes a new one on the pending paragraph.
    CError* createEditBox();
    // "offset-*" pulled back inside 1 - ratio, then "ratio-*".
    CError* setAxisRatio(const char* ratioAttr, const char* offsetAttr, double ratio);
    // "compact-width" from the text's width (not for wrapped text).
    CError* applyCompactWidth();
    // The auto-hidden scroller shown while `ratio` (vertical) is below 1;
    // `changed` when it was hidden or shown.
    CError* showAutoScroller(double ratio, bool& changed);
    // Marks the layout area for an area update, reported even when its
    // rectangles stay the same.
    void queueAreaUpdate();
    // (CTextViewPointer.cpp) The hovered paragraph, -1 when at or past the
    // paragraph count.
    int32_t clampedHover();
    // The item the remove glyph was pressed on leaves the value list.
    CError* removeHoveredItem(double x, double y);
    // The chosen paragraph goes to the result target (and its redirect).
    CError* sendResult(int32_t selected, bool& opened);
    // (CTextViewListKeys.cpp) A read-only view of selectable paragraphs.
    bool isKeyList() const;
    // The view lists the items of a popup list window.
    bool isInPopupList();
    // Up, Down, Return and Escape in a list; `handled` when the key was one.
    CError* handleListKey(int32_t code, bool& handled);
    // Escape in a popup list: the focus goes back to the list that opened
    // it (or leaves), the popup's window closes.
    CError* closePopupList();
    void stopEditDelayTimer();
    // The dynamic-list item of the paragraph opens a sub-list.
    bool hasSubList(int32_t index);
    // "show-virtual-keyboard" of the global settings for a view that allows
    // the keyboard.
    bool usesVirtualKeyboard();
    // (CTextViewDrawing.cpp) Colour slot k of the current colour state when
    // it holds a colour, else null (and nothing logged).
    const CColor* findSlotColor(int32_t k);
    // The layers of one visible line into its record.
    void prepareLine(CLineLayers& record, const CTextWrapper::CLine& line, double left, double right);
    // The tint of layer k of a run (see prepareLine); `arrowColor` takes
    // the colour the line's sub-list arrow follows.
    const CColor* runLayerColor(const CTextWrapper::CRun& run, const CTextWrapper::CParagraph& paragraph,
                                bool selected, int32_t layerColorIndex, const CColor*& arrowColor);
    // The text's runs are cut at the inner border, so that a long text
    // keeps the view's margin; the sub-list arrow sits in the margin.
    void drawLine(CTileContext& tile, const CLineLayers& record, const CPixelRect& clip,
                  const CPixelRect& arrowClip) const;
    // `clip` cut to the view's frame less its left and right inner border.
    CPixelRect insideInnerBorder(const CTileContext& tile, const CPixelRect& clip) const;

    // Fields, in record order.
    uint32_t textSlot_ = 0;
    CTextWrapper* wrapper_ = nullptr; // owned
    uint32_t caretSlot_ = 0;
    double disabledParagraphOpacity_ = 0.0;
    bool sendSameResult_ = false;
    bool updateWhenFocused_ = false;
    std::array<int32_t, 4> removeGlyphRect_{};
    CTarget<CObject*> dynListSource_;
    CImageLayer* subListArrow_ = nullptr; // not owned
    int32_t dynListId_ = 0;
    int32_t dynListParentId_ = 0;
    int32_t dynListParentItem_ = 0;
    CString editBoxName_;
    int32_t pendingEditParagraph_ = -1;
    CObject* editDelayTimer_ = nullptr;
    int32_t editedParagraph_ = -1;
    CViewPoint pendingCursorPoint_;
    CString fontName_;
    CTarget<CGlobalSettings*> globalSettings_;
    bool highlightShown_ = false;
    uint32_t hoverSlot_ = 0;
    bool acceptEnter_ = false;
    bool editOnClick_ = false;
    bool clickEditSuppressed_ = false;
    bool editOnDoubleClick_ = false;
    bool editOnSingleClick_ = false;
    bool focused_ = false;
    bool leftButtonDown_ = false;
    bool sourceEmpty_ = false;
    bool overRemoveGlyph_ = false;
    bool removePressed_ = false;
    bool selectAllOnFocus_ = false;
    bool textWrapped_ = false;
    bool virtualKeyboardAllowed_ = false;
    double appliedTextHeight_ = 0.0;
    int32_t maxParagraphLength_ = 0;
    double maxTextHeight_ = 0.0;
    bool editBoxPending_ = false;
    bool virtualKeyboardPending_ = false;
    CString textAtFocus_;
    CImage* removeGlyph_ = nullptr; // not owned
    int32_t scrollToParagraph_ = -1;
    double scrollHoldUntil_ = 0.0;
    // The height of the content the vertical offset was last measured
    // against (0 before the first measure).
    double scrolledHeight_ = 0.0;
    uint32_t selectedRowSlot_ = 0;
    std::array<uint32_t, 3> selectionSlots_{};
    CString separator_;
    CString tabGroupList_;
    CTarget<CValueList*> valueListSource_;
    CStringArray sourceItems_;
    CString titleText_;
    CArray<CLineLayers*, 8> lineLayers_; // owned
    // Refreshed by every prepareLayers: hover, select and select-text.
    std::array<const CColor*, 3> cachedColors_{};
    CLayerHandle removeGlyphLayer_ = nullptr;
};

} // namespace zel
