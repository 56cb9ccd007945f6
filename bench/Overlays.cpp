// The panel overlays, which touch every pixel of their panels on every
// repaint: the gradient (multiply mode, multipliers 1.0 / 1.2 / 1.0 at
// opacity 0.66: one factor per row, then integer arithmetic along the row)
// and the spotlight (radius 320 at amplitude 0.45 x 32768: a table lookup
// and one interpolation per pixel, no transcendental), each over a 542 x 208
// and a 1084 x 416 bitmap beside a memcpy of the same pixel count, their
// spans taken in turn. Rows add ns_per_pixel and vs_memcpy; goals: the
// gradient at most 3x memcpy, the spotlight at most 8x.

#include "Core/CError.h"
#include "Graphics/CLinearBitmap.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/SpotlightRows.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBestPair;

namespace {

constexpr double kGradientOpacity = 0.66;
constexpr double kSpotlightOpacity = 0.45;
constexpr double kSpotlightRadius = 320.0;

// A ramp, so that no byte saturates at once.
void fillRamp(CLinearBitmap& bitmap)
{
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            p[3] = 255;
        }
}

struct CGradientRound {
    CLinearBitmap* bitmap;
    void operator()() const
    {
        const std::array<double, CGradientBase::kStopCount> mults{1.0, 1.2, 1.0};
        const int32_t h = bitmap->height();
        for (int32_t y = 0; y < h; ++y) {
            const double t = double(y) / double(h);
            CGradientBase::multiplyRow(bitmap->pixelAt(0, y), bitmap->width(),
                                       CGradientBase::rowFactor(CGradientBase::multiplierAt(t, mults),
                                                                kGradientOpacity));
        }
        benchmark::DoNotOptimize(bitmap->pixelAt(0, 0));
    }
};

struct CSpotlightRound {
    const CSpotlightBase* spotlight;
    CLinearBitmap* bitmap;
    SpotlightRowKernel kernel;
    void operator()() const
    {
        const CPixelRect all{0, 0, bitmap->width(), bitmap->height()};
        spotlight->blendRect(*bitmap, all, 0.3 * bitmap->width(), 0.2 * bitmap->height(),
                             kSpotlightRadius * bitmap->width() / 542.0, CColor::Shade{255, 240, 220, 255}, kernel);
        benchmark::DoNotOptimize(bitmap->pixelAt(0, 0));
    }
};

struct CMemcpyRound {
    std::vector<uint8_t>* from;
    std::vector<uint8_t>* to;
    void operator()() const
    {
        std::memcpy(to->data(), from->data(), from->size());
        benchmark::DoNotOptimize(to->data());
    }
};

template<typename Round>
void againstMemcpy(benchmark::State& state, const Round& run, int32_t width, int32_t height)
{
    for (auto _ : state)
        run();
    const int pixels = width * height;
    state.SetItemsProcessed(state.iterations() * pixels);
    std::vector<uint8_t> from(size_t(pixels) * 4, 7), to(size_t(pixels) * 4);
    const CBestPair vs = bestInTurn(run, CMemcpyRound{&from, &to}, pixels);
    state.counters["ns_per_pixel"] = vs.runNs;
    state.counters["vs_memcpy"] = vs.ratio();
}

void gradient(benchmark::State& state)
{
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    CLinearBitmap bitmap;
    if (CError* err = bitmap.resize(width, height, CLinearBitmap::NewPixels::Uncleared)) {
        CError::release(err);
        state.SkipWithError("no memory");
        return;
    }
    fillRamp(bitmap);
    againstMemcpy(state, CGradientRound{&bitmap}, width, height);
}

void spotlightWith(benchmark::State& state, SpotlightRowKernel kernel)
{
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    CLinearBitmap bitmap;
    if (CError* err = bitmap.resize(width, height, CLinearBitmap::NewPixels::Uncleared)) {
        CError::release(err);
        state.SkipWithError("no memory");
        return;
    }
    fillRamp(bitmap);
    auto view = std::make_unique<CSpotlightBase>();
    view->buildTable(kSpotlightOpacity * CSpotlightBase::kFullAmplitude);
    againstMemcpy(state, CSpotlightRound{view.get(), &bitmap, kernel}, width, height);
}

// The kernel the processor's dispatch chooses, and the baseline beside it.
void spotlight(benchmark::State& state)
{
    spotlightWith(state, spotlightRowKernel());
}

void spotlightBaseline(benchmark::State& state)
{
    spotlightWith(state, spotlight_sse2::blendRow);
}

} // namespace

BENCHMARK(gradient)->Args({542, 208})->Args({1084, 416})->Unit(benchmark::kMicrosecond);
BENCHMARK(spotlight)->Args({542, 208})->Args({1084, 416})->Unit(benchmark::kMicrosecond);
BENCHMARK(spotlightBaseline)->Args({542, 208})->Args({1084, 416})->Unit(benchmark::kMicrosecond);
