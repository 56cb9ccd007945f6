// Parameters of a process: what `bindParam` binds (the collector's runtime
// parameter, its remapped replacement, or fixed values), bindings removed
// with the process, and the update step with its change words and timed
// flags, driven by real parameter changes through the collector.
#include "ParamInstance.h"
#include "ProcessTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

using EParamReach = CAudioProcessBase::EParamReach;

class ProcessParams : public ParamInstance {
protected:
    // A sink of this instance: its parameters bind through the collector.
    std::unique_ptr<TestSink> newSink(uint32_t groupIndex = 0)
    {
        auto sink = std::make_unique<TestSink>(pool);
        CAudioProcessBase::CSetup setup = processSetup(pool);
        setup.collector = collector;
        setup.groupIndex = groupIndex;
        sink->configure(setup);
        return sink;
    }

    CAudioBufferPool pool;
};

TEST_F(ProcessParams, BindingReachesTheRuntimeParameterOrFixedValues)
{
    const CAudioParamInfo& global = defineFloat("global", "7", {{"is-global", "1"}});
    const CAudioParamInfo& local = defineFloat("local", "3");
    CAudioParam* target = param("plugin.target", global);
    collector->addNameRemap(CString("plugin.mod.remapped"), CString("plugin.target"));

    enum class EExpect { Runtime, Target, Defaults, Empty };
    struct Case {
        const char* label;
        const char* name;
        const CAudioParamInfo* definition;
        EExpect expect;
    };
    const Case cases[] = {
        {"a global definition binds its runtime parameter", "plugin.mod.global", &global, EExpect::Runtime},
        {"a remapped name binds the replacement", "plugin.mod.remapped", &local, EExpect::Target},
        {"a local definition gives its defaults", "plugin.mod.local", &local, EExpect::Defaults},
        {"no definition gives empty values", "plugin.mod.none", nullptr, EExpect::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CAudioParamStorage* values = nullptr;
        uint32_t word = 0;
        {
            auto sink = newSink();
            sink->bindParam(CString(c.name), {&values, &word}, EParamReach::Own, EParamReach::Own, c.definition);
            ASSERT_NE(values, nullptr);
            const bool bound = c.expect == EExpect::Runtime || c.expect == EExpect::Target;
            EXPECT_EQ(sink->getBindingCount(), bound ? 1 : 0);
            CAudioParam* expected = c.expect == EExpect::Target ? target
                                   : c.expect == EExpect::Runtime ? collector->getSharedParam(CString(c.name))
                                                                  : nullptr;
            if (expected != nullptr) {
                EXPECT_EQ(values, &expected->audioValues());
                ASSERT_NE(expected->firstBinding(), nullptr);
                EXPECT_EQ(expected->firstBinding()->changed, sink->updateNeededFlag());
                EXPECT_EQ(expected->firstBinding()->groupBits, &word);
            } else if (c.expect == EExpect::Defaults) {
                EXPECT_EQ(values, &local.getDefaultValues());
            } else {
                EXPECT_FALSE(values->isLayoutValid());
            }
        }
        // The process took its binding with it.
        EXPECT_EQ(target->firstBinding(), nullptr);
        EXPECT_EQ(collector->getSharedParam(CString("plugin.mod.global"))->firstBinding(), nullptr);
    }
}

TEST_F(ProcessParams, BindingTakesTheProcessGroupOrAll)
{
    const CAudioParamInfo& info = defineFloat("g", "1", {{"is-global", "1"}});
    param("plugin.mod.g", info);
    for (EParamReach reach : {EParamReach::Own, EParamReach::All}) {
        auto sink = newSink(3);
        const CAudioParamStorage* values = nullptr;
        uint32_t word = 0;
        sink->bindParam(CString("plugin.mod.g"), {&values, &word}, reach, reach, &info);
        const CAudioParam::CBinding* binding = collector->getSharedParam(CString("plugin.mod.g"))->firstBinding();
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->group, reach == EParamReach::All ? CAudioParam::kAnyGroup : 3);
        EXPECT_EQ(binding->element, reach == EParamReach::All ? CAudioParam::kAnyElement : 0);
    }
}

// What `update` sees, block by block.
struct UpdateSeen {
    int block;
    uint32_t bound;
    uint32_t unbound;
    bool formatChanged;
    uint8_t timed0;
    uint8_t timedLong;
};

TEST_F(ProcessParams, UpdateStepSetsTicksUpdatesAndClears)
{
    const double blockSeconds = kTestFrames / kTestRate;
    const CAudioParamInfo& info = defineFloat("gain", "1", {{"is-global", "1"}});
    CAudioParam* gain = param("plugin.mod.gain", info);
    runChunk(); // the definition's values
    TestSource source(pool, {{0, 0, 0}});
    auto sink = newSink();
    source.connectOutput(sink.get(), 0, 0);
    const CAudioParamStorage* gainValues = nullptr;
    const CAudioParamStorage* otherValues = nullptr;
    uint32_t bound = 0, unbound = 0;
    sink->bindParam(CString("plugin.mod.gain"), {&gainValues, &bound}, EParamReach::Own, EParamReach::Own, &info);
    sink->bindParam(CString("plugin.mod.other"), {&otherValues, &unbound}, EParamReach::Own, EParamReach::Own,
                    nullptr);

    uint8_t timed0 = 0, timedLong = 0;
    int block = 0;
    std::vector<UpdateSeen> seen;
    sink->onUpdate = [&](TestSink& s) {
        seen.push_back({block, bound, unbound, s.isFormatChanged(), timed0, timedLong});
        if (block == 1) {
            s.armTimedFlag(&timed0, 0.0);
            s.armTimedFlag(&timedLong, 2.5 * blockSeconds);
        }
    };
    std::vector<bool> updateNeededAfter;
    for (block = 0; block < 8; ++block) {
        if (block == 1 || block == 4) { // a change of group 0 reaches the audio side
            gain->setValue(0, 10.0 + block, nullptr, nullptr);
            ASSERT_EQ(runChunk(), 1);
        }
        if (block == 1)
            unbound = 5; // kept: only a forced update clears it
        source.process();
        sink->process();
        updateNeededAfter.push_back(sink->isUpdateNeeded());
        EXPECT_EQ(bound, 0u);
        EXPECT_FALSE(sink->isFormatChanged());
    }
    // Blocks without a change, a format change or a pending flag run no update.
    const std::vector<UpdateSeen> expected = {
        {0, ~0u, ~0u, true, 0, 0}, // the first block's format change forces every word
        {1, 1u, 5, false, 0, 0},   // a parameter change shows its group; both flags armed here
        {2, 0, 5, false, 1, 0},    // the 0 s flag fires at the next step; 2.5 -> 1.5 blocks
        {3, 0, 5, false, 1, 0},    // 1.5 -> 0.5
        {4, 1u, 5, false, 1, 0},   // 0.5 -> -0.5: the time has passed during this block
        {5, 0, 5, false, 1, 1},    // ... so the long flag fires at the next step
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].block, expected[i].block);
        EXPECT_EQ(seen[i].bound, expected[i].bound);
        EXPECT_EQ(seen[i].unbound, expected[i].unbound);
        EXPECT_EQ(seen[i].formatChanged, expected[i].formatChanged);
        EXPECT_EQ(seen[i].timed0, expected[i].timed0);
        EXPECT_EQ(seen[i].timedLong, expected[i].timedLong);
    }
    // Update-needed stays set while a timed flag is pending.
    const std::vector<bool> neededAfter = {false, true, true, true, true, false, false, false};
    EXPECT_EQ(updateNeededAfter, neededAfter);
    ASSERT_NE(gainValues->groupValues(0), nullptr);
    EXPECT_DOUBLE_EQ(gainValues->groupValues(0)[0], 14.0);
    source.disconnect();
}

} // namespace
