// The text wrapper's layout, on the typing path and run for every list
// shown: 200 paragraphs of 60 characters (some with style and colour tags)
// in a view 300 units wide (300 pixels at total scale 1, 600 at scale 2),
// wrapped and laid out whole (a remeasure), in fonts made in code like the
// built-in ones (glyph layers of layer scale 2).
//
// full_wrap: nanoseconds per character of a whole remeasure and layout,
// beside a plain reference in the same run: one loop that sums the same
// glyph advances (scaled and floored) over the glyphs the layout placed
// (ratio vs_plain; the goal is at most 4).
// idle: nanoseconds of an `updateLayout` with nothing marked.

#include "Core/CObject.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBenchViewTree;
using zel::bench::bestNsPerItem;

namespace {

constexpr int32_t kParagraphs = 200;
constexpr int32_t kCharacters = 60;
// The view's inner width in units; its pixels follow the total scale.
constexpr double kWidth = 300.0;

const CCreatorRecord kTextBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:font", &CFontObject::create, &CFontObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// A glyph of one layer of layer scale 2, advance 20 layer pixels (a little
// more for every third code, so that flooring matters).
CImage* makeGlyph(int32_t code)
{
    auto* layer = new CImageLayer();
    CImageLayer::Properties p;
    p.scale = 2.0;
    p.advance = code % 3 == 0 ? 21.0 : 20.0;
    layer->setProperties(p);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

// A root view (its area holds the scale record) owning the wrapper, and a
// font object of all five styles.
struct CTextBench {
    CTextBench()
    {
        fonts = static_cast<CFontObject*>(CBenchViewTree::make(tree.shared, "bench:font", "base"));
        for (int32_t style = 0; style < CFontObject::kStyleCount; ++style) {
            auto* font = new CFont();
            for (int32_t code = 0; code < 256; ++code)
                font->setImage(code, makeGlyph(code));
            font->ascent = 14.5;
            font->descent = 3.25;
            font->height = 10.5;
            fonts->setStyleFont(CFontObject::Style(style), font);
        }
        wrapper = new CTextWrapper(window);
        CError::logAndRelease(wrapper->setFontObject(fonts));
        wrapper->setWrapped(true);
        wrapper->setAlignment(CTextWrapper::Alignment::Justify);
        for (int32_t i = 0; i < kParagraphs; ++i)
            wrapper->addParagraph(CString::fromUtf8(paragraphText(i)));
    }
    ~CTextBench()
    {
        delete wrapper;
    }

    // 60 characters of words of 2 to 9 letters; every third paragraph puts
    // a word in bold, every fifth one in the first alternative colour.
    static std::string paragraphText(int32_t index)
    {
        std::string text;
        int32_t shown = 0;
        for (int32_t word = 0; shown < kCharacters; ++word) {
            const int32_t length = std::min(2 + (index * 7 + word * 5) % 8, kCharacters - shown);
            std::string letters;
            for (int32_t c = 0; c < length; ++c)
                letters += char('a' + (index + word * 3 + c) % 26);
            shown += length;
            if (word == 1 && index % 3 == 0)
                letters = "[B]" + letters + "[/B]";
            if (word == 2 && index % 5 == 0)
                letters = "[C1]" + letters + "[/C1]";
            text += letters;
            if (shown < kCharacters) {
                text += ' ';
                ++shown;
            }
        }
        return text;
    }

    CBenchViewTree tree{kTextBenchClasses, "bench:view", 1.0};
    CView* window = tree.window;
    CFontObject* fonts = nullptr;
    CTextWrapper* wrapper = nullptr;
};

void fullWrap(benchmark::State& state)
{
    const double scale = double(state.range(0));
    CTextBench bench;
    bench.window->getArea()->setScales(scale, 1.0);
    CTextWrapper& wrapper = *bench.wrapper;
    wrapper.setWidth(kWidth * scale);
    wrapper.updateLayout();
    // The glyphs the layout placed, for the reference.
    std::vector<const CImageLayer*> placed;
    int32_t lines = 0;
    for (int32_t i = 0; i < wrapper.getParagraphCount(); ++i) {
        for (const CTextWrapper::CLine* line : wrapper.getParagraph(i).lines) {
            ++lines;
            for (const CTextWrapper::CRun& run : line->runs)
                placed.push_back(run.image->layers[0]);
        }
    }
    const int32_t characters = kParagraphs * kCharacters;
    auto round = [&] {
        wrapper.requestRemeasure();
        wrapper.updateLayout();
        benchmark::DoNotOptimize(wrapper.textHeight);
    };
    auto reference = [&] {
        double pen = 0.0;
        for (const CImageLayer* layer : placed)
            pen += std::floor(layer->advance * scale * layer->invScale);
        benchmark::DoNotOptimize(pen);
    };
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, characters);
    state.counters["ns_per_char"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["lines"] = lines;
}
BENCHMARK(fullWrap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void idle(benchmark::State& state)
{
    CTextBench bench;
    CTextWrapper& wrapper = *bench.wrapper;
    wrapper.setWidth(kWidth);
    wrapper.updateLayout();
    const uint64_t wraps = wrapper.wrapCount;
    auto round = [&] {
        wrapper.updateLayout();
        benchmark::ClobberMemory();
    };
    double ns = 0.0;
    for (auto _ : state)
        ns = bestNsPerItem(round, 1);
    state.counters["ns_per_call"] = ns;
    state.counters["wraps"] = double(wrapper.wrapCount - wraps);
}
BENCHMARK(idle)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
