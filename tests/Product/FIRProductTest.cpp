// The three linear-phase oversampling filters ("flt2" under each filter
// switch) built from the product's own definitions with the product's
// Kaiser low-pass generator: their taps, FFT block sizes and latencies, the
// fixed design rate, the length reaching the generator in seconds, and the
// allocated but unbound "count" and "index" (whose stored defaults of 0
// would otherwise leave the audio unfiltered). The impulse response through
// the graph peaks at the reported latency.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CModFilterFIR.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/ProcessTestKit.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "ProductSharedTree.h"
#include "graph-runner/CGraphRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr int32_t kFirBlock = 512;

class FIRProduct : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
    }
    void TearDown() override
    {
        runner.reset(); // its processes go before the definitions they use
        ProductSharedTree::TearDown();
    }

    // The "flt2" process of switch `parent`, fed by a stereo source.
    void build(const std::string& parent, double rate = 44100.0)
    {
        path = "plugin." + parent + ".flt2";
        CGraphRunner::COptions options;
        options.definition = CString::fromUtf8("audio." + parent + ".flt2");
        options.processPath = CString::fromUtf8(path);
        options.sampleRate = rate;
        options.blockFrames = kFirBlock;
        runner = std::make_unique<CGraphRunner>();
        ASSERT_OK(runner->build(options));
        process = dynamic_cast<CModFilterFIR*>(runner->getMainProcess());
        ASSERT_NE(process, nullptr);
        impulseResponse(1, false); // the modules are configured with the first block
    }
    // The module that currently delivers the output.
    const CModFilterFIRModule* module() const
    {
        if (process->getSlotCount() != 1)
            return nullptr;
        return dynamic_cast<const CModFilterFIRModule*>(process->slotAt(0).module);
    }
    // The stored value of module parameter `id`, or NAN without storage.
    double storedValue(int32_t id) const
    {
        for (int32_t i = 0; i < process->getParamCount(); ++i) {
            const CAudioProcessTerminalBase::CModuleParam& p = process->paramAt(i);
            if (p.id != id || p.storage == nullptr)
                continue;
            const CAudioParamStorage& s = *p.storage;
            if (s.groupCount() > 0 && s.elementCount(0) > 0)
                return s.groupValues(0)[0];
            return s.defaultVectorCount() > 0 ? s.defaults()[0] : NAN;
        }
        return NAN;
    }
    // Left channel of `blocks` blocks of a unit impulse at frame 1 (or of
    // silence).
    std::vector<double> impulseResponse(int blocks, bool impulse = true)
    {
        CDenormalGuard guard;
        std::vector<double> in(2 * kFirBlock, 0.0), block(2 * kFirBlock), left;
        in[2] = in[3] = impulse ? 1.0 : 0.0;
        for (int b = 0; b < blocks; ++b) {
            runner->processBlock(in.data(), block.data(), kFirBlock);
            for (int32_t i = 0; i < kFirBlock; ++i)
                left.push_back(block[size_t(2 * i)]);
            in[2] = in[3] = 0.0;
        }
        return left;
    }
    static size_t peakAt(const std::vector<double>& y)
    {
        size_t best = 0;
        for (size_t i = 1; i < y.size(); ++i)
            if (std::fabs(y[i]) > std::fabs(y[best]))
                best = i;
        return best;
    }

    std::unique_ptr<CGraphRunner> runner;
    CModFilterFIR* process = nullptr;
    std::string path;
};

TEST_F(FIRProduct, TheThreeFiltersOfTheOversampling)
{
    struct Case {
        const char* parent;
        int32_t taps;
        int32_t blockSize;
        int32_t latency;
    } cases[] = {
        {"modUpsamplerFilterSteep", 661, 64, 394},
        {"modDownsamplerFilterSteep", 1063, 128, 659},
        {"modResamplerFilterSoft", 65, 32, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        ASSERT_NO_FATAL_FAILURE(build(c.parent));
        const CModFilterFIRModule* m = module();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->responseTaps(), c.taps);
        EXPECT_EQ(m->fftBlockSize(), c.blockSize);
        ASSERT_EQ(m->channelCount(), 2);
        for (int32_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(m->outputs[ch].latency, c.latency) << ch;
            EXPECT_NE(m->convolverAt(ch), nullptr) << ch;
            EXPECT_EQ(m->directAt(ch), nullptr) << ch;
        }
        // A linear-phase response peaks at its centre tap: the impulse comes
        // out at the reported latency, filtered (not passed through).
        const std::vector<double> y = impulseResponse(4);
        EXPECT_EQ(peakAt(y), size_t(1 + c.latency));
        EXPECT_LT(std::fabs(y[size_t(1 + c.latency)]), 0.9);
        EXPECT_GT(std::fabs(y[size_t(1 + c.latency)]), 0.3);
        EXPECT_EQ(runner->getLatency(), c.latency);
    }
}

// "count" and "index" are allocated (their storage holds the local
// definition's default 0, as does the switch's parameters of those names)
// but not bound: the filter runs item 0 once.
TEST_F(FIRProduct, CountAndIndexAreAllocatedButNotBound)
{
    for (const char* parent : {"modUpsamplerFilterSteep", "modDownsamplerFilterSteep", "modResamplerFilterSoft"}) {
        const auto* count = definition(CString::fromUtf8(std::string("audio.") + parent + ".count"));
        ASSERT_NE(count, nullptr) << parent;
        ASSERT_GE(count->getInfo().getDefaultValues().defaultVectorCount(), 1) << parent;
        EXPECT_EQ(count->getInfo().getDefaultValues().defaults()[0], 0.0) << parent;
    }
    ASSERT_NO_FATAL_FAILURE(build("modUpsamplerFilterSteep"));
    EXPECT_EQ(storedValue(CModFilterFIRModule::kCount), 0.0);
    EXPECT_EQ(storedValue(CModFilterFIRModule::kIndex), 0.0);
    EXPECT_FALSE(process->config().countBound);
    EXPECT_FALSE(process->config().indexBound);
    ASSERT_NE(module(), nullptr);
    EXPECT_EQ(module()->responseTaps(), 661);
}

// 15 ms at 44100 Hz: 661 taps; read as 15 s it would be 661,501.
TEST_F(FIRProduct, LengthReachesTheGeneratorInSeconds)
{
    ASSERT_NO_FATAL_FAILURE(build("modUpsamplerFilterSteep"));
    // Stored as the converter's internal value: 15 ms is 0.015.
    EXPECT_DOUBLE_EQ(storedValue(4), 0.015);
    ASSERT_NE(module(), nullptr);
    EXPECT_EQ(module()->responseTaps(), 661);
}

// At 96 kHz the product's fixed design rate keeps 661 taps. In the product
// "fixsr" is a local parameter that nothing remaps, so it always holds 1;
// here the instance remaps it to a runtime parameter holding 0, and the
// generator designs for 96 kHz: 3135 taps.
TEST_F(FIRProduct, FixedDesignRateAt96kHz)
{
    ASSERT_NO_FATAL_FAILURE(build("modUpsamplerFilterSteep", 96000.0));
    ASSERT_NE(module(), nullptr);
    EXPECT_EQ(module()->responseTaps(), 661);
    EXPECT_EQ(module()->outputs[0].latency, 394);
    runner.reset();

    CObject* root = CObject::createPlain();
    root->makeRoot(nullptr);
    CObject* env = nullptr;
    CObject* made = nullptr;
    ASSERT_OK(root->createChild(&env, CString("audio:audio-env"), CString("audio-env"), false, nullptr, nullptr));
    CAttrMap attrs;
    attrs.get("env").setText("^audio-env");
    ASSERT_OK(root->createChild(&made, CString("audio:param-collector"), CString("param-collector"), false, nullptr,
                                &attrs));
    auto* collector = dynamic_cast<CAudioParamCollector*>(made);
    ASSERT_NE(collector, nullptr);
    dynamic_cast<CAudioEnv*>(env)->setSampleRate(96000.0);
    const CString fixsr("plugin.modUpsamplerFilterSteep.flt2.fixsr"), runtime("plugin.test-fixsr");
    collector->addNameRemap(fixsr, runtime);
    const auto* fixsrDef = definition(CString("audio.modUpsamplerFilterSteep.flt2.fixsr"));
    ASSERT_NE(fixsrDef, nullptr);
    CAudioParam* param = collector->getSharedParam(runtime);
    param->setDefinition(fixsrDef->getInfo(), nullptr, {});
    param->setValue(0, 0.0, nullptr, nullptr);

    CAudioBufferPool pool;
    CAudioProcessContext context;
    context.env = dynamic_cast<CAudioEnv*>(env);
    context.collector = collector;
    context.pool0 = &pool;
    const auto* def = dynamic_cast<const CAudioProcessDefBase*>(
        shared->findObject(CString("audio.modUpsamplerFilterSteep.flt2")));
    ASSERT_NE(def, nullptr);
    CAudioProcessBase* made2 = nullptr;
    ASSERT_OK(def->createProcess(made2, CString("plugin.modUpsamplerFilterSteep.flt2"), &context, 0, 0, &pool, {}));
    std::unique_ptr<CAudioProcessBase> owned(made2);
    auto* fir = dynamic_cast<CModFilterFIR*>(made2);
    ASSERT_NE(fir, nullptr);
    {
        TestSource source(pool, {{0, 0, 0}, {1, 0, 0}}, 96000.0);
        TestSink sink(pool);
        source.connectOutput(fir, 0, 0);
        fir->connectOutput(&sink, 0, 0);
        if (CAudioParamChangeList* taken = collector->takeChanges()) {
            collector->applyChanges(*taken);
            CAudioParamCollector::freeChangeList(taken);
        }
        source.process();
        fir->process();
        sink.process();
        ASSERT_EQ(fir->getSlotCount(), 1);
        const auto* m = dynamic_cast<const CModFilterFIRModule*>(fir->slotAt(0).module);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->responseTaps(), 3135);
        EXPECT_EQ(m->outputs[0].latency, 1567 + 64);
        source.disconnect();
        fir->disconnect();
    }
    owned.reset();
    CObject::destroy(root);
}

} // namespace
} // namespace zel::test
