// The export-slot table: claims and releases, queues of exported records with
// their consumers and their expiry, pending listens, the shown names with
// their version, and the process-wide table's creation and teardown.
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizSlotManager.h"
#include "Audio/Viz/CVizExportTable.h"
#include "Audio/VizInstance.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Works on a table of its own, without collectors: push plays the exporting instance and take the
// receiving one. The number of consumers given with a record decides when its queue item goes,
// while the references held decide when the record itself is deleted, so the tests count queue
// items and deletions separately. Times are passed in by the caller, which lets expiry be tested
// without waiting. The last test uses the process-wide table instead and shuts it down before and
// after.
class VizExportTable : public ::testing::Test {
protected:
    // The count is static and would otherwise carry over from the test before.
    void SetUp() override { TaggedRecord::deleted = 0; }

    // Pushes a tagged record for "m" into slot 0.
    void push(double tag, uint32_t needed, double time)
    {
        CAudioVizSlotManager::pushData(*table.slot(0), name, new TaggedRecord(tag), needed, time);
    }
    // The tags a consumer takes from slot 0, newest first; drops its
    // references again.
    std::vector<double> take(uint32_t consumer)
    {
        CAudioVizSlotManager::CRecordList records;
        CAudioVizSlotManager::takeNewData(*table.slot(0), name, consumer, records);
        std::vector<double> tags;
        for (CAudioVizData* r : records) {
            // Read before the reference is dropped, since dropping the last one deletes the
            // record.
            tags.push_back(static_cast<CAudioVizDataMeter*>(r)->level);
            CAudioVizSlotManager::dropReference(*table.slot(0), r);
        }
        return tags;
    }
    int queued()
    {
        // A slot has no data map until something is pushed, and none after its release; both count
        // as an empty queue.
        auto* data = table.slot(0)->data;
        const CAudioVizSlotManager::CQueue* q = data ? data->lookup(name) : nullptr;
        int n = 0;
        for (auto* item = q ? q->head : nullptr; item != nullptr; item = item->next)
            ++n;
        return n;
    }
    std::string names()
    {
        return written([&](COutputStream& out) { return table.writeExportNames(out); });
    }

    CAudioVizSlotManager table;
    const CString name{"plugin.modMain.modMeterOut"};
};

TEST_F(VizExportTable, FortyEightSlotsNumberedFromZero)
{
    EXPECT_NE(table.slot(0), nullptr);
    EXPECT_NE(table.slot(47), nullptr);
    // The bounds check returns null on both sides of the range, so callers can pass a slot number
    // without testing it first.
    EXPECT_EQ(table.slot(48), nullptr);
    EXPECT_EQ(table.slot(-1), nullptr);
    EXPECT_EQ(table.slot(47)->owner, CAudioVizSlotManager::kNoOwner);
    EXPECT_EQ(table.claimSlot(48, 1), nullptr);
}

TEST_F(VizExportTable, ASlotHasOneOwnerUntilItIsReleased)
{
    EXPECT_EQ(table.claimSlot(5, 1), table.slot(5));
    EXPECT_EQ(table.claimSlot(5, 2), nullptr);
    EXPECT_EQ(table.claimSlot(5, 1), nullptr); // the owner itself gets nothing either
    table.releaseSlot(5, 2);                   // not the owner: nothing
    EXPECT_EQ(table.slot(5)->owner, 1);
    table.releaseSlot(5, 1);
    EXPECT_EQ(table.slot(5)->owner, CAudioVizSlotManager::kNoOwner);
    EXPECT_EQ(table.claimSlot(5, 2), table.slot(5));
}

TEST_F(VizExportTable, EachConsumerTakesEachRecordOnceNewestFirst)
{
    // Two consumers are needed, so the record stays queued after the first has taken it.
    push(1, 2, 0.0);
    push(2, 2, 0.0);
    EXPECT_EQ(take(7), (std::vector<double>{2, 1}));
    EXPECT_EQ(take(7), (std::vector<double>{}));
    EXPECT_EQ(queued(), 2);
    EXPECT_EQ(TaggedRecord::deleted, 0);
    push(3, 2, 0.0);
    EXPECT_EQ(take(7), (std::vector<double>{3})); // stops at what it took before
    // The second consumer completes the first two: they leave the queue.
    EXPECT_EQ(take(8), (std::vector<double>{3, 2, 1}));
    // Record 3 is complete as well: consumer 7 took it earlier and consumer 8 just now.
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(TaggedRecord::deleted, 3);
    EXPECT_EQ(take(9), (std::vector<double>{}));
}

TEST_F(VizExportTable, ARecordTakenByAConsumerOutlivesItsItem)
{
    // With one consumer needed, taking the record removes its queue item at once. That leaves the
    // consumer's reference as the last one.
    push(1, 1, 0.0);
    CAudioVizSlotManager::CRecordList records;
    CAudioVizSlotManager::takeNewData(*table.slot(0), name, 7, records);
    ASSERT_EQ(records.count(), 1);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(TaggedRecord::deleted, 0); // the consumer's reference keeps it
    EXPECT_EQ(records[0]->refCount, 1u);
    CAudioVizSlotManager::dropReference(*table.slot(0), records[0]);
    EXPECT_EQ(TaggedRecord::deleted, 1);
}

TEST_F(VizExportTable, ItemsOlderThanThreeQuartersOfASecondExpire)
{
    push(1, 1, 1.0);
    push(2, 1, 1.25);
    push(3, 1, 1.5);
    // At 2.0 the ages are 1.0, 0.75 and 0.5 s. These values are exact in binary, so the middle one
    // tests the limit itself and not a rounding error.
    CAudioVizSlotManager::expireData(*table.slot(0), 2.0);
    EXPECT_EQ(queued(), 2); // exactly 0.75 s old stays
    EXPECT_EQ(TaggedRecord::deleted, 1);
    CAudioVizSlotManager::expireData(*table.slot(0), 10.0);
    EXPECT_EQ(queued(), 0);
    ASSERT_NE(table.slot(0)->data, nullptr);
    EXPECT_TRUE(table.slot(0)->data->contains(name)); // an emptied queue stays
    EXPECT_EQ(TaggedRecord::deleted, 3);
}

TEST_F(VizExportTable, ReleasingASlotDropsItsDataAndItsOwnersName)
{
    ASSERT_NE(table.claimSlot(0, 1), nullptr);
    // Three consumers are needed and none comes, so the record is still queued when the slot is
    // released.
    push(1, 3, 0.0);
    CAudioVizSlotManager::CNameMap shown;
    shown[0] = CString("1: A (Main)");
    table.setExportNames(shown, 1);
    const uint32_t version = table.namesVersion();
    table.releaseSlot(0, 1);
    EXPECT_EQ(TaggedRecord::deleted, 1);
    EXPECT_EQ(table.slot(0)->data, nullptr);
    // The release withdraws the name that was shown for the slot, which counts as one change.
    EXPECT_EQ(table.namesVersion(), version + 1);
    EXPECT_EQ(names(), Bytes().u32(0).data);
}

TEST_F(VizExportTable, PendingListensSumPerNameAndAreTakenWhole)
{
    const CString other("plugin.modMain.modMeterIODiff");
    table.addListen(3, name);
    table.addListen(3, name);
    table.addListen(3, other);
    table.removeListen(3, other);
    table.removeListen(3, CString("never"));
    table.addListen(48, name); // outside the table: ignored
    CAudioVizSlotManager::CCountMap* taken = CAudioVizSlotManager::takePendingListens(*table.slot(3));
    ASSERT_NE(taken, nullptr);
    // The two entries are name with 2 and "never" with -1. The other name returned to 0 and its
    // entry is gone.
    EXPECT_EQ(taken->count(), 2u);
    EXPECT_EQ(*taken->lookup(name), 2);
    // A negative sum is kept, so an unlisten that arrives after its listen was already taken still
    // reaches the owner of the slot.
    EXPECT_EQ(*taken->lookup(CString("never")), -1);
    EXPECT_FALSE(taken->contains(other));
    // The map belongs to the caller once taken; the slot keeps nothing, as the next call shows.
    poolDelete(taken);
    EXPECT_EQ(CAudioVizSlotManager::takePendingListens(*table.slot(3)), nullptr);
}

TEST_F(VizExportTable, TheNamesVersionCountsChangesOfShownNames)
{
    EXPECT_EQ(names(), Bytes().u32(0).data);
    CAudioVizSlotManager::CNameMap first;
    first[2] = CString("3: A (Main)");
    first[7] = CString("8: A (Side)");
    table.setExportNames(first, 1);
    // Two names set in one call raise the version by one, not by two.
    EXPECT_EQ(table.namesVersion(), 1u);
    EXPECT_EQ(names(), Bytes().u32(2).u32(2).str("3: A (Main)").u32(7).str("8: A (Side)").data);

    struct Step {
        const char* label;
        uint32_t instance;
        std::vector<std::pair<int32_t, const char*>> map;
        uint32_t rise;
    } steps[] = {
        {"unchanged", 1, {{2, "3: A (Main)"}, {7, "8: A (Side)"}}, 0},
        {"a second entry does not show", 2, {{2, "3: B (Main)"}}, 0},
        {"renaming the second entry", 2, {{2, "3: B2 (Main)"}}, 0},
        {"renaming the first entry", 1, {{2, "3: A2 (Main)"}, {7, "8: A (Side)"}}, 1},
        {"emptying a slot", 1, {{2, "3: A2 (Main)"}}, 1},
        {"the first entry goes: the second shows", 1, {}, 1},
        {"a new first entry", 1, {{7, "8: A (Side)"}}, 1},
    };
    // The steps build on each other. Each map is the whole set of an instance, so a slot it leaves
    // out loses that instance's name: the empty map of instance 1 uncovers "3: B2 (Main)", which
    // instance 2 had set unseen two steps after the start.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        CAudioVizSlotManager::CNameMap map;
        for (const auto& [slot, text] : step.map)
            map[slot] = CString(text);
        const uint32_t before = table.namesVersion();
        table.setExportNames(map, step.instance);
        EXPECT_EQ(table.namesVersion(), before + step.rise);
    }
    EXPECT_EQ(names(), Bytes().u32(2).u32(2).str("3: B2 (Main)").u32(7).str("8: A (Side)").data);
}

TEST(VizExportTableProcess, JoinersShareOneTableWithNumbersFromOne)
{
    // Drops a table that an earlier test in the process may have left, so that the numbers start
    // from one again.
    shutdownVizExportTable();
    uint32_t first = 0;
    uint32_t second = 0;
    CAudioVizSlotManager* a = joinVizExportTable(first);
    CAudioVizSlotManager* b = joinVizExportTable(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(vizExportTablePointer(), a);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // Teardown releases whatever the table still holds.
    ASSERT_NE(a->claimSlot(0, first), nullptr);
    // The claim, the record and the pending listen are all left in place, so the shutdown meets a
    // table that is still in use.
    CAudioVizSlotManager::pushData(*a->slot(0), CString("x"), new CAudioVizDataMeter(), 1, 0.0);
    a->addListen(1, CString("y"));
    shutdownVizExportTable();
    EXPECT_EQ(vizExportTablePointer(), nullptr);
}

} // namespace
