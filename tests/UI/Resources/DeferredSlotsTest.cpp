// The slots of a resource object and the files recorded for them: decodes
// of one record race, the first to finish is published, and no decode that
// has stopped anywhere keeps another thread waiting.

#include "UI/Resources/CDeferredSlots.h"
#include "UI/Resources/CEditorResources.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

// A resource that counts how many of its kind live, so that a dropped
// decode is seen destroyed.
struct CItem {
    explicit CItem(std::string made) : from(std::move(made)) { ++alive; }
    ~CItem() { --alive; }
    std::string from;
    static inline std::atomic<int> alive{0};
};

// The decode every slot set uses: a file named "held..." stops its first
// decoder until the test lets it go (or 20 s pass); "bad..." fails.
struct CDecodeGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int held = 0;
    std::string tag; // what the held decode's result says it came from

    static CDecodeGate& get()
    {
        static CDecodeGate gate;
        return gate;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [this] { return held > 0; });
    }
};

CItem* decodeItem(const CString& file, CError*& error)
{
    const std::string name = file.toStdString();
    if (name.rfind("bad", 0) == 0) {
        error = CError::add(nullptr, ZEL_HERE, file);
        return nullptr;
    }
    if (name.rfind("held", 0) == 0) {
        CDecodeGate& gate = CDecodeGate::get();
        std::unique_lock<std::mutex> lock(gate.mutex);
        if (!gate.open && gate.held == 0) {
            ++gate.held;
            gate.changed.notify_all();
            gate.changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate.open; });
            return new CItem("worker");
        }
    }
    return new CItem("this thread");
}

using Slots2 = CDeferredSlots<CItem, 2, FailedSlot::kKeepsWhatItHad>;

class DeferredSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDecodeGate& gate = CDecodeGate::get();
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = false;
        gate.held = 0;
    }
    void TearDown() override { EXPECT_EQ(CItem::alive.load(), 0); }
};

// A decoder stopped in the middle of its decode (a worker off the
// processor) keeps no other decoder of the same record waiting: that one
// decodes the record itself and publishes first; the stopped one's result,
// finishing later, is dropped, and what was published stays.
TEST_F(DeferredSlots, ADecoderStoppedAnywhereKeepsNoOtherDecoderWaiting)
{
    const int32_t before = CEditorResources::pendingCount();
    {
        Slots2 slots;
        slots.record(0, CString("held.set"));
        EXPECT_EQ(CEditorResources::pendingCount(), before + 1);
        std::thread worker([&] { slots.finish(&decodeItem, CString("worker's")); });
        CDecodeGate::get().waitUntilHeld();

        auto own = std::async(std::launch::async, [&] {
            slots.finish(&decodeItem, CString("owner's"));
            return slots.get(0);
        });
        const bool done = own.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        CDecodeGate::get().letGo();
        worker.join();
        ASSERT_TRUE(done) << "the decoder waited for the stopped one";
        CItem* got = own.get();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->from, "this thread");
        EXPECT_EQ(slots.get(0), got); // not replaced by the later decode
        EXPECT_FALSE(slots.isPending());
        EXPECT_EQ(CEditorResources::pendingCount(), before);
        EXPECT_EQ(CItem::alive.load(), 1);
    }
    EXPECT_EQ(CEditorResources::pendingCount(), before);
}

// Records, gifts and failures, slot by slot: what each slot holds after a
// decode, and what a gift or a new record does to a record on its way.
TEST_F(DeferredSlots, RecordsGiftsAndFailuresLeaveEachSlotItsNewest)
{
    const int32_t before = CEditorResources::pendingCount();
    {
        LogCapture log;
        Slots2 keeps;
        keeps.give(0, new CItem("given"));
        keeps.record(0, CString("bad.set"));
        keeps.record(1, CString("good.set"));
        EXPECT_EQ(CEditorResources::pendingCount(), before + 1); // one record for both
        EXPECT_EQ(keeps.pendingFiles()[1].toStdString(), "good.set");
        keeps.finish(&decodeItem, CString("keeps"));
        ASSERT_NE(keeps.get(0), nullptr);
        EXPECT_EQ(keeps.get(0)->from, "given"); // the failure keeps it
        ASSERT_NE(keeps.get(1), nullptr);
        EXPECT_EQ(keeps.get(1)->from, "this thread");
        bool named = false;
        for (const std::string& line : log.texts)
            named = named || line.find("keeps") != std::string::npos;
        EXPECT_TRUE(named) << ::testing::PrintToString(log.texts);

        CDeferredSlots<CItem, 2, FailedSlot::kEmpty> empties;
        empties.give(0, new CItem("given"));
        empties.record(0, CString("bad.font"));
        empties.finish(&decodeItem, CString("empties"));
        EXPECT_EQ(empties.get(0), nullptr);
        // a new record after a decoded one: the decoded stays until its own
        empties.give(1, new CItem("given"));
        empties.record(1, CString("good.font"));
        EXPECT_EQ(empties.get(1)->from, "given");

        // a gift drops its slot's recorded file; the last one ends the record
        Slots2 gifts;
        gifts.record(0, CString("a.set"));
        gifts.record(1, CString("b.set"));
        gifts.give(0, new CItem("given"));
        EXPECT_TRUE(gifts.isPending());
        EXPECT_TRUE(gifts.pendingFiles()[0].isEmpty());
        gifts.give(1, nullptr);
        EXPECT_FALSE(gifts.isPending());
        EXPECT_EQ(CEditorResources::pendingCount(), before + 1); // empties' record
        gifts.finish(&decodeItem, CString("gifts"));
        EXPECT_EQ(gifts.get(0)->from, "given");
        EXPECT_EQ(gifts.get(1), nullptr);
    }
    // a record never decoded is no longer pending once its slots are gone
    EXPECT_EQ(CEditorResources::pendingCount(), before);
}

} // namespace
