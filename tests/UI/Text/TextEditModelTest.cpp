// The editing model of a text view: the selection highlight, select-all,
// the selected and hovered paragraph, the pointer operations, the caret,
// and the view's clipboard and caret events.
#include "UI/Text/TextEditFixture.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewSlot.h"

namespace zel::test {

namespace {

using Pos = std::pair<int32_t, int32_t>;
using Rect = CTextWrapper::CRect;
using Rects = std::array<Rect, 3>;

// Turns the rectangles into text for comparison. std::to_string writes six decimals, so tiny
// rounding differences from the fractional y do not count, and a failure prints readable numbers.
std::string print(const Rects& rects)
{
    std::string out;
    for (const Rect& r : rects)
        out += "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
            std::to_string(r.height) + "} ";
    return out;
}

} // namespace

// A selection is drawn as three rectangles: the rest of its first line, the full-width block
// between, and the start of its last line. For (0, 1) to (2, 1) in a 300-pixel view they are 290
// wide from x 10, then 300, then 11, as the last one ends a pixel past the 10-pixel character. On
// one line only the first is used: three characters give 31.
TEST_F(TextEditTest, SelectionRectanglesCoverTheSelectedText)
{
    // Lines of 18 pixels; their y a fraction below the top of their box.
    struct Case {
        // The texts, ends and attributes are the input. Each "backwards" row swaps the ends of the
        // row before it and expects the same rectangles.
        const char* what;
        Texts texts;
        Pos anchor;
        Pos end;
        AttrList attrs;
        // {x, y in lines below the first line's y, width, height in lines};
        // all 0: a zero rectangle.
        std::array<std::array<double, 4>, 3> expected;
    } cases[] = {
        {"one line", {"abcdef"}, {0, 1}, {0, 4}, {}, {{{10, 0, 31, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
        {"one line backwards", {"abcdef"}, {0, 4}, {0, 1}, {}, {{{10, 0, 31, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
        {"three lines", {"ab", "cd", "ef"}, {0, 1}, {2, 1}, {}, {{{10, 0, 290, 1}, {0, 1, 300, 1}, {0, 2, 11, 1}}}},
        {"three lines backwards",
         {"ab", "cd", "ef"},
         {2, 1},
         {0, 1},
         {},
         {{{10, 0, 290, 1}, {0, 1, 300, 1}, {0, 2, 11, 1}}}},
        {"two lines", {"ab", "cd"}, {0, 2}, {1, 0}, {}, {{{20, 0, 280, 1}, {0, 1, 300, 0}, {0, 1, 1, 1}}}},
        {"empty", {"ab"}, {0, 1}, {0, 1}, {}, {}},
        {"read-only", {"ab"}, {0, 0}, {0, 2}, {{"is-read-only", "true"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editView(c.texts, c.attrs);
        // Read from the layout and not written as a number, because the line's y has a fraction
        // that the expected values must share.
        const double y0 = w->getParagraph(0).lines[0]->y;
        // The anchor is written straight into the wrapper and has to be there before
        // setSelectionEnd, the last call before the rectangles are read.
        w->positionFromIndex(c.anchor.first, c.anchor.second, w->selectionAnchor, false, false, false);
        CTextWrapper::CTextPos end;
        w->positionFromIndex(c.end.first, c.end.second, end, false, false, false);
        w->setSelectionEnd(end);
        Rects expected{};
        for (size_t k = 0; k < 3; ++k) {
            const auto& e = c.expected[k];
            // Skips unused rectangles, which must stay zero throughout; converted, their y would
            // become y0. The middle entry {0, 1, 300, 0} of "two lines" is not all zero, so it is
            // converted and keeps its width and y despite having no height.
            if (e != std::array<double, 4>{})
                expected[k] = {e[0], y0 + 18.0 * e[1], e[2], 18.0 * e[3]};
        }
        EXPECT_EQ(print(w->selectionRects), print(expected));
    }
}

// Select-all puts the caret at the end of the first line, not at the end of the text, and only
// when its argument is true. The highlight is the same either way.
TEST_F(TextEditTest, SelectAllHighlightsEveryLineWithTheCaretAtTheFirstLinesEnd)
{
    CTextView* view = editView({"ab", "cdef", "g"});
    placeCaret(1, 1);
    const double y0 = w->getParagraph(0).lines[0]->y;
    const double y2 = w->getParagraph(2).lines[0]->y;
    w->selectAll(true);
    EXPECT_EQ(at(w->caret), Pos(0, 2));
    EXPECT_EQ(w->caret.x, 20.0);
    EXPECT_EQ(w->caret.preferredX, 20.0);
    // The middle height runs from the bottom of the first line to the top of the last, whatever
    // the number of lines between. The last width is one 10-pixel character plus one pixel.
    const Rects expected{Rect{0.0, y0, 300.0, 18.0}, Rect{0.0, y0 + 18.0, 300.0, y2 - y0 - 18.0},
                         Rect{0.0, y2, 11.0, 18.0}};
    EXPECT_EQ(print(w->selectionRects), print(expected));

    // Without moving the caret; the highlight is redrawn.
    placeCaret(1, 1);
    // Emptied after placeCaret, so that the three dirty rectangles counted below, one for each
    // part of the highlight, come from selectAll alone.
    view->clearDirty();
    w->selectAll(false);
    EXPECT_EQ(at(w->caret), Pos(1, 1));
    EXPECT_EQ(print(w->selectionRects), print(expected));
    EXPECT_EQ(view->getDirtyRects().count(), 3);
}

// The setter returns whether the selection changed. A paragraph marked [N/A] is refused and the
// earlier selection stays, and choosing the same one again reports no change.
TEST_F(TextEditTest, SelectedParagraph)
{
    editView({"a", "[N/A]b", "c"}, {{"is-paragraph-selectable", "true"}});
    // The steps build on each other, so their order matters: the second {0, false, 0} is only
    // "unchanged" because the one before selected 0. Index 7 is taken although there are three
    // paragraphs, and -1 clears the selection.
    struct Step {
        int32_t index;
        bool changed;
        int32_t selected;
    } steps[] = {{2, true, 2}, {1, false, 2},  {0, true, 0},  {0, false, 0},
                 {7, true, 7}, {-1, true, -1}, {1, false, -1}};
    // The set-up selected paragraph 0.
    ASSERT_EQ(w->selectedParagraph, 0);
    for (const Step& s : steps) {
        EXPECT_EQ(w->setSelectedParagraph(s.index), s.changed) << s.index;
        EXPECT_EQ(w->selectedParagraph, s.selected) << s.index;
    }
    // Without the is-paragraph-selectable attribute nothing is selected at set-up and no index is
    // accepted; -1 is no change because it is already the value.
    editView({"a", "b"});
    EXPECT_FALSE(w->setSelectedParagraph(1));
    EXPECT_FALSE(w->setSelectedParagraph(-1));
    EXPECT_EQ(w->selectedParagraph, -1);
}

// A press sets caret and anchor together, a drag moves only the selection's end, and the release
// selects the paragraph under the pointer. With 10-pixel characters, x 21 falls at index 2 and x
// 31 at index 3.
TEST_F(TextEditTest, PressPlacesTheCaretAndDragMovesOnlyTheSelectionEnd)
{
    editView({"abcdef", "ghij"}, {{"is-paragraph-selectable", "true"}});
    // Two pixels below the line's top, to be clearly inside the line and not on its edge.
    const double y0 = w->getParagraph(0).lines[0]->y + 2.0;
    const double y1 = w->getParagraph(1).lines[0]->y + 2.0;
    w->pressAt(false, 21.0, y0);
    EXPECT_EQ(at(w->caret), Pos(0, 2));
    EXPECT_EQ(at(w->selectionAnchor), Pos(0, 2));
    w->trackPointer(true, 31.0, y1);
    EXPECT_EQ(at(w->caret), Pos(0, 2));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 3));
    EXPECT_EQ(w->selectionEnd.preferredX, 0.0);
    // Moving without the button does not select.
    w->trackPointer(false, 5.0, y0);
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 3));
    w->releaseAt(31.0, y1);
    EXPECT_EQ(w->selectedParagraph, 1);

    // With true as the first argument the press selects the whole text instead of placing the
    // caret, so the x and the line pressed have no effect on the result.
    w->pressAt(true, 21.0, y1);
    EXPECT_EQ(at(w->caret), Pos(0, 6));
    EXPECT_EQ(at(w->selectionAnchor), Pos(0, 0));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 4));

    // Below the text nothing happens.
    w->pressAt(false, 5.0, 150.0);
    EXPECT_EQ(at(w->caret), Pos(0, 6));
}

// Presses on an [N/A] paragraph, or anywhere in a read-only view, leave the caret where placeCaret
// put it.
TEST_F(TextEditTest, PressOnAParagraphThatIsNotAvailableOrReadOnly)
{
    editView({"abc", "[N/A]def"});
    placeCaret(0, 1);
    const double y1 = w->getParagraph(1).lines[0]->y + 2.0;
    EXPECT_TRUE(w->isNotAvailableAt(0.0, y1));
    // A point below the last line belongs to no paragraph and is reported as not available as
    // well.
    EXPECT_TRUE(w->isNotAvailableAt(0.0, 150.0));
    EXPECT_FALSE(w->isNotAvailableAt(0.0, w->getParagraph(0).lines[0]->y));
    w->pressAt(false, 21.0, y1);
    EXPECT_EQ(at(w->caret), Pos(0, 1));

    editView({"abc"}, {{"is-read-only", "true"}});
    placeCaret(0, 1);
    w->pressAt(false, 21.0, w->getParagraph(0).lines[0]->y);
    EXPECT_EQ(at(w->caret), Pos(0, 1));
}

// With both arguments true, showCaret arms a flag instead of leaving the next press to place the
// caret. That press selects everything, the flag keeps the drag from shrinking the selection, and
// the release clears it, so the second press at x 11 lands on index 1 again.
TEST_F(TextEditTest, SelectAllOnClickSelectsEverythingUntilTheRelease)
{
    editView({"abc", "de"});
    const double y1 = w->getParagraph(1).lines[0]->y + 2.0;
    w->showCaret(true, true);
    EXPECT_TRUE(w->selectAllOnClick);
    w->pressAt(false, 11.0, y1);
    EXPECT_EQ(at(w->caret), Pos(0, 3));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 2));
    // Dragging does not take the end away.
    w->trackPointer(true, 11.0, y1);
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 2));
    w->releaseAt(11.0, y1);
    EXPECT_FALSE(w->selectAllOnClick);
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 2));
    // The next click places the caret.
    w->pressAt(false, 11.0, y1);
    EXPECT_EQ(at(w->caret), Pos(1, 1));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 1));
}

// Hovering needs an available paragraph under the pointer and an x inside the 300-pixel width;
// otherwise the hovered paragraph becomes -1.
TEST_F(TextEditTest, HoverFollowsThePointerOverAvailableParagraphs)
{
    editView({"a", "[N/A]b", "c"}, {{"is-paragraph-hoverable", "true"}});
    // Run in order on one view: the [N/A] line comes right after a hovered one, and x 301 right
    // after paragraph 2 was hovered, so both show that an old hover is cleared and not merely left
    // unset.
    struct Step {
        double x;
        int32_t paragraph; // the line under the pointer; -1: below the text
        int32_t hovered;
    } steps[] = {{5.0, 0, 0}, {5.0, 1, -1}, {5.0, 2, 2}, {301.0, 2, -1}, {-1.0, 0, -1}, {5.0, -1, -1}};
    for (const Step& s : steps) {
        const double y = s.paragraph >= 0 ? w->getParagraph(s.paragraph).lines[0]->y + 2.0 : 150.0;
        w->trackPointer(false, s.x, y);
        EXPECT_EQ(w->hoveredParagraph, s.hovered) << s.x << ", paragraph " << s.paragraph;
    }
    // Without the is-paragraph-hoverable attribute the pointer hovers nothing, even directly over
    // a line.
    editView({"a"});
    w->trackPointer(false, 5.0, w->getParagraph(0).lines[0]->y);
    EXPECT_EQ(w->hoveredParagraph, -1);
}

TEST_F(TextEditTest, ShowHideAndRefreshTheCaret)
{
    CTextView* view = editView({"abc", "de"});
    placeCaret(0, 1);
    w->showCaret(false, false);
    EXPECT_TRUE(w->caretVisible);
    EXPECT_EQ(at(w->caret), Pos(0, 1));
    // With select-all the caret goes to the end of the first line.
    w->showCaret(true, false);
    // The second argument is false here, so everything is selected at once and no later press is
    // armed to do it.
    EXPECT_FALSE(w->selectAllOnClick);
    EXPECT_EQ(at(w->caret), Pos(0, 3));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 2));
    w->hideCaret();
    EXPECT_FALSE(w->caretVisible);
    // Hiding also takes the caret's position away: a lineY of -1 and paragraph -1 at the
    // selection's end mean there is no place to edit, which is why the typed "x" below changes
    // nothing.
    EXPECT_EQ(w->caret.lineY, -1.0);
    EXPECT_EQ(at(w->selectionEnd), Pos(-1, 0));
    bool leave = false;
    w->handleEditKey('x', false, false, leave);
    EXPECT_EQ(texts(), (Texts{"abc", "de"}));

    // A size update puts the caret back on its character in the new layout.
    placeCaret(1, 2);
    ASSERT_OK(view->setAttribute(CString("text-alignment"), CString("right")));
    ASSERT_OK(view->updateCompactSize());
    const CTextWrapper::CLine& line = *w->getParagraph(1).lines[0];
    // Right alignment moves the line's start, so the caret is expected at that new start plus two
    // 10-pixel characters. preferredX must follow, or the next Up or Down would aim for the old
    // column.
    EXPECT_EQ(w->caret.x, line.x + 20.0);
    EXPECT_EQ(w->caret.preferredX, line.x + 20.0);
}

// The caret and the highlight are drawn through slots of the view, and these must follow each key
// without a separate layout call. Something not to be shown gets a width of 0.
TEST_F(TextEditTest, DrawingSlotsFollowTheCaretAndTheSelection)
{
    CTextView* view = editView({"abcdef"});
    placeCaret(0, 1);
    w->showCaret(false, false);
    // Returns the rectangle by value, so "before" keeps the old position while later calls read
    // the current one.
    const auto slot = [view](uint32_t i) { return view->getSlot(int32_t(i))->baseRect; };
    const CPixelRect before = slot(view->getCaretSlot());
    ASSERT_EQ(before.width, 2);
    keys("x");
    EXPECT_EQ(slot(view->getCaretSlot()).x - before.x, 10);
    keys("{S-Right}{S-Right}");
    // Two 10-pixel characters plus the extra pixel that ends a highlight.
    EXPECT_EQ(slot(view->getSelectionSlots()[0]).width, 21);
    keys("{Right}");
    EXPECT_EQ(slot(view->getSelectionSlots()[0]).width, 0);
    // A blink hides the caret's slot.
    w->blinkCaret();
    // Two blinks are needed, as the last key holds the first one back.
    w->blinkCaret();
    EXPECT_FALSE(w->caretVisible);
    EXPECT_EQ(slot(view->getCaretSlot()).width, 0);
}

// The "copy" event takes the whole text, not the one selected character. A break inside a
// paragraph becomes [BR] and paragraphs are parted by CR LF. The caret survives, but the selection
// is collapsed onto it.
TEST_F(TextEditTest, CopyEventCopiesTheWholeTextAndKeepsTheCaret)
{
    CTextView* view = editView({"ab\ncd", "ef"});
    placeCaret(1, 1);
    keys("{S-Left}");
    ASSERT_OK(view->runEvent(CString("copy")));
    EXPECT_EQ(clipboardText(), "ab[BR]cd\r\nef");
    EXPECT_EQ(at(w->caret), Pos(1, 0));
    EXPECT_EQ(at(w->selectionAnchor), Pos(1, 0));
    EXPECT_EQ(at(w->selectionEnd), Pos(1, 0));
}

TEST_F(TextEditTest, PasteEventReplacesTheWholeTextAndReportsIt)
{
    CTextView* view = editView({"old", "text"});
    object("ui.target")->listenObject(view->getFullName(), CString(CTextView::kTextChangedEvent), CString("show"));
    // Drops whatever the set-up recorded, so the comparison below proves that the paste reports
    // the change exactly once.
    trace().clear();
    clipboard.setText("new\r\nwords");
    ASSERT_OK(view->runEvent(CString("paste")));
    EXPECT_EQ(texts(), (Texts{"new", "words"}));
    EXPECT_EQ(trace(), (Trace{"target.show event-name=text-changed sender=" + str(view->getFullName())}));
    // The caret is gone again; the paste can be undone.
    EXPECT_EQ(w->caret.lineY, -1.0);
    // Undo must work without a caret, and one step has to bring back both old paragraphs.
    w->undo();
    EXPECT_EQ(texts(), (Texts{"old", "text"}));
}

// Drives the blinking through the view's timer event. Showing the caret holds the first tick, as a
// key does, so the states are on, off, on, off.
TEST_F(TextEditTest, CursorTimerBlinksTheCaret)
{
    CTextView* view = editView({"ab"});
    placeCaret(0, 1);
    w->showCaret(false, false);
    std::vector<bool> shown;
    for (int tick = 0; tick < 4; ++tick) {
        // Cleared on every tick, so that the count below belongs to that tick alone.
        view->clearDirty();
        ASSERT_OK(view->runEvent(CString("cursor-timer")));
        shown.push_back(w->caretVisible);
        // Every toggle redraws the caret; the held tick draws nothing.
        EXPECT_EQ(view->getDirtyRects().count(), tick == 0 ? 0 : 1) << tick;
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
}

// Editing starts on paragraph 0 while paragraph 1 is hovered, so the hover must go for the whole
// view and not just for the paragraph being edited.
TEST_F(TextEditTest, AnEditBoxTakesTheHoverAway)
{
    CTextView* view = editView(
        {"a", "b"},
        {{"is-paragraph-hoverable", "true"}, {"editbox-popup-tag", "test:editbox"}, {"editbox-placement", "overlay"}});
    w->trackPointer(false, 5.0, w->getParagraph(1).lines[0]->y + 2.0);
    ASSERT_EQ(w->hoveredParagraph, 1);
    ASSERT_OK(view->startParagraphEdit(0, false));
    ASSERT_OK(view->handleViewAreaUpdate({0, 0, 300, 200}, {0, 0, 300, 200}));
    // Makes sure the edit box really exists; otherwise a hover lost for another reason could pass
    // for the expected effect.
    ASSERT_NE(view->findObject(CString(".temp-editbox")), nullptr);
    EXPECT_EQ(w->hoveredParagraph, -1);
}

} // namespace zel::test
