// The text view's drawing: the records of the visible lines and runs, their
// colours, the row and highlight slots, and the painted tiles.
#include "UI/Text/TextViewDrawingFixture.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/ImageCompare.h"

#include <algorithm>

#include <string>
#include <vector>

namespace zel::test {
namespace {

// Ten paragraphs of one line each: line boxes of 18 pixels at scale 1.
CTextView* tenLines(CTextView* view)
{
    // Six glyphs of 8 pixels make each text 48 pixels wide, well inside the views' 100, so
    // paragraph i is the one line whose box starts at 18 * i.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 10; ++i)
        texts.push_back("line " + std::to_string(i));
    TextViewDrawingTest::setParagraphs(view, texts);
    return view;
}

TEST_F(TextViewDrawingTest, OnlyLinesMeetingTheVisibleBandGetRecords)
{
    // A line is recorded when its box overlaps the clip; touching is not enough. The band from 40
    // to 90 meets the boxes at 36, 54 and 72, while the box starting at 90 stays out. The band
    // from 54 to 72 leaves out its neighbours on both sides, and the one from -30 ends at 20,
    // inside the second line.
    struct Case {
        const char* what;
        CViewRect clip;
        std::vector<double> tops;
    } cases[] = {
        {"a band inside the text", {0, 40, 100, 50}, {36, 54, 72}},
        {"a band starting on a line box", {0, 54, 100, 18}, {54}},
        {"every line starts below the top", {0, -30, 100, 50}, {0, 18}},
        {"the whole text", {0, 0, 100, 180}, {0, 18, 36, 54, 72, 90, 108, 126, 144, 162}},
    };
    CTextView* view = tenLines(listView("list", {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(view, {0, 0, 100, 180}, c.clip);
        // The tile covers the whole frame in every case, so any line left out is left out because
        // of the view's clip.
        CTestTile tile(0, 0, 100, 180);
        ASSERT_TRUE(view->prepareLayers(tile.context));
        std::vector<double> tops;
        for (const CTextView::CLineLayers* record : view->getLineLayers())
            tops.push_back(record->top);
        EXPECT_EQ(tops, c.tops);
        // Runs the queue that prepareLayers filled, so that no work of this case is pending when
        // the next one prepares its records.
        shared->prepareQueuedLayers(0);
    }
}

TEST_F(TextViewDrawingTest, OnlyTheRunsFromTheLeftEdgeToPastTheRightEdgeGetRecords)
{
    // Glyphs of 8 pixels: "line 0" from x 0 to 48.
    CTextView* view = listView("list", {{"title", "abcdef"}});
    // With the clip starting at 13 the run from 0 to 8 has ended, and the run from 8 to 16 is the
    // first to reach the edge. With the clip ending at 20 the run at 16 crosses it and the one at
    // 24 is dropped.
    struct Case {
        const char* what;
        CViewRect clip;
        std::vector<double> lefts;
    } cases[] = {
        {"all", {0, 0, 100, 18}, {0, 8, 16, 24, 32, 40}},
        {"from the run that reaches the left edge", {13, 0, 87, 18}, {8, 16, 24, 32, 40}},
        {"to the run that crosses the right edge", {0, 0, 20, 18}, {0, 8, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(view, {0, 0, 100, 18}, c.clip);
        CTestTile tile(0, 0, 100, 18);
        ASSERT_TRUE(view->prepareLayers(tile.context));
        // The loop below reads the first record, so a missing line has to stop the test here.
        ASSERT_EQ(view->getLineLayers().count(), 1);
        std::vector<double> lefts;
        for (const CTextView::CRunLayers* run : view->getLineLayers()[0]->runs)
            lefts.push_back(run->left);
        EXPECT_EQ(lefts, c.lefts);
        shared->prepareQueuedLayers(0);
    }
}

TEST_F(TextViewDrawingTest, ARunImageOfTwelveLayersDrawsItsFirstEight)
{
    // The picture has no colour name and therefore follows the text colour. With nothing selected
    // that is TextPlain, the shade tested below.
    CTextView* view = listView("list", {{"title", "[IMG=is.button#Many]"}, {"selected-paragraph", "-1"}});
    place(view, {0, 0, 100, 20});
    CTestTile tile(0, 0, 100, 20);
    render(view, tile);
    ASSERT_EQ(view->getLineLayers().count(), 1);
    ASSERT_EQ(view->getLineLayers()[0]->runs.count(), 1);
    const CTextView::CRunLayers& run = *view->getLineLayers()[0]->runs[0];
    EXPECT_EQ(run.layerCount, 8);
    // Layer k covers column k of the image.
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(isColor(tile.at(run.x + k, run.y), shadeOf("TextPlain")), k < 8) << "column " << k;
}

TEST_F(TextViewDrawingTest, ARuleIsPreparedAndDrawnWhereverItLies)
{
    // The rule has no advance: its run ends where it starts, at x 0, while
    // its picture spans 200 pixels.
    CTextView* view = listView("list", {{"title", CTextWrapper::kSeparatorText}, {"selected-paragraph", "-1"}});
    // The clip starts at 50, to the right of where the run ends. Judged by its run's extent the
    // rule would be skipped, although its picture reaches to 200.
    place(view, {0, 0, 300, 20}, {50, 0, 250, 20});
    CTestTile tile(50, 0, 100, 20);
    render(view, tile);
    ASSERT_EQ(view->getLineLayers().count(), 1);
    const CTextView::CLineLayers& line = *view->getLineLayers()[0];
    EXPECT_TRUE(line.hasRule);
    ASSERT_EQ(line.runs.count(), 1);
    EXPECT_EQ(line.runs[0]->right, 0.0);
    const int32_t y = line.runs[0]->y;
    // These columns count from the tile's left edge at 50, so they stand for x 50, 100 and 149 of
    // the view, all within the rule's picture.
    for (int32_t x : {0, 50, 99})
        EXPECT_TRUE(isColor(tile.at(x, y), shadeOf("Action"))) << x;
}

TEST_F(TextViewDrawingTest, RunLayersTakeTheirColours)
{
    // A glyph, a glyph in C1 and a picture whose second layer has colour
    // index 2, in paragraph 0; a glyph in paragraph 1.
    struct Case {
        // The five colour names cover four runs, because the picture contributes two layers. The
        // picture keeps its own named colours even in the selected paragraph; only the glyphs
        // change.
        const char* what;
        int32_t selected;
        std::vector<const char*> colors; // per layer of the four runs
    } cases[] = {
        {"nothing selected: every run its own colour", -1, {"TextPlain", "TextC1", "Action", "Action[2]", "TextPlain"}},
        {"the selected paragraph's glyphs in the select-text colour", 0,
         {"SelectText", "SelectText", "Action", "Action[2]", "TextPlain"}},
    };
    CTextView* view = listView("list", {});
    setParagraphs(view, {"a[C1]b[/C1][IMG=is.button#Pic:Action]", "c"});
    place(view, {0, 0, 200, 60});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->getWrapper()->setSelectedParagraph(c.selected);
        // Makes sure the selection was accepted, including the -1 that stands for none, before any
        // colours are judged.
        ASSERT_EQ(view->getWrapper()->selectedParagraph, c.selected);
        CTestTile tile(0, 0, 200, 60);
        ASSERT_TRUE(view->prepareLayers(tile.context));
        // The records are filled when the queue runs and keep their
        // contents until handed out again.
        shared->prepareQueuedLayers(0);
        std::vector<const CColor::Shade*> shades;
        for (const CTextView::CLineLayers* line : view->getLineLayers())
            for (const CTextView::CRunLayers* run : line->runs)
                for (int32_t k = 0; k < run->layerCount; ++k)
                    shades.push_back(run->layers[size_t(k)]->blit.shades);
        std::vector<const CColor::Shade*> expected;
        for (const char* name : c.colors)
            expected.push_back(named(name)->shades());
        // Compares pointers to shade tables, so a layer has to use the very palette colour
        // expected and not merely one of the same tone.
        EXPECT_EQ(shades, expected);
    }
}

TEST_F(TextViewDrawingTest, RowSlotsAndTheRemoveGlyphFollowHoverAndSelection)
{
    // Row 1 is selected throughout. When it is hovered as well, the hover slot is expected to be
    // empty and the remove glyph takes the select-text colour.
    struct Case {
        const char* what;
        int32_t hovered;
        const char* glyphColor;
        bool hoverSlotEmpty;
    } cases[] = {
        {"hovering another row", 2, "TextPlain", false},
        {"hovering the selected row", 1, "SelectText", true},
    };
    CTextView* view = listView("list", {{"is-paragraph-removable", "true"},
                                        {"remove-paragraph-image-set", "shared::is.button"},
                                        {"remove-paragraph-glyph", "X"},
                                        {"selected-paragraph", "1"}});
    setParagraphs(view, {"a", "b", "c"});
    place(view, {0, 0, 100, 60});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The field is written directly, which moves no slot by itself; updateDrawSlots has to run
        // before the slots are read.
        view->getWrapper()->hoveredParagraph = c.hovered;
        view->updateDrawSlots();
        const CPixelRect& hover = view->getSlot(int32_t(view->getHoverSlot()))->rect;
        EXPECT_EQ(hover.isEmpty(), c.hoverSlotEmpty);
        CTestTile tile(0, 0, 100, 60);
        render(view, tile);
        const auto& glyph = view->getRemoveGlyphRect();
        // 6 x 6 pixels, 4 pixels from the right edge, in the middle of the
        // hovered row.
        EXPECT_EQ(glyph[0], 100 - 6 - 4);
        // The glyph is 12 layer pixels at scale 2, so 6 pixels high, and an 18 pixel row leaves 6
        // above and 6 below it. For row 2 this gives 42.
        EXPECT_EQ(glyph[1], 18 * c.hovered + 6);
        EXPECT_EQ(glyph[2], 6);
        // Three pixels in from the corner is the middle of the solid square, away from any blended
        // edge.
        EXPECT_TRUE(isColor(tile.at(glyph[0] + 3, glyph[1] + 3), shadeOf(c.glyphColor)));
    }
    view->getWrapper()->hoveredParagraph = -1;
    // updateDrawSlots is not called this time, so rendering alone has to reset the glyph's
    // rectangle to width 0 once no row is hovered.
    CTestTile tile(0, 0, 100, 60);
    render(view, tile);
    EXPECT_EQ(view->getRemoveGlyphRect()[2], 0);
}

TEST_F(TextViewDrawingTest, ADisabledAncestorSuppressesTheSelectedRowFillOnly)
{
    CTextView* view = listView("list", {{"selected-paragraph", "0"}});
    setParagraphs(view, {"a", "b"});
    place(view, {0, 0, 100, 36});
    // Row 0 is selected and row 1 hovered, so both fills can be judged in the same tile.
    view->getWrapper()->hoveredParagraph = 1;
    view->updateDrawSlots();
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        // The attribute is set on the main object above the view, not on the view, so the view has
        // to take the state from its ancestor.
        ASSERT_OK(main->setAttributeInt(CString("is-disabled"), disabled ? 1 : 0));
        CTestTile tile(0, 0, 100, 36);
        render(view, tile);
        // Right of the text: the rows' fills.
        const uint8_t* selectedRow = tile.at(90, 9);
        EXPECT_EQ(isColor(selectedRow, shadeOf("RowSelect")), !disabled);
        if (disabled) {
            // The pixel is still black as in a fresh tile, so the fill was left out and not drawn
            // in some other colour.
            EXPECT_EQ(selectedRow[0] + selectedRow[1] + selectedRow[2], 0);
        }
        // The hovered row keeps its fill in both passes; 27 is the middle of the row from 18 to
        // 36.
        EXPECT_TRUE(isColor(tile.at(90, 27), shadeOf("RowHover")));
    }
}

TEST_F(TextViewDrawingTest, TheHighlightStaysShownOnceTheCaretWasShown)
{
    CTextView* view = listView("list", {{"title", "abc"}});
    place(view, {0, 0, 100, 18});
    CTextWrapper* wrapper = view->getWrapper();
    view->updateDrawSlots();
    // Has to be checked before the caret is ever shown, since the state does not go back
    // afterwards.
    EXPECT_FALSE(view->isHighlightShown());
    wrapper->caretVisible = true;
    // Any height inside the line's box will do: 5 lies in the line from 0 to 18, and the caret
    // slot below takes the whole box, not the 5.
    wrapper->caret.lineY = 5.0;
    wrapper->caret.x = 8.0;
    view->updateDrawSlots();
    EXPECT_TRUE(view->isHighlightShown());
    EXPECT_EQ(view->getSlot(int32_t(view->getCaretSlot()))->rect, (CPixelRect{8, 0, 2, 18}));
    wrapper->caretVisible = false;
    view->updateDrawSlots();
    EXPECT_TRUE(view->isHighlightShown());
    // The caret's own slot does empty when the caret is hidden; only the highlight state remains.
    EXPECT_TRUE(view->getSlot(int32_t(view->getCaretSlot()))->rect.isEmpty());
}

TEST_F(TextViewDrawingTest, AnIdleViewNeitherInvalidatesNorWrapsOnRenderTicks)
{
    valueList("items", {"first item of the list, long enough to wrap", "second", "[C1]third[/C1]"});
    // The width of 120 makes the first item wrap, so a needless rewrap on a tick would show up in
    // the wrap count.
    CTextView* view = listView("list", {{"text-source", "ui.items"},
                                        {"text-source-single-value", "-1"},
                                        {"is-text-wrapped", "true"},
                                        {"width", "120"},
                                        {"max-text-height", "200"}});
    CTextWrapper* wrapper = view->getWrapper();
    CLayoutEngine* engine = view->getArea()->getEngine();
    // One render tick: the layout pass, the repaint list taken, the view
    // prepared and drawn where it lies.
    int32_t invalidations = 0;
    auto tick = [&] {
        ASSERT_OK(main->updateLayout());
        ASSERT_OK(recorder->raiseEvent(CString(CWindowRenderer::kRenderEvent)));
        // Read after the layout pass and the render event and before clearDirty, so it counts what
        // this tick alone has invalidated.
        if (view->isWholeViewDirty() || !view->getDirtyRects().isEmpty())
            ++invalidations;
        view->clearDirty();
        // The list changes hands when taken and must be released. Taking it also keeps one tick's
        // repaints from reaching the next.
        CLayoutEngine::releaseList(engine->takeList(CLayoutEngine::PendingList::Repaint));
        const CPixelRect placed = CViewSlot::snap(view->getPlacedRect());
        // A tile needs at least one pixel each way, even if the placed rectangle snaps to nothing.
        CTestTile tile(placed.x, placed.y, std::max(placed.width, 1), std::max(placed.height, 1));
        render(view, tile);
    };
    // The first ticks may lay out and repaint for good reason; they bring the view to rest before
    // counting starts.
    for (int i = 0; i < 3; ++i)
        tick();
    // Guards the result: with no wrapped line and no drawn record, an idle view would prove
    // little.
    ASSERT_GT(wrapper->getParagraph(0).lines.count(), 1) << "the first item wraps";
    ASSERT_GT(view->getLineLayers().count(), 0);
    invalidations = 0;
    // Taken after the settling ticks, so the comparison at the end covers only the hundred idle
    // ones.
    const uint64_t wraps = wrapper->wrapCount;
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(invalidations, 0);
    EXPECT_EQ(wrapper->wrapCount, wraps);
}

TEST_F(TextViewDrawingTest, ALongMenuDrawsTheRowsShownAsAnyListDoesAndBuildsNoOtherRuns)
{
    std::vector<std::string> texts;
    // The count lies 44 above the wrapper's limit, so the menu is long enough to leave runs
    // pending. Every ninth text carries markup, among them number 103, which puts a bold row
    // inside the band.
    for (int32_t i = 0; i < CTextWrapper::kPendingRunsParagraphs + 44; ++i)
        texts.push_back(i % 9 == 4 ? "[B]Preset[/B] " + std::to_string(i) : "Preset " + std::to_string(i));
    // Rows of 18 pixels: rows 100 to 104 shown.
    const CViewRect frame{0, 0, 200, 18.0 * double(texts.size())};
    // 1800 / 18 is row 100, and the 90 pixels hold five rows, so the band ends exactly where row
    // 105 begins.
    const CViewRect band{0, 1800, 200, 90};
    // Apart from their names the two views differ only in is-read-only, so this is what decides
    // whether runs are put off.
    CTextView* menu = listView("menu", {{"is-read-only", "true"}});
    CTextView* list = listView("list", {});
    std::vector<std::vector<uint8_t>> drawn;
    for (CTextView* view : {menu, list}) {
        setParagraphs(view, texts);
        place(view, frame, band);
        CTestTile tile(0, 1800, 200, 90);
        render(view, tile);
        std::vector<uint8_t> pixels;
        // Gathers the tile row by row, four bytes to a pixel, to compare the two views byte for
        // byte.
        for (int32_t y = 0; y < tile.bitmap.height(); ++y)
            pixels.insert(pixels.end(), tile.bitmap.pixelAt(0, y), tile.bitmap.pixelAt(0, y) + 4 * tile.bitmap.width());
        drawn.push_back(pixels);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
    // Two blank tiles would also be equal, so some values strictly between 0 and 255 must be there
    // to show that text was painted.
    EXPECT_GT(std::count_if(drawn[0].begin(), drawn[0].end(), [](uint8_t v) { return v != 0 && v != 255; }), 0)
        << "the rows are drawn";
    const CTextWrapper& rows = *menu->getWrapper();
    for (int32_t p = 0; p < rows.getParagraphCount(); ++p) {
        const bool shown = p >= 100 && p <= 104;
        // Drawing built the runs of the five shown rows alone; all other rows of the menu still
        // have theirs pending.
        EXPECT_EQ(rows.getParagraph(p).lines[0]->runsPending, !shown) << p;
        // The plain list is just as long and was drawn through the same band, yet none of its rows
        // has pending runs.
        EXPECT_EQ(list->getWrapper()->getParagraph(p).lines[0]->runsPending, false) << p;
    }
}

// The list of the golden pictures: bold, C1 and superscript text, a picture
// in palette colours, a not-available item, the separator rule, the hovered
// and the selected row and a sub-list arrow.
class TextViewPicture : public TextViewDrawingTest, public ::testing::WithParamInterface<int> {};

TEST_P(TextViewPicture, AListViewMatchesItsGolden)
{
    const int scale = GetParam();
    // The scale is set before the views are made, so that they are built and laid out at it.
    setScale(scale);
    auto* list = dynamic_cast<CTestTextDynList*>(make(ui(), CTestTextDynList::kTag, "list", {}));
    ASSERT_NE(list, nullptr);
    list->items = {"[B]Bold[/B] and plain", "Opens a sub-list", "Not available", CTextWrapper::kSeparatorText,
                   "[C1]Colour[/C1] x[SUP]2[/SUP]", "[IMG=is.button#Pic:Action] picture"};
    CTextView* view = listView(
        "list", {{"text-source", "ui.list"}, {"dynamic-list-parent-id", "-1"}, {"selected-paragraph", "1"}});
    // Each item has to become one paragraph, as the selected, hovered and arrow rows below are
    // given by index.
    ASSERT_EQ(view->getWrapper()->getParagraphCount(), 6);
    // Frame and tile are in pixels, so they grow with the scale: 300 by 120 at scale 1, 600 by 240
    // at scale 2.
    const double w = 300.0 * scale, h = 120.0 * scale;
    place(view, {0, 0, w, h});
    view->getWrapper()->hoveredParagraph = 4;
    view->updateDrawSlots();
    CTestTile tile(0, 0, int32_t(w), int32_t(h));
    // A dark backdrop in place of the empty tile, so that half-covered edges blend against a known
    // colour.
    tile.fill(24, 24, 28);
    render(view, tile);
    // Row 1 is the item that opens a sub-list. The clip starts at the top and each item takes one
    // line, so record 1 is that row.
    EXPECT_TRUE(view->getLineLayers()[1]->hasArrow);
    // Each scale has a picture of its own, with x1 or x2 at the end of its name. The tolerance
    // allows a share of 0.001 of the pixels to differ, which is 36 of the 36000 at scale 1.
    EXPECT_TRUE(matchesGoldenImage("text-view-list-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, TextViewPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
