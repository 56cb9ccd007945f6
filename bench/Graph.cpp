// The product's main container "audio.modMain" at 1x (resamplers bypassed),
// built from its real definitions, running blocks of 256 stereo frames with
// no state change (its update step is skipped), beside the same number of
// the same terminal processes wired by hand in a chain and run from a plain
// list, all in one run. Target: the container's overhead (ratio - 1) stays
// under 2 percent.
//
// The processing modules come later: every module tag of the product data
// is served by a bench terminal that adds a constant to each channel, so
// what is measured is the cost of the graph around the modules (the
// container's gathering and forwarding, the equalizer's stack distributing
// its channels, the nested containers), not the modules.
//
// A rebuild is measured too (no target): the oversampling parameter switched
// between 1x and 2x each round, the change applied, and the block in which
// the container rewires itself and creates or destroys both resamplers.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "BestSpan.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 44100.0;

int64_t gTerminalRuns = 0;

// Adds a constant to every channel of port 0.
class CBenchTerminal : public CAudioProcessBase {
public:
    void update() override
    {
        if (!isFormatChanged())
            return;
        const CInputPort* port = port0();
        CFormatEntry out[kAudioPortChannels];
        for (int32_t k = 0; k < port->channelCount; ++k)
            out[k] = {port->records[k].channel, port->records[k].group, getInputLatency()};
        setOutputFormat(out, port->channelCount, getInputSampleRate());
    }
    void process() override
    {
        gatherInputs();
        ++gTerminalRuns;
        const CInputPort* port = port0();
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const double* in = port->block(k);
            double* out = newBlock();
            for (int32_t i = 0; i < getBlockLength(); ++i)
                out[i] = (in != nullptr ? in[i] : 0.0) + 1e-3;
            deliverBlock(port->records[k].channel, out);
        }
        setOutputBlockLength(getBlockLength());
        releaseBuffers();
    }
};

class CBenchTerminalDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new CBenchTerminalDef(); }
    CAudioProcessBase* newProcess() const override { return new CBenchTerminal(); }
};

// Delivers the same two filled blocks each round (one reference of its own kept).
class CBenchSource : public CAudioProcessBase {
public:
    explicit CBenchSource(CAudioBufferPool& pool)
    {
        CSetup setup;
        setup.pool = &pool;
        configure(setup);
        const CFormatEntry channels[] = {{0, 0, 0}, {1, 0, 0}};
        setOutputFormat(channels, 2, kRate);
        for (double*& block : blocks_) {
            block = static_cast<double*>(pool.alloc(kFrames * int32_t(sizeof(double))));
            for (int32_t i = 0; i < kFrames; ++i)
                block[i] = 0.25;
        }
    }
    ~CBenchSource() override
    {
        for (double* block : blocks_)
            CAudioBufferPool::release(block);
    }
    void process() override
    {
        for (int32_t c = 0; c < 2; ++c) {
            CAudioBufferPool::addRef(blocks_[c]);
            deliverBlock(c, blocks_[c]);
        }
        setOutputBlockLength(kFrames);
    }

private:
    double* blocks_[2] = {};
};

class CBenchSink : public CAudioProcessBase {
public:
    explicit CBenchSink(CAudioBufferPool& pool)
    {
        CSetup setup;
        setup.pool = &pool;
        configure(setup);
    }
    void process() override
    {
        gatherInputs();
        const double* block = port0()->block(0);
        benchmark::DoNotOptimize(block != nullptr ? block[0] : 0.0);
        releaseBuffers();
    }
};

// The product's classes, except that every module tag ("audio:mod...") and
// every module tag of the data not registered yet is a bench terminal.
void registerClasses()
{
    auto add = [](const char* tag, CCreateFunc create, CBindFunc bind) {
        if (CClassRegistry::instance().findCreator(CString(tag)) != nullptr)
            return;
        const CCreatorRecord table[] = {{tag, create, bind}, {"", nullptr, nullptr}};
        CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
    };
    for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t)
        for (const CCreatorRecord* r = *t; r->create != nullptr; ++r) {
            if (CString(r->tag).startsWith(CString("audio:mod")))
                add(r->tag, &CBenchTerminalDef::create, &CObject::bindClass);
            else
                add(r->tag, r->create, r->bind);
        }
    const char* const kModuleTags[] = {
        "audio:modResampler", "audio:modMeter",      "audio:modBypass",        "audio:modLatencyUniformer",
        "audio:modGain",      "audio:modSatFN",      "audio:modFilterIIR",     "audio:modFilterFIR",
        "audio:modVereVuro",  "audio:modProcessSwitch", "audio:modInterpolator", "audio:modDecimator",
        "audio:modOutput",    "audio:modNode",
    };
    for (const char* tag : kModuleTags)
        add(tag, &CBenchTerminalDef::create, &CObject::bindClass);
}

// The product's shared tree and one instance with its main container.
struct CInstance {
    CInstance()
    {
        registerClasses();
        CResourceDirectory::registerDirectory(zelProductResources);
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        CError::logAndRelease(CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true));
        root = CObject::createPlain();
        root->makeRoot(nullptr);
        CError::logAndRelease(root->addChild(&plugin, CString("core:object"), CString("plugin"), false));
        env = static_cast<CAudioEnv*>(make("audio:audio-env", "audio-env", nullptr));
        collector = static_cast<CAudioParamCollector*>(make("audio:param-collector", "param-collector", "^audio-env"));
        context.env = env;
        context.collector = collector;
        context.pool0 = &pool;
        const auto* definition = dynamic_cast<const CAudioProcessDef*>(shared->findObject(CString("audio.modMain")));
        CError::logAndRelease(definition->createProcess(main, path, &context, 0, 0, &pool, {}));
        source = std::make_unique<CBenchSource>(pool);
        sink = std::make_unique<CBenchSink>(pool);
        source->connectOutput(main, 0, 0);
        main->connectOutput(sink.get(), 0, 0);
        applyChanges();
        for (int i = 0; i < 4; ++i)
            runBlock();
    }
    ~CInstance()
    {
        source->disconnect();
        main->disconnect();
        delete main;
        source.reset();
        sink.reset();
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }
    CObject* make(const char* tag, const char* name, const char* env)
    {
        CObject* child = nullptr;
        CAttrMap pending;
        if (env != nullptr)
            pending.get("env").setText(env);
        CError::logAndRelease(plugin->createChild(&child, CString(tag), CString(name), false, &pending, nullptr));
        return child;
    }
    void applyChanges()
    {
        if (CAudioParamChangeList* taken = collector->takeChanges()) {
            collector->applyChanges(*taken);
            CAudioParamCollector::freeChangeList(taken);
        }
    }
    void runBlock()
    {
        source->process();
        main->process();
        sink->process();
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPool pool;
    CAudioProcessContext context;
    const CString path{"plugin.modMain"};
    CAudioProcessBase* main = nullptr;
    std::unique_ptr<CBenchSource> source;
    std::unique_ptr<CBenchSink> sink;
};

// The same number of terminals in a chain, run from a list.
struct CHandList {
    CHandList(CAudioBufferPool& pool, int64_t count)
        : source(pool)
        , sink(pool)
    {
        CAudioProcessBase* previous = &source;
        for (int64_t i = 0; i < count; ++i) {
            auto terminal = std::make_unique<CBenchTerminal>();
            CAudioProcessBase::CSetup setup;
            setup.pool = &pool;
            terminal->configure(setup);
            previous->connectOutput(terminal.get(), 0, 0);
            previous = terminal.get();
            terminals.push_back(std::move(terminal));
        }
        previous->connectOutput(&sink, 0, 0);
        for (int i = 0; i < 4; ++i)
            runBlock();
    }
    ~CHandList()
    {
        source.disconnect();
        for (auto& t : terminals)
            t->disconnect();
    }
    void runBlock()
    {
        source.process();
        for (auto& t : terminals)
            t->process();
        sink.process();
    }

    CBenchSource source;
    CBenchSink sink;
    std::vector<std::unique_ptr<CBenchTerminal>> terminals;
};

void BM_ContainerBlock(benchmark::State& state)
{
    CInstance instance;
    const int64_t before = gTerminalRuns;
    instance.runBlock();
    const int64_t perBlock = gTerminalRuns - before;
    CAudioBufferPool handPool;
    CHandList hand(handPool, perBlock);
    for (auto _ : state)
        instance.runBlock();
    const bench::CBestPair best =
        bench::bestInTurn([&] { instance.runBlock(); }, [&] { hand.runBlock(); }, 1);
    state.counters["terminals"] = double(perBlock);
    state.counters["ns_per_block"] = best.runNs;
    state.counters["ns_hand_list"] = best.referenceNs;
    state.counters["overhead_pct"] = (best.ratio() - 1.0) * 100.0;
    std::printf("container %.1f ns/block, hand list %.1f ns/block, %lld terminals: overhead %.2f %%\n", best.runNs,
                best.referenceNs, static_cast<long long>(perBlock), (best.ratio() - 1.0) * 100.0);
}
BENCHMARK(BM_ContainerBlock)->Iterations(2000);

void BM_Rebuild(benchmark::State& state)
{
    CInstance instance;
    CAudioParam* oversampling = instance.collector->getSharedParam(CString("plugin.modMain.oversampling"));
    double value = 1.0;
    auto round = [&] {
        value = value == 1.0 ? 2.0 : 1.0;
        oversampling->setValue(0, value, nullptr, nullptr);
        instance.applyChanges();
        instance.runBlock();
    };
    for (auto _ : state)
        round();
    const double ns = bench::bestNsPerItem(round, 1);
    const double plain = bench::bestNsPerItem([&] { instance.runBlock(); }, 1);
    state.counters["ns_per_rebuild_block"] = ns;
    state.counters["ns_plain_block"] = plain;
    std::printf("rebuild block %.1f ns (plain block %.1f ns)\n", ns, plain);
}
BENCHMARK(BM_Rebuild)->Iterations(200);

} // namespace
