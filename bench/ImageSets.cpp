// The built-in image sets: what loading all 25 adds to start-up (their
// pixels stay in the decoded contents) beside one copy of the same embedded
// bytes, and scaling every layer of every set to display scale 1 through
// getScaled beside a plain 2 x 2 box average of the same pixels.
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "ProductResources.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSets[] = {
    "button",     "buttonab",         "checkbox",    "colorpicker", "csurface",     "editbox",   "frame",
    "framedecor", "framesimple3",     "framex1",     "framex2",     "groupcaption", "kestrelin", "knob3",
    "knoblabels", "levelmetersimple", "multichange", "popup",       "popup2",       "scroller",  "shadow",
    "shadowhard", "statusbar",        "texture",     "texturealt",
};

std::string resourceName(const char* set)
{
    return std::string("../../../Gfx/Imagesets/") + set + ".is";
}

struct Directory {
    Directory() { zel::CResourceDirectory::registerDirectory(zelProductResources); }
    ~Directory() { zel::CResourceDirectory::shutdown(); }
};

using Sets = std::vector<std::unique_ptr<zel::CImageSet>>;

bool loadAll(Sets& sets)
{
    sets.clear();
    for (const char* name : kSets) {
        sets.push_back(std::make_unique<zel::CImageSet>());
        if (zel::CError* error = sets.back()->load(zel::CString(resourceName(name).c_str()))) {
            zel::CError::release(error);
            return false;
        }
    }
    return true;
}

} // namespace

static void BM_LoadAllImageSets(benchmark::State& state)
{
    Directory directory;
    Sets sets;
    for (auto _ : state) {
        if (!loadAll(sets)) {
            state.SkipWithError("a built-in image set did not load");
            return;
        }
        benchmark::DoNotOptimize(sets.data());
        state.PauseTiming(); // destroying them is not part of start-up
        sets.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAllImageSets)->Unit(benchmark::kMillisecond);

// The reference: one copy of the same embedded bytes.
static void BM_CopyImageSetBytes(benchmark::State& state)
{
    Directory directory;
    std::vector<const zel::CResourceBlob*> blobs;
    size_t total = 0;
    for (const char* name : kSets) {
        blobs.push_back(zel::CResourceDirectory::find(zel::CString(resourceName(name).c_str())));
        if (blobs.back() == nullptr) {
            state.SkipWithError("an image set is not built in");
            return;
        }
        total += blobs.back()->size;
    }
    std::vector<uint8_t> copy(total);
    for (auto _ : state) {
        size_t at = 0;
        for (const zel::CResourceBlob* blob : blobs) {
            std::memcpy(copy.data() + at, blob->data, blob->size);
            at += blob->size;
        }
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyImageSetBytes)->Unit(benchmark::kMillisecond);

// Every layer's first request for scale 1 (each round on freshly loaded
// sets, since a layer keeps its copies).
static void BM_ScaleAllLayersToOne(benchmark::State& state)
{
    Directory directory;
    Sets sets;
    for (auto _ : state) {
        state.PauseTiming();
        if (!loadAll(sets)) {
            state.SkipWithError("a built-in image set did not load");
            return;
        }
        state.ResumeTiming();
        for (const auto& set : sets)
            for (zel::CImage* image : set->images())
                if (image != nullptr)
                    for (zel::CImageLayer* layer : image->layers)
                        benchmark::DoNotOptimize(layer->getScaled(1.0));
    }
}
BENCHMARK(BM_ScaleAllLayersToOne)->Unit(benchmark::kMillisecond);

// The reference: a plain 2 x 2 average of every byte of every layer.
static void BM_BoxHalveAllLayers(benchmark::State& state)
{
    Directory directory;
    Sets sets;
    if (!loadAll(sets)) {
        state.SkipWithError("a built-in image set did not load");
        return;
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (const auto& set : sets)
            for (const zel::CImage* image : set->images()) {
                if (image == nullptr)
                    continue;
                for (const zel::CImageLayer* layer : image->layers) {
                    const int32_t bpp = layer->bytesPerPixel, w = layer->width / 2, h = layer->height / 2;
                    const int32_t stride = layer->width * bpp;
                    const uint8_t* in = layer->pixelBytes();
                    out.resize(size_t(w) * size_t(h) * size_t(bpp));
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w * bpp; ++x) {
                            const uint8_t* p = in + 2 * y * stride + (x / bpp) * 2 * bpp + x % bpp;
                            out[size_t(y) * size_t(w * bpp) + size_t(x)] =
                                uint8_t((p[0] + p[bpp] + p[stride] + p[stride + bpp] + 2) / 4);
                        }
                    benchmark::DoNotOptimize(out.data());
                }
            }
    }
}
BENCHMARK(BM_BoxHalveAllLayers)->Unit(benchmark::kMillisecond);
