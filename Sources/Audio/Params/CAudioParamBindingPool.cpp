/*
 * Serves binding records from the head of a linked free list, so taking and giving back cost a few
 * pointer writes unless a new page is needed.
 */
#include "Audio/Params/CAudioParamBindingPool.h"

#include "Core/CMemPool.h"

#include <new>

namespace zel {

CAudioParamBindingPool::~CAudioParamBindingPool()
{
    for (CAudioParam::CBinding* page : pages_)
        freeMem(page);
}

CAudioParam::CBinding* CAudioParamBindingPool::takeLocked()
{
    if (free_ == nullptr) {
        auto* page = static_cast<CAudioParam::CBinding*>(allocMemChecked(sizeof(CAudioParam::CBinding) * kPageSize));
        for (int32_t i = 0; i < kPageSize; ++i)
            new (&page[i]) CAudioParam::CBinding();
        // Linked from last to first, so page[0] ends up at the head and is handed out first.
        for (int32_t i = kPageSize - 1; i >= 0; --i) {
            page[i].next = free_;
            free_ = &page[i];
        }
        pages_.add(page);
    }
    CAudioParam::CBinding* binding = free_;
    // The next link is read before the reset below clears it.
    free_ = binding->next;
    *binding = CAudioParam::CBinding();
    return binding;
}

void CAudioParamBindingPool::giveLocked(CAudioParam::CBinding* binding)
{
    *binding = CAudioParam::CBinding();
    binding->next = free_;
    free_ = binding;
}

} // namespace zel
