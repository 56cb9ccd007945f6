// The gain and bypass modules and a terminal's crossfade, each beside a plain
// loop doing the same sample work in the same run, on blocks of 256 frames at
// 48 kHz under the FTZ/DAZ guard (targets):
// - gainUnity: a factor of 1 passes the input block itself, so there is no
//   per-sample work: under 50 ns a block (vs_copy, a plain copy, for scale);
// - gainHalf: a factor of 0.5, at most 1.2x a plain multiply loop (vs_mul);
// - bypassPassThrough: "enable" off passes the main input's block (vs_copy,
//   for scale);
// - terminalCrossfade: a stereo bypass terminal fading from the main input
//   to the dry one (or back), every block a mixed one: at most 1.5x a plain
//   two-input mix with the same raised-cosine weights (vs_mix).
//
// The modules run by hand as their terminal would run them; a round is one
// block, its output released. Rows add ns_per_block, the reference's
// ref_ns_per_block and their ratio, both timed with their spans in turn
// (bench/BestSpan.h) after the row's own loop.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CModBypass.h"
#include "Audio/Modules/CModGain.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "BestSpan.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "ModuleWiring.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kChannels = 2;
constexpr double kRate = 48000.0;
// Long enough that a span meets few fade restarts (each one block that is
// not mixed through).
constexpr double kFadeSeconds = 20.0;

constexpr CAudioParamLayout kOneFloat{1, ParamDataType::kFloat, false, false};

// A plain loop is called once per block like a module, not inlined into the
// timing loop.
#define ZEL_PLAIN_LOOP __attribute__((noinline))

double* filledBlock(CAudioBufferPool& pool, int32_t phase)
{
    auto* block = static_cast<double*>(pool.alloc(kFrames * int32_t(sizeof(double))));
    for (int32_t i = 0; i < kFrames; ++i)
        block[i] = std::sin(0.01 * double(i + phase));
    return block;
}

// ------------------------------------------------------------ plain loops

ZEL_PLAIN_LOOP void plainCopy(const double* in, double* out)
{
    for (int32_t i = 0; i < kFrames; ++i)
        out[i] = in[i];
}

ZEL_PLAIN_LOOP void plainMultiply(const double* in, double* out, double factor)
{
    for (int32_t i = 0; i < kFrames; ++i)
        out[i] = in[i] * factor;
}

// The raised cosine from weight 1 on the old input to 0 over `length`
// samples, by the same two-term recurrence the terminal uses.
struct CPlainFade {
    double g;
    double previous;
    double c;
    explicit CPlainFade(int32_t length)
    {
        const double x = std::numbers::pi / double(length);
        g = 0.5;
        previous = 0.5 * std::sin(std::numbers::pi / 2.0 - x);
        c = 2.0 * std::cos(x);
    }
};

ZEL_PLAIN_LOOP void plainMix(CPlainFade& fade, const double* oldIn, const double* newIn, double* out)
{
    double g = fade.g;
    double previous = fade.previous;
    const double c = fade.c;
    for (int32_t i = 0; i < kFrames; ++i) {
        out[i] = (0.5 + g) * oldIn[i] + (0.5 - g) * newIn[i];
        const double next = c * g - previous;
        previous = g;
        g = next;
    }
    fade.g = g;
    fade.previous = previous;
}

// ------------------------------------------------------------ modules by hand

// A float storage of one group holding `value`.
std::unique_ptr<CAudioParamStorage> storageOf(double value)
{
    auto s = std::make_unique<CAudioParamStorage>();
    s->resetLayout(kOneFloat);
    s->setGroupCount(1);
    CAudioParamChange change;
    change.layout = kOneFloat;
    change.elementCount = 1;
    change.setCount = true;
    change.values = &value;
    s->applyChange(change);
    return s;
}

struct CBenchGain : CModGainModule {
    using CModGainModule::gain_;
};

// One module with one input channel, wired and read as its terminal would.
struct CModuleRun {
    CAudioBufferPool pool;
    CAudioProcessChannel record;
    CAudioProcessChannel* reference = &record;
    double* plainOut = nullptr; // the reference's output: a pooled block like the module's

    CModuleRun()
    {
        record.block = filledBlock(pool, 0);
        plainOut = static_cast<double*>(pool.alloc(kFrames * int32_t(sizeof(double))));
    }
    ~CModuleRun()
    {
        CAudioBufferPool::release(plainOut);
        CAudioBufferPool::release(record.block);
    }

    void wire(CAudioModule& m)
    {
        bench::wireOneChannel(m, pool, &reference, kRate, kFrames);
        m.reconfigure = 1;
        m.paramsChanged = 1;
        m.updateParams();
        m.reconfigure = 0;
        m.paramsChanged = 0;
    }
    static void round(CAudioModule& m)
    {
        m.process();
        benchmark::DoNotOptimize(m.outputs[0].block[kFrames - 1]);
        benchmark::ClobberMemory();
        CAudioBufferPool::releaseAndClear(m.outputs[0].block);
    }
};

// The module's loop, then its time per block beside the reference's.
template <typename Reference>
void measure(benchmark::State& state, CAudioModule& m, const Reference& reference, const char* ratioName)
{
    for (auto _ : state)
        CModuleRun::round(m);
    state.SetItemsProcessed(state.iterations());
    const bench::CBestPair best = bench::bestInTurn([&m] { CModuleRun::round(m); }, reference, 1);
    state.counters["ns_per_block"] = best.runNs;
    state.counters["ref_ns_per_block"] = best.referenceNs;
    state.counters[ratioName] = best.ratio();
}

void gainUnity(benchmark::State& state)
{
    const CDenormalGuard denormals;
    CModuleRun run;
    CBenchGain gain;
    const auto unity = storageOf(1.0);
    gain.gain_.values = unity.get();
    run.wire(gain);
    if (!gain.isUnity()) {
        state.SkipWithError("a factor of 1 is not taken as unity");
        return;
    }
    const double* in = run.record.block;
    double* out = run.plainOut;
    measure(state, gain, [in, out] { plainCopy(in, out); benchmark::ClobberMemory(); }, "vs_copy");
}

void gainHalf(benchmark::State& state)
{
    const CDenormalGuard denormals;
    CModuleRun run;
    CBenchGain gain;
    const auto half = storageOf(0.5);
    gain.gain_.values = half.get();
    run.wire(gain);
    const double* in = run.record.block;
    double* out = run.plainOut;
    measure(state, gain, [in, out] { plainMultiply(in, out, 0.5); benchmark::ClobberMemory(); }, "vs_mul");
}

void bypassPassThrough(benchmark::State& state)
{
    const CDenormalGuard denormals;
    CModuleRun run;
    CModBypassModule bypass; // "enable" unbound: off
    run.wire(bypass);
    if (!bypass.passesMain()) {
        state.SkipWithError("the bypass does not pass its main input");
        return;
    }
    const double* in = run.record.block;
    double* out = run.plainOut;
    measure(state, bypass, [in, out] { plainCopy(in, out); benchmark::ClobberMemory(); }, "vs_copy");
}

// ------------------------------------------------------------ the terminal

// Delivers the same two filled blocks each round, keeping a reference of its
// own.
class CBenchSource : public CAudioProcessBase {
public:
    CBenchSource(CAudioBufferPool& pool, int32_t phase)
    {
        CSetup setup;
        setup.pool = &pool;
        configure(setup);
        const CFormatEntry channels[kChannels] = {{0, 0, 0}, {1, 0, 0}};
        setOutputFormat(channels, kChannels, kRate);
        for (int32_t c = 0; c < kChannels; ++c)
            blocks_[c] = filledBlock(pool, phase + 37 * c);
    }
    ~CBenchSource() override
    {
        for (double* block : blocks_)
            CAudioBufferPool::release(block);
    }
    void process() override
    {
        for (int32_t c = 0; c < kChannels; ++c) {
            CAudioBufferPool::addRef(blocks_[c]);
            deliverBlock(c, blocks_[c]);
        }
        setOutputBlockLength(kFrames);
    }
    const double* block(int32_t c) const { return blocks_[c]; }

private:
    double* blocks_[kChannels] = {};
};

// Gathers the terminal's channels and lets them go.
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
        for (int32_t k = 0; k < port0()->channelCount; ++k)
            benchmark::DoNotOptimize(port0()->block(k));
        benchmark::ClobberMemory();
        if (keep != nullptr)
            for (int32_t k = 0; k < port0()->channelCount && k < kChannels; ++k)
                keep[k].assign(port0()->block(k), port0()->block(k) + kFrames);
        releaseBuffers();
    }
    std::vector<double>* keep = nullptr; // the next block's channels, when set
};

void registerInstanceClasses()
{
    const CCreatorRecord table[] = {
        {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
        {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    for (const CCreatorRecord* r = table; r->create != nullptr; ++r) {
        if (CClassRegistry::instance().findCreator(CString(r->tag)) != nullptr)
            continue;
        const CCreatorRecord one[] = {*r, {"", nullptr, nullptr}};
        CError::logAndRelease(CClassRegistry::instance().registerCreators(one));
    }
}

// An instance root with its environment and collector, a global "enable"
// switch, and main and dry sources -> bypass terminal -> sink. Each toggle of
// "enable" starts a crossfade of kFadeSeconds.
struct CFadeGraph {
    CAudioBufferPool pool;
    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamInfo info;
    CAudioParam* enable = nullptr;
    CString path{"plugin.bypass"};
    CBenchSource main{pool, 0};
    CBenchSource dry{pool, 1000};
    std::unique_ptr<CModBypass> terminal = std::make_unique<CModBypass>();
    CBenchSink sink{pool};
    bool enabled = false;

    CFadeGraph()
    {
        registerInstanceClasses();
        root = CObject::createPlain();
        root->makeRoot(nullptr);
        CError::logAndRelease(
            root->createChild(&env, CString("audio:audio-env"), CString("audio-env"), false, nullptr, nullptr));
        CAttrMap attrs;
        attrs.get("env").setText("^audio-env");
        CError::logAndRelease(root->createChild(&collector, CString("audio:param-collector"),
                                                CString("param-collector"), false, nullptr, &attrs));
        env->setSampleRate(kRate);
        defineEnable();

        CAudioProcessBase::CSetup setup;
        setup.pool = &pool;
        setup.collector = collector;
        setup.path = &path;
        terminal->configure(setup);
        terminal->setTerminalOptions({kFadeSeconds, true, false});
        CAudioProcessTerminalBase::CModuleParamDecl decl;
        decl.id = CModBypassModule::kEnable;
        decl.fullName = info.fullName;
        decl.info = &info;
        terminal->addModuleParamDecl(decl);
        CError::logAndRelease(terminal->init());
        main.connectOutput(terminal.get(), 0, 0);
        dry.connectOutput(terminal.get(), 1, 0);
        terminal->connectOutput(&sink, 0, 0);
        applyChanges();
        for (int i = 0; i < 4; ++i) // format, slots, first blocks
            round();
    }
    ~CFadeGraph()
    {
        for (CAudioProcessBase* p : {static_cast<CAudioProcessBase*>(&main), static_cast<CAudioProcessBase*>(&dry),
                                     static_cast<CAudioProcessBase*>(terminal.get())})
            p->disconnect();
        terminal.reset(); // before the collector its bindings live in
        CObject::destroy(root);
    }
    void defineEnable()
    {
        info.elementSize = 1;
        info.global = true;
        info.fullName = CString::concat(path, ".enable");
        info.minValues.add(0.0);
        info.maxValues.add(1.0);
        CAudioParamStorage& defaults = info.getDefaultValues();
        defaults.resetLayout(kOneFloat);
        defaults.setGroupCount(1);
        const double off = 0.0;
        CAudioParamChange change;
        change.layout = kOneFloat;
        change.elementCount = 1;
        change.setCount = true;
        change.values = &off;
        defaults.applyChange(change);
        enable = collector->getSharedParam(info.fullName);
        enable->setDefinition(info, nullptr, {});
    }
    void applyChanges()
    {
        if (CAudioParamChangeList* taken = collector->takeChanges()) {
            collector->applyChanges(*taken);
            CAudioParamCollector::freeChangeList(taken);
        }
    }
    // Flips "enable": the next block starts a crossfade.
    void toggle()
    {
        enabled = !enabled;
        enable->setValue(0, enabled ? 1.0 : 0.0, nullptr, nullptr);
        applyChanges();
    }
    void round()
    {
        main.process();
        dry.process();
        terminal->process();
        sink.process();
        env->advanceRunningTime(kFrames);
    }
    // A block of a running crossfade (a new one started once the last has
    // ended, which takes a block or two past its last mixed sample).
    void fadeRound()
    {
        if (terminal->getCrossfadingCount() == 0)
            toggle();
        round();
    }
};

void terminalCrossfade(benchmark::State& state)
{
    const CDenormalGuard denormals;
    CFadeGraph graph;
    // The first mixed block must be the plain mix of the same inputs.
    std::vector<double> mixed[kChannels];
    graph.sink.keep = mixed;
    graph.toggle();
    graph.round();
    graph.sink.keep = nullptr;
    const int32_t length = graph.terminal->getCrossfadeLength();
    std::vector<double> plain(kFrames);
    for (int32_t c = 0; c < kChannels; ++c) {
        CPlainFade fade(length);
        plainMix(fade, graph.main.block(c), graph.dry.block(c), plain.data());
        if (mixed[c] != plain) {
            state.SkipWithError("the terminal's first mixed block differs from the plain mix");
            return;
        }
    }

    for (auto _ : state)
        graph.fadeRound();
    state.SetItemsProcessed(state.iterations());

    CPlainFade fades[kChannels] = {CPlainFade(length), CPlainFade(length)};
    std::vector<double> out(kChannels * kFrames);
    const auto reference = [&] {
        for (int32_t c = 0; c < kChannels; ++c)
            plainMix(fades[c], graph.main.block(c), graph.dry.block(c), out.data() + c * kFrames);
        benchmark::ClobberMemory();
    };
    const bench::CBestPair best = bench::bestInTurn([&graph] { graph.fadeRound(); }, reference, 1);
    state.counters["fade_samples"] = length;
    state.counters["ns_per_block"] = best.runNs;
    state.counters["ref_ns_per_block"] = best.referenceNs;
    state.counters["vs_mix"] = best.ratio();
}

} // namespace

BENCHMARK(gainUnity);
BENCHMARK(gainHalf);
BENCHMARK(bypassPassThrough);
BENCHMARK(terminalCrossfade);
