// The parallel phase of a paint under ThreadSanitizer: a window of
// 1600 x 800 pixels (42 cells) holding a background and 120 small views,
// painted round after round with two render workers beside the main thread.
// Before each round the main thread gives every view a new colour and marks
// the whole window dirty; the paint prepares the cells (main thread) and
// renders them over the shared render list. Afterwards every cell must have
// been rendered once and each view's pixels must show its new colour. In
// every fourth round a render worker is held in its cell: the paint draws
// that cell too instead of waiting, and the held worker, released after the
// paint, finishes its cell before the main thread reads the cells.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CLateWork.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CCellTakeover.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/RenderLoopMath.h"

#include "TreeChecks.h"
#include "tests/support/WorkerHold.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::tsan;

namespace {

constexpr int kRounds = 20;
constexpr int kWidth = 1600;
constexpr int kHeight = 800;
constexpr int kColumns = 12;
constexpr int kRows = 10;
// Rounds with a worker held in its cell: one in so many.
constexpr int kHeldEvery = 4;

// Fills its frame with a colour the main thread sets before each paint.
class CFillView : public CView {
public:
    static CObject* create() { return new CFillView(); }

    bool prepareLayers(CTileContext&) override
    {
        color.buildUniform(CColor::Shade{red, green, blue, 255});
        return true;
    }
    void draw(CTileContext& tile) override
    {
        if (hold != nullptr)
            hold->pass();
        CLinearBitmapDC::fillRect(*tile.bitmap, tile.clip, color, 0, 1.0);
    }

    uint8_t red = 0, green = 0, blue = 0;
    CColor color;
    // Set by the main thread between paints.
    test::CWorkerHold* hold = nullptr;
};

// The paint's cell phase on a grid of a view tree outside any window.
class CPaintCells : public CWindowRenderer {
public:
    explicit CPaintCells(CSectorMap* grid) { sectorMap_ = grid; }
    ~CPaintCells() override { sectorMap_ = nullptr; }

    CError* paint()
    {
        ++paintCount_;
        collectDirtyCells();
        return renderCells();
    }
};

const CCreatorRecord kClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"tsan:fill-view", &CFillView::create, &CView::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

CFillView* addView(CObject* parent, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
{
    return static_cast<CFillView*>(add(parent, "tsan:fill-view", name, attrs));
}

void place(CView* view, const CViewRect& frame)
{
    view->getArea()->setFrameRect(frame);
    view->getArea()->setClipRect(frame);
    ok(view->handleViewAreaUpdate(frame, frame), "view area");
}

// The pixel at (x, y) of the window, from the cell that holds it.
const uint8_t* windowPixel(CSectorMap& grid, int x, int y)
{
    CSectorMap::CCell* cell = grid.getCell(x / grid.getCellWidth(), y / grid.getCellHeight());
    return cell->tile.pixelAt(x - cell->windowRect.x, y - cell->windowRect.y);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = roundsToRun(argc, argv, kRounds);
    CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
    CEditorRoots roots;
    if (!roots.make())
        return 1;
    CObject* root = roots.root;
    const std::string width = std::to_string(kWidth), height = std::to_string(kHeight);
    CFillView* window = addView(root, "window", {{"is-root-view", "true"}, {"width", width.c_str()},
                                                 {"height", height.c_str()}});
    if (window == nullptr || window->getSectorMap() == nullptr)
        return 1;
    CSectorMap& grid = *window->getSectorMap();
    grid.build(window, kWidth, kHeight, 1.0);
    place(window, CViewRect{0, 0, kWidth, kHeight});
    std::vector<CFillView*> views;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const std::string name = "v" + std::to_string(r) + "-" + std::to_string(c);
            CFillView* view = addView(window, name.c_str(), {{"placement", "full"}});
            if (view == nullptr)
                return 1;
            place(view, CViewRect{double(10 + 130 * c), double(10 + 78 * r), 40, 20});
            views.push_back(view);
        }
    if (failures > 0)
        return 1;

    RenderLoopMath::setProcessorCountOverride(8);
    auto* painter = new CPaintCells(&grid);
    // Cells this thread drew beside a worker still drawing them.
    int32_t takenOver = 0;
    for (int round = 0; round < rounds; ++round) {
        // Main thread, before the paint: new colours everywhere.
        window->red = uint8_t(round);
        for (size_t i = 0; i < views.size(); ++i) {
            views[i]->red = uint8_t(100 + round);
            views[i]->green = uint8_t(i);
        }
        grid.invalidateRect(CViewRect{0, 0, kWidth, kHeight}, window);
        // Every few rounds the first worker to draw the background is held
        // in its cell until the paint has returned.
        std::optional<test::CWorkerHold> hold;
        if (round % kHeldEvery == 1) {
            hold.emplace();
            window->hold = &*hold;
        }
        ok(painter->paint(), "paint");
        if (const CCellTakeover* takeover = painter->getCellTakeover())
            takenOver += takeover->takenOverCount();
        if (hold) {
            check(hold->held() && !hold->noWorker(), "a worker held in its cell", round);
            check(!hold->outwaited(), "the paint did not wait for the held worker", round);
            hold->open();
        }
        // A worker the paint took a cell over from may still draw it: the
        // cells are read once it is settled, as the window's next use does.
        CLateWork::settleAll();
        window->hold = nullptr;
        check(grid.renderedList().count() == grid.getCellCount(), "every cell rendered once", round);
        check(windowPixel(grid, 5, 5)[0] == uint8_t(round), "the background's colour", round);
        for (size_t i = 0; i < views.size(); ++i) {
            const CViewRect& frame = views[i]->getArea()->getFrameRect();
            const uint8_t* px = windowPixel(grid, int(frame.x) + 20, int(frame.y) + 10);
            check(px[0] == uint8_t(100 + round) && px[1] == uint8_t(i), "a view's colour", round);
        }
    }

    check(CWorkerThreadPool::idleWorkerCount() >= 2, "two workers lent to the paints and back", rounds);
    check(takenOver >= (rounds + kHeldEvery - 2) / kHeldEvery, "a held worker's cell taken over", rounds);
    const int32_t cells = grid.getCellCount();
    CObject::destroy(painter);
    roots.destroy();
    if (failures > 0)
        return 1;
    std::printf("paint_threads: %d paints of %d cells with render workers (%d cells taken over from one): clean\n",
                rounds, cells, int(takenOver));
    return 0;
}
