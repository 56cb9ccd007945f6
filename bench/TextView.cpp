// Painting a window filled with a wrapped text view: a 542 x 208 unit window
// (542 x 208 pixels at scale 1, 1084 x 416 at scale 2) cut into the tile
// grid's 256 x 128 cells; one paint prepares the view's layers once and
// draws every cell (renderInto), then recycles the layer records. Beside it,
// in the same run: a memcpy of the window's pixels.
//
// Counters per scale:
//   fps           paints per second
//   memcpy_ratio  paint time / memcpy time of the same pixel count
//   lines, runs   what the paint drew
//   heap_allocs   system-heap calls of 100 further paints (-1 where the
//                 hook cannot count, as under the sanitizers): 0, the line
//                 and run records are reused and the layer records recycled
// The text: 40 paragraphs of about 60 characters, some in bold and in the
// first alternative colour, in fonts made in code like the built-in ones
// (glyph layers of layer scale 2 with real coverage).

#include "Core/CObject.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using zel::bench::CBenchViewTree;

namespace {

constexpr double kWindowWidth = 542.0;
constexpr double kWindowHeight = 208.0;
constexpr int32_t kCellWidth = 256;
constexpr int32_t kCellHeight = 128;
constexpr int32_t kParagraphs = 40;

const CCreatorRecord kTextViewBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:textview", &CTextView::create, &CTextView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:font", &CFontObject::create, &CFontObject::bindClass},
    {"", nullptr, nullptr},
};

// A glyph of one 1-byte layer of layer scale 2: a box with soft edges whose
// height follows the code; advance 20 layer pixels.
CImage* makeGlyph(int32_t code, bool bold)
{
    const int32_t width = code == ' ' ? 0 : (bold ? 14 : 11);
    const int32_t height = code == ' ' ? 0 : 14 + 2 * (code % 5);
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 96 : (x + y) % 3 == 0 ? 0 : 255);
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = width;
    p.height = height;
    p.x = 2;
    p.y = -height;
    p.pixels = pixels.empty() ? nullptr : pixels.data();
    p.scale = 2.0;
    p.advance = 20.0;
    layer->setProperties(p);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

// Words of 2 to 9 letters; every third paragraph has a bold word, every
// fifth a word in the first alternative colour.
std::string paragraphText(int32_t index)
{
    std::string text;
    for (int32_t word = 0; text.size() < 60; ++word) {
        std::string letters;
        for (int32_t c = 0; c < 2 + (index * 7 + word * 5) % 8; ++c)
            letters += char('a' + (index + word * 3 + c) % 26);
        if (word == 1 && index % 3 == 0)
            letters = "[B]" + letters + "[/B]";
        if (word == 2 && index % 5 == 0)
            letters = "[C1]" + letters + "[/C1]";
        text += (text.empty() ? "" : " ") + letters;
    }
    return text;
}

// "ui" with the shared window data and a palette, the fonts; a root view
// with the text view filling it at the pixel scale.
struct CTextViewBench {
    explicit CTextViewBench(double scale) : tree(kTextViewBenchClasses, "bench:view", scale)
    {
        // In the shared object, as the product keeps its fonts: the window's
        // preparation tables let go of the glyph layers before they go.
        auto* fonts = static_cast<CFontObject*>(make(tree.shared, "bench:font", "font", {}));
        for (int32_t style = 0; style < CFontObject::kStyleCount; ++style) {
            auto* font = new CFont();
            for (int32_t code = 0; code < 128; ++code)
                font->setImage(code, makeGlyph(code, CFontObject::Style(style) == CFontObject::Style::kBold));
            font->ascent = 14.5;
            font->descent = 3.25;
            font->height = 10.5;
            fonts->setStyleFont(CFontObject::Style(style), font);
        }
        view = static_cast<CTextView*>(make(window, "bench:textview", "text",
                                            {{"font-name", "shared::font"},
                                             {"is-text-wrapped", "true"},
                                             {"text-alignment", "justify"},
                                             {"text-alignment-v", "top"}}));
        CTextWrapper* wrapper = view->getWrapper();
        wrapper->clearParagraphs();
        for (int32_t i = 0; i < kParagraphs; ++i)
            wrapper->addParagraph(CString::fromUtf8(paragraphText(i)));
        const CViewRect frame{0, 0, kWindowWidth * scale, kWindowHeight * scale};
        view->getArea()->setFrameRect(frame);
        view->getArea()->setClipRect(frame);
        CError::logAndRelease(view->handleViewAreaUpdate(frame, frame));
        wrapper->updateLayout();

        width = int32_t(frame.width);
        height = int32_t(frame.height);
        CError::release(cell.resize(kCellWidth, kCellHeight, CLinearBitmap::NewPixels::Uncleared));
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
            tile.scratch[i] = &scratch[i];
        tile.bitmap = &cell;
    }
    static CObject* make(CObject* parent, const char* tag, const char* name,
                         std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap pending;
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(value);
        return CBenchViewTree::make(parent, tag, name, &pending);
    }

    // One paint: the view prepared once, every cell of the window cleared
    // and drawn, the layer records recycled.
    void paint()
    {
        sharedData->updateCurrentTime();
        view->prepareLayers(tile);
        for (int32_t y = 0; y < height; y += kCellHeight)
            for (int32_t x = 0; x < width; x += kCellWidth) {
                tile.originX = x;
                tile.originY = y;
                tile.clip = CPixelRect{0, 0, std::min(kCellWidth, width - x), std::min(kCellHeight, height - y)};
                CLinearBitmapDC::fillRect(cell, tile.clip, ground, 255, 1.0);
                view->renderInto(tile);
            }
        sharedData->recycleBlitRecords();
    }

    CBenchViewTree tree;
    CWindowSharedData* sharedData = tree.sharedData;
    CView* window = tree.window;
    CTextView* view = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    CColor ground;
    CLinearBitmapDC cell;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    CTileContext tile;
};

void paintWindow(benchmark::State& state)
{
    const double scale = double(state.range(0));
    CTextViewBench bench(scale);
    bench.ground.buildLinear(24, 24, 28);
    const size_t bytes = size_t(bench.width) * size_t(bench.height) * 4;
    std::vector<uint8_t> from(bytes, 40), to(bytes);
    auto memcpyWindow = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    };
    auto paint = [&] { bench.paint(); };
    paint();
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = zel::bench::bestInTurn(paint, memcpyWindow, 1);
    int32_t runs = 0;
    for (const CTextView::CLineLayers* line : bench.view->getLineLayers())
        runs += line->runs.count();
    state.counters["fps"] = 1e9 / best.runNs;
    state.counters["memcpy_ratio"] = best.ratio();
    state.counters["lines"] = bench.view->getLineLayers().count();
    state.counters["runs"] = runs;
    state.counters["heap_allocs"] = heapCallsOf(paint, 100);
}

BENCHMARK(paintWindow)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
