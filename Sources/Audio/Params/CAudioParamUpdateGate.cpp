/*
 * Counts the open levels of an update section and holds notifications back until the last level
 * closes. Both kinds of level must reach zero before anything is delivered. The thread that closes
 * the last one takes the whole queue and calls the listeners without the lock, so they may enter
 * the section or queue again.
 */
#include "Audio/Params/CAudioParamUpdateGate.h"

#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Core/CMemPool.h"

#include <mutex>
#include <utility>

namespace zel {

CAudioParamUpdateGate::~CAudioParamUpdateGate()
{
    poolDelete(queue_);
}

void CAudioParamUpdateGate::enterAccess()
{
    std::lock_guard<CSpinLock> hold(lock_);
    ++accessDepth_;
}

void CAudioParamUpdateGate::enterHold()
{
    std::lock_guard<CSpinLock> hold(lock_);
    ++holdCount_;
}

void CAudioParamUpdateGate::leaveUpdate(CAudioUpdateKind kind)
{
    for (;;) {
        lock_.lock();
        // The lowered counts are stored only when this call is done. During delivery the section
        // therefore still counts as open: a listener that enters takes the depth from 1 to 2,
        // leaves at 1 and returns without starting a nested delivery.
        const int32_t newDepth = accessDepth_ - (kind == CAudioUpdateKind::access ? 1 : 0);
        const int32_t newHolds = holdCount_ - (kind == CAudioUpdateKind::hold ? 1 : 0);
        if (newDepth > 0 || newHolds > 0 || queue_ == nullptr || queue_->isEmpty()) {
            accessDepth_ = newDepth;
            holdCount_ = newHolds;
            lock_.unlock();
            return;
        }
        // The counts stay: notifications queued while this batch runs are
        // queued again, and delivered by the next turn of this loop.
        CQueue* batch = std::exchange(queue_, nullptr);
        lock_.unlock();
        deliver(*batch);
        poolDelete(batch);
    }
}

void CAudioParamUpdateGate::deliver(const CQueue& batch)
{
    for (const CEntry& entry : batch)
        entry.listener->onQueuedNotification(entry.id, entry.value);
}

void CAudioParamUpdateGate::queueNotification(CAudioParamQueuedListener* listener, uint32_t id, double value)
{
    std::lock_guard<CSpinLock> hold(lock_);
    if (queue_ == nullptr)
        queue_ = poolNew<CQueue>();
    queue_->add({listener, id, value});
}

int32_t CAudioParamUpdateGate::cancelNotifications(const CAudioParamQueuedListener* listener)
{
    std::lock_guard<CSpinLock> hold(lock_);
    int32_t removed = 0;
    if (queue_ == nullptr)
        return removed;
    // Walks backwards because a removal shifts the later entries down; going forwards would skip
    // the second of two neighbouring matches.
    for (int32_t i = queue_->count() - 1; i >= 0; --i)
        if ((*queue_)[i].listener == listener) {
            queue_->removeAt(i);
            ++removed;
        }
    return removed;
}

int32_t CAudioParamUpdateGate::accessDepth()
{
    std::lock_guard<CSpinLock> hold(lock_);
    return accessDepth_;
}

int32_t CAudioParamUpdateGate::holdCount()
{
    std::lock_guard<CSpinLock> hold(lock_);
    return holdCount_;
}

} // namespace zel
