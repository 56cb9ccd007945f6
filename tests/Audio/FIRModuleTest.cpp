// The FIR filter module run by hand on a generator array of a test
// generator that appends a given response: how the response is split
// between the direct-form head and the convolver, the block size, the
// reported latency, pass-through, the choice of runs and the log lines.

#include "Audio/Modules/CModFilterFIR.h"
#include "Audio/Processes/CPartitionedConvolver.h"

#include "FilterGenTree.h"
#include "fft/CFftSetupCache.h"
#include "fft/CpuDispatch.h"
#include "fft/FftStatus.h"
#include "ModuleTestKit.h"

#include "support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr int32_t kFirFrames = 512;
// The two latencies differ, so a wrong sum tells which part is missing: 5 + 3 = 8 without a
// convolver block, 72 with one of 64.
constexpr int32_t kInputLatency = 5;
constexpr uint32_t kGeneratorLatency = 3;

// Appends "stages" FIR stages of "taps" taps, h[k] = gain x (-1)^k / (k + 1),
// with "gain" an input, and adds kGeneratorLatency; nothing without "gain".
class FixedResponseGen : public CAudioFilterGen {
public:
    static CObject* create() { return new FixedResponseGen(); }
    CError* init() override
    {
        if (CError* err = CAudioFilterGen::init())
            return err;
        taps_ = getAttrInt("taps");
        stages_ = getAttrInt("stages");
        return nullptr;
    }
    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext*, double) override
    {
        double gain = 0.0;
        // Leaving here adds neither stages nor latency, which is how a test gets a generator that
        // contributes nothing.
        if (!inputs.find("gain", gain))
            return;
        const std::vector<double> h = response(taps_, gain);
        for (int32_t s = 0; s < stages_; ++s)
            appendStage(stages, nullptr, 0, nullptr, h.data(), taps_, nullptr, 0);
        // Added once per call, however many stages were appended.
        stages.latency += kGeneratorLatency;
    }
    // For 3 taps and gain 0.5 this gives 0.5, -0.25, 0.1667. The tests compute their expected
    // output from the same function, so generator and expectation cannot drift apart.
    static std::vector<double> response(int32_t taps, double gain)
    {
        std::vector<double> h(static_cast<size_t>(taps), 0.0);
        for (int32_t k = 0; k < taps; ++k)
            h[size_t(k)] = gain * ((k & 1) ? -1.0 : 1.0) / double(k + 1);
        return h;
    }

private:
    int32_t taps_ = 0;
    int32_t stages_ = 1;
};

// Makes the inherited parameter slots and the configuration pointer accessible, so that the
// fixture can bind them directly.
class TestFIRModule : public CModFilterFIRModule {
public:
    using CModFilterFIRModule::config_;
    using CModFilterFIRModule::count_;
    using CModFilterFIRModule::fixSr_;
    using CModFilterFIRModule::genSlots_;
    using CModFilterFIRModule::index_;
    using CModFilterFIRModule::latency_;
};

// Every test runs at each FFT level this processor has, forced; the set-up
// cache is emptied around it, so that no spec of another level is reused.
class FIRModule : public FilterGenTree, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        FilterGenTree::SetUp();
        // A skip leaves SetUp at once, but TearDown still runs, so it has to cope with a module
        // and an input that were never made.
        if (cpuForceLevel(GetParam()) != kCpuOk)
            GTEST_SKIP() << "this processor lacks FFT level " << GetParam();
        CFftSetupCache::shutdown();
        static const CCreatorRecord kFixed[] = {{"test:fltgen-fixed", &FixedResponseGen::create, &CObject::bindClass},
                                                {"", nullptr, nullptr}};
        registerMissingClasses(kFixed);
        // expectImpulseResponse and the reset test assume this gain of 0.5; change them together.
        gain = makeStorage({{0.5}});
    }
    void TearDown() override
    {
        // The module goes first, while the input, the pool and the cached FFT set-ups still exist.
        module.reset();
        input.reset();
        CFftSetupCache::shutdown();
        cpuInit();
        FilterGenTree::TearDown();
    }

    // An array whose item 0 appends `taps` taps in `stages` stages.
    void useResponse(int32_t taps, int32_t stages = 1)
    {
        const std::string t = std::to_string(taps), s = std::to_string(stages);
        auto* gen = make<FixedResponseGen>("test:fltgen-fixed", {{"taps", t.c_str()}, {"stages", s.c_str()}});
        // The array item refers to its generator by name, so the generator has to be made before
        // the item.
        const std::string name = gen->getName().toStdString();
        CObject* made = nullptr;
        ASSERT_OK(open(root, "audio:fltgen-array", nextName(), {}, &made));
        ASSERT_OK(create(made, "audio:fltgen-array-item", nextName(), {{"index", "0"}, {"fltgen", name.c_str()}}));
        ASSERT_OK(made->initChilds());
        config.genArray = dynamic_cast<CAudioFilterGenArray*>(made);
        // The name maps to position 0, where the next line puts the input only if genInputs was
        // empty. A test that calls this again must clear genInputs first.
        config.inputNames.findOrInsert(CString("gain"))->value = 0;
        config.genInputs.push_back({4, CString("gain")});
    }
    // Wires and configures the module as its terminal does.
    TestFIRModule& configure()
    {
        // Each call replaces the module, so a reference returned by an earlier configure() is dead
        // from here on. The old module is destroyed before the input it was wired to.
        module = std::make_unique<TestFIRModule>();
        input = std::make_unique<ModuleInput>(pool, kFirFrames, 0, 0);
        for (int32_t i = 0; i < kFirFrames; ++i)
            input->record.block[i] = i == kImpulseAt ? 1.0 : 0.0;
        wireModule(*module, pool, *input, kFirFrames);
        module->inputLatency = kInputLatency;
        // The output starts at the input's latency; with pass-through the tests expect this value
        // to remain.
        module->outputs[0].latency = kInputLatency;
        module->config_ = &config;
        module->registerParams();
        // A null pointer here means an unbound parameter, which is how the tests leave out count,
        // index, latency or gain. The pointers are set after registerParams() and before init().
        module->count_.values = count.get();
        module->index_.values = index.get();
        module->latency_.values = latency.get();
        // A configuration without generator inputs, as in the missing-array test, has no slot to
        // bind.
        if (module->genSlots_.count() > 0)
            module->genSlots_[0].values = gain.get();
        module->init();
        readAll(*module);
        return *module;
    }
    // One block; the output samples.
    std::vector<double> run()
    {
        module->process();
        double* out = module->outputs[0].block;
        std::vector<double> y(out, out + kFirFrames);
        // Pass-through is recognised by address: the output is the input's own block. The
        // comparison and the copy above must come before the release, which may hand the block
        // back to the pool.
        passedInput = out == input->record.block;
        CAudioBufferPool::release(out);
        module->outputs[0].block = nullptr;
        return y;
    }
    // The response of `taps` taps delayed by kImpulseAt + `delay`.
    static void expectImpulseResponse(const std::vector<double>& y, int32_t taps, int32_t delay)
    {
        const std::vector<double> h = FixedResponseGen::response(taps, 0.5);
        for (int32_t i = 0; i < kFirFrames; ++i) {
            // With a delay of 64, sample 67 is tap 0. Samples before it and after the last tap
            // must be zero, so early output and a stray tail fail too.
            const int32_t k = i - kImpulseAt - delay;
            const double expected = k >= 0 && k < taps ? h[size_t(k)] : 0.0;
            ASSERT_NEAR(y[size_t(i)], expected, 1e-12) << "sample " << i;
        }
    }

    static constexpr int32_t kImpulseAt = 3;
    // Declared before the input and the module, so it is destroyed after them, and blocks can
    // still be returned to it.
    CAudioBufferPool pool;
    CModFilterFIRConfig config;
    std::unique_ptr<CAudioParamStorage> count, index, latency, gain;
    std::unique_ptr<ModuleInput> input;
    std::unique_ptr<TestFIRModule> module;
    bool passedInput = false;
};

// The range excludes its end, so the levels run from 0 to kCpuLevelCount - 1.
INSTANTIATE_TEST_SUITE_P(FftLevels, FIRModule, ::testing::Range(0u, uint32_t(kCpuLevelCount)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Level" + std::to_string(info.param);
                         });

TEST_P(FIRModule, ZeroLatencySplitsTheResponseAtTap64)
{
    struct Case {
        int32_t taps;
        int32_t head;
        int32_t tail; // taps of the convolver, 0 for none
    } cases[] = {{10, 10, 0}, {64, 64, 0}, {65, 64, 1}, {300, 64, 236}};
    // The head takes min(taps, 64) and the convolver the rest: 300 taps give 64 + 236. A convolver
    // block of 64 delays its output by just the length of the head, so tap 64 arrives on time and
    // no latency is added.
    config.zeroLatency = true;
    useResponse(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taps);
        config.genArray = nullptr;
        // Without this, the new input would land at position 1 while its name still maps to 0.
        config.genInputs.clear();
        useResponse(c.taps);
        TestFIRModule& m = configure();
        ASSERT_NE(m.directAt(0), nullptr);
        EXPECT_EQ(m.directAt(0)->taps(), c.head);
        if (c.tail == 0) {
            EXPECT_EQ(m.convolverAt(0), nullptr);
        } else {
            ASSERT_NE(m.convolverAt(0), nullptr);
            EXPECT_EQ(m.fftBlockSize(), 64);
        }
        EXPECT_EQ(m.outputs[0].latency, kInputLatency + int32_t(kGeneratorLatency));
        expectImpulseResponse(run(), c.taps, 0);
    }
}

TEST_P(FIRModule, LatencyChoosesTheBlockSize)
{
    // The parameter is an exponent of two: 5.5 becomes 6 and gives 64, unbound gives 128 = 2^7.
    // The results are held between 16 and 16384, so 0 (2^0 = 1) and 20 (2^20) end at the limits.
    struct Case {
        const char* label;
        std::vector<double> latency; // empty: unbound
        int32_t blockSize;
    } cases[] = {{"6", {6.0}, 64}, {"unbound", {}, 128}, {"5.5 rounds up", {5.5}, 64},
                 {"0 held to 16", {0.0}, 16}, {"20 held to 16384", {20.0}, 16384}};
    useResponse(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        latency = c.latency.empty() ? nullptr : makeStorage({c.latency});
        TestFIRModule& m = configure();
        EXPECT_EQ(m.directAt(0), nullptr);
        ASSERT_NE(m.convolverAt(0), nullptr);
        EXPECT_EQ(m.fftBlockSize(), c.blockSize);
        EXPECT_EQ(m.outputs[0].latency, kInputLatency + int32_t(kGeneratorLatency) + c.blockSize);
        // Only a response that ends inside the single block can be compared: 128 + 100 + 3 = 231
        // fits in 512, a delay of 16384 does not.
        if (c.blockSize + 100 + kImpulseAt < kFirFrames)
            expectImpulseResponse(run(), 100, c.blockSize);
    }
}

TEST_P(FIRModule, RunsAndItemsChooseTheGenerators)
{
    // The array holds item 0 alone, so an index of 5 or -1 finds nothing. In the last row run 0
    // reads 5 and is skipped, then run 1 reads 0 and supplies the filter.
    struct Case {
        const char* label;
        std::vector<double> count; // empty: unbound
        std::vector<double> index;
        bool filters;
    } cases[] = {
        {"unbound: one run of item 0", {}, {}, true},
        {"count 0: pass-through", {0.0}, {}, false},
        {"index out of the array: skipped", {1.0}, {5.0}, false},
        {"negative index: skipped", {1.0}, {-1.0}, false},
        {"second run of two reads element 1", {2.0}, {5.0, 0.0}, true},
    };
    useResponse(100);
    latency = makeStorage({{6.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        count = c.count.empty() ? nullptr : makeStorage({c.count});
        index = c.index.empty() ? nullptr : makeStorage({c.index});
        TestFIRModule& m = configure();
        EXPECT_EQ(m.convolverAt(0) != nullptr, c.filters);
        // A filtering run reports 5 + 3 + 64 = 72, since the latency parameter of 6 gives blocks
        // of 64. A skipped run must not leave the generator's 3 behind.
        EXPECT_EQ(m.outputs[0].latency, kInputLatency + (c.filters ? int32_t(kGeneratorLatency) + 64 : 0));
        const std::vector<double> y = run();
        EXPECT_EQ(passedInput, !c.filters);
    }
}

TEST_P(FIRModule, AnUnboundGeneratorInputPassesThrough)
{
    useResponse(100);
    // The generator no longer finds "gain" and returns before appending a stage, so even its own
    // latency stays out of the sum.
    gain = nullptr;
    TestFIRModule& m = configure();
    EXPECT_EQ(m.convolverAt(0), nullptr);
    EXPECT_EQ(m.outputs[0].latency, kInputLatency);
    run();
    EXPECT_TRUE(passedInput);
}

TEST_P(FIRModule, SeveralStagesAreLoggedAndNotCombined)
{
    config.processName = CString("plugin.flt2");
    useResponse(20, 2);
    // Zero-latency: every channel outputs silence, without a line.
    config.zeroLatency = true;
    TestFIRModule& zero = configure();
    ASSERT_NE(zero.directAt(0), nullptr);
    // A direct form with no taps yields silence, unlike a missing one, which would pass the input
    // through. The generator's latency still counts here.
    EXPECT_EQ(zero.directAt(0)->taps(), 0);
    EXPECT_EQ(zero.outputs[0].latency, kInputLatency + int32_t(kGeneratorLatency));
    for (double v : run())
        ASSERT_EQ(v, 0.0);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), "FIR filter combining was not implemented yet! // plugin.flt2");
    // Otherwise: pass-through at the input latency.
    config.zeroLatency = false;
    TestFIRModule& plain = configure();
    EXPECT_EQ(plain.convolverAt(0), nullptr);
    // In this mode the generator's 3 samples are dropped as well, because the signal passes
    // unfiltered.
    EXPECT_EQ(plain.outputs[0].latency, kInputLatency);
    run();
    EXPECT_TRUE(passedInput);
}

TEST_P(FIRModule, AMissingGeneratorArrayIsLoggedOnce)
{
    config.processName = CString("plugin.flt2");
    config.genArrayName = CString("shared::nowhere");
    TestFIRModule& m = configure();
    // configure() has already called init() once; this second call on the same module must not
    // repeat the line.
    m.init();
    int lines = 0;
    for (const std::string& text : log.texts)
        lines += text == "The 'gen-array' 'shared::nowhere' not found. // plugin.flt2";
    EXPECT_EQ(lines, 1);
    config.processName = CString();
    log.texts.clear();
    // A new module reports the missing array again, and with an empty process name the line ends
    // without the " // " suffix.
    configure();
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), "The 'gen-array' 'shared::nowhere' not found.");
    run();
    EXPECT_TRUE(passedInput);
}

TEST_P(FIRModule, ResetPrimesFromTheNextBlocksFirstSample)
{
    config.zeroLatency = true;
    useResponse(200);
    TestFIRModule& m = configure();
    const double sum = [] {
        double s = 0.0;
        for (double v : FixedResponseGen::response(200, 0.5))
            s += v;
        return s;
    }();
    // This has to follow configure(), which writes the impulse into the same block.
    std::fill(input->record.block, input->record.block + kFirFrames, 2.0);
    m.reset();
    // Priming acts as if the input had been 2.0 all along, so the first sample is already at the
    // settled value, about 0.69. From a zeroed history it would be 2 x 0.5 = 1.0. With 200 taps,
    // both the head and the convolver are covered.
    for (double v : run())
        ASSERT_NEAR(v, 2.0 * sum, 1e-12);
}

} // namespace
