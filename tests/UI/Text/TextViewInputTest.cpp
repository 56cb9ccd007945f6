// Text views driven end to end: raw mouse and key events run on the main
// window of the input dispatch fixture reach the views through the window's
// dispatch. A list hovers, chooses and reports through its redirect, opens
// the sub-list of an item as a popup window of its own, postpones the
// auto-click and follows its edit switches; editable fields take the focus
// by click and by Tab, take keys, and blink only while focused.
#include "UI/Text/TextViewInputFixture.h"

namespace zel::test {

TEST_F(TextViewInputTest, HoverFollowsThePointerAndLeavesWithIt)
{
    ASSERT_EQ(paragraphTexts(list).size(), 3u);
    move(row(list, 0));
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, 0);
    move(row(list, 1));
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, 1);
    // Off the list, then out of the window.
    move(at(v("focus")));
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, -1);
    move(row(list, 0));
    exitWindow();
    EXPECT_EQ(list->getWrapper()->hoveredParagraph, -1);
}

TEST_F(TextViewInputTest, AClickChoosesTheItemAndReportsItThroughTheRedirect)
{
    clickAt(row(list, 0));
    EXPECT_EQ(list->getWrapper()->selectedParagraph, 0);
    EXPECT_EQ(str(ui()->findObject(CString("ui.result"))->getAttrString(CString("chosen"))), "0");
    EXPECT_EQ(trace(), (Trace{"receiver.popup-result index=0 list-id=0 source-popup=ui.main text=zero"}));

    // A release over the item flagged not available does nothing at all.
    trace().clear();
    clickAt(row(list, 2));
    EXPECT_EQ(list->getWrapper()->selectedParagraph, 0);
    EXPECT_EQ(trace(), Trace{});
}

TEST_F(TextViewInputTest, AnItemWithASubListOpensItAsAPopupWindowThatTakesInputOfItsOwn)
{
    clickAt(row(list, 1));
    EXPECT_EQ(trace(), Trace{});
    EXPECT_EQ(list->getWrapper()->selectedParagraph, 1);
    ASSERT_EQ(opener()->requests.size(), 1u);
    EXPECT_EQ(opener()->requests[0].tag, "ui:window-app-popup-list");
    EXPECT_EQ(opener()->requests[0].name, "popup-1");
    CWindowRenderer* popup = replayOpenRequest(list);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isOpen());
    CView* popupRoot = popup->getRootView();
    auto* subList = dynamic_cast<CTextView*>(popupRoot->findChild(CString("list")));
    ASSERT_NE(subList, nullptr);
    EXPECT_EQ(paragraphTexts(subList), (std::vector<std::string>{"sub a", "sub b"}));

    // The popup's list hovers and selects under the pointer in its window.
    const CUIPoint b = row(subList, 1);
    EXPECT_OK(moveTo(b, popup));
    EXPECT_EQ(subList->getWrapper()->hoveredParagraph, 1);
    EXPECT_OK(button(b, kButtonL, true, false, 0, popup));
    EXPECT_OK(button(b, kButtonL, false, false, 0, popup));
    EXPECT_EQ(subList->getWrapper()->selectedParagraph, 1);

    // Choosing an item without a sub-list in the main list closes the popup.
    clickAt(row(list, 0));
    ASSERT_EQ(closer()->requests.size(), 1u);
    EXPECT_EQ(closer()->requests[0].rootViews, std::vector<std::string>{str(popupRoot->getFullName())});
    EXPECT_EQ(list->getLocalPopupName(), nullptr);
}

TEST_F(TextViewInputTest, MovingToAnotherRowPostponesTheAutoClick)
{
    ASSERT_OK(rootOfMain()->setAttribute(CString("auto-click-timeout"), CString("0.5")));
    const CUIPoint one = row(list, 1);
    struct Step {
        double time;
        CUIPoint to;
        bool opens; // the auto-click opens the sub-list of row 1
    };
    const Step steps[] = {
        {10.0, row(list, 0), false},
        {10.3, one, false},                 // another row: the auto-click waits until 10.8
        {10.6, {one.x + 10, one.y}, false}, // the same row postpones nothing
        {10.8, {one.x + 10, one.y}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        shared->setCurrentTime(s.time);
        move(s.to);
        ASSERT_OK(mainWindow->runEvent(CString("auto-click-timer")));
        EXPECT_EQ(opener()->requests.size(), s.opens ? 1u : 0u);
    }
    EXPECT_EQ(list->getWrapper()->selectedParagraph, 1);
}

TEST_F(TextViewInputTest, OnlyAFocusedTextViewDoesWorkOnTheCaretTicks)
{
    auto* field = dynamic_cast<CCountingTextView*>(child(rootOfMain(), "test:input-field", "field"));
    ASSERT_NE(field, nullptr);
    ASSERT_OK(rootOfMain()->updateLayout());
    CObject* timer = root->findObject(CString("ui.main.window-renderer.cursor-timer"));
    ASSERT_NE(timer, nullptr);
    const auto ticks = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            EXPECT_OK(timer->raiseEvent(CString("tick")));
        loop.runPending();
    };
    ticks(100);
    EXPECT_EQ(field->blinks, 0);

    // A click focuses the field; the keys then go to it.
    clickAt(at(field, 5, 5));
    ASSERT_TRUE(field->isFocused());
    key('x');
    // A click selects nothing, so the key inserts rather than replaces.
    const std::string text = paragraphTexts(field).at(0);
    EXPECT_EQ(text.size(), 3u);
    EXPECT_NE(text.find('x'), std::string::npos);
    ticks(100);
    EXPECT_EQ(field->blinks, 100);

    // A click on another focusable view takes the focus and the ticks away.
    clickAt(at(v("focus")));
    EXPECT_FALSE(field->isFocused());
    ticks(100);
    EXPECT_EQ(field->blinks, 100);
}

TEST_F(TextViewInputTest, ARightClickChoosesOnlyWhenTheListSaysSo)
{
    for (const bool selects : {false, true}) {
        SCOPED_TRACE(selects);
        ASSERT_OK(list->setAttribute(CString("is-right-click-selects"), CString(selects ? "true" : "false"), false));
        trace().clear();
        const CUIPoint p = row(list, 0);
        move(p);
        press(p, kButtonR);
        release(p, kButtonR);
        EXPECT_EQ(list->getWrapper()->selectedParagraph, selects ? 0 : -1);
        EXPECT_EQ(trace(),
                  selects ? Trace{"receiver.popup-result index=0 list-id=0 source-popup=ui.main text=zero"} : Trace{});
    }
}

TEST_F(TextViewInputTest, TheEditSwitchesDecideWhatADoubleClickDoes)
{
    struct Case {
        const char* label;
        CAttrList attrs;
        bool edits;      // the second press opens the edit box
        bool dblClicked; // "paragraph-dbl-clicked" reported
    };
    const Case cases[] = {
        {"on double click", {{"is-editbox-on-dblclick", "true"}}, true, false},
        // The single click opened the box; the double click is only reported.
        {"on single click", {{"is-editbox-on-singleclick", "true"}}, true, true},
        {"neither", {}, false, true},
    };
    CObject::destroy(list);
    CObject* target = child(ui(), CRecordingTarget::kTag, "target");
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAttrList attrs{{"editbox-popup-tag", "test:input-editbox"}, {"editbox-placement", "overlay"}};
        attrs.insert(attrs.end(), c.attrs.begin(), c.attrs.end());
        const std::string name = "edit" + std::to_string(n++);
        auto* view = dynamic_cast<CTextView*>(child(rootOfMain(), "test:input-list", name.c_str(), attrs));
        ASSERT_NE(view, nullptr);
        ASSERT_OK(rootOfMain()->updateLayout());
        target->listenObject(view->getFullName(), CString("paragraph-dbl-clicked"), CString("show"));
        // The first click chooses item 0; the double click follows.
        const CUIPoint p = row(view, 0);
        clickAt(p);
        ASSERT_EQ(view->getWrapper()->selectedParagraph, 0);
        trace().clear();
        press(p, kButtonL, true);
        release(p);
        // The edit box is made at the view's area update, which the layout
        // run after the press reports.
        CObject* box = view->findObject(CString(".temp-editbox"));
        EXPECT_EQ(box != nullptr, c.edits);
        if (box != nullptr) {
            EXPECT_EQ(str(box->getAttrString(CString("title"))), "zero");
        }
        const std::string reported = "target.show event-name=paragraph-dbl-clicked sender=" + str(view->getFullName());
        EXPECT_EQ(trace(), c.dblClicked ? Trace{reported} : Trace{});
        CObject::destroy(view);
    }
}

TEST_F(TextViewInputTest, TabKeysMoveTheFocusRoundTheGroupAndSelectTheWholeText)
{
    // Three fields of the group "g" in a row at y 60, x 160, 125 and 20.
    std::vector<CTextView*> fields;
    for (const char* left : {"160", "125", "20"}) {
        const std::string name = std::string("field") + left;
        const std::string border = std::string("t60 l") + left;
        fields.push_back(dynamic_cast<CTextView*>(
            child(rootOfMain(), "test:input-field", name.c_str(),
                  {{"outer-border", border}, {"tab-group", "g"}, {"value-list-manual-tag", CValueList::kTag}})));
        ASSERT_NE(fields.back(), nullptr);
    }
    ASSERT_OK(rootOfMain()->updateLayout());
    const auto tab = [&](bool shift) {
        key(PrivateKey::kTab, shift);
    };
    const auto focused = [&] {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i]->isFocused())
                return int(i);
        return -1;
    };
    // Characters selected in the one-line text "ab".
    const auto selected = [](CTextView* field) {
        const CTextWrapper* w = field->getWrapper();
        return std::abs(int32_t(w->selectionEnd.index) - int32_t(w->selectionAnchor.index));
    };
    clickAt(at(fields[0], 5, 5));
    ASSERT_EQ(focused(), 0);
    EXPECT_EQ(selected(fields[0]), 0);
    tab(false);
    EXPECT_EQ(focused(), 1);
    EXPECT_EQ(selected(fields[1]), 2);
    tab(false);
    EXPECT_EQ(focused(), 2);
    tab(false);
    EXPECT_EQ(focused(), 0);
    tab(true);
    EXPECT_EQ(focused(), 2);
}

} // namespace zel::test
