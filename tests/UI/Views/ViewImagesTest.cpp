// The images of a view (lookup by range and offset, extents, alignment),
// the preparation of their layers and the layer pool, the drawing of
// prepared layers (tiled), and the rendering of a view into a tile with its
// opacity, the cross-fade of a look morph and the debug highlight.

#include "ViewImagesFixture.h"
#include "support/ImageCompare.h"

#include <cmath>
#include <cstdlib>

namespace zel::test {
namespace {

// The image a lookup found, by its number in the test set; -1 for none.
int32_t numberOf(CView* v, const CImage* image)
{
    if (image == nullptr)
        return -1;
    const CImageSet* set = v->getImageSet();
    for (int32_t i = 0; i < set->getImageCount(); ++i)
        if (set->getImage(i) == image)
            return i;
    // An image that is not in the view's present set gives -2, so it fails a check for a number as
    // well as a check for -1.
    return -2;
}

// The scale goes to the area of the root view, not to that of v, so the call works the same
// through whichever view of the tree is passed in. The second argument stays at 1.0 in all these
// tests.
void setPixelScale(CView* v, double scale)
{
    v->getRootView()->getArea()->setScales(scale, 1.0);
}

// The second argument of findImage decides how the offset is read: true counts it from the first
// image of the range in effect, false takes it as the image number. The pic view has no state
// record and falls back to its attribute; the morph view has one, and its look decides.
TEST_F(ViewImagesTest, ImagesAreFoundFromTheLookRangeElseTheAttributeRange)
{
    CView* pic = view("ui.main.pic");
    CView* morph = view("ui.main.morph");
    EXPECT_EQ(numberOf(pic, pic->findImage(1, true)), 1);
    EXPECT_EQ(numberOf(pic, pic->findImage(1, false)), 1);
    // "Pushed" covers images 2 to 3, so offset 1 now gives 2 + 1 = 3, while the lookup without the
    // range stays at 1.
    ASSERT_OK(pic->setAttribute(CString("image-set-range"), CString("Pushed")));
    EXPECT_EQ(numberOf(pic, pic->findImage(1, true)), 3) << "the attribute's range without a state record";
    EXPECT_EQ(numberOf(pic, pic->findImage(1, false)), 1) << "without useRange the offset is the number";

    EXPECT_EQ(numberOf(morph, morph->findImage(1, true)), 1);
    // The immediate change makes the new look count at once; no render event is raised before the
    // next lookup.
    ASSERT_OK(morph->setState(CString("pushed"), /*immediate=*/true));
    EXPECT_EQ(numberOf(morph, morph->findImage(1, true)), 3) << "the look's range";
    EXPECT_EQ(morph->getRangeInEffect().toStdString(), "Pushed");

    // An unknown range counts from image 0, and the set names it.
    ASSERT_OK(pic->setAttribute(CString("image-set-range"), CString("Nope")));
    // Clearing the log here makes the single line counted below belong to this one lookup.
    log.clear();
    EXPECT_EQ(numberOf(pic, pic->findImage(1, true)), 1);
    EXPECT_EQ(logLines("Range not found <Nope>"), 1u);
}

TEST_F(ViewImagesTest, RangesByNameWithTheRangeInEffectForAnEmptyName)
{
    CView* pic = view("ui.main.pic");
    struct Row {
        const char* name;
        int32_t first, last;
    };
    ASSERT_OK(pic->setAttribute(CString("image-set-range"), CString("Active")));
    // For the unknown name the range comes back as 0 to -1: a last image below the first means
    // there is none. The third row expects 4 to 5, the range of "Active", which was set on the
    // view just above.
    for (const Row& row : {Row{"Pushed", 2, 3}, Row{"Nope", 0, -1}, Row{"", 4, 5}}) {
        const CView::CImageRange r = pic->getImageSetRange(CString(row.name));
        EXPECT_EQ(r.first, row.first) << row.name;
        EXPECT_EQ(r.last, row.last) << row.name;
    }
    ASSERT_OK(pic->setAttribute(CString("image-set"), CString("")));
    EXPECT_EQ(pic->getImageSet(), nullptr);
    // Without a set even a known name gives last = -1, where the same name gave 3 before.
    EXPECT_EQ(pic->getImageSetRange(CString("Pushed")).last, -1) << "no image set";
}

TEST_F(ViewImagesTest, MissingImagesGiveEmptyResultsWithoutErrorOrLog)
{
    CView* pic = view("ui.main.pic");
    place(pic, CViewRect{10, 20, 40, 30});
    // Offset 5 is a number that "Active" covers (4 to 5), and still no image is found there. A
    // range may therefore name numbers that have no image, and callers have to accept null for
    // them.
    for (int32_t offset : {-1, 5, 6, 99}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(pic->findImage(offset, true), nullptr);
        // The outputs start with values that are not zero, so the checks prove that getImageSize
        // and getImageColor write zeros themselves and do not merely leave their arguments alone.
        double w = 7.0, h = 7.0;
        pic->getImageSize(offset, true, true, w, h);
        EXPECT_EQ(w, 0.0);
        EXPECT_EQ(h, 0.0);
        uint32_t shade = 9;
        EXPECT_EQ(pic->getImageColor(offset, true, shade), nullptr);
        EXPECT_EQ(shade, 0u);
        // Here the rule is the opposite one: with no image to align, the coordinates must keep
        // what the caller put in, so -5 and -6 have to survive the call.
        int32_t x = -5, y = -6;
        pic->getAlignedImageCoords(offset, true, CView::kAlignCenter, CView::kAlignCenter, 1, x, y);
        EXPECT_EQ(x, -5);
        EXPECT_EQ(y, -6);
        CView::CLayerList list;
        pic->prepareImageLayers(list, offset, true, 0, nullptr, 1.0);
        EXPECT_TRUE(list.layers.isEmpty());
        EXPECT_EQ(list.width, 0);
    }
    // Checked after the loop, so it covers every call for all four offsets: a missing image is an
    // ordinary result and is not reported.
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(ViewImagesTest, ColourAndShadeComeFromTheFirstLayer)
{
    CView* pic = view("ui.main.pic");
    uint32_t shade = 0;
    // With false as the second argument, 2 is the image number. The colour is compared by pointer,
    // so the view has to return the very object that getColor(0) gives, not an equal copy.
    const CColor* color = pic->getImageColor(2, false, shade);
    EXPECT_EQ(color, pic->getColor(0));
    EXPECT_EQ(shade, 182u);
}

TEST_F(ViewImagesTest, ExtentsUseTheFirstLayersSlackAndScale)
{
    CView* pic = view("ui.main.pic");
    // 15 + 4 wide and 9 + 2 high at stored scale 2: 9.5 x 5.5 units.
    CImageLayer* layer = shadeLayer(0, 15, 9, 2.0, [](int32_t, int32_t) { return std::pair<int, int>{0, 255}; });
    layer->extraWidth = 4;
    layer->extraHeight = 2;
    auto* image = new CImage();
    image->addLayer(layer);
    // Number 8 is read back below without the range, so no range in effect can shift the lookup
    // away from this image.
    pic->getImageSet()->setImage(8, image);

    struct Row {
        double pixelScale;
        bool withPixelScale;
        double width, height;
    };
    // Fractions are dropped after scaling, not before. 9.5 x 5.5 units give 9 x 5 at scale 1, but
    // 19 x 11 at scale 2, where rounding first would give 18 x 10. At 1.5 the products 14.25 and
    // 8.25 become 14 and 8. Without the pixel scale the result stays 9 x 5 even when the window is
    // at 2.
    for (const Row& row : {Row{1.0, false, 9, 5}, Row{1.0, true, 9, 5}, Row{2.0, true, 19, 11},
                           Row{2.0, false, 9, 5}, Row{1.5, true, 14, 8}}) {
        setPixelScale(pic, row.pixelScale);
        double w = 0.0, h = 0.0;
        pic->getImageSize(8, false, row.withPixelScale, w, h);
        EXPECT_EQ(w, row.width) << row.pixelScale << " " << row.withPixelScale;
        EXPECT_EQ(h, row.height) << row.pixelScale << " " << row.withPixelScale;
    }
}

TEST_F(ViewImagesTest, AlignmentInASlot)
{
    CView* pic = view("ui.main.pic");
    struct Row {
        double slotWidth;
        int32_t alignX, alignY;
        int32_t x, y;
    };
    // The image is 16 x 12; the slot starts at (10, 20) and is 30 high.
    const Row rows[] = {
        {40, CView::kAlignStart, CView::kAlignStart, 10, 20}, {40, CView::kAlignCenter, CView::kAlignCenter, 22, 29},
        {41, CView::kAlignCenter, CView::kAlignEnd, 23, 38},  {40, CView::kAlignEnd, 7, 34, 20},
        {10, CView::kAlignEnd, CView::kAlignStart, 4, 20},     {10, CView::kAlignCenter, CView::kAlignStart, 7, 20},
    };
    // Centred in 40, x is 10 + (40 - 16) / 2 = 22 and y is 20 + (30 - 12) / 2 = 29. In 41 the
    // middle is 22.5, which goes up to 23. At the end, x is 10 + 40 - 16 = 34 and y is 20 + 30 -
    // 12 = 38. A slot narrower than the image is not clamped: with a width of 10, the end gives 10
    // + 10 - 16 = 4 and the centre 7. The plain 7 as vertical alignment gives y = 20, the same as
    // the start.
    for (const Row& row : rows) {
        place(pic, CViewRect{10, 20, row.slotWidth, 30});
        int32_t x = 0, y = 0;
        pic->getAlignedImageCoords(0, true, row.alignX, row.alignY, 1, x, y);
        EXPECT_EQ(x, row.x) << row.slotWidth << " " << row.alignX;
        EXPECT_EQ(y, row.y) << row.slotWidth << " " << row.alignY;
    }
    // The log must still be empty, so neither the vertical alignment of 7 nor the slot that is too
    // narrow counts as an error.
    EXPECT_TRUE(log.texts.empty());

    // Slot 0 is logged with the view's name, and the alignment still runs.
    int32_t x = 0, y = 0;
    pic->getAlignedImageCoords(0, true, CView::kAlignStart, CView::kAlignStart, 0, x, y);
    EXPECT_EQ(logLines("getAlignedImageCoords CLIP 0 // ui.main.pic"), 1u);
    EXPECT_EQ(x, 10);
}

// --- layers and the pool

TEST_F(ViewImagesTest, LayersTakeTheirSlotColoursOrTheOverrideAtTheDrawOpacity)
{
    CView* pic = view("ui.main.pic");
    ASSERT_OK(pic->setAttribute(CString("draw-opacity"), CString("0.5")));
    CView::CLayerList list;
    // The layer's opacity is the product of the view's draw opacity and the argument: 0.5 x 0.8 =
    // 0.4. With a null override each layer takes the colour of its own slot.
    pic->prepareImageLayers(list, 0, true, CWindowSharedData::kLayerIgnoreColorOpacity, nullptr, 0.8);
    ASSERT_EQ(list.layers.count(), 2);
    EXPECT_EQ(list.width, 16);
    EXPECT_EQ(list.height, 12);
    EXPECT_EQ(list.layers[0]->color, pic->getSlotColor(0));
    EXPECT_EQ(list.layers[1]->color, pic->getSlotColor(1));
    EXPECT_DOUBLE_EQ(list.layers[0]->opacity, 0.4);
    EXPECT_EQ(list.layers[0]->flags, CWindowSharedData::kLayerIgnoreColorOpacity);
    // The list already holds colour, opacity and flags when prepareImageLayers returns. The blit
    // values are only looked at after the queue has run, since that run fills them in.
    shared_->prepareQueuedLayers(0);
    EXPECT_GT(list.layers[0]->blit.alpha, 0) << "prepared by the queue";

    const CColor* override = named("Ground");
    // An override replaces the colour of the first layer alone; the second one keeps its slot
    // colour.
    pic->prepareImageLayers(list, 0, true, 0, override, 1.0);
    EXPECT_EQ(list.layers[0]->color, override);
    EXPECT_EQ(list.layers[1]->color, pic->getSlotColor(1));
}

TEST_F(ViewImagesTest, DrawnDisabledEveryLayerTakesTheDisabledColours)
{
    CView* dimmed = view("ui.main.dimmed");
    dimmed->setDrawDisabled(true);
    CView::CLayerList list;
    // An override is passed on purpose: when the view is drawn disabled, the disabled colour wins
    // over it as well as over the slot colours.
    dimmed->prepareImageLayers(list, 0, true, 0, named("Ground"), 1.0);
    ASSERT_EQ(list.layers.count(), 2);
    EXPECT_EQ(list.layers[0]->color, named("Disabled")) << "the override too";
    EXPECT_EQ(list.layers[1]->color, named("Disabled"));

    CWindowSharedData::CBlitRecord* text = nullptr;
    CImage* image = dimmed->findImage(0, true);
    // The call stores the record it queued in the pointer passed as its first argument, which is
    // why that may start as null. For a text layer the colour is "DisabledText" and not the
    // "Disabled" of the image layers above.
    dimmed->queueImageLayer(text, image->layers[0], named("Ground"), /*isText=*/true, 0, 1.0);
    EXPECT_EQ(text->color, named("DisabledText"));
    // The colour is settled while the layer is being queued, as it is read here without a
    // preparation run. The flag therefore has to be changed before queueImageLayer is called.
    dimmed->setDrawDisabled(false);
    dimmed->queueImageLayer(text, image->layers[0], named("Ground"), /*isText=*/true, 0, 1.0);
    EXPECT_EQ(text->color, named("Ground"));
}

TEST_F(ViewImagesTest, ThePoolGrowsByWholePagesAndRecyclesThroughItsFreeList)
{
    EXPECT_EQ(shared_->getBlitRecordCapacity(), 0u);
    std::vector<CWindowSharedData::CBlitRecord*> taken;
    // The bound is inclusive, so one record more than a page holds is taken. That last one forces
    // a second page, and the capacity jumps by a whole page for it.
    for (uint32_t i = 0; i <= CWindowSharedData::kBlitRecordsPerPage; ++i)
        taken.push_back(shared_->takeBlitRecord());
    EXPECT_EQ(shared_->getBlitRecordCapacity(), 2 * CWindowSharedData::kBlitRecordsPerPage);
    // The handed-out list holds them newest first.
    size_t n = 0;
    for (auto* r = shared_->getPendingBlitRecords(); r != nullptr; r = r->next, ++n)
        ASSERT_EQ(r, taken[taken.size() - 1 - n]) << n;
    EXPECT_EQ(n, taken.size());

    // The preparation run hands them all back.
    shared_->prepareQueuedLayers(0);
    EXPECT_EQ(shared_->getPendingBlitRecords(), nullptr);
    size_t free = 0;
    for (auto* r = shared_->getFreeBlitRecords(); r != nullptr; r = r->next)
        ++free;
    // The free list holds more than the records that were taken: one page plus one were handed
    // out, and the rest of the second page was free all along. Together they make two full pages.
    EXPECT_EQ(free, 2 * size_t(CWindowSharedData::kBlitRecordsPerPage));
    // The record taken last is the first to be handed out again, and the capacity checked next
    // stays at two pages because the free list serves the request.
    EXPECT_EQ(shared_->takeBlitRecord(), taken.back()) << "recycled before any new page";
    EXPECT_EQ(shared_->getBlitRecordCapacity(), 2 * CWindowSharedData::kBlitRecordsPerPage);
}

// --- drawing

TEST_F(ViewImagesTest, TiledColumnsKeepThePhaseOfTheirStart)
{
    // The tile image's opaque stripe covers (x + y) mod 10 < 3.
    CView* tiled = view("ui.main.tiled");
    place(tiled, CViewRect{3, 0, 100, 40});
    // The tile begins at window x 25, in the middle of a column. If the pattern restarted at the
    // tile's edge, 25, 26 and 27 would all be opaque; with the right phase only 25 is, and the
    // next stripe covers 33 to 35.
    CTestTile tile(25, 0, 40, 20);
    // Over black, a first channel that is not zero can only come from the image.
    tile.fill(0, 0, 0);
    render(tiled, tile);
    // Columns start at 23, so window x 25 is x 2 of the image and x 26 is
    // x 3: opaque, then clear in row 0; and so on across the tile.
    for (int32_t wx = 25; wx < 65; ++wx) {
        const bool stripe = (wx - 23) % 10 < 3;
        EXPECT_EQ(tile.at(wx - 25, 0)[0] != 0, stripe) << wx;
    }
    // Rows repeat every 10 as well.
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(std::memcmp(tile.at(x, 3), tile.at(x, 13), 4), 0) << x;
}

TEST_F(ViewImagesTest, DrawLayersClipsToItsSlot)
{
    CView* pic = view("ui.main.pic");
    place(pic, CViewRect{0, 0, 40, 30});
    const int32_t part = pic->addSlot();
    // The slot covers pixels 0 to 5 each way, while the image is 16 x 12. Pixel (5, 5) is thus the
    // last one drawn and (6, 5) the first one cut off.
    pic->setSlotRect(part, 0, 0, 6, 6);
    CView::CLayerList list;
    pic->prepareImageLayers(list, 0, true, 0, nullptr, 1.0);
    // drawLayers works on layers that are already prepared, and nothing else in this test runs the
    // queue before it.
    shared_->prepareQueuedLayers(0);
    CTestTile tile(0, 0, 40, 30);
    pic->drawLayers(tile.context, list, 0, 0, part, CView::CTiling{});
    EXPECT_NE(tile.at(5, 5)[0], 0) << "inside the slot";
    EXPECT_EQ(tile.at(6, 5)[0], 0) << "the block goes on beyond it";
    EXPECT_EQ(tile.at(8, 5)[0], 0);
}

// Base of the tests that render whole views over a known, even ground. Because the ground is the
// same at each pixel, mixes can calculate the value a blend should have, and same can compare two
// looks directly.
class ViewRenderTest : public ViewImagesTest {
protected:
    // The channels differ and none is zero, so a blend over black or one with its channels swapped
    // gives other values than the expected ones.
    static constexpr uint8_t kGround[3] = {48, 52, 56};
    CTestTile& ground(CTestTile& tile)
    {
        // A tile that is used again needs this before each render, because views are drawn over
        // whatever the tile holds. Returning the tile lets the call stand inside the call of
        // render.
        tile.fill(kGround[0], kGround[1], kGround[2]);
        return tile;
    }
    // Two views at the same frame, each over the ground of its own tile.
    void renderBoth(const char* first, CTestTile& firstTile, const char* second, CTestTile& secondTile,
                    const CViewRect& frame)
    {
        place(view(first), frame);
        place(view(second), frame);
        render(view(first), ground(firstTile));
        render(view(second), ground(secondTile));
    }
    // Puts the morph view into a look morph from its base look to "pushed"
    // at the position.
    void morphAt(double position)
    {
        CView* morph = view("ui.main.morph");
        CViewBaseState::CStateData* data = morph->getStateData();
        // This leaves only the helper when it fails; the calling test goes on to its next line.
        ASSERT_NE(data, nullptr);
        // Both looks start as copies of the base look, and only the target is changed afterwards.
        // Changes that showLook made to the current look are undone here. The position is written
        // directly, without the clock, so a test can pick any point of the morph.
        data->currentLook = data->baseLook;
        data->targetLook = data->baseLook;
        data->targetLook.statesKey = CString("pushed");
        data->targetLook.colorState = CString("Pushed");
        data->targetLook.imageSetRange = CString("Pushed");
        data->isLookMorphing = true;
        data->morphPosition = position;
    }
    void showLook(const char* range)
    {
        // Ending the morph leaves the current look as the one to draw. The base look is not
        // touched, so a later morphAt still starts from it.
        CViewBaseState::CStateData* data = view("ui.main.morph")->getStateData();
        data->isLookMorphing = false;
        data->currentLook.statesKey = CString(range);
        data->currentLook.colorState = CString(range);
        data->currentLook.imageSetRange = CString(range);
    }
    // |a - (w a1 + (1 - w) a0)| <= 1 on every channel of every pixel.
    static ::testing::AssertionResult mixes(const CTestTile& actual, const CTestTile& over, double w)
    {
        for (int32_t y = 0; y < actual.bitmap.height(); ++y)
            for (int32_t x = 0; x < actual.bitmap.width(); ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    // With w = 0.5, a value of 200 over a ground of 48 should give 124, and 123 to
                    // 125 are accepted for rounding. Only the first three bytes of a pixel are
                    // compared, and the size is taken from the first tile, so both tiles must have
                    // the same size.
                    const double want = w * over.at(x, y)[c] + (1.0 - w) * kGround[c];
                    if (std::abs(actual.at(x, y)[c] - want) > 1.0)
                        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c << ": "
                                                             << int(actual.at(x, y)[c]) << " for " << want;
                }
        return ::testing::AssertionSuccess();
    }
    // Every channel within `tolerance`.
    static bool same(const CTestTile& a, const CTestTile& b, int tolerance = 0)
    {
        for (int32_t y = 0; y < a.bitmap.height(); ++y)
            for (int32_t x = 0; x < a.bitmap.width(); ++x)
                for (int32_t c = 0; c < 3; ++c)
                    if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > tolerance)
                        return false;
        return true;
    }
};

TEST_F(ViewRenderTest, AnOpaqueViewDrawsItsLookStraightIntoTheTile)
{
    CView* pic = view("ui.main.pic");
    place(pic, CViewRect{2, 3, 30, 20});
    CTestTile tile(0, 0, 32, 24);
    render(pic, ground(tile));
    EXPECT_EQ(tile.context.bitmap, &tile.bitmap);
    EXPECT_NE(std::memcmp(tile.at(6, 6), kGround, 3), 0) << "the block";
    // Pixel (30, 20) still lies within the view's frame, which runs to x 31 and y 22. The ground
    // has to show there because the view paints only where its image is.
    EXPECT_EQ(std::memcmp(tile.at(30, 20), kGround, 3), 0) << "beyond the image";
    for (const CLinearBitmapDC& s : tile.scratch)
        EXPECT_TRUE(s.isEmpty()) << "no scratch bitmap needed";
}

TEST_F(ViewRenderTest, ATranslucentViewIsBlendedOverTheGround)
{
    CTestTile opaque(0, 0, 30, 20), half(0, 0, 30, 20);
    renderBoth("ui.main.pic", opaque, "ui.main.faded", half, CViewRect{0, 0, 30, 20});
    EXPECT_TRUE(mixes(half, opaque, 0.5));
    // Whatever the blend is drawn through, the context must point to the tile's own bitmap again
    // afterwards, or the next view would be drawn somewhere else.
    EXPECT_EQ(half.context.bitmap, &half.bitmap);
}

TEST_F(ViewRenderTest, AMorphAtItsEndsShowsOneLookAlone)
{
    CView* morph = view("ui.main.morph");
    place(morph, CViewRect{0, 0, 30, 20});
    CTestTile base(0, 0, 30, 20), pushed(0, 0, 30, 20), tile(0, 0, 30, 20);
    showLook("");
    render(morph, ground(base));
    showLook("Pushed");
    render(morph, ground(pushed));
    // If the two looks were equal, the comparisons below would prove nothing, so the test stops
    // here in that case.
    ASSERT_FALSE(same(base, pushed));

    // Near the ends the other look weighs too little to be drawn: what
    // differs is the faint rest of the ground under the blend.
    struct Row {
        double position;
        const CTestTile* shows;
        int tolerance;
    };
    // At 0.005 the ground's share is half a percent. The largest step from the ground is 255 - 48
    // = 207, and 207 x 0.005 is about 1, so a tolerance of 2 leaves room for rounding. At exactly
    // 0 and 1 the match has to be perfect.
    for (const Row& row : {Row{0.0, &base, 0}, Row{0.005, &base, 2}, Row{1.0, &pushed, 0}, Row{0.995, &pushed, 2}}) {
        morphAt(row.position);
        render(morph, ground(tile));
        EXPECT_TRUE(same(tile, *row.shows, row.tolerance)) << row.position;
    }
    morphAt(0.5);
    render(morph, ground(tile));
    EXPECT_FALSE(same(tile, base));
    EXPECT_FALSE(same(tile, pushed));
}

TEST_F(ViewRenderTest, ATranslucentMorphIsTheOpaqueMorphAtThatOpacity)
{
    CView* morph = view("ui.main.morph");
    place(morph, CViewRect{0, 0, 30, 20});
    for (double position : {0.3, 0.5, 0.8}) {
        // The previous round left the opacity at 0.5, so it has to be put back before the opaque
        // reference is rendered.
        ASSERT_OK(morph->setAttribute(CString("opacity"), CString("1.0")));
        morphAt(position);
        CTestTile full(0, 0, 30, 20), half(0, 0, 30, 20);
        render(morph, ground(full));
        ASSERT_OK(morph->setAttribute(CString("opacity"), CString("0.5")));
        render(morph, ground(half));
        // The morph has to fade as one finished picture and not look by look. Where the opaque
        // morph shows 150, the one at half opacity over a ground of 48 must show 99, give or take
        // 1.
        EXPECT_TRUE(mixes(half, full, 0.5)) << position;
    }
}

TEST_F(ViewRenderTest, TheDebugAreaXorsTheFrame)
{
    CTestTile plain(0, 0, 30, 20), marked(0, 0, 30, 20);
    renderBoth("ui.main.pic", plain, "ui.main.debug", marked, CViewRect{4, 4, 20, 10});
    // The mask is applied byte by byte in the order of storage, the fourth byte included. A first
    // byte of 48 turns into 207, and a third byte of 56 into 120.
    const uint8_t mask[4] = {0xFF, 0xFF, 0x40, 0xFF};
    // The frame at (4, 4) of 20 x 10 covers x 4 to 23 and y 4 to 13, so these are its first pixel,
    // one inside and its last. Pixel (24, 14), checked after the loop, is the first one diagonally
    // outside.
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{10, 8}, std::pair{23, 13}})
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(marked.at(x, y)[c], plain.at(x, y)[c] ^ mask[c]) << x << "," << y;
    EXPECT_EQ(std::memcmp(marked.at(24, 14), plain.at(24, 14), 4), 0) << "outside the frame";
}

// The six cases in one picture: a 3 x 2 grid of 80 x 72 cells, each view
// 40 x 30 units at (20, 20) of its cell.
class ViewRenderPicture : public ViewRenderTest, public ::testing::WithParamInterface<int> {};

TEST_P(ViewRenderPicture, SixCasesInOneTile)
{
    const int scale = GetParam();
    setPixelScale(main, scale);
    const char* names[] = {"ui.main.pic", "ui.main.faded", "ui.main.morph",
                           "ui.main.tiled", "ui.main.debug", "ui.main.dimmed"};
    morphAt(0.5);
    view("ui.main.dimmed")->setDrawDisabled(true);
    CTestTile tile(0, 0, 240 * scale, 144 * scale);
    // The ground is laid only once, before the loop. Laying it for each view would wipe out the
    // ones already drawn.
    ground(tile);
    for (int i = 0; i < 6; ++i) {
        CView* v = view(names[i]);
        // The remainder gives the column and the whole division the row. View 4 lands in column 1
        // and row 1, at (100, 92) for scale 1 and (200, 184) for scale 2.
        const double x = (80.0 * (i % 3) + 20.0) * scale, y = (72.0 * (i / 3) + 20.0) * scale;
        place(v, CViewRect{x, y, 40.0 * scale, 30.0 * scale});
        render(v, tile);
    }
    // The scale is part of the picture's name, so each value in the list of scales below needs a
    // golden image of its own.
    EXPECT_TRUE(matchesGoldenImage("view-render-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 1}));
}

INSTANTIATE_TEST_SUITE_P(Scales, ViewRenderPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
