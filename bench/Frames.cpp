// One full paint of the main window's frame stack at scale 1 and 2, beside a
// memcpy of the same pixel count in the same run.
//
// The stack in a 542 x 208 window (times the scale): the window body, its
// title bar, four panels with a tiled centre texture and a drop shadow,
// each a frame of a nine-piece set made in code (corners and edges 8 x 8
// two-byte shade layers, a 16 x 16 texture). A paint prepares each frame's
// layers and renders it into one tile of the whole window, then recycles the
// records. Rows: ns_per_paint, copy_ns (memcpy of the window's pixels) and
// ratio = paint / copy (the goal: at most 6 at scale 2).

#include "Core/CObject.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CFrame.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kWindowWidth = 542;
constexpr int32_t kWindowHeight = 208;

const CCreatorRecord kFrameBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:frame", &CFrame::create, &CFrame::bindClass},
    {"bench:imageset", &CImageSetObject::create, &CImageSetObject::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// A two-byte shade layer of the side, with a soft edge.
CImage* pieceImage(int32_t side)
{
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            pixels.push_back(uint8_t(90 + 6 * y));
            pixels.push_back(x == 0 || y == 0 ? 128 : 255);
        }
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = p.height = side;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.pixels = pixels.data();
    layer->setProperties(p);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

struct CFrameWindow {
    explicit CFrameWindow(double scale) : tree(kFrameBenchClasses, "bench:view", scale), window(tree.window)
    {
        CObject* is = make(tree.shared, "bench:object", "is");
        auto* images = static_cast<CImageSetObject*>(make(is, "bench:imageset", "frame"));
        auto* set = new CImageSet();
        for (int32_t n = 0; n < 8; ++n)
            set->setImage(n, pieceImage(8));
        set->setImage(8, pieceImage(16));
        images->setImageSet(set);

        const double w = kWindowWidth, h = kWindowHeight;
        addFrame("shadow", CViewRect{0, 0, w, h}, false);
        addFrame("body", CViewRect{0, 0, w, h}, false);
        addFrame("title", CViewRect{0, 0, w, 28}, false);
        const double panelWidth = (w - 5 * 8) / 4;
        for (int32_t i = 0; i < 4; ++i) {
            const char* names[] = {"panel0", "panel1", "panel2", "panel3"};
            addFrame(names[i], CViewRect{8 + i * (panelWidth + 8), 36, panelWidth, h - 44}, true);
        }

        width = int32_t(w * scale);
        height = int32_t(h * scale);
        CError::release(bitmap.resize(width, height, CLinearBitmap::NewPixels::Uncleared));
        std::memset(bitmap.pixels(), 0, size_t(bitmap.stride()) * size_t(height));
        tile.bitmap = &bitmap;
        tile.clip = CPixelRect{0, 0, width, height};
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
            tile.scratch[i] = &scratch[i];
    }

    void addFrame(const char* name, const CViewRect& units, bool textured)
    {
        CAttrMap attrs;
        attrs.get("image-set").setText(CString("shared::is.frame"));
        attrs.get("has-borders").setText(CString("true"));
        attrs.get("has-center").setText(CString("true"));
        if (textured)
            attrs.get("is-textured-background").setText(CString("true"));
        auto* frame = static_cast<CFrame*>(make(window, "bench:frame", name, &attrs));
        const double s = window->getPixelScale();
        const CViewRect rect{units.x * s, units.y * s, units.width * s, units.height * s};
        frame->getArea()->setFrameRect(rect);
        frame->getArea()->setClipRect(rect);
        CError::logAndRelease(frame->handleViewAreaUpdate(rect, rect));
        frames.push_back(frame);
    }

    static CObject* make(CObject* parent, const char* tag, const char* name, CAttrMap* pending = nullptr)
    {
        return zel::bench::CBenchViewTree::make(parent, tag, name, pending);
    }

    // One paint of the stack: each frame prepared and rendered in order.
    void paint()
    {
        for (CFrame* frame : frames)
            if (frame->prepareLayers(tile))
                frame->renderInto(tile);
        tree.sharedData->recycleBlitRecords();
    }

    zel::bench::CBenchViewTree tree;
    CView* window = nullptr;
    std::vector<CFrame*> frames;
    int32_t width = 0;
    int32_t height = 0;
    CLinearBitmapDC bitmap;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    CTileContext tile;
};

void paintFrames(benchmark::State& state)
{
    CFrameWindow w(double(state.range(0)));
    std::vector<uint8_t> copy(size_t(w.bitmap.stride()) * size_t(w.height));
    auto memcpyWindow = [&] {
        std::memcpy(copy.data(), w.bitmap.pixels(), copy.size());
        benchmark::ClobberMemory();
    };
    auto paint = [&] { w.paint(); };
    paint();
    double paintNs = 0.0, copyNs = 0.0;
    for (auto _ : state) {
        for (int span = 0; span < zel::bench::kSpans; ++span) {
            const double p = zel::bench::spanNsPerItem(paint, 1);
            const double c = zel::bench::spanNsPerItem(memcpyWindow, 1);
            paintNs = span == 0 || p < paintNs ? p : paintNs;
            copyNs = span == 0 || c < copyNs ? c : copyNs;
        }
    }
    state.counters["ns_per_paint"] = paintNs;
    state.counters["copy_ns"] = copyNs;
    state.counters["ratio"] = paintNs / copyNs;
}
BENCHMARK(paintFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
