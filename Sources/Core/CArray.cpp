/*
 * Chooses, allocates and fills the storage behind a CArray and works out its capacity steps,
 * dealing only in bytes and counts so that one copy serves every element type.
 */
#include "Core/CArray.h"

namespace zel {

void* arrayChangeStorage(void* items, void* inlineSlots, int32_t oldCapacity, int32_t newCapacity, size_t elementSize,
                         int32_t inlineCount)
{
    const size_t bytes = size_t(newCapacity) * elementSize;
    if (items == nullptr)
        return newCapacity <= inlineCount ? inlineSlots : allocMemChecked(bytes);
    if (items == inlineSlots) {
        if (newCapacity <= inlineCount)
            return inlineSlots;
        void* block = allocMemChecked(bytes);
        std::memcpy(block, inlineSlots, size_t(oldCapacity) * elementSize);
        return block;
    }
    return reallocMemChecked(items, bytes);
}

int32_t arrayGrownCapacity(int32_t capacity, int32_t needed)
{
    // The + 1 lets growth start from zero: for 9 needed elements the capacity runs 0, 1, 2, 4, 7,
    // 12.
    while (capacity < needed)
        capacity = capacity + capacity * 10 / 16 + 1;
    return capacity;
}

} // namespace zel
