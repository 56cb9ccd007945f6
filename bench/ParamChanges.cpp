// Parameter changes on their way to the audio thread while the instance
// processes: each round queues 64 one-value changes with `appendChange` (one
// per parameter, each parameter with 4 bindings that the change touches),
// then runs one chunk's step: the take of the pending list, `applyChanges`
// and the freeing of the taken list.
//
// Measured beside a plain reference in the same run: copy the 64 values into
// an array, set each binding's flag and OR its group bit (the least any
// hand-off can do). Target: the collector within 4x of it per change.
//
// The collector's row adds ns_per_change and the ratio vs_plain, timed after
// the row's own loop as the best of five 40 ms spans of each side, taken in
// turn. The reference's row follows for comparison.
//
// Three floor rows time, per change and with the same ratio, the pieces the
// design's path cannot drop: one pooled node allocated and freed (64 out,
// then all back, as a taken list is freed), one round trip of a spin lock,
// and one write of a one-value change into an audio-side value storage.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CClassRegistry.h"
#include "Core/CMemPool.h"
#include "Core/CObject.h"
#include "Core/CSpinLock.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::bestNsPerItem;
using zel::bench::CBestPair;

namespace {

constexpr int kParams = 64;
constexpr int kBindings = 4;

// One instance: environment, collector and 64 parameters of one float in
// group 0, each bound 4 times (any group and element, group 0, element 0),
// processing on.
class CInstance {
public:
    CInstance()
    {
        static const CCreatorRecord kClasses[] = {
            {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
            {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        static const bool registered = [] {
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
            return true;
        }();
        (void)registered;
        root_ = CObject::createPlain();
        root_->makeRoot(nullptr);
        CObject* made = nullptr;
        CAttrMap none;
        CAttrMap envRef;
        envRef.get("env").setText("^audio-env");
        CError::logAndRelease(root_->createChild(&made, CString("audio:audio-env"), CString("audio-env"), false,
                                                 nullptr, &none));
        env = dynamic_cast<CAudioEnv*>(made);
        CError::logAndRelease(root_->createChild(&made, CString("audio:param-collector"),
                                                 CString("param-collector"), false, nullptr, &envRef));
        collector = dynamic_cast<CAudioParamCollector*>(made);

        info_.elementSize = 1;
        info_.fullName = "bench.value";
        info_.minValues.add(0.0);
        info_.maxValues.add(1.0);
        const double zero = 0.0;
        CAudioParamChange defaults;
        defaults.group = CAudioParamChange::kEveryGroup;
        defaults.elementCount = 1;
        defaults.setCount = true;
        defaults.values = &zero;
        info_.getDefaultValues().applyChange(defaults);

        const int32_t bound[kBindings][2] = {{-1, -1}, {-1, -1}, {0, -1}, {0, 0}};
        for (int i = 0; i < kParams; ++i) {
            params[i] = collector->getSharedParam(CString(("bench.p" + std::to_string(i)).c_str()));
            params[i]->setDefinition(info_, nullptr, {});
            for (int b = 0; b < kBindings; ++b)
                params[i]->addBinding(nullptr, &changed[i][b], &groupBits[i][b], bound[b][0], bound[b][1]);
        }
        runChunk();
        env->startProcessing();
    }
    ~CInstance() { CObject::destroy(root_); }

    void runChunk()
    {
        if (CAudioParamChangeList* taken = collector->takeChanges()) {
            collector->applyChanges(*taken);
            CAudioParamCollector::freeChangeList(taken);
        }
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* params[kParams] = {};
    uint8_t changed[kParams][kBindings] = {};
    uint32_t groupBits[kParams][kBindings] = {};

private:
    CObject* root_ = nullptr;
    CAudioParamInfo info_;
};

// What each round sends per parameter: one value for element 0 of group 0,
// which ends the group there.
CAudioParamChange oneValueChange()
{
    CAudioParamChange change;
    change.elementCount = 1;
    change.setCount = true;
    return change;
}

struct CCollectorRound {
    CInstance* instance;
    double* values;
    void operator()() const
    {
        CAudioParamChange change = oneValueChange();
        for (int i = 0; i < kParams; ++i) {
            change.values = &values[i];
            instance->collector->appendChange(instance->params[i], change, false);
        }
        instance->runChunk();
    }
};

// The plain reference: the values into an array, each binding's flag and bit.
struct CPlainRound {
    const double* values;
    double* audio;
    uint8_t (*changed)[kBindings];
    uint32_t (*groupBits)[kBindings];
    void operator()() const
    {
        for (int i = 0; i < kParams; ++i) {
            audio[i] = values[i];
            for (int b = 0; b < kBindings; ++b) {
                changed[i][b] = 1;
                groupBits[i][b] |= 1u;
            }
        }
        benchmark::ClobberMemory();
    }
};


struct CPlainData {
    double audio[kParams] = {};
    uint8_t changed[kParams][kBindings] = {};
    uint32_t groupBits[kParams][kBindings] = {};
};

struct CSourceValues {
    CSourceValues()
    {
        for (int i = 0; i < kParams; ++i)
            values[i] = double(i) / kParams;
    }
    double values[kParams];
};

// ns_per_change of `run` and its ratio to the plain reference, their spans
// timed in turn.
template <typename Round>
void reportVsPlain(benchmark::State& state, const Round& run, const double* values)
{
    CPlainData plain;
    const CPlainRound reference{values, plain.audio, plain.changed, plain.groupBits};
    const CBestPair best = bestInTurn(run, reference, kParams);
    state.counters["ns_per_change"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();
}

template <typename Round>
void measure(benchmark::State& state, const Round& run)
{
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kParams);
}

void collectorChanges(benchmark::State& state)
{
    CInstance instance;
    CSourceValues source;
    const CCollectorRound run{&instance, source.values};
    run(); // the first round fills the allocator's free lists
    measure(state, run);
    reportVsPlain(state, run, source.values);
}

void plainChanges(benchmark::State& state)
{
    CSourceValues source;
    CPlainData plain;
    const CPlainRound run{source.values, plain.audio, plain.changed, plain.groupBits};
    measure(state, run);
    state.counters["ns_per_change"] = bestNsPerItem(run, kParams);
}

// --- floors

// One change node's block from the pooled allocator and back.
struct CNodeAllocRound {
    void operator()() const
    {
        void* held[kParams];
        for (int i = 0; i < kParams; ++i) {
            held[i] = allocMemChecked(sizeof(CAudioParamChangeList::CNode));
            benchmark::DoNotOptimize(held[i]);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kParams; ++i)
            freeMem(held[i]);
    }
};

// The environment's kind of lock, taken and given back once per change.
struct CSpinLockRound {
    CSpinLock* lock;
    void operator()() const
    {
        for (int i = 0; i < kParams; ++i) {
            lock->lock();
            benchmark::ClobberMemory();
            lock->unlock();
        }
    }
};

// A one-value change of group 0 written into each of 64 audio-side storages
// that hold that group already.
struct CStorageWriteRound {
    CAudioParamStorage* storages;
    const double* values;
    void operator()() const
    {
        CAudioParamChange change = oneValueChange();
        for (int i = 0; i < kParams; ++i) {
            change.values = &values[i];
            storages[i].applyChange(change);
        }
        benchmark::ClobberMemory();
    }
};

void floorNodeAllocFree(benchmark::State& state)
{
    CSourceValues source;
    const CNodeAllocRound run;
    run();
    measure(state, run);
    reportVsPlain(state, run, source.values);
}

void floorSpinLock(benchmark::State& state)
{
    CSourceValues source;
    CSpinLock lock;
    const CSpinLockRound run{&lock};
    measure(state, run);
    reportVsPlain(state, run, source.values);
}

void floorStorageWrite(benchmark::State& state)
{
    CSourceValues source;
    CAudioParamStorage storages[kParams];
    for (CAudioParamStorage& storage : storages)
        storage.resetLayout(CAudioParamLayout{});
    const CStorageWriteRound run{storages, source.values};
    run(); // every storage holds its group from here on
    measure(state, run);
    reportVsPlain(state, run, source.values);
}

} // namespace

BENCHMARK(collectorChanges);
BENCHMARK(plainChanges);
BENCHMARK(floorNodeAllocFree);
BENCHMARK(floorSpinLock);
BENCHMARK(floorStorageWrite);
