// The text view with the key focus: selection on focus, the report or the
// cancel at the end of an edit, Return, the caret timer, Tab through a tab
// group and the virtual keyboard's keys and focus guard.
#include "UI/Text/TextEditFixture.h"
#include "UI/Views/CGlobalSettings.h"

namespace zel::test {

// Drives text views that hold the key focus and compares their text, selection, caret and reports.
// TextFocusTest makes focusable views, sends keys as "key-press" events and records the reports on
// "ui.target"; TextTabTest adds a tab group of three views. Focus goes through the shared object
// and comes before placeCaret, since taking the focus can itself change the selection. Timer ticks
// and focus losses are raised by hand, and the clock is set to a fixed time, so the outcomes don't
// hang on real time.
const CCreatorRecord kFocusClasses[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
};

class TextFocusTest : public TextEditTest {
protected:
    void SetUp() override
    {
        // Registered ahead of the base set-up, so the class is known before any object is made.
        registerMissingClasses(kFocusClasses);
        TextEditTest::SetUp();
        // The focus guard lets a focus loss through only after its time.
        shared->setCurrentTime(10.0);
    }
    CTextView* focusable(const Texts& texts, const AttrList& attrs = {})
    {
        AttrList all{{"is-focusable", "true"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return editView(texts, all);
    }
    // Runs the event directly on the given view, without asking which view has the focus. The
    // caller has to check the returned error.
    static CError* key(CTextView* view, int32_t code, bool ctrl = false, bool shift = false)
    {
        CAttrMap args;
        args.get("keycode").setInt(code);
        args.get("is-ctrl").setInt(ctrl ? 1 : 0);
        args.get("is-shift").setInt(shift ? 1 : 0);
        return view->runEvent(CString("key-press"), args);
    }
    // Both events go to the same handler, so the trace shows their order as well as their content.
    void listenReports(CTextView* view)
    {
        for (const char* event : {CTextView::kTextChangedEvent, CTextView::kEditboxTextChangedEvent})
            object("ui.target")->listenObject(view->getFullName(), CString(event), CString("show"));
    }
    // Gives an empty string when no view has the focus.
    std::string focusName() const { return str(shared->getKeyFocusView()); }
    // Anchor first, then end, each as paragraph and position. Both are {-1, 0} when nothing was
    // ever selected.
    std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> selection()
    {
        return {at(w->selectionAnchor), at(w->selectionEnd)};
    }
};

TEST_F(TextFocusTest, TabFocusSelectsAllAndAClickFocusNothing)
{
    using Sel = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
    struct Case {
        bool isTab;
        // {1, 3} is the end of "two": paragraph 1, after its three characters.
        Sel selected;
    } cases[] = {
        {true, Sel{{0, 0}, {1, 3}}},
        {false, Sel{{-1, 0}, {-1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isTab);
        // A new view for each case, so the selection of the Tab case can't show up in the click
        // case.
        CTextView* view = focusable({"one", "two"});
        ASSERT_OK(shared->setKeyFocus(view, c.isTab));
        EXPECT_TRUE(view->isFocused());
        EXPECT_EQ(selection(), c.selected);
        ASSERT_OK(shared->setKeyFocus(nullptr));
        EXPECT_FALSE(view->isFocused());
    }
}

TEST_F(TextFocusTest, SelectAllOnFocusSelectsAgainOnTheFirstClick)
{
    using Sel = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
    CTextView* view = focusable({"one", "two"}, {{"is-select-all-on-focus", "true"}});
    ASSERT_OK(shared->setKeyFocus(view));
    EXPECT_EQ(selection(), (Sel{{0, 0}, {1, 3}}));
    // The click's height is taken from the laid-out paragraph, so it lands in "two" whatever the
    // line height is.
    const CTextWrapper::CParagraph& second = w->getParagraph(1);
    for (const char* event : {"mouse-press", "mouse-release"})
        ASSERT_OK(run(view, event, {{"x", "15"}, {"y", std::to_string(second.top + 2.0).c_str()}}));
    EXPECT_EQ(selection(), (Sel{{0, 0}, {1, 3}}));
    // The first click landed in paragraph 1, yet the caret is still in paragraph 0: that click
    // only selects again.
    EXPECT_EQ(at(w->caret), (std::pair<int32_t, int32_t>{0, 3}));
    // The next click places the caret.
    for (const char* event : {"mouse-press", "mouse-release"})
        ASSERT_OK(run(view, event, {{"x", "15"}, {"y", std::to_string(second.top + 2.0).c_str()}}));
    EXPECT_EQ(at(w->caret).first, 1);
    // Anchor and end at the same place mean an empty selection.
    EXPECT_EQ(at(w->selectionAnchor), at(w->selectionEnd));
}

TEST_F(TextFocusTest, EscapeGivesTheOldTextBackAndReportsTheCancel)
{
    // The view has one paragraph, so the 4 in the report can only come from this attribute.
    CTextView* view = focusable({"old"}, {{"paragraph-index", "4"}});
    listenReports(view);
    ASSERT_OK(shared->setKeyFocus(view));
    // With the caret at the start, "x" goes in front and gives "xold".
    placeCaret(0, 0);
    ASSERT_OK(key(view, 'x'));
    EXPECT_EQ(texts(), Texts{"xold"});
    ASSERT_OK(key(view, PrivateKey::kEscape));
    EXPECT_EQ(focusName(), "");
    EXPECT_FALSE(view->isFocused());
    EXPECT_EQ(texts(), Texts{"old"});
    // The report carries the restored text and not "xold", and no text-changed event comes with
    // it.
    EXPECT_EQ(trace(), (Trace{"target.show event-name=editbox-text-changed is-cancelled=1 paragraph-index=4 "
                              "sender=ui.main.edit0 text=old"}));
}

TEST_F(TextFocusTest, ReturnEndsTheEditOfAViewThatAcceptsIt)
{
    struct Case {
        const char* acceptEnter;
        Texts texts;
        bool focused;
    } cases[] = {
        {"true", {"ab"}, false},
        {"false", {"", "ab"}, true},
    };
    // At position 0 Return either ends the edit and leaves "ab" whole, or splits it into an empty
    // paragraph and "ab" and keeps the focus.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceptEnter);
        CTextView* view = focusable({"ab"}, {{"is-accept-enter", c.acceptEnter}});
        ASSERT_OK(shared->setKeyFocus(view));
        placeCaret(0, 0);
        trace().clear();
        // Listening starts after the focus and the caret are set, so the trace holds only what the
        // key causes.
        listenReports(view);
        ASSERT_OK(key(view, PrivateKey::kEnter));
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(view->isFocused(), c.focused);
        if (!c.focused) {
            // Nothing was typed, yet both reports arrive, text-changed first.
            EXPECT_EQ(trace(), (Trace{"target.show event-name=text-changed sender=" + str(view->getFullName()),
                                      "target.show event-name=editbox-text-changed is-cancelled=0 "
                                      "paragraph-index=0 sender=" + str(view->getFullName()) + " text=ab"}));
        }
        // The view of the "false" case still has the focus here.
        ASSERT_OK(shared->setKeyFocus(nullptr));
    }
}

TEST_F(TextFocusTest, CaretBlinksOnTheWindowTimerOnlyWhileFocused)
{
    CTextView* view = focusable({"ab"});
    CObject* timer = object("ui.main.window-renderer.cursor-timer");
    ASSERT_NE(timer, nullptr);
    // Raises one tick and runs the queued work, so the returned state is the one after the view
    // has handled it.
    const auto tick = [&] {
        EXPECT_OK(timer->raiseEvent(CString("tick")));
        loop.runPending();
        return w->caretVisible;
    };
    ASSERT_OK(shared->setKeyFocus(view));
    placeCaret(0, 0);
    ASSERT_TRUE(w->caretVisible);
    // The tick right after the focus, and right after a key, holds the caret.
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
    EXPECT_TRUE(tick());
    // Typing renews the hold: the next tick leaves the caret visible and only the one after hides
    // it.
    ASSERT_OK(key(view, 'x'));
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
    // After the blur the view no longer listens.
    ASSERT_OK(shared->setKeyFocus(nullptr));
    const bool after = w->caretVisible;
    // More than one tick, because a single one might be a held tick and would prove nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), after);
}

// Adds a tab group to the focus fixture. Tests choose members by index, and the index is also the
// order in which Tab visits them.
class TextTabTest : public TextFocusTest {
protected:
    // Three members of the tab group "g", each 300 x 200.
    void makeGroup(const AttrList& secondAttrs = {})
    {
        const AttrList group{{"tab-group", "g"}, {"value-list-manual-tag", CValueList::kTag}};
        // A copy, so the extra attributes reach the second member only.
        AttrList second(group);
        second.insert(second.end(), secondAttrs.begin(), secondAttrs.end());
        // A braced list is evaluated from left to right, so the views are made in this order. The
        // first one is then "ui.main.edit0" when the test has made no view before, which the
        // temporary edit box test relies on.
        members = {focusable({"first"}, group), focusable({"second"}, second), focusable({"third"}, group)};
    }
    // Plain pointers: they are stale once a test destroys the views, until makeGroup fills the
    // list again.
    std::vector<CTextView*> members;
};

TEST_F(TextTabTest, TabWrapsAroundTheGroupBothWays)
{
    makeGroup();
    // Starting at the last member makes Tab wrap to the first, and Shift+Tab from there wraps
    // back.
    ASSERT_OK(shared->setKeyFocus(members[2]));
    ASSERT_OK(key(members[2], PrivateKey::kTab));
    EXPECT_EQ(focusName(), str(members[0]->getFullName()));
    // Tab focus selects the whole text.
    CTextWrapper* first = members[0]->getWrapper();
    EXPECT_NE(at(first->selectionAnchor), at(first->selectionEnd));
    ASSERT_OK(key(members[0], PrivateKey::kTab, false, true));
    EXPECT_EQ(focusName(), str(members[2]->getFullName()));
}

TEST_F(TextTabTest, HiddenAndDisabledMembersAreSkipped)
{
    for (const char* attr : {"is-visible", "is-disabled"}) {
        SCOPED_TRACE(attr);
        makeGroup();
        // The two attributes work in opposite directions: "false" hides a view, "true" disables
        // it.
        ASSERT_OK(members[1]->setAttribute(CString(attr), CString(std::string(attr) == "is-visible" ? "false" : "true")));
        ASSERT_OK(shared->setKeyFocus(members[0]));
        ASSERT_OK(key(members[0], PrivateKey::kTab));
        EXPECT_EQ(focusName(), str(members[2]->getFullName()));
        // The focus is dropped before the members are destroyed. They must go, because the next
        // round fills the same group "g" and Tab would otherwise meet the old views too.
        ASSERT_OK(shared->setKeyFocus(nullptr));
        for (CTextView* member : members)
            CObject::destroy(member);
    }
}

TEST_F(TextTabTest, GroupWhoseOtherMembersAreHiddenKeepsTheFocus)
{
    makeGroup();
    // With members 1 and 2 hidden, the search comes round to the view it started from.
    for (int i : {1, 2})
        ASSERT_OK(members[size_t(i)]->setAttribute(CString("is-visible"), CString("false")));
    ASSERT_OK(shared->setKeyFocus(members[0]));
    ASSERT_OK(key(members[0], PrivateKey::kTab));
    EXPECT_EQ(focusName(), str(members[0]->getFullName()));
}

TEST_F(TextTabTest, TabInATemporaryEditBoxMovesFromItsOwner)
{
    makeGroup();
    // The box is not in the group itself; its owner, "ui.main.edit0", is members[0]. Tab therefore
    // goes to member 1, and Shift+Tab wraps back to member 2.
    CTextView* box = focusable({"box"}, {{"temp-editbox-owner", "ui.main.edit0"}});
    ASSERT_OK(shared->setKeyFocus(box));
    ASSERT_OK(key(box, PrivateKey::kTab));
    EXPECT_EQ(focusName(), str(members[1]->getFullName()));
    // The first Tab moved the focus away, so the box needs it again.
    ASSERT_OK(shared->setKeyFocus(box));
    ASSERT_OK(key(box, PrivateKey::kTab, false, true));
    EXPECT_EQ(focusName(), str(members[2]->getFullName()));
}

TEST_F(TextTabTest, TabOntoAnEditOnSingleClickViewOpensItsEditBox)
{
    makeGroup({{"is-editbox-on-singleclick", "true"}, {"is-read-only", "true"}});
    ASSERT_OK(shared->setKeyFocus(members[0]));
    ASSERT_OK(key(members[0], PrivateKey::kTab));
    // The box is only requested here, as no area update runs in this test.
    EXPECT_TRUE(members[1]->isEditBoxPending());
    EXPECT_EQ(members[1]->getPendingEditParagraph(), 0);
}

TEST_F(TextFocusTest, VirtualKeyboardKeysBecomeKeyPresses)
{
    CTextView* view = focusable({""});
    CObject* caps = make(ui(), "test:recording-target", "caps", {{"is-active", "0"}});
    struct Case {
        const char* key;
        bool capsOn;
        const char* typed;
    } cases[] = {
        {"q", false, "q"}, {"q", true, "q"}, {"Q", false, "q"}, {"Q", true, "Q"}, {"1", false, "1"},
        {"Send", false, "s"},
    };
    ASSERT_OK(shared->setKeyFocus(view));
    placeCaret(0, 0);
    std::string expected;
    // The cases type into one view, so the text grows from case to case up to "qqqQ1s".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_OK(caps->setAttributeInt(CString("is-active"), c.capsOn ? 1 : 0));
        ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", c.key}, {"caps-button", "ui.caps"}}));
        expected += c.typed;
        EXPECT_EQ(texts(), Texts{expected});
    }
    // CAPS with a caps button toggles it and types nothing; without one it
    // sends a code that editing ignores.
    ASSERT_OK(caps->setAttributeInt(CString("is-active"), 1));
    ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", "CAPS"}, {"caps-button", "ui.caps"}}));
    EXPECT_FALSE(caps->getAttrBool(CString("is-active")));
    ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", "CAPS"}}));
    ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", "Bkspace"}}));
    // One character less, "qqqQ1", shows that Bkspace deleted and that neither CAPS press typed
    // anything.
    EXPECT_EQ(texts(), Texts{expected.substr(0, expected.size() - 1)});
    ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", "OK"}}));
    // OK acts like Return: this view does not accept Enter as the end of the edit, so a new empty
    // paragraph follows and the focus stays.
    EXPECT_EQ(texts(), (Texts{expected.substr(0, expected.size() - 1), ""}));
    ASSERT_OK(run(view, "virtual-keyboard-press", {{"key", "Cancel"}}));
    EXPECT_EQ(focusName(), "");
}

TEST_F(TextFocusTest, VirtualKeyboardFocusSetsTheFocusGuardAndQueuesTheKeyboard)
{
    // The settings object already there has to go first, so that the one made next is the one the
    // view finds.
    CObject::destroy(object(CTextView::kGlobalSettingsPath));
    auto* settings = dynamic_cast<CGlobalSettings*>(
            make(ui(), CGlobalSettings::kTag, "global-settings", {{"show-virtual-keyboard", "true"}}));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isShowVirtualKeyboard());
    CTextView* view = focusable({"ab"}, {{"is-virtual-keyboard-allowed", "true"}});
    ASSERT_OK(shared->setKeyFocus(view));
    EXPECT_TRUE(view->isVirtualKeyboardPending());
    // The clock stands at 10.0 from the set-up, and the guard lasts 0.2 beyond it.
    EXPECT_DOUBLE_EQ(recorder->getFocusGuardTime(), 10.2);
    // Within the guard time a focus loss keeps the focus.
    ASSERT_OK(recorder->runEvent(CString("focus-lost")));
    EXPECT_TRUE(view->isFocused());
}

} // namespace zel::test

namespace zel::test {

TEST_F(TextFocusTest, NewTitleReachesAFocusedViewOnlyWithUpdateWhenFocused)
{
    struct Case {
        const char* updateWhenFocused;
        Texts texts;
        bool allSelected;
    } cases[] = {
        {"false", {"old"}, false},
        {"true", {"new"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateWhenFocused);
        CTextView* view = focusable({"old"}, {{"do-update-when-focused", c.updateWhenFocused}});
        ASSERT_OK(shared->setKeyFocus(view));
        // Placing the caret clears any selection made on focus, so a selection found later comes
        // from the new title.
        placeCaret(0, 1);
        ASSERT_OK(view->setAttribute(CString("title"), CString("new")));
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(at(w->selectionAnchor) != at(w->selectionEnd), c.allSelected);
        if (c.allSelected) {
            // The selection ends after the three characters of "new".
            EXPECT_EQ(at(w->selectionEnd), (std::pair<int32_t, int32_t>{0, 3}));
        }
        ASSERT_OK(shared->setKeyFocus(nullptr));
    }
}


} // namespace zel::test
