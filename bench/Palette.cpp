// The editor's palette, measured in one run on a fixture of 270 colours
// built the way the product declares its own: 100 colours under the palette
// (every other one hoverable, every tenth a 16-colour gradient), 85 of them
// with two nested colours, one borrowing its parent's colours and one
// deriving its own.
//
// find_color: `CDynamicPalette::findColor` over the 270 colour names in
// turn, beside the plain reference, a `std::map<std::string, const CColor*>`
// lookup of the same names (row counters ns_per_lookup and vs_plain, spans
// taken in turn). The lookup is two ordered-map searches at most and the
// colour's gradient index, so vs_plain should stay at 2 or below.
//
// first_derivation: the palette's `initChilds` on a freshly built fixture
// and the application of stored data that gives every colour its defaults,
// which makes every colour ready and derives it (manual time, reported in
// milliseconds). Row counters: colours (registered names), builds (the
// shade tables built, counted by the colours' change counts) and
// builds_expected (one per gradient colour and hover colour of every
// record): builds equal to builds_expected means every colour was derived
// exactly once.
//
// product_start: the product's palette (generated from
// product/colors/Colors.xml) loaded as the editor loads it and the built-in
// stored palette (Gray) applied, with its parameter left out: without a
// cache, where every colour is derived, and with the built-in cache in the
// local store, where none is, the two taken in turn (best of five each,
// milliseconds). Row counters: uncached_ms, cached_ms, cached_vs_uncached,
// builds_uncached and builds_cached; the row fails when the cached start
// derives anything.

#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "UI/Colors/CPaletteCache.h"
#include "UI/Params/CValueList.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

constexpr int kTopColors = 100;
constexpr int kParentsWithChildren = 85;

const CCreatorRecord kClasses[] = {
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {"", nullptr, nullptr},
};

void check(CError* error)
{
    if (error != nullptr) {
        CError::print(error);
        CError::release(error);
        std::abort();
    }
}

void registerClasses()
{
    static const bool registered = [] {
        check(CClassRegistry::instance().registerCreators(kClasses));
        return true;
    }();
    (void)registered;
}

std::string hexTone(int i)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", (i * 37) & 0xFF, (i * 91) & 0xFF, (i * 53) & 0xFF);
    return text;
}

// The shared object (colours stay writable after their initialisation) and
// a root holding the palette, its colours built up to the palette's
// `initChilds`, which the benchmark calls.
struct Fixture {
    Fixture()
    {
        registerClasses();
        // No cache of an earlier palette of the run (a start that finds its
        // colours cached derives none).
        if (CAppData::local() != nullptr)
            CAppData::local()->writeData(CString(CPaletteCache::kRecordName), CBuffer(), nullptr, CAppData::kTypeData);
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        CObject* made = nullptr;
        check(root->addChild(&made, CString(CDynamicPalette::kTag), CString("palette"), false));
        palette = dynamic_cast<CDynamicPalette*>(made);
        check(palette->setAttribute(CString("color-list"), CString(".color-list"), false));
        check(palette->init());
        check(palette->postInit());
        CObject* list = nullptr;
        check(palette->createChild(&list, CString(CValueList::kTag), CString("color-list"), false, nullptr, nullptr));
        for (int i = 0; i < kTopColors; ++i) {
            const std::string name = "Color" + std::to_string(i);
            CDynamicColor* color = addColor(palette, name,
                                            {{"tone", hexTone(i)},
                                             {"tone2", i % 10 == 0 ? "000000" : ""},
                                             {"gradient-size", i % 10 == 0 ? "16" : "1"},
                                             {"is-hoverable", i % 2 == 0 ? "true" : "false"},
                                             {"hover-brightness", "6"},
                                             {"editable-features", "tco"}});
            if (i >= kParentsWithChildren)
                continue;
            addColor(color, name + "_Active", {{"is-copy-parent-color", "true"}});
            addColor(color, name + "_Dim", {{"tone", hexTone(i)}, {"gradient-size", "1"}, {"brightness", "-10"}});
        }
    }
    ~Fixture()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    CDynamicColor* addColor(CObject* parent, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& attrs)
    {
        CAttrMap values;
        values.get(CString("palette")).setText(CString("palette"));
        values.get(CString("contrast")).setText(CString("0.5"));
        values.get(CString("opacity")).setText(CString("1.0"));
        for (const auto& [key, text] : attrs)
            values.get(CString(key.c_str())).setText(CString(text.c_str()));
        CObject* made = nullptr;
        check(parent->createChild(&made, CString(CDynamicColor::kTag), CString(name.c_str()), false, nullptr, &values));
        colorNames.push_back(name);
        return dynamic_cast<CDynamicColor*>(made);
    }

    // Built and expected shade tables over every record.
    void countBuilds(uint64_t& built, uint64_t& expected) const
    {
        built = 0;
        expected = 0;
        for (const auto& entry : palette->getColorRecords()) {
            const CDynamicColorData* data = entry.value;
            for (int32_t i = 0; i < data->getGradientSize(); ++i)
                built += data->getColor(i)->changeCount();
            expected += uint64_t(data->getGradientSize());
            if (data->getHoverColor() != nullptr) {
                built += data->getHoverColor()->changeCount();
                expected += 1;
            }
        }
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    CDynamicPalette* palette = nullptr;
    std::vector<std::string> colorNames;
};

// Stored palette data of a version the palette does not know: every
// editable colour takes its defaults.
CBuffer defaultsOnly()
{
    const uint8_t version2[] = {2, 0, 0, 0};
    return CBuffer(version2, sizeof version2);
}

void find_color(benchmark::State& state)
{
    Fixture fixture;
    check(fixture.palette->initChilds());
    check(fixture.palette->applyPaletteData(defaultsOnly()));
    std::vector<CString> names;
    std::map<std::string, const CColor*> plain;
    for (const std::string& name : fixture.colorNames) {
        names.push_back(CString(name.c_str()));
        plain[name] = fixture.palette->findColor(names.back(), 0.0);
    }
    const int n = int(names.size());
    const CColor* sink = nullptr;
    const auto run = [&] {
        for (const CString& name : names)
            sink = fixture.palette->findColor(name, 0.0);
        benchmark::DoNotOptimize(sink);
    };
    const auto reference = [&] {
        for (const std::string& name : fixture.colorNames)
            sink = plain.find(name)->second;
        benchmark::DoNotOptimize(sink);
    };
    for (auto _ : state)
        run();
    const auto best = bestInTurn(run, reference, n);
    state.counters["colours"] = double(n);
    state.counters["ns_per_lookup"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();
}

void first_derivation(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    uint64_t built = 0;
    uint64_t expected = 0;
    double colours = 0.0;
    for (auto _ : state) {
        Fixture fixture;
        const auto start = Clock::now();
        check(fixture.palette->initChilds());
        check(fixture.palette->applyPaletteData(defaultsOnly()));
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count());
        fixture.countBuilds(built, expected);
        colours = double(fixture.palette->getColorsByName().count());
    }
    state.counters["colours"] = colours;
    state.counters["builds"] = double(built);
    state.counters["builds_expected"] = double(expected);
}

// The product's palette without its parameter: "ui:ui-param" makes a plain
// object here.
CObject* createPlainObject()
{
    return CObject::createPlain();
}

const CCreatorRecord kProductClasses[] = {
    {"ui:ui-param", &createPlainObject, &CObject::bindClass},
    {"", nullptr, nullptr},
};

CBuffer builtInRecord(const char* name)
{
    CBuffer out;
    const CResourceBlob* blob = CResourceDirectory::find(name);
    if (blob == nullptr)
        std::abort();
    CMemoryReader in(blob->data, blob->size);
    check(in.readCompressedData(out, CAppData::kTypeData));
    return out;
}

struct ProductStart {
    ProductStart()
    {
        static const bool ready = [] {
            // Never the user's settings: a fresh preferences folder.
            char pattern[] = "/tmp/zel-bench-XXXXXX";
            const char* home = ::mkdtemp(pattern);
            if (home == nullptr)
                std::abort();
            static const std::string folder = home;
            std::atexit([] { std::filesystem::remove_all(folder); });
            ::setenv("XDG_CONFIG_HOME", home, 1);
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
            CResourceDirectory::registerDirectory(zelProductResources);
            check(CClassRegistry::instance().registerCreators(kProductClasses));
            return true;
        }();
        (void)ready;
        registerClasses();
        std::ifstream in(ZEL_PRODUCT_PALETTE_TREE, std::ios::binary);
        tree.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (tree.empty())
            std::abort();
        gray = builtInRecord("AppDataLocal_uicolor-palette");
        cache = builtInRecord("AppDataLocal_ui-palette-cache");
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
    }
    ~ProductStart()
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    // One start: the tree loaded, Gray applied; the milliseconds and the
    // shade tables built.
    double start(bool withCache, uint64_t& builds)
    {
        CAppData::local()->writeData(CString(CPaletteCache::kRecordName), withCache ? cache : CBuffer(), nullptr,
                                     CAppData::kTypeData);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        CObject* root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        CObject* ui = nullptr;
        check(root->addChild(&ui, CString("core:object"), CString("ui"), false));
        check(CObject::loadCompiledData(ui, CString("Palette.xml"), reinterpret_cast<const uint8_t*>(tree.data()),
                                        tree.size(), false, false));
        auto* palette = dynamic_cast<CDynamicPalette*>(ui->findChild(CString("palette")));
        if (palette == nullptr)
            std::abort();
        check(palette->applyPaletteData(gray));
        const std::chrono::duration<double, std::milli> spent = Clock::now() - begin;
        builds = 0;
        for (const auto& entry : palette->getColorRecords()) {
            const CDynamicColorData* data = entry.value;
            for (int32_t i = 0; i < data->getGradientSize(); ++i)
                builds += data->getColor(i)->changeCount();
            if (data->getHoverColor() != nullptr)
                builds += data->getHoverColor()->changeCount();
        }
        CObject::destroy(root);
        return spent.count();
    }

    std::vector<char> tree;
    CBuffer gray;
    CBuffer cache;
    CObject* shared = nullptr;
};

void product_start(benchmark::State& state)
{
    ProductStart fixture;
    double uncached = 0.0;
    double cached = 0.0;
    uint64_t buildsUncached = 0;
    uint64_t buildsCached = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double a = fixture.start(false, buildsUncached);
            const double b = fixture.start(true, buildsCached);
            uncached = round == 0 ? a : std::min(uncached, a);
            cached = round == 0 ? b : std::min(cached, b);
        }
    }
    if (buildsCached != 0)
        state.SkipWithError("the start with the built-in cache derived colours");
    state.counters["uncached_ms"] = uncached;
    state.counters["cached_ms"] = cached;
    state.counters["cached_vs_uncached"] = cached / uncached;
    state.counters["builds_uncached"] = double(buildsUncached);
    state.counters["builds_cached"] = double(buildsCached);
}

} // namespace

BENCHMARK(product_start)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(find_color)->Unit(benchmark::kNanosecond);
BENCHMARK(first_derivation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
