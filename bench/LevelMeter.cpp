// One stereo meter record through the level meter, measured in one run.
//
// record: two meter records (left and right) handed to the listener of a
// meter base: intake, the band and channel combination, the dB conversion,
// the summary across channels and the formatting of "sum-peak" and
// "sum-value". Beside it the plain reference: the same two level and peak
// values converted to dB with `std::log`. Row counters: ns_per_record (per
// stereo pair), vs_plain (target at most 20: formatting dominates).

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

// The base is abstract in use only: a meter that draws nothing.
class CBenchMeter : public CLevelMeterBase {
public:
    static CObject* create() { return new CBenchMeter(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        bindMeterEntries(info);
    }
};

const CCreatorRecord kMeterBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:meter", &CBenchMeter::create, &CBenchMeter::bindClass},
    {"bench:listener", &CLevelMeterListener::create, &CLevelMeterListener::bindClass},
    {"bench:group-selector", &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {"", nullptr, nullptr},
};

void record(benchmark::State& state)
{
    zel::bench::CBenchViewTree tree(kMeterBenchClasses, "bench:view", 1.0);
    // The channel group the records belong to, as the product's "ui.groupsel".
    CAttrMap selectorAttrs;
    selectorAttrs.get("group-index").setInt(0);
    zel::bench::CBenchViewTree::make(tree.root->findChild(CString("ui")), "bench:group-selector", "groupsel",
                                     &selectorAttrs);
    CObject* meter = nullptr;
    CError::logAndRelease(tree.window->addChild(&meter, "bench:meter", "meter", false));
    const char* attrs[][2] = {{"combo-mode", "sum"},   {"combo-mode-peak", "max"},      {"accept-single-band", "-1"},
                              {"out-format", "%1.2f"}, {"group-selector", "ui.groupsel"}};
    for (const auto& [name, value] : attrs)
        CError::logAndRelease(meter->setAttribute(CString(name), CString(value), false));
    CError::logAndRelease(meter->init());
    CError::logAndRelease(meter->postInit());
    CAttrMap listenerAttrs;
    listenerAttrs.get("viz-name").setText("m");
    listenerAttrs.get("group-selector").setText("ui.groupsel");
    CObject* made = nullptr;
    CError::logAndRelease(meter->createChild(&made, CString("bench:listener"), CString("listener"), false,
                                             &listenerAttrs, nullptr));
    CError::logAndRelease(meter->initChilds());
    auto* listener = static_cast<CLevelMeterListener*>(made);

    CAudioVizDataMeter left, right;
    right.source = 1;
    const CString name("m");
    double level = 0.25;
    const auto run = [&] {
        // A level that moves, so that every record changes the texts.
        level = level > 0.5 ? 0.25 : level * 1.001;
        left.level = right.level = level;
        left.peak = right.peak = level * 1.4;
        listener->processVizData(name, left);
        listener->processVizData(name, right);
    };
    double sink = 0.0;
    const auto reference = [&] {
        level = level > 0.5 ? 0.25 : level * 1.001;
        sink += 8.685889638065037 * std::log(std::fabs(level) + 1e-15);
        sink += 8.685889638065037 * std::log(std::fabs(level * 1.4) + 1e-15);
        benchmark::DoNotOptimize(sink);
    };
    for (auto _ : state)
        run();
    const auto best = bestInTurn(run, reference, 1);
    state.counters["ns_per_record"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();
}

} // namespace

BENCHMARK(record)->Unit(benchmark::kMicrosecond)->Iterations(1000);
