// The editor's parameter reads and writes, measured in one run.
//
// getValue: a knob's UI parameter reads its value (`CUIParam::getValue`:
// the activity check, then the bridge's element copied into a four-component
// record), 64 reads a round over the elements of two groups. Beside it the
// plain reference: a `std::map<int, std::vector<double>>` lookup of the
// group and a copy of four doubles. Target: at most 4x the reference, and
// no system-heap allocation (heap_allocs, counted by the hook of
// SystemHeapHook.h over 1000 further rounds; -1 under the sanitizers).
// Row counters: ns_per_read, vs_plain (spans taken in turn with the
// reference's), heap_allocs.
//
// dragStep: one step of a knob drag, `setNormValue` on a UI parameter
// whose bridge three UI parameters follow: the change record built, sent
// as "change-param" to the interface base (which applies it and queues
// "update-param" for the client), applied to the bridge's copy with
// "param-change" delivered to the three, then the client's queue run (the
// echo delivered to them again). A round is 64 steps and the audio
// thread's taking of the pending changes. Row counter: us_per_step.

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include "BenchAudioSide.h"
#include "BenchInterfaceEnds.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::bestNsPerItem;
using zel::bench::CBenchAttr;
using zel::bench::CBenchInterfaceEnds;
using zel::bench::CBenchSharedTree;
using zel::bench::makeChild;
using zel::bench::registerBenchClasses;

namespace {

constexpr int kReads = 64;
constexpr int kSteps = 64;
constexpr int kElements = 3;
constexpr int kFollowers = 3;

// The owner of the UI parameters; it only counts what it hears.
class CCountingHandler : public CObject, public CUIParamUpdateHandler {
public:
    CError* onUIParamUpdate(CUIParam*, int32_t, int32_t) override
    {
        ++updates;
        return nullptr;
    }
    int64_t updates = 0;
    static CObject* create() { return new CCountingHandler(); }
};

// The audio side (a gain of three elements in two groups behind the
// interface base) and the editor: the interface client, the bridge and
// three UI parameters on elements 0 to 2 of group 1.
class CEditorInstance {
public:
    CEditorInstance()
    {
        static const CCreatorRecord kClasses[] = {
            {"bench:handler", &CCountingHandler::create, &CObject::bindClass},
            {CParamBridge::kTag, &CParamBridge::create, &CParamBridge::bindClass},
            {CUIParam::kTag, &CUIParam::create, &CUIParam::bindClass},
            {"", nullptr, nullptr},
        };
        registerBenchClasses(kClasses);
        static const CCreatorRecord kConverterClasses[] = {
            {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        shared_ = std::make_unique<CBenchSharedTree>(
            kConverterClasses, "audio:cvt-gain",
            std::initializer_list<CBenchAttr>{
                {"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"decimals", "1"}, {"label", "dB"}},
            std::initializer_list<CBenchAttr>{{"element-size", "1"},
                                              {"converter", "shared::audio.paramcvt.cvt"},
                                              {"min-values", "-3"},
                                              {"max-values", "9"},
                                              {"def-values", "1,2,3;1,2,3"},
                                              {"visual-name", "Gain"}});
        ends_ = std::make_unique<CBenchInterfaceEnds>();
        ends_->audio->param("plugin.gain", shared_->gainInfo());
        CObject* ui = ends_->ui;
        CAudioInterfaceClient* client = ends_->client;
        bridge = dynamic_cast<CParamBridge*>(
            makeChild(ui, CParamBridge::kTag, "gain-bridge",
                      {{"interface-client", "ui.interface-client"}, {"param", "plugin.gain"}}));
        handler = dynamic_cast<CCountingHandler*>(makeChild(ui, "bench:handler", "knob", {}));
        const char* names[kFollowers] = {"p0", "p1", "p2"};
        const char* elements[kFollowers] = {"0", "1", "2"};
        for (int i = 0; i < kFollowers; ++i)
            params[i] = dynamic_cast<CUIParam*>(
                makeChild(handler, CUIParam::kTag, names[i],
                          {{"bridge", "ui.gain-bridge"}, {"group-selector", "1"}, {"element", elements[i]}}));
        if (client != nullptr && client->getClientConnector() != nullptr)
            CError::logAndRelease(client->getClientConnector()->pollBaseData());
        takeChanges();
    }
    ~CEditorInstance()
    {
        ends_.reset();
        shared_.reset();
    }

    bool ready() const
    {
        for (CUIParam* p : params)
            if (p == nullptr || !p->isActive())
                return false;
        return bridge != nullptr && bridge->getElementCount(1) == kElements;
    }
    void takeChanges() { ends_->audio->takeChanges(); }

    CParamBridge* bridge = nullptr;
    CCountingHandler* handler = nullptr;
    CUIParam* params[kFollowers] = {};

private:
    std::unique_ptr<CBenchSharedTree> shared_;
    std::unique_ptr<CBenchInterfaceEnds> ends_;
};

// 64 reads over the elements of groups 0 and 1.
struct CReadRound {
    CUIParam* param;
    void operator()() const
    {
        for (int i = 0; i < kReads; ++i) {
            const CUIParamValue value = param->getValue(i % kElements, i & 1);
            benchmark::DoNotOptimize(value);
        }
    }
};

// The plain reference: the group's values found in a map, four copied.
struct CPlainRound {
    const std::map<int, std::vector<double>>* groups;
    void operator()() const
    {
        for (int i = 0; i < kReads; ++i) {
            const auto found = groups->find(i & 1);
            double value[4] = {0.0, 0.0, 0.0, 0.0};
            if (found != groups->end()) {
                const double* element = found->second.data() + (i % kElements) * 4;
                for (int k = 0; k < 4; ++k)
                    value[k] = element[k];
            }
            benchmark::DoNotOptimize(value);
        }
    }
};

std::map<int, std::vector<double>> plainGroups()
{
    std::map<int, std::vector<double>> groups;
    for (int g = 0; g < 2; ++g)
        groups[g] = std::vector<double>(kElements * 4, 1.0 + g);
    return groups;
}

void getValue(benchmark::State& state)
{
    CEditorInstance editor;
    if (!editor.ready()) {
        state.SkipWithError("the editor's parameters are not active");
        return;
    }
    const CReadRound run{editor.params[0]};
    const std::map<int, std::vector<double>> groups = plainGroups();
    const CPlainRound plain{&groups};
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kReads);

    const zel::bench::CBestPair best = bestInTurn(run, plain, kReads);
    state.counters["ns_per_read"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();

    state.counters["heap_allocs"] = heapCallsOf(run, 1000);
}

void plainLookup(benchmark::State& state)
{
    const std::map<int, std::vector<double>> groups = plainGroups();
    const CPlainRound run{&groups};
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kReads);
    state.counters["ns_per_read"] = bestNsPerItem(run, kReads);
}

// 64 drag steps on the first UI parameter, then the audio thread's step.
struct CDragRound {
    CEditorInstance* editor;
    void operator()() const
    {
        CUIParam* knob = editor->params[0];
        for (int i = 0; i < kSteps; ++i)
            knob->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(double(i) / kSteps));
        editor->takeChanges();
    }
};

void dragStep(benchmark::State& state)
{
    CEditorInstance editor;
    if (!editor.ready()) {
        state.SkipWithError("the editor's parameters are not active");
        return;
    }
    const CDragRound run{&editor};
    // Each step reaches the three followers twice: the local change and the
    // audio side's echo.
    const int64_t heard = editor.handler->updates;
    run();
    if (editor.handler->updates - heard != int64_t(kSteps) * kFollowers * 2) {
        state.SkipWithError("a step does not reach the three followers twice");
        return;
    }
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["us_per_step"] = bestNsPerItem(run, kSteps) / 1000.0;
}

} // namespace

BENCHMARK(getValue);
BENCHMARK(plainLookup);
BENCHMARK(dragStep);
