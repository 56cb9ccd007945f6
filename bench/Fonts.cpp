// What the built-in fonts add to start-up: the shared tree's ten font loads
// (nine fonts, "small" twice), read from the built-in resources with their
// glyph pixels left in the decoded contents, beside copying the same
// embedded bytes once (the least any load could cost).
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Graphics/CFont.h"
#include "ProductResources.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The "file" of every style child of the shared tree's fonts.
const char* const kStartUpFonts[] = {
    "../../../Gfx/Fonts/base.fnt",  "../../../Gfx/Fonts/base_b.fnt",   "../../../Gfx/Fonts/small.fnt",
    "../../../Gfx/Fonts/micro.fnt", "../../../Gfx/Fonts/micro-sm.fnt", "../../../Gfx/Fonts/micro-sm2.fnt",
    "../../../Gfx/Fonts/small.fnt", "../../../Gfx/Fonts/compact.fnt",  "../../../Gfx/Fonts/compact-small.fnt",
    "../../../Gfx/Fonts/title.fnt",
};

struct Directory {
    Directory() { zel::CResourceDirectory::registerDirectory(zelProductResources); }
    ~Directory() { zel::CResourceDirectory::shutdown(); }
};

} // namespace

static void BM_LoadStartUpFonts(benchmark::State& state)
{
    Directory directory;
    for (auto _ : state) {
        std::vector<zel::CFont> fonts(std::size(kStartUpFonts));
        for (size_t i = 0; i < fonts.size(); ++i)
            if (zel::CError* error = fonts[i].load(kStartUpFonts[i])) {
                zel::CError::release(error);
                state.SkipWithError("a built-in font did not load");
                return;
            }
        benchmark::DoNotOptimize(fonts.data());
        state.PauseTiming(); // destroying them is not part of start-up
        fonts.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadStartUpFonts)->Unit(benchmark::kMillisecond);

// The reference: one copy of the same embedded bytes.
static void BM_CopyStartUpFontBytes(benchmark::State& state)
{
    Directory directory;
    std::vector<const zel::CResourceBlob*> blobs;
    for (const char* name : kStartUpFonts) {
        blobs.push_back(zel::CResourceDirectory::find(name));
        if (blobs.back() == nullptr) {
            state.SkipWithError("a font is not built in");
            return;
        }
    }
    std::vector<uint8_t> copy;
    for (auto _ : state)
        for (const zel::CResourceBlob* blob : blobs) {
            copy.resize(blob->size);
            std::memcpy(copy.data(), blob->data, blob->size);
            benchmark::DoNotOptimize(copy.data());
        }
}
BENCHMARK(BM_CopyStartUpFontBytes)->Unit(benchmark::kMillisecond);
