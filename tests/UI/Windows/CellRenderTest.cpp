// The cell work of a paint: which views draw into a cell and where, the
// static-layer cache of a cell, the views left out behind opaque views, and
// the render list the main thread and the render workers share.

#include "UI/Windows/PaintFixture.h"

#include "Graphics/CImageLayer.h"
#include "UI/Views/CViewArea.h"
#include "support/ImageCompare.h"
#include "support/PngImage.h"
#include "support/SystemHeapCounter.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace zel::test {
namespace {

// A fill view that records the clip (window pixels) of every draw, answers
// getOpaqueness with its "opaqueness" and whose preparation answers false
// with "is-empty".
class CCountView : public CFillView {
public:
    // Room for the draws of a few paints: recording allocates nothing.
    CCountView() { clips_.reserve(256); }
    static CObject* create() { return new CCountView(); }

    bool prepareLayers(CTileContext& tile) override
    {
        CFillView::prepareLayers(tile);
        opaqueness_ = getAttrDouble(CString("opaqueness"));
        return !getAttrBool(CString("is-empty"));
    }
    double getOpaqueness() const override { return opaqueness_; }
    void draw(CTileContext& tile) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            clips_.push_back(tile.windowClip());
        }
        CFillView::draw(tile);
    }

    std::vector<CPixelRect> clips()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return clips_;
    }
    void resetCounts()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        clips_.clear();
        prepares = 0;
        draws = 0;
    }

private:
    std::mutex mutex_;
    std::vector<CPixelRect> clips_;
    double opaqueness_ = 0.0;
};

const CCreatorRecord kCellClasses[] = {
    {"test:count-view", &CCountView::create, &CView::bindClass},
};

constexpr int32_t kCellWidth = 240;
constexpr int32_t kCellHeight = 144;

class CellRenderTest : public PaintTest {
protected:
    const char* treeFile() const override { return "CellRender.xml"; }
    void SetUp() override
    {
        registerMissingClasses(kCellClasses);
        PaintTest::SetUp();
    }

    // Outlives the window's shared data, whose tables may hold it.
    CImageLayer layer;

    CCountView* count(const char* name) const { return dynamic_cast<CCountView*>(fill(name)); }
    CCountView* background() const { return count(""); }
    CSectorMap::CCell& cell(int32_t column, int32_t row) const { return *grid->getCell(column, row); }
    static int32_t cellKey(int32_t column, int32_t row) { return row << 16 | column; }
    void resetCounts()
    {
        for (CObject* object : allViews())
            if (auto* v = dynamic_cast<CCountView*>(object))
                v->resetCounts();
    }
    std::vector<CObject*> allViews() const
    {
        std::vector<CObject*> views{background()};
        for (int32_t i = 0; i < background()->getChildCount(); ++i)
            views.push_back(background()->getChild(i));
        return views;
    }
    // The draws of the view whose clip lies inside the cell.
    static std::vector<CPixelRect> clipsIn(CCountView* view, const CSectorMap::CCell& c)
    {
        std::vector<CPixelRect> inside;
        for (const CPixelRect& r : view->clips())
            if (c.windowRect.contains(r))
                inside.push_back(r);
        return inside;
    }
    // Every cell drawn whole at the next paint, as after a change of every
    // static view.
    void invalidateAll()
    {
        const CPixelRect bounds = RenderLoopMath::gridBounds(*grid);
        grid->invalidateRect(CViewRect{0, 0, double(bounds.width), double(bounds.height)}, background());
    }
    CPixelView screen() const
    {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.framebuffer(probe->getContentView());
        return CPixelView{fb.pixels, fb.width, fb.height, fb.stride};
    }
    // The window's pixels after the latest paint, then after a paint that
    // draws everything again.
    void expectSameAsFullRedraw(const char* name)
    {
        const std::vector<uint8_t> partial = framebufferBytes();
        const CPixelView view = screen();
        invalidateAll();
        tickAndPaint();
        EXPECT_TRUE(imagesMatch(name, CPixelView{partial.data(), view.width, view.height, view.stride}, screen()));
    }
};

// --- which views draw where

TEST_F(CellRenderTest, AViewPreparesOncePerPaintHoweverManyCellsItCovers)
{
    EXPECT_EQ(background()->prepares, 1) << "six cells";
    EXPECT_EQ(count("empty")->prepares, 1) << "two cells, nothing to draw";
    EXPECT_EQ(count("empty")->draws, 0);

    resetCounts();
    count("empty")->invalidate();
    background()->invalidate();
    tickAndPaint();
    EXPECT_EQ(background()->prepares, 1);
    EXPECT_EQ(count("empty")->prepares, 1) << "asked once more in the new paint";
    EXPECT_EQ(count("empty")->draws, 0);
}

TEST_F(CellRenderTest, FaintAndTinyViewsAreLeftOut)
{
    struct Case {
        const char* view;
        int prepares;
        int draws;
    };
    const Case cases[] = {
        {"faint", 0, 0},    // opacity 0.004
        {"faint-ok", 1, 1}, // opacity 0.005
        {"hairline", 0, 0}, // 0.05 pixel wide
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count(c.view)->prepares, c.prepares) << c.view;
        EXPECT_EQ(count(c.view)->draws, c.draws) << c.view;
    }
}

TEST_F(CellRenderTest, TheClipOfACachedCellIsItsDirtyRectangleInWholePixels)
{
    CSectorMap::CCell& c = cell(0, 1);
    ASSERT_FALSE(c.cachedList.isEmpty()) << "cached after the first paint";
    struct Case {
        CViewRect dirty;
        CPixelRect clip;
    };
    const Case cases[] = {
        {{10.5, 150.25, 2.0, 3.5}, {10, 6, 3, 4}},  // grown outward
        {{-5, 140, 20, 10}, {0, 0, 15, 6}},         // cut to the cell
        {{400, 150, 5, 5}, {0, 0, 0, 0}},           // outside the cell: empty
    };
    for (const Case& k : cases) {
        c.dirtyRect = k.dirty;
        resetCounts();
        probe->prepareCell(c);
        EXPECT_EQ(c.renderRegion.width, k.clip.width) << k.dirty.x;
        EXPECT_EQ(c.renderRegion.height, k.clip.height) << k.dirty.x;
        if (!k.clip.isEmpty()) {
            EXPECT_EQ(c.renderRegion, k.clip) << k.dirty.x;
            continue;
        }
        EXPECT_EQ(c.drawViews.count(), 0) << "nothing to draw";
        probe->renderCell(c);
        EXPECT_EQ(background()->draws + count("plain")->draws, 0);
    }
}

TEST_F(CellRenderTest, TheGridCountsTheClippedDrawRectangles)
{
    // Only plain's cell: the background's part of it, then plain.
    count("plain")->invalidate();
    CSectorMap::CCell& c = cell(0, 1);
    grid->pixelTotal() = 0;
    c.dropCachedList();
    probe->prepareCell(c);
    EXPECT_EQ(grid->pixelTotal(), uint64_t(kCellWidth * (208 - kCellHeight) + 30 * 30));
}

// --- occlusion

TEST_F(CellRenderTest, OpaqueViewsAboveHideWhatTheyCover)
{
    CCountView* hidden = count("hidden");
    EXPECT_EQ(hidden->prepares, 1);
    EXPECT_EQ(hidden->draws, 0) << "fully covered";
    EXPECT_EQ(count("cover")->draws, 1);
    // Half of "half" is covered: it draws the rest once.
    EXPECT_EQ(count("half")->clips(), (std::vector<CPixelRect>{{100, 10, 30, 30}}));
    // The background of cell 0,0 draws around both opaque views.
    std::vector<CPixelRect> parts = clipsIn(background(), cell(0, 0));
    int64_t area = 0;
    for (const CPixelRect& r : parts)
        area += int64_t(r.width) * r.height;
    EXPECT_EQ(area, int64_t(kCellWidth) * kCellHeight - 60 * 50 - 60 * 50);

    // Drawn with nothing left out, the window looks the same.
    const std::vector<uint8_t> occluded = framebufferBytes();
    const CPixelView view = screen();
    for (const char* name : {"cover", "half-cover"})
        ASSERT_OK(count(name)->setAttribute(CString("opaqueness"), CString("0")));
    invalidateAll();
    resetCounts();
    tickAndPaint();
    EXPECT_EQ(count("hidden")->draws, 1);
    EXPECT_TRUE(
        imagesMatch("cells-occlusion", CPixelView{occluded.data(), view.width, view.height, view.stride}, screen()));
    if (const char* dump = std::getenv("ZEL_CELLS_DUMP")) {
        EXPECT_EQ(writePng(dump, screen()), "");
    }
}

TEST_F(CellRenderTest, OnlyAViewOpaqueEnoughHides)
{
    struct Case {
        const char* attribute;
        const char* value;
        bool hides;
    };
    const Case cases[] = {
        {"opacity", "0.99", true},        {"opacity", "0.98", false},
        {"draw-opacity", "0.98", false},  {"opaqueness", "0.98", false},
        {"opaque-border", "", false},
    };
    CCountView* cover = count("cover");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        // An "opaque-border" set now takes effect at the next paint.
        ASSERT_OK(cover->setAttribute(CString(c.attribute), CString(c.value)));
        cover->invalidate();
        resetCounts();
        tickAndPaint();
        EXPECT_EQ(count("hidden")->draws, c.hides ? 0 : 1);
        // Back to fully opaque.
        ASSERT_OK(cover->setAttribute(CString("opacity"), CString("1")));
        ASSERT_OK(cover->setAttribute(CString("draw-opacity"), CString("1")));
        ASSERT_OK(cover->setAttribute(CString("opaqueness"), CString("1")));
        ASSERT_OK(cover->setAttribute(CString("opaque-border"), CString("0")));
    }
}

// A cell whose last drawn view went is painted all the same: its tile is
// cleared and its dirty rectangle with it.
TEST_F(CellRenderTest, ACellNothingDrawsIntoAnyMoreIsClearedAndItsDirtyRectangleWithIt)
{
    tickAndPaint();
    ASSERT_OK(background()->setAttribute(CString("opacity"), CString("0")));
    invalidateAll();
    tickAndPaint();
    for (int32_t i = 0; i < grid->getCellCount(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const CSectorMap::CCell& c = *grid->getCellAt(i);
        EXPECT_TRUE(c.dirtyRect.isEmpty());
        bool clear = true;
        c.tile.forEachSpan(c.localRect, [&](int32_t x, int32_t y, int32_t n) {
            const uint8_t* p = c.tile.pixelAt(x, y);
            for (int32_t k = 0; k < n * CLinearBitmap::kBytesPerPixel; ++k)
                clear = clear && p[k] == 0;
        });
        EXPECT_TRUE(clear) << "an earlier paint shows";
    }
}

// --- the static-layer cache

TEST_F(CellRenderTest, ACellWithoutDynamicViewsCachesItsWholeContent)
{
    CSectorMap::CCell& c = cell(0, 1);
    ASSERT_EQ(c.cachedList.count(), 2);
    EXPECT_EQ(c.cachedList[0], background());
    EXPECT_EQ(c.cachedList[1], count("plain"));

    // A static view changes: the cache goes, the cell is drawn whole.
    resetCounts();
    count("plain")->setRgb("1 2 3");
    EXPECT_EQ(probe->runEvent(CString("render-timer")), nullptr);
    EXPECT_TRUE(c.cachedList.isEmpty()) << "dropped by the invalidation";
    loop.runPending();
    EXPECT_EQ(clipsIn(background(), c), (std::vector<CPixelRect>{{0, kCellHeight, kCellWidth, 208 - kCellHeight}}));
    EXPECT_EQ(c.cachedList.count(), 2) << "cached again";
}

TEST_F(CellRenderTest, ADynamicViewRedrawsOnlyItsPartOverTheCache)
{
    CSectorMap::CCell& c = cell(1, 0);
    // Below the dynamic view: the background and base.
    ASSERT_EQ(c.cachedList.count(), 2);

    resetCounts();
    count("spinner")->setRgb("250 0 0");
    tickAndPaint();
    EXPECT_EQ(c.cachedList.count(), 2) << "kept";
    EXPECT_EQ(background()->draws, 0) << "restored from the cache";
    EXPECT_EQ(count("base")->draws, 0);
    EXPECT_EQ(count("spinner")->clips(), (std::vector<CPixelRect>{{270, 30, 30, 30}}));
    EXPECT_EQ(count("label")->clips(), (std::vector<CPixelRect>{{280, 40, 20, 10}})) << "above it, in the dirty part";
    EXPECT_EQ(pixel(285, 35), (std::array<uint8_t, 3>{250, 0, 0}));
    EXPECT_EQ(pixel(290, 45), (std::array<uint8_t, 3>{0, 250, 250}));
    expectSameAsFullRedraw("cells-dynamic");

    // A static view below changes: the whole cell again.
    resetCounts();
    count("base")->setRgb("10 10 10");
    tickAndPaint();
    EXPECT_EQ(clipsIn(background(), c).size(), 1u);
    EXPECT_EQ(count("base")->draws, 1);
    EXPECT_EQ(count("spinner")->draws, 1);
    EXPECT_EQ(pixel(255, 15), (std::array<uint8_t, 3>{10, 10, 10}));
}

// --- the render list and the layer queue of a paint

TEST_F(CellRenderTest, RenderNextCellTakesTheLastCellAndSaysWhetherOthersWait)
{
    CSectorMap::CCell& first = cell(0, 1);
    CSectorMap::CCell& last = cell(1, 1);
    first.dropCachedList();
    last.dropCachedList();
    probe->prepareCell(first);
    probe->prepareCell(last);
    grid->renderList().clear();
    grid->renderedList().clear();
    grid->renderList().add(&first);
    grid->renderList().add(&last);
    EXPECT_TRUE(probe->renderNextCell()) << "two were waiting";
    EXPECT_EQ(renderedKeys(), (std::vector<int32_t>{cellKey(1, 1)}));
    EXPECT_FALSE(probe->renderNextCell()) << "it took the last one";
    EXPECT_EQ(renderedKeys(), (std::vector<int32_t>{cellKey(1, 1), cellKey(0, 1)}));
    EXPECT_FALSE(probe->renderNextCell()) << "none left";
    EXPECT_EQ(grid->renderedList().count(), 2);
}

TEST_F(CellRenderTest, LayersQueuedInAPaintThatDrawsNothingWaitForTheNext)
{
    CColor color;
    color.buildLinear(1, 2, 3);
    std::vector<uint8_t> raw(8 * 8, 200);
    CImageLayer::Properties p;
    p.width = p.height = 8;
    p.pixels = raw.data();
    p.scale = 2.0;
    layer.setProperties(p);
    layer.pixels.assign(raw.data(), uint32_t(raw.size()));
    CWindowSharedData::CBlitRecord* record = shared->takeBlitRecord();
    shared->queueLayerPreparation(record, &layer, &color, 0, 1.0, 1.0);

    // Nothing dirty: nothing drawn, nothing resampled.
    EXPECT_OK(paintDirectly(CUIRect{0, 0, 542, 208}));
    EXPECT_EQ(layer.scaledCopies.count(), 0);
    EXPECT_EQ(shared->getPendingBlitRecords(), record);

    count("plain")->invalidate();
    tickAndPaint();
    EXPECT_EQ(layer.scaledCopies.count(), 1);
    EXPECT_GT(record->blit.alpha, 0);
    EXPECT_EQ(shared->getPendingBlitRecords(), nullptr);
}

// --- threads

class CellRenderAtRatioTwoTest : public CellRenderTest {
protected:
    double backingScale() const override { return 2.0; }
};

TEST_F(CellRenderAtRatioTwoTest, WorkersRenderEveryDirtyCellOnceAndDrawTheSamePixels)
{
    // One paint with the dynamic view changed and one drawing everything.
    auto paintBoth = [this](const char* rgb) {
        count("spinner")->setRgb(rgb);
        tickAndPaint();
        invalidateAll();
        tickAndPaint();
        return framebufferBytes();
    };
    const std::vector<uint8_t> alone = paintBoth("1 2 3");

    RenderLoopMath::setProcessorCountOverride(8);
    count("spinner")->setRgb("250 250 0");
    tickAndPaint();
    const std::vector<uint8_t> withWorkers = paintBoth("1 2 3");
    EXPECT_TRUE(withWorkers == alone);
    std::vector<int32_t> keys = renderedKeys();
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> every;
    for (int32_t i = 0; i < grid->getCellCount(); ++i)
        every.push_back(grid->getCellAt(i)->key());
    std::sort(every.begin(), every.end());
    EXPECT_EQ(keys, every) << "each cell once";
}

TEST_F(CellRenderTest, AWarmPaintOverTheCacheAndAroundOpaqueViewsAllocatesNothing)
{
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    CAttrMap args;
    args.get("x").setDouble(0);
    args.get("y").setDouble(0);
    args.get("width").setDouble(542);
    args.get("height").setDouble(208);
    // The spinner's cell draws over its cache, cell 0,0 around the opaque
    // views, plain's cell whole.
    auto change = [this](int i) {
        count("spinner")->setRgb(i % 2 == 0 ? "1 1 1" : "2 2 2");
        count("plain")->setRgb(i % 2 == 0 ? "3 3 3" : "4 4 4");
        count("cover")->invalidate();
        EXPECT_OK(probe->runEvent(CString("render-timer")));
    };
    for (int warm = 0; warm < 2; ++warm) {
        change(warm);
        EXPECT_OK(probe->runEvent(CString("paint"), args));
    }
    change(2);
    resetCounts();
    SystemHeapCounter::begin();
    CError* err = probe->runEvent(CString("paint"), args);
    const int64_t calls = SystemHeapCounter::end();
    EXPECT_OK(err);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(count("spinner")->draws, 1);
    EXPECT_GT(background()->draws, 0);
    loop.runPending();
}

} // namespace
} // namespace zel::test
