// Rendering one view into a 240 x 144 tile (renderInto with its layers
// prepared), at pixel scale 1 and 2, beside a memcpy of the tile's pixels in
// the same run.
//
// The view fills its frame (the whole tile) with a tiled 16 x 16 image of
// two layers (a 2-byte shade layer and a 1-byte coverage layer). Rows, in
// nanoseconds per rendering:
//   opaque       the view at opacity 1
//   translucent  at opacity 0.5: one scratch copy and one blend more;
//                extra_copies = (translucent - opaque) / copy, at most 4
//   morph        in a look morph at position 0.5: both looks drawn into
//                scratch copies and blended; extra_copies = (morph - 2 x
//                opaque) / copy, at most 8
// blend_copies is the cost of one blend of the tile (CLinearBitmap::
// blendFrom at 0.5) in tile copies, the floor under both extras.
// heap_allocs counts the system-heap calls of 100 further renderings after
// the first (-1 where the hook cannot count, as under the sanitizers): 0,
// the scratch bitmaps stay with the tile and the records are recycled.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Graphics/CColor.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kTileWidth = 240;
constexpr int32_t kTileHeight = 144;
constexpr int32_t kImageSide = 16;

// A view drawing one image, tiled over its frame, in a colour of its own.
class CTiledImageView : public CView {
public:
    static CObject* create() { return new CTiledImageView(); }

    bool prepareLayers(CTileContext&) override
    {
        list.layers.resize(image->layers.count());
        for (int32_t j = 0; j < image->layers.count(); ++j)
            queueImageLayer(list.layers[j], image->layers[j], color, /*isText=*/false, 0, 1.0);
        list.width = list.height = int32_t(kImageSide * getPixelScale());
        return true;
    }
    void draw(CTileContext& tile) override
    {
        const CPixelRect& frame = getSlot(1)->baseRect;
        drawLayers(tile, list, frame.x, frame.y, 1, CTiling{true, true});
    }

    CImage* image = nullptr;
    const CColor* color = nullptr;
    CLayerList list;
};

const CCreatorRecord kRenderBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:tiled-image-view", &CTiledImageView::create, &CView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

CImageLayer* makeLayer(int32_t bytesPerPixel)
{
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kImageSide; ++y)
        for (int32_t x = 0; x < kImageSide; ++x) {
            const uint8_t alpha = (x + y) % 7 == 0 ? 0 : (x * y) % 5 == 0 ? 128 : 255;
            if (bytesPerPixel == 2)
                pixels.push_back(uint8_t(100 + 8 * y));
            pixels.push_back(alpha);
        }
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = p.height = kImageSide;
    p.bytesPerPixel = bytesPerPixel;
    p.bitsPerPixel = 8 * bytesPerPixel;
    p.pixels = pixels.data();
    layer->setProperties(p);
    return layer;
}

// "ui" with the shared window data and a palette, a root view and the
// tiled view filling a 240 x 144 tile at the pixel scale.
struct CRenderWindow {
    explicit CRenderWindow(double pixelScale)
        : tree(kRenderBenchClasses, "bench:tiled-image-view", pixelScale), sharedData(tree.sharedData),
          window(tree.window)
    {
        image.addLayer(makeLayer(2));
        image.addLayer(makeLayer(1));
        color.buildFromRGB(180, 90, 40, 0.5, 1.0, 0.0);
        view = addView("view");
        opaqueView = addView("opaque-view");

        CError::release(tileBitmap.resize(kTileWidth, kTileHeight, CLinearBitmap::NewPixels::Uncleared));
        std::memset(tileBitmap.pixels(), 40, size_t(tileBitmap.stride()) * kTileHeight);
        tile.bitmap = &tileBitmap;
        tile.clip = CPixelRect{0, 0, kTileWidth, kTileHeight};
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
            tile.scratch[i] = &scratch[i];
    }

    // A view of the tiled image filling the tile.
    CTiledImageView* addView(const char* name)
    {
        auto* v = static_cast<CTiledImageView*>(make(window, "bench:tiled-image-view", name));
        v->image = &image;
        v->color = &color;
        const CViewRect frame{0, 0, double(kTileWidth), double(kTileHeight)};
        v->getArea()->setFrameRect(frame);
        v->getArea()->setClipRect(frame);
        CError::logAndRelease(v->handleViewAreaUpdate(frame, frame));
        return v;
    }

    static CObject* make(CObject* parent, const char* tag, const char* name)
    {
        return zel::bench::CBenchViewTree::make(parent, tag, name);
    }

    // What a paint does with a view: prepare (the queued layers resampled
    // and the records recycled), render.
    void render(CView* v)
    {
        v->prepareLayers(tile);
        sharedData->prepareQueuedLayers(0);
        v->renderInto(tile);
    }
    void setOpacity(const char* opacity)
    {
        CError::logAndRelease(view->setAttribute(CString("opacity"), CString(opacity)));
    }
    void startMorph()
    {
        view->createStateData();
        CViewBaseState::CStateData* data = view->getStateData();
        data->targetLook.statesKey = CString("pushed");
        data->isLookMorphing = true;
        data->morphPosition = 0.5;
    }

    // Declared before the tree, so that they outlive its views.
    CImage image;
    CColor color;
    zel::bench::CBenchViewTree tree;
    CWindowSharedData* sharedData = nullptr;
    CView* window = nullptr;
    // The view measured, and one left opaque beside it.
    CTiledImageView* view = nullptr;
    CTiledImageView* opaqueView = nullptr;
    CLinearBitmapDC tileBitmap;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    CTileContext tile;
};

enum class Mode { Opaque, Translucent, Morph };

void renderView(benchmark::State& state, Mode mode)
{
    const double pixelScale = double(state.range(0));
    CRenderWindow w(pixelScale);
    std::vector<uint8_t> copy(size_t(w.tileBitmap.stride()) * kTileHeight);
    auto memcpyTile = [&] {
        std::memcpy(copy.data(), w.tileBitmap.pixels(), copy.size());
        benchmark::ClobberMemory();
    };
    if (mode == Mode::Translucent)
        w.setOpacity("0.5");
    if (mode == Mode::Morph)
        w.startMorph();
    auto render = [&] { w.render(w.view); };
    auto renderOpaque = [&] { w.render(w.opaqueView); };
    render();
    renderOpaque();
    // The three in turn, so that all meet the same load of the machine.
    double renderNs = 0.0, opaqueNs = 0.0, copyNs = 0.0;
    for (auto _ : state) {
        for (int span = 0; span < zel::bench::kSpans; ++span) {
            const double r = zel::bench::spanNsPerItem(render, 1);
            const double o = zel::bench::spanNsPerItem(renderOpaque, 1);
            const double c = zel::bench::spanNsPerItem(memcpyTile, 1);
            renderNs = span == 0 || r < renderNs ? r : renderNs;
            opaqueNs = span == 0 || o < opaqueNs ? o : opaqueNs;
            copyNs = span == 0 || c < copyNs ? c : copyNs;
        }
    }
    const double opaqueShare = mode == Mode::Morph ? 2.0 : 1.0;
    state.counters["ns_per_render"] = renderNs;
    state.counters["opaque_ns"] = opaqueNs;
    state.counters["copy_ns"] = copyNs;
    state.counters["extra_copies"] = (renderNs - opaqueShare * opaqueNs) / copyNs;
    state.counters["heap_allocs"] = heapCallsOf(render, 100);
    // What one blend of the graphics library costs, in tile copies: the
    // floor of the translucent and morph rows' extra.
    CLinearBitmapDC& aside = w.scratch[0];
    aside.copyRect(w.tileBitmap, w.tile.clip);
    auto blend = [&] { w.tileBitmap.blendFrom(aside, w.tile.clip, 0.5); };
    state.counters["blend_copies"] = zel::bench::bestNsPerItem(blend, 1) / copyNs;
}

void opaque(benchmark::State& state)
{
    renderView(state, Mode::Opaque);
}
void translucent(benchmark::State& state)
{
    renderView(state, Mode::Translucent);
}
void morph(benchmark::State& state)
{
    renderView(state, Mode::Morph);
}
BENCHMARK(opaque)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(translucent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(morph)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
