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
