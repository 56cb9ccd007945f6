/*
 * Finds a brush by the bits of its diameter and builds a new one before releasing the lock, so no
 * other caller receives it half built.
 */
#include "Graphics/CBrushCache.h"

#include <bit>

namespace zel {

const CBrush& CBrushCache::getBrush(double diameter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool inserted = false;
    auto* node = brushes_.findOrInsert(std::bit_cast<uint64_t>(diameter), &inserted);
    if (inserted)
        node->value.buildDisc(CBrush::kCacheSubShift, diameter);
    return node->value;
}

int32_t CBrushCache::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int32_t(brushes_.count());
}

} // namespace zel
