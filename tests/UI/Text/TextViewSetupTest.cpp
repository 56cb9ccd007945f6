// The text view's set-up: slots, text sources and their refresh, the
// attribute setters, the tab group and the selection check.
#include "UI/Text/TextViewFixture.h"
#include "support/TestTile.h"
#include "UI/Views/CViewColors.h"

namespace zel::test {

namespace {

using Texts = std::vector<std::string>;

} // namespace

// The view's own slots follow the two of its base class: one each for the caret, the hover and the
// selected row (2, 3, 4), then three for the selection (5 to 7), which makes 8 in all. The numbers
// depend on the order in which the set-up adds the slots, so a slot put in between shifts those
// after it.
TEST_F(TextViewTest, InitAddsSixSlotsAfterTheViewsTwo)
{
    CTextView* view = textView("text", {{"title", "x"}});
    ASSERT_NE(view->getWrapper(), nullptr);
    EXPECT_EQ(view->getSlotCount(), 8);
    EXPECT_EQ(view->getCaretSlot(), 2u);
    EXPECT_EQ(view->getHoverSlot(), 3u);
    EXPECT_EQ(view->getSelectedRowSlot(), 4u);
    EXPECT_EQ(view->getSelectionSlots(), (std::array<uint32_t, 3>{5, 6, 7}));
}

// Each case builds a view of its own and compares its paragraphs. A title wins over a source, a
// source over static children, and a source path that resolves to nothing falls back to the
// children. A break joins its neighbours into one paragraph, marked [BR], while texts around a
// paragraph child stay paragraphs of their own.
TEST_F(TextViewTest, SourcesInOrderOfPrecedence)
{
    // Two items, though the cases expect "a" alone: without text-source-single-value a view shows
    // the first item of the list.
    valueList("items", {"a", "b"});
    // Child used by several cases. The break child further down has neither an attribute nor a
    // text, hence its null pointers.
    const TextChild content{"content", "value", "static", {}};
    struct Case {
        const char* what;
        AttrList attrs;
        std::vector<TextChild> children;
        Texts expected;
    } cases[] = {
        {"a title ignores the source", {{"title", "T"}, {"text-source", "ui.items"}}, {content}, {"T"}},
        {"a value list before static children", {{"text-source", "ui.items"}}, {content}, {"a"}},
        {"a source that names nothing", {{"text-source", "ui.nothing"}}, {content}, {"static"}},
        {"a text, a break and a text", {}, {content, {"ui:textview-br", nullptr, nullptr, {}}, content},
         {"static[BR]static"}},
        {"two paragraph children",
         {},
         {{"ui:textview-p", "content", "p1", {}}, {"ui:textview-p", "content", "p2", {}}},
         {"p1", "p2"}},
        {"a paragraph child's children",
         {},
         {{"ui:textview-p", "content", "p1", {content}}, content},
         {"p1", "static", "static"}},
    };
    // The views of all cases stay under the same parent, so the counter gives each one a distinct
    // name and path.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(), c.attrs, c.children);
        EXPECT_EQ(paragraphs(view), c.expected);
    }
}

// The index counts from zero, so 2 takes "e", and -1 takes the whole list. An index past the end
// gives one empty paragraph, not none. The separator cuts an item at its last occurrence: "b;c;d"
// becomes "b;c", and items without one stay whole.
TEST_F(TextViewTest, ValueListItemsTaken)
{
    valueList("items", {"a", "b;c;d", "e"});
    struct Case {
        const char* what;
        AttrList attrs;
        Texts expected;
    } cases[] = {
        {"the first item by default", {}, {"a"}},
        {"every item", {{"text-source-single-value", "-1"}}, {"a", "b;c;d", "e"}},
        {"one item", {{"text-source-single-value", "2"}}, {"e"}},
        {"beyond the list", {{"text-source-single-value", "7"}}, {""}},
        {"cut at the last separator", {{"text-source-single-value", "-1"}, {"separator-char", ";"}}, {"a", "b;c", "e"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttrList attrs(c.attrs);
        attrs.emplace_back("text-source", "ui.items");
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(), attrs);
        EXPECT_EQ(paragraphs(view), c.expected);
        // Holds for the index beyond the list too: its text is empty but the list is not, and it
        // is an empty list that disables the view.
        EXPECT_FALSE(view->isDisabled());
    }
}

// A refresh compares the new items with the paragraphs already there, row by row. Equal rows keep
// their paragraph object and its wrapped lines, a different one is wrapped anew, and rows past the
// end of the new list go.
TEST_F(TextViewTest, RefreshKeepsEqualParagraphsAndDropsTheSurplus)
{
    CValueList* list = valueList("items", {"a", "b", "c"});
    CTextView* view = textView("text", {{"text-source", "ui.items"}, {"text-source-single-value", "-1"}});
    CTextWrapper* wrapper = view->getWrapper();
    // The first layout has to run before wrapCount is read, or the wraps of the three initial
    // paragraphs would be counted against the refresh.
    wrapper->updateLayout();
    // The address is kept, since the text alone could not tell a kept paragraph from one rebuilt
    // with the same text.
    const CTextWrapper::CParagraph* first = wrapper->paragraphs[0];
    const uint64_t wraps = wrapper->wrapCount;
    setItems(list, {"a", "b", "c"});
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->wrapCount, wraps);
    setItems(list, {"a", "x"});
    wrapper->updateLayout();
    EXPECT_EQ(paragraphs(view), (Texts{"a", "x"}));
    EXPECT_EQ(wrapper->paragraphs[0], first);
    // One wrap for "x" in place of "b"; "a" is kept and dropping "c" costs nothing.
    EXPECT_EQ(wrapper->wrapCount, wraps + 1);
}

namespace {

// Gives "stem0" up to "stem(count-1)", so no two rows of a list have the same text.
Texts numbered(const char* stem, int count)
{
    Texts texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(stem + std::to_string(i));
    return texts;
}

// Returns the layout as text lines, so that two wrappers can be compared with one check. Callers
// read wrapCount right after it without calling updateLayout, so they count on the dump to lay out
// pending changes first.
std::vector<std::string> layoutOf(CTextWrapper& wrapper)
{
    CStringArray lines;
    wrapper.dumpLayout(lines);
    std::vector<std::string> out;
    for (const CString& line : lines)
        out.push_back(line.toStdString());
    return out;
}

} // namespace

// A long list shown again (a bank left for another and chosen back, or
// shown again after a refused change) takes back its lines instead of
// wrapping each paragraph anew; what would place them otherwise drops them.
TEST_F(TextViewTest, ALongListShownAgainTakesBackItsLines)
{
    // Derived from the constant, so that both lists stay 44 rows above it when it changes.
    const int rows = CTextWrapper::kStashedParagraphs + 44;
    const Texts first = numbered("Preset ", rows), second = numbered("Other preset with a longer name ", rows);
    // The font has to exist before a view names it, because an unknown font name is an error.
    makeFont();
    CValueList* list = valueList("items", first);
    CTextView* view = textView(
            "text", {{"font-name", "ui.font"}, {"text-source", "ui.items"}, {"text-source-single-value", "-1"}});
    CTextWrapper& wrapper = *view->getWrapper();
    wrapper.setWidth(300.0);
    // The dump must hold more lines than there are rows; this keeps the comparisons below from
    // passing on empty or partial layouts.
    ASSERT_GT(layoutOf(wrapper).size(), size_t(rows));
    const std::vector<std::string> firstLayout = layoutOf(wrapper);
    // The layout a view given these items afresh has.
    int fresh = 0;
    // Makes a new list and a new view on each call, under numbered names, so nothing can be taken
    // back from an earlier layout. It reads the wrapper's width at the time of the call, so after
    // the view is narrowed to 40 the reference is laid out at 40 as well.
    const auto freshLayoutOf = [&](const Texts& items) {
        const std::string n = std::to_string(fresh++);
        valueList(("fresh-items-" + n).c_str(), items);
        const std::string source = "ui.fresh-items-" + n;
        CTextView* other = textView(("fresh-" + n).c_str(), {{"font-name", "ui.font"},
                                                            {"text-source", source.c_str()},
                                                            {"text-source-single-value", "-1"}});
        other->getWrapper()->setWidth(wrapper.width);
        return layoutOf(*other->getWrapper());
    };

    // The steps build on each other and their order matters: each finds the lists that earlier
    // steps showed and left. The second list wraps every row when it first appears, but not when
    // it returns two steps later; renaming its row 3 then costs at most one wrap and must not
    // spoil the first list's lines.
    struct Step {
        const char* what;
        Texts items;
        bool wrapsEach; // every paragraph wrapped anew, else none or one
    } steps[] = {
        {"an empty bank", {}, false},
        {"the first list again", first, false},
        {"another list", second, true},
        {"the first list once more", first, false},
        {"the other list again", second, false},
        {"one row changed", [&] { Texts t = second; t[3] = "Renamed"; return t; }(), false},
        {"the first list after the other changed", first, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Read before the items change, so that a wrap made during the refresh is counted as well
        // as one made by the layout.
        const uint64_t wraps = wrapper.wrapCount;
        setItems(list, step.items);
        const std::vector<std::string> shown = layoutOf(wrapper);
        if (step.wrapsEach) {
            EXPECT_GE(wrapper.wrapCount - wraps, uint64_t(rows));
        } else {
            EXPECT_LE(wrapper.wrapCount - wraps, 1u);
        }
        // For the empty bank the wrap count alone is checked; what a view shows for an empty list
        // has its own test.
        if (!step.items.empty()) {
            EXPECT_EQ(shown, freshLayoutOf(step.items));
            EXPECT_EQ(paragraphs(view), step.items);
        }
    }
    // After all the switching, the first list must stand exactly as it did at the start.
    EXPECT_EQ(layoutOf(wrapper), firstLayout);

    // A narrower view, laid out, while the first list is aside: that list
    // is wrapped anew when it comes back, at the new width.
    setItems(list, second);
    wrapper.setWidth(40.0);
    // Called for its effect, the result is dropped: it wraps the second list at the new width now,
    // so that those wraps are not counted in the difference taken below.
    layoutOf(wrapper);
    const uint64_t wraps = wrapper.wrapCount;
    setItems(list, first);
    EXPECT_EQ(layoutOf(wrapper), freshLayoutOf(first));
    EXPECT_GE(wrapper.wrapCount - wraps, uint64_t(rows));
}

// With no items the view is disabled and shows the no-items title as its one paragraph. New items
// reach it through the list's update, which enables it again and replaces the title, with no call
// on the view itself.
TEST_F(TextViewTest, EmptySourceDisablesTheViewUntilItemsCome)
{
    CValueList* list = valueList("items", {});
    CTextView* view = textView(
            "text", {{"text-source", "ui.items"}, {"text-source-single-value", "-1"}, {"no-items-title", "None"}});
    EXPECT_TRUE(view->isDisabled());
    EXPECT_TRUE(view->isSourceEmpty());
    EXPECT_EQ(paragraphs(view), (Texts{"None"}));
    setItems(list, {"a", "b"});
    EXPECT_FALSE(view->isDisabled());
    EXPECT_FALSE(view->isSourceEmpty());
    EXPECT_EQ(paragraphs(view), (Texts{"a", "b"}));
}

// A parent id of -1 selects the top level; id 0 with item 1 selects the sub-list under "one".
TEST_F(TextViewTest, DynamicListItemsAndSubList)
{
    auto* list = dynamic_cast<CTestTextDynList*>(make(ui(), CTestTextDynList::kTag, "dyn", {}));
    ASSERT_NE(list, nullptr);
    list->items = {"zero", "one", "[N/A]two"};
    CTextView* top = textView("top", {{"text-source", "ui.dyn"}, {"dynamic-list-parent-id", "-1"}});
    EXPECT_EQ(paragraphs(top), (Texts{"zero", "one", "[N/A]two"}));
    CTextView* sub = textView(
            "sub", {{"text-source", "ui.dyn"}, {"dynamic-list-parent-id", "0"}, {"dynamic-list-parent-item", "1"}});
    EXPECT_EQ(paragraphs(sub), (Texts{"sub a", "sub b"}));

    // The third item loses its "[N/A]" so that a re-read would show. The update notice moves the
    // active paragraph to the list's current item but leaves the paragraph texts as they were.
    list->items = {"zero", "one", "two"};
    list->current = 1;
    ASSERT_OK(list->notifyListUpdated());
    EXPECT_EQ(paragraphs(top), (Texts{"zero", "one", "[N/A]two"}));
    EXPECT_EQ(top->getWrapper()->activeParagraph, 1);
}

// An empty name and an unknown one fail with different messages. Setting the same unknown name a
// second time succeeds, so a missing font is reported once and not at every repeat.
TEST_F(TextViewTest, FontNameErrors)
{
    CTextView* view = textView("text", {{"title", "x"}});
    EXPECT_ERROR(view->setAttribute(CString("font-name"), CString("")), "Attribute 'font-name' is empty");
    EXPECT_ERROR(view->setAttribute(CString("font-name"), CString("x")), "Font 'x' not found.");
    EXPECT_OK(view->setAttribute(CString("font-name"), CString("x")));
}

// The words are case-sensitive, and one that is not recognised gives Centre without an error, as
// "Left" does. Vertically, "bottom" gives Centre too. The member topAligned holds an enum value,
// not a flag.
TEST_F(TextViewTest, AlignmentWords)
{
    CTextView* view = textView("text", {{"title", "x"}});
    CTextWrapper* wrapper = view->getWrapper();
    const std::pair<const char*, CTextWrapper::Alignment> horizontal[] = {
        {"left", CTextWrapper::Alignment::Left},       {"right", CTextWrapper::Alignment::Right},
        {"justify", CTextWrapper::Alignment::Justify}, {"center", CTextWrapper::Alignment::Centre},
        {"Left", CTextWrapper::Alignment::Centre},
    };
    for (const auto& [word, align] : horizontal) {
        EXPECT_OK(view->setAttribute(CString("text-alignment"), CString(word)));
        EXPECT_EQ(wrapper->alignment, align) << word;
    }
    const std::pair<const char*, CTextWrapper::VerticalAlignment> vertical[] = {
        {"top", CTextWrapper::VerticalAlignment::Top},
        {"bottom", CTextWrapper::VerticalAlignment::Centre},
    };
    for (const auto& [word, align] : vertical) {
        EXPECT_OK(view->setAttribute(CString("text-alignment-v"), CString(word)));
        EXPECT_EQ(wrapper->topAligned, align) << word;
    }
}

TEST_F(TextViewTest, TitleChangesOnlyADifferentText)
{
    CTextView* view = textView("text", {{"title", "Hello"}});
    // Registered after the view is made, so the title set at creation leaves nothing in the trace,
    // and the first check sees only the repeated "Hello".
    object("ui.target")->listenObject(view->getFullName(), CString(CTextView::kTitleChangedEvent), CString("show"));
    EXPECT_OK(view->setAttribute(CString("title"), CString("Hello")));
    EXPECT_TRUE(trace().empty());
    EXPECT_OK(view->setAttribute(CString("title"), CString("World")));
    EXPECT_EQ(trace(), (Trace{"target.show event-name=title-changed sender=ui.main.text"}));
    EXPECT_EQ(paragraphs(view), (Texts{"World"}));
}

// A colour attribute stores the colour's name in the slot that belongs to it, whether it is given
// at creation or set later.
TEST_F(TextViewTest, TextColoursNameColourSlots)
{
    CTextView* view = textView("text", {{"title", "x"}, {"text-color1", "Action"}});
    EXPECT_EQ(str(view->getColors()->getSlotColorNames()[CTextView::kTextColor1]), "Action");
    EXPECT_OK(view->setAttribute(CString("paragraph-select-color"), CString("Select")));
    EXPECT_EQ(str(view->getColors()->getSlotColorNames()[CTextView::kSelectColor]), "Select");
}

// Views that name the same tab group share one value list, which holds their full names in the
// order they joined. The list's name comes from the group's, with "." and "#" each turned into
// "--": "main.list#2" ends in "main--list--2".
TEST_F(TextViewTest, TabGroupListJoinedAndLeft)
{
    const AttrList group{{"tab-group", "main.list#2"}, {"value-list-manual-tag", CValueList::kTag}};
    CTextView* first = textView("first", group);
    CTextView* second = textView("second", group);
    EXPECT_EQ(str(first->getTabGroupList()), ".tab-group-value-list-main--list--2");
    auto* list = dynamic_cast<CValueList*>(main->getRootView()->findObject(first->getTabGroupList()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ(list->getShownItem(0), first->getFullName());
    EXPECT_EQ(list->getShownItem(1), second->getFullName());
    const CString secondName = second->getFullName();
    // Destroying a view takes its entry out of the shared list; the list itself stays, and the
    // second view moves up to index 0.
    CObject::destroy(first);
    ASSERT_EQ(list->getCount(), 1);
    EXPECT_EQ(list->getShownItem(0), secondName);
}

// A tab group list that cannot be made stops `init` before the wrapper
// exists; what reaches the view afterwards must leave it alone.
TEST_F(TextViewTest, ViewWithoutWrapperIgnoresWhatComesLater)
{
    CError* error = nullptr;
    // The tag names a plain object class instead of a value list, which is what makes the set-up
    // fail. The view is still returned, only without a wrapper.
    CTextView* view = textView("text", {{"tab-group", "g"}, {"value-list-manual-tag", "core:object"}}, {}, &error);
    EXPECT_ERROR(error, "Unable to create tab group value list");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getWrapper(), nullptr);
    // With a wrapper, the font name "x" would fail with "Font 'x' not found."; here every setter
    // has to accept the value and do nothing that needs the wrapper.
    for (const char* attr : {"title", "font-name", "text-alignment", "text-color", "max-text-height", "is-text-wrapped"})
        EXPECT_OK(view->setAttribute(CString(attr), CString("x")));
    EXPECT_OK(view->runEvent(CString(CTextView::kTextSourceUpdateEvent)));
    EXPECT_OK(view->validateSelection(true));
    EXPECT_OK(view->handleViewAreaUpdate({0, 0, 50, 20}, {0, 0, 50, 20}));
    CTestTile tile(0, 0, 50, 20);
    EXPECT_TRUE(view->prepareLayers(tile.context));
    view->draw(tile.context);
    view->updateDrawSlots();
    EXPECT_OK(view->initChilds());
}

TEST_F(TextViewTest, RemoveGlyphComesFromItsImageSet)
{
    auto* setObject = dynamic_cast<CImageSetObject*>(make(ui(), CImageSetObject::kTag, "glyphs", {}));
    ASSERT_NE(setObject, nullptr);
    auto* set = new CImageSet();
    set->setImage(0, solidGlyph(12, 12, 0, 0, 0.0));
    set->setRange(CString("X"), 0, 0);
    // The name is known to the set, but its range points at image 5, which was never set. The
    // lookup therefore gets past the image set and fails at the glyph.
    set->setRange(CString("Gone"), 5, 5);
    setObject->setImageSet(set);
    struct Case {
        AttrList attrs;
        const char* error; // empty: none
    } cases[] = {
        {{}, "Image set not found"},
        {{{"remove-paragraph-image-set", "ui.glyphs"}, {"remove-paragraph-glyph", "Gone"}}, "Glyph not found"},
        {{{"remove-paragraph-image-set", "ui.glyphs"}, {"remove-paragraph-glyph", "X"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        AttrList attrs(c.attrs);
        attrs.emplace_back("is-paragraph-removable", "true");
        CError* error = nullptr;
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(), attrs, {}, &error);
        EXPECT_EQ(message(error), c.error);
        // Unlike a failed tab group, a missing set or glyph reports its error but leaves the view
        // with its wrapper.
        EXPECT_NE(view->getWrapper(), nullptr);
    }
}

// The selection is clamped to 0 up to count - 1: with five paragraphs 7 becomes 4 and -3 becomes
// 0. With no paragraphs the upper end is -1, which stands for no selection. The change event is
// raised only when the value had to move.
TEST_F(TextViewTest, ValidateSelectionPullsTheSelectionIntoTheText)
{
    struct Case {
        int paragraphs;
        int selected;
        int expected;
        bool raised;
    } cases[] = {
        {0, 3, -1, true}, {5, 7, 4, true}, {5, -3, 0, true}, {5, 2, 2, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paragraphs << " paragraphs, selection " << c.selected);
        CTextView* view = textView(("v" + std::to_string(n++)).c_str(),
                                   {{"is-paragraph-selectable", "true"}, {"allow-no-paragraphs", "true"}});
        CTextWrapper* wrapper = view->getWrapper();
        // Removes whatever the set-up put in, so that the paragraph count is exactly the case's.
        wrapper->clearParagraphs();
        for (int i = 0; i < c.paragraphs; ++i)
            wrapper->addParagraph(CString("p"));
        // Written straight into the wrapper, which lets an out-of-range value in and leaves the
        // correction to validateSelection.
        wrapper->selectedParagraph = c.selected;
        trace().clear();
        object("ui.target")
                ->listenObject(view->getFullName(), CString(CTextView::kSelectedParagraphChangedEvent),
                               CString("select"));
        EXPECT_OK(view->validateSelection(true));
        EXPECT_EQ(wrapper->selectedParagraph, c.expected);
        EXPECT_EQ(!trace().empty(), c.raised);
    }
}

// Without a rename event the edit is queued at once and the paragraph number is kept as given,
// even -1. With one, the event goes to its target and nothing is queued.
TEST_F(TextViewTest, ParagraphEditQueuedWithoutARenameEvent)
{
    CTextView* view = textView("text", {{"title", "x"}});
    EXPECT_OK(view->startParagraphEdit(-1, true));
    EXPECT_TRUE(view->isEditBoxPending());
    EXPECT_EQ(view->getPendingEditParagraph(), -1);

    CTextView* asking = textView("asking", {{"title", "x"},
                                            {"editbox-can-rename-event", "show"},
                                            {"editbox-can-rename-target", "ui.target"}});
    trace().clear();
    EXPECT_OK(asking->startParagraphEdit(3, true));
    EXPECT_FALSE(asking->isEditBoxPending());
    EXPECT_EQ(trace(), (Trace{"target.show"}));
}

} // namespace zel::test

namespace zel::test {

// A count of 3 gives four line heights and three spacings, that is one line more than the count.
// The sum is made in pixels and divided by the scale, since the attribute holds unscaled units.
TEST_F(TextViewTest, MaxItemCountSetsTheHeightOfThatManyItems)
{
    // Pixel metrics at scale 2: ascent 10 (the regular font's ascent is
    // taken 0.9998 as large), descent 3; spacing 2.
    auto* object = dynamic_cast<CFontObject*>(make(ui(), CFontObject::kTag, "metric", {}));
    ASSERT_NE(object, nullptr);
    // Every style gets the same metrics, so the result does not depend on which style the view
    // picks.
    for (int32_t slot = 0; slot < CFontObject::kStyleCount; ++slot) {
        auto* font = new CFont();
        font->setImage('a', solidGlyph(8, 16, 0, -14, 20.0));
        // Dividing by the factor cancels the wrapper's own scaling of the ascent: 5.0 at scale 2
        // comes out as exactly 10.
        font->ascent = 5.0 / CTextWrapper::kAscentFactor;
        font->descent = 1.5;
        // Deliberately not ascent plus descent, which is 6.5: a line height taken from this field
        // would be 12 pixels and the result 27, not 29.
        font->height = 6.0;
        object->setStyleFont(CFontObject::Style(slot), font);
    }
    setScale(2.0);
    CTextView* view = textView("text", {{"font-name", "ui.metric"}, {"title", "a"}, {"paragraph-spacing", "2"},
                                        {"max-item-count", "3"}});
    ASSERT_DOUBLE_EQ(view->getWrapper()->ascent, 10.0);
    ASSERT_DOUBLE_EQ(view->getWrapper()->descent, 3.0);
    // (4 x 13 + 3 x 2) / 2
    EXPECT_DOUBLE_EQ(view->getAttrDouble(CString("max-text-height")), 29.0);
    EXPECT_DOUBLE_EQ(view->getMaxTextHeight(), 29.0);
}

// The title's break makes a second line in the same paragraph, so the dump must list Line[1] under
// Paragraph[0], while the title attribute is printed with its [BR] unchanged.
TEST_F(TextViewTest, TheDumpCarriesTheWrappersLayout)
{
    makeFont();
    CTextView* view = textView("text", {{"font-name", "ui.font"}, {"title", "a[BR]b"}});
    // Drops what creating the view logged, so that the matches below come from the dump.
    log.clear();
    ASSERT_OK(view->dumpTree(nullptr, 0, nullptr));
    auto logged = [&](const std::string& text) {
        for (const std::string& line : log.texts)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("<ui:textview> // ui.main.text"));
    EXPECT_TRUE(logged("    Paragraph[0].Line[1].StartY "));
    EXPECT_TRUE(logged("title=\"a[BR]b\""));
}

} // namespace zel::test
