// The visualisation collector of one instance: listener counts applied at the
// start of a block and the enable parameters they drive, records queued only
// for listened slots (at most 1024 each), answers and reset; then an audio
// thread publishing block by block while the test thread listens and answers.
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/VizInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Drives one collector in the order its users do: listen and unlisten are left pending, runBlock
// applies them and sets the enable parameter, publish hands over a record, and request fetches
// what is queued. The tests observe this through the slot's listener count, the enable parameter
// and TaggedRecord::deleted, which shows when the collector lets go of a record. A listen
// therefore has no effect on publish until a block has run.
class VizCollector : public VizTree {
protected:
    void SetUp() override
    {
        VizTree::SetUp();
        instance = makeInstance();
        ASSERT_NE(instance->viz, nullptr);
    }
    void TearDown() override
    {
        // In reverse order of SetUp: the instance goes before the tree it was made in.
        instance.reset();
        VizTree::TearDown();
    }

    std::unique_ptr<VizInstance> instance;
};

TEST_F(VizCollector, ARecordForASlotWithoutListenersIsDeletedAtOnce)
{
    // The collector owns a record from this call on, so a publisher must not touch it afterwards;
    // here it is gone before the call returns.
    instance->publish(kMeterOut, 1.0);
    EXPECT_EQ(TaggedRecord::deleted, 1);
    EXPECT_TRUE(instance->request().groups.empty());
}

TEST_F(VizCollector, SlotsAreMadeOnceByName)
{
    // Pointers are compared because a second slot under the same name would split listens from
    // records: one would be counted on a slot the other is not published to.
    CAudioVizCollector::CSlot* slot = instance->slot(kMeterOut);
    EXPECT_EQ(instance->slot(kMeterOut), slot);
    EXPECT_NE(instance->slot(kMeterDiff), slot);
    EXPECT_EQ(slot->owner, instance->viz);
    EXPECT_EQ(slot->name, CString(kMeterOut));
    EXPECT_EQ(slot->listeners, 0);
}

TEST_F(VizCollector, TheFirstListenEnablesTheSlotAtTheNextBlock)
{
    instance->listen(kMeterOut);
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 0); // counted by the audio thread
    // The enable parameter starts without a definition. The collector gives it enableDef when it
    // first has a value to set.
    EXPECT_EQ(instance->param(kMeterOutEnable)->getDefinition(), nullptr);

    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 1);
    CAudioParam* enable = instance->param(kMeterOutEnable);
    EXPECT_EQ(enable->getDefinition(), &enableDef->getInfo());
    EXPECT_EQ(instance->value(kMeterOutEnable), 1.0);
    // The audio side (what the graph's bypass state reads) takes the change
    // with the next block's parameter changes.
    instance->runBlock();
    EXPECT_EQ(enable->audioValues().value(0, 0, 0), 1.0);

    instance->publish(kMeterOut, 1.0);
    instance->publish(kMeterOut, 2.0);
    EXPECT_EQ(TaggedRecord::deleted, 0);

    // The last unlisten disables it and drops what is queued.
    instance->unlisten(kMeterOut);
    instance->runBlock();
    EXPECT_EQ(instance->value(kMeterOutEnable), 0.0);
    EXPECT_EQ(TaggedRecord::deleted, 2);
    EXPECT_TRUE(instance->request().groups.empty());
}

TEST_F(VizCollector, ListenAndUnlistenBeforeTheBlockLeaveTheEnableParameterAlone)
{
    CAudioParam* enable = instance->param(kMeterOutEnable);
    NoticeRecorder notices(instance->params, enable);
    instance->listen(kMeterOut);
    // The two changes add up to 0 before the block looks at them, so the slot never goes from
    // unlistened to listened and nothing is written to the parameter.
    instance->unlisten(kMeterOut);
    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 0);
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_EQ(enable->getDefinition(), nullptr);

    // An unlisten without listeners: the count stays 0, the parameter alone.
    instance->unlisten(kMeterOut);
    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 0);
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(VizCollector, TwoListenersKeepTheSlotEnabledUntilBothGo)
{
    instance->listen(kMeterOut);
    instance->runBlock();
    // Made after the first enable, so it records just what follows. The count goes 1, 2, 1, 0, and
    // the last step alone may write the parameter.
    NoticeRecorder notices(instance->params, instance->param(kMeterOutEnable));
    instance->listen(kMeterOut);
    instance->runBlock();
    instance->unlisten(kMeterOut);
    instance->runBlock();
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_EQ(instance->value(kMeterOutEnable), 1.0);
    instance->unlisten(kMeterOut);
    instance->runBlock();
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].values, std::vector<double>{0.0});
}

TEST_F(VizCollector, MoreUnlistensThanListensInOneBlockStillDisable)
{
    instance->listen(kMeterOut);
    instance->runBlock();
    instance->publish(kMeterOut, 1.0);
    instance->unlisten(kMeterOut);
    // The sum is 1 - 2 = -1. It has to be held at 0 and still be treated as the last listener
    // leaving; a test for exactly 0 before clamping would leave the slot enabled.
    instance->unlisten(kMeterOut); // one too many, in the same block
    instance->runBlock();
    EXPECT_EQ(instance->slot(kMeterOut)->listeners, 0);
    EXPECT_EQ(instance->value(kMeterOutEnable), 0.0);
    EXPECT_EQ(TaggedRecord::deleted, 1);
}

TEST_F(VizCollector, ASlowEditorGetsTheLast1024RecordsInOrder)
{
    instance->listen(kMeterOut);
    instance->runBlock();
    for (int i = 0; i < 1030; ++i)
        instance->publish(kMeterOut, i);
    // 1030 records into a queue of 1024 push out the oldest six, tags 0 to 5, so the answer starts
    // at 6.
    EXPECT_EQ(TaggedRecord::deleted, 6);
    const VizAnswer answer = instance->request();
    ASSERT_EQ(answer.groups.size(), 1u);
    EXPECT_EQ(answer.groups[0].name, kMeterOut);
    std::vector<double> expected;
    for (int i = 6; i < 1030; ++i)
        expected.push_back(i);
    EXPECT_EQ(answer.groups[0].tags, expected);
    // kOwnData marks a record of the instance's own slot, as opposed to one that came through a
    // slot of the export table.
    for (uint32_t slot : answer.groups[0].exportSlots)
        ASSERT_EQ(slot, CAudioVizData::kOwnData);
    EXPECT_TRUE(instance->request().groups.empty()); // taken whole
}

TEST_F(VizCollector, AnAnswerWithNothingQueuedIsTheBlockTimeAndTheEndMark)
{
    // 480 frames at 48000 Hz last 0.01 s, so the second block ends at 0.02 s, the time the answer
    // carries.
    instance->env->setSampleRate(48000.0);
    instance->runBlock(480);
    instance->runBlock(480); // the block time is the end of the block's first chunk
    const VizAnswer answer = instance->request(60.0);
    EXPECT_EQ(answer.bytes, Bytes().f64(0.02).u32(0).data);
    // The requested rate is the modules' rate from the next block on.
    EXPECT_EQ(instance->env->getVizRate(), CAudioEnv::kDefaultVizRate);
    instance->runBlock(480);
    EXPECT_EQ(instance->env->getVizRate(), 60.0);
}

TEST_F(VizCollector, EachListenedSlotAnswersAsAGroupOfItsOwn)
{
    instance->listen(kMeterOut);
    instance->listen(kMeterDiff);
    instance->runBlock();
    instance->publish(kMeterOut, 1.0);
    instance->publish(kMeterDiff, 10.0);
    // Published after the other slot's record on purpose: order is kept within a slot, and the
    // answer still holds one group per slot.
    instance->publish(kMeterOut, 2.0);
    const VizAnswer answer = instance->request();
    ASSERT_EQ(answer.groups.size(), 2u);
    EXPECT_EQ(answer.tagsOf(kMeterOut), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(answer.tagsOf(kMeterDiff), (std::vector<double>{10.0}));
}

TEST_F(VizCollector, AfterResetTheNextAnswerHoldsNoRecords)
{
    instance->listen(kMeterOut);
    instance->runBlock();
    instance->publish(kMeterOut, 1.0);
    // Reset drops the queued records but leaves the listener counts, so the next publish is queued
    // without another listen or block.
    instance->viz->reset();
    EXPECT_EQ(TaggedRecord::deleted, 1);
    EXPECT_TRUE(instance->request().groups.empty());
    instance->publish(kMeterOut, 2.0); // still listened
    EXPECT_EQ(instance->request().tagsOf(kMeterOut), std::vector<double>{2.0});
}

TEST_F(VizCollector, NullRecordsAndSlotsAreIgnored)
{
    instance->viz->addVizData(instance->slot(kMeterOut), nullptr);
    // The record is handed over even though there is no slot to take it, so the collector has to
    // delete it or it would leak. The one deletion counted below is this one.
    instance->viz->addVizData(nullptr, new TaggedRecord(1.0));
    EXPECT_EQ(TaggedRecord::deleted, 1);
}

TEST_F(VizCollector, WithoutTheExportTableNoNamesAndNoOtherSlots)
{
    // This instance was made without export attributes, so it takes no part in the table and its
    // list of names is a zero count.
    EXPECT_FALSE(instance->viz->hasJoinedExportTable());
    EXPECT_EQ(written([&](COutputStream& out) { return instance->viz->writeExportSlotNames(out); }),
              Bytes().u32(0).data);
    // Recorded but never answered.
    instance->viz->listenExport(3, CString(kMeterOut));
    EXPECT_EQ(instance->request().bytes, Bytes().f64(0.0).u32(0).data);
}

TEST_F(VizCollector, InitNeedsTheEnableDefinitionAndItsTargets)
{
    struct Case {
        const char* label;
        Attrs attrs;
        const char* message;
    } cases[] = {
        {"no environment",
         {{"param-collector", "^param-collector"}},
         "Object name attribute 'env' cannot be empty at viz-collector2."},
        {"no parameter collector",
         {{"env", "^audio-env"}},
         "Object name attribute 'param-collector' cannot be empty at viz-collector2."},
    };
    // Each case gives one of the two required attributes, so the message must name the one left
    // out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CObject* made = nullptr;
        CError* err = create(instance->root, "audio:viz-collector", "viz-collector2", c.attrs, &made);
        ASSERT_NE(err, nullptr);
        const std::vector<std::string> lines = errorLines(err);
        EXPECT_EQ(lines.front(), c.message);
        // rfind with position 0 matches at the start of the line only, which makes this a prefix
        // test. The last line names the place in the source and ends with the object's full name.
        EXPECT_EQ(lines.back().rfind("Audio/Viz/CAudioVizCollector( ", 0), 0u) << lines.back();
        EXPECT_TRUE(lines.back().ends_with(" // " + made->getFullName().toStdString())) << lines.back();
        CError::release(err);
        // A failed init still hands the object back in made, so the caller has to destroy it as
        // well as release the error.
        CObject::destroy(made);
    }
    // Both attributes are right this time, so the error comes from the missing definition. This
    // stands last because enableDef is gone from here on.
    CObject::destroy(enableDef);
    CObject* made = nullptr;
    CError* err = create(instance->root, "audio:viz-collector", "viz-collector3",
                         {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}, &made);
    EXPECT_ANY_ERROR(err);
    CObject::destroy(made);
}

} // namespace
