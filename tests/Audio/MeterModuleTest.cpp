// The meter module on its terminal: what the definition gives it, records in
// the slot of the process's full name from the environment's block time, a
// difference meter without input port 1, and the product's output meter
// with its times read from the module parameters. (Periods, slots,
// coefficients and the statistics themselves are tested on the core in
// MeterTest.)
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CModMeter.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "VizInstance.h"

#include "support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// SetUp calls this before each test, so the same table is handed over many times in one process.
// The records are static and stay valid after the function returns.
void registerMeterClasses()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:modMeter", &CModMeterDef::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    registerMissingClasses(kClasses);
}

// One input channel of a module run by hand.
struct Input {
    CAudioProcessChannel record;
    // Points into this same object, so an Input must not be copied or moved once a module knows
    // it: the copy would still refer to the old record.
    CAudioProcessChannel* reference = &record;

    void releaseBlock()
    {
        // runBlock releases before it allocates, so an input without a block must pass through
        // here unharmed. Clearing the pointer afterwards lets TearDown call this again.
        if (record.block != nullptr)
            CAudioBufferPool::release(record.block);
        record.block = nullptr;
    }
};

// Tests call makeMeter, then placeModule, then runBlock or runConstant, and read the finished
// records with instance->request(). The terminal, the module and the inputs are linked by plain
// pointers into this fixture, which sets the order in which they are made and taken down.
class MeterModule : public VizTree {
protected:
    using Values = std::vector<std::pair<int32_t, double>>; // module parameter id, stored value

    void SetUp() override
    {
        VizTree::SetUp();
        registerMeterClasses();
        instance = makeInstance();
        instance->listen(kMeterOut);
        // Moves the environment on by one block, so that a module placed later starts at a block
        // time other than zero.
        instance->runBlock();
        context.env = instance->env;
        context.collector = instance->params;
        context.vizCollector = instance->viz;
        context.pool0 = &pool;
    }
    void TearDown() override
    {
        // Blocks go back to the pool first. The module points at the meter and the context at
        // parts of the instance, so they are destroyed in that order.
        for (Input& in : inputs)
            in.releaseBlock();
        module.reset();
        meter.reset();
        instance.reset();
        VizTree::TearDown();
    }

    // The terminal at `path`, its module parameters holding `values` (as
    // definitions' defaults: the slots read them without a runtime parameter).
    void makeMeter(const char* path, const CModMeterDef* definition, const char* fps, const CMeterKind& kind,
                   const Values& values)
    {
        // The setup takes the address of the path, so the text is kept in the fixture and not in a
        // local.
        pathText = CString(path);
        meter = std::make_unique<CModMeter>();
        CAudioProcessBase::CSetup setup;
        setup.path = &pathText;
        setup.definition = definition;
        setup.context = &context;
        setup.collector = instance->params;
        setup.pool = &pool;
        meter->configure(setup);
        // With a definition the rate and kind come from there, and the arguments `fps` and `kind`
        // go unused.
        if (definition == nullptr)
            meter->setMeterOptions(CString(fps), kind);
        for (const auto& [id, value] : values) {
            // The serial keeps names distinct when one test makes several meters: three values
            // take 1 to 3, the next six take 4 to 9.
            const std::string name = "meter-param-" + std::to_string(++paramSerial);
            // std::to_string writes six decimals: 0.002 becomes "0.002000", and a value below half
            // a millionth would become zero.
            const std::string text = std::to_string(value);
            CObject* made = nullptr;
            ASSERT_OK(create(params, "audio:param", name.c_str(),
                             {{"element-size", "1"},
                              {"converter", "shared::audio.paramcvt.real"},
                              {"min-values", "-100000"},
                              {"max-values", "100000"},
                              {"def-values", text.c_str()}},
                             &made));
            CAudioProcessTerminalBase::CModuleParamDecl decl;
            decl.id = id;
            decl.fullName = CString((std::string(path) + "." + name).c_str());
            // Only the address of the info is stored, so the created parameter object has to
            // outlive its use by the meter.
            decl.info = &dynamic_cast<CAudioParamDef*>(made)->getInfo();
            meter->addModuleParamDecl(decl);
        }
        ASSERT_OK(meter->init());
    }

    // A module placed as the terminal places one: registered, given its
    // channels (constant blocks of `levels`), initialised and read.
    void placeModule(const std::vector<double>& levels, double rate, int32_t channel, uint32_t group = 0,
                     uint32_t element = 0)
    {
        module.reset(static_cast<CModMeterModule*>(meter->createModule()));
        CModMeterModule& m = *module;
        m.terminal = meter.get();
        m.context = &context;
        m.pool = &pool;
        m.element = element;
        m.changedFlags.resize(CModMeterModule::kParamCount);
        m.registerParams();
        m.sampleRate = rate;
        m.group = group;
        m.channel = channel;
        // Built at its final size, since each element's `reference` points into the element
        // itself. Growing the vector later would move the records away from under the module.
        inputs = std::vector<Input>(levels.size());
        for (size_t k = 0; k < levels.size(); ++k) {
            inputs[k].record.channel = int32_t(k);
            inputs[k].record.group = group;
            // The module gets the address of the pointer, so a new block put into the record by
            // runBlock is seen without wiring the inputs again.
            m.inputs[k] = &inputs[k].reference;
            // Appended, not replaced: a test that places a second module has to clear `levelOf`
            // first, or runConstant would still use the old levels.
            levelOf.push_back(levels[k]);
        }
        m.inputCount = int32_t(levels.size());
        m.outputCount = m.inputCount;
        m.init();
        // Both flags are raised for one full reading of the parameters and lowered again, so that
        // the blocks that follow run without a pending format change.
        m.reconfigure = 1;
        m.paramsChanged = 1;
        m.updateParams();
        m.reconfigure = 0;
        m.paramsChanged = 0;
    }

    // One block of n samples: channel k carries signal(k, i).
    template<typename Signal> void runBlock(int32_t n, Signal signal)
    {
        // The previous block is released before the next is allocated, so an input holds at most
        // one. Samples are numbered through `position` across blocks, which keeps a sine
        // continuous where two blocks meet.
        for (size_t k = 0; k < inputs.size(); ++k) {
            inputs[k].releaseBlock();
            auto* block = static_cast<double*>(pool.alloc(n * int32_t(sizeof(double))));
            for (int32_t i = 0; i < n; ++i)
                block[i] = signal(int32_t(k), position + i);
            inputs[k].record.block = block;
        }
        module->blockLength = n;
        module->process();
        position += n;
    }
    void runConstant(int32_t n)
    {
        runBlock(n, [this](int32_t k, int64_t) { return levelOf[size_t(k)]; });
    }

    // Declared before the other members and therefore destroyed after them, as they hold its
    // blocks or its address.
    CAudioBufferPool pool;
    CAudioProcessContext context;
    std::unique_ptr<VizInstance> instance;
    CString pathText;
    std::unique_ptr<CModMeter> meter;
    std::unique_ptr<CModMeterModule> module;
    std::vector<Input> inputs;
    std::vector<double> levelOf;
    int64_t position = 0;
    int paramSerial = 0;
};

TEST_F(MeterModule, TheDefinitionGivesRateAndKind)
{
    CObject* made = nullptr;
    // "is-compression" is left out on purpose of the check below: an attribute not given reads as
    // false.
    ASSERT_OK(create(params, "audio:modMeter", "meterDef",
                     {{"fps", "6"}, {"is-diff", "true"}, {"is-inverted", "true"}}, &made));
    const auto* definition = dynamic_cast<const CModMeterDef*>(made);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->getFps(), "6");
    EXPECT_TRUE(definition->getKind().isDiff);
    EXPECT_FALSE(definition->getKind().isCompression);
    EXPECT_TRUE(definition->getKind().isInverted);

    makeMeter(kMeterOut, definition, "", {}, {});
    EXPECT_EQ(meter->getFps(), "6");
    EXPECT_TRUE(meter->getKind().isInverted);
    EXPECT_EQ(meter->getVizSlot(), instance->slot(kMeterOut));
    placeModule({0.5}, 44100.0, 0);
    // 44100 / 6 = 7350 samples.
    EXPECT_EQ(module->core()->period().period(), 7350);
}

TEST_F(MeterModule, RecordsGoToTheProcessSlotFromTheBlockTime)
{
    // An integration time of 0 passes the signal on unsmoothed, so the records can be compared
    // with the input level exactly.
    makeMeter(kMeterOut, nullptr, "1000", {}, {{CModMeterModule::kRmsTime, 0.0}});
    placeModule({0.5}, 44100.0, 3, 1, 2);
    EXPECT_TRUE(module->isEnabled());
    EXPECT_EQ(module->outputCount, 0); // the meter passes no audio on
    const double start = module->core()->period().time();
    EXPECT_EQ(start, 512.0 / 44100.0); // the block time of the instance's first block
    EXPECT_EQ(module->readSettings().integrationTime, 0.0);

    runConstant(30);
    runConstant(60); // period ends after 14 and 58 samples
    const VizAnswer answer = instance->request();
    ASSERT_EQ(answer.groups.size(), 1u);
    EXPECT_EQ(answer.groups[0].name, kMeterOut);
    EXPECT_EQ(answer.groups[0].tags, (std::vector<double>{0.5, 0.5}));
    ASSERT_EQ(answer.groups[0].times.size(), 2u);
    // Stamps lie in the middle of their period of 44 samples: 22 for the first, 44 + 22 = 66 for
    // the second. The last 2 of the 90 samples make no record.
    EXPECT_DOUBLE_EQ(answer.groups[0].times[0], start + 22.0 / 44100.0);
    EXPECT_DOUBLE_EQ(answer.groups[0].times[1], start + 66.0 / 44100.0);
}

TEST_F(MeterModule, AnInvertedMeterReadsReciprocals)
{
    CMeterKind kind;
    kind.isInverted = true;
    makeMeter(kMeterOut, nullptr, "1000", kind, {{CModMeterModule::kRmsTime, 0.0}});
    placeModule({0.5}, 44100.0, 0);
    // Exactly one period at 1000 frames per second, hence one record, holding 1 / 0.5 = 2.
    runConstant(44);
    EXPECT_EQ(instance->request().tagsOf(kMeterOut), std::vector<double>{2.0});
}

TEST_F(MeterModule, ADiffMeterWithoutPort1ComparesChannel0WithChannel1)
{
    CMeterKind kind;
    kind.isDiff = true;
    makeMeter(kMeterOut, nullptr, "1000", kind, {{CModMeterModule::kRmsTime, 0.0}});
    // One module takes both channels of the port, so there is a single level: 0.5 / 0.25 = 2.
    placeModule({0.5, 0.25}, 44100.0, CAudioModule::kWholePort);
    runConstant(44);
    const std::vector<double> levels = instance->request().tagsOf(kMeterOut);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0], 2.0, 1e-9);
}

// "meter-rmstime" 2 ms and "meter-releasetime" 750 ms on a 1 kHz sine of peak
// 0.5 at 48 kHz: directly, and through "use-time2" with other first times.
TEST_F(MeterModule, TheProductsOutputMeterOnAHalfScaleSine)
{
    using M = CModMeterModule;
    // The first times of the second case, 0.5 s and 0 s, would give another level. The expected
    // one appears only if the second pair is used.
    const Values cases[] = {
        {{M::kPeakTime, 1.0}, {M::kRmsTime, 0.002}, {M::kRelease, 0.75}},
        {{M::kPeakTime, 1.0}, {M::kRmsTime, 0.5}, {M::kRelease, 0.0}, {M::kRmsTime2, 0.002}, {M::kRelease2, 0.75},
         {M::kUseTime2, 1.0}},
    };
    for (const Values& values : cases) {
        // The number of values, 3 or 6, tells the cases apart in a failure message.
        SCOPED_TRACE(values.size());
        instance->request(); // drop what earlier cases left
        makeMeter(kMeterOut, nullptr, "30", {}, values);
        placeModule({0.0}, 48000.0, 0);
        // Checks the integration time that was chosen before any audio runs, so a wrong choice of
        // times shows apart from a wrong measurement.
        EXPECT_NEAR(module->core()->stats().k1(), CMeterStats::onePole(0.002, 48000.0), 1e-15);
        // 144000 / 512 gives 281 whole blocks, just under 3 s, which lets the level settle over
        // several release times.
        for (int32_t b = 0; b < 48000 * 3 / 512; ++b)
            runBlock(512, [](int32_t, int64_t i) { return 0.5 * std::sin(2.0 * kPi * 1000.0 * double(i) / 48000.0); });
        const std::vector<double> levels = instance->request().tagsOf(kMeterOut);
        ASSERT_FALSE(levels.empty());
        EXPECT_NEAR(levels.back(), 0.3842, 0.3842 * 0.005);
        EXPECT_NEAR(module->core()->stats().reading().peak, 0.5, 0.5 * 0.002);
        // The next case makes its own meter and module. Blocks return to the pool before the
        // inputs that hold them are cleared, and the module goes before the meter it points to.
        for (Input& in : inputs)
            in.releaseBlock();
        inputs.clear();
        levelOf.clear();
        module.reset();
        meter.reset();
        position = 0;
    }
}

} // namespace
