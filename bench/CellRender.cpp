// A full paint of the 542 x 208 window of the render loop's tests: every
// cell of its tile grid prepared, the queued image layers resampled, the
// cells rendered (on the main thread, or with render workers taking cells
// from the grid's render list) and copied into a window-size buffer as the
// presenter does, beside a memcpy of the window's bytes in the same run.
//
// The window holds what a knob group will draw until the knob views exist:
// a background fill, a panel with a grain texture (a tiled 2-byte image
// layer), four knobs (a 2-byte image layer of design scale 2, 64 points)
// with a label fill under each, and an opaque frame.
// Rows (pixel ratio, extra workers; M is the render loop's maximum on this
// machine, min(ceil(processors x 0.37), 9) - 1):
//   fps             full paints per second
//   paint_copies    one paint in window memcpys
//   speedup         the same paint without workers over this one
// cells and drawn_pixels tell what one paint renders (the area of every
// view's draw rectangle in every cell). heap_allocs counts the system-heap calls of 20 paints after the first
// (-1 where the hook cannot count, as under the sanitizers).
// Targets: a 1x paint under 4 ms on one core; with 2 workers a 2x paint at
// least 1.5 times as fast as without.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CColor.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowRendererThread.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/RenderLoopMath.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace zel;
using zel::bench::CBenchViewTree;

namespace {

constexpr int32_t kWindowWidth = 542;
constexpr int32_t kWindowHeight = 208;
constexpr int32_t kKnobSide = 128; // layer pixels at design scale 2
constexpr int32_t kGrainSide = 32;

// Fills its frame, then draws its image (when it has one) at its frame's
// origin; the layers are queued at every preparation, as a view's are.
class CBenchView : public CView {
public:
    static CObject* create() { return new CBenchView(); }

    bool prepareLayers(CTileContext&) override
    {
        list.layers.resize(image != nullptr ? image->layers.count() : 0);
        for (int32_t j = 0; j < list.layers.count(); ++j)
            queueImageLayer(list.layers[j], image->layers[j], &color, /*isText=*/false, 0, 1.0);
        if (image != nullptr && image->layers.count() > 0) {
            const CImageLayer& first = *image->layers[0];
            list.width = int32_t(first.width * getPixelScale() * first.invScale);
            list.height = int32_t(first.height * getPixelScale() * first.invScale);
        }
        return true;
    }
    double getOpaqueness() const override { return opaque ? 1.0 : 0.0; }
    void draw(CTileContext& tile) override
    {
        if (image == nullptr || fillUnder)
            CLinearBitmapDC::fillRect(*tile.bitmap, tile.clip, fill, 0, 1.0);
        const CPixelRect& frame = getSlot(1)->baseRect;
        drawLayers(tile, list, frame.x, frame.y, 1, CTiling{tiled, tiled});
    }

    CColor fill;
    CColor color;
    CImage* image = nullptr;
    bool fillUnder = true;
    bool opaque = false;
    bool tiled = false;
    CLayerList list;
};

// The cell work of a window without a native side: the grid of its root
// view, each paint numbered here.
class CBenchWindow : public CWindowRenderer {
public:
    void attach(CView* root)
    {
        rootView_ = root;
        sectorMap_ = root->getSectorMap();
    }
    void nextPaint() { ++paintCount_; }
};

const CCreatorRecord kCellBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:view", &CBenchView::create, &CView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// A 2-byte layer of design scale 2 from its (shade, coverage) pixels.
CImageLayer* makeLayer(int32_t side, const std::vector<uint8_t>& pixels)
{
    auto* layer = new CImageLayer();
    CImageLayer::Properties p;
    p.width = p.height = side;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.pixels = pixels.data();
    p.scale = 2.0;
    layer->setProperties(p);
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    return layer;
}

// A knob face: shade rising to the right, a disc of coverage.
CImageLayer* makeKnobLayer()
{
    std::vector<uint8_t> pixels;
    const double r = kKnobSide * 0.5;
    for (int32_t y = 0; y < kKnobSide; ++y)
        for (int32_t x = 0; x < kKnobSide; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const double inside = r - std::sqrt(dx * dx + dy * dy);
            pixels.push_back(uint8_t(60 + x));
            pixels.push_back(inside >= 1.0 ? 255 : inside <= 0.0 ? 0 : uint8_t(inside * 255.0));
        }
    return makeLayer(kKnobSide, pixels);
}

// The panel's grain: shades and coverage that vary from pixel to pixel.
CImageLayer* makeGrainLayer()
{
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kGrainSide; ++y)
        for (int32_t x = 0; x < kGrainSide; ++x) {
            pixels.push_back(uint8_t((x * 37 + y * 91) & 0xFF));
            pixels.push_back(uint8_t(96 + ((x * 13 + y * 7) & 0x3F)));
        }
    return makeLayer(kGrainSide, pixels);
}

struct CPaintWindow {
    explicit CPaintWindow(double ratio) : ratio_(ratio)
    {
        window->getArea()->setScales(ratio, ratio);
        knob.addLayer(makeKnobLayer());
        grain.addLayer(makeGrainLayer());

        const double w = kWindowWidth * ratio, h = kWindowHeight * ratio;
        window->getSectorMap()->build(window, w, h, ratio);
        place(window, 0, 0, kWindowWidth, kWindowHeight, 24);
        CBenchView* panel = addView("panel");
        panel->image = &grain;
        panel->tiled = true;
        panel->color.buildFromRGB(70, 70, 80, 0.5, 1.0, 0.0);
        place(panel, 8, 8, 526, 192, 48);
        for (int i = 0; i < 4; ++i) {
            const double x = 20 + 128 * i;
            CBenchView* face = addView("knob");
            face->image = &knob;
            face->fillUnder = false;
            face->color.buildFromRGB(180, 90 + 30 * i, 40, 0.5, 1.0, 0.0);
            place(face, x, 24, 64, 64, 0);
            place(addView("label"), x + 4, 120, 56, 14, 200);
        }
        CBenchView* frame = addView("frame");
        frame->opaque = true;
        CError::logAndRelease(frame->setAttribute(CString("opaque-border"), CString("0"), false));
        place(frame, 8, 160, 526, 36, 90);
        renderer.attach(window);
        output.resize(size_t(w) * size_t(h) * 4 + 64);
    }
    CBenchView* addView(const char* name) { return static_cast<CBenchView*>(make(window, "bench:view", name)); }
    // Places the view at (x, y) points of the window, filled with a grey.
    void place(CBenchView* view, double x, double y, double width, double height, int grey)
    {
        const CViewRect frame{x * ratio_, y * ratio_, width * ratio_, height * ratio_};
        view->getArea()->setFrameRect(frame);
        view->getArea()->setClipRect(frame);
        CError::logAndRelease(view->handleViewAreaUpdate(frame, frame));
        view->fill.buildLinear(grey, grey, grey + 10);
    }
    static CObject* make(CObject* parent, const char* tag, const char* name)
    {
        return CBenchViewTree::make(parent, tag, name);
    }

    // One full paint with that many render workers besides this thread.
    void paint(int32_t workers)
    {
        CSectorMap& grid = *window->getSectorMap();
        const CViewRect all{0, 0, kWindowWidth * ratio_, kWindowHeight * ratio_};
        grid.invalidateRect(all, window);
        renderer.nextPaint();
        grid.renderList().clear();
        grid.renderedList().clear();
        grid.pixelTotal() = 0;
        for (auto& entry : grid.dirtyCells()) {
            CSectorMap::CCell* cell = grid.getCell(entry.key & 0xFFFF, entry.key >> 16);
            renderer.prepareCell(*cell);
            grid.renderList().add(cell);
        }
        grid.dirtyCells().clear();
        sharedData->prepareQueuedLayers(workers);
        if (workers > 0) {
            CWorkerThreadPool pool;
            for (int32_t i = 0; i < workers; ++i)
                CError::logAndRelease(pool.addTask(new CWindowRendererThread(&renderer)));
            pool.startTasks();
            while (renderer.renderNextCell()) {
            }
            CError::logAndRelease(pool.run(/*returnErrors=*/false));
        } else {
            while (renderer.renderNextCell()) {
            }
        }
        copyToWindow(grid);
    }
    // The presenter's share of a paint: every cell's rows into the window.
    void copyToWindow(CSectorMap& grid)
    {
        const size_t stride = size_t(kWindowWidth * ratio_) * 4;
        for (int32_t i = 0; i < grid.getCellCount(); ++i) {
            const CSectorMap::CCell& cell = *grid.getCellAt(i);
            const int32_t width = cell.localRect.width, height = cell.localRect.height;
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(output.data() + size_t(cell.windowRect.y + y) * stride + size_t(cell.windowRect.x) * 4,
                            cell.tile.pixelAt(0, y), size_t(width) * 4);
        }
        benchmark::ClobberMemory();
    }
    size_t windowBytes() const { return size_t(kWindowWidth * ratio_) * size_t(kWindowHeight * ratio_) * 4; }

    double ratio_;
    // The views hold layers of these images and the renderer's grid: the
    // tree goes first.
    CImage knob;
    CImage grain;
    CBenchWindow renderer;
    CBenchViewTree tree{kCellBenchClasses, "bench:view", 1.0};
    CWindowSharedData* sharedData = tree.sharedData;
    CBenchView* window = static_cast<CBenchView*>(tree.window);
    std::vector<uint8_t> output;
};

// The render loop's maximum of extra threads on this machine.
int32_t machineWorkers()
{
    return RenderLoopMath::maxExtraThreads(RenderLoopMath::processorCount());
}

void fullPaint(benchmark::State& state)
{
    const double ratio = double(state.range(0));
    const int32_t workers = state.range(1) < 0 ? machineWorkers() : int32_t(state.range(1));
    CPaintWindow w(ratio);
    std::vector<uint8_t> copy(w.windowBytes());
    auto paint = [&] { w.paint(workers); };
    auto alone = [&] { w.paint(0); };
    auto memcpyWindow = [&] {
        std::memcpy(copy.data(), w.output.data(), copy.size());
        benchmark::ClobberMemory();
    };
    paint();
    alone();
    // In turn, so that all three meet the same load of the machine.
    double paintNs = 0.0, aloneNs = 0.0, copyNs = 0.0;
    for (auto _ : state) {
        for (int span = 0; span < zel::bench::kSpans; ++span) {
            const double p = zel::bench::spanNsPerItem(paint, 1);
            const double a = zel::bench::spanNsPerItem(alone, 1);
            const double c = zel::bench::spanNsPerItem(memcpyWindow, 1);
            paintNs = span == 0 || p < paintNs ? p : paintNs;
            aloneNs = span == 0 || a < aloneNs ? a : aloneNs;
            copyNs = span == 0 || c < copyNs ? c : copyNs;
        }
    }
    CSectorMap& grid = *w.window->getSectorMap();
    state.counters["cells"] = grid.renderedList().count();
    state.counters["drawn_pixels"] = double(grid.pixelTotal());
    state.counters["workers"] = workers;
    state.counters["fps"] = 1e9 / paintNs;
    state.counters["paint_ms"] = paintNs * 1e-6;
    state.counters["memcpy_fps"] = 1e9 / copyNs;
    state.counters["paint_copies"] = paintNs / copyNs;
    state.counters["speedup"] = aloneNs / paintNs;
    state.counters["heap_allocs"] = heapCallsOf(paint, 20);
}

} // namespace

// Pixel ratio, extra workers (-1: the machine's maximum M).
BENCHMARK(fullPaint)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, -1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, -1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
