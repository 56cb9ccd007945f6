// The paint: dirty cells prepared and rendered, copied into the content
// view, and the render tick that asks for it.

#include "Core/CLateWork.h"
#include "UI/Windows/CCellTakeover.h"
#include "UI/Windows/PaintFixture.h"
#include "UI/Windows/TickOwner.h"
#include "support/SystemHeapCounter.h"
#include "support/WorkerHold.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zel::test {
namespace {

using Rgb = std::array<uint8_t, 3>;

// Tells whether a single log line both begins with `start` and ends with `end`, leaving the part
// between, such as a measured time, free. An empty `end` matches any ending.
bool logHas(const LogCapture& log, const std::string& start, const std::string& end)
{
    return std::any_of(log.texts.begin(), log.texts.end(), [&](const std::string& line) {
        // The length is checked before the subtraction, which would otherwise wrap around for a
        // line shorter than `end` and make compare throw.
        return line.rfind(start, 0) == 0 && line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    });
}

TEST_F(PaintTest, TheFirstPaintDrawsEveryViewAndLogsTheFirstRenderTime)
{
    struct Sample {
        int32_t x, y;
        Rgb rgb;
        const char* what;
    };
    // The points sit on the edges of the fills. Blue covers (30, 20) with size 40 x 30, so (69,
    // 49) is its last pixel and (70, 50) shows the background again.
    const Sample samples[] = {
        {5, 5, {20, 20, 20}, "background"},
        {12, 12, {200, 0, 0}, "red"},
        {29, 29, {200, 0, 0}, "red left of blue"},
        {35, 25, {0, 0, 200}, "blue above red"},
        {69, 49, {0, 0, 200}, "blue's last pixel"},
        {70, 50, {20, 20, 20}, "past blue"},
        {300, 130, {0, 200, 0}, "green in the upper row of cells"},
        {399, 169, {0, 200, 0}, "green in the lower row of cells"},
        {541, 207, {20, 20, 20}, "the window's last pixel"},
    };
    for (const Sample& s : samples)
        EXPECT_EQ(pixel(s.x, s.y), s.rgb) << s.what;

    // The background covers all six cells but prepares once.
    EXPECT_EQ(fill("")->prepares, 1);
    // A view is drawn once for each cell it touches: six times for the background, and twice for
    // green, which spans both rows.
    EXPECT_EQ(fill("")->draws.load(), grid->getCellCount());
    EXPECT_EQ(fill("green")->draws.load(), 2);
    EXPECT_TRUE(logHas(log, "First render time: ", " // " + probe->getFullName().toStdString()));
    EXPECT_FALSE(probe->isLayerSwitchSet());
    EXPECT_TRUE(grid->dirtyCells().isEmpty());
    EXPECT_TRUE(CSectorMap::isEmptyRect(grid->dirtyRect()));

    // The first paint's line is dropped here, so the check at the end proves that the second paint
    // logs no render time.
    log.texts.clear();
    fill("")->setRgb("1 2 3");
    tickAndPaint();
    EXPECT_EQ(pixel(5, 5), (Rgb{1, 2, 3}));
    EXPECT_EQ(probe->getPaintCount(), 2);
    EXPECT_FALSE(logHas(log, "First render time: ", ""));
}

// A cell's key holds its row above bit 16 and its column below, so the last cell of this 3 x 2
// grid is 1 << 16 | 2. Rendering runs from that key down to 0.
TEST_F(PaintTest, DirtyCellsArePreparedInKeyOrderAndRenderedFromTheLastBack)
{
    ASSERT_EQ(grid->getColumns(), 3);
    ASSERT_EQ(grid->getRows(), 2);
    fill("")->invalidate();
    tickAndPaint();
    EXPECT_EQ(renderedKeys(), (std::vector<int32_t>{1 << 16 | 2, 1 << 16 | 1, 1 << 16, 2, 1, 0}));
}

TEST_F(PaintTest, ATickRaisesRenderAndRedrawsOnlyTheCellsOfAChangedView)
{
    std::vector<std::string> trace;
    CTickOwner* listener = addTickOwner(ui(), "render-listener", &trace, "fps", "1");
    ASSERT_NE(listener, nullptr);
    // The listener gets the window's render event as its own timer tick and writes its name to the
    // trace, which shows that the tick raised the event once.
    listener->listenObject(probe->getFullName(), CString(CWindowRenderer::kRenderEvent), CString("timer-tick"));
    const int backgroundDraws = fill("")->draws.load();
    const int greenDraws = fill("green")->draws.load();

    fill("red")->setRgb("250 100 0");
    tickAndPaint();
    EXPECT_EQ(trace, std::vector<std::string>{"render-listener"});
    EXPECT_EQ(renderedKeys(), std::vector<int32_t>{0});
    EXPECT_EQ(pixel(12, 12), (Rgb{250, 100, 0}));
    EXPECT_EQ(pixel(35, 25), (Rgb{0, 0, 200})) << "blue stays above red";
    // The background is drawn again too, because a dirty cell is rendered anew from its lowest
    // view up. Green lies in other cells and keeps its count.
    EXPECT_EQ(fill("")->draws.load(), backgroundDraws + 1);
    EXPECT_EQ(fill("green")->draws.load(), greenDraws);

    // Nothing dirty: the tick asks for no paint.
    const size_t paints = probe->paints.size();
    tickAndPaint();
    EXPECT_EQ(probe->paints.size(), paints);
}

TEST_F(PaintTest, AnEmptyPaintRendersTheDirtyCellsButCopiesNothing)
{
    fill("red")->setRgb("250 100 0");
    // This turns the changed view into dirty cells without a tick, so that no paint is asked for
    // and the test can raise its own.
    ASSERT_OK(probe->processViewAreaUpdates());
    desktop.presented.clear();
    const int redDraws = fill("red")->draws.load();

    EXPECT_OK(paintDirectly(CUIRect{0, 0, 0, 0}));
    EXPECT_EQ(fill("red")->draws.load(), redDraws + 1);
    EXPECT_EQ(renderedKeys(), std::vector<int32_t>{0});
    EXPECT_TRUE(desktop.presented.empty());
    EXPECT_TRUE(CSectorMap::isEmptyRect(grid->dirtyRect()));
    EXPECT_TRUE(grid->dirtyCells().isEmpty());
}

TEST_F(PaintTest, TheCopyCoversThePaintRectangleAndTheSnappedDirtyArea)
{
    // The copied area is the union of this dirty area and the paint rectangle (2, 3, 4, 5). It
    // runs from (2, 3) to (70, 50), which gives 68 x 47.
    fill("blue")->setRgb("0 100 250"); // dirty (30, 20, 40, 30)
    ASSERT_OK(probe->processViewAreaUpdates());
    desktop.presented.clear();

    EXPECT_OK(paintDirectly(CUIRect{2, 3, 4, 5}));
    ASSERT_EQ(desktop.presented.size(), 1u) << "one cell under the paint rectangle";
    const CUIPixelRect& copied = desktop.presented[0];
    EXPECT_EQ((std::array<int32_t, 4>{copied.x, copied.y, copied.width, copied.height}),
              (std::array<int32_t, 4>{2, 3, 68, 47}));
}

TEST_F(PaintTest, AFailedPaintLeavesTheCellsItDidNotRenderDirtyForTheNextTick)
{
    const int redDraws = fill("red")->draws.load();
    probe->failPreparations = true;
    fill("red")->setRgb("250 100 0");
    // The refused preparation ends the paint before any cell is drawn. The cell stays dirty and
    // the window keeps its old pixels.
    tickAndPaint();
    EXPECT_EQ(fill("red")->draws.load(), redDraws);
    EXPECT_TRUE(grid->isCellDirty(0, 0));
    EXPECT_EQ(pixel(12, 12), (Rgb{200, 0, 0}));

    probe->failPreparations = false;
    // Nothing is invalidated in between, so this paint comes only from the cell that stayed dirty.
    tickAndPaint();
    EXPECT_EQ(fill("red")->draws.load(), redDraws + 1);
    EXPECT_EQ(pixel(12, 12), (Rgb{250, 100, 0}));
    EXPECT_TRUE(grid->dirtyCells().isEmpty());
}

// The frame is compared with the numbers applied last, not with where the view is now, so a view
// moved from outside stays there.
TEST_F(PaintTest, ApplyingAnUnchangedFrameAgainTouchesNothing)
{
    const ViewHandle view = probe->getContentView();
    const CUIRect applied = desktop.frame(view);
    // Moved by someone else: an application with the same numbers leaves it.
    desktop.setFrame(view, CUIRect{applied.x + 7, applied.y + 3, applied.width, applied.height});
    // The paint that the move itself may have caused runs before the count is taken.
    loop.runPending();
    const size_t paints = probe->paints.size();
    EXPECT_OK(probe->applyNativeFrame());
    loop.runPending();
    EXPECT_EQ(desktop.frame(view).x, applied.x + 7);
    EXPECT_EQ(desktop.frame(view).y, applied.y + 3);
    EXPECT_EQ(probe->paints.size(), paints) << "no repaint asked";
}

TEST_F(PaintAtRatioTwoTest, ATickAsksForTheDirtyAreaGrownToWholePoints)
{
    // The dirty area is set by hand in device pixels. At ratio 2 it spans 5.1 to 7.6 points across
    // and 1.5 to 4 down, and grows outwards to 5 to 8 and 1 to 4.
    grid->dirtyRect() = CViewRect{10.2, 3.0, 5.0, 5.0};
    grid->dirtyCells().findOrInsert(0)->value = 1;
    probe->paints.clear();
    tickAndPaint();
    ASSERT_EQ(probe->paints.size(), 1u);
    const CUIRect& asked = probe->paints[0];
    EXPECT_EQ((std::array<double, 4>{asked.x, asked.y, asked.width, asked.height}),
              (std::array<double, 4>{5, 1, 3, 3}));
}

TEST_F(PaintAtRatioTwoTest, WorkersDrawTheSamePictureAsTheMainThreadAlone)
{
    auto paintAll = [this](const char* background, const char* green, uint32_t processors) {
        RenderLoopMath::setProcessorCountOverride(processors);
        fill("")->setRgb(background);
        fill("green")->setRgb(green);
        tickAndPaint();
        return framebufferBytes();
    };
    const std::vector<uint8_t> alone = paintAll("20 20 20", "0 200 0", 1);
    // A different picture is painted in between, so the match at the end can't come from pixels
    // left over from the first one.
    const std::vector<uint8_t> other = paintAll("90 90 90", "0 0 0", 1);
    ASSERT_NE(alone, other);

    // The pool is emptied first, so any idle worker counted later was started for the paint below.
    CWorkerThreadPool::deleteIdleWorkers();
    const std::vector<uint8_t> withWorkers = paintAll("20 20 20", "0 200 0", 8);
    EXPECT_EQ(probe->lastMaxExtraThreads, 2);
    // A worker the paint did not wait for comes back once settled.
    CLateWork::settleAll();
    EXPECT_GT(CWorkerThreadPool::idleWorkerCount(), 0) << "the paint lent its workers back";
    EXPECT_EQ(renderedKeys().size(), size_t(grid->getCellCount()));
    EXPECT_TRUE(withWorkers == alone);
}

TEST_F(PaintAtRatioTwoTest, APaintDoesNotWaitForAWorkerHeldInItsCell)
{
    RenderLoopMath::setProcessorCountOverride(1);
    fill("")->setRgb("20 20 20");
    tickAndPaint();
    const std::vector<uint8_t> alone = framebufferBytes();
    // Another picture replaces the expected one, so the held paint has to produce every background
    // pixel again.
    fill("")->setRgb("90 90 90");
    tickAndPaint();
    ASSERT_NE(framebufferBytes(), alone);

    // The first worker to draw the background stops there; this thread
    // draws its first cell only once a worker is held.
    RenderLoopMath::setProcessorCountOverride(8);
    CWorkerHold hold;
    fill("")->hold = &hold;
    fill("")->setRgb("20 20 20");
    tickAndPaint();
    EXPECT_FALSE(hold.noWorker()) << "no worker began a cell";
    EXPECT_FALSE(hold.outwaited()) << "the paint waited for the worker held in its cell";
    EXPECT_TRUE(framebufferBytes() == alone) << "the held worker's cell is shown drawn all the same";
    ASSERT_NE(probe->getCellTakeover(), nullptr);
    // The painting thread finishes the held worker's cell itself, and the takeover counts at least
    // that one.
    EXPECT_GE(probe->getCellTakeover()->takenOverCount(), 1);

    // The order matters: the worker is let go, then settled, and only then is the view's pointer
    // to the hold cleared, since until that point a worker may still be using it.
    hold.open();
    CLateWork::settleAll();
    fill("")->hold = nullptr;
    EXPECT_EQ(CLateWork::pendingCount(), 0);
    // The cells as the workers left them: a repaint that renders nothing
    // shows the same picture.
    RenderLoopMath::setProcessorCountOverride(1);
    desktop.requestRedraw(probe->getContentView(), CUIRect{0, 0, 542, 208});
    loop.runPending();
    EXPECT_TRUE(renderedKeys().empty());
    EXPECT_TRUE(framebufferBytes() == alone);
}

TEST_F(PaintAtRatioTwoTest, AWarmPaintTakesNothingFromTheSystemHeap)
{
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    for (uint32_t processors : {1u, 8u}) {
        RenderLoopMath::setProcessorCountOverride(processors);
        // The warm-up is repeated for each processor count, since painting with workers needs
        // things that painting alone does not.
        for (int warm = 0; warm < 2; ++warm) {
            fill("")->invalidate();
            EXPECT_OK(paintDirectly(CUIRect{0, 0, 542, 208}));
        }
        fill("")->invalidate();
        CAttrMap args;
        args.get("x").setDouble(0);
        args.get("y").setDouble(0);
        args.get("width").setDouble(542);
        args.get("height").setDouble(208);
        SystemHeapCounter::begin();
        // The error is kept and checked only after the count has ended, so that the check itself
        // is not measured.
        CError* err = probe->runEvent(CString("paint"), args);
        const int64_t calls = SystemHeapCounter::end();
        EXPECT_OK(err);
        EXPECT_EQ(calls, 0) << processors << " processors";
        // This makes sure that the measured paint really rendered all the cells, as a paint with
        // nothing to do would pass the count as well.
        EXPECT_EQ(renderedKeys().size(), size_t(grid->getCellCount()));
    }
}

} // namespace
} // namespace zel::test
