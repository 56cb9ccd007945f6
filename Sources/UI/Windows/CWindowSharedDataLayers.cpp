// CWindowSharedData: the pool of layer preparation records and the
// preparation of a record.

#include "Core/CMemPool.h"
#include "Graphics/CImageLayer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <new>

namespace zel {

CWindowSharedData::CBlitRecord* CWindowSharedData::takeBlitRecord()
{
    if (freeRecords_ == nullptr)
        growBlitRecords();
    CBlitRecord* record = freeRecords_;
    freeRecords_ = record->next;
    record->next = nullptr;
    if (queuedRecordsTail_ != nullptr)
        queuedRecordsTail_->next = record;
    else
        queuedRecordsHead_ = record;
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

void CWindowSharedData::queueLayerPreparation(CBlitRecord* record, CImageLayer* layer, const CColor* color,
                                              uint8_t flags, double opacity, double pixelScale)
{
    record->color = color;
    record->opacity = opacity;
    record->flags = flags;
    record->blit = CLinearBitmapDC::CLayerBlit{};
    const CImageLayer* scaled = layer != nullptr ? layer->getScaled(pixelScale) : nullptr;
    if (scaled == nullptr || color == nullptr)
        return;
    const auto colorOpacity = (flags & kLayerIgnoreColorOpacity) != 0 ? CLinearBitmapDC::ColorOpacity::Ignore
                                                                      : CLinearBitmapDC::ColorOpacity::Apply;
    CLinearBitmapDC::prepareLayerBlit(record->blit, *scaled, *color, colorOpacity, opacity);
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

} // namespace zel
