// The text view's edit box requests and results, and the height that
// follows the text.
#include "UI/Text/TextViewFixture.h"
#include "UI/Views/CLayoutDriver.h"
#include "UI/Views/CViewArea.h"

namespace zel::test {

// Checks how a text view asks for an edit box, makes it and takes its result, and how the view's
// height follows its text. startParagraphEdit only leaves a request; the box appears, or the error
// comes back, in the next handleViewAreaUpdate, so the tests make the two calls in that order. A
// result returns as an event with a text and may change a paragraph, which listeners on
// "ui.target" see in the trace. The same area update writes the "height" attribute from the
// measured text and "max-text-height".
TEST_F(TextViewTest, EditBoxResultChangesTheParagraphUnlessCancelled)
{
    CTextView* view = textView("text", {{"title", "old"}, {"editbox-empty-value", "(none)"}});
    object("ui.target")
            ->listenObject(view->getFullName(), CString(CTextView::kParagraphTextChangedEvent), CString("select"));
    // The index is 0 in the "an empty text" case too, though its arguments carry no
    // "paragraph-index".
    const std::string changed = "target.select event-name=paragraph-text-changed paragraph-index=0 sender=ui.main.text";
    struct Case {
        const char* what;
        ViewAttrs args;
        const char* text;
        Trace trace;
    } cases[] = {
        {"cancelled", {{"is-cancelled", "true"}, {"text", "new"}}, "old", {}},
        {"the same text", {{"text", "old"}}, "old", {}},
        {"a new text", {{"text", "new"}, {"paragraph-index", "0"}}, "new", {changed}},
        {"an empty text", {{"text", ""}}, "(none)", {changed}},
    };
    // The cases share one view and run in order: the first two need the paragraph to be still
    // "old". Were "new" set first, the text "old" would count as a change and be reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace().clear();
        EXPECT_OK(run(view, CTextView::kEditboxTextChangedEvent, c.args));
        // An empty result shows as "(none)" because the view was made with that
        // "editbox-empty-value".
        EXPECT_EQ(paragraphs(view), (std::vector<std::string>{c.text}));
        EXPECT_EQ(trace(), c.trace);
    }
}

TEST_F(TextViewTest, EditDelayTimerStartsTheEditOfTheSelectedParagraph)
{
    CTextView* view = textView("text", {{"title", "x"}});
    // The timer's event is run by hand, so the test waits for no real delay.
    ASSERT_OK(view->runEvent(CString("editbox-timer")));
    EXPECT_TRUE(view->isEditBoxPending());
    // Nothing was selected in this view, so the request carries -1 instead of a paragraph.
    EXPECT_EQ(view->getPendingEditParagraph(), -1);
}

TEST_F(TextViewTest, EditBoxFromAMissingTemplateReportsItAtTheAreaUpdate)
{
    CTextView* view = textView("text", {{"title", "x"}, {"editbox-popup-tag", "no-such-box"}});
    // The start succeeds although the template does not exist, since the tag is looked up only
    // when the box is made.
    ASSERT_OK(view->startParagraphEdit(0, false));
    EXPECT_TRUE(view->isEditBoxPending());
    CError* err = view->handleViewAreaUpdate({0, 0, 50, 20}, {0, 0, 50, 20});
    // A failed attempt uses up the request as well, so a later area update has nothing left to
    // retry.
    EXPECT_FALSE(view->isEditBoxPending());
    EXPECT_EQ(message(err), "Run-time template 'no-such-box' does not exist.");
}

TEST_F(TextViewTest, HeightFollowsTheTextUpToTheMaximum)
{
    makeFont();
    struct Case {
        const char* maximum;
        double height; // -1: untouched; -2: the text's height + 0.3
    } cases[] = {
        {"200", -2.0},
        {"20", 20.0},
        {"1", -1.0},
    };
    int n = 0;
    // The views all stay under the main view until the test ends, so each takes a name of its own:
    // "v0", "v1", "v2".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(),
                                   {{"font-name", "ui.font"}, {"title", "a[BR]b"}, {"max-text-height", c.maximum}});
        ASSERT_OK(view->handleViewAreaUpdate({0, 0, 50, 20}, {0, 0, 50, 20}));
        double width = 0.0;
        double text = 0.0;
        view->getWrapper()->getTextSize(width, text);
        // The height may go up to 8 over the maximum before it is cut. Only a text above 20 + 8 =
        // 28 makes the "20" case give exactly 20.
        ASSERT_GT(text, 28.0);
        // A maximum of 1 is not applied at all: the attribute is not even created.
        if (c.height == -1.0)
            EXPECT_FALSE(view->hasAttr(CString("height")));
        else
            EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("height")), c.height == -2.0 ? text + 0.3 : c.height);
    }
}

} // namespace zel::test

namespace zel::test {

TEST_F(TextViewTest, EditBoxMadeAtTheAreaUpdateFromItsTemplate)
{
    CTextView* view = textView("text", {{"title", "first"},
                                        {"editbox-popup-tag", "test:editbox"},
                                        {"editbox-placement", "overlay"},
                                        {"text-alignment", "left"},
                                        {"editbox-text-alignment", "inherit"},
                                        {"editbox-text-alignment-v", "top"},
                                        {"inner-border", "6"}});
    object("ui.target")->listenObject(view->getFullName(), CString("editbox-shown"), CString("show"));
    ASSERT_OK(view->startParagraphEdit(-1, true));
    ASSERT_OK(view->handleViewAreaUpdate({0, 0, 50, 20}, {0, 0, 50, 20}));
    CObject* box = view->findObject(CString(".temp-editbox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(attr(box, "title"), "");  // no selected paragraph: the empty default one
    EXPECT_EQ(attr(box, "paragraph-index"), "-1");
    // "inherit" takes the view's own "left", while the vertical alignment is passed on as given.
    EXPECT_EQ(attr(box, "text-alignment"), "left");
    EXPECT_EQ(attr(box, "text-alignment-v"), "top");
    // The left part equals the inner border of 6; the top stays 0 because the request names no
    // paragraph.
    EXPECT_EQ(attr(box, "outer-border"), "L6.0000 T0.0000");
    EXPECT_EQ(attr(box, "placement-match"), "ui.main.text");
    EXPECT_EQ(attr(box, "temp-editbox-owner"), "ui.main.text");
    EXPECT_EQ(attr(box, "virtual-keyboard-tag"), "ui:virtual-keyboard");
    EXPECT_EQ(attr(box, "z-index"), std::to_string(view->getZIndex() + 10000));
    // Compared before the loop runs, so the event has to be sent within the area update itself.
    EXPECT_EQ(trace(), (Trace{"target.show event-name=editbox-shown sender=ui.main.text"}));

    // The read-out's result closes the box and changes the text.
    CAttrMap args;
    args.get("text").setText("edited");
    // The box was opened for paragraph -1, so the result has to name paragraph 0 itself.
    args.get("paragraph-index").setInt(0);
    // Raised on the read-out inside the box and not on the view, so the check covers the way from
    // the box to its owner.
    ASSERT_OK(box->findObject(CString(".readout"))->raiseEvent(CString(CTextView::kEditboxTextChangedEvent), args));
    // The changed text and the removal of the box are checked only after the queued work has run.
    loop.runPending();
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"edited"}));
    EXPECT_EQ(view->findObject(CString(".temp-editbox")), nullptr);
}

} // namespace zel::test

namespace zel::test {

TEST_F(TextViewTest, EditBoxOuterBorderFromTheEditedParagraphsTop)
{
    makeFont();
    // Lines of 18 pixels; a paragraph's top lies before its spacing, so a
    // spacing of 6.5 puts paragraph 2 at 18 + 6.5 + 18 = 42.5.
    valueList("items", {"a", "b", "c"});
    CTextView* view = textView("text", {{"font-name", "ui.font"},
                                        {"text-source", "ui.items"},
                                        {"text-source-single-value", "-1"},
                                        {"text-alignment-v", "top"},
                                        {"paragraph-spacing", "6.5"},
                                        {"editbox-popup-tag", "test:editbox"},
                                        {"editbox-placement", "overlay"},
                                        {"inner-border", "6"}});
    // The loop below reads paragraph 2, so the test must stop here if the list did not give three
    // paragraphs.
    ASSERT_EQ(paragraphs(view).size(), 3u);
    struct Case {
        int32_t paragraph;
        const char* border;
    } cases[] = {
        {0, "L6.0000 T0.0000"},
        {2, "L6.0000 T42.5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraph);
        ASSERT_OK(view->startParagraphEdit(c.paragraph, false));
        // The text is 3 x 18 + 2 x 6.5 = 67 high, so an area 80 high holds all of it.
        ASSERT_OK(view->handleViewAreaUpdate({0, 0, 50, 80}, {0, 0, 50, 80}));
        // 21.25 is half of 42.5 and not the distance between paragraphs: it fits 0 and 2 only. A
        // case for paragraph 1, whose top is at 18, would need another formula.
        ASSERT_EQ(view->getWrapper()->getParagraph(c.paragraph).top, c.paragraph * 21.25);
        CObject* box = view->findObject(CString(".temp-editbox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(attr(box, "outer-border"), c.border);
        EXPECT_EQ(attr(box, "paragraph-index"), std::to_string(c.paragraph));
        // The old box has to be gone before the next case, or the lookup of ".temp-editbox" could
        // find it again.
        ASSERT_OK(view->closeEditBox());
        loop.runPending();
    }
}

} // namespace zel::test

namespace zel::test {

TEST_F(TextViewTest, HeightFollowsATextUpToEightUnitsOverTheMaximum)
{
    makeFont();
    // Two lines of 18 and a spacing of 14: a text 50 high.
    valueList("items", {"a", "b"});
    struct Case {
        const char* maximum;
        double height; // -1: untouched
    } cases[] = {
        {"45", 50.3},
        {"40", 40.0},
        {"1", -1.0},
    };
    int n = 0;
    // With a text of 50, a maximum of 45 is exceeded by 5, within the 8 allowed, and gives 50 +
    // 0.3. A maximum of 40 is exceeded by 10 and gives 40, and 1 leaves the height alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        CTextView* view =
            textView(("v" + std::to_string(n++)).c_str(),
                     {{"font-name", "ui.font"}, {"text-source", "ui.items"}, {"text-source-single-value", "-1"},
                      {"paragraph-spacing", "14"}, {"max-text-height", c.maximum}});
        ASSERT_OK(view->handleViewAreaUpdate({0, 0, 50, 20}, {0, 0, 50, 20}));
        double width = 0.0;
        double text = 0.0;
        view->getWrapper()->getTextSize(width, text);
        // The expected heights are fixed numbers that hold only for a text of exactly 50.
        ASSERT_EQ(text, 50.0);
        if (c.height < 0.0)
            EXPECT_FALSE(view->hasAttr(CString("height")));
        else
            EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("height")), c.height);
    }
}

} // namespace zel::test

namespace zel::test {

// Through the layout driver as a window runs it, not a direct report: the
// view's rectangle stays the same when the edit starts.
TEST_F(TextViewTest, EditBoxOpensWhenTheLayoutRunsWithoutTheViewMoving)
{
    // The fixed width and height keep the rectangle equal in both layout runs.
    CTextView* view = textView("text", {{"title", "first"},
                                        {"editbox-popup-tag", "test:editbox"},
                                        {"editbox-placement", "overlay"},
                                        {"width", "50"},
                                        {"height", "20"}});
    ASSERT_NE(view->getArea(), nullptr);
    // The first run settles the rectangle before any request exists, so the second one finds the
    // view unmoved.
    ASSERT_OK(CLayoutDriver::updateLayoutNow(view->getArea()));
    ASSERT_EQ(view->findObject(CString(".temp-editbox")), nullptr);
    ASSERT_OK(view->startParagraphEdit(0, false));
    ASSERT_OK(CLayoutDriver::updateLayoutNow(view->getArea()));
    EXPECT_FALSE(view->isEditBoxPending());
    EXPECT_NE(view->findObject(CString(".temp-editbox")), nullptr);
}

} // namespace zel::test
