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
// resampling of a layer for a display scale, and the bitmap's pixel loops
// (below).

#include "Core/CBuffer.h"
#include "Graphics/CColor.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageLayerData.h"
#include "Graphics/CImageResizer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "fft/CpuDispatch.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The bitmap's pixel loops, the hottest of the editor, on a 240 x 144 tile
// (range 0 = 0) and a 1084 x 416 window bitmap (range 0 = 1), at dispatch
// level range 1 (0: SSE2, the baseline; 2: SSSE3). Each row adds vs_memset
// or vs_memcpy: its time over a memset or memcpy of the same pixel count's
// bytes in the same run (spans taken in turn). Goals: opaque fillRect
// within 1.3 of memset and copyFrom within 1.3 of memcpy; translucent
// fillRect and blendAll at 0.5 within 4 of memcpy; the full-tile layer blits
// (4-byte opaque panel, 2-byte translucent knob, 1-byte glyph text) beside
// memcpy, the 2-byte translucent one within 6.

namespace {

struct CBitmapSize {
    int width;
    int height;
};

constexpr CBitmapSize kBitmapSizes[] = {{240, 144}, {1084, 416}};

// Runs the benchmark at the level of its second argument; false (and the
// row skipped) when the processor lacks it.
bool atLevel(benchmark::State& state)
{
    if (zel::cpuForceLevel(uint32_t(state.range(1))) != 0) {
        state.SkipWithError("the processor lacks this level");
        return false;
    }
    return true;
}

struct CMemsetRound {
    std::vector<uint8_t>* bytes;
    void operator()() const
    {
        std::memset(bytes->data(), 0x5a, bytes->size());
        benchmark::ClobberMemory();
    }
};

struct CMemcpyRound {
    std::vector<uint8_t>* to;
    const std::vector<uint8_t>* from;
    void operator()() const
    {
        std::memcpy(to->data(), from->data(), to->size());
        benchmark::ClobberMemory();
    }
};

void bitmapOf(CLinearBitmap& b, const CBitmapSize& size, uint8_t seed)
{
    b.resize(size.width, size.height, CLinearBitmap::NewPixels::Uncleared);
    for (int i = 0; i < b.stride() * b.height(); ++i)
        b.pixels()[i] = uint8_t(i * 7 + seed);
}

enum class Reference { Memset, Memcpy };

// Times `run` (over `pixels` pixels) against the reference of the same bytes.
template<typename Round> void reportPixels(benchmark::State& state, const Round& run, int pixels, Reference reference)
{
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * pixels);
    std::vector<uint8_t> a(size_t(pixels) * 4, 1), b(size_t(pixels) * 4, 2);
    const CBestPair pair = reference == Reference::Memset ? bestInTurn(run, CMemsetRound{&a}, pixels)
                                                          : bestInTurn(run, CMemcpyRound{&a, &b}, pixels);
    state.counters["ns_per_pixel"] = pair.runNs;
    state.counters[reference == Reference::Memset ? "vs_memset" : "vs_memcpy"] = pair.ratio();
    zel::cpuInit();
}

struct CFillRound {
    CLinearBitmap* bitmap;
    const CColor* color;
    double opacity;
    void operator()() const
    {
        CLinearBitmapDC::fillRect(*bitmap, bitmap->bounds(), *color, 200, opacity);
        benchmark::ClobberMemory();
    }
};

void fillRect(benchmark::State& state, double opacity, Reference reference)
{
    if (!atLevel(state))
        return;
    CLinearBitmap b;
    bitmapOf(b, kBitmapSizes[state.range(0)], 1);
    CColor color;
    color.buildFromRGB(200, 120, 60, 0.5, 1.0, 0.0);
    reportPixels(state, CFillRound{&b, &color, opacity}, b.width() * b.height(), reference);
}

void fillRectOpaque(benchmark::State& state)
{
    fillRect(state, 1.0, Reference::Memset);
}

void fillRectTranslucent(benchmark::State& state)
{
    fillRect(state, 0.5, Reference::Memcpy);
}

struct CCopyFromRound {
    CLinearBitmap* to;
    const CLinearBitmap* from;
    void operator()() const
    {
        to->copyFrom(*from);
        benchmark::ClobberMemory();
    }
};

struct CBlendAllRound {
    CLinearBitmap* to;
    const CLinearBitmap* from;
    void operator()() const
    {
        to->blendAll(*from, 0.5);
        benchmark::ClobberMemory();
    }
};

void copyFrom(benchmark::State& state)
{
    if (!atLevel(state))
        return;
    CLinearBitmap to, from;
    bitmapOf(to, kBitmapSizes[state.range(0)], 1);
    bitmapOf(from, kBitmapSizes[state.range(0)], 2);
    reportPixels(state, CCopyFromRound{&to, &from}, to.width() * to.height(), Reference::Memcpy);
}

void blendAllHalf(benchmark::State& state)
{
    if (!atLevel(state))
        return;
    CLinearBitmap to, from;
    bitmapOf(to, kBitmapSizes[state.range(0)], 1);
    bitmapOf(from, kBitmapSizes[state.range(0)], 2);
    reportPixels(state, CBlendAllRound{&to, &from}, to.width() * to.height(), Reference::Memcpy);
}

// Glyph-like coverage: rows of letters 7 pixels wide with a pixel between,
// each a few anti-aliased strokes, on lines 14 pixels apart.
std::vector<uint8_t> textLayer(int width, int height)
{
    std::vector<uint8_t> raw(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const int line = y % 14;
        if (line < 2 || line > 11)
            continue;
        for (int x = 0; x < width; ++x) {
            const int letter = x / 8, column = x % 8;
            if (column == 7)
                continue;
            const int shape = (letter * 37 + y / 14 * 11) % 5;
            const bool stem = column == shape % 3 || column == 5 - shape % 2;
            const bool bar = line == 2 + shape || line == 11;
            const bool edge = column == shape % 3 + 1 || line == 3 + shape;
            raw[size_t(y) * size_t(width) + size_t(x)] = stem || bar ? 255 : edge ? 96 : 0;
        }
    }
    return raw;
}

// A knob-like 2-byte layer filling the tile: an anti-aliased disc, shaded.
std::vector<uint8_t> discLayer(int width, int height)
{
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * 2);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, r = std::min(width, height) / 2.0 - 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &raw[(size_t(y) * size_t(width) + size_t(x)) * 2];
            const double dx = (x - cx) / r, dy = (y - cy) / r;
            p[0] = uint8_t(std::clamp(128.0 - 100.0 * (dx + dy) / 2.0, 0.0, 255.0));
            p[1] = coverage(std::sqrt(dx * dx + dy * dy) * r - r);
        }
    }
    return raw;
}

struct CBlitRound {
    CLinearBitmap* bitmap;
    const CLinearBitmapDC::CLayerBlit* blit;
    void operator()() const
    {
        CLinearBitmapDC::blitLayer(*bitmap, *blit, 0, 0, bitmap->bounds());
        benchmark::ClobberMemory();
    }
};

void blitLayer(benchmark::State& state, const std::vector<uint8_t>& raw, int bytesPerPixel, double opacity)
{
    if (!atLevel(state))
        return;
    const CBitmapSize size = kBitmapSizes[0];
    CImageLayerData layer;
    layer.width = size.width;
    layer.height = size.height;
    layer.bytesPerPixel = bytesPerPixel;
    layer.encodeRuns(raw.data(), bytesPerPixel * 8);
    CColor color;
    color.buildFromRGB(90, 200, 250, 0.5, 1.0, 0.0);
    CLinearBitmapDC::CLayerBlit blit;
    CLinearBitmapDC::prepareLayerBlit(blit, layer, color, CLinearBitmapDC::ColorOpacity::Apply, opacity);
    CLinearBitmap b;
    bitmapOf(b, size, 3);
    reportPixels(state, CBlitRound{&b, &blit}, size.width * size.height, Reference::Memcpy);
    state.counters["form_bytes"] = double(layer.pixels.size());
}

void blitPanel4Opaque(benchmark::State& state)
{
    std::vector<uint8_t> raw = panelLayer(240, 144);
    for (size_t i = 3; i < raw.size(); i += 4)
        raw[i] = 255;
    blitLayer(state, raw, 4, 1.0);
}

void blitKnob2Translucent(benchmark::State& state)
{
    blitLayer(state, discLayer(240, 144), 2, 0.5);
}

void blitText1(benchmark::State& state)
{
    blitLayer(state, textLayer(240, 144), 1, 1.0);
}

void sizesAndLevels(benchmark::internal::Benchmark* b)
{
    for (int size = 0; size < 2; ++size)
        for (int level : {0, 2})
            b->Args({size, level});
}

void tileAtLevels(benchmark::internal::Benchmark* b)
{
    for (int level : {0, 2})
        b->Args({0, level});
}

} // namespace

BENCHMARK(fillRectOpaque)->Apply(sizesAndLevels);
BENCHMARK(fillRectTranslucent)->Apply(sizesAndLevels);
BENCHMARK(copyFrom)->Apply(sizesAndLevels);
BENCHMARK(blendAllHalf)->Apply(sizesAndLevels);
BENCHMARK(blitPanel4Opaque)->Apply(tileAtLevels);
BENCHMARK(blitKnob2Translucent)->Apply(tileAtLevels);
BENCHMARK(blitText1)->Apply(tileAtLevels);

// Shapes in a 1084 x 416 bitmap (a window at scale 2). strokeCoverage: the
// coverage pass of a 1000-point polyline (stamping the brush into the
// stroke buffer, the buffer reused between strokes), beside a plain
// byte-wise maximum of as many mask bytes at the same places; goal: vs_max
// near 1, no per-stamp allocation. strokePolyline: the whole stroke, the
// coverage pass and the fill of the bitmap, beside the same plain maximum.
// fillCurve: a curve fill of 1084 columns in colour mode with its edge,
// beside an opaque fillRect of the whole bitmap; goal: under 1 ms. Rows add
// us_per_call.

#include "Graphics/CBrushCache.h"
#include "Graphics/CShapeRecord.h"
#include "Graphics/CStrokeBuffer.h"

namespace {

constexpr int32_t kShapeWidth = 1084;
constexpr int32_t kShapeHeight = 416;

std::vector<CShapePoint> strokePath()
{
    std::vector<CShapePoint> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({20.0 + i * 1.04, 208.0 + 160.0 * std::sin(i * 0.031) + 12.0 * std::sin(i * 0.4)});
    return points;
}

// The plain reference: for every stamp the stroke makes, a byte-wise
// maximum of an m x m mask into a buffer of the same layout.
struct CPlainMaxRound {
    std::vector<uint8_t>* buffer;
    const std::vector<int32_t>* offsets;
    const uint8_t* mask;
    int32_t m;
    int32_t stride;
    void operator()() const
    {
        uint8_t* b = buffer->data();
        for (int32_t offset : *offsets)
            for (int32_t r = 0; r < m; ++r)
                for (int32_t k = 0; k < m; ++k)
                    b[offset + r * stride + k] = std::max(b[offset + r * stride + k], mask[r * m + k]);
        benchmark::DoNotOptimize(b);
    }
};

// The places of the stroke's stamps (every diameter / 3.7 along each
// segment, and the end), as offsets into a buffer of the bitmap's size.
std::vector<int32_t> stampOffsets(const std::vector<CShapePoint>& points, const CBrush& brush, int32_t stride)
{
    std::vector<int32_t> offsets;
    const auto at = [&](double x, double y) {
        offsets.push_back(int32_t(std::floor(y + 16.0 - brush.center)) * stride +
                          int32_t(std::floor(x + 16.0 - brush.center)));
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double sx = points[i + 1].x - points[i].x, sy = points[i + 1].y - points[i].y;
        const int64_t steps = CLinearBitmap::CStrokeBuffer::stampCount(std::sqrt(sx * sx + sy * sy), brush.diameter,
                                                                      3.7, brush.subShift);
        for (int64_t j = 0; j < steps; ++j)
            at(points[i].x + sx * double(j) / double(steps), points[i].y + sy * double(j) / double(steps));
    }
    at(points.back().x, points.back().y);
    return offsets;
}

struct CCoverageRound {
    CLinearBitmap* bitmap;
    const std::vector<CShapePoint>* points;
    const CBrush* brush;
    void operator()() const
    {
        bitmap->strokeBuffer().stroke(points->data(), int32_t(points->size()), *brush, 0.0, 0.0);
        benchmark::DoNotOptimize(bitmap->strokeBuffer().coverageAt(500, 208));
    }
};

struct CStrokeRound {
    CLinearBitmap* bitmap;
    const CLinearBitmapDC::CShapeRecord* record;
    void operator()() const
    {
        CLinearBitmapDC::strokePolyline(*bitmap, *record, 0, 0, bitmap->bounds());
        benchmark::DoNotOptimize(bitmap->pixels());
    }
};

void strokeFigures(benchmark::State& state, bool wholeStroke)
{
    CBrushCache brushes;
    const CBrush& brush = brushes.getBrush(double(state.range(0)));
    const std::vector<CShapePoint> points = strokePath();
    CLinearBitmap bitmap;
    bitmap.resize(kShapeWidth, kShapeHeight, CLinearBitmap::NewPixels::Cleared);
    bitmap.strokeBuffer().fit(kShapeWidth, kShapeHeight);
    CLinearBitmapDC::CShapeRecord record;
    record.points = points.data();
    record.count = int32_t(points.size());
    record.brush = &brush;
    record.opacity = 0.8;
    const CCoverageRound coverage{&bitmap, &points, &brush};
    const CStrokeRound stroke{&bitmap, &record};
    const int32_t stride = kShapeWidth + 40;
    const std::vector<int32_t> offsets = stampOffsets(points, brush, stride);
    std::vector<uint8_t> buffer(size_t(stride) * size_t(kShapeHeight + 32));
    const int32_t m = int32_t(brush.tileSize);
    const CPlainMaxRound plain{&buffer, &offsets, brush.masks.data(), m, stride};
    for (auto _ : state) {
        if (wholeStroke)
            stroke();
        else
            coverage();
    }
    const int maskBytes = int(offsets.size()) * m * m;
    const CBestPair pair =
        wholeStroke ? bestInTurn(stroke, plain, maskBytes) : bestInTurn(coverage, plain, maskBytes);
    state.counters["us_per_call"] = pair.runNs * maskBytes / 1000.0;
    state.counters["ns_per_mask_byte"] = pair.runNs;
    state.counters["vs_max"] = pair.ratio();
    state.counters["stamps"] = double(offsets.size());
}

void strokeCoverage(benchmark::State& state)
{
    strokeFigures(state, false);
}

void strokePolyline(benchmark::State& state)
{
    strokeFigures(state, true);
}

struct CCurveFillRound {
    CLinearBitmap* bitmap;
    const CLinearBitmapDC::CShapeRecord* record;
    void operator()() const
    {
        CLinearBitmapDC::fillCurve(*bitmap, *record, 0, 0, bitmap->bounds());
        benchmark::DoNotOptimize(bitmap->pixels());
    }
};

struct CFillRectRound {
    CLinearBitmap* bitmap;
    const CColor* color;
    void operator()() const
    {
        CLinearBitmapDC::fillRect(*bitmap, bitmap->bounds(), *color, 255, 1.0);
        benchmark::DoNotOptimize(bitmap->pixels());
    }
};

void fillCurve(benchmark::State& state)
{
    std::vector<CShapePoint> curve;
    for (int i = 0; i < kShapeWidth; ++i)
        curve.push_back({0.0, 150.0 + 100.0 * std::sin(i * 0.02)});
    CColor color;
    color.buildFromRGB(240, 150, 40, 0.5, 1.0, 0.0);
    CLinearBitmapDC::CShapeRecord record;
    record.points = curve.data();
    record.count = int32_t(curve.size());
    record.color = &color;
    record.opacity = 0.9;
    record.gradientTop = 0.0;
    record.gradientHeight = kShapeHeight;
    record.peakPosition = 0.35;
    record.endValue = 0.2;
    record.hasEdge = true;
    CLinearBitmap bitmap;
    bitmap.resize(kShapeWidth, kShapeHeight, CLinearBitmap::NewPixels::Cleared);
    const CCurveFillRound run{&bitmap, &record};
    for (auto _ : state)
        run();
    const CBestPair vsFill = bestInTurn(run, CFillRectRound{&bitmap, &color}, 1);
    state.counters["us_per_call"] = vsFill.runNs / 1000.0;
    state.counters["fillrect_us"] = vsFill.referenceNs / 1000.0;
    state.counters["vs_fillrect"] = vsFill.ratio();
}

} // namespace

BENCHMARK(strokeCoverage)->Arg(3)->Arg(12);
BENCHMARK(strokePolyline)->Arg(3)->Arg(12);
BENCHMARK(fillCurve);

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
