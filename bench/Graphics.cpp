// The graphics data: turning a layer into its run form, the once-per-scale
// step before a layer is drawn.
//
// encodeRuns of a 176 x 176 layer of 2 bytes per pixel (a knob: transparent
// corners, an anti-aliased rim, a shaded body with a flat centre) and of a
// 240 x 144 layer of 4 bytes per pixel (a panel: a soft translucent shadow
// around a rounded body with a colour gradient and flat bands), each beside a
// plain copy of the same raw bytes into a buffer (CBuffer::assign) in the same
// run. The rows add ns_per_pixel and vs_copy (encode / copy, both timed as the
// best of five 40 ms spans taken in turn); goal: vs_copy under 8. Then the
// resampling of a layer for a display scale (below).

#include "Core/CBuffer.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageLayerData.h"
#include "Graphics/CImageResizer.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBestPair;

namespace {

// Coverage of a pixel at signed distance d from an edge (inside negative):
// a one-pixel ramp.
uint8_t coverage(double d)
{
    return uint8_t(std::lround(255.0 * std::clamp(0.5 - d, 0.0, 1.0)));
}

std::vector<uint8_t> knobLayer(int size)
{
    std::vector<uint8_t> raw(size_t(size) * size_t(size) * 2);
    const double centre = (size - 1) / 2.0, radius = size / 2.0 - 8.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - centre, dy = y - centre;
            const double r = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = &raw[(size_t(y) * size_t(size) + size_t(x)) * 2];
            // Lit from the top left; a flat cap in the middle.
            const double light = r < radius * 0.4 ? 0.7 : 0.5 - 0.4 * (dx + dy) / (2.0 * radius);
            p[0] = uint8_t(std::clamp(light, 0.0, 1.0) * 255.0);
            p[1] = coverage(r - radius);
        }
    }
    return raw;
}

std::vector<uint8_t> panelLayer(int width, int height)
{
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * 4);
    const double corner = 12.0, margin = 10.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Signed distance to a rounded rectangle inset by the margin.
            const double qx = std::max(std::fabs(x - (width - 1) / 2.0) - (width / 2.0 - margin - corner), 0.0);
            const double qy = std::max(std::fabs(y - (height - 1) / 2.0) - (height / 2.0 - margin - corner), 0.0);
            const double d = std::sqrt(qx * qx + qy * qy) - corner;
            uint8_t* p = &raw[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const bool band = (y / 24) % 2 == 0;
            p[0] = band ? 200 : uint8_t(100 + x / 3); // blue
            p[1] = band ? 180 : uint8_t(60 + y / 2);  // green
            p[2] = band ? 40 : uint8_t(30 + x / 4);   // red
            // The body, then a shadow fading over the margin.
            const uint8_t body = coverage(d);
            const uint8_t shadow = uint8_t(std::lround(96.0 * std::clamp(1.0 - d / margin, 0.0, 1.0)));
            p[3] = std::max(body, shadow);
        }
    }
    return raw;
}

struct CEncodeRound {
    CImageLayerData* layer;
    const std::vector<uint8_t>* raw;
    void operator()() const
    {
        layer->encodeRuns(raw->data(), layer->bytesPerPixel * 8);
        benchmark::DoNotOptimize(layer->pixels.data());
    }
};

struct CCopyRound {
    CBuffer* copy;
    const std::vector<uint8_t>* raw;
    void operator()() const
    {
        copy->assign(raw->data(), uint32_t(raw->size()));
        benchmark::DoNotOptimize(copy->data());
    }
};

void encodeRuns(benchmark::State& state, int width, int height, int bytesPerPixel, const std::vector<uint8_t>& raw)
{
    CImageLayerData layer;
    layer.width = width;
    layer.height = height;
    layer.bytesPerPixel = bytesPerPixel;
    CBuffer copy;
    const CEncodeRound run{&layer, &raw};
    for (auto _ : state)
        run();
    const int pixels = width * height;
    state.SetItemsProcessed(state.iterations() * pixels);
    const CBestPair vsCopy = bestInTurn(run, CCopyRound{&copy, &raw}, pixels);
    state.counters["ns_per_pixel"] = vsCopy.runNs;
    state.counters["vs_copy"] = vsCopy.ratio();
    state.counters["form_bytes"] = double(layer.pixels.size());
    state.counters["raw_bytes"] = double(raw.size());
}

void encodeKnob2(benchmark::State& state)
{
    const std::vector<uint8_t> raw = knobLayer(176);
    encodeRuns(state, 176, 176, 2, raw);
}

void encodePanel4(benchmark::State& state)
{
    const std::vector<uint8_t> raw = panelLayer(240, 144);
    encodeRuns(state, 240, 144, 4, raw);
}

} // namespace

BENCHMARK(encodeKnob2);
BENCHMARK(encodePanel4);

// Resampling a knob frame (176 x 176, 2 bytes per pixel) from scale 2 to a
// display scale. resizeWarm: resizeImage with a state that has made the same
// call before (no weights, no tap lists, no buffers to set up);
// getScaledFresh: the whole first request of a fresh layer (pool state,
// resampling, run form, the copy). Both beside a plain copy of the output's
// bytes; ns_per_pixel counts output pixels. Goal: resizeWarm at scale 1
// (step 2) at most 40 ns per output pixel.

namespace {

constexpr int kKnob = 176;

void knobLayerAt(CImageLayer& layer, const std::vector<uint8_t>& raw)
{
    layer.pixels.assign(raw.data(), uint32_t(raw.size()));
    CImageLayer::Properties p;
    p.width = p.height = kKnob;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.level = 128;
    p.scale = 2.0;
    layer.setProperties(p);
}

struct CResizeRound {
    CImageResizer* resizer;
    const std::vector<uint8_t>* raw;
    std::vector<uint8_t>* out;
    CImageLayer::ScaledGeometry g;
    void operator()() const
    {
        CResizeParams p;
        p.stepX = p.stepY = -g.step;
        p.startX = g.startX;
        p.startY = g.startY;
        resizeImage(*resizer, raw->data(), kKnob, kKnob, out->data(), g.width, g.height, 2, &p);
        benchmark::DoNotOptimize(out->data());
    }
};

struct CFreshScaleRound {
    const std::vector<uint8_t>* raw;
    double scale;
    void operator()() const
    {
        CImageLayer layer;
        knobLayerAt(layer, *raw);
        benchmark::DoNotOptimize(layer.getScaled(scale));
    }
};

void resizeWarm(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100.0;
    const std::vector<uint8_t> raw = knobLayer(kKnob);
    CImageLayer layer;
    knobLayerAt(layer, raw);
    const CImageLayer::ScaledGeometry g = layer.getScaledGeometry(scale);
    std::vector<uint8_t> out(size_t(g.width) * size_t(g.height) * 2);
    CImageResizer resizer;
    const CResizeRound run{&resizer, &raw, &out, g};
    run();
    for (auto _ : state)
        run();
    const int pixels = g.width * g.height;
    state.SetItemsProcessed(state.iterations() * pixels);
    CBuffer copy;
    const CBestPair vsCopy = bestInTurn(run, CCopyRound{&copy, &out}, pixels);
    state.counters["ns_per_pixel"] = vsCopy.runNs;
    state.counters["copy_ns_per_pixel"] = vsCopy.referenceNs;
}

void getScaledFresh(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100.0;
    const std::vector<uint8_t> raw = knobLayer(kKnob);
    CImageLayer probe;
    knobLayerAt(probe, raw);
    const CImageLayer::ScaledGeometry g = probe.getScaledGeometry(scale);
    const CFreshScaleRound run{&raw, scale};
    for (auto _ : state)
        run();
    const int pixels = g.width * g.height;
    state.SetItemsProcessed(state.iterations() * pixels);
    std::vector<uint8_t> out(size_t(pixels) * 2);
    CBuffer copy;
    const CBestPair vsCopy = bestInTurn(run, CCopyRound{&copy, &out}, pixels);
    state.counters["ns_per_pixel"] = vsCopy.runNs;
    state.counters["copy_ns_per_pixel"] = vsCopy.referenceNs;
}

} // namespace

BENCHMARK(resizeWarm)->Arg(100)->Arg(150)->Arg(300);
BENCHMARK(getScaledFresh)->Arg(100)->Arg(150)->Arg(300);

// The tile grid of the main window at scale 2.0 (1084 x 416 device pixels,
// 5 x 3 cells) with 300 views: eight panels under the window, knobs and
// labels in them, a few views over everything.
//   gridFindViewAt: findViewAt at random points of the window, beside a
//     plain hit test that checks every view's rectangle from the last one.
//     Goal: under 1 us.
//   gridMoveKnob: moveView of a knob (88 x 88) by 3 pixels back and forth,
//     beside the least work of any grid: the cell range and a byte per cell
//     marked, the rectangle united into a dirty rectangle. Goal: under 2 us.
//   gridBuildNewScale: build alternately at 2.0 and 1.5 (a new cell size
//     each time, so every tile is made anew and the views listed again),
//     beside one fill of a window-sized bitmap. Reported; goal under 5 ms.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstring>
#include <random>

namespace {

constexpr double kGridWidth = 1084.0;
constexpr double kGridHeight = 416.0;

const CCreatorRecord kGridViewClass[] = {
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"", nullptr, nullptr},
};

struct CGridWindow {
    CGridWindow()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kGridViewClass));
        }
        // Objects take attributes only once a shared object exists.
        if (CObject::getSharedObject() == nullptr) {
            shared = CObject::createPlain();
            shared->makeRoot(nullptr);
            CObject::setSharedObject(shared);
        }
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        // What every view tree finds at "ui".
        CObject* ui = make(root, "bench:object", "ui");
        make(ui, "bench:window-shared-data", "window-shared-data");
        CObject* palette = nullptr;
        CError::logAndRelease(ui->addChild(&palette, "bench:palette", "palette", false));
        CError::logAndRelease(palette->init());
        window = add(root, {0, 0, kGridWidth, kGridHeight}, 0);
        std::mt19937 rng(7);
        auto at = [&rng](double from, double to) { return std::uniform_real_distribution<double>(from, to)(rng); };
        for (int p = 0; p < 8; ++p) {
            const CViewRect panelRect{8.0 + (p % 4) * 268.0, 8.0 + (p / 4) * 204.0, 260.0, 196.0};
            CView* panel = add(window, panelRect, 1);
            for (int k = 0; k < 18; ++k) {
                const CViewRect knob{panelRect.x + at(0, 170), panelRect.y + at(0, 106), 88.0, 88.0};
                CView* v = add(panel, knob, 2);
                knobs.push_back(v);
                add(v, {knob.x, knob.y + 70.0, 88.0, 18.0}, 3);
            }
        }
        while (views.size() < 300)
            add(window, {at(0, 1000), at(0, 380), at(20, 80), at(10, 30)}, 4);
        map = window->getSectorMap();
        map->build(window, kGridWidth, kGridHeight, 2.0);
    }
    ~CGridWindow()
    {
        CObject::destroy(root);
        if (shared != nullptr) {
            CObject::setSharedObject(nullptr);
            CObject::destroy(shared);
        }
    }

    static CObject* make(CObject* parent, const char* tag, const char* name)
    {
        CObject* made = nullptr;
        CError::logAndRelease(parent->addChild(&made, tag, name, false));
        CError::logAndRelease(made->init());
        CError::logAndRelease(made->postInit());
        CError::logAndRelease(made->initChilds());
        return made;
    }

    CView* add(CObject* parent, const CViewRect& frame, int32_t z)
    {
        CObject* made = nullptr;
        CError::logAndRelease(parent->addChild(&made, "bench:view", "v", false));
        auto* view = static_cast<CView*>(made);
        if (parent == root)
            CError::logAndRelease(view->setAttribute(CString("is-root-view"), CString("true"), false));
        CError::logAndRelease(view->init());
        view->setZIndex(z);
        view->getArea()->setFrameRect(frame);
        CError::logAndRelease(view->handleViewAreaUpdate(frame, frame));
        views.push_back(view);
        return view;
    }

    CObject* shared = nullptr; // made here when none exists
    CObject* root = nullptr;
    CView* window = nullptr;
    CSectorMap* map = nullptr;
    std::vector<CView*> views;
    std::vector<CView*> knobs;
};

std::vector<std::pair<double, double>> gridPoints()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0.0, kGridWidth), y(0.0, kGridHeight);
    std::vector<std::pair<double, double>> points(256);
    for (auto& p : points)
        p = {x(rng), y(rng)};
    return points;
}

struct CFindRound {
    const CSectorMap* map;
    const std::vector<std::pair<double, double>>* points;
    void operator()() const
    {
        for (const auto& p : *points)
            benchmark::DoNotOptimize(map->findViewAt(false, true, p.first, p.second));
    }
};

struct CPlainHitRound {
    const std::vector<CView*>* views;
    const std::vector<std::pair<double, double>>* points;
    void operator()() const
    {
        for (const auto& p : *points) {
            const CView* found = nullptr;
            for (size_t i = views->size(); i-- > 0 && found == nullptr;) {
                const CViewRect& r = (*views)[i]->getPlacedRect();
                if (r.x <= p.first && p.first < r.x + r.width && r.y <= p.second && p.second < r.y + r.height)
                    found = (*views)[i];
            }
            benchmark::DoNotOptimize(found);
        }
    }
};

void gridFindViewAt(benchmark::State& state)
{
    CGridWindow grid;
    const auto points = gridPoints();
    const CFindRound run{grid.map, &points};
    for (auto _ : state)
        run();
    const int items = int(points.size());
    state.SetItemsProcessed(state.iterations() * items);
    const CBestPair vsPlain = bestInTurn(run, CPlainHitRound{&grid.views, &points}, items);
    state.counters["ns_per_find"] = vsPlain.runNs;
    state.counters["plain_ns"] = vsPlain.referenceNs;
    state.counters["vs_plain"] = vsPlain.ratio();
}

struct CMoveRound {
    CSectorMap* map;
    CView* knob;
    CViewRect at;
    void operator()() const
    {
        const CViewRect moved{at.x + 3.0, at.y + 3.0, at.width, at.height};
        map->moveView(knob, at, moved);
        map->moveView(knob, moved, at);
        // What the renderer would have emptied meanwhile.
        map->dirtyCells().clear();
    }
};

struct CPlainMarkRound {
    std::vector<uint8_t>* flags;
    CViewRect* dirty;
    CViewRect rect;
    void operator()() const
    {
        for (int i = 0; i < 2; ++i) {
            const int32_t c0 = int32_t(rect.x) / 240, c1 = int32_t(rect.x + rect.width - 1.0) / 240;
            const int32_t r0 = int32_t(rect.y) / 144, r1 = int32_t(rect.y + rect.height - 1.0) / 144;
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c)
                    (*flags)[size_t(r * 5 + c)] = 1;
            CSectorMap::uniteRect(*dirty, rect);
            benchmark::DoNotOptimize(flags->data());
        }
        std::memset(flags->data(), 0, flags->size());
    }
};

void gridMoveKnob(benchmark::State& state)
{
    CGridWindow grid;
    CView* knob = grid.knobs[grid.knobs.size() / 2];
    const CViewRect at = knob->getSectorRect();
    const CMoveRound run{grid.map, knob, at};
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * 2);
    std::vector<uint8_t> flags(15);
    CViewRect dirty;
    const CBestPair vsPlain = bestInTurn(run, CPlainMarkRound{&flags, &dirty, at}, 2);
    state.counters["ns_per_move"] = vsPlain.runNs;
    state.counters["plain_ns"] = vsPlain.referenceNs;
    state.counters["vs_plain"] = vsPlain.ratio();
}

struct CBuildRound {
    CGridWindow* grid;
    bool* half;
    void operator()() const
    {
        const double scale = *half ? 1.5 : 2.0;
        grid->map->build(grid->window, kGridWidth * scale / 2.0, kGridHeight * scale / 2.0, scale);
        *half = !*half;
    }
};

struct CWindowFillRound {
    CLinearBitmap* bitmap;
    void operator()() const
    {
        std::memset(bitmap->pixels(), 0x40, size_t(bitmap->stride()) * size_t(bitmap->height()));
        benchmark::DoNotOptimize(bitmap->pixels());
    }
};

void gridBuildNewScale(benchmark::State& state)
{
    CGridWindow grid;
    bool half = true;
    const CBuildRound run{&grid, &half};
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations());
    CLinearBitmap window;
    CError::release(window.resize(int32_t(kGridWidth), int32_t(kGridHeight), CLinearBitmap::NewPixels::Cleared));
    const CBestPair vsFill = bestInTurn(run, CWindowFillRound{&window}, 1);
    state.counters["us_per_build"] = vsFill.runNs / 1000.0;
    state.counters["window_fill_us"] = vsFill.referenceNs / 1000.0;
    state.counters["vs_fill"] = vsFill.ratio();
}

} // namespace

BENCHMARK(gridFindViewAt);
BENCHMARK(gridMoveKnob);
BENCHMARK(gridBuildNewScale)->Unit(benchmark::kMillisecond);
