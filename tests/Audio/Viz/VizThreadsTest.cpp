// The collector between two threads: an "audio" thread runs blocks (the
// wrapper's block start with `collect`, then `addVizData` for the block's
// records) while the test thread listens, answers and unlistens. Then the
// steady state of an exporting instance, whose audio thread must not reach
// the system heap once the first blocks have run.
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Viz/CAudioVizExport.h"
#include "Audio/VizInstance.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

class VizThreads : public VizTree {
protected:
    // The enable parameter's value, read under its lock (the audio thread
    // writes it).
    static double enableValue(VizInstance& i)
    {
        CAudioParam* p = i.param(kMeterOutEnable);
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        const double v = p->currentValues().value(0, 0, 0);
        releaseParamLock(guard);
        return v;
    }

    // Waits (a few seconds at most) until `done` holds.
    template<typename Done> static bool waitFor(Done done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(VizThreads, AnswersKeepThePublishingOrderWhileTheAudioThreadRuns)
{
    std::unique_ptr<VizInstance> instance = makeInstance();
    VizInstance& i = *instance;
    CAudioVizCollector::CSlot* slot = i.slot(kMeterOut);
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread audio([&] {
        int tag = 0;
        while (!stop.load()) {
            i.runBlock();
            for (int k = 0; k < 3; ++k)
                i.viz->addVizData(slot, new (std::nothrow) TaggedRecord(tag++));
            published.store(tag);
            std::this_thread::yield();
        }
    });

    i.listen(kMeterOut);
    ASSERT_TRUE(waitFor([&] { return enableValue(i) == 1.0; }));
    std::vector<double> received;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<double> tags = i.request().tagsOf(kMeterOut);
        received.insert(received.end(), tags.begin(), tags.end());
        return received.size() >= 600;
    }));
    for (size_t k = 1; k < received.size(); ++k)
        ASSERT_LT(received[k - 1], received[k]) << k;

    i.unlisten(kMeterOut);
    ASSERT_TRUE(waitFor([&] { return enableValue(i) == 0.0; }));
    stop.store(true);
    audio.join();
    i.request();
    EXPECT_EQ(TaggedRecord::deleted.load(), published.load()); // every record released, none twice
}

TEST_F(VizThreads, SteadyStateBlocksTouchOnlyThePooledAllocator)
{
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    // The counter sees what it should.
    SystemHeapCounter::begin();
    void* volatile probe = std::malloc(100);
    const int64_t probeCalls = SystemHeapCounter::end();
    std::free(probe);
    ASSERT_EQ(probeCalls, 1);

    // A exports its output meter through table slot 2 to B's editor, and its
    // own editor listens too: every record is queued, copied and pushed.
    CObject* made = nullptr;
    ASSERT_OK(create(params, "audio:param", "export-slot",
                     {{"element-size", "1"},
                      {"converter", "shared::audio.paramcvt.real"},
                      {"min-values", "0"},
                      {"max-values", "48"},
                      {"def-values", "3"}},
                     &made));
    const CAudioParamInfo& slotDef = dynamic_cast<CAudioParamDef*>(made)->getInfo();
    const Attrs exportAttrs = {{"export-slot-param", "plugin.modMain.export-slot"}};
    std::unique_ptr<VizInstance> a = makeInstance(exportAttrs);
    std::unique_ptr<VizInstance> b = makeInstance(exportAttrs);
    a->param("plugin.modMain.export-slot")->setDefinition(slotDef, nullptr, {});
    a->listen(kMeterOut);
    b->viz->listenExport(2, CString(kMeterOut));
    b->request();

    constexpr int kRounds = 60;
    constexpr int kWarmRounds = 10;
    constexpr int kBlocksPerRound = 4;
    constexpr int kRecordsPerBlock = 5;
    CAudioVizCollector::CSlot* slot = a->slot(kMeterOut);
    std::atomic<int> turn{0}; // even: the audio thread's round, odd: the answers
    int64_t steadyCalls = 0;
    std::thread audio([&] {
        int tag = 0;
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() != 2 * round)
                std::this_thread::yield();
            const bool measured = round >= kWarmRounds;
            if (measured)
                SystemHeapCounter::begin();
            for (int block = 0; block < kBlocksPerRound; ++block) {
                a->runBlock();
                for (int k = 0; k < kRecordsPerBlock; ++k)
                    a->viz->addVizData(slot, new (std::nothrow) TaggedRecord(tag++));
            }
            if (measured)
                steadyCalls += SystemHeapCounter::end();
            turn.store(2 * round + 1);
        }
    });
    int ownRecords = 0;
    int exportedRecords = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(waitFor([&] { return turn.load() == 2 * round + 1; }));
        ownRecords += int(a->request().tagsOf(kMeterOut).size());
        exportedRecords += int(b->request().tagsOf(kMeterOut).size());
        turn.store(2 * round + 2);
    }
    audio.join();
    EXPECT_TRUE(a->viz->exportPart().hasClaim(0));
    EXPECT_EQ(steadyCalls, 0);
    const int published = kRounds * kBlocksPerRound * kRecordsPerBlock;
    EXPECT_EQ(ownRecords, published);
    EXPECT_EQ(exportedRecords, published);
}

} // namespace
