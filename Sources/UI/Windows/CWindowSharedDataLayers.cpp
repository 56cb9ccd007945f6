// CWindowSharedData: the pool of layer preparation records, the queue of
// layers waiting to be resampled per display scale, and the prepare threads
// that share the resampling of a large paint.

#include "Core/CLateWork.h"
#include "Core/CLog.h"
#include "Core/CMemPool.h"
#include "Graphics/CImageLayer.h"
#include "UI/Windows/CLayerTakeover.h"
#include "UI/Windows/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace zel {

namespace {

// Work units per output pixel and per byte touched, and per prepare thread.
constexpr int64_t kWorkPerPixel = 35;
constexpr int64_t kWorkPerByte = 14;
constexpr double kThreadsPerWork = 1.25e-6;
// Scaled sides are cut to 1/128 pixel before rounding up.
constexpr double kSideSteps = 128.0;

// A layer in run form is fixed: it is never resampled, its scaled copy is
// the layer itself.
bool isFixed(const CImageLayer& layer)
{
    return layer.isRunForm != 0;
}

// The record drawn with the (resampled) layer, with the arguments it was
// queued with.
void fillRecord(CWindowSharedData::CBlitRecord& record, const CImageLayer* scaled)
{
    if (scaled == nullptr || record.color == nullptr) {
        record.blit = CLinearBitmapDC::CLayerBlit{};
        return;
    }
    const auto colorOpacity = (record.flags & CWindowSharedData::kLayerIgnoreColorOpacity) != 0
                                  ? CLinearBitmapDC::ColorOpacity::Ignore
                                  : CLinearBitmapDC::ColorOpacity::Apply;
    CLinearBitmapDC::prepareLayerBlit(record.blit, *scaled, *record.color, colorOpacity, record.opacity);
}

} // namespace

// --- the record pool

CWindowSharedData::CBlitRecord* CWindowSharedData::takeBlitRecord()
{
    if (freeRecords_ == nullptr)
        growBlitRecords();
    CBlitRecord* record = freeRecords_;
    freeRecords_ = record->next;
    record->next = queuedRecordsHead_;
    queuedRecordsHead_ = record;
    if (queuedRecordsTail_ == nullptr)
        queuedRecordsTail_ = record;
    return record;
}

void CWindowSharedData::growBlitRecords()
{
    void* memory = allocMemChecked(sizeof(CBlitRecord) * kBlitRecordsPerPage);
    CBlitRecord* page = static_cast<CBlitRecord*>(memory);
    for (uint32_t i = 0; i < kBlitRecordsPerPage; ++i)
        new (&page[i]) CBlitRecord();
    blitRecordPages_.add(page);
    ++blitRecordPageCount_;
    blitRecordCapacity_ = blitRecordPageCount_ * kBlitRecordsPerPage;
    // Linked back to front, so records are handed out in address order.
    for (uint32_t i = kBlitRecordsPerPage; i-- > 0;) {
        page[i].next = freeRecords_;
        freeRecords_ = &page[i];
    }
}

void CWindowSharedData::recycleBlitRecords()
{
    if (queuedRecordsHead_ == nullptr)
        return;
    queuedRecordsTail_->next = freeRecords_;
    freeRecords_ = queuedRecordsHead_;
    queuedRecordsHead_ = queuedRecordsTail_ = nullptr;
}

void CWindowSharedData::releaseBlitRecords()
{
    for (CBlitRecord* page : blitRecordPages_)
        freeMem(page);
    blitRecordPages_.clear();
    blitRecordPageCount_ = blitRecordCapacity_ = 0;
    freeRecords_ = queuedRecordsHead_ = queuedRecordsTail_ = nullptr;
}

// --- the work estimate

int64_t CWindowSharedData::resampledSide(double size, double offset, double r)
{
    const double span = size + offset - std::floor(r * offset) / r;
    return int64_t(std::ceil(std::trunc(kSideSteps * r * span) / kSideSteps));
}

CWindowSharedData::CLayerWork CWindowSharedData::estimateLayerWork(const CImageLayerData& layer, double displayScale)
{
    const int64_t width = layer.width, height = layer.height;
    if (displayScale == layer.scale)
        return {width * height, 0};
    const double r = displayScale * layer.invScale;
    const int64_t sx = resampledSide(double(layer.width), double(layer.x), r);
    const int64_t sy = resampledSide(double(layer.height), double(layer.y), r);
    return {sx * sy, std::max(width * height, sx * sy) * int64_t(layer.bytesPerPixel)};
}

int32_t CWindowSharedData::threadsForWork(int64_t pixelWork, int64_t byteWork)
{
    const double work = double(kWorkPerPixel * pixelWork + kWorkPerByte * byteWork);
    return int32_t(std::round(work * kThreadsPerWork));
}

// --- the queue

CWindowSharedData::CScaleEntry& CWindowSharedData::findOrAddScaleEntry(double displayScale)
{
    for (CScaleEntry* entry : scaleEntries_)
        if (entry->scale == displayScale)
            return *entry;
    auto* entry = new CScaleEntry;
    entry->scale = displayScale;
    scaleEntries_.add(entry);
    return *entry;
}

void CWindowSharedData::releaseScaleEntries()
{
    // A prepare worker may still read the layers the tables hold.
    CLateWork::settleAll();
    // The layers the tables held are free to go now.
    for (CScaleEntry* entry : scaleEntries_) {
        for (auto& node : entry->prepared)
            --const_cast<CImageLayer*>(node.key)->preparationHolds;
        for (auto& node : entry->waiting)
            --node.key->preparationHolds;
        delete entry;
    }
    scaleEntries_.clear();
}

void CWindowSharedData::queueLayerPreparation(CBlitRecord* record, CImageLayer* layer, const CColor* color,
                                              uint8_t flags, double opacity, double displayScale)
{
    record->color = color;
    record->opacity = opacity;
    record->flags = flags;
    record->blit = CLinearBitmapDC::CLayerBlit{};
    // Nothing to draw: nothing to resample either. A scale that is not a
    // finite number above 0 resamples to nothing and, never equal to
    // itself when not a number, would add a scale entry at every request.
    if (layer == nullptr || color == nullptr || !(displayScale > 0.0) || !std::isfinite(displayScale))
        return;
    if (isFixed(*layer)) {
        fillRecord(*record, layer->getScaled(displayScale));
        return;
    }
    CScaleEntry& entry = findOrAddScaleEntry(displayScale);
    if (const CImageLayer* const* scaled = entry.prepared.lookup(layer)) {
        fillRecord(*record, *scaled);
        return;
    }
    bool added = false;
    entry.waiting.findOrInsert(layer, &added)->value.add(record);
    if (added)
        ++layer->preparationHolds;
    const CLayerWork work = estimateLayerWork(*layer, displayScale);
    entry.pixelWork += work.pixels;
    entry.byteWork += work.bytes;
}

void CWindowSharedData::prepareQueuedLayers(int32_t maxExtraThreads)
{
    for (CScaleEntry* entry : scaleEntries_) {
        const int32_t waiting = int32_t(entry->waiting.count());
        if (waiting == 0)
            continue;
        int32_t threads = threadsForWork(entry->pixelWork, entry->byteWork);
        threads = std::min({threads, maxExtraThreads, waiting - 1});
        entry->pixelWork = entry->byteWork = 0;
        if (threads <= 0) {
            while (prepareNextLayer(*entry)) {
            }
            continue;
        }
        if (layerTakeover_ == nullptr)
            layerTakeover_ = std::make_unique<CLayerTakeover>(*this);
        layerTakeover_->prepare(*entry, threads);
    }
    recycleBlitRecords();
}

bool CWindowSharedData::prepareNextLayer(CScaleEntry& entry)
{
    CImageLayer* layer = nullptr;
    CScaleEntry::CWaitingRecords records;
    bool more = false;
    {
        std::lock_guard<CShortLock> guard(preparationLock_);
        auto* first = entry.waiting.first();
        if (first == nullptr)
            return false;
        more = entry.waiting.count() >= 2;
        layer = first->key;
        records = first->value;
        entry.waiting.erase(first);
    }
    finishLayer(entry, layer, records, resampleLayer(*layer, entry.scale));
    return more;
}

const CImageLayer* CWindowSharedData::resampleLayer(CImageLayer& layer, double scale)
{
    return layer.getScaled(scale);
}

void CWindowSharedData::finishLayer(CScaleEntry& entry, CImageLayer* layer, const CArray<CBlitRecord*, 8>& records,
                                    const CImageLayer* scaled)
{
    {
        std::lock_guard<CShortLock> guard(preparationLock_);
        entry.prepared.findOrInsert(layer)->value = scaled;
    }
    for (CBlitRecord* record : records)
        fillRecord(*record, scaled);
}

} // namespace zel
