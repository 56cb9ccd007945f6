/*
 * Keeps messages in arrival order by advancing head_ over taken slots instead of shifting the
 * array at each pop. Slots before head_ hold pointers to freed records, so nothing may read them.
 * Their room is regained when the queue empties or when push finds the array full.
 */
#include "Other/CParamMessageQueue.h"

#include "Core/CBuffer.h"

#include <cstring>
#include <utility>

namespace zel {

void CParamMessageQueue::push(CBuffer& message)
{
    // A full array whose front was taken reuses that room before it grows.
    if (head_ > 0 && items_.count() == items_.capacity()) {
        // With 8 slots full and head_ at 3, the 5 live pointers move to slots 0 to 4 and the new
        // record takes slot 5.
        const int32_t live = count();
        std::memmove(static_cast<void*>(items_.data()), items_.data() + head_, size_t(live) * sizeof(CBuffer*));
        items_.resize(live);
        head_ = 0;
    }
    items_.add(poolNew<CBuffer>(static_cast<CBuffer&&>(message)));
}

bool CParamMessageQueue::pop(CBuffer& out)
{
    if (isEmpty())
        return false;
    CBuffer* record = items_[head_++];
    out = static_cast<CBuffer&&>(*record);
    poolDelete(record);
    if (head_ == items_.count()) {
        items_.clear();
        head_ = 0;
    }
    return true;
}

uint32_t CParamMessageQueue::frontSize() const
{
    return isEmpty() ? 0 : items_[head_]->size();
}

void CParamMessageQueue::clear()
{
    for (int32_t i = head_; i < items_.count(); ++i)
        poolDelete(items_[i]);
    items_.clear();
    head_ = 0;
}

void CParamMessageQueue::swap(CParamMessageQueue& other)
{
    std::swap(items_, other.items_);
    std::swap(head_, other.head_);
}

} // namespace zel
