// Two instances in one process exchanging visualisation data through the
// export-slot table: claims that follow the export slot parameter, the shown
// names, retries while a slot is taken, an editor of one instance receiving
// the other's records, and slot numbers from outside that are ignored.
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Viz/CAudioVizExport.h"
#include "Audio/Viz/CAudioVizSlotManager.h"
#include "Audio/VizInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kSlotParam = "plugin.modMain.export-slot";
constexpr const char* kOption1 = "plugin.modMain.export-opt1";
constexpr const char* kOption2 = "plugin.modMain.export-opt2";
constexpr const char* kGroupNames = "plugin.modMain.io-params.group-names";
constexpr const char* kInstanceName = "plugin.modMain.instance-name";
constexpr const char* kTrackName = "plugin.modMain.host-track-name";

class VizExport : public VizTree {
protected:
    void SetUp() override
    {
        VizTree::SetUp();
        slotDef = &defineFloat("export-slot");
        optionDef = &defineFloat("export-opt");
        groupNamesDef = &defineString("group-names", "Main,Side,Aux");
        textDef = &defineString("text", "");
    }
    void TearDown() override
    {
        instances.clear();
        VizTree::TearDown();
    }

    const CAudioParamInfo& defineFloat(const char* name) { return defineFloatIn(params, name, "0"); }
    const CAudioParamInfo& defineString(const char* name, const char* defValues)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(params, "audio:param", name,
                         {{"element-size", "1"},
                          {"data-type", "string"},
                          {"converter", "shared::audio.paramcvt.text"},
                          {"def-values", defValues}},
                         &made));
        return dynamic_cast<CAudioParamDef*>(made)->getInfo();
    }

    // An instance that joins the table, its parameters defined, named.
    VizInstance& join(const char* instanceName)
    {
        instances.push_back(makeInstance(
            {{"export-slot-param", kSlotParam}, {"export-opt-param1", kOption1}, {"export-opt-param2", kOption2}}));
        VizInstance& i = *instances.back();
        EXPECT_TRUE(i.viz->hasJoinedExportTable());
        i.param(kSlotParam)->setDefinition(*slotDef, nullptr, {});
        i.param(kOption1)->setDefinition(*optionDef, nullptr, {});
        i.param(kOption2)->setDefinition(*optionDef, nullptr, {});
        i.param(kGroupNames)->setDefinition(*groupNamesDef, nullptr, {});
        i.param(kInstanceName)->setDefinition(*textDef, nullptr, {});
        i.param(kTrackName)->setDefinition(*textDef, nullptr, {});
        setText(i, kInstanceName, instanceName);
        return i;
    }
    static void setSlot(VizInstance& i, int32_t group, double value)
    {
        i.param(kSlotParam)->setValue(group, value, nullptr, nullptr);
    }
    static void setText(VizInstance& i, const char* param, const char* text)
    {
        i.param(param)->setString(0, 0, CString(text), nullptr, nullptr, {});
    }
    // A exports group 0 to table slot 2 and B's editor listens to A's
    // output meter there, both counted by A.
    std::pair<VizInstance&, VizInstance&> exportingPair()
    {
        VizInstance& a = join("Alpha");
        VizInstance& b = join("Beta");
        setSlot(a, 0, 3);
        a.runBlock();
        b.viz->listenExport(2, CString(kMeterOut));
        a.runBlock();
        return {a, b};
    }
    static CAudioVizExport& part(VizInstance& i) { return i.viz->exportPart(); }
    static CAudioVizSlotManager& table() { return *vizExportTablePointer(); }
    static std::string names(VizInstance& i)
    {
        return written([&](COutputStream& out) { return i.viz->writeExportSlotNames(out); });
    }

    const CAudioParamInfo* slotDef = nullptr;
    const CAudioParamInfo* optionDef = nullptr;
    const CAudioParamInfo* groupNamesDef = nullptr;
    const CAudioParamInfo* textDef = nullptr;
    std::vector<std::unique_ptr<VizInstance>> instances;
};

TEST_F(VizExport, ValueThreeForGroupZeroClaimsTableSlotTwoUnderItsName)
{
    VizInstance& a = join("Alpha");
    EXPECT_EQ(part(a).instanceNumber(), 1u);
    setSlot(a, 0, 3);
    EXPECT_EQ(table().slot(2)->owner, CAudioVizSlotManager::kNoOwner); // claimed at the next block
    a.runBlock();
    EXPECT_EQ(table().slot(2)->owner, 1);
    EXPECT_EQ(part(a).exportSlot(0), 2);
    EXPECT_EQ(part(a).claimCount(), 1);
    EXPECT_EQ(names(a), Bytes().u32(1).u32(2).str("3: Alpha (Main)`opt1=0`opt2=0").data);

    // The options and the names follow their parameters.
    a.param(kOption1)->setValue(0, 2.5, nullptr, nullptr); // rounds half away from zero
    a.param(kOption2)->setValue(0, 7, nullptr, nullptr);
    EXPECT_EQ(names(a), Bytes().u32(1).u32(2).str("3: Alpha (Main)`opt1=3`opt2=7").data);

    // Another value moves the claim at the next block.
    setSlot(a, 0, 48);
    a.runBlock();
    EXPECT_EQ(table().slot(2)->owner, CAudioVizSlotManager::kNoOwner);
    EXPECT_EQ(table().slot(47)->owner, 1);
    EXPECT_EQ(names(a), Bytes().u32(1).u32(47).str("48: Alpha (Main)`opt1=3`opt2=7").data);
}

TEST_F(VizExport, ValueZeroClaimsNothing)
{
    VizInstance& a = join("Alpha");
    a.runBlock();
    EXPECT_EQ(part(a).claimCount(), 0);
    for (int32_t s = 0; s < CAudioVizSlotManager::kSlotCount; ++s)
        ASSERT_EQ(table().slot(s)->owner, CAudioVizSlotManager::kNoOwner);
    EXPECT_EQ(names(a), Bytes().u32(0).data);
}

TEST_F(VizExport, ASecondGroupOnTheSameSlotFailsAndKeepsRetrying)
{
    VizInstance& a = join("Alpha");
    setSlot(a, 0, 3);
    setSlot(a, 1, 3);
    a.runBlock();
    EXPECT_TRUE(part(a).hasClaim(0));
    EXPECT_FALSE(part(a).hasClaim(1));
    EXPECT_TRUE(part(a).isRetrying());
    EXPECT_EQ(names(a), Bytes().u32(1).u32(2).str("3: Alpha (Side)`opt1=0`opt2=0").data); // the later group's
    a.runBlock();
    a.runBlock();
    EXPECT_TRUE(part(a).isRetrying());
    EXPECT_EQ(part(a).claimCount(), 1);
    // Once group 0 leaves the slot, group 1 takes it.
    setSlot(a, 0, 5);
    a.runBlock();
    EXPECT_TRUE(part(a).hasClaim(0));
    EXPECT_TRUE(part(a).hasClaim(1));
    EXPECT_FALSE(part(a).isRetrying());
    EXPECT_EQ(table().slot(4)->owner, 1);
    EXPECT_EQ(table().slot(2)->owner, 1);
}

TEST_F(VizExport, AnotherInstanceClaimsTheSlotOnceItsOwnerLetsGo)
{
    VizInstance& a = join("Alpha");
    VizInstance& b = join("Beta");
    setSlot(a, 0, 3);
    a.runBlock();
    setSlot(b, 0, 3);
    b.runBlock();
    b.runBlock();
    EXPECT_EQ(table().slot(2)->owner, int32_t(part(a).instanceNumber()));
    EXPECT_TRUE(part(b).isRetrying());
    EXPECT_EQ(names(b), Bytes().u32(1).u32(2).str("3: Alpha (Main)`opt1=0`opt2=0").data); // the first entry's

    setSlot(a, 0, 0);
    a.runBlock(); // releases: the names change, and with them B's next block retries
    b.runBlock();
    EXPECT_EQ(table().slot(2)->owner, int32_t(part(b).instanceNumber()));
    EXPECT_FALSE(part(b).isRetrying());
    EXPECT_EQ(names(a), Bytes().u32(1).u32(2).str("3: Beta (Main)`opt1=0`opt2=0").data);
}

TEST_F(VizExport, AnEmptyInstanceNameShowsTheTrackNameWithoutBackquotes)
{
    VizInstance& a = join("");
    setText(a, kTrackName, "Bass `DI` 2");
    setSlot(a, 0, 1);
    a.runBlock();
    EXPECT_EQ(names(a), Bytes().u32(1).u32(0).str("1: Bass 'DI' 2 (Main)`opt1=0`opt2=0").data);
}

TEST_F(VizExport, NamesChangingRaiseTheNotificationWithTheNextAnswer)
{
    struct Counter : CUpdateListener {
        void update(const CUpdateRecord* record) override
        {
            EXPECT_EQ(record->key, CAudioVizCollector::kNamesTopic);
            ++count;
        }
        int count = 0;
    };
    VizInstance& a = join("Alpha");
    Counter counter;
    CUpdateNotifier::addListener(&counter, a.viz, CAudioVizCollector::kNamesTopic);
    a.request();
    EXPECT_EQ(counter.count, 1); // the first answer sees a version for the first time
    a.request();
    EXPECT_EQ(counter.count, 1);
    setSlot(a, 0, 3);
    a.request();
    EXPECT_EQ(counter.count, 2);
    CUpdateNotifier::addListener(&counter, nullptr, 0);
}

TEST_F(VizExport, AnotherEditorReceivesEachExportedRecordOnceNewestFirst)
{
    auto [a, b] = exportingPair();
    // A counts B's listen as a listener of its own slot, for group 0.
    CAudioVizCollector::CSlot* slot = a.slot(kMeterOut);
    EXPECT_EQ(slot->listeners, 1);
    EXPECT_EQ(slot->exportListeners, 1);
    EXPECT_EQ(slot->groupListeners[0], 1);
    EXPECT_EQ(a.value(kMeterOutEnable), 1.0);

    a.publish(kMeterOut, 1.0);
    a.publish(kMeterOut, 2.0);
    a.publish(kMeterOut, 9.0, 1); // group 1 exports nothing and has no own listener
    EXPECT_EQ(TaggedRecord::deleted, 1);
    EXPECT_TRUE(a.request().groups.empty()); // A's own editor does not listen

    VizAnswer answer = b.request();
    ASSERT_EQ(answer.groups.size(), 2u); // one export group per record
    EXPECT_EQ(answer.tagsOf(kMeterOut), (std::vector<double>{2.0, 1.0}));
    for (const VizGroup& g : answer.groups) {
        EXPECT_EQ(g.times, std::vector<double>{0.0});
        EXPECT_EQ(g.exportSlots, std::vector<uint32_t>{2});
    }
    EXPECT_EQ(TaggedRecord::deleted, 3); // each had one consumer to wait for
    EXPECT_TRUE(b.request().groups.empty());

    a.publish(kMeterOut, 3.0);
    EXPECT_EQ(b.request().tagsOf(kMeterOut), std::vector<double>{3.0});

    // B stops listening: A's slot goes inactive at A's next block.
    b.viz->unlistenExport(2, CString(kMeterOut));
    b.request();
    a.runBlock();
    EXPECT_EQ(slot->listeners, 0);
    EXPECT_EQ(a.value(kMeterOutEnable), 0.0);
}

TEST_F(VizExport, WithItsOwnEditorListeningTooTheRecordIsCopied)
{
    VizInstance& a = join("Alpha");
    VizInstance& b = join("Beta");
    setSlot(a, 0, 3);
    a.listen(kMeterOut);
    a.runBlock();
    b.viz->listenExport(2, CString(kMeterOut));
    b.request(); // the listen reaches B's answers with this one
    a.runBlock();
    a.env->advanceRunningTime(44100); // a time of its own to tell the copies apart
    CAudioVizDataMeter* record = new TaggedRecord(4.0);
    record->time = 1.5;
    a.viz->addVizData(a.slot(kMeterOut), record);

    VizAnswer own = a.request();
    ASSERT_EQ(own.groups.size(), 1u);
    EXPECT_EQ(own.groups[0].times, std::vector<double>{1.5});
    EXPECT_EQ(own.groups[0].exportSlots, std::vector<uint32_t>{CAudioVizData::kOwnData});
    VizAnswer other = b.request();
    ASSERT_EQ(other.groups.size(), 1u);
    EXPECT_EQ(other.groups[0].tags, std::vector<double>{4.0});
    EXPECT_EQ(other.groups[0].times, std::vector<double>{0.0});
    EXPECT_EQ(other.groups[0].exportSlots, std::vector<uint32_t>{2});
}

TEST_F(VizExport, AnExportNobodyTakesIsGoneAfterThreeQuartersOfASecond)
{
    auto [a, b] = exportingPair();
    a.publish(kMeterOut, 1.0);
    a.env->advanceRunningTime(int32_t(44100 * 0.75) + 1);
    EXPECT_EQ(TaggedRecord::deleted, 0);
    a.runBlock();
    EXPECT_EQ(TaggedRecord::deleted, 1);
    EXPECT_TRUE(b.request().groups.empty());
}

TEST_F(VizExport, ResetAndLeavingDropTheExportedData)
{
    auto [a, b] = exportingPair();
    a.publish(kMeterOut, 1.0);
    a.viz->reset();
    EXPECT_EQ(TaggedRecord::deleted, 1);
    a.publish(kMeterOut, 2.0);
    instances.front().reset(); // A goes: its slot is free and unnamed
    EXPECT_EQ(TaggedRecord::deleted, 2);
    EXPECT_EQ(table().slot(2)->owner, CAudioVizSlotManager::kNoOwner);
    EXPECT_EQ(names(b), Bytes().u32(0).data);
}

TEST_F(VizExport, AnInstanceThatGoesTakesAlongTheNamesOfSlotsItNeverOwned)
{
    VizInstance& a = join("Alpha");
    VizInstance& b = join("Beta");
    setSlot(a, 0, 3);
    a.runBlock();
    setSlot(b, 0, 3); // waits behind A, its name second
    b.runBlock();
    instances.back().reset();
    setSlot(a, 0, 0);
    a.runBlock();
    EXPECT_EQ(names(a), Bytes().u32(0).data); // not the name of the instance that went
}

TEST_F(VizExport, SlotNumbersFromOutsideTheTableAreIgnoredAndLoggedOnce)
{
    VizInstance& a = join("Alpha");
    VizInstance& b = join("Beta");
    log.texts.clear();
    b.viz->listenExport(48, CString(kMeterOut));
    b.viz->listenExport(0x7FFFFFFF, CString(kMeterOut));
    b.viz->unlistenExport(1000, CString(kMeterOut));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "Listen to an export slot outside 0 to 47: 48 ignored // viz-collector");
    EXPECT_TRUE(b.request().groups.empty());

    log.texts.clear();
    setSlot(a, 0, 49);
    setSlot(a, 1, 100);
    a.runBlock();
    EXPECT_EQ(part(a).claimCount(), 0);
    EXPECT_EQ(part(a).exportSlot(0), CAudioVizExport::kNoSlot);
    EXPECT_EQ(names(a), Bytes().u32(0).data);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "Export slot value outside 0 to 48: 49 ignored // viz-collector");
}

} // namespace
