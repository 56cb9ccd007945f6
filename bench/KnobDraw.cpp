// A value change plus redraw of one 88-point knob over the product's knob
// set ("knob3.is") at scale 1 and 2, with a warm layer cache, beside two
// plain references in the same run: a memcpy of the knob's pixels, and a
// plain loop that blends the same prepared layers (decoded once to colour
// and alpha) source-over, pixel by pixel. Rows: ns_per_redraw, copy_ns,
// blend_ns, ratio = redraw / blend (the goal: at most 1.5). rampBuild
// reports the pointer ramp's 256 conversions once.

#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Graphics/CImageLayerData.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CRunForm.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CUIParam.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "ProductResources.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace zel;

namespace {

// The bench's own tags for the classes it creates. The tags that CKnobBench passes to the tree, to
// addChild and to make must be spelled as here; the last row carries null functions.
const CCreatorRecord kKnobBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:knob", &CKnob::create, &CKnob::bindClass},
    {"bench:controller", &CUIParamController::create, &CUIParamController::bindClass},
    {"bench:ui-param", &CUIParam::create, &CUIParam::bindClass},
    {"bench:imageset", &CImageSetObject::create, &CImageSetObject::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// One prepared layer in plain form: straight colour and alpha per pixel
// (the blit's opacity folded in), at its place in the tile.
struct CPlainLayer {
    // Place in tile pixels. It may be negative or reach past the tile, since blendPlain clips each
    // pixel.
    int32_t x = 0, y = 0, width = 0, height = 0;
    // Red, green, blue, alpha per pixel, row after row without padding, so width * height * 4
    // bytes.
    std::vector<uint8_t> rgba;
};

// Decodes a prepared layer of 2 bytes a pixel (shade, alpha) in run form.
CPlainLayer decode(const CLinearBitmapDC::CLayerBlit& blit, int32_t x, int32_t y)
{
    CPlainLayer out;
    out.x = x + blit.x;
    out.y = y + blit.y;
    out.width = blit.width;
    out.height = blit.height;
    // Zeroed first, because pixels of transparent runs and of rows without runs are never written
    // below. Their alpha of 0 makes blendPlain keep the target's value.
    out.rgba.assign(size_t(blit.width) * size_t(blit.height) * 4, 0);
    const CImageLayerData& layer = *blit.layer;
    const uint8_t* form = layer.pixelBytes();
    const int32_t bpp = layer.bytesPerPixel;
    const auto put = [&](int32_t px, int32_t py, uint8_t shade, uint8_t alpha) {
        uint8_t* p = &out.rgba[(size_t(py) * size_t(blit.width) + size_t(px)) * 4];
        // A layer of 1 byte a pixel holds alpha alone and takes its colour from the last shade
        // entry, 255. Without a shade table every pixel is white.
        const CColor::Shade s =
            blit.shades != nullptr ? blit.shades[bpp == 1 ? 255 : shade] : CColor::Shade{255, 255, 255, 255};
        p[0] = s.red;
        p[1] = s.green;
        p[2] = s.blue;
        // An opacity of 32768 is full: alpha 200 with blit.alpha 16384 gives 200 * 16384 / 32768 =
        // 100. The cap keeps a larger opacity from wrapping the byte.
        p[3] = uint8_t(std::min(255, alpha * blit.alpha / 32768));
    };
    for (int32_t row = 0; row < blit.height; ++row) {
        uint32_t pos = CRunForm::rowOffset(form, row);
        // Offset 0 is taken as a row without runs, which stays transparent.
        if (pos == 0)
            continue;
        int32_t column = 0;
        while (column < blit.width) {
            CRunForm::Run run;
            // readRun has to move pos on to the next run, as nothing else in the loop does. A
            // failed read ends this row only; its remaining pixels stay transparent.
            if (!CRunForm::readRun(form, layer.pixelByteCount(), bpp, pos, run))
                break;
            for (int32_t i = 0; i < run.count; ++i) {
                switch (run.type) {
                case CRunForm::RunType::Transparent:
                    break;
                case CRunForm::RunType::Translucent:
                    // Translucent runs store alpha per pixel: shade and alpha interleaved at 2
                    // bytes a pixel (pixel 3 is at data[6] and data[7]), alpha alone at 1 byte.
                    put(column + i, row, bpp == 2 ? run.data[2 * i] : 255, run.data[bpp == 2 ? 2 * i + 1 : i]);
                    break;
                case CRunForm::RunType::Opaque:
                    // Opaque runs store one shade per pixel and no alpha. At 1 byte a pixel
                    // nothing is read from the data.
                    put(column + i, row, bpp == 2 ? run.data[i] : 255, 255);
                    break;
                case CRunForm::RunType::Uniform:
                    // One stored shade serves the whole run.
                    put(column + i, row, bpp == 2 ? run.data[0] : 255, 255);
                    break;
                }
            }
            // Transparent runs count too: they write nothing but place the runs that follow.
            column += run.count;
        }
    }
    return out;
}

// The plain reference: every layer blended source-over, pixel by pixel.
void blendPlain(const std::vector<CPlainLayer>& layers, uint8_t* pixels, int32_t stride, int32_t width,
                int32_t height)
{
    // The list order is the stacking order, so each layer covers those before it.
    for (const CPlainLayer& l : layers)
        for (int32_t y = 0; y < l.height; ++y) {
            const int32_t ty = l.y + y;
            if (ty < 0 || ty >= height)
                continue;
            for (int32_t x = 0; x < l.width; ++x) {
                const int32_t tx = l.x + x;
                if (tx < 0 || tx >= width)
                    continue;
                const uint8_t* s = &l.rgba[(size_t(y) * size_t(l.width) + size_t(x)) * 4];
                uint8_t* d = pixels + size_t(ty) * size_t(stride) + size_t(tx) * 4;
                const int a = s[3];
                // Adding 127 rounds to nearest: source 200 at alpha 128 over 100 gives (25600 +
                // 12700 + 127) / 255 = 150. The target's fourth byte is left as it was.
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((s[c] * a + d[c] * (255 - a) + 127) / 255);
            }
        }
}

struct CKnobBench {
    explicit CKnobBench(double scale) : tree(kKnobBenchClasses, "bench:view", scale)
    {
        // Registered before the image set is made, because its file attribute names one of these
        // embedded resources.
        CResourceDirectory::registerDirectory(zelProductResources);
        CObject* is = make(tree.shared, "bench:object", "is");
        CAttrMap setAttrs;
        setAttrs.get("file").setText(CString("../../../Gfx/Imagesets/knob3.is"));
        // The object's name, not the file's, is what counts for the knob: "shared::is.knob2" below
        // leads to this child of "is".
        make(is, "bench:imageset", "knob2", &setAttrs);
        CAttrMap attrs;
        attrs.get("image-set").setText(CString("shared::is.knob2"));
        attrs.get("center-x").setText(CString("0.5"));
        attrs.get("center-y").setText(CString("0.4"));
        attrs.get("outer-radius").setText(CString("0.38"));
        attrs.get("inner-radius").setText(CString("0.20"));
        CObject* made = nullptr;
        CError::logAndRelease(tree.window->addChild(&made, "bench:knob", "knob", false));
        knob = static_cast<CKnob*>(made);
        // The knob is set up by hand in this order: attributes before init, then postInit, then
        // its controller and parameter, and initChilds once both children exist.
        knob->setPendingAttributes(&attrs);
        CError::logAndRelease(knob->init());
        CError::logAndRelease(knob->postInit());
        make(knob, "bench:controller", "ui-param-controller");
        CAttrMap paramAttrs;
        paramAttrs.get("is-simple-attr").setText(CString("true"));
        param = static_cast<CUIParam*>(make(knob, "bench:ui-param", "ui-param", &paramAttrs));
        CError::logAndRelease(knob->initChilds());
        const double s = tree.window->getPixelScale();
        // Taken from the window's pixel scale: 88 pixels at scale 1, 176 at scale 2.
        side = int32_t(88 * s);
        const CViewRect rect{0, 0, double(side), double(side)};
        knob->getArea()->setFrameRect(rect);
        knob->getArea()->setClipRect(rect);
        CError::logAndRelease(knob->handleViewAreaUpdate(rect, rect));
        CError::release(bitmap.resize(side, side, CLinearBitmap::NewPixels::Uncleared));
        // The resize leaves the pixels uncleared, so the whole buffer, stride padding included, is
        // zeroed for a defined background.
        std::memset(bitmap.pixels(), 0, size_t(bitmap.stride()) * size_t(side));
        context.bitmap = &bitmap;
        context.clip = CPixelRect{0, 0, side, side};
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
            context.scratch[i] = &scratch[i];
    }

    static CObject* make(CObject* parent, const char* tag, const char* name, CAttrMap* pending = nullptr)
    {
        return zel::bench::CBenchViewTree::make(parent, tag, name, pending);
    }

    // A new value, the layer list for it, the queued layers (cached after
    // the first round) and the blits.
    void redraw()
    {
        // Alternates between 0.8 and 0.2, so every call brings a real change of value. The first
        // call sends 0.8.
        value = value > 0.5 ? 0.2 : 0.8;
        CError::logAndRelease(param->setSimpleAttrValue(value));
        knob->prepareLayers(context);
        tree.sharedData->prepareQueuedLayers(0);
        knob->draw(context);
        // Comes after the draw, since the placed layers point to these blit records.
        tree.sharedData->recycleBlitRecords();
    }
    // Prepares the layers as redraw does, for the value the knob holds at the call, but decodes
    // them instead of drawing. The decoding must be finished before the records are recycled; the
    // returned copies do not depend on them.
    std::vector<CPlainLayer> plainLayers()
    {
        knob->prepareLayers(context);
        tree.sharedData->prepareQueuedLayers(0);
        std::vector<CPlainLayer> out;
        for (const CKnob::CPlacedLayer& placed : knob->getPlacedLayers())
            if (placed.record != nullptr && placed.record->blit.layer != nullptr)
                out.push_back(decode(placed.record->blit, placed.x, placed.y));
        tree.sharedData->recycleBlitRecords();
        return out;
    }

    zel::bench::CBenchViewTree tree;
    CKnob* knob = nullptr;
    CUIParam* param = nullptr;
    int32_t side = 0;
    double value = 0.2;
    CLinearBitmapDC bitmap;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    // Points into bitmap and scratch of this same object, so a CKnobBench must stay where it was
    // built.
    CTileContext context;
};

void knobRedraw(benchmark::State& state)
{
    CKnobBench bench(double(state.range(0)));
    const size_t bytes = size_t(bench.side) * size_t(bench.side) * 4;
    std::vector<uint8_t> source(bytes, 7), copy(bytes);
    const std::vector<CPlainLayer> layers = bench.plainLayers();
    std::vector<uint8_t> target(bytes, 0);
    auto redraw = [&] { bench.redraw(); };
    auto memcpyKnob = [&] {
        std::memcpy(copy.data(), source.data(), bytes);
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
    };
    auto blend = [&] {
        // The target is not cleared between runs. The loop branches on coordinates only, so its
        // work does not depend on what the pixels hold.
        blendPlain(layers, target.data(), bench.side * 4, bench.side, bench.side);
        benchmark::ClobberMemory();
    };
    // One untimed redraw, so that the first span does not pay for building the layers it needs.
    redraw();
    double redrawNs = 0.0, copyNs = 0.0, blendNs = 0.0;
    for (auto _ : state) {
        // The three are timed in turn within each round, so that a change in the machine's speed
        // touches them alike. The smallest time of each is kept as the least disturbed.
        for (int span = 0; span < zel::bench::kSpans; ++span) {
            const double r = zel::bench::spanNsPerItem(redraw, 1);
            const double c = zel::bench::spanNsPerItem(memcpyKnob, 1);
            const double b = zel::bench::spanNsPerItem(blend, 1);
            // The first span is taken as it is: the starting 0.0 would otherwise win every
            // comparison.
            redrawNs = span == 0 || r < redrawNs ? r : redrawNs;
            copyNs = span == 0 || c < copyNs ? c : copyNs;
            blendNs = span == 0 || b < blendNs ? b : blendNs;
        }
    }
    // A count of 0 would mean that the blend had nothing to do, and the ratio would say nothing.
    state.counters["layers"] = double(layers.size());
    state.counters["ns_per_redraw"] = redrawNs;
    state.counters["copy_ns"] = copyNs;
    state.counters["blend_ns"] = blendNs;
    state.counters["ratio"] = redrawNs / blendNs;
}
// One iteration is enough, as its body repeats the spans itself. The library's own time covers all
// three loops together, so the counters are the figures to read.
BENCHMARK(knobRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);

void rampBuild(benchmark::State& state)
{
    CColor ramp;
    double ns = 0.0;
    // A single span, not the best of several as in knobRedraw. The same ramp object is rebuilt
    // each time.
    for (auto _ : state)
        ns = zel::bench::spanNsPerItem([&] { buildKnobPointerRamp(ramp, 0.9, 0.5, 0.1); }, 1);
    state.counters["ns_per_ramp"] = ns;
}
BENCHMARK(rampBuild)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
