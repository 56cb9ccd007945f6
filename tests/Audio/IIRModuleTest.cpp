// The IIR filter module run by hand on a generator array (0 bypass, 1 RBJ
// low-pass, 2 RBJ high-pass, 3 a low-pass that designs nothing for a
// negative frequency): the choice of the generator, coefficient updates that
// keep the stage history and crossfade, regeneration only on real changes,
// reset, pass-through, and the missing array's log line.

#include "Audio/Modules/CModFilterIIR.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/VORUD/CDCDAWBiquad.h"

#include "FilterGenTree.h"
#include "GraphTestKit.h"
#include "ModuleTestKit.h"

#include "support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Checks the IIR filter module against the same biquad operations run by hand, mostly sample for
// sample. The fixture builds a tree of four generators, describes it in a config, and configure()
// wires a new module to both. A test then swaps parameter storages, calls read() to make the
// module notice, and sends blocks through run(). design() leaves its result in the shared list
// "stages", which the reference filter reads, so the order of design() calls matters. The last
// part checks how a definition's parameters are turned into generator inputs.
constexpr int32_t kIirFrames = 256;
constexpr double kRate = 48000.0;

// A low-pass that designs nothing below 0 Hz.
class GatedLowPassGen : public CAudioFilterRBJGen {
public:
    static CObject* create() { return new GatedLowPassGen(); }
    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext* context,
                  double fs) override
    {
        double freq = 0.0;
        // A missing "freq" is treated like a negative one: no stage is added. 0 Hz itself still
        // goes to the base design.
        if (inputs.find("freq", freq) && freq >= 0.0)
            CAudioFilterRBJGen::generate(stages, inputs, context, fs);
    }
};

class TestIIRModule : public CModFilterIIRModule {
public:
    using CModFilterIIRModule::config_;
    using CModFilterIIRModule::index_;
    using CModFilterIIRModule::inputSlots_;
};

// The biquad operations run by hand on one stage design: the reference the
// module must equal.
class ReferenceBiquad {
public:
    void init(const CAudioFilterStage& stage) { setup(*stage.opSet->init, stage); }
    // Unlike a fresh init() on zeroed state, this works on the state_ left by earlier blocks, so
    // the history survives and the operation can fade from the old coefficients.
    void update(const CAudioFilterStage& stage) { setup(*stage.opSet->update, stage); }
    void clear() { std::fill(state_.begin(), state_.end(), 0.0); }
    // state_ carries over from call to call, so a reference must be given the same blocks in the
    // same order as the module. x must hold kIirFrames samples.
    std::vector<double> run(const CAudioFilterStage& stage, const double* x)
    {
        std::vector<double> y(kIirFrames);
        runOp(*stage.opSet->process, kIirFrames, y.data(), state_.data(), const_cast<double*>(x));
        return y;
    }

private:
    // The coefficients go in as one array, numerator first, with their number in place of the
    // frame count. state_ stands where run() passes its output, because here it is the state that
    // gets written.
    void setup(const CDCDAWOp& op, const CAudioFilterStage& stage)
    {
        std::vector<double> c(stage.numerator.begin(), stage.numerator.end());
        c.insert(c.end(), stage.denominator.begin(), stage.denominator.end());
        runOp(op, int32_t(c.size()), state_.data(), c.data(), nullptr, kRate);
    }
    std::vector<double> state_ = std::vector<double>(256, 0.0);
};

class IIRModule : public FilterGenTree {
protected:
    void SetUp() override
    {
        FilterGenTree::SetUp();
        static const CCreatorRecord kGated[] = {{"test:fltgen-gated", &GatedLowPassGen::create, &CObject::bindClass},
                                                {"", nullptr, nullptr}};
        registerMissingClasses(kGated);
        // The position in gens is also the index in the array below, so design(2, ...) uses the
        // very generator that the module picks for index 2.
        gens.push_back(make<CAudioFilterGen>("audio:fltgen-bypass", {}));
        gens.push_back(make<CAudioFilterGen>("audio:fltgen-rbj", {{"type", "0"}, {"is-q", "true"}}));
        gens.push_back(make<CAudioFilterGen>("audio:fltgen-rbj", {{"type", "1"}, {"is-q", "true"}}));
        gens.push_back(make<CAudioFilterGen>("test:fltgen-gated", {{"type", "0"}, {"is-q", "true"}}));
        CObject* made = nullptr;
        ASSERT_OK(open(root, "audio:fltgen-array", "filters", {}, &made));
        for (size_t i = 0; i < gens.size(); ++i) {
            const std::string index = std::to_string(i), gen = gens[i]->getName().toStdString();
            ASSERT_OK(create(made, "audio:fltgen-array-item", nextName(), {{"index", index.c_str()}, {"fltgen", gen.c_str()}}));
        }
        ASSERT_OK(made->initChilds());
        config.genArray = dynamic_cast<CAudioFilterGenArray*>(made);
        // Both numbers are taken before the list grows: freq gets number 0 and id 1, gain 1 and 2,
        // bw 2 and 3. The id is the parameter's slot, where 0 belongs to the index.
        for (const char* name : {"freq", "gain", "bw"}) {
            config.inputNames.findOrInsert(CString(name))->value = int32_t(config.genInputs.size());
            config.genInputs.push_back({int32_t(config.genInputs.size()) + 1, CString(name)});
        }
    }
    void TearDown() override
    {
        // The module goes before the input it is wired to, and both before the tree that holds the
        // generators.
        module.reset();
        input.reset();
        FilterGenTree::TearDown();
    }

    // Wires and configures a module as its terminal does, index and freq given.
    TestIIRModule& configure(double index, double freq)
    {
        // A test may configure repeatedly. Replacing the module first lets the old one die while
        // its input still exists.
        module = std::make_unique<TestIIRModule>();
        input = std::make_unique<ModuleInput>(pool, kIirFrames, 0, 0);
        wireModule(*module, pool, *input, kIirFrames);
        module->sampleRate = kRate;
        // The config must be set before registerParams(), since the slots bound further down come
        // from its inputs.
        module->config_ = &config;
        module->registerParams();
        module->init();
        setIndex(index);
        // Slots follow the numbers in the config: 0 freq, 1 gain, 2 bw. The count is checked so
        // that a module without slots can be configured too.
        if (module->inputSlots_.count() == 3) {
            module->inputSlots_[1].values = gain.get();
            module->inputSlots_[2].values = bw.get();
        }
        setFreq(freq);
        readAll(*module);
        return *module;
    }
    // Old storages are kept until the fixture ends, so a pointer the module still holds stays
    // valid. The new value has no effect until the parameters are read.
    void setIndex(double v)
    {
        indexes.push_back(makeStorage({{v}}));
        module->index_.values = indexes.back().get();
    }
    void setFreq(double v)
    {
        freqs.push_back(makeStorage({{v}}));
        if (module->inputSlots_.count() > 0)
            module->inputSlots_[0].values = freqs.back().get();
    }
    // The flag is raised for this one update and lowered again, so later blocks run without
    // another read.
    void read()
    {
        module->paramsChanged = 1;
        module->updateParams();
        module->paramsChanged = 0;
    }
    // One block of `x` through the module.
    std::vector<double> run(const std::vector<double>& x)
    {
        std::copy(x.begin(), x.end(), input->record.block);
        module->process();
        double* out = module->outputs[0].block;
        std::vector<double> y(out, out + kIirFrames);
        // Compared before the release, while the output still owns its reference. Equal pointers
        // mean that the module handed the input block on instead of copying it.
        passedInput = out == input->record.block;
        CAudioBufferPool::release(out);
        module->outputs[0].block = nullptr;
        return y;
    }
    // A fixed seed gives the same samples on each run. The upper 24 bits are scaled to [-0.5,
    // 0.5): seed 1 steps to 1015568748, shifted 3967065, which gives about -0.2635.
    static std::vector<double> noise(uint32_t seed)
    {
        std::vector<double> x(kIirFrames);
        for (double& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = double(seed >> 8) / double(1u << 24) - 0.5;
        }
        return x;
    }
    // The design of generator `g` at `freq`, into `stages`.
    const CAudioFilterStage& design(int32_t g, double freq)
    {
        // Gain and bw repeat the values that configure() binds, so module and reference design
        // from equal inputs. The returned stage lives in "stages" and is valid until the next
        // design() call.
        generate(gens[size_t(g)], GenInputs{{"freq", freq}, {"gain", 1.0}, {"bw", 0.7071}}, kRate);
        EXPECT_EQ(stages.count(), 1);
        return *stages[0];
    }
    static void expectSame(const std::vector<double>& a, const std::vector<double>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "sample " << i;
    }
    double gainDbAt(double f)
    {
        return measureGainDb(
            [&](const double* in, double* out, int32_t n) {
                std::copy(in, in + n, input->record.block);
                module->process();
                std::copy(module->outputs[0].block, module->outputs[0].block + n, out);
                CAudioBufferPool::releaseAndClear(module->outputs[0].block);
            },
            f, kRate, 4096, 4096);
    }

    CAudioBufferPool pool;
    CModFilterGenConfig config;
    std::vector<CAudioFilterGen*> gens;
    std::unique_ptr<CAudioParamStorage> gain = makeStorage({{1.0}}), bw = makeStorage({{0.7071}});
    std::vector<std::unique_ptr<CAudioParamStorage>> indexes, freqs;
    std::unique_ptr<ModuleInput> input;
    std::unique_ptr<TestIIRModule> module;
    bool passedInput = false;
};

TEST_F(IIRModule, IndexRoundsHalfAwayFromZeroToTheGenerator)
{
    struct Case {
        double index;
        int32_t generator; // -1: pass-through
        const char* label;
    } cases[] = {
        {0.0, -1, "0 bypass designs nothing: pass-through"},
        {1.0, 1, "1 low-pass"},
        {1.5, 2, "1.5 selects 2, the high-pass"},
        {2.4, 2, "2.4 selects 2"},
        {-0.5, -1, "-0.5 selects -1, outside: pass-through"},
        {9.0, -1, "9 outside: pass-through"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestIIRModule& m = configure(c.index, 1000.0);
        EXPECT_EQ(m.stageCount(), c.generator < 0 ? 0 : 1);
        run(noise(1));
        EXPECT_EQ(passedInput, c.generator < 0);
        for (double f : {100.0, 1000.0, 10000.0}) {
            double expected = 0.0;
            if (c.generator >= 0) {
                // Refills "stages", from which gainDb() computes the expected response. For a
                // pass-through the expectation stays at 0 dB.
                design(c.generator, 1000.0);
                expected = gainDb(f, kRate);
            }
            EXPECT_NEAR(gainDbAt(f), expected, 0.01) << f << " Hz";
        }
    }
    // The designs differ where it shows: -3 dB at the corner, opposite slopes.
    design(1, 1000.0);
    // With is-q set, bw is the Q, and an RBJ low-pass has a gain of Q at its corner: 20 *
    // log10(0.7071) is about -3.01 dB.
    EXPECT_NEAR(gainDb(1000.0, kRate), -3.01, 0.05);
    // 10 kHz lies a decade above the corner, where a second-order slope has fallen 40 dB; the
    // bilinear transform's warping takes it a little further.
    EXPECT_LT(gainDb(10000.0, kRate), -40.0);
    design(2, 1000.0);
    EXPECT_LT(gainDb(100.0, kRate), -40.0);
}

TEST_F(IIRModule, AValueChangeKeepsTheHistoryAndCrossfadesTheCoefficients)
{
    TestIIRModule& m = configure(1.0, 1000.0);
    ReferenceBiquad ref;
    ref.init(design(1, 1000.0));
    const std::vector<double> x0 = noise(1), x1 = noise(2), x2 = noise(3);
    // Both filters see the first block here, so they enter the coefficient change with equal
    // histories.
    expectSame(run(x0), ref.run(*stages[0], x0.data()));
    const void* stateBefore = m.stateAt(0).block;
    const int32_t generations = m.generationCount();

    setFreq(2000.0);
    read();
    EXPECT_EQ(m.generationCount(), generations + 1);
    ASSERT_EQ(m.stageCount(), 1);
    // The same state block means that the history was neither moved nor rebuilt.
    EXPECT_EQ(m.stateAt(0).block, stateBefore);
    ref.update(design(1, 2000.0));
    const std::vector<double> y1 = run(x1);
    expectSame(y1, ref.run(*stages[0], x1.data()));

    // Neither a jump to the new filter nor the old one: the fade runs.
    ReferenceBiquad jumped, old;
    // One filter has the new coefficients from the first block on, the other never leaves the old
    // ones. The module's block must differ from both.
    jumped.init(*stages[0]);
    jumped.run(*stages[0], x0.data());
    EXPECT_NE(y1, jumped.run(*stages[0], x1.data()));
    old.init(design(1, 1000.0));
    old.run(*stages[0], x0.data());
    EXPECT_NE(y1, old.run(*stages[0], x1.data()));

    // The same value again regenerates nothing.
    setFreq(2000.0);
    // setFreq() made a new storage with an equal value, so the module has to compare values and
    // not pointers to skip the generation.
    read();
    EXPECT_EQ(m.generationCount(), generations + 1);
    // design() is called again because the 1000 Hz design of "old" had replaced the 2000 Hz one in
    // "stages".
    expectSame(run(x2), ref.run(design(1, 2000.0), x2.data()));
}

TEST_F(IIRModule, ResetClearsTheHistoryOnTheCurrentCoefficients)
{
    configure(1.0, 1000.0);
    run(noise(1));
    setFreq(2000.0);
    read();
    run(noise(2));
    // Comes after a coefficient change, so the match with a fresh 2000 Hz filter shows that
    // neither old samples nor the earlier 1000 Hz design remain.
    module->reset();
    ReferenceBiquad fresh;
    fresh.init(design(1, 2000.0));
    const std::vector<double> x = noise(3);
    expectSame(run(x), fresh.run(*stages[0], x.data()));
}

TEST_F(IIRModule, AnEmptyGenerationKeepsTheRunningStagesAndReset)
{
    TestIIRModule& m = configure(3.0, 1000.0);
    ReferenceBiquad ref;
    ref.init(design(3, 1000.0));
    const std::vector<double> x0 = noise(1), x1 = noise(2), x2 = noise(3);
    expectSame(run(x0), ref.run(*stages[0], x0.data()));
    // The gated generator adds no stage for -1, yet the count stays 1, and the reference goes on
    // without an update().
    setFreq(-1.0);
    read();
    ASSERT_EQ(m.stageCount(), 1);
    expectSame(run(x1), ref.run(*stages[0], x1.data()));
    // Reset re-initialises the stage that runs, on its design.
    m.reset();
    // clear() must come before init(), because coefficients and history share state_ and clearing
    // afterwards would wipe both.
    ref.clear();
    ref.init(*stages[0]);
    expectSame(run(x2), ref.run(*stages[0], x2.data()));
}

TEST_F(IIRModule, AnIndexChangeStartsFromSilenceOrPassesThrough)
{
    TestIIRModule& m = configure(1.0, 1000.0);
    run(noise(1));
    setIndex(2.0);
    read();
    ASSERT_EQ(m.stageCount(), 1);
    ReferenceBiquad fresh;
    // A reference that never saw the first block matches, so nothing of the low-pass history
    // reaches the high-pass.
    fresh.init(design(2, 1000.0));
    const std::vector<double> x = noise(2);
    expectSame(run(x), fresh.run(*stages[0], x.data()));
    // Here an empty design does remove the stage: the index changed, whereas an empty result from
    // the same generator keeps the old one running.
    setIndex(0.0);
    read();
    EXPECT_EQ(m.stageCount(), 0);
    EXPECT_EQ(run(x), x);
    EXPECT_TRUE(passedInput);
}

TEST_F(IIRModule, AnInputWithoutValuesChangesNothing)
{
    TestIIRModule& m = configure(1.0, 1000.0);
    const int32_t generations = m.generationCount();
    // One input without values holds back the whole update. The index change made with it is not
    // taken over either, so currentIndex() stays 1.
    m.inputSlots_[0].values = nullptr;
    setIndex(2.0);
    read();
    EXPECT_EQ(m.generationCount(), generations);
    EXPECT_EQ(m.currentIndex(), 1);
    EXPECT_EQ(m.stageCount(), 1);
}

TEST_F(IIRModule, AMissingGeneratorArrayIsLoggedAndPassesThrough)
{
    config.genArray = nullptr;
    config.genArrayName = CString("/audio.nowhere");
    config.processName = CString("plugin.flt0");
    configure(1.0, 1000.0);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), "The 'gen-array' '/audio.nowhere' not found. // plugin.flt0");
    const std::vector<double> x = noise(1);
    EXPECT_EQ(run(x), x);
    EXPECT_TRUE(passedInput);
    // Without a process name the message ends after the sentence, with no " // " part.
    config.processName = CString();
    log.texts.clear();
    configure(1.0, 1000.0);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts.back(), "The 'gen-array' '/audio.nowhere' not found.");
}

} // namespace

// The definition side: which of its parameters become generator inputs.
namespace {

class IIRDefinition : public GraphInstance {
protected:
    void SetUp() override
    {
        GraphInstance::SetUp();
        const CCreatorRecord kClasses[] = {
            {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass},
            // A tag of its own, so that later loads of the product data keep theirs.
            {"test:modFilterIIR", &CModFilterIIRDef::create, &CObject::bindClass},
        };
        registerMissingClasses(kClasses);
    }
    // An IIR definition allocating `names` at slots 0, 1, ...
    const CModFilterIIRDef* define(const char* name, const std::vector<const char*>& names)
    {
        CObject* def = nullptr;
        EXPECT_OK(graphs->addChild(&def, CString("test:modFilterIIR"), CString(name), false));
        CAttrMap pending;
        pending.get("gen-array").setText("/nowhere");
        pending.get("bypass-state-id").setText("-1");
        // Attributes are pending only while init() reads them. The map is a local, so the pointer
        // is taken back before this method returns.
        def->setPendingAttributes(&pending);
        EXPECT_OK(def->init());
        def->setPendingAttributes(nullptr);
        EXPECT_OK(def->postInit());
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string slot = std::to_string(k), alloc = "alloc" + slot;
            EXPECT_OK(create(def, "audio:param-alloc", alloc.c_str(), {{"param-name", names[k]}, {"index", slot.c_str()}}));
        }
        EXPECT_OK(def->initChilds());
        return dynamic_cast<const CModFilterIIRDef*>(def);
    }
    // Writes each input as name@id#number, so "gain@3#1" is the parameter at slot 3 and generator
    // input 1. A "-" would mean that the name has no number.
    static std::string inputs(const CModFilterGenConfig& config)
    {
        std::string text;
        for (const auto& input : config.genInputs) {
            const int32_t* number = config.inputNames.lookup(input.name);
            text += input.name.toStdString() + "@" + std::to_string(input.id) + "#" +
                    (number != nullptr ? std::to_string(*number) : "-") + " ";
        }
        return text;
    }
};

TEST_F(IIRDefinition, ParametersBesidesIndexCountAndPointsAreGeneratorInputs)
{
    CModFilterGenConfig config;
    const CString path("plugin.hp");
    config.resolve(*define("hp", {"index", "freq"}), &path, CModFilterIIR::kOwnNames, 3);
    EXPECT_EQ(inputs(config), "freq@1#0 ");
    EXPECT_EQ(config.genArray, nullptr);
    EXPECT_EQ(config.genArrayName.toStdString(), "/nowhere");
    // The same config is resolved again, and the inputs of the first definition must not remain in
    // it.
    config.resolve(*define("band", {"index", "freq", "count", "gain", "points", "bw"}), &path, CModFilterIIR::kOwnNames,
                   3);
    // Slots 0, 2 and 4 are index, count and points and drop out. The others keep their slots 1, 3
    // and 5 as ids but are numbered 0, 1, 2 without gaps.
    EXPECT_EQ(inputs(config), "freq@1#0 gain@3#1 bw@5#2 ");
}

} // namespace
