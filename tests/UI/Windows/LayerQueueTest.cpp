// The image-layer preparation queue of the shared window data: what is
// prepared at once, what waits, how often a layer is resampled, on how many
// threads, and what becomes of the records.

#include "Core/CLateWork.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CColor.h"
#include "Graphics/CImageLayer.h"
#include "UI/Windows/CLayerTakeover.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/WorkerHold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zel {
namespace {

using CBlitRecord = CWindowSharedData::CBlitRecord;

// A raw layer at design scale 2 whose pixels are a ramp, so that resampled
// copies differ from layer to layer.
std::unique_ptr<CImageLayer> rampLayer(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t seed = 0)
{
    // Byte i holds (i * 7 + seed * 13) modulo 256. With seed 1, byte 2 is 14 + 13 = 27. Equal
    // sizes and seeds therefore give equal pixels, which the thread tests rely on.
    std::vector<uint8_t> raw(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t((i * 7 + size_t(seed) * 13) & 0xFF);
    auto layer = std::make_unique<CImageLayer>();
    CImageLayer::Properties p;
    p.width = width;
    p.height = height;
    p.bytesPerPixel = bytesPerPixel;
    p.bitsPerPixel = bytesPerPixel * 8;
    p.pixels = raw.data();
    // The resampling ratio is the display scale divided by this: at display scale 1.0 it is 0.5,
    // and a layer 20 pixels wide becomes 10.
    p.scale = 2.0;
    layer->setProperties(p);
    layer->pixels.assign(raw.data(), uint32_t(raw.size()));
    return layer;
}

// The same layer in run form: fixed, never resampled.
std::unique_ptr<CImageLayer> fixedLayer(int32_t width, int32_t height)
{
    auto layer = rampLayer(width, height, 2);
    // The runs are encoded from a separate copy of the bytes, not from the buffer of the layer
    // being changed.
    std::vector<uint8_t> raw(layer->pixelBytes(), layer->pixelBytes() + layer->pixelByteCount());
    layer->encodeRuns(raw.data(), 16);
    return layer;
}

// Queues layers on fresh shared window data and looks at the records that come back. A record is
// either filled during the queue call or stays empty until prepareQueuedLayers runs.
class LayerQueue : public ::testing::Test {
protected:
    LayerQueue() { color.buildLinear(200, 120, 40); }

    // Kept by the fixture: the shared data's tables hold them as keys, so
    // they must outlive it.
    CImageLayer& keep(std::unique_ptr<CImageLayer> layer)
    {
        // The layers are held by pointer, so a reference returned here stays valid when the vector
        // grows.
        layers.push_back(std::move(layer));
        return *layers.back();
    }

    // Returns the record as soon as it is queued; the caller may find it still unfilled and can
    // read it again after the run.
    CBlitRecord* queue(CImageLayer& layer, double scale, double opacity = 1.0)
    {
        CBlitRecord* record = shared->takeBlitRecord();
        shared->queueLayerPreparation(record, &layer, &color, 0, opacity, scale);
        return record;
    }
    // The waiting layers and queued pixel work of the entry of that scale.
    uint32_t waitingAt(double scale) const
    {
        // Looks the entry up by its exact scale. A scale without an entry gives 0, the same as an
        // entry in which nothing waits.
        for (int32_t i = 0; i < shared->getScaleEntryCount(); ++i)
            if (shared->getScaleEntry(i).scale == scale)
                return shared->getScaleEntry(i).waiting.count();
        return 0;
    }
    // Asks for a layer and a visible alpha, so a record queued with opacity 0 would not count as
    // filled.
    static bool isFilled(const CBlitRecord* r) { return r->blit.layer != nullptr && r->blit.alpha > 0; }

    CColor color;
    std::vector<std::unique_ptr<CImageLayer>> layers;
    // Declared last and so destroyed first, while the colour and the layers it refers to still
    // exist.
    std::unique_ptr<CWindowSharedData> shared = std::make_unique<CWindowSharedData>();
};

TEST_F(LayerQueue, FixedLayersAndLayersResampledEarlierArePreparedAtOnce)
{
    CImageLayer& fixed = keep(fixedLayer(12, 10));
    CBlitRecord* f = queue(fixed, 1.0);
    // No preparation run has happened yet, so the queue call itself filled it.
    EXPECT_TRUE(isFilled(f));
    EXPECT_EQ(f->blit.layer, &fixed) << "a fixed layer is drawn as it is";
    EXPECT_EQ(waitingAt(1.0), 0u);

    CImageLayer& raw = keep(rampLayer(12, 10, 1));
    CBlitRecord* first = queue(raw, 1.0);
    EXPECT_FALSE(isFilled(first)) << "waits for the preparation run";
    EXPECT_EQ(waitingAt(1.0), 1u);
    shared->prepareQueuedLayers(0);
    ASSERT_TRUE(isFilled(first));
    // Full opacity is 32768 in the record, hence 16384 for the opacity of 0.5 below.
    EXPECT_EQ(first->blit.alpha, 32768);
    EXPECT_EQ(raw.scaledCopies.count(), 1);

    // The next paint asks again: prepared at once with the same copy.
    CBlitRecord* again = queue(raw, 1.0, 0.5);
    EXPECT_TRUE(isFilled(again));
    // The same copy by address: the second request does not resample again.
    EXPECT_EQ(again->blit.layer, raw.scaledCopies[0]);
    EXPECT_EQ(again->blit.alpha, 16384) << "with its own opacity";
    EXPECT_EQ(waitingAt(1.0), 0u);
}

TEST_F(LayerQueue, RequestsForOneLayerAtOneScaleShareOneResampling)
{
    CImageLayer& layer = keep(rampLayer(20, 16, 2));
    CBlitRecord* a = queue(layer, 1.0);
    CBlitRecord* b = queue(layer, 1.0, 0.5);
    // Entries count layers, not requests: one layer waits, and its list holds both records.
    EXPECT_EQ(waitingAt(1.0), 1u);
    ASSERT_EQ(shared->getScaleEntry(0).waiting.first()->value.count(), 2);
    EXPECT_EQ(shared->getScaleEntry(0).waiting.first()->value[0], a) << "in request order";

    shared->prepareQueuedLayers(0);
    EXPECT_EQ(layer.scaledCopies.count(), 1);
    ASSERT_TRUE(isFilled(a));
    ASSERT_TRUE(isFilled(b));
    EXPECT_EQ(a->blit.layer, b->blit.layer);
    EXPECT_EQ(a->blit.alpha, 32768);
    // The pixels are shared, but each record keeps the opacity of its own request.
    EXPECT_EQ(b->blit.alpha, 16384);
}

TEST_F(LayerQueue, TwoDisplayScalesGiveTwoEntriesAndTwoCopies)
{
    CImageLayer& layer = keep(rampLayer(20, 16, 4));
    CBlitRecord* small = queue(layer, 1.0);
    CBlitRecord* large = queue(layer, 1.5);
    EXPECT_EQ(shared->getScaleEntryCount(), 2);
    shared->prepareQueuedLayers(0);
    EXPECT_EQ(layer.scaledCopies.count(), 2);
    ASSERT_TRUE(isFilled(small));
    ASSERT_TRUE(isFilled(large));
    EXPECT_NE(small->blit.layer, large->blit.layer);
    // From 20 pixels at design scale 2: 20 * 1.0 / 2 = 10, and 20 * 1.5 / 2 = 15.
    EXPECT_EQ(small->blit.width, 10);
    EXPECT_EQ(large->blit.width, 15);
}

TEST_F(LayerQueue, NoLayerNoColourOrNoUsableScaleGivesARecordThatDrawsNothing)
{
    CImageLayer& layer = keep(rampLayer(8, 8, 1));
    CBlitRecord* noLayer = shared->takeBlitRecord();
    shared->queueLayerPreparation(noLayer, nullptr, &color, 0, 1.0, 1.0);
    CBlitRecord* noColor = shared->takeBlitRecord();
    shared->queueLayerPreparation(noColor, &layer, nullptr, 0, 1.0, 1.0);
    std::vector<CBlitRecord*> badScales;
    // Zero, negative, not a number and infinite: each is refused before a scale entry is made for
    // it.
    for (const double scale : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        badScales.push_back(shared->takeBlitRecord());
        shared->queueLayerPreparation(badScales.back(), &layer, &color, 0, 1.0, scale);
    }
    EXPECT_EQ(shared->getScaleEntryCount(), 0) << "nothing queued";
    // Run although nothing is queued, to show that the refused records stay empty afterwards as
    // well.
    shared->prepareQueuedLayers(0);
    EXPECT_EQ(noLayer->blit.alpha, 0);
    EXPECT_EQ(noColor->blit.alpha, 0);
    for (const CBlitRecord* r : badScales)
        EXPECT_EQ(r->blit.alpha, 0);
    EXPECT_EQ(layer.scaledCopies.count(), 0);
}

// --- the work estimate

TEST(LayerQueueWork, TheEstimateFollowsTheResampledSize)
{
    auto layer = rampLayer(176, 176, 2);
    const CWindowSharedData::CLayerWork work = CWindowSharedData::estimateLayerWork(*layer, 1.0);
    // The ratio is 1.0 / 2.0, so each side of 176 becomes 88.
    EXPECT_EQ(work.pixels, 7744); // 88 x 88
    EXPECT_EQ(work.bytes, 61952); // max(176 x 176, 88 x 88) x 2
    // The weighted sum behind the thread count: 35 * 7744 = 271040 and 14 * 61952 = 867328. The
    // bytes dominate when a layer is scaled down.
    EXPECT_EQ(35 * work.pixels + 14 * work.bytes, 1138368);
    EXPECT_EQ(CWindowSharedData::threadsForWork(work.pixels, work.bytes), 1) << "round(1.42)";

    // At the layer's own scale: its pixels, no byte work.
    const CWindowSharedData::CLayerWork same = CWindowSharedData::estimateLayerWork(*layer, 2.0);
    EXPECT_EQ(same.pixels, 176 * 176);
    EXPECT_EQ(same.bytes, 0);

    struct Case {
        double size, offset, r;
        int64_t side;
    };
    // A partly covered pixel counts as a whole one: 10 * 0.75 = 7.5 gives 8, and 0.01 gives 1.
    // With size 3, offset 1 and ratio 1.5 the left edge 1.5 goes down to 1 and the right edge is
    // 6, which leaves 5.
    const Case cases[] = {
        {27, -13, 0.5, 14}, // floor(-6.5) / 0.5 = -14: 28 half pixels
        {176, 0, 0.5, 88},  {10, 0, 0.75, 8},  {3, 1, 1.5, 5}, {1, 0, 0.01, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWindowSharedData::resampledSide(c.size, c.offset, c.r), c.side)
            << c.size << " " << c.offset << " " << c.r;
    EXPECT_EQ(CWindowSharedData::threadsForWork(0, 0), 0);
}

TEST_F(LayerQueue, EveryRequestAddsItsWorkAndARunResetsIt)
{
    CImageLayer& layer = keep(rampLayer(176, 176, 2));
    queue(layer, 1.0);
    queue(layer, 1.0);
    // The reference is read again after the run: a run empties the entry but does not remove it.
    const CWindowSharedData::CScaleEntry& entry = shared->getScaleEntry(0);
    EXPECT_EQ(entry.pixelWork, 2 * 7744) << "also when the layer already waits";
    EXPECT_EQ(entry.byteWork, 2 * 61952);
    shared->prepareQueuedLayers(0);
    EXPECT_EQ(entry.pixelWork, 0);
    EXPECT_EQ(entry.byteWork, 0);
}

// --- threads

// Prepare threads come from the worker pool and go back to its idle list:
// the idle workers after a run count the threads it used.
class LayerQueueThreads : public LayerQueue {
protected:
    // The pool is shared by the whole process, so idle workers left by an earlier test would be
    // counted as threads of this one.
    LayerQueueThreads() { CWorkerThreadPool::deleteIdleWorkers(); }
    ~LayerQueueThreads() override { CWorkerThreadPool::deleteIdleWorkers(); }

    // Big layers: a lot of work each.
    void queueLayers(int32_t count, double scale)
    {
        // The loop index picks 1 or 2 bytes per pixel and also the seed, which restarts at 0 in
        // each call. Two calls with the same count thus produce pairwise equal layers.
        for (int32_t i = 0; i < count; ++i)
            records.push_back(queue(keep(rampLayer(400, 300, 1 + i % 2, i)), scale));
    }
    std::vector<CBlitRecord*> records;
};

TEST_F(LayerQueueThreads, TheThreadsAreCappedByTheWorkTheMaximumAndTheWaitingLayers)
{
    struct Case {
        const char* what;
        int32_t layers;
        int32_t maxExtra;
        int32_t threads;
    };
    const Case cases[] = {
        {"a single waiting layer stays on this thread", 1, 8, 0},
        {"no extra threads allowed", 6, 0, 0},
        {"the maximum", 6, 2, 2},
        {"the waiting layers minus one", 3, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queueLayers(c.layers, 1.0);
        const CWindowSharedData::CScaleEntry& entry = shared->getScaleEntry(0);
        // Even the single layer has work enough. At ratio 0.5 it is 200 x 150 = 30000 pixels and
        // 400 x 300 = 120000 bytes, weighing 35 * 30000 + 14 * 120000 = 2730000, more than twice
        // the 1138368 that already asks for one thread.
        ASSERT_GT(CWindowSharedData::threadsForWork(entry.pixelWork, entry.byteWork), c.threads)
            << "the work is not what caps";
        shared->prepareQueuedLayers(c.maxExtra);
        // A worker the preparation did not wait for comes back once settled.
        CLateWork::settleAll();
        // The pool was empty before the run, so its idle workers are just those the run used.
        EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), c.threads);
        for (CBlitRecord* r : records)
            EXPECT_TRUE(isFilled(r));
        for (auto& layer : layers)
            EXPECT_EQ(layer->scaledCopies.count(), 1);
        // The shared data goes before the layers, because its tables hold them as keys. The record
        // pointers belonged to it and are dropped too, and the next case starts with no scale
        // entry.
        shared = std::make_unique<CWindowSharedData>();
        layers.clear();
        records.clear();
        CWorkerThreadPool::deleteIdleWorkers();
    }
}

TEST_F(LayerQueueThreads, LittleWorkStaysOnThisThread)
{
    // Each layer is 4 x 4 = 16 pixels and 64 bytes, a weight of 35 * 16 + 14 * 64 = 1456. Six make
    // 8736, which rounds to no thread at all.
    for (int32_t i = 0; i < 6; ++i)
        records.push_back(queue(keep(rampLayer(8, 8, 1, i)), 1.0));
    shared->prepareQueuedLayers(8);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
    for (CBlitRecord* r : records)
        EXPECT_TRUE(isFilled(r));
}

TEST_F(LayerQueueThreads, PrepareThreadsResampleWhatThisThreadWould)
{
    // One set prepared on this thread alone, an equal set with threads.
    constexpr size_t kCount = 12;
    queueLayers(kCount, 1.0);
    shared->prepareQueuedLayers(0);
    queueLayers(kCount, 1.0);
    shared->prepareQueuedLayers(4);
    CLateWork::settleAll();
    // Twelve layers wait in the second run, so the waiting count would allow eleven; the maximum
    // of 4 is what applies.
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 4);
    for (size_t i = 0; i < kCount; ++i) {
        // Layer i of the first set and layer kCount + i of the second have the same size and
        // pixels, so their copies must match byte for byte.
        ASSERT_EQ(layers[i]->scaledCopies.count(), 1) << i;
        ASSERT_EQ(layers[kCount + i]->scaledCopies.count(), 1) << i;
        const CImageLayer& a = *layers[i]->scaledCopies[0];
        const CImageLayer& b = *layers[kCount + i]->scaledCopies[0];
        ASSERT_EQ(a.pixelByteCount(), b.pixelByteCount()) << i;
        EXPECT_TRUE(std::equal(a.pixelBytes(), a.pixelBytes() + a.pixelByteCount(), b.pixelBytes())) << i;
        EXPECT_EQ(records[kCount + i]->blit.layer, &b) << i;
    }
}

// Shared data whose resampling passes a hold first.
class CHeldSharedData : public CWindowSharedData {
public:
    // Called on whichever thread resamples the layer, the preparing one included. Without a hold
    // it is the plain base method.
    const CImageLayer* resampleLayer(CImageLayer& layer, double scale) override
    {
        if (hold != nullptr)
            hold->pass();
        return CWindowSharedData::resampleLayer(layer, scale);
    }
    // Not owned. It is set before a preparation begins and cleared once the late workers have
    // settled.
    test::CWorkerHold* hold = nullptr;
};

TEST_F(LayerQueueThreads, APreparationDoesNotWaitForAWorkerHeldInItsLayer)
{
    // The raw pointer is kept to reach the hold member; the fixture's pointer owns the object.
    auto* held = new CHeldSharedData;
    shared.reset(held);
    constexpr size_t kCount = 12;
    queueLayers(kCount, 1.0);
    // This first set runs with no hold and no extra threads, and serves as the reference for the
    // pixels below.
    shared->prepareQueuedLayers(0);

    // The first worker to resample stops before it begins; this thread
    // begins only once a worker is held.
    test::CWorkerHold hold;
    held->hold = &hold;
    queueLayers(kCount, 1.0);
    shared->prepareQueuedLayers(4);
    EXPECT_FALSE(hold.noWorker()) << "no worker began a layer";
    EXPECT_FALSE(hold.outwaited()) << "the preparation waited for the worker held in its layer";
    // The records are complete while one worker is still stopped, so its layer must have been
    // resampled by another thread.
    for (size_t i = 0; i < kCount; ++i)
        EXPECT_TRUE(isFilled(records[kCount + i])) << i;
    ASSERT_NE(shared->getLayerTakeover(), nullptr);
    EXPECT_GE(shared->getLayerTakeover()->takenOverCount(), 1);

    // The hold is opened before settling, so that the stopped worker can go on and finish its late
    // resampling.
    hold.open();
    CLateWork::settleAll();
    // The hold is local to this test, whereas the shared data lives on in the fixture.
    held->hold = nullptr;
    for (size_t i = 0; i < kCount; ++i) {
        // The layer taken over was resampled twice, but the late result must neither be added nor
        // replace the copy the record already points to.
        ASSERT_EQ(layers[kCount + i]->scaledCopies.count(), 1) << "the first copy is kept " << i;
        const CImageLayer& a = *layers[i]->scaledCopies[0];
        const CImageLayer& b = *layers[kCount + i]->scaledCopies[0];
        EXPECT_EQ(records[kCount + i]->blit.layer, &b) << i;
        ASSERT_EQ(a.pixelByteCount(), b.pixelByteCount()) << i;
        EXPECT_TRUE(std::equal(a.pixelBytes(), a.pixelBytes() + a.pixelByteCount(), b.pixelBytes())) << i;
    }
}

// --- records

TEST_F(LayerQueue, ARunReturnsEveryRecordAndTheRecordsKeepTheirContents)
{
    CImageLayer& layer = keep(rampLayer(20, 16, 2));
    std::vector<CBlitRecord*> taken;
    // The bound is inclusive, so one record more than a page holds is taken (2049), which makes
    // the shared data add a second page.
    for (uint32_t i = 0; i <= CWindowSharedData::kBlitRecordsPerPage; ++i)
        taken.push_back(queue(layer, 1.0));
    EXPECT_EQ(shared->getBlitRecordCapacity(), 2 * CWindowSharedData::kBlitRecordsPerPage);
    shared->prepareQueuedLayers(8);
    EXPECT_EQ(layer.scaledCopies.count(), 1) << "2049 requests, one resampling";
    EXPECT_EQ(shared->getPendingBlitRecords(), nullptr);
    size_t free = 0;
    // Walks the free list: both full pages are in it, the records never taken as well as those
    // just returned.
    for (const CBlitRecord* r = shared->getFreeBlitRecords(); r != nullptr; r = r->next)
        ++free;
    EXPECT_EQ(free, 2 * size_t(CWindowSharedData::kBlitRecordsPerPage));
    // The records are already back in the free list here; being returned does not wipe what they
    // hold.
    for (const CBlitRecord* r : taken)
        ASSERT_TRUE(isFilled(r)) << "still readable after the run";
}

#if defined(ZEL_DEBUG)
// Destroys a layer that the shared data still refers to after a run, the reverse of the order the
// fixture keeps, and expects a debug build to stop with a message.
TEST(LayerQueueDeath, ALayerHeldByTheTablesMustNotBeDestroyed)
{
    // In this style googletest runs the test binary again for the death statement instead of just
    // forking, which matters in a process that may already have worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CColor color;
            color.buildLinear(10, 20, 30);
            auto shared = std::make_unique<CWindowSharedData>();
            auto layer = rampLayer(8, 8, 1);
            shared->queueLayerPreparation(shared->takeBlitRecord(), layer.get(), &color, 0, 1.0, 1.0);
            shared->prepareQueuedLayers(0);
            layer.reset();
        },
        "still held");
}
#endif

} // namespace
} // namespace zel
