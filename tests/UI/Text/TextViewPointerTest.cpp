// The text view's pointer input: a list that selects and reports its
// choice, double clicks, the click-to-edit timer, removable items and the
// wheel; control events run on the view as the window's dispatch runs them.
#include "Core/CLoadTime.h"
#include "Graphics/CImageSet.h"
#include "UI/Text/ResultReceiver.h"
#include "UI/Text/TextEditFixture.h"
#include "UI/Text/WheelBar.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cstdio>

namespace zel::test {

namespace {

// Each row ties a tag to its factory and its binding function. CWheelBar is bound with
// CView::bindClass, so it brings no attributes or events of its own to the class system.
const CCreatorRecord kPointerClasses[] = {
    {CResultReceiver::kTag, &CResultReceiver::create, &CResultReceiver::bindClass},
    {CWheelBar::kTag, &CWheelBar::create, &CView::bindClass},
};

} // namespace

// Runs mouse events straight on a text view and checks what it selects, reports and removes. A
// test builds its view first. That leaves the view's wrapper in the inherited w, which rowY and
// the selection checks read, so they concern the view built last.
class TextPointerTest : public TextEditTest {
protected:
    void SetUp() override
    {
        // The classes are registered before the base set-up, so their tags are known before
        // anything is made from them.
        registerMissingClasses(kPointerClasses);
        TextEditTest::SetUp();
    }

    // A read-only, hoverable and selectable list of the value list
    // "ui.items", laid out 300 x 200.
    CTextView* listView(const std::vector<std::string>& items, const AttrList& attrs = {})
    {
        // The value list is made before the view because the view names it by path in
        // "text-source". Building a second list in the same test needs the old "ui.items" and the
        // old view out of the way.
        valueList("items", items);
        AttrList all = layoutAttrs();
        all.insert(all.end(), {{"text-source", "ui.items"},
                               {"is-read-only", "true"},
                               {"is-paragraph-hoverable", "true"},
                               {"is-paragraph-selectable", "true"},
                               {"selected-paragraph", "-1"},
                               {"text-source-single-value", "-1"}});
        // The caller's attributes come after the defaults. The callers here only add keys and
        // repeat none of the six set just above.
        all.insert(all.end(), attrs.begin(), attrs.end());
        CTextView* made = textView("list", all);
        EXPECT_OK(main->updateLayout());
        w = made->getWrapper();
        return made;
    }
    // The middle of paragraph i in view coordinates (x 5).
    double rowY(int32_t i) const
    {
        // The wrapper is laid out again first, so that top and height are current after a text
        // change or a removal. A line with top 20 and height 10 gives 25. The value is not divided
        // by the window scale.
        w->updateLayout();
        const CTextWrapper::CParagraph& p = w->getParagraph(i);
        return p.top + p.height / 2.0;
    }
    // Runs one control event on the view. "is-button-l" is 1 for moves and releases too, so these
    // events cannot tell a view by that flag that the button is up. The arguments are local, so
    // whatever a handler writes into them is lost to the caller.
    static CError* mouse(CTextView* view, const char* event, double x, double y, bool doubleClick = false)
    {
        CAttrMap args;
        args.get("x").setDouble(x);
        args.get("y").setDouble(y);
        args.get("is-double-click").setInt(doubleClick ? 1 : 0);
        args.get("is-button-l").setInt(1);
        return view->runEvent(CString(event), args);
    }
    // The move comes first so that the row is hovered before the press, as with a real pointer.
    // The choice itself is made at the release, which other tests here also send alone.
    void click(CTextView* view, double y, double x = 5.0)
    {
        EXPECT_OK(mouse(view, "mouse-move", x, y));
        EXPECT_OK(mouse(view, "mouse-press", x, y));
        EXPECT_OK(mouse(view, "mouse-release", x, y));
    }
    // The target hears the view's selection event and records it as its own "select" event, which
    // gives the trace line kSelected.
    void listenSelection(CTextView* view)
    {
        object("ui.target")
                ->listenObject(view->getFullName(), CString(CTextView::kSelectedParagraphChangedEvent),
                               CString("select"));
    }
    // The sender is spelled out, so the line fits only a view called "list" under "ui.main".
    static constexpr const char* kSelected = "target.select event-name=selected-paragraph-changed sender=ui.main.list";
};

// Two objects take part in the report: the index is written to the "chosen" attribute of
// "ui.result" itself, while the "popup-result" event goes to the receiver its "redirect" attribute
// names. The selection event comes before both entries of the redirect in the trace.
TEST_F(TextPointerTest, ChoiceGoesToTheResultTargetAndItsRedirect)
{
    make(ui(), CResultReceiver::kTag, "receiver", {});
    CObject* target = make(ui(), "test:recording-target", "result", {{"redirect", "ui.receiver"}});
    CTextView* view = listView({"alpha", "beta", "gamma"}, {{"result-target", "ui.result"},
                                                           {"result-target-index-attr", "chosen"},
                                                           {"result-target-redirect-attr", "redirect"}});
    listenSelection(view);
    trace().clear();
    click(view, rowY(2));
    EXPECT_EQ(w->selectedParagraph, 2);
    EXPECT_EQ(attr(target, "chosen"), "2");
    EXPECT_EQ(trace(), (Trace{kSelected, "receiver.popup-result index=2 list-id=-1 source-popup=ui.main text=gamma"}));

    // The same item again reports nothing without "do-send-same-result".
    trace().clear();
    click(view, rowY(2));
    EXPECT_EQ(trace(), Trace{});
}

TEST_F(TextPointerTest, SameItemIsReportedAgainWithSendSameResult)
{
    make(ui(), CResultReceiver::kTag, "receiver", {});
    make(ui(), "test:recording-target", "result", {{"redirect", "ui.receiver"}});
    CTextView* view = listView({"alpha", "beta"}, {{"result-target", "ui.result"},
                                                  {"result-target-redirect-attr", "redirect"},
                                                  {"do-send-same-result", "true"}});
    listenSelection(view);
    click(view, rowY(1));
    trace().clear();
    // The selection stays at 1, yet both the selection event and the result are sent again. The
    // trace was cleared after the first click, so the two entries can only come from this one.
    click(view, rowY(1));
    EXPECT_EQ(trace(), (Trace{kSelected, "receiver.popup-result index=1 list-id=-1 source-popup=ui.main text=beta"}));
}

TEST_F(TextPointerTest, ReleaseOverNoLineOrAnUnavailableOneDoesNothing)
{
    CTextView* view = listView({"alpha", "beta", "[N/A]gamma"});
    listenSelection(view);
    click(view, rowY(0));
    trace().clear();
    // Row 2 carries the "[N/A]" mark, and 150 further down there is no line at all. Only the
    // release is sent, so the step that chooses is tested by itself, and the earlier choice of row
    // 0 has to survive it.
    for (double y : {rowY(2), rowY(2) + 150.0}) {
        SCOPED_TRACE(y);
        EXPECT_OK(mouse(view, "mouse-release", 5.0, y));
        EXPECT_EQ(w->selectedParagraph, 0);
        EXPECT_EQ(trace(), Trace{});
    }
}

TEST_F(TextPointerTest, DoubleClickOnAnUnavailableItemIsASingleClick)
{
    CTextView* view = listView({"alpha", "[N/A]beta"});
    CAttrMap args;
    args.get("x").setDouble(5.0);
    args.get("y").setDouble(rowY(1));
    args.get("is-double-click").setInt(1);
    // The handler is called directly rather than through mouse(), because the test reads back the
    // argument map: on an unavailable item the press rewrites "is-double-click" from 1 to 0 in
    // place.
    ASSERT_OK(view->onMousePress(args));
    EXPECT_EQ(args.get("is-double-click").getInt(), 0);
}

TEST_F(TextPointerTest, DoubleClickOnAReadOnlyListIsReportedAndStartsNoEdit)
{
    CTextView* view = listView({"alpha", "beta"}, {{"is-editbox-on-click", "true"},
                                                  {"interval-timer-tag", "ui:interval-timer"},
                                                  {"paragraph-click-edit-delay", "0.5"}});
    object("ui.target")->listenObject(view->getFullName(), CString("paragraph-dbl-clicked"), CString("show"));
    const std::string reported = "target.show event-name=paragraph-dbl-clicked sender=ui.main.list";
    // No selected paragraph yet: nothing is reported.
    ASSERT_OK(mouse(view, "mouse-press", 5.0, rowY(0), true));
    // The press leaves the selection at -1, and a double click is reported only for a selected
    // paragraph. It is the release that follows which chooses row 0.
    EXPECT_EQ(trace(), Trace{});
    ASSERT_OK(mouse(view, "mouse-release", 5.0, rowY(0)));
    EXPECT_EQ(w->selectedParagraph, 0);

    ASSERT_OK(mouse(view, "mouse-press", 5.0, rowY(0), true));
    // With row 0 selected, the report comes at the press, before the release.
    EXPECT_EQ(trace(), Trace{reported});
    ASSERT_OK(mouse(view, "mouse-release", 5.0, rowY(0)));
    // A plain second click on the selected row would start the edit timer under these attributes.
    // The release that ends a double click must not.
    EXPECT_EQ(view->getEditDelayTimer(), nullptr);
}

TEST_F(TextPointerTest, SecondClickOnTheSelectedItemStartsTheEditTimer)
{
    CTextView* view = listView({"alpha", "beta"}, {{"is-editbox-on-click", "true"},
                                                  {"interval-timer-tag", "ui:interval-timer"},
                                                  {"paragraph-click-edit-delay", "0.5"}});
    // The first click only chooses row 1. The timer needs a click on a row that was already
    // selected.
    click(view, rowY(1));
    EXPECT_EQ(view->getEditDelayTimer(), nullptr);
    click(view, rowY(1));
    CObject* timer = view->getEditDelayTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getAttrDouble(CString("interval")), 0.5);
    EXPECT_EQ(view->findObject(CString(".editbox-timer")), timer);

    // The delay passes on the timers' clock (moved by moving the load time
    // back): at the next render the edit of the selected paragraph starts.
    const uint64_t loaded = loadTime();
    // Moving the load time back by n seconds makes the clock read n seconds later; 0.2 becomes
    // 200000000 nanoseconds. The shifts add up: after the first call 0.2 s have passed, short of
    // the 0.5 s delay, and after the second 0.6 s, which is past it.
    const auto renderAfter = [&](double seconds) {
        setLoadTime(loadTime() - uint64_t(seconds * 1e9));
        EXPECT_OK(recorder->raiseEvent(CString(CWindowRenderer::kRenderEvent)));
        loop.runPending();
    };
    renderAfter(0.2);
    EXPECT_FALSE(view->isEditBoxPending());
    renderAfter(0.4);
    // The load time is global, so it is put back before the checks. The checks since it was saved
    // are EXPECTs, which do not leave the test early and so cannot skip this line.
    setLoadTime(loaded);
    EXPECT_TRUE(view->isEditBoxPending());
    // The timer is gone once it has fired, which lets a later click start a fresh one.
    EXPECT_EQ(view->getEditDelayTimer(), nullptr);

    // A second click starts a new timer, and a release elsewhere stops it.
    click(view, rowY(1));
    ASSERT_NE(view->getEditDelayTimer(), nullptr);

    // A release on another item stops it.
    click(view, rowY(0));
    EXPECT_EQ(view->getEditDelayTimer(), nullptr);
    EXPECT_EQ(view->findObject(CString(".editbox-timer")), nullptr);
}

TEST_F(TextPointerTest, ClickOnTheSelectedItemClosesThePopupWithClickCancels)
{
    CTextView* view = listView({"alpha", "beta"}, {{"is-selected-paragraph-click-cancels", "true"}});
    // Counts over the whole record, which is not cleared between the clicks, so the 1 after the
    // second click means that click alone asked for the close.
    const auto closes = [this] {
        const std::vector<std::string> events = recorder->events();
        return std::count(events.begin(), events.end(), "close-window");
    };
    click(view, rowY(0));
    EXPECT_EQ(closes(), 0);
    click(view, rowY(0));
    EXPECT_EQ(closes(), 1);
}

// Adds lists whose rows can be removed by a glyph. The glyph belongs to the hovered row, a press
// on it arms the removal, and a release on it carries the removal out. The helpers follow that
// order: glyphPoint hovers and measures, pressGlyph arms and leaves the release to the test.
class TextRemovalTest : public TextPointerTest {
protected:
    void SetUp() override
    {
        TextPointerTest::SetUp();
        auto* setObject = dynamic_cast<CImageSetObject*>(make(ui(), CImageSetObject::kTag, "glyphs", {}));
        ASSERT_NE(setObject, nullptr);
        auto* set = new CImageSet();
        set->setImage(0, solidGlyph(12, 12, 0, 0, 0.0));
        // The range "X" leads to the image stored at index 0. The lists name the same "X" as their
        // remove glyph, and without an image the glyph would have no area to press.
        set->setRange(CString("X"), 0, 0);
        setObject->setImageSet(set);
    }
    CTextView* removableList(const std::vector<std::string>& items)
    {
        return listView(items, {{"is-paragraph-removable", "true"},
                                {"remove-paragraph-image-set", "ui.glyphs"},
                                {"remove-paragraph-glyph", "X"}});
    }
    // The middle of the remove glyph of paragraph i, view coordinates.
    CViewPoint glyphPoint(CTextView* view, int32_t i)
    {
        // Hovering row i decides which row the glyph is placed on, so this has to come before the
        // placing.
        EXPECT_OK(mouse(view, "mouse-move", 5.0, rowY(i)));
        view->placeRemoveGlyph(false);
        const std::array<int32_t, 4>& g = view->getRemoveGlyphRect();
        const CViewRect& frame = view->getArea()->getFrameRect();
        EXPECT_GT(g[2], 0);
        // The glyph rectangle and the frame share one coordinate system, so the frame's origin is
        // taken off to get view coordinates, and half the size is added for the middle. A glyph at
        // 310, 20 of 12 x 12 in a frame at 20, 10 gives 296, 16.
        return CViewPoint{g[0] - frame.x + g[2] / 2.0, g[1] - frame.y + g[3] / 2.0};
    }
    void pressGlyph(CTextView* view, int32_t i)
    {
        const CViewPoint p = glyphPoint(view, i);
        // The view learns at a move that the pointer is over the glyph, so the press needs this
        // move before it.
        EXPECT_OK(mouse(view, "mouse-move", p.x, p.y));
        EXPECT_TRUE(view->isOverRemoveGlyph());
        EXPECT_OK(mouse(view, "mouse-press", p.x, p.y));
        EXPECT_TRUE(view->isRemovePressed());
    }
    // Reads the source list rather than the view, so a test can check that both lost the same
    // item.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<CValueList*>(object("ui.items"));
        for (int32_t i = 0; i < list->getShownItems().count(); ++i)
            out.push_back(str(list->getShownItems()[i]));
        return out;
    }
};

TEST_F(TextRemovalTest, RemovalKeepsTheSelectionOnItsItem)
{
    // Row 1, "b", is selected each time. Removing row 2 behind it leaves the index at 1, removing
    // row 1 itself clears it to -1, and removing row 0 before it shifts it to 0.
    struct Case {
        int32_t removed;
        std::vector<std::string> left;
        int32_t selected;
    } cases[] = {
        {2, {"a", "b"}, 1},
        {1, {"a", "c"}, -1},
        {0, {"b", "c"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        CTextView* view = removableList({"a", "b", "c"});
        click(view, rowY(1));
        ASSERT_EQ(w->selectedParagraph, 1);
        pressGlyph(view, c.removed);
        // Measuring again moves the pointer back to x 5 of the row, off the glyph, and the release
        // then follows without another move. The armed removal has to last through that.
        const CViewPoint p = glyphPoint(view, c.removed);
        ASSERT_OK(mouse(view, "mouse-release", p.x, p.y));
        EXPECT_FALSE(view->isRemovePressed());
        EXPECT_EQ(items(), c.left);
        EXPECT_EQ(paragraphs(view), c.left);
        EXPECT_EQ(w->selectedParagraph, c.selected);
        EXPECT_EQ(w->hoveredParagraph, -1);
        // The release point is where the hover is tracked again.
        const CViewRect& frame = view->getArea()->getFrameRect();
        // The pending point is kept with the frame's origin added, the reverse of the subtraction
        // in glyphPoint.
        EXPECT_EQ(view->getPendingCursorPoint(), (CViewPoint{p.x + frame.x, p.y + frame.y}));
        EXPECT_EQ(view->getAttrDouble(CString("offset-y")), 0.0);
        // The next case uses the names "list" and "ui.items" again, so both objects are destroyed
        // here.
        CObject::destroy(view);
        CObject::destroy(object("ui.items"));
    }
}

TEST_F(TextRemovalTest, PressElsewhereDisarmsAPendingRemoval)
{
    CTextView* view = removableList({"a", "b", "c"});
    pressGlyph(view, 0);
    // Released below the last line: the removal stays armed ...
    ASSERT_OK(mouse(view, "mouse-release", 5.0, rowY(2) + 150.0));
    EXPECT_TRUE(view->isRemovePressed());
    // ... until a press that is not on the glyph.
    ASSERT_OK(mouse(view, "mouse-move", 5.0, rowY(1)));
    ASSERT_OK(mouse(view, "mouse-press", 5.0, rowY(1)));
    EXPECT_FALSE(view->isRemovePressed());
    ASSERT_OK(mouse(view, "mouse-release", 5.0, rowY(1)));
    EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "c"}));
    // The disarming press and its release still act as an ordinary click, which chooses row 1.
    EXPECT_EQ(w->selectedParagraph, 1);
}

TEST_F(TextPointerTest, DragPastTheRightEdgeExtendsTheSelection)
{
    CTextView* view = editView({"hello world", "second"});
    EXPECT_OK(mouse(view, "mouse-press", 1.0, rowY(0)));
    EXPECT_OK(mouse(view, "mouse-move", 900.0, rowY(0)));
    // The pair is paragraph and character index. x 900 lies far right of the text, so the end
    // stops after the 11 characters of "hello world".
    EXPECT_EQ(at(w->selectionEnd), (std::pair<int32_t, int32_t>{0, 11}));
    // Over no line the end stays.
    EXPECT_OK(mouse(view, "mouse-move", 3.0, rowY(1) + 150.0));
    EXPECT_EQ(at(w->selectionEnd), (std::pair<int32_t, int32_t>{0, 11}));
    // A move without the left button down (after the release) drags nothing.
    EXPECT_OK(mouse(view, "mouse-release", 900.0, rowY(0)));
    // This move still carries "is-button-l" 1, so it is the earlier release, not the flag, that
    // keeps the selection as it was.
    EXPECT_OK(mouse(view, "mouse-move", 1.0, rowY(1)));
    EXPECT_EQ(at(w->selectionEnd), (std::pair<int32_t, int32_t>{0, 11}));
}

TEST_F(TextPointerTest, WheelTakesTheFocusAwayAndScrollsOnlyAScrollableText)
{
    struct Case {
        const char* scrollable;
        Trace trace;
        double offset;
    } cases[] = {
        {"true", {"bar.mouse-wheel delta=-1"}, 0.25},
        {"false", {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scrollable);
        CTextView* view = editView({"a", "b", "c"}, {{"is-scrollable", c.scrollable}});
        // The bar that records the wheel sits under a child of the text view named "scroller-v".
        CObject* scroller = make(view, CView::kViewTag, "scroller-v", {});
        make(scroller, CWheelBar::kTag, "bar", {});
        recorder->setFocusGuardTime(100.0);
        trace().clear();
        ASSERT_OK(run(view, "mouse-wheel", {{"delta", "-1"}}));
        // The guard time drops from 100 to 0 in both cases, whether or not the text scrolls. Only
        // the scrollable text passes the wheel on to the bar and changes its offset.
        EXPECT_EQ(recorder->getFocusGuardTime(), 0.0);
        EXPECT_EQ(trace(), c.trace);
        EXPECT_EQ(view->getAttrDouble(CString("offset-y")), c.offset);
    }
}

} // namespace zel::test

namespace zel::test {

namespace {

// A text view that records its "popup-toggle" calls instead of opening
// windows.
class CPopupRecordingTextView : public CTextView {
public:
    static constexpr char kTag[] = "test:popup-textview";
    static CObject* create() { return new CPopupRecordingTextView(); }
    // The base handler is not called, so no window is opened or closed and the view's popup state
    // stays as it was. The trace shows what was asked for, with the arguments.
    CError* onPopupToggle(CAttrMap& args) override { return recordEvent(this, "popup-toggle", args); }
};

const CCreatorRecord kPopupClasses[] = {
    {CPopupRecordingTextView::kTag, &CPopupRecordingTextView::create, &CTextView::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
};

} // namespace

// Checks the popup requests of a view, for sub-lists and for the virtual keyboard, as the
// recording view traces them. A "popup-toggle" without arguments is a request to close, one with
// arguments a request to open.
class TextPopupTest : public TextPointerTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kPopupClasses);
        TextPointerTest::SetUp();
        // The dynamic list must exist before dynView names it as its text source, and it needs the
        // object tree the base set-up made.
        make(ui(), CTestTextDynList::kTag, "dyn", {});
    }
    // A list of "ui.dyn" (item 1 opens a sub-list), laid out.
    CTextView* dynView()
    {
        return recordingView({{"text-source", "ui.dyn"},
                              {"is-read-only", "true"},
                              {"is-paragraph-hoverable", "true"},
                              {"is-paragraph-selectable", "true"},
                              {"selected-paragraph", "-1"},
                              {"dynamic-list-parent-id", "-1"}});
    }
    // A popup-recording text view "list", 300 x 200, laid out.
    CTextView* recordingView(const AttrList& attrs)
    {
        // The child is added first and initialised by hand, so that the attributes are in place
        // when init runs. For a key given twice the later text wins, so the caller's attributes
        // override the layout defaults.
        CAttrMap pending;
        AttrList all = layoutAttrs();
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (const auto& [key, value] : all)
            pending.get(key).setText(value);
        CObject* made = nullptr;
        EXPECT_OK(main->addChild(&made, CString(CPopupRecordingTextView::kTag), CString("list"), false));
        made->setPendingAttributes(&pending);
        EXPECT_OK(made->init());
        EXPECT_OK(made->postInit());
        EXPECT_OK(made->initChilds());
        // The object holds a plain pointer to the local map, so it is cleared before the function
        // returns and the map goes away.
        made->setPendingAttributes(nullptr);
        EXPECT_OK(main->updateLayout());
        auto* view = dynamic_cast<CTextView*>(made);
        w = view->getWrapper();
        return view;
    }
    // The full trace line expected for opening the sub-list of item 1. The arguments stand in
    // alphabetical order, "{original-opener}" is expected literally, and the shift has four
    // decimals, so 20 reads "20.0000".
    static std::string subListArgs(double shiftY)
    {
        char y[64];
        std::snprintf(y, sizeof y, "%.4f", shiftY);
        return std::string("list.popup-toggle is-local-popup=1 is-popup-window=0 is-same-width=0 "
                           "original-opener={original-opener} popup-dynamic-list-parent-id=0 "
                           "popup-dynamic-list-parent-item=1 popup-inner-border=LR6 "
                           "popup-result-target-redirect-attr=original-opener popup-tag=ui:window-app-popup-list "
                           "popup-text-alignment=left shift-x=-5 shift-y=") +
                y + " window-alignment=right";
    }
};

TEST_F(TextPopupTest, ItemWithASubListOpensItAtItsRow)
{
    setScale(2.0);
    CTextView* view = dynView();
    const double top = w->getParagraph(1).top;
    // With a top of 0 the scaled and unscaled shift would be the same, and the last check would
    // prove nothing.
    ASSERT_GT(top, 0.0);
    click(view, rowY(1));
    ASSERT_EQ(trace().size(), 2u);
    EXPECT_EQ(trace()[0], "list.popup-toggle");
    // The first toggle closes whatever popup is open, the second opens the new one. The shift is
    // the row's top divided by the scale: a top of 40 at scale 2 gives 20.
    EXPECT_EQ(trace()[1], subListArgs(top / 2.0));
}

TEST_F(TextPopupTest, ItemWithoutASubListOnlyClosesTheOpenPopup)
{
    CTextView* view = dynView();
    // Starts as true so that the check sees openPopup write false.
    bool opened = true;
    ASSERT_OK(view->openPopup(0, opened));
    EXPECT_FALSE(opened);
    EXPECT_EQ(trace(), Trace{"list.popup-toggle"});
}

TEST_F(TextPopupTest, AutoClickOpensTheSubListOfANewRowOnly)
{
    CTextView* view = dynView();
    ASSERT_OK(run(view, "auto-click", {{"x", "5"}, {"y", std::to_string(rowY(1)).c_str()}}));
    EXPECT_EQ(w->selectedParagraph, 1);
    EXPECT_EQ(trace().size(), 2u);
    trace().clear();
    // Row 1 is already selected by the first auto-click, so the same point again neither closes
    // nor reopens the popup.
    ASSERT_OK(run(view, "auto-click", {{"x", "5"}, {"y", std::to_string(rowY(1)).c_str()}}));
    EXPECT_EQ(trace(), Trace{});
}

TEST_F(TextPopupTest, FocusOpensTheVirtualKeyboardAtTheAreaUpdateAndBlurClosesIt)
{
    // The new settings object takes the place of the existing one, so that one is destroyed first.
    CObject::destroy(object(CTextView::kGlobalSettingsPath));
    make(ui(), CGlobalSettings::kTag, "global-settings", {{"show-virtual-keyboard", "true"}});
    CTextView* view = recordingView({{"is-focusable", "true"},
                                     {"is-virtual-keyboard-allowed", "true"},
                                     {"virtual-keyboard-tag", "ui:virtual-keyboard"}});
    // The keyboard another view opened is closed first.
    ASSERT_OK(recorder->setAttribute(CString("last-virtual-keyboard"), CString("ui.target")));
    shared->setCurrentTime(5.0);
    trace().clear();
    ASSERT_OK(shared->setKeyFocus(view));
    // Taking the focus only marks the keyboard as wanted. The requests are made at the next area
    // update, so the trace is still empty here.
    EXPECT_TRUE(view->isVirtualKeyboardPending());
    EXPECT_EQ(trace(), Trace{});
    ASSERT_OK(view->handleViewAreaUpdate({0, 0, 300, 200}, {0, 0, 300, 200}));
    EXPECT_FALSE(view->isVirtualKeyboardPending());
    EXPECT_EQ(trace(), (Trace{"target.close-window",
                              "list.popup-toggle is-popup-toggle-always-create=1 popup-tag=ui:virtual-keyboard "
                              "window-alignment=bottom-local-center"}));
    // No popup window is recorded as open in this fixture.
    EXPECT_EQ(attr(recorder, "last-virtual-keyboard"), "");
    trace().clear();
    ASSERT_OK(shared->setKeyFocus(nullptr));
    // Losing the focus sends the toggle without arguments at once, with no area update in between.
    EXPECT_EQ(trace(), Trace{"list.popup-toggle"});
}

} // namespace zel::test
