#include "Audio/Env/CAudioBufferPool.h"

namespace zel {

CAudioBufferPool::CAudioBufferPool() : lists_{} {}

CAudioBufferPool::~CAudioBufferPool()
{
    for (int32_t list = 0; list < kListCount; ++list) {
        while (void* data = pop(list))
            freeBlock(data);
    }
}

void* CAudioBufferPool::allocFresh(int32_t n)
{
    if (n <= kMaxClassBytes)
        return newBlock((n - 1) >> kClassShift, ((n - 1) & ~(kClassBytes - 1)) + kClassBytes);
    // Large blocks: only the head of their list is looked at. One too small
    // for this request goes back to the system rather than being kept.
    if (void* data = pop(kLargeList)) {
        if (capacity(data) >= n)
            return data;
        freeBlock(data);
    }
    return newBlock(kLargeList, n);
}

int32_t CAudioBufferPool::freeCount(int32_t list) const
{
    int32_t count = 0;
    for (void* data = lists_[list]; data != nullptr; data = *static_cast<void**>(data))
        ++count;
    return count;
}

void* CAudioBufferPool::newBlock(int32_t list, int32_t capacity)
{
    void* raw = allocMemChecked(size_t(capacity) + kBlockOverhead);
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    void* data = reinterpret_cast<void*>(((start + 32) & ~uintptr_t(kDataAlignment - 1)) + 16);
    CBlockHeader* h = header(data);
    h->raw = raw;
    h->pool = this;
    h->list = list;
    h->capacity = capacity;
    h->refCount = 1;
    h->spare = 0;
    return data;
}

void CAudioBufferPool::freeBlock(void* data)
{
    freeMem(header(data)->raw);
}

} // namespace zel
